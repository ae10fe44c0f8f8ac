// Stand-ins for DSP blocks that are not built yet: the reassigned spectrum's contexts.
#pragma once

inline void RASP_Init() {}
inline void RASP_Exit() {}

// Applies the FFT filters' configuration; closes them at exit. Not built yet.
inline void FFTFILT_ApplyConfig() {}
inline void FFTFILT_SavePluginParams(int /*filter*/) {}
inline void FFTFILT_CloseAll() {}
// Frees the correlator's buffers.
inline void CORRELATOR_FreeBuffers() {}

#include "display/spectrum_record.h"
#include "dsp/chunk_info.h"

// The reassigned spectrum of one block. Not built yet: nothing is computed.
inline void RASP_ComputeSpectrum(T_SPECTRUM** /*spectrum*/, const float* /*block*/, int /*fftSize*/,
                                 bool /*complexInput*/, const T_ChunkInfo* /*chunkInfo*/, float* /*levels*/)
{
}

// Lets the first FFT filter's plug-in change the display spectrum. No plug-ins yet.
inline void FFTFILT_CallPluginDisplaySpectrum(int /*filter*/, float* /*values*/, int /*bins*/, int /*phaseMode*/,
                                              int /*channel*/, double /*binWidth*/, double /*bin0Frequency*/)
{
}
