// Stand-ins for DSP blocks that are not built yet: the FFT filters of the processing chain with
// their plug-in tap, passband and drawing hook, and the periodic-pattern remover. Each passes
// the samples on unchanged or takes no part, as the chain does when the block is switched off.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "dsp/chunk_info.h"
#include "dsp/spectrum_record.h"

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

// --- What the main window starts, drives and ends of the DSP blocks not built yet ---

// The reassigned spectrum's contexts, and the reassigned spectrum of one block: nothing is
// computed yet.
inline void RASP_Init() {}
inline void RASP_Exit() {}
inline void RASP_ComputeSpectrum(T_SPECTRUM** /*spectrum*/, const float* /*block*/, int /*fftSize*/,
                                 bool /*complexInput*/, const T_ChunkInfo* /*chunkInfo*/, double* /*levels*/)
{
}
