// Interpreter objects of the analysed spectra: "sp" ("spectrum": the time of the spectrum a
// script refers to, pausing the analysis, texts written into the waterfall, saving the
// spectrum) and "fft" (the export of spectra into a file).
#pragma once

#include "script/interpreter_types.h"

int SPECDISP_HandleSpectrum(T_CLI_Context* context, T_CLI_Value* result);
int SPECDISP_HandleFft(T_CLI_Context* context, T_CLI_Value* result);
