// The mark and space band-passes of the channel's built-in FSK detector, designed when the
// channel's settings are applied: mark at the receive centre plus half the shift, space at
// the centre minus half the shift, each about one symbol rate wide.
#pragma once

#include "dsp/dsp_maths.h"

// centreHz is the receive centre in baseband (without the VFO); each pass band is 0.8 symbol
// rates wide (at least 1 Hz). Returns 1 when both filters were designed; otherwise both are cleared (the detector then
// gives no envelope) and the result is 0.
int DIGIMODE_DesignFskFilters(double centreHz, double shiftHz, double symbolRate, double sampleRate,
                              T_DigitalFilter* mark, T_DigitalFilter* space);
