// The spectrum display's hooks to the main window.
#include "display/display_hooks.h"

// Constant-initialised, so that the program's installation at start can never run before it.
T_DisplayHooks SPECDISP_Hooks{};
