// The script objects "gps_dec" and its alias "dpg": the GPS time for scripts.
#pragma once

#include "script/interpreter_types.h"

// Handler, called with the context behind the object's name. "time" gives the fix's Unix time
// (UTC, with milliseconds); used as a command it is read-only.
int GPS_InterpretObject(T_CLI_Context* context, T_CLI_Value* result);

// Registers "gps_dec" (alias "dpg") with the interpreter; 0 or a negative code.
int GPS_RegisterScriptHandlers();
