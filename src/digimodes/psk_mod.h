// The PSK modulator of a digimode channel: BPSK (Varicode or the serial codes), QPSK with a
// rate-1/2 convolutional code, and offset QPSK, framed by a preamble of reversals and a
// postamble of unmodulated carrier. Symbol transitions come from precomputed I/Q amplitude
// shapes; the carrier phase can be locked to the chunks' time stamps. Each modulator owns its
// shape tables and delay line, so channels never rebuild each other's tables mid-block.
#pragma once

#include <cstdint>
#include <vector>

struct T_ChunkInfo;
struct t_DigM_Settings;
struct t_DigM_ModeParams;
struct t_DigM_ModemBuffer;

constexpr int PSKMOD_MAX_SHAPE = 22201;
constexpr int PSKMOD_MAX_DELAY = 11100;

// Phase step per the five newest bits of the QPSK encoder register (units of 90 degrees); the
// demodulator's Viterbi decoder uses the same table.
extern const uint8_t PSK_QpskEncoderTable[32];

class CPSKMod {
public:
    CPSKMod();
    virtual ~CPSKMod();
    CPSKMod(const CPSKMod&) = delete;
    CPSKMod& operator=(const CPSKMod&) = delete;

    void Init(t_DigM_Settings* settings, t_DigM_ModeParams* params, t_DigM_ModemBuffer* modem,
              double sampleRate, double symbolRate);
    void SetTxFrequency(double frequencyHz);
    void Modulate(float* out, float* aux, int count, const T_ChunkInfo* chunkInfo);
    int StartTransmission();
    int StartPostamble();
    bool IsIdleLongEnough() const;

    // Read by the tests: the shape length and the preamble length in symbols.
    int GetShapeLength() const { return shapeLength_; }
    int GetPreambleLength() const;

private:
    enum Shape { ZERO, ONE, MINUS_ONE, FALL, RISE, HALF_FALL, NEG_HALF_FALL, HALF_RISE, NUM_SHAPES };
    int NextItem();
    int NextBpskSymbol();
    int NextQpskSymbol();
    int Channel() const;
    int32_t& TxState();
    void EndOfSymbol(int shaping, int symbol);

    int32_t itemIndex_ = 0;
    int32_t preamble_[101] = {};
    int32_t postamble_[33] = {};
    int32_t idleCount_ = 0;
    double fs_ = 1.0;
    double symbolRate_ = 31.25;
    t_DigM_Settings* settings_ = nullptr;
    t_DigM_ModeParams* params_ = nullptr;
    t_DigM_ModemBuffer* modem_ = nullptr;
    double phi_ = 0.0;
    double dphi_ = 0.0;
    int32_t shapeLength_ = 1;
    int32_t k_ = 0;
    double amplitude_ = 0.0;
    double twoPi_;
    double halfPi_;
    double samplePeriod_ = 1.0;
    double t_ = 0.0;
    double symbolPeriod_ = 0.032;
    uint16_t bitRegister_ = 0;
    uint16_t charRegister_ = 0;
    int32_t gap_ = 1;
    int32_t differential_ = 1;
    uint8_t lastSymbol_ = 4;
    uint8_t state_ = 4;
    Shape iShape_ = ZERO;
    Shape qShape_ = ZERO;
    int32_t auxLatch_ = 0;
    uint8_t latchedState_ = 4;
    float thetaOld_ = 0.0f;
    float thetaNew_ = 0.0f;
    int32_t delayIndex_ = 0;
    int32_t delayLength_ = 0;
    int32_t numSymbols_ = 0;
    int32_t bitsPerSymbol_ = 0;
    int32_t shiftState_ = 0;
    std::vector<float> shapes_[NUM_SHAPES];
    std::vector<float> delay_;
};
