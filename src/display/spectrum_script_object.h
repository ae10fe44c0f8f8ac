// The interpreter object "sp" ("spectrum") of the analysed spectra: the time of the spectrum a
// script refers to, pausing the analysis, texts written into the waterfall, saving the
// spectrum.
#pragma once

#include "script/interpreter_types.h"

int SPECDISP_HandleSpectrum(T_CLI_Context* context, T_CLI_Value* result);
