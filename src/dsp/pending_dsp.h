// Stand-ins for DSP blocks that are not built yet: the FFT filters of the processing chain with
// their plug-in tap, passband and drawing hook, the periodic-pattern remover and the
// correlator. Each passes the samples on unchanged or takes no part, as the chain does when
// the block is switched off; the correlator is a plain time-domain cross-correlation, enough
// for the display's correlogram.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "dsp/chunk_info.h"
#include "dsp/spectrum_record.h"

// One FFT filter of the chain. Until it exists, processing copies the input to the output
// (and the second input to the second output) and reports the filter active.
class CFftFilter {
public:
    // Returns 1 (the filter's state: active).
    int ProcessSamples(const float* in1, const float* in2, float* out1, float* out2,
                       T_ChunkInfo* chunkInfo)
    {
        const int n = chunkInfo != nullptr ? chunkInfo->NrOfSamplePoints : 0;
        if (n <= 0) return 1;
        if (in1 != nullptr && out1 != nullptr && in1 != out1) std::memmove(out1, in1, n * sizeof(float));
        if (in2 != nullptr && out2 != nullptr && in2 != out2) std::memmove(out2, in2, n * sizeof(float));
        return 1;
    }
    // The filter plug-in's time-domain tap; no plug-in can be loaded yet.
    void CallPluginTimeDomain2(int /*tap*/, const float* /*samples*/, const float* /*partner*/,
                               const T_ChunkInfo* /*chunkInfo*/)
    {
    }
};

// The periodic-pattern remover of the calibrator's input: leaves the samples unchanged.
inline bool PPRMV_IsInitialised = false;
inline double PPRMV_Period = 0.0;
inline double PPRMV_SampleRate = 0.0;
inline void PPRMV_Init(double sampleRate, double period)
{
    PPRMV_SampleRate = sampleRate;
    PPRMV_Period = period;
    PPRMV_IsInitialised = true;
}
inline void PPRMV_ProcessSamples(float* /*samples*/, int /*count*/) {}

class CCorrelator {
public:
    // 1 on success; -1 without samples, -2 for fewer than 64 samples, -3 for a band outside
    // 0..n - 1. The band limits are not applied by this stand-in.
    int Calculate(const float* x, const float* y, double fullScale, int32_t n, int32_t firstBin,
                  int32_t lastBin, int /*sizeOption*/)
    {
        if (x == nullptr) return -1;
        if (n < 64) return -2;
        if (firstBin < 0 || lastBin >= n || firstBin > lastBin) return -3;
        if (y == nullptr) y = x;
        half_ = n / 2;
        values_.assign(static_cast<size_t>(n), 0.0f);
        const double norm = fullScale > 0.0 ? 1.0 / (fullScale * fullScale * n) : 1.0;
        for (int32_t lag = -half_; lag < half_; ++lag) {
            double sum = 0.0;
            for (int32_t i = 0; i < n; ++i) {
                const int32_t j = i + lag;
                if (j >= 0 && j < n) sum += static_cast<double>(x[i]) * y[j];
            }
            values_[static_cast<size_t>(lag + half_)] = static_cast<float>(sum * norm);
        }
        return 1;
    }
    int32_t GetMinLag() const { return -half_; }
    int32_t GetMaxLag() const { return half_ > 0 ? half_ - 1 : 0; }
    double GetValue(int32_t lag) const
    {
        const int64_t index = static_cast<int64_t>(lag) + half_;
        return index >= 0 && index < static_cast<int64_t>(values_.size()) ? values_[static_cast<size_t>(index)] : 0.0;
    }
    void FreeBuffers()
    {
        values_.clear();
        half_ = 0;
    }

private:
    std::vector<float> values_;
    int32_t half_ = 0;
};

// The passband of FFT filter c (0 or 1): zero frequency, lower and upper edge in Hz. Until the
// FFT filter exists, the stand-in record (invalid = no passband).
struct T_StandInPassband {
    bool Valid;
    double Zero, Lower, Upper;
};
inline T_StandInPassband FftFilterPassbands[2] = {};
inline bool FFTFILT_GetPassband(int filter, double* zero, double* lower, double* upper)
{
    if (filter < 0 || filter > 1 || !FftFilterPassbands[filter].Valid) return false;
    if (zero != nullptr) *zero = FftFilterPassbands[filter].Zero;
    if (lower != nullptr) *lower = FftFilterPassbands[filter].Lower;
    if (upper != nullptr) *upper = FftFilterPassbands[filter].Upper;
    return true;
}

// The FFT filter's plug-in drawing hook (filter 0 or 1, the 184-byte drawing information
// block, phase 0..4). No plug-in can be loaded yet, so nothing is drawn.
inline void FFTFILT_CallPluginOnDrawSpectrum(int /*filter*/, const void* /*drawInfo*/,
                                             int /*phase*/)
{
}

// --- What the main window starts, drives and ends of the DSP blocks not built yet ---

// The reassigned spectrum's contexts, and the reassigned spectrum of one block: nothing is
// computed yet.
inline void RASP_Init() {}
inline void RASP_Exit() {}
inline void RASP_ComputeSpectrum(T_SPECTRUM** /*spectrum*/, const float* /*block*/, int /*fftSize*/,
                                 bool /*complexInput*/, const T_ChunkInfo* /*chunkInfo*/, double* /*levels*/)
{
}

// The FFT filters' configuration, their plug-ins' parameters and their closing at exit; the
// first filter's plug-in's view of the display spectrum. No filters or plug-ins yet.
inline void FFTFILT_ApplyConfig() {}
// Applies the settings of FFT filter 0 or 1 to the filter; no filter exists yet.
inline void FFTFILT_ApplyFilterSettings(int /*filter*/) {}
inline void FFTFILT_SavePluginParams(int /*filter*/) {}
inline void FFTFILT_CloseAll() {}
inline void FFTFILT_CallPluginDisplaySpectrum(int /*filter*/, float* /*values*/, int /*bins*/, int /*phaseMode*/,
                                              int /*channel*/, double /*binWidth*/, double /*bin0Frequency*/)
{
}
