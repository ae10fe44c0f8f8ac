// Stand-ins for the time-signal decoder and its window, which are not built yet. Without them
// the time signals take no part.
#pragma once

#include "dsp/chunk_info.h"
#include "references/freq_calibrator.h"
#include "references/gps_fix.h"

// The DCF77/HBG/MSF decoder's block input: no decoder yet.
inline void DCF77_ProcessSamples(const float* /*samples*/, const T_ChunkInfo* /*chunkInfo*/) {}

// Whether the time-signal decoder window exists and is visible. No window yet.
inline bool IsTimeSignalDecoderVisible()
{
    return false;
}
