// The settings of the four black boxes of the processing chain (configurable DSP blocks on the
// left and right input and output), their defaults and their sections of the user file,
// [CIRCUIT_BLACKBOX0] to [CIRCUIT_BLACKBOX3].
#pragma once

#include <cstdint>

#include "config/settings_rows.h"

// Black box 0 works on the left input, 1 on the right input, 2 on the left output and 3 on
// the right output.
constexpr int CFG_NUM_BLACKBOXES = 4;

// CompType bits: the components that are switched on. The adder and the AGC have no bit of
// their own (AdderMultiplierMode 0 and AGCMode 0 switch them off).
constexpr int32_t CFG_BB_DELAY_LINE = 0x0002;  // delay or echo line
constexpr int32_t CFG_BB_DC_REJECT = 0x0004;   // measure and remove the DC component
constexpr int32_t CFG_BB_BANDPASS = 0x0008;
constexpr int32_t CFG_BB_NOISE_BLANKER = 0x0010;
constexpr int32_t CFG_BB_DEMODULATOR = 0x0020;  // modulator or demodulator, by DeModType
constexpr int32_t CFG_BB_CORRELATOR = 0x0040;
constexpr int32_t CFG_BB_HUM_FILTER = 0x0080;
constexpr int32_t CFG_BB_NOISE_BLANKER_2 = 0x0100;
constexpr int32_t CFG_BB_HARD_LIMITER = 0x0200;  // clipper
constexpr int32_t CFG_BB_IQ_INPUT = 0x0400;      // works on quadrature pairs
constexpr int32_t CFG_BB_DEEMPHASIS = 0x0800;
constexpr int32_t CFG_BB_CHIRP_FILTER = 0x1000;
constexpr int32_t CFG_BB_DC_MEASURE_ONLY = 0x4000;  // never together with CFG_BB_DC_REJECT

// BandpassRespType codes.
constexpr int32_t CFG_BB_BANDPASS_BESSEL_10 = 0;
constexpr int32_t CFG_BB_BANDPASS_BUTTERWORTH_10 = 1;
constexpr int32_t CFG_BB_BANDPASS_CHEBYSHEV_8_01DB = 2;
constexpr int32_t CFG_BB_BANDPASS_CHEBYSHEV_8_1DB = 3;
constexpr int32_t CFG_BB_BANDPASS_LINEAR_PHASE_10 = 4;
constexpr int32_t CFG_BB_BANDPASS_GAUSSIAN_6DB_10 = 6;
constexpr int32_t CFG_BB_BANDPASS_GAUSSIAN_12DB_10 = 7;

// AdderMultiplierMode codes.
constexpr int32_t CFG_BB_ADDER_OFF = 0;
constexpr int32_t CFG_BB_ADDER = 1;
constexpr int32_t CFG_BB_MULTIPLIER = 2;

// DeModType codes.
constexpr int32_t CFG_BB_DEMOD_OFF = 0;
constexpr int32_t CFG_BB_DEMOD_AM = 1;
constexpr int32_t CFG_BB_DEMOD_FM = 2;
constexpr int32_t CFG_BB_DEMOD_PHASE = 3;
constexpr int32_t CFG_BB_MOD_AM = 4;
constexpr int32_t CFG_BB_MOD_FM = 5;
constexpr int32_t CFG_BB_MOD_PHASE = 6;
constexpr int32_t CFG_BB_FREQUENCY_SHIFTER = 7;

// DeModOptions bits.
constexpr int32_t CFG_BB_DEMOD_AFC = 0x1;
constexpr int32_t CFG_BB_DEMOD_BYPASS_DISCRIMINATOR = 0x2;  // to test the filter

// ChirpFilterOpt bit 0 selects the chirp filter's output type (set: complex waveform).
constexpr int32_t CFG_BB_CHIRP_COMPLEX_OUTPUT = 0x1;

// HumFiltTrackAlgo codes.
constexpr int32_t CFG_BB_HUM_TRACKING_OFF = 0;
constexpr int32_t CFG_BB_HUM_TRACKING_V11 = 11;
constexpr int32_t CFG_BB_HUM_TRACKING_V12 = 12;

