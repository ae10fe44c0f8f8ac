// The peak-hold spectra that follow the main window's graph. Main thread only.
#pragma once

#include <cstdint>

#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "dsp/chunk_info.h"
#include "dsp/spectrum_record.h"

// Peak hold of analyser channels 0 and 1: the shown spectrum [c][0] and the collecting one
// [c][1]; the window counters are DisplayUpdateRequests[0..7].
extern T_SPECTRUM* PeakHoldSpectra[2][2];

void SPECDISP_ResetPeakHold();
void SPECDISP_UpdatePeakHold(int channel, const T_SPECTRUM* spectrum);
// Frees the buffers of the triggered average (analysis/triggered_average.h), peak hold and the
// correlator.
void SPECDISP_FreeAveragingBuffers();
