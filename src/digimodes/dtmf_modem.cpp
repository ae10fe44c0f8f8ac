// DTMF tone-pair generation and Goertzel detection.
#include "digimodes/dtmf_modem.h"

#include <cctype>
#include <cmath>

#include "dsp/chunk_info.h"
#include "dsp/cosine_table.h"
#include "dsp/goertzel_bank.h"

namespace {

// Turns characters into pairs of audio tones and recognises such pairs in received samples. To
// send, Modulate runs a symbol clock and at a symbol boundary calls StartSymbol, which moves the
// transmit state on, fetches a character and sets the phase increments for the sample loop. To
// receive, ProcessSamples feeds the Goertzel bank, which calls back through OnBlock into
// EvaluateFilters to judge the eight magnitudes. InitTx and InitRx have to run first, as the block
// calls return 0 until then. Set-up and block calls share one lock, which the helpers expect to be
// held already.
constexpr double kRowHz[4] = {697.0, 770.0, 852.0, 941.0};
constexpr double kColumnHz[4] = {1209.0, 1336.0, 1477.0, 1633.0};
constexpr char kKeys[4][5] = {"123A", "456B", "789C", "*0#D"};

}  // namespace

char DTMF_KeyOf(int row, int column)
{
    if (row < 0 || row > 3 || column < 0 || column > 3) return 0;
    return kKeys[row][column];
}

bool DTMF_TonesOf(int key, double* rowHz, double* columnHz)
{
    int c = std::toupper(key & 0xFF);
    // Masking would turn some negative items into valid keys, as -191 & 0xFF is 65, the letter A,
    // so negative values are refused before the table is searched.
    if (key < 0) return false;
    if (c == '.') c = '*';
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) {
            if (kKeys[r][k] == c) {
                *rowHz = kRowHz[r];
                *columnHz = kColumnHz[k];
                return true;
            }
        }
    }
    return false;
}

C_DTMF_Modem::C_DTMF_Modem() : bank_(std::make_unique<CGoertzel>()) {}

C_DTMF_Modem::~C_DTMF_Modem()
{
    std::lock_guard<std::mutex> guard(lock_);
    txInitialised_ = rxInitialised_ = 0;
}

int C_DTMF_Modem::InitTx(const T_DigM_ModemLink& link, double outputSampleRate)
{
    std::lock_guard<std::mutex> guard(lock_);
    DEC_InitCosTable();
    txLink_ = link;
    txInitialised_ = 1;
    sampleRate_ = outputSampleRate < 1.0 ? 11025.0 : outputSampleRate;
    // With the three times at 0 the first sample already passes the symbol test in Modulate, so
    // StartSymbol runs at once.
    symbolTime_ = toneOnTime_ = symbolPeriod_ = 0.0F;
    return 1;
}

int C_DTMF_Modem::InitRx(const T_DigM_ModemLink& link, double inputSampleRate)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!(inputSampleRate >= 3000.0)) {
        rxInitialised_ = 0;
        return 0;
    }
    rxLink_ = link;
    // Two periods of the 73 Hz filter spacing: 11025 S/s gives 302 samples, about 27 ms a block.
    blockLength_ = static_cast<int>(std::lround(2.0 * inputSampleRate / 73.0));
    bank_->Init(blockLength_, DTMF_NUM_FILTERS, GOERTZEL_OPT_RAISED_COSINE | GOERTZEL_OPT_TWO_BANKS,
                inputSampleRate, 697.0, 73.0);
    // The tones are not evenly spaced, so the grid given to Init is replaced. Rows take filters 0
    // to 3 and columns 4 to 7, an order EvaluateFilters relies on.
    for (int i = 0; i < 4; ++i) {
        bank_->SetFilterFrequency(i, kRowHz[i]);
        bank_->SetFilterFrequency(4 + i, kColumnHz[i]);
    }
    for (int i = 0; i < DTMF_NUM_FILTERS; ++i) magnitude_[i] = previousMagnitude_[i] = 0.0F;
    lastKey_ = 0;
    lastDecision_ = DTMF_NO_SIGNAL;
    rxInitialised_ = 1;
    return 1;
}

