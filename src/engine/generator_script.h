// The generator's script object: "generator" or "gen", an optional oscillator index [0..2] and
// a member: "ampl", "freq", "level", "on" or "trigger_cycles". The interpreter hands the
// handler the cursor behind the keyword and its optional "."; result null = command use.
// Main thread only.
#pragma once

#include "script/interpreter_types.h"

int CLI_Generator(T_CLI_Context* context, T_CLI_Value* result);

// Registers the handler; its command use counts as a side effect (refused to remote callers).
int GENERATOR_RegisterScriptHandler();

// The generator window's refresh after a script changed what it shows; the window installs
// it while it exists (null otherwise) and refreshes only when it is visible.
extern void (*GENERATOR_WindowRefreshHook)();
