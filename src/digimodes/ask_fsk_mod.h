// The transmitter of on-off keying and CW (modulation 2), FSK (5), dual-frequency CW (3) and
// multi-frequency Morse (13), and of an unmodulated carrier (modulation 0, also the
// terminal's test tone). It takes characters from the channel, turns them into symbols by the
// code set, and optionally switches the serial keying line in step with the symbols.
#pragma once

#include <cstdint>

#include "digimodes/modem_channel_link.h"

struct T_ChunkInfo;

// Symbols between C_ASK_FSK_Mod::NextSymbol and C_ASK_FSK_Mod::SetSymbol.
constexpr int ASKFSK_SYM_NONE = -1;  // a character without a code
constexpr int ASKFSK_SYM_DOT = 2;
constexpr int ASKFSK_SYM_DASH = 3;
constexpr int ASKFSK_SYM_GAP = 4;
constexpr int ASKFSK_SYM_LONG_GAP = 5;
constexpr int ASKFSK_SYM_SHORT_GAP = 6;
constexpr int ASKFSK_SYM_EMPTY = 7;
constexpr int ASKFSK_SYM_TUNE = 8;
constexpr int ASKFSK_SYM_IDLE = 9;
constexpr int ASKFSK_SYM_CARRIER_OFF = 10;

class C_ASK_FSK_Mod {
public:
    C_ASK_FSK_Mod() = default;
    virtual ~C_ASK_FSK_Mod();
    C_ASK_FSK_Mod(const C_ASK_FSK_Mod&) = delete;
    C_ASK_FSK_Mod& operator=(const C_ASK_FSK_Mod&) = delete;

    int Init(const T_DigM_ModemLink& link, double sampleRate, int modulation, int codeset,
             double centreFrequency, double symbolRate);
    void SetSampleRate(double rate);
    void SetTxFrequency(double frequency);
    // Fills n samples of the left array (and the right one when given); the chunk's rate and
    // Unix time are those of the output. 0 when not initialised, else 1.
    int Modulate(float* left, float* right, int n, const T_ChunkInfo* chunkInfo);
    int StartTransmission();
    int StartPostamble();
    bool IsIdleLongEnough() const;

    double GetSymbolPeriod() const { return symbolPeriod_; }

private:
    void BuildShapingRamp(int n, int percent);
    void SetSymbol(int symbol, double time);
    int NextSymbol();
    int NextTxItem();
    int32_t& TxState() { return DIGIM_TxStateOf(link_, ownTxState_); }
    void UpdateIncrement();

    T_DigM_ModemLink link_{};
    int32_t ownTxState_ = DIGIM_TXSTATE_OFF;
    int initialised_ = 0;
    double sampleRate_ = 11025.0;
    double samplePeriod_ = 1.0 / 11025.0;
    double symbolPeriod_ = 1.0;
    double symbolDuration_ = 0.0;
    double symbolTime_ = 0.0;
    int modulation_ = 0;
    int codeset_ = 0;
    double centreFrequency_ = 1500.0;
    double symbolRate_ = 1.0;
    int idleCount_ = 0;
    int downSteps_ = 0;
    int upSteps_ = 0;
    float* ramp_ = nullptr;
    int rampLength_ = 0;
    int rampPercent_ = 0;
    double phaseIncrement_ = 0.0;
    double phase_ = 0.0;
    uint16_t pattern_ = 0;
    int symbolsLeft_ = 0;
    int bitsPerSymbol_ = 1;
    int shiftState_ = 0;
    bool shiftKnown_ = false;   // a Baudot shift code went out in this transmission
    int heldItem_ = -100;       // a character waiting behind its shift code
    int lastSymbol_ = 0;
    int pendingSymbol_ = -1;
    int lastAction_ = 0;
    double frequencyOffset_ = 0.0;
    double amplitude_ = 0.0;
    double previousAmplitude_ = 0.0;
};
