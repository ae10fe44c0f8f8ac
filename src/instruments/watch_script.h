// The script objects of the watch window: "plot" captures the plot as an image, exports plot
// rows as text, switches the periodic export and moves or sizes the window; "wv" reads or
// sets the current value of a watch channel by its title. Main thread only.
#pragma once

#include "script/interpreter_types.h"

int CLI_HandlePlot(T_CLI_Context* context, T_CLI_Value* result);
int CLI_HandleWv(T_CLI_Context* context, T_CLI_Value* result);

// Registers both with the interpreter: their command use has side effects (remote callers get
// -28); function use of "plot" checks for itself where it writes files.
void WATCH_RegisterScriptHandlers();
