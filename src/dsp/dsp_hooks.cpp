// The DSP blocks' hooks to the user settings.
#include "dsp/dsp_hooks.h"

// Constant-initialised, so that the program's installation at start can never run before it.
T_DspHooks DSP_Hooks{};
