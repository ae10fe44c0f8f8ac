// Measurements of spectra for the interpreter's spectrum functions and the waterfall's
// automatic level control.
#pragma once

#include <cstdint>

#include "dsp/spectrum_record.h"

// The noise floor of the bins first..last (ordered and limited to the spectrum) in dB: the
// lower quartile of the bins' magnitudes, times the spectrum's scale factor, in decibels, plus
// 3 dB. With perHz, 10 log10 of the bin width is subtracted. 1e300 for an invalid spectrum.
double CLI_GetNoiseLevel(int perHz, const T_SPECTRUM* spectrum, int32_t firstBin, int32_t lastBin);
