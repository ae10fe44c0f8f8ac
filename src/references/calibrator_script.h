// The script objects "sr_cal" and "fo_cal": read-only values of the two frequency calibrators
// for scripts, watch expressions and the web interface.
#pragma once

#include "script/interpreter_types.h"

// Handlers, called with the context behind the object's name.
int SRCAL_InterpretObject(T_CLI_Context* context, T_CLI_Value* result);
int FOCAL_InterpretObject(T_CLI_Context* context, T_CLI_Value* result);

// Registers both with the interpreter; 0 or a negative code.
int SRCAL_RegisterScriptHandlers();