// HumFiltFlags bit 0: the current hum frequency comes from HumFreqExpr.
constexpr int32_t CFG_BB_HUM_FREQ_FROM_EXPR = 0x1;

// AGCMode codes.
constexpr int32_t CFG_BB_AGC_OFF = 0;
constexpr int32_t CFG_BB_AGC_FAST = 1;
constexpr int32_t CFG_BB_AGC_MID = 2;
constexpr int32_t CFG_BB_AGC_SLOW = 3;
constexpr int32_t CFG_BB_AGC_CUSTOM = 4;

// AGCFlags bit 0: the second branch gets the same gain.
constexpr int32_t CFG_BB_AGC_EQUAL_GAIN = 0x1;

// One black box. Frequencies in Hz, times in seconds, levels and gains in dB unless noted.
struct T_BlackboxConfig {
    int32_t CompType;  // CFG_BB_... component bits
    double BandpassFC;
    double BandpassBW;
    int32_t BandpassRespType;  // CFG_BB_BANDPASS_...
    double AdderInputGainA;    // factor
    double AdderInputGainB;    // factor
    int32_t AdderMultiplierMode;  // CFG_BB_ADDER_OFF, CFG_BB_ADDER, CFG_BB_MULTIPLIER
    double DCRejectTimeConst;
    double DelaySeconds;
    double AdderGain;  // factor at the adder's output
    double InputGain;  // the delay or echo line's input, feedback and bypass factors
    double FeedbackGain;
    double BypassGain;
    int32_t SignalSource;  // circuit node chosen in the circuit window
    int32_t DeModType;     // CFG_BB_DEMOD_..., CFG_BB_MOD_..., CFG_BB_FREQUENCY_SHIFTER
    int32_t DeModOptions;  // CFG_BB_DEMOD_AFC, CFG_BB_DEMOD_BYPASS_DISCRIMINATOR
    double DeModFC;
    double DeModBW;
    double DeModFact;  // modulation factor
    double DeModCarr;  // modulation carrier
    double DeemphTimeConst;
    double ChirpRate;
    double ChirpStartFreq;
    double ChirpLength;
    int32_t ChirpFilterOpt;  // CFG_BB_CHIRP_COMPLEX_OUTPUT
    double Limiter_dB_above_FS;    // clip level relative to full scale
    double Limiter_dB_above_AVRG;  // clip level above the signal's average
    double NbRampTime;
    double NbTrigLevel;
    double NbAvrgDetTimeConst;      // rise time constant of the average detector
    double NbAvrgDetFallTimeConst;  // its fall time constant
    double NbPreTriggerTime;        // blanking before a trigger
    double NbPostTriggerTime;       // and after it
    double EVE_NB_TrigLevel;        // trigger level of the second noise blanker
    double HumFiltFC;               // nominal hum frequency
    double HumFiltEndStop;          // end stop of the tracking, plus or minus percent
    double HumFiltSlewRate;
    double HumFiltTrkCycle;
    int32_t HumFiltStages;
    int32_t HumFiltTrackAlgo;  // CFG_BB_HUM_TRACKING_...
    int32_t HumFiltFlags;      // CFG_BB_HUM_FREQ_FROM_EXPR
    char HumFreqExpr[256];     // interpreter expression of the hum frequency, at most 255
    int32_t AGCMode;           // CFG_BB_AGC_...
    int32_t AGCFlags;          // CFG_BB_AGC_EQUAL_GAIN
    double AGCTargetLevel;
    double AGCMinGain;
    double AGCMaxGain;
    double AGCCustomAttack;  // custom AGC mode
    double AGCCustomDecay;
};

// Gives one black box the built-in defaults (the same for all four).
void CFG_SetBlackboxDefaults(T_BlackboxConfig* box);

// The rows of [CIRCUIT_BLACKBOX0] .. [CIRCUIT_BLACKBOX3], the four black boxes in UConfig.
T_CFG_SectionList CFG_BlackboxSections();
