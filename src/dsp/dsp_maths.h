// Small numerical services shared by the filters, detectors and resamplers: the general
// FIR/IIR filter record and its run function, four-quadrant arctangents, a complex FIR
// step, in-place array helpers, and the handling of math-library errors (a logarithm of
// zero gives -100 dB-style floors instead of -inf). The FFTs are in fft_wrappers.h.
#pragma once

#include <atomic>
#include <cstdint>

inline constexpr int DSP_FILTER_MAX_COEFFS = 128;

// One complex value, real part first (the layout of interleaved complex float arrays).
struct T_ComplexFloat {
    float re;
    float im;
};

// A FIR or IIR filter of up to 128 coefficients, owned by value by the block that uses it.
struct T_DigitalFilter {
    int32_t CoeffCount;    // order N (values above 128 run as 128)
    int32_t IsRecursive;   // 0 = FIR, otherwise IIR
    int32_t SectionOrder;  // IIR: 0 one direct-form section, 3 biquads, m >= 2 sections of m-1
                           // poles; 1 or below computes nothing
    float B[DSP_FILTER_MAX_COEFFS + 1];      // numerator coefficients or FIR taps
    float A[DSP_FILTER_MAX_COEFFS + 1];      // denominator (A[0] of each section counts as 1)
    float State[DSP_FILTER_MAX_COEFFS + 1];  // delay elements
    int32_t DelayPos;      // FIR: index of the newest value in State
};

// Clears the state (and with clearCoefficients also order, kind and coefficients).
void DSP_InitFilter(T_DigitalFilter* filter, int clearCoefficients);

// Filters count values; input and output may be the same array. An IIR filter with
// SectionOrder 1 or below writes nothing.
void DSP_RunFilter(const float* input, float* output, int count, T_DigitalFilter* filter);

// Angle of (x, y) in radians, -pi..pi; (0, 0) gives 0.
double DSP_Atan2(double x, double y);

// A fast approximation of the same angle (error about 0.01 rad).
float DSP_FastAtan2(float x, float y);

// Enters one complex value into a circular delay line of n entries (real coefficients) and
// replaces it by the FIR output.
void DSP_ComplexFirStep(int n, const float* coefficients, T_ComplexFloat* delayLine, int* position,
                        T_ComplexFloat* value);

// Swaps the two halves (n/2 values each) of both arrays.
void DSP_FftShift(int n, float* re, float* im);
void DSP_SwapHalves(float* values, int n);
void DSP_SwapComplexHalves(T_ComplexFloat* values, int n);
void DSP_ZeroFloats(float* values, int n);

// Raises the value to the minimum, then lowers it to the maximum.
void DSP_ClampInt(int* value, int minimum, int maximum);

// In place: stretches or shrinks sourceLength values into targetLength values by linear
// interpolation.
void DSP_ResampleLinear(float* values, int sourceLength, int targetLength);

// --- math-library errors ---

// The kinds of math errors (as the C library's error records number them).
inline constexpr int DSP_MATH_DOMAIN = 1;
inline constexpr int DSP_MATH_SINGULARITY = 2;
inline constexpr int DSP_MATH_OVERFLOW = 3;
inline constexpr int DSP_MATH_UNDERFLOW = 4;

struct T_MathErrorRecord {
    int Kind;                  // DSP_MATH_...
    const char* FunctionName;  // "log10", "pow", ...
    double Arg1;
    double Arg2;
    double Result;             // set by the handler
};

// Math errors counted since start (reported at exit).
extern std::atomic<int32_t> DSP_MathErrorCount;

// Sets the result of a failed math function (-100 for log10, else 0), counts the error and
// returns 1 (handled).
int DSP_MathErrorHandler(T_MathErrorRecord* error);

// log10 for levels: an argument of 0, below 0 or NaN is a math error that yields -100.
double DSP_SafeLog10(double x);
