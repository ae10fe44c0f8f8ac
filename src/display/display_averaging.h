// The averages that follow the main window's waterfall: the peak-hold spectra and the
// line-synchronous (triggered) average, which averages each line position of the waterfall.
// Main thread only.
#pragma once

#include <cstdint>

#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "dsp/chunk_info.h"
#include "dsp/spectrum_record.h"
// The analysis driver and the channel spectrum take the FFT timing, smoothing and correlogram
// from here until they move into analysis/.
#include "analysis/spectrum_processing.h"

// Peak hold of analyser channels 0 and 1: the shown spectrum [c][0] and the collecting one
// [c][1]; the window counters are DisplayUpdateRequests[0..7].
extern T_SPECTRUM* PeakHoldSpectra[2][2];

void SPECDISP_ResetPeakHold();
void SPECDISP_UpdatePeakHold(int channel, const T_SPECTRUM* spectrum);
void SPECDISP_ScaleTriggeredAverage(int analyser, double percent);
bool SPECDISP_AccumulateTriggeredAverage(int analyser, int32_t line, const T_SPECTRUM* input,
                                         T_SPECTRUM* output);
// Frees the buffers of the triggered average, peak hold and the correlator.
void SPECDISP_FreeAveragingBuffers();
