// The interpreter's spectrum functions ("noise", "avrg", "peak", "veff", "sigma", "azim",
// "elev", "sinad"): their shared argument syntax (an optional analyser channel or long-term
// average, a frequency or a frequency range) and their registration.
#pragma once

#include <cstdint>

#include "script/interpreter_types.h"

struct T_SPECTRUM;

// "#" [ "LTA" ] channel: the reference spectrum of channel 1 or 2, or its long-term average.
// Without "#" nothing changes. A channel outside 0..2 gives -11 with the report "Error: illegal
// analyser channel".
int CLI_SelectAnalyserSpectrum(T_CLI_Context* context, T_SPECTRUM** spectrum);

// [ "(" ] [ "#" selector [ "," ] ] f1 [ "," f2 ], f1 with an optional "rf:" or "af:", f2 with
// an optional "rf:", "af:" or "bw:" (a bandwidth around f1). The bins of the range; -22 with
// "Error: illegal freq range" for bins outside 0..0x3FFFFF or in the wrong order. The caller
// consumes the closing ")".
int CLI_ParseSpectrumRange(T_CLI_Context* context, T_SPECTRUM** spectrum, int32_t* firstBin,
                           int32_t* lastBin);

// Registers the spectrum functions with the interpreter. 0 or an error.
int CLI_RegisterSpectrumFunctions();