void C_DTMF_Modem::StartSymbol(double samplePeriod)
{
    const t_DigM_Settings* s = txLink_.Settings;
    const double rate = s != nullptr ? s->symbol_rate : 0.0;
    // A rate of 10 gives a 0.1 s symbol with 70 ms of tone and 30 ms of pause; the code below may
    // override both times.
    symbolPeriod_ = static_cast<float>(rate > 0.0 ? 1.0 / rate : 0.1);
    toneOnTime_ = 0.7F * symbolPeriod_;
    const double outputLevel = s != nullptr ? s->output_level : 0.0;
    level_ = static_cast<float>(outputLevel * 0.005);
    int32_t& state = TxState();
    int item = -100;  // nothing
    switch (state) {
    case DIGIM_TXSTATE_START:
        state = DIGIM_TXSTATE_TEXT;
        item = DIGIM_TXITEM_IDLE;
        if (s != nullptr && s->TxDelay_ms > 0) symbolPeriod_ = toneOnTime_ = static_cast<float>(s->TxDelay_ms / 1000.0);
        break;
    case DIGIM_TXSTATE_TEXT:
        // While the request is 1 the idle tone fills the symbol and GetNextTxChar is not called,
        // so no character is used up.
        if (txLink_.RequestedRxTx != nullptr && *txLink_.RequestedRxTx == 1) {
            item = DIGIM_TXITEM_IDLE;
        } else if (txLink_.GetNextTxChar != nullptr) {
            item = txLink_.GetNextTxChar(txLink_.User, txLink_.Channel);
        }
        break;
    case DIGIM_TXSTATE_END:
        state = DIGIM_TXSTATE_FINISHED;
        break;
    case DIGIM_TXSTATE_ABORT:
        state = DIGIM_TXSTATE_RECEIVING;
        break;
    case DIGIM_TXSTATE_TUNE:
        item = DIGIM_TXITEM_TUNE;
        break;
    default:
        break;
    }
    double f[2] = {0.0, 0.0};
    // A single tone gets the level of two and lasts the whole symbol, so successive idle symbols
    // join without a pause.
    if (item == DIGIM_TXITEM_IDLE || item == '_') {
        f[0] = s != nullptr ? s->TxIdleTone_Hz : 0;
        level_ = static_cast<float>(outputLevel * 0.01);
        toneOnTime_ = symbolPeriod_;
    } else if (item == DIGIM_TXITEM_TUNE) {
        f[0] = s != nullptr ? s->fc_tx : 0.0;
    } else if (!DTMF_TonesOf(item, &f[0], &f[1])) {
        f[0] = f[1] = 0.0;
    }
    for (int k = 0; k < 2; ++k) increment_[k] = static_cast<float>(samplePeriod * f[k] * DEC_COS_TABLE_SIZE);
}

int C_DTMF_Modem::Modulate(float* left, float* right, const T_ChunkInfo* chunkInfo)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (txInitialised_ == 0 || left == nullptr || chunkInfo == nullptr) return 0;
    const int n = chunkInfo->NrOfSamplePoints;
    const double f = chunkInfo->PrecSamplingRate > 0.0 ? 1.0 / chunkInfo->PrecSamplingRate : 0.0;
    const bool quadrature = right != nullptr && txLink_.Settings != nullptr &&
                            txLink_.Settings->special_options == DIGIM_AUX_QUADRATURE;
    for (int i = 0; i < n; ++i) {
        if (symbolTime_ < 0.0F) symbolTime_ = 0.0F;
        symbolTime_ += static_cast<float>(f);
        if (symbolTime_ > toneOnTime_ && symbolTime_ >= symbolPeriod_) {
            symbolTime_ -= symbolPeriod_;
            // A remainder of up to one sample is carried over, so a period of 1102.5 samples holds
            // on average; a larger one is dropped.
            if (std::fabs(symbolTime_) > f) symbolTime_ = 0.0F;
            StartSymbol(f);
        }
        float out = 0.0F;
        float quad = 0.0F;
        if (symbolTime_ <= toneOnTime_) {
            float sum = 0.0F;
            bool active = false;
            for (int k = 0; k < 2; ++k) {
                if (increment_[k] > 0.0F) {
                    phase_[k] += increment_[k];
                    while (phase_[k] >= DEC_COS_TABLE_SIZE) phase_[k] -= DEC_COS_TABLE_SIZE;
                    const int index = static_cast<int>(phase_[k]) & DEC_COS_TABLE_MASK;
                    sum += DEC_CosTable[index];
                    // A quarter cycle behind the cosine is the sine; the mask wraps a negative
                    // index to the table's end.
                    quad += DEC_CosTable[(index - DEC_QUARTER_CYCLE) & DEC_COS_TABLE_MASK];
                    active = true;
                } else {
                    sum += DEC_CosTable[DEC_QUARTER_CYCLE];
                }
            }
            out = level_ * sum;
            quad = active ? level_ * quad : 0.0F;
        }
        left[i] = out;
        if (right != nullptr) right[i] = quadrature ? quad : 0.0F;
    }
    const int32_t state = TxState();
    return state != DIGIM_TXSTATE_OFF && state != DIGIM_TXSTATE_RECEIVING && state != DIGIM_TXSTATE_FINISHED ? 1 : 0;
}

