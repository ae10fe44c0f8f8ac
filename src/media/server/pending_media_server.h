// Stand-ins for the servers and exports that are not built yet: the audio-via-TCP server and
// the export. The web receiver is media/server/web_receiver.h; the engine hands its output to
// these through its hooks (engine/engine_hooks.h).
#pragma once

#include <cstdint>

// The audio-via-TCP ring; no server takes it yet.
inline void AudioViaTCP_EnterSamples(double /*rate*/, double /*time*/, int /*channels*/, int /*n*/,
                                     const float* /*left*/, const float* /*right*/)
{
}

// The export of spectra: its start and its step for each new spectrum.
inline void EXPORT_Init() {}
inline void EXPORT_OnNewSpectrum() {}

// The FFT export's file: closing it, and appending one or two spectra (nothing is written yet).
struct T_SPECTRUM;
inline void EXPORT_CloseFftExport() {}
inline bool EXPORT_WriteFftExport(const T_SPECTRUM* /*first*/, const T_SPECTRUM* /*second*/)
{
    return false;
}
