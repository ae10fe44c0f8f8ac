// Stand-ins for DSP blocks that are not built yet: the FFT filters of the processing chain with
// their plug-in tap, passband and drawing hook, and the periodic-pattern remover. Each passes
// the samples on unchanged or takes no part, as the chain does when the block is switched off.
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

// The hum filter of the black boxes. Until it exists it stays halted: it takes no part and
// leaves the output untouched.
class CHumFilter {
public:
    // (rate Hz, algorithm, stages, tracking cycle s, end stop %, slew rate, nominal period s):
    // 1 when the filter runs, 0 when it stays halted.
    int Init(double /*sampleRate*/, int /*algorithm*/, int /*stages*/, double /*trackingCycle*/,
             double /*endStop*/, double /*slewRate*/, double /*period*/)
    {
        return 0;
    }
    void FreeBuffer() {}
    // 1 when the block was processed into output, 0 when halted (output untouched).
    int ProcessSamples(const float* /*input*/, float* /*output*/, int /*count*/) { return 0; }
    int UpdateSampleRate(double /*rate*/) { return 1; }
    int SetHumFrequency(double /*frequency*/) { return 0; }
};
