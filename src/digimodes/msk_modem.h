// Minimum-shift keying for one digimode channel: a continuous-phase transmitter on the
// shared cosine table whose tone steps a quarter of the bit rate above or below the centre
// per symbol (with serial keying in step), and two receivers: a non-coherent one (mix to zero,
// decimate to about eight samples per bit, low-pass, phase differentiator, bit timing by power
// per position) and a coherent one with a phase-locked oscillator on each tone.
#pragma once

#include <cstdint>
#include <memory>

#include "digimodes/modem_channel_link.h"
#include "dsp/dsp_maths.h"

struct T_ChunkInfo;
class CSoundDecimatingBuffer;

constexpr int MSK_LOWPASS_TAPS = 101;
constexpr int MSK_MAX_SAMPLES_PER_BIT = 19;

// Receiver algorithms (the channel's UseDecoderNr).
constexpr int MSK_RX_NON_COHERENT = 0;
constexpr int MSK_RX_COHERENT = 2;

class C_MSK_Modem {
public:
    C_MSK_Modem();
    virtual ~C_MSK_Modem();
    C_MSK_Modem(const C_MSK_Modem&) = delete;
    C_MSK_Modem& operator=(const C_MSK_Modem&) = delete;

    int InitTx(const T_DigM_ModemLink& link, double sampleRate, int modulation, int codeset, int bitEncoding,
               double fc, double symbolRate);
    bool InitRx(const T_DigM_ModemLink& link, double sampleRate, int modulation, int codeset, int bitEncoding,
                int algorithm, double fc, double symbolRate);
    // One transmit block of `count` samples; the chunk gives the output rate and time.
    void Modulate(float* out, float* aux, int count, const T_ChunkInfo* chunkInfo);
    int StartTransmission();
    int StartPostamble();
    // One receive block; Q (or null) is the quadrature of complex input.
    void ProcessSamples(const float* inPhase, const float* quadrature, const T_ChunkInfo* chunkInfo);
    void SetRxFrequency(double fc);
    double GetRxFrequency() const;

private:
    int NextTxSymbol();
    int NextTxItem();
    int AlternatingSymbol() const { return lastSymbol_ == 1 ? 2 : 1; }
    void DemodulateNonCoherent(const float* inPhase, const float* quadrature, const T_ChunkInfo* chunkInfo);
    void DemodulateCoherent(const float* inPhase, const T_ChunkInfo* chunkInfo);
    bool BitSync(float v);
    void PutBit(float value);
    int32_t& TxState() { return DIGIM_TxStateOf(link_, ownTxState_); }

    T_DigM_ModemLink link_{};
    int32_t ownTxState_ = DIGIM_TXSTATE_OFF;
    int active_ = 0;
    // Transmitter.
    int modulation_ = 0;
    int codeset_ = 0;
    int bitEncoding_ = 2;
    double txRate_ = 11025.0;
    double txPeriod_ = 1.0 / 11025.0;
    double symbolPeriod_ = 1.0;
    double symbolTime_ = 0.0;
    double symbolRate_ = 1.0;
    double deviation_ = 0.25;
    double txFc_ = 1500.0;
    double phase_ = 0.0;
    double phaseIncrement_ = 0.0;
    int preamble_ = 0;
    int postamble_ = 0;
    uint16_t bitRegister_ = 0;
    int bitsLeft_ = 0;
    int bitsPerSymbol_ = 1;
    int shiftState_ = 0;
    int lastSymbol_ = 0;
    int lastBit_ = 0;
    int forcedSymbol_ = -1;
    int lastAction_ = 0;
    // Receiver.
    int rxCodeset_ = 0;
    int rxBitEncoding_ = 2;
    int algorithm_ = 0;
    double rxRate_ = 11025.0;
    double rxPeriod_ = 1.0 / 11025.0;
    std::unique_ptr<CSoundDecimatingBuffer> decimator_;
    int decimatorType_ = -1;
    int ratio_ = 1;
    double decimatedRate_ = 0.0;
    double decimatedInterval_ = 0.0;
    double rxT_ = 1.0;
    double rxFc_ = 1500.0;
    double w1_ = 0.0;
    double w2_ = 0.0;
    float lowpass_[MSK_LOWPASS_TAPS] = {};
    T_ComplexFloat delayLine_[MSK_LOWPASS_TAPS] = {};
    int delayIndex_ = 0;
    float previousPhi_ = 0.0F;
    float level_ = 1.0F;
    float previousOutput_ = 0.0F;
    int samplesPerBit_ = 1;
    float powerBins_[20] = {};
    int positionCounter_ = 0;
    int samplingPosition_ = 0;
    int bestPosition_ = 0;
    int missCounter_ = 0;
    double symbolPhase_ = 0.0;
    double p1_ = 0.0, p2_ = 0.0, c1_ = 0.0, c2_ = 0.0;
    double sinDiff_ = 0.0, cosDiff_ = 0.0, previousSinDiff_ = 0.0;
    double a1_ = 0.0, a2_ = 0.0, b1_ = 0.0, b2_ = 0.0;
    double a1Prev_ = 0.0, a2Prev_ = 0.0, b1Prev_ = 0.0, b2Prev_ = 0.0;
    double a1Prev2_ = 0.0, a2Prev2_ = 0.0;
    double decision_ = 0.0, previousDecision_ = 0.0;
    int decisionSign_ = 0, previousDecisionSign_ = 0;
    double sampleTime_ = 0.0;
};
