// The asynchronous character decoder of a digimode channel: start/stop-bit serial characters
// (Baudot RTTY, 7- and 8-bit ASCII, Morse framed as 6 bits) from a baseband bit signal, the
// channel's input itself or the envelope difference of the FSK detector. Characters go into
// the channel's receive ring; Baudot codes are translated by the shift they arrive in. Every
// frame is handed on, the transmitter's idle characters included: the terminal decides what
// to show of them.
#pragma once

#include <cstdint>

#include "digimodes/fsk_tone_detector.h"
#include "digimodes/modem_channel_link.h"

struct T_ChunkInfo;

class CAsyncCoDec {
public:
    CAsyncCoDec() = default;
    virtual ~CAsyncCoDec() = default;
    CAsyncCoDec(const CAsyncCoDec&) = delete;
    CAsyncCoDec& operator=(const CAsyncCoDec&) = delete;

    // A rate of 0 or less counts as 11025 S/s, a symbol rate of 0 or less as 50 Bd.
    void Init(const T_DigM_ModemLink& link, double sampleRate, double symbolRate, int codeset,
              int startBit, int dataBits, int parity, int stopBits, int msbFirst);
    // Decodes the chunk's samples (one value per sample point; other chunks are ignored).
    // carrier, when given, holds per sample the FSK detector's carrier detect: a frame is a
    // character only when, over the middles of its bits, the keyed tone stood well above the
    // noise beside it, over the start bit and over the whole frame, so noise frames few.
    void ProcessSamples(const float* samples, const T_ChunkInfo* chunkInfo, const T_FskCarrier* carrier = nullptr);
    // The sample index of the last block at which a start bit began, -1 for none.
    int GetStartBitIndex() const { return startBitIndex_; }

    // The receive entry of a Baudot value: the character of the current shift, or
    // DIGIM_RX_BAUDOT_SHIFT for LTRS and FIGS (which set the shift); parity marks pass on.
    int TranslateBaudot(int value);

private:
    void EmitChar(int value);
    void BeginCharacter(int state);
    void BeginStartBit(int i, const T_FskCarrier* carrier);
    bool OnIdleSide(double level) const;
    bool OnStopSide(double level) const;
    bool CarrierHeld(double ratio) const;
    bool MiddleOfBit() const;

    T_DigM_ModemLink link_{};
    double samplePeriod_ = 1.0 / 11025.0;
    double bitPeriod_ = 0.02;
    int codeset_ = 0;
    int startBit_ = 0;
    int dataBits_ = 8;
    int parity_ = 0;
    int stopBits_ = 0;
    int msbFirst_ = 0;
    int shift_ = 0;  // 0 letters, 1 figures
    int state_ = 0;
    int bitCounter_ = 0;
    int dataWord_ = -1;
    double bitTime_ = 0.0;
    double integrator_ = 0.0;
    bool carrierGiven_ = false;  // the carrier detect's sums over the frame's bit middles so far
    double toneSum_ = 0.0;
    double besideSum_ = 0.0;
    bool lineIdle_ = false;  // the last sample was clearly at the idle level
    double swing_ = 0.0;     // the mean magnitude of the input over a few bits
    int startBitIndex_ = -1;
};
