// The line-synchronous (triggered) average of an analyser: in single-sweep mode each line
// position of the waterfall has its own running mean, so a repeating signal that the trigger
// lines up stands out of the noise. The number of line positions is the waterfall's capacity,
// which its display hands in. Main thread only.
#pragma once

#include <cstdint>

#include "dsp/spectrum_record.h"

// The sums and counts of every line position (an analyser holds one).
struct T_TriggeredAverage {
    int32_t FloatsAllocated;
    int32_t Lines;
    int32_t Three;
    int32_t FloatsPerLine;
    float* Buffer;  // "SpAvrg"
    int32_t DirectionFinding;
    int32_t Zero;
};

// Multiplies every sum and count of the analyser's average by percent / 100 (0 for a percentage
// of 0 or below): the older lines then weigh less.
void SPECDISP_ScaleTriggeredAverage(int analyser, double percent);

// Adds the input spectrum (real or direction-finding) to the mean of line position
// line % lines and writes the mean into output (input's header included). False, with nothing
// changed, for a waterfall of no lines, another kind of spectrum or an output too small.
bool SPECDISP_AccumulateTriggeredAverage(int analyser, int32_t line, int32_t lines, const T_SPECTRUM* input,
                                         T_SPECTRUM* output);

// Frees the buffers of both analysers' averages.
void SPECDISP_FreeTriggeredAverages();
