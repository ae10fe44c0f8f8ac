// The main window's graph and waterfall as a reader of the main analyser: a finished spectrum
// becomes its channel's current spectrum, with the peak hold, the user dB offset and the spectrum
// history that the waterfall is drawn from. Main thread only.
#pragma once

#include "dsp/spectrum_record.h"

struct T_MainWindow;

// Keeps the spectrum as its channel's current spectrum, updates the peak hold and appends it to
// the spectrum history. Spectra of channels without a current-spectrum slot (the transceiver's
// scope, channel 16) are appended to the history only.
void StoreNewSpectrum(T_MainWindow& form, T_SPECTRUM* spectrum);
