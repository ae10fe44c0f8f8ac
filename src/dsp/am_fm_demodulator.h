// The modulation block of a black box: AM, FM and phase demodulators (real or I/Q input), AM,
// FM and phase modulators, and a frequency shifter for real signals (Weaver method), plus the
// first-order FM de-emphasis that may follow it. Every oscillator here reads the shared cosine
// table, so the per-sample work needs no trigonometric function but the discriminator's
// arctangent. Nothing is allocated: the black boxes hold these objects by value.
#pragma once

#include <cstdint>

#include "dsp/chunk_info.h"
#include "dsp/dsp_maths.h"

// Modes (DeModType).
inline constexpr int32_t AMFM_MODE_OFF = 0;
inline constexpr int32_t AMFM_MODE_AM_DEMOD = 1;
inline constexpr int32_t AMFM_MODE_FM_DEMOD = 2;
inline constexpr int32_t AMFM_MODE_PHASE_DEMOD = 3;
inline constexpr int32_t AMFM_MODE_AM_MOD = 4;
inline constexpr int32_t AMFM_MODE_FM_MOD = 5;
inline constexpr int32_t AMFM_MODE_PHASE_MOD = 6;
inline constexpr int32_t AMFM_MODE_FREQ_SHIFT = 7;
inline constexpr int32_t AMFM_NUM_MODES = 8;

// Option bits (DeModOptions).
inline constexpr int32_t AMFM_OPT_AFC = 0x1;                   // stored and offered; no tracking loop
inline constexpr int32_t AMFM_OPT_BYPASS_DISCRIMINATOR = 0x2;  // FM/phase: the filtered I instead

// The circuit window's texts of mode m (0..7): menu caption and short text. Any other mode
// reads as mode 0.
const char* AMFM_GetModeCaption(int32_t mode);
const char* AMFM_GetModeShortText(int32_t mode);

// An oscillator whose phase counts steps of the cosine table (32,768 per cycle).
struct T_AmFmOscillator {
    double Frequency;   // Hz
    double SampleRate;  // Hz
    double Increment;   // table steps per sample
    double Phase;       // table steps, 0 <= Phase < 32768
};

// Sets frequency and rate; increment = frequency x 32768 / rate (0 when the rate is not
// positive); phase 0.
void AMFM_InitOscillator(T_AmFmOscillator* oscillator, double frequency, double sampleRate);

inline constexpr int AMFM_LOWPASS_PAIRS = 31;

// A direct-form low-pass: y = sum(a_k x[n-k]) - sum(b_k y[n-k]), b_0 = 0; only k = 0..poles
// are non-zero. CoeffCount = 2 x poles + 2.
struct T_AmFmLowpass {
    int32_t CoeffCount;
    struct {
        double a;
        double b;
    } Coeffs[AMFM_LOWPASS_PAIRS];
    double State[2 * AMFM_LOWPASS_PAIRS];
};

// Fills the record with a 10 % ripple Chebyshev low-pass of the cut-off (fraction of the sample
// rate). The requested count is taken as at most 22 coefficient values, which gives 10 poles;
// fewer give (count - 2) / 2 poles, made even, within 2..20. States are cleared.
void AMFM_DesignLowpass(double cutoff, int32_t requestedCount, T_AmFmLowpass* filter);

// Runs count values through the low-pass; input and output may be the same array. Returns
// false when the filter had to be clamped or reset during the block.
bool AMFM_RunLowpass(const float* input, float* output, int32_t count, T_AmFmLowpass* filter);

// First-order low-pass of a block: y += alpha (x - y), alpha = (1/rate) / (timeConst + 1/rate).
// The caller keeps *state between blocks. A rate that is not a positive number passes the
// block through (the state follows it).
void AMFM_Deemphasis(const float* input, float* output, int32_t count, float* state,
                     double timeConstant, double sampleRate);

class CAmFmDeModulator {
public:
    CAmFmDeModulator();
    virtual ~CAmFmDeModulator() = default;

    // Stores the settings, resets the oscillators, the discriminator's previous angle and the
    // filter states (not the phase demodulator's accumulated phase) and designs the filters
    // for the rate (a rate below 1 is designed as 1). Returns 1.
    int Init(int32_t mode, int32_t options, double sampleRate, double centreFrequency,
             double bandwidth, double modulationFactor, double carrierAmplitude);

    // Processes chunkInfo->NrOfSamplePoints values; quadrature is null for real input; input
    // and output may be the same array. The chunk's rate drives the oscillators; a rate that is
    // not a positive number keeps the last good one. Returns 1, or 0 when a low-pass had to be
    // clamped or reset in this block (modes 1 and 7) or without a chunk info.
    int ProcessSamples(const float* input, const float* quadrature, float* output,
                       const T_ChunkInfo* chunkInfo);

    int32_t GetMode() const { return mode_; }
    int32_t GetOptions() const { return options_; }
    const T_AmFmOscillator& GetOscillator() const { return osc_; }
    double GetAccumulatedPhase() const { return accumulatedPhase_; }

private:
    void DemodulateFmOrPhase(const float* input, const float* quadrature, float* output, int32_t n);
    bool ShiftFrequency(const float* input, float* output, int32_t n);

    T_AmFmOscillator osc_;
    int32_t mode_;
    int32_t options_;
    double initSampleRate_;
    double bandwidth_;
    double modulationFactor_;
    double carrierAmplitude_;  // DeModCarr x 32767
    double phase2_;            // second oscillator (frequency shifter), table steps
    double previousAngle_;     // radians
    double accumulatedPhase_;  // radians, phase demodulator
    // Frequency tracking: the offset stays 0 (there is no tracking loop).
    double trackingOffset_;
    T_AmFmLowpass lowpass_[2];        // in-phase, quadrature (modes 1 and 7)
    T_DigitalFilter discFilter_[2];   // in-phase, quadrature (modes 2 and 3)
};
