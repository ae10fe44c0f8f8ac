// A cascade of second-order sections (T_DigitalFilter with SectionOrder 3) run over a whole
// block at once.
#pragma once

#include "dsp/dsp_maths.h"

// Runs `count` values through the filter's `sections` biquads (at most
// (DSP_FILTER_MAX_COEFFS + 1) / 3); input and output may be the same array. Each section
// computes, in this order and in float: y = min(b0 x + s0, 1e20); s0 = b1 x + s1 - a1 y;
// s1 = b2 x - a2 y; its y is the next section's x. The results are those of running the
// samples one by one through the sections.
void DSP_RunBiquadCascade(const float* input, float* output, int count, T_DigitalFilter* filter, int sections);
