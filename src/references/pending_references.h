// Stand-in for the time-signal decoder's window, which is not built yet.
#pragma once

#include "dsp/chunk_info.h"
#include "references/freq_calibrator.h"
#include "references/gps_fix.h"
#include "references/time_signal_decoder.h"

// Whether the time-signal decoder window exists and is visible. No window yet.
inline bool IsTimeSignalDecoderVisible()
{
    return false;
}
