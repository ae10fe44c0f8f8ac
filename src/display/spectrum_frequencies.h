// Frequencies as a display shows them and as the analyser sees them: the analyser channel of
// a display section, the display's frequency offset (with the radio's VFO when configured),
// the conversion of displayed frequencies into baseband frequencies and into bin numbers.
// Main thread only.
#pragma once

#include <cstdint>

#include "dsp/spectrum_record.h"

// Modes of CLI_ToBasebandFreq and CLI_FreqToBin.
inline constexpr int CLI_FREQ_AUTO = 0;           // remove the offset only outside +/- fs/2
inline constexpr int CLI_FREQ_UNSHIFTED = 1;      // keep the frequency, only fold it
inline constexpr int CLI_FREQ_REMOVE_OFFSET = 2;  // always remove the display's offset

// n when it is an analyser channel 0..3 and the second channel's source is not negative,
// else 0.
int CLI_ClampAnalyserChannel(int n);

// True when n > 0 and a second analyser channel is connected.
bool CLI_IsChannelConnected(int n);

// Hz to add to a spectrum of the transceiver's scope that was taken at another VFO
// frequency than the current one; 0 unless the VFO is shown in the display's frequencies and
// the section shows the scope.
double CLI_GetVfoCorrection(int display, int section, const T_SPECTRUM* spectrum);

// The frequency offset (Hz) of a display section: the display's FreqOffset, for sections 0
// and 1 plus the VFO (or the scope's centre) when the VFO is shown in displayed frequencies.
double CLI_GetFreqOffset(int display, int section);

// A displayed frequency as a baseband frequency, folded into +/- half the input rate.
double CLI_ToBasebandFreq(int display, int section, double frequency, int mode);

// A frequency without the display's offset, unless it lies within 0..fs/2 already.
double CLI_RemoveFreqOffset(int display, double frequency);

// The bin of the spectrum that holds the frequency, or -1.
int32_t CLI_FreqToBin(const T_SPECTRUM* spectrum, double frequency, int mode);
