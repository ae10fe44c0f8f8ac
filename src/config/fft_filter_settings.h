// The settings of the two FFT filters of the processing chain (filter 0 for the first channel,
// filter 1 for the second), their defaults and their sections of the user file: [FILTER] and
// [FILTER0] / [FILTER1], which also hold the filters' response curves (dsp/fft_filter_response.h).
#pragma once

#include <cstdint>

#include "config/settings_rows.h"
#include "dsp/fft_filter_config.h"
#include "dsp/fft_filter_response.h"
#include "platform/ini_file.h"

// The settings records themselves: dsp/fft_filter_config.h.

// The built-in defaults of both filters, and the default response curves of both response
// records (made for the default FFT size).
void CFG_SetFftFilterDefaults();

// The rows of [FILTER], [FILTER0] and [FILTER1]. Loading resets each response record for its
// filter's current FFT size before its stored curves are read; saving writes the curves
// ResponseRe and ResponseIm only for a custom filter, LimiterThrsh only with the limiter on,
// each with all its points.
T_CFG_SectionList CFG_FftFilterSections();
