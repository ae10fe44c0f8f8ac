// The settings records of the two FFT filters of the processing chain (kept in the user
// settings, [FILTER0] and [FILTER1]) with their option, type and call-mode codes. They live with
// the filter so that the filter can build itself from them; the settings loader fills them.
#pragma once

#include <cstdint>

#include "dsp/fft_filter_response.h"

constexpr int CFG_FFTF_NUM_NOTCH_LIMITS = 5;
constexpr int CFG_FFTF_NUM_PLUGIN_PARAMS = 32;
constexpr int CFG_FFTF_NUM_SPECIAL_RANGES = 8;
constexpr int CFG_FFTF_NUM_SPECIAL_RANGE_PARAMS = 4;

// FftFilterType codes.
constexpr int32_t CFG_FFTF_TYPE_CUSTOM = 0;  // response curve drawn or loaded
constexpr int32_t CFG_FFTF_TYPE_LOWPASS = 1;
constexpr int32_t CFG_FFTF_TYPE_HIGHPASS = 2;
constexpr int32_t CFG_FFTF_TYPE_BANDPASS = 3;
constexpr int32_t CFG_FFTF_TYPE_BANDREJECT = 4;

// FftFilterOptions bits. The other bits belong to the FFT filter and are kept unchanged.
constexpr int32_t CFG_FFTF_DENOISER = 0x1;
constexpr int32_t CFG_FFTF_AUTO_NOTCH = 0x2;
constexpr int32_t CFG_FFTF_LIMITER = 0x4;       // frequency-selective limiter
constexpr int32_t CFG_FFTF_INVERSION = 0x10;    // frequency inversion
constexpr int32_t CFG_FFTF_SHIFT_AFTER = 0x40;  // shift after filtering (else before)
constexpr int32_t CFG_FFTF_IQ_INPUT = 0x100;    // Q in the second channel
constexpr int32_t CFG_FFTF_IQ_OUTPUT = 0x200;
constexpr int32_t CFG_FFTF_AUTO_NOTCH_WIDTH = 0x2000;
constexpr int32_t CFG_FFTF_SHOW_PASSBAND = 0x8000;  // passband shown on the frequency scale
constexpr int32_t CFG_FFTF_DARK_GRAPH = 0x40000;    // dark background of the filter's graph

// DisplayOptions bits (the filter window's graph).
constexpr int32_t CFG_FFTF_SHOW_INPUT_SPECTRUM = 0x1;
constexpr int32_t CFG_FFTF_SHOW_OUTPUT_SPECTRUM = 0x2;

// When2CallPlugin codes.
constexpr int32_t CFG_FFTF_PLUGIN_BYPASS = 0;
constexpr int32_t CFG_FFTF_PLUGIN_FIRST = 1;  // as the first processing step
constexpr int32_t CFG_FFTF_PLUGIN_LAST = 2;

// SpecialRangeType codes.
constexpr int32_t CFG_FFTF_RANGE_NONE = 0;
constexpr int32_t CFG_FFTF_RANGE_SHIFTER = 1;    // moves the range up or down
constexpr int32_t CFG_FFTF_RANGE_AMPLIFIER = 2;  // linear gain slope between two parameters

// One special frequency range of an FFT filter.
struct T_FftFilterSpecialRange {
    int32_t SpecialRangeType;  // CFG_FFTF_RANGE_...
    double SpecialRangeF1;     // Hz
    double SpecialRangeF2;     // Hz
    double SpecialRangeP[CFG_FFTF_NUM_SPECIAL_RANGE_PARAMS];
};

// The settings of one FFT filter.
struct T_FftFilterConfig {
    int32_t FilterFftSize;     // a power of two from 64 to 131072
    int32_t FftSame4All;       // 1 = filter 0's settings serve both channels
    int32_t FftFilterType;     // CFG_FFTF_TYPE_...
    int32_t FftFilterOptions;  // CFG_FFTF_... bits
    double FftFilterFC;        // centre or cutoff frequency, Hz
    double FftFilterBW;        // bandwidth, Hz
    double FftFilterSW;        // slope width, Hz
    double FftFreqShift;       // Hz
    double FftInvertFrom;      // frequency range of the inversion, Hz
    double FftInvertTo;
    // The five frequency limits of the automatic notch filter: bit 0 of the flags switches a
    // limit on; start and end in Hz.
    int32_t FftANotchRangeFlags1;
    double FftANotchFreqRangeStart;
    double FftANotchFreqRangeEnd;
    int32_t FftANotchRangeFlags2;
    double FftANotchFreqRangeStart2;
    double FftANotchFreqRangeEnd2;
    int32_t FftANotchRangeFlags3;
    double FftANotchFreqRangeStart3;
    double FftANotchFreqRangeEnd3;
    int32_t FftANotchRangeFlags4;
    double FftANotchFreqRangeStart4;
    double FftANotchFreqRangeEnd4;
    int32_t FftANotchRangeFlags5;
    double FftANotchFreqRangeStart5;
    double FftANotchFreqRangeEnd5;
    double FftANotchSpeed;
    double FftANotchWidth;    // Hz
    double FftANRegionWidth;  // Hz
    int32_t FftANotchTransitionWidth;
    double FftANotchThrsh;        // detection threshold
    double FftANotchBurstReject;  // burst rejection
    int32_t FftANotchNumCombLines;
    double FftANotchCombSpacing;    // Hz
    double FftDenoiserLvl;          // dB
    double ChirpRate;               // Hz per second
    int32_t DecimateOutputSRateBy;  // 1, 2, 4, ... 128 (done with the inverse FFT)
    double GraphMinLevel;           // level range of the filter window's graph, dB
    double GraphMaxLevel;
    // Response file (".frs"); when it exists, the filter takes its curve from it instead of the
    // stored one.
    char FftFilterResponse[256];
    char FftFilterPlugin[256];    // plug-in library
    int32_t When2CallPlugin;      // CFG_FFTF_PLUGIN_...
    double FFPluginParam[CFG_FFTF_NUM_PLUGIN_PARAMS];
    int32_t PluginWinX;  // the plug-in window's position and size, pixels
    int32_t PluginWinY;
    int32_t PluginWinWidth;
    int32_t PluginWinHeight;
    T_FftFilterSpecialRange SpecialRange[CFG_FFTF_NUM_SPECIAL_RANGES];
};

// The filter group of the user record: per filter its coefficient and designer files, the
// filter window's display options, then the two filters' settings.
struct T_FftFiltersConfig {
    char CoeffFile[CFG_NUM_FFT_FILTERS][256];       // coefficient file of the filter
    char IIR2DesignFile[CFG_NUM_FFT_FILTERS][256];  // file of the IIR filter designer
    char FIR2DesignFile[CFG_NUM_FFT_FILTERS][256];  // file of the FIR filter designer
    int32_t DisplayOptions;                         // CFG_FFTF_SHOW_... bits
    T_FftFilterConfig Filter[CFG_NUM_FFT_FILTERS];
};

