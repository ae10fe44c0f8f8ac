// The settings' hooks to the components above them.
#include "config/config_hooks.h"

// Constant-initialised, so that the program's installation at start can never run before it.
T_ConfigHooks CFG_Hooks{};

int32_t CfgDlgRefreshRequest = 0;
