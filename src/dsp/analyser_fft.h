// The analysers' FFT: applies a window and an amplitude scale to one block of samples,
// transforms real or complex input and delivers complex bins or magnitudes, optionally
// smoothed by an exponential average kept in one of two averaging buffers. Also the window
// generator DSP_MakeWindow, which other blocks use too.
#pragma once

#include <fftw3.h>

#include "dsp/fft_plan_cache.h"

inline constexpr int CFFT_MIN_LENGTH = 4;
inline constexpr int CFFT_MAX_LENGTH = 2097152;  // 2^21

// The length a Cfft of n points gets: limited to the range above, rounded down to a power of 2.
int CFFT_LimitedLength(int n);

// Window types (names as the settings list them).
enum {
    DSP_WINDOW_RECTANGLE = 0,
    DSP_WINDOW_HAMMING = 1,
    DSP_WINDOW_HANN = 2,
    DSP_WINDOW_GAUSS = 3,
    DSP_WINDOW_NUTTALL_4B = 4,
    DSP_WINDOW_FLATTOP_5F = 5,
    DSP_WINDOW_FLATTOP_5M = 6,
    DSP_WINDOW_FLATTOP_95DB = 7,
    DSP_WINDOW_FLATTOP_144DB = 8,
    DSP_WINDOW_FLATTOP_196DB = 9,
    DSP_WINDOW_FLATTOP_248DB = 10,
};

// Fills window[0..n-1] with the window of the given type (any other type gives the
// rectangle) and returns its coherent gain (the mean of the stored values). Hann and Gauss
// are symmetric over n - 1 points, the others periodic over n.
float DSP_MakeWindow(float* window, int n, int windowType);

class Cfft {
public:
    // n is limited to 4..2^21 and must be a power of two (others are rounded down to one);
    // averagingBuffers to 0..2 (one buffer always exists).
    Cfft(int n, bool complexInput, bool complexOutput, int windowType, int averagingBuffers);
    virtual ~Cfft();
    Cfft(const Cfft&) = delete;
    Cfft& operator=(const Cfft&) = delete;

    int GetFftLength() const { return FftLength; }
    int GetWindowType() const { return WindowType; }
    bool IsComplexInput() const { return ComplexInput; }
    bool IsComplexOutput() const { return ComplexOutput; }

    // False when a table could not be allocated or FFTW made no plan; such an object
    // computes nothing and should be replaced.
    bool IsValid() const;

    // Transforms one block. input: n reals or n interleaved complex pairs (it is only read).
    // averages above 1 with buffer index 0 or 1 (of an existing buffer) smooth the
    // magnitudes; scale: the input value that counts as full scale is 1/scale. Output:
    // outputCount bins, as magnitudes or as (re, im) pairs; for complex input centred on
    // 0 Hz (lowest negative frequency first), for real input bins 0..outputCount-1.
    // True unless the object is not valid.
    bool CalcSpectrum(const float* input, int averages, int averagingBufferIndex, float scale,
                      float* output, int outputCount);

    bool IsAveraging = false;   // the latest call averaged
    bool ComplexInput = false;
    bool ComplexOutput = false;
    int FftLength = 0;
    int WindowType = 0;
    float WindowGain = 0.0F;    // coherent gain of the window
    float* FftInput = nullptr;        // windowed input: N reals or N complex
    fftwf_complex* FftOutput = nullptr;  // N bins (complex input) or N/2 + 1 (real input)
    fftwf_plan Plan = nullptr;        // from the process-wide plan cache; not owned
    float* Window = nullptr;          // N values
    int AverageCount = 1;             // averages of the latest call
    float* AverageBuffers[2] = {nullptr, nullptr};
    float* CurrentAverage = nullptr;  // the buffer the latest call used

private:
    T_FftPlanKind PlanKind() const { return ComplexInput ? T_FftPlanKind::Complex : T_FftPlanKind::Real; }
    int Log2Length = 0;
    // n - 1 or n when Window[i] == Window[Mirror - i] over the second half, else 0.
    int Mirror = 0;
    void PrepareComplexInput(const float* input, float k);
    void PrepareRealInput(const float* input, float k);
    void DeliverComplexInput(float* output, int outputCount);
    void DeliverRealInput(float* output, int outputCount);
    // Magnitudes of `count` bins into output[outputOffset...], averaged when the call averages.
    void DeliverMagnitudes(const fftwf_complex* bins, float* output, int count, int outputOffset);
};
