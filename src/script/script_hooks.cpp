// The interpreter's hooks to the components above it.
#include "script/script_hooks.h"

// Constant-initialised, so that the program's installation at start can never run before it.
T_ScriptHooks CLI_Hooks{};
