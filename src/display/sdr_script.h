// The script object "sdr": the SDR front end's frequency. Setting it retunes the front end of
// the selected input device and tells the display of the new VFO frequency, so the display,
// which follows that frequency, registers it.
#pragma once

#include "script/interpreter_types.h"

int CLI_HandleSdr(T_CLI_Context* context, T_CLI_Value* result);

// Registers "sdr" with its side effects; 0 or the registry's error.
int SPECDISP_RegisterSdrScriptHandler();

// The SDR frequency last set through "sdr.freq", whole Hz.
extern double CLI_SdrFrequency;
