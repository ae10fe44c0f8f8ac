// The script object "tds": reads single points of the time-domain scope's displayed sweep,
// tds.ch[c][i].a (the value or amplitude) and tds.ch[c][i].p (the phase). It only reads, so
// remote callers may use it and its command use changes nothing. Main thread only.
#pragma once

#include "script/interpreter_types.h"

int CLI_HandleTds(T_CLI_Context* context, T_CLI_Value* result);

// Registers "tds" with the interpreter, without side-effect flags. Returns 0 or its error.
int TDS_RegisterScriptHandler();
