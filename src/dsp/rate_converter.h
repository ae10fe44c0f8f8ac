// The band-limited sample-rate converter of the output path: changes the rate of one channel
// of floats by a factor (output rate / input rate) that may vary from call to call within the
// range fixed when the converter is opened. The low-pass is a Kaiser-windowed sinc tabulated
// with 4096 values per zero crossing and applied at the fractional input position of every
// output value (the coefficient of the nearest lower tabulated phase, no interpolation
// between table values). Three quality levels trade the filter length (3, 11 or 35 zero
// crossings) against the cost per output value.
//
// A converter is used by one thread at a time and has no lock. All its memory comes from the
// tracked allocator under the tag "Resample".
#pragma once

#include <cstdint>

inline constexpr int32_t RESAMPLE_PHASES_PER_CROSSING = 4096;

// The quality levels of RESAMPLE_Open, as the user settings keep them ([SOUNDCARD]
// ResampleQuality1).
constexpr int32_t CFG_RESAMPLE_QUALITY_LOW = 0;
constexpr int32_t CFG_RESAMPLE_QUALITY_MEDIUM = 1;
constexpr int32_t CFG_RESAMPLE_QUALITY_HIGH = 2;

struct T_ResampleState {
    float* FilterTable;     // WingLength values of the right half of the impulse
                            // response, FilterTable[0] at the centre
    float Gain;             // 1.0
    int32_t ZeroCrossings;  // 3, 11 or 35 by quality
    int32_t WingLength;     // (ZeroCrossings - 1) x 2048
    double MinFactor;       // the factor range given to RESAMPLE_Open
    double MaxFactor;
    int32_t Quality;             // as given to RESAMPLE_Open
    int32_t InputBufferSize;     // max(2 x FilterReach + 10, 4096)
    float* InputBuffer;          // InputBufferSize + FilterReach values
    int32_t InputPosition;       // index of the current input sample in InputBuffer
    int32_t InputWritePosition;  // where the next input value goes
    int32_t FilterReach;         // input samples one filter wing spans at the extreme factors, + 10
    int32_t OutputBufferSize;    // trunc(InputBufferSize x MaxFactor + 2)
    float* OutputBuffer;         // OutputBufferSize values
    int32_t OutputPending;       // values in OutputBuffer not yet handed out
    double TimePosition;  // position of the next output value in InputBuffer, in input samples
    // The same coefficients as FilterTable ordered by phase (row k: FilterTable[k],
    // FilterTable[k + 4096] ...), for factors from 1 up, where a wing reads one row.
    float* PhaseTable;
};

// A new converter: quality 0 "low" (3 zero crossings), 2 "high" (35), any other number
// "medium" (11, but kept and reported as given). Null when minFactor or maxFactor is not above
// 0 (or not a number), maxFactor < minFactor, the buffers for the range would not fit the
// tracked allocator, or memory is short.
T_ResampleState* RESAMPLE_Open(int quality, double minFactor, double maxFactor);

// Converts by `factor`: first hands out values still pending from an earlier call, then
// consumes as much input as it can, and returns when the input is used up or the output is
// full. Output value 0 belongs to input sample 0; the last FilterReach input samples of every
// call wait for further input (there is no flush). *inputUsed (may be null) receives the
// input values consumed. Returns the output values written, or -1 for a factor outside
// [MinFactor, MaxFactor] (nothing is consumed or produced), a null state, or input or output
// arrays missing for a positive count.
int RESAMPLE_Process(T_ResampleState* state, double factor, const float* input, int inputCount,
                     int* inputUsed, float* output, int outputCapacity);

// The quality number given to RESAMPLE_Open; 0 for a null state.
int RESAMPLE_GetQuality(const T_ResampleState* state);

// Frees the converter and its buffers; null does nothing.
void RESAMPLE_Close(T_ResampleState* state);

// --- filter kit (the building blocks of the converter) ---

// The Kaiser-windowed ideal low-pass of cut-off frq (relative to the lower sample rate) with
// `phasesPerCrossing` values per zero crossing: n coefficients of its right half, c[0] at the
// centre. The last coefficient keeps the window's edge value.
void FILTERKIT_DesignLowpass(double* c, int n, double frq, double beta, int phasesPerCrossing);

// The modified Bessel function of the first kind, order 0, by its power series.
double FILTERKIT_BesselI0(double x);

// One wing of the filter for factors >= 1: the input values x[0], x[step], x[2 step] ...
// weighted by the table at `phase` (0..1 of an input period) and every 4096th value after it.
// step -1 is the left wing, +1 the right wing, which leaves the centre coefficient to the left.
float FILTERKIT_WingSumUp(const float* table, int wingLength, const float* x, double phase,
                          int step);

// The same for factors < 1: the table is walked in steps of dh (= factor x 4096), which
// stretches the filter to the lower output rate.
float FILTERKIT_WingSumDown(const float* table, int wingLength, const float* x, double phase,
                            int step, double dh);
