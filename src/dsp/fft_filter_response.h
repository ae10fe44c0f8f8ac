// The response records of the two FFT filters: the curves (real and imaginary response, limiter
// threshold) with the parameters they were built for, their reset to the default response, and
// the response files that hold them.
// The records are large and live for the whole run; they are never copied.
#pragma once

#include <cstdint>
#include <string>

struct T_FftFiltersConfig;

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
// k's FilterFftSize in the settings handed in, NumPoints = that size + 1 (kept within the curves), a real
// response of 1 below NumPoints / 8 and 0 from there on, imaginary part 0 and limiter
// threshold 1. k other than 0 or 1 does nothing.
void FFTFILT_InitResponse(T_FftFilterResponse* response, int k, const T_FftFiltersConfig& settings);

// Response files (".frs"): a text file of CR LF lines, "key=value" header lines, then "array="
// and one line "re,im,limiter" per point, then "end". A relative path is taken from the
// data-files directory.
//
// Reads the file into the record: keys that appear replace their fields; with the "array" line
// the points follow (at most FFTFILT_MAX_RESPONSE_POINTS) and the FFT size is derived from their
// number. 1 when the file could be opened (whatever it held), else 0.
int FFTFILT_ReadResponseFile(const char* path, T_FftFilterResponse* response);
// Writes the record as a response file. The file is replaced as a whole or not at all: 1 when
// written, 0 on any failure (the old file then stays as it was).
int FFTFILT_WriteResponseFile(const char* path, const T_FftFilterResponse* response);
// The path a configured file name stands for (backslashes read as slashes, a relative name in
// the data-files directory).
std::string FFTFILT_ResolvePath(const char* configured);
