// Sample rates from the configuration alone: the fifteen sample-rate slots (twelve standard
// rates and three of the user's) with their calibrated input and output rates, the nominal
// rate of the configured input and output, the rates a device supports, and the rates and
// bin widths at the analysers' inputs.
#pragma once

#include <atomic>
#include <cstdint>

#include "config/analyser_settings.h"

// The slot (0..14) of a nominal rate: the first standard slot with that rate, else the first
// user slot with it, else the first empty user slot, else 14. A rate of 0 gives slot 12.
int32_t CFG_SampleRateToIndex(int32_t rate);
// The nominal rate of a slot; a slot outside 0..14, or an empty one, gives [SOUNDCARD]
// SampleRate.
int32_t CFG_IndexToSampleRate(int32_t slot);
// 1 when the rate is one of the twelve standard rates, else 0.
int32_t CFG_IsStandardSampleRate(int32_t rate);

// The calibrated input (output) rate of a nominal rate: a standard slot's calibrated rate; a
// user slot's when its nominal rate lies within 100 Hz; else the rate itself.
double CFG_GetCalibratedInputSampleRate(int32_t rate);
double CFG_GetCalibratedOutputSampleRate(int32_t rate);

// The nominal rate of the configured input device: a stream's or serial port's rate from the
// stream-information cache, a receiver's from its rate index, else [SOUNDCARD] SampleRate;
// never 0 or below (48000 then).
double CFG_GetInputSampleRate();
// Stores a new nominal rate for the configured input: receivers keep their own rate, so for
// them it becomes the output rate.
void CFG_SetInputSampleRate(int32_t rate);
// The output rate the sound thread had to fall back to after a rate mismatch; 0 = none. Written
// by the sound thread, honoured by CFG_GetOutputSampleRate.
extern std::atomic<int32_t> SoundOutputFallbackRate;

// The nominal output rate: the sound thread's fallback rate when it had to use one, else the
// separate output rate when one is chosen, else the input's [SOUNDCARD] SampleRate.
int32_t CFG_GetOutputSampleRate();

// The rate nearest to the wanted one that the named device supports. A sound card takes the
// nearest slot rate only when it lies within -10 % .. +11.1 % of the wanted rate.
int32_t CFG_GetNearestSupportedSampleRate(const char* deviceName, int32_t rate);
// A standard rate high enough for signals up to the frequency.
int32_t CFG_PickStandardSampleRate(double frequency);

// The calibrated input rate after the input decimator ([SOUNDCARD] SampleRateDivisor).
double CFG_GetDecimatedInputSampleRate();
// The rate at an analyser channel's FFT input: rate (0 = the input rate) divided by the
// channel's RateDivisor. channels null = analyser 0; a channel outside 0..3 counts as 0.
double CFG_GetFftInputSampleRate(double rate, const T_AnalyserChannelConfig* channels,
                                 int channel);
// The width of one FFT bin in Hz: the FFT input rate divided by NrOfSamples (when 4 or more).
double CFG_GetFftBinWidth(double rate, const T_AnalyserChannelConfig* channels, int channel);
// The centre frequency of a decimated complex FFT (channel 0's with the direction finder's
// output), else 0.
double CFG_GetAnalyserCenterFrequency(int analyser, int channel);
// How many of the analyser's four channels have a signal source.
int32_t CFG_CountAnalyserChannels(int analyser);
