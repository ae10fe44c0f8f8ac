// The script object "enb.": reads and sets the delay-line noise blanker's pre-trigger time
// "tv" and post-trigger time "tn" (seconds), its trigger level "tl" (a sample magnitude) and
// reads the blanked share "pcnt" (percent). The interpreter hands it the statements and the
// expression operands that begin with "enb".
#pragma once

#include "script/interpreter_types.h"

// The handler, with the cursor behind "enb"; result null = used as a command. Reading gives
// the value as a double (nothing in command use). An assignment keeps the value as given,
// fractions included, in the first black box's settings and in the running blanker; remote
// callers may not assign (-28). Returns 0, the error of the assigned expression, or -2 for an
// unknown member, whose name ("enb." and at most 35 characters) goes to the context's
// unknown-name text.
int ENB_Interpret(T_CLI_Context* context, T_CLI_Value* result);

// Registers ENB_Interpret for "enb"; its command use counts as changing settings. The program
// calls it once at start-up, before scripts run. Returns 0.
int ENB_RegisterScriptHandler();
