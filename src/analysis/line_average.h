// The line average of an analyser channel: when several FFTs make one waterfall line, their
// magnitudes are averaged as powers (the mean of the squares), and the line gets the root of
// that mean. Main thread only.
#pragma once

#include "analysis/analyser.h"

// Adds the squares of n values (at most 4194304) to the buffer, which grows as needed; the
// first FFT after a taken line replaces the sums.
void AccumulateLineAverage(const float* values, T_LINE_AVERAGE* buffer, int n);
// Replaces the values by the root of the mean of the accumulated squares and starts the next
// line.
void TakeLineAverage(T_LINE_AVERAGE* buffer, float* values, int n);
