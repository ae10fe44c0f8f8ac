// The analysis input's hooks to the layers above it.
#include "analysis/input/analysis_input_hooks.h"

// Constant-initialised, so that the program's installation at start can never run before it.
T_AnalysisInputHooks INPUT_Hooks{};
