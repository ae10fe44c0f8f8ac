// The delay-line noise blanker of the input pair of black boxes ("AMSAT EVE Noiseblanker"):
// one ring of 8,192 complex values for the program's life, which zeroes the delayed signal
// from a pre-trigger time before until a post-trigger time after every sample whose magnitude
// exceeds a fixed level. The interpreter's object "enb." reads and sets its parameters.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/dsp_maths.h"

inline constexpr int32_t ENB_RING_SIZE = 8192;

// Modes of DSP_DelayLine.
inline constexpr int ENB_MODE_REAL = -1;       // a real channel
inline constexpr int ENB_MODE_IN_PHASE = 0;    // the I half of a pair (the Q call follows)
inline constexpr int ENB_MODE_QUADRATURE = 1;  // the Q half; examines the complex values

// The blanker's parameters: the first black box's pre- and post-trigger times (s) and its
// trigger level (a sample magnitude). The black box copies them here when it is configured;
// the interpreter's "enb." writes the settings and these together. Read by the sound thread.
struct T_DelayLineBlankerParams {
    std::atomic<double> PreTriggerTime{0.0};   // "tv"
    std::atomic<double> PostTriggerTime{0.0};  // "tn"
    std::atomic<double> TriggerLevel{0.0};     // "tl"
    std::atomic<double> BlankedPercent{0.0};   // "pcnt": share of blanked samples, about each second
};
extern T_DelayLineBlankerParams ENB_Params;

// Runs one chunk through the ring: the input is stored, the output read two chunks back
// (mode 0 and 1 of one pair share their positions; two real channels alternate in the ring, so
// each lags by one chunk of its own). channel says which input box calls (0 first, 1 second):
// when both run on real samples, clearing before a trigger and holding after it reach only
// the caller's own samples. Input and output may be the same array.
void DSP_DelayLine(int mode, double sampleRate, const float* input, float* output, int count, int channel = 0);

// Zeroes ring entries from..to-1 (indices modulo the ring size), counting each that was not
// zero as blanked.
void ENB_ClearRange(int from, int to);

// Restarts the ring, its write index, holds and counters (the parameters stay).
void ENB_Reset();
