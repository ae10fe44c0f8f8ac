// The Quick-Settings presets: preset 0 gives the user record its defaults; presets 1 to 20
// reconfigure analyser, display, sample rate and processing chain in one step for one
// application (slow Morse, Hellschreiber, receivers, sferics, wildlife sounds, test signals).
// Each preset changes only what it sets, on top of the current settings. The menu handlers
// around them (asking for a frequency, reopening the devices, requesting the re-application
// of everything) belong to the main window.
#pragma once

#include <cstdint>

// Preset numbers and their parameters p1, p2.
constexpr uint32_t CFG_QS_DEFAULTS = 0;
constexpr uint32_t CFG_QS_SLOW_CW_1S = 1;      // p1 centre frequency
constexpr uint32_t CFG_QS_SLOW_CW_3S = 2;      // p1 centre frequency
constexpr uint32_t CFG_QS_SLOW_CW_10S = 3;     // p1 centre frequency
constexpr uint32_t CFG_QS_SLOW_CW_LONG = 4;    // p1 centre frequency, p2 seconds per dot
constexpr uint32_t CFG_QS_MORSE_TAPE = 7;
constexpr uint32_t CFG_QS_QRSS_WITH_SR_CAL = 8;  // p1 step time (s), p2 resolution (Hz)
constexpr uint32_t CFG_QS_CW_FILTER = 10;
constexpr uint32_t CFG_QS_MT_HELL_5HZ = 11;
constexpr uint32_t CFG_QS_MT_HELL_10HZ = 12;
constexpr uint32_t CFG_QS_DC_RECEIVER = 13;    // p1 sample rate
constexpr uint32_t CFG_QS_SFERICS = 14;
constexpr uint32_t CFG_QS_ANIMAL_VOICES = 15;
constexpr uint32_t CFG_QS_BAT_CONVERTER = 16;
constexpr uint32_t CFG_QS_HYDROPHONE = 17;     // p1 mode: 0 mono, 1 two channels, 2 stereo
constexpr uint32_t CFG_QS_TWO_TONE_TEST = 18;  // p1, p2 the two tones (Hz)
constexpr uint32_t CFG_QS_SINAD_TEST = 19;
constexpr uint32_t CFG_QS_AF_GENERATOR = 20;   // p1, p2 the two tones (Hz)
constexpr uint32_t CFG_QS_LAST = 20;

// Applies a preset to UConfig (preset 0 also to the side records saved with it). Every preset
// first resets analyser 0 to 16384 points with averaging 1 and display 0 to its ordinary
// waterfall, and finally makes the generator's slider range and the cursor's time read-out
// fit. Presets 5, 6 and 9 have nothing of their own; numbers above 20 do nothing at all.
void CFG_ApplyQuickSettings(uint32_t preset, double p1, double p2);

// Starts input, output and the FFT filter (both filters and two outputs with two input
// channels), unbypassed.
void CFG_PresetStartFilteredAudio();
// Analyser 0's FFT type; inputs that deliver I/Q pairs (plug-in, Perseus, SDR-IQ) get a complex
// I/Q FFT with two input channels instead.
void CFG_PresetComplexFFT(int32_t mode);
// Chooses analyser 0 channel 0's FFT size (262144 halving down to 1024) and decimation for a
// bin width: the largest size whose decimation for that width is at least minDecimation.
void CFG_PresetFftSizeForBinWidth(int32_t minDecimation, double binWidth);
// Centres the frequency range of a display section on its middle with a width of one FFT bin
// per pixel.
void CFG_FitDisplayToBins(int display, int section);
// The audio filter of the I/Q receivers: both FFT filters from template 1 with the given
// bandwidth and centre (Hz), running; black box 2 the black-box template.
void CFG_PresetIQFftFilters(double bandwidth, double centre);
// Frequency markers 0..2 become the filter's tuning handles "VFO", "Zero Beat" and "AudioBW";
// all markers hidden; both FFT filters show their passband.
void CFG_PresetFilterMarkers();
// The sferics filter: as CFG_PresetIQFftFilters with template 3, black boxes untouched.
void CFG_PresetSfericsFftFilter(double bandwidth, double centre);
// The three test oscillators at 50, 60.2 and 70.4 Hz (sawtooth, amplitude 0.1) fed into both
// inputs; the generator starts when startFlag is not 0.
void CFG_PresetGeneratorTones(int32_t startFlag);