int C_DTMF_Modem::ProcessSamples(const float* inPhase, const float* quadrature, const T_ChunkInfo* chunkInfo)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (rxInitialised_ == 0 || inPhase == nullptr || chunkInfo == nullptr) return 0;
    bank_->ProcessSamples(inPhase, quadrature, chunkInfo->NrOfSamplePoints, &C_DTMF_Modem::OnBlock, this);
    return 1;
}

void C_DTMF_Modem::OnBlock(void* user, const T_ComplexFloat* results, int32_t /*numFilters*/)
{
    static_cast<C_DTMF_Modem*>(user)->EvaluateFilters(results);
}

void C_DTMF_Modem::EvaluateFilters(const T_ComplexFloat* results)
{
    // A full-scale real tone sums to half the block length and the raised cosine window halves
    // that again, so dividing by a quarter of the length gives 1.0.
    const float scale = 1.0F / (static_cast<float>(blockLength_) * 0.25F);
    for (int i = 0; i < DTMF_NUM_FILTERS; ++i) {
        previousMagnitude_[i] = magnitude_[i];
        magnitude_[i] = std::hypot(results[i].re, results[i].im) * scale;
    }
    int idx[3] = {-1, -1, -1};
    for (int rank = 0; rank < 3; ++rank) {
        for (int i = 0; i < DTMF_NUM_FILTERS; ++i) {
            if (i == idx[0] || i == idx[1]) continue;
            if (idx[rank] < 0 || magnitude_[i] > magnitude_[idx[rank]]) idx[rank] = i;
        }
    }
    const float m0 = magnitude_[idx[0]];
    const float m1 = magnitude_[idx[1]];
    const float m2 = magnitude_[idx[2]];
    const int squelch = rxLink_.Settings != nullptr ? rxLink_.Settings->squelch_thrsh : 0;
    // Squelch 100 means full scale, 60 means -40 dB or 0.01.
    const float threshold = static_cast<float>(std::pow(10.0, (squelch - 100) * 0.05));
    int decision;
    // Magnitudes 0.4, 0.3 and 0.05 pass as a pair; a third of 0.1 fails, since four times it
    // exceeds 0.3.
    if (m0 < threshold) {
        decision = DTMF_NO_SIGNAL;
    } else if (m1 < threshold) {
        decision = DTMF_ONE_TONE;
    } else if (m0 > 4.0F * m1) {
        decision = DTMF_SECOND_TOO_WEAK;
    } else if (4.0F * m2 > m1) {
        decision = DTMF_THIRD_TOO_STRONG;
    } else {
        decision = DTMF_PAIR;
    }
    lastDecision_ = decision;
    int key = 0;
    if (decision == DTMF_PAIR) {
        // Sorting by index puts the row first: filters 1 and 5 give row 1, column 1, key '5'. Two
        // rows or two columns leave the key at 0.
        const int a = idx[0] < idx[1] ? idx[0] : idx[1];
        const int b = idx[0] < idx[1] ? idx[1] : idx[0];
        if (a < 4 && b >= 4) key = DTMF_KeyOf(a, b - 4);
    }
    // A key goes out when a later block differs, so a held key counts once. A block without a pair
    // ends it, and the same key after that counts again.
    if (lastKey_ != 0 && lastKey_ != key) DIGIM_PutRx(rxLink_, lastKey_);
    lastKey_ = key;
}
