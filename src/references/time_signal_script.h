// The script object "time_dec": the time the time-signal decoder decoded.
#pragma once

#include "script/interpreter_types.h"

// Handler, called with the context behind the object's name. "time" gives the decoded Unix
// time (0 before the first decoded minute); used as a command it is read-only.
int DCF77_InterpretObject(T_CLI_Context* context, T_CLI_Value* result);

// Registers "time_dec" with the interpreter; 0 or a negative code.
int DCF77_RegisterScriptHandler();
