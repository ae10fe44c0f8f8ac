// The Hellschreiber transmitter of a digimode channel: every pixel row of a column has a tone
// of its own and a pixel's intensity sets how much of it is sent. Columns come from the
// channel's queue, one per column period, and are sent in parallel (all row tones at once,
// cross-faded between columns), sequentially (one tone at a time, each lit row for a share of
// the column time) or as one chirp per column (the rows on adjacent FFT bins with a quadratic
// phase, turned into a waveform by an inverse FFT).
#pragma once

#include <cstdint>

#include "digimodes/modem_channel_link.h"

constexpr int HELL_MAX_ROWS = 128;
constexpr int HELL_MAX_SEGMENTS = 64;
constexpr int HELL_MAX_CHIRP_LENGTH = 262144;

// The length of a chirped column at a sample rate and column rate: the smallest power of two
// from 256 on that is at least 0.9 columns long (and at least the pixel count), at most 262144.
int HELL_ChirpColumnLength(double sampleRate, double symbolRate, int numPixels);

class CHellMod {
public:
    CHellMod();
    virtual ~CHellMod();
    CHellMod(const CHellMod&) = delete;
    CHellMod& operator=(const CHellMod&) = delete;

    // On the main thread: also prepares the chirped mode's transform for its column length,
    // so that the sound thread never plans one.
    void Init(const T_DigM_ModemLink& link, float sampleRate);
    // Fills n samples of the left array (and the right one when given) by the settings'
    // modulation: 7 parallel, 14 chirped, anything else sequential. 1 while the transmit state
    // is not 0, 1 or 6; 0 (arrays untouched) when not initialised.
    int Modulate(float* left, float* right, int n);
    int StartPostamble();

    int GetRowCount() const { return rowCount_; }
    // The tone of a row in Hz, as the parallel and sequential modes send it.
    double RowFrequency(int row) const;

private:
    void BuildShapingRamp(int length, double fraction);
    float RowPhaseIncrement(int row) const;
    void UpdateRowIncrements();
    void AllocOverlapBuffers(int length);
    bool NextColumn();
    void ModulateParallel(float* left, float* right, int n);
    void ModulateSequential(float* left, float* right, int n);
    void ModulateChirped(float* left, float* right, int n);
    bool BuildChirpColumn();
    int32_t& TxState() { return DIGIM_TxStateOf(link_, ownTxState_); }
    int Modulation() const;
    bool Quadrature() const;

    T_DigM_ModemLink link_{};
    int32_t ownTxState_ = DIGIM_TXSTATE_OFF;
    int initialised_ = 0;
    double sampleRate_ = 11025.0;
    double samplePeriod_ = 1.0 / 11025.0;
    double columnPeriod_ = 1.0;
    double columnTime_ = 0.0;
    float outputLevel_ = 0.0F;
    T_DigM_HellColumn current_{};
    T_DigM_HellColumn previous_{};
    int rowCount_ = 0;
    double rowsFc_ = 0.0;
    double rowsShift_ = 0.0;
    float rowPhase_[HELL_MAX_ROWS] = {};
    float rowIncrement_[HELL_MAX_ROWS] = {};
    float* ramp_ = nullptr;
    int rampLength_ = 0;
    int rampPercent_ = 0;
    float fadePosition_ = 0.0F;
    // Sequential mode.
    float target_ = 0.0F;
    float previousAmplitude_ = 0.0F;
    int rampIndex_ = 0;
    float segmentIncrement_[HELL_MAX_SEGMENTS] = {};
    float segmentEnd_[HELL_MAX_SEGMENTS] = {};
    int segmentCount_ = 0;
    int segmentIndex_ = -1;
    float columnPosition_ = 0.0F;
    float currentIncrement_ = 0.0F;
    float phase_ = 0.0F;
    // Chirped mode.
    float* chirp_ = nullptr;
    float* chirpQuadrature_ = nullptr;
    int chirpLength_ = 0;
    int readIndex_ = 0;
    float* previousChirp_ = nullptr;
    float* previousQuadrature_ = nullptr;
    int previousLength_ = 0;
    int overlap_ = 0;
    int tailCountdown_ = 0;
};
