// The built-in records that some Quick-Settings presets copy whole: four FFT-filter templates
// and one black-box template.
#pragma once

#include "config/blackbox_settings.h"
#include "config/fft_filter_settings.h"

constexpr int CFG_NUM_FFT_FILTER_TEMPLATES = 4;

// Replaces the whole filter record with FFT-filter template 0..3 (0 the bat converter's
// filter, 1 the I/Q receivers' audio filter, 2 the narrow CW filter, 3 the sferics filter);
// another index does nothing.
void CFG_CopyFftFilterTemplate(int templateIndex, T_FftFilterConfig* filter);
// Replaces the whole black-box record with the black-box template (AGC on, everything else
// off).
void CFG_CopyBlackboxTemplate(T_BlackboxConfig* box);
