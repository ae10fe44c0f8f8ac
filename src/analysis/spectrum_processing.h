// What the analysis does with each new spectrum before the painters see it: the FFT timing
// that decides how many FFTs make one waterfall line, Gaussian smoothing across bins, the ratio
// of two channels, the input level range of the amplitude bar and the correlogram. Main thread
// only.
#pragma once

#include <cstdint>

#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "dsp/chunk_info.h"
#include "dsp/spectrum_record.h"

struct T_SPECDISP_FFT_TIMING {
    int32_t ActiveChannels;
    int32_t FftSize;
    int32_t InputValuesPerFft;   // doubled for a complex FFT
    int32_t SamplesPerLine;
    int32_t SamplesPerHop;
    int32_t InputValuesPerHop;   // doubled for a complex FFT
    double ChannelRate[4];       // Hz at the FFT input
    double FftDuration;          // s
    double LineInterval;         // s
    double HopTime;              // s
    int32_t FftsPerLine;
};

// The main analyser's correlogram (T_Analyser::Correlogram), which the painters and the
// interpreter show.
extern T_SPECTRUM*& CorrelogramSpectrum;

// The correlator that computes it, for the program's lifetime; the main window frees its
// buffers at shut-down.
class CCorrelator;
extern CCorrelator Correlator;

void SPECDISP_CalcFftTiming(const T_AnalyserConfig* analyser, const T_DisplayConfig* display,
                            T_SPECDISP_FFT_TIMING* timing);
void SPECDISP_GaussSmooth(float* values, int32_t count, int32_t halfWidth);
// mode 1: A = A / B, mode 2: A = B / A; a zero divisor gives 1e10.
void SPECDISP_DivideArrays(int mode, float* a, const float* b, int32_t count);
void SPECDISP_GetMinMax(const float* values, int32_t count, double reference, double* minimum,
                        double* maximum);
// The correlogram of n complex bins (re, im pairs) of each channel (channel 2 null: the
// autocorrelation) into the existing record *correlogram (replaced by a larger one when needed).
bool SPECDISP_ComputeCorrelogram(const float* channel1, const float* channel2,
                                 const T_ChunkInfo* chunkInfo, int32_t n,
                                 T_SPECTRUM** correlogram);
