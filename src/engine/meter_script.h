// The script objects of the engine's meters, registered by the engine that runs them: "pam"
// (the phase and amplitude meters 0..9: configuring one on a tap point of the circuit, and its
// phase, amplitude, spectrum, tones and frequency) and "counter." (the frequency counter).
#pragma once

#include "script/interpreter_types.h"

int CLI_HandlePam(T_CLI_Context* context, T_CLI_Value* result);
int CLI_HandleCounter(T_CLI_Context* context, T_CLI_Value* result);

// Registers "pam" and "counter."; 0 or the registry's error.
int SOUND_RegisterMeterScriptHandlers();
