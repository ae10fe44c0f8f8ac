// The script object "stream", registered by the web stream module whose request it posts:
// "stream.start_input" and "stream.stop_input" ask the main timer to start or stop the stream
// input.
#pragma once

#include "script/interpreter_types.h"

int CLI_HandleStream(T_CLI_Context* context, T_CLI_Value* result);

// Registers "stream" with its side effects; 0 or the registry's error.
int WEBSTREAM_RegisterScriptHandler();
