// The script objects of the circuit: the mixers' local oscillators ("circuit.osc[n].freq"),
// the black boxes ("bb[n]..." or "blackbox[n]...") and the trigger-time ring
// ("trigger.time", "trigger.time.local", "trigger.now"). The interpreter hands each handler
// the cursor behind its keyword; result null = command use.
#pragma once

#include "script/interpreter_types.h"

// After "ci"/"circuit" and an optional ".": "bb" goes on with CLI_Blackbox, "osc" with
// CLI_CircuitOscillator.
int CLI_Circuit(T_CLI_Context* context, T_CLI_Value* result);
// "[n].freq" of mixer n (0 or 1).
int CLI_CircuitOscillator(T_CLI_Context* context, T_CLI_Value* result);
// "[n]" of box n (0..3: L1, R1, L4, R4), then "agc.", "delay.", "nbl." or "dc_offset".
int CLI_Blackbox(T_CLI_Context* context, T_CLI_Value* result);
// "time", "time.local" with an optional "(t)", or "now".
int CLI_Trigger(T_CLI_Context* context, T_CLI_Value* result);

// The oscillator frequencies that were last given to the running mixers, so that the circuit
// window's timer does not give a frequency the script already applied once more.
extern double CIRCUIT_AppliedMixerFrequency[2];

// Registers the three handlers; their command uses, and "trigger.now" in an expression, count
// as side effects (refused to remote callers). Returns 0 or the first registration error.
int CIRCUIT_RegisterScriptHandlers();
