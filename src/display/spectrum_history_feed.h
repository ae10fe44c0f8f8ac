// The spectrum history as a reader of the main analyser's spectrum feed: each line the analyser
// publishes goes into the history, its channels' current spectra with the peak hold kept up, and
// a waterfall view that is scrolled back stays on the spectra it shows. The main window starts
// the reader when it is created and stops it when it goes; an analyser run without a window
// leaves the history alone. Main thread only.
#pragma once

#include <cstdint>

#include "dsp/spectrum_record.h"

// How many spectra the waterfall view lies behind the newest one (0 = live).
extern int32_t TimeScrollOffset;

// The history takes every line of the main analyser from now on / no longer.
void SPECHIST_StartFeedReader();
void SPECHIST_StopFeedReader();

// A spectrum that reaches the history without an analyser line (the transceiver's scope, one put
// in by hand): it becomes its channel's current spectrum, with the peak hold and the main
// analyser's user dB offset as its scale offset, and goes into the history. Spectra of channels
// without a current-spectrum slot (the scope, channel 16) go into the history only. True for a
// current spectrum of channel 0 (a new line of the displays).
bool SPECHIST_StoreSpectrum(T_SPECTRUM* spectrum);
