// DTMF (telephone dialling tones) for the digimode channels: a generator that turns transmit
// characters into tone pairs, and a detector that finds tone pairs with a bank of eight
// Goertzel filters and reports each key once, when its tones end or change. One object
// serves all four channels; the channel whose settings were applied last is the one it
// talks to.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "digimodes/modem_channel_link.h"

struct T_ChunkInfo;
class CGoertzel;
struct T_ComplexFloat;

constexpr int DTMF_NUM_FILTERS = 8;

// The key of a row (0..3) and column (0..3), and the tone pair of a key ('a'..'d' count as
// 'A'..'D', '.' as '*'); false for anything else.
char DTMF_KeyOf(int row, int column);
bool DTMF_TonesOf(int key, double* rowHz, double* columnHz);

// The detector's verdict on one set of magnitudes.
constexpr int DTMF_NO_SIGNAL = 0;
constexpr int DTMF_PAIR = 1;
constexpr int DTMF_ONE_TONE = 2;
constexpr int DTMF_SECOND_TOO_WEAK = 3;
constexpr int DTMF_THIRD_TOO_STRONG = 4;

class C_DTMF_Modem {
public:
    C_DTMF_Modem();
    virtual ~C_DTMF_Modem();
    C_DTMF_Modem(const C_DTMF_Modem&) = delete;
    C_DTMF_Modem& operator=(const C_DTMF_Modem&) = delete;

    int InitTx(const T_DigM_ModemLink& link, double outputSampleRate);
    // Fills the chunk's sample count; 1 while the transmit state is not 0, 1 or 6.
    int Modulate(float* left, float* right, const T_ChunkInfo* chunkInfo);
    // Needs at least 3000 S/s (else the detector stays off and the result is 0).
    int InitRx(const T_DigM_ModemLink& link, double inputSampleRate);
    // Runs the chunk's samples through the filter bank; 0 when the detector is off.
    int ProcessSamples(const float* inPhase, const float* quadrature, const T_ChunkInfo* chunkInfo);

    int GetBlockLength() const { return blockLength_; }
    // The magnitudes of the last evaluation (1.0 = a tone at full scale) and its verdict.
    float GetMagnitude(int filter) const { return filter >= 0 && filter < DTMF_NUM_FILTERS ? magnitude_[filter] : 0.0F; }
    int GetLastDecision() const { return lastDecision_; }

private:
    static void OnBlock(void* user, const T_ComplexFloat* results, int32_t numFilters);
    void EvaluateFilters(const T_ComplexFloat* results);
    // Tuning scope: the eight magnitudes as traces over time, or their levels as bars
    // (coloured by the verdict) with the key as caption and the squelch as reference level.
    bool ShowsTraces() const;  // else bars
    bool ShowMagnitudes();
    void ShowVerdict(const int strongest[3], int decision, int key, bool bars);
    void StartSymbol(double samplePeriod);
    int32_t& TxState() { return DIGIM_TxStateOf(txLink_, ownTxState_); }

    // Settings of one channel may be applied while another channel's block runs the modem:
    // set-up and block calls take turns.
    std::mutex lock_;
    int txInitialised_ = 0;
    int rxInitialised_ = 0;
    T_DigM_ModemLink txLink_{};
    T_DigM_ModemLink rxLink_{};
    int32_t ownTxState_ = DIGIM_TXSTATE_OFF;
    double sampleRate_ = 11025.0;
    double rxRate_ = 0.0;
    float symbolTime_ = 0.0F;
    float toneOnTime_ = 0.0F;
    float symbolPeriod_ = 0.0F;
    float level_ = 0.0F;
    float increment_[2] = {0.0F, 0.0F};
    float phase_[2] = {0.0F, 0.0F};
    int blockLength_ = 0;
    std::unique_ptr<CGoertzel> bank_;
    float magnitude_[DTMF_NUM_FILTERS] = {};
    float previousMagnitude_[DTMF_NUM_FILTERS] = {};
    int lastKey_ = 0;
    int lastDecision_ = DTMF_NO_SIGNAL;
};
