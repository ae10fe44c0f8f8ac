// The foundation's hooks to the layers above it.
#include "util/util_hooks.h"

// Constant-initialised, so that the program's installation at start can never run before it.
T_UtilHooks UTL_Hooks{};
