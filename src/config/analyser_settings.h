// The settings of the two FFT analysers (analyser 0 feeds the main window, analyser 1 the
// second spectrogram), their defaults and their sections of the user file.
#pragma once

#include <cstdint>

#include "config/settings_rows.h"

constexpr int CFG_NUM_ANALYSERS = 2;
constexpr int CFG_NUM_ANALYSER_CHANNELS = 4;

// Window function codes of WindowFunc.
constexpr int32_t CFG_WINDOW_RECTANGLE = 0;
constexpr int32_t CFG_WINDOW_HAMMING = 1;
constexpr int32_t CFG_WINDOW_HANN = 2;
constexpr int32_t CFG_WINDOW_GAUSS = 3;
constexpr int32_t CFG_WINDOW_NUTTALL_4B = 4;
constexpr int32_t CFG_WINDOW_FLATTOP_5F = 5;
constexpr int32_t CFG_WINDOW_FLATTOP_5M = 6;
constexpr int32_t CFG_WINDOW_FLATTOP_95DB = 7;
constexpr int32_t CFG_WINDOW_FLATTOP_144DB = 8;
constexpr int32_t CFG_WINDOW_FLATTOP_196DB = 9;
constexpr int32_t CFG_WINDOW_FLATTOP_248DB = 10;

// FFT types of ComplexFFT.
constexpr int32_t CFG_FFT_REAL = 0;             // real FFT from 0 Hz (audio)
constexpr int32_t CFG_FFT_COMPLEX_SHIFTED = 1;  // complex, with internal frequency shift
constexpr int32_t CFG_FFT_COMPLEX_IQ = 2;       // complex, separate I and Q inputs

// TrigOptions bits. Both together: one trigger starts one sweep of a still waterfall.
constexpr int32_t CFG_TRIG_SPECTRUM = 0x1;  // the analysis runs on the circuit's trigger events
constexpr int32_t CFG_TRIG_SWEEP = 0x2;     // a trigger starts a sweep instead of one line
constexpr int32_t CFG_TRIG_SINGLE_SWEEP = CFG_TRIG_SPECTRUM | CFG_TRIG_SWEEP;

// LoSweepMode bit: the local oscillator sweeps at LoSweepRate.
constexpr int32_t CFG_LO_SWEEP_ON = 0x1;

// Output types of NeedPhaseInfo.
constexpr int32_t CFG_OUTPUT_AMPLITUDE = 0;
constexpr int32_t CFG_OUTPUT_DIRECTION_FINDER = 1;
constexpr int32_t CFG_OUTPUT_COMPLEX = 2;
constexpr int32_t CFG_OUTPUT_CROSS_CORRELATION = 3;

// The FFT settings of one analyser channel.
struct T_AnalyserChannelConfig {
    int32_t NrOfSamples;     // FFT input size in samples
    int32_t RateDivisor;     // decimation before the FFT, a product of powers of 2 and 3
    int32_t Average;         // FFTs averaged inside the analyser
    int32_t BinSmoothing;    // smoothing across neighbouring bins, in bins
    int32_t WindowFunc;      // CFG_WINDOW_...
    int32_t ComplexFFT;      // CFG_FFT_...
    double CenterFrequency;  // Hz, the input pre-processor's shift without any VFO offset
    int32_t PhysicalUnit;    // amplitude unit code of the output (util/units.h)
    int32_t NeedPhaseInfo;   // CFG_OUTPUT_...
};

// One analyser.
struct T_AnalyserConfig {
    T_AnalyserChannelConfig Channel[CFG_NUM_ANALYSER_CHANNELS];  // analyser channels 1 to 4
    int32_t Same4AllChnls;      // 1 = all channels use channel 0's settings
    int32_t ApplyFOCalib;       // 1 = add the output-frequency calibrator's offset
    int32_t TrigOptions;        // CFG_TRIG_... bits
    int32_t TriggeredAverages;  // triggered spectra averaged per line
    double LoSweepRate;         // Hz per second
    int32_t LoSweepMode;        // CFG_LO_SWEEP_ON
    int32_t ConnectSpectrumTo;  // circuit node feeding channel 1
    int32_t ConnectSpectrumTo_Q;
    int32_t ConnectSpectrumCh2To;  // 0 = channel not connected
    int32_t ConnectSpectrumCh2To_Q;
    int32_t ConnectSpectrumCh3To;
    int32_t ConnectSpectrumCh3To_Q;
    int32_t ConnectSpectrumCh4To;
    int32_t ConnectSpectrumCh4To_Q;
    int32_t AntiAlias;  // 1 = the decimator uses its anti-alias filter
};

// Gives one analyser its built-in defaults. Analyser 0 (fed from the left input) uses 16384
// points averaged once, analyser 1 (fed from the right input) 8192 points without averaging.
void CFG_SetAnalyserDefaults(T_AnalyserConfig* analyser, int analyserIndex);

// The rows of [FFT_INPUT], [FFT_OUTPUT], [FFT_INPUT2], [FFT_OUTPUT2] of both analysers, each
// [FFT_OUTPUT] section with the dB reference (UserDbOffset) of the display of its number.
T_CFG_SectionList CFG_AnalyserSections();
