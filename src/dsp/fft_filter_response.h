// The response records of the two FFT filters: the curves (real and imaginary response, limiter
// threshold) with the parameters they were built for, and their reset to the default response.
// The records are large and live for the whole run; they are never copied.
#pragma once

#include <cstdint>

// The FFT filters of the processing chain (filter 0 for the first channel, 1 for the second).
constexpr int CFG_NUM_FFT_FILTERS = 2;

// Points per curve: half the largest FFT size plus one (an I/Q filter uses the FFT size).
constexpr int FFTFILT_MAX_RESPONSE_POINTS = 131073;

struct T_FftFilterResponse {
    // Raised by the FFT filter whenever it changes the curves or the parameters below; the
    // filter window redraws its graph when the count differs from the one it drew last.
    uint16_t ChangeCount;
    int32_t NumPoints;  // valid points in each curve, at most FFTFILT_MAX_RESPONSE_POINTS
    // The parameters the curves were built for; the filter rebuilds them when its settings
    // differ.
    int32_t FftSize;
    int32_t FilterType;
    uint32_t Options;
    double CenterFreq;  // Hz
    double Bandwidth;
    double SlopeWidth;
    double FreqShift;
    double InvertFrom;
    double InvertTo;
    float ResponseRe[FFTFILT_MAX_RESPONSE_POINTS];    // gain per FFT bin
    float ResponseIm[FFTFILT_MAX_RESPONSE_POINTS];    // kept, saved and loaded with the real part
    float LimiterThrsh[FFTFILT_MAX_RESPONSE_POINTS];  // amplitude relative to full scale
};

// One record per filter (filter k uses record k).
extern T_FftFilterResponse FftFilterResponses[2];

// Resets a response record to filter k's default: the whole record cleared, FftSize = filter
// k's current FilterFftSize, NumPoints = that size + 1 (kept within the curves), a real
// response of 1 below NumPoints / 8 and 0 from there on, imaginary part 0 and limiter
// threshold 1. k other than 0 or 1 does nothing.
void FFTFILT_InitResponse(T_FftFilterResponse* response, int k);
