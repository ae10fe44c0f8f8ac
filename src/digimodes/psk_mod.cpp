// The PSK modulator of a digimode channel.
#include "digimodes/psk_mod.h"

#include <cmath>

#include "config/digimode_settings.h"
#include "config/ptt_vox_settings.h"
#include "config/user_config.h"
#include "digimodes/char_codes.h"
#include "digimodes/char_rings.h"
#include "digimodes/digimode_records.h"
#include "dsp/chunk_info.h"

// Phase step in quarter turns for each value of the five-bit encoder register, newest bit lowest.
// All zeros give reversals and all ones a steady phase. The detector's Viterbi decoder reads the
// same table, so a change here alters both ends.
const uint8_t PSK_QpskEncoderTable[32] = {2, 1, 3, 0, 3, 0, 2, 1, 0, 3, 1, 2, 1, 2, 0, 3,
                                          1, 2, 0, 3, 0, 3, 1, 2, 3, 0, 2, 1, 2, 1, 3, 0};

namespace {

struct T_Transition {
    int i;
    int q;
    int next;
};

// Indexed [symbol 0..5][state 0..4]; shapes in the order of CPSKMod::Shape.
enum { Z, O, M, F, R, HF, NHF, HR };
// States 0 to 3 are the quadrants (I, Q) = (1,1), (-1,1), (-1,-1), (1,-1); 4 is carrier off.
// Symbols 0 to 3 advance by that many quarter turns, 4 ramps down, 5 goes to state 0 and stays
// there. From off, symbol 0 stays off, while 1, 2, 3 and 5 ramp up into state 0.
constexpr T_Transition kTransitions[6][5] = {
    {{O, O, 0}, {M, O, 1}, {M, M, 2}, {O, M, 3}, {Z, Z, 4}},
    {{F, O, 1}, {M, F, 2}, {R, M, 3}, {O, R, 0}, {HR, HR, 0}},
    {{F, F, 2}, {R, F, 3}, {R, R, 0}, {F, R, 1}, {HR, HR, 0}},
    {{O, F, 3}, {R, O, 0}, {M, R, 1}, {F, M, 2}, {HR, HR, 0}},
    {{HF, HF, 4}, {NHF, HF, 4}, {NHF, NHF, 4}, {HF, NHF, 4}, {Z, Z, 4}},
    {{O, O, 0}, {R, O, 0}, {R, R, 0}, {O, R, 0}, {HR, HR, 0}},
};

bool NoPreamble()
{
    return (UConfig.DigimodePreambleFlags & CFG_DIGIMODE_NO_PREAMBLE) != 0;
}

bool NoPostamble()
{
    return (UConfig.DigimodePreambleFlags & CFG_DIGIMODE_NO_POSTAMBLE) != 0;
}

bool IsOffset(int modulation)
{
    return modulation == DIGIM_MOD_OQPSK || modulation == DIGIM_MOD_MSK;
}

}  // namespace

// Buffers get their largest size here, so neither Init nor Modulate has to allocate later.
CPSKMod::CPSKMod() : twoPi_(2.0 * M_PI), halfPi_(M_PI / 2.0)
{
    for (auto& s : shapes_) s.assign(PSKMOD_MAX_SHAPE, 0.0f);
    delay_.assign(PSKMOD_MAX_DELAY, 0.0f);
}

CPSKMod::~CPSKMod() = default;

int CPSKMod::Channel() const
{
    return params_ ? params_->Channel : -1;
}

// Dereferences modem_ unchecked; callers must have tested it, as StartTransmission, StartPostamble
// and Modulate do.
int32_t& CPSKMod::TxState()
{
    return modem_->TxState;
}

// Keeps the three record pointers, so the records must stay alive while the modulator runs. With
// any of them null it returns early, and Modulate then writes nothing.
void CPSKMod::Init(t_DigM_Settings* settings, t_DigM_ModeParams* params, t_DigM_ModemBuffer* modem,
                   double sampleRate, double symbolRate)
{
    settings_ = settings;
    params_ = params;
    modem_ = modem;
    if (!settings_ || !params_ || !modem_) return;
    differential_ = 1;
    // Absolute phase applies only to codesets other than Varicode with bit encoding off; otherwise
    // symbols are phase steps.
    if (params_->CodesetNr != DIGIM_CODESET_VARICODE && settings_->BitEncoding == DIGIM_BITENC_NONE)
        differential_ = 0;
    fs_ = sampleRate >= 1.0 ? sampleRate : 1.0;
    symbolRate_ = symbolRate < 0.01 ? 0.01 : symbolRate;
    dphi_ = twoPi_ * settings_->fc_tx / fs_;
    samplePeriod_ = 1.0 / fs_;
    t_ = 0.0;
    phi_ = 0.0;
    symbolPeriod_ = 1.0 / symbolRate_;
    lastSymbol_ = 4;
    gap_ = 1;
    bitRegister_ = 0;
    charRegister_ = 0;
    idleCount_ = 0;
    k_ = 0;

    for (auto& s : shapes_) std::fill(s.begin(), s.end(), 0.0f);
    // Written as a negated range test so that NaN fails too. The replacement is stored back into
    // the settings.
    if (!(settings_->shape_percent >= 0.0 && settings_->shape_percent <= 100.0))
        settings_->shape_percent = 100.0;
    // Samples in a phase transition: 100 % at 11025 Hz and 31.25 baud gives 352.8 + 1, cut to 353.
    // At 50 % it is 177, and the final value is held for the rest of the symbol.
    double n = std::trunc(settings_->shape_percent * fs_ / (symbolRate_ * 100.0) + 1.0);
    if (n > PSKMOD_MAX_SHAPE) n = PSKMOD_MAX_SHAPE;
    shapeLength_ = static_cast<int32_t>(n);
    const int len = shapeLength_;
    for (int i = 0; i < len; ++i) {
        // Half a cosine from 1 towards -1. Bringing the amplitude smoothly through zero at a
        // reversal keeps the spectrum narrow. The half shapes use one half of the curve and are
        // zero in the other.
        const float c = static_cast<float>(std::cos(M_PI * i / len));
        shapes_[ZERO][i] = 0.0f;
        shapes_[ONE][i] = 1.0f;
        shapes_[MINUS_ONE][i] = -1.0f;
        shapes_[FALL][i] = c;
        shapes_[RISE][i] = -c;
        shapes_[HALF_FALL][i] = 2 * i < len ? c : 0.0f;
        shapes_[NEG_HALF_FALL][i] = 2 * i < len ? -c : 0.0f;
        shapes_[HALF_RISE][i] = 2 * i < len ? 0.0f : -c;
    }
    const int modulation = settings_->Modulation;
    if (IsOffset(modulation)) {
        double d = std::trunc(fs_ * 0.5 / symbolRate_ + 0.5);
        delayLength_ = static_cast<int32_t>(d > PSKMOD_MAX_DELAY ? PSKMOD_MAX_DELAY : d);
    } else {
        delayLength_ = 0;
    }
    delayIndex_ = 0;
    std::fill(delay_.begin(), delay_.end(), 0.0f);

    // The postamble is 32 steady-carrier items (-2), the preamble idle items (-3) that come out as
    // reversals. A zero ends each list, so NextItem stops even at full length.
    for (int i = 0; i < 32; ++i) postamble_[i] = -2;
    postamble_[32] = 0;
    for (int i = 0; i < 100; ++i) preamble_[i] = -3;
    preamble_[100] = 0;
    int length = 32;
    if (symbolRate_ < 31) {
        // Slow modes get about ten seconds of preamble, made even and held between 32 and 100
        // items: 5 baud gives 50, 2 baud is raised to 32.
        length = static_cast<int>(std::trunc(10.0 * symbolRate_)) & ~1;
        if (length < 32) length = 32;
        if (length > 100) length = 100;
    }
    preamble_[length] = 0;

    iShape_ = ZERO;
    qShape_ = ZERO;
    state_ = 4;
    auxLatch_ = 0;
    latchedState_ = 4;
    thetaOld_ = thetaNew_ = 0.0f;
}

int CPSKMod::GetPreambleLength() const
{
    int n = 0;
    while (n < 100 && preamble_[n] != 0) ++n;
    return n;
}

// Only the step per sample changes, not the phase, so retuning during a transmission causes no
// jump.
void CPSKMod::SetTxFrequency(double frequencyHz)
{
    dphi_ = twoPi_ * frequencyHz / fs_;
    if (params_ && params_->TxFreqMultiplier > 0) dphi_ *= params_->TxFreqMultiplier;
}

// Accepted only when off or receiving; returns 0 and changes nothing otherwise. The carrier
// follows at the next symbol boundary, when Modulate asks for a symbol.
int CPSKMod::StartTransmission()
{
    if (!modem_) return 0;
    int32_t& state = TxState();
    if (state != DIGIM_TXSTATE_OFF && state != DIGIM_TXSTATE_RECEIVING) return 0;
    state = NoPreamble() ? DIGIM_TXSTATE_TEXT : DIGIM_TXSTATE_START;
    idleCount_ = 0;
    itemIndex_ = 0;
    return 1;
}

// Works only from preamble or text, so a repeated call cannot restart a postamble already running.
int CPSKMod::StartPostamble()
{
    if (!modem_) return 0;
    int32_t& state = TxState();
    if (state != DIGIM_TXSTATE_START && state != DIGIM_TXSTATE_TEXT) return 0;
    state = NoPostamble() ? DIGIM_TXSTATE_FINISHED : DIGIM_TXSTATE_END;
    itemIndex_ = 0;
    return 1;
}

bool CPSKMod::IsIdleLongEnough() const
{
    if (!modem_) return false;
    const int32_t state = modem_->TxState;
    if (state == DIGIM_TXSTATE_START || state == DIGIM_TXSTATE_END) return itemIndex_ >= 20;
    // About half a second of idle items: at 31.25 baud the limit is 17.6, so the 18th idle item
    // satisfies it.
    if (state == DIGIM_TXSTATE_TEXT) return idleCount_ > symbolRate_ * 0.5 + 2;
    return false;
}

// Supplies the next thing to send and moves the transmit state along. Values from 0 up are
// characters or bits; -1 means carrier off, -2 steady carrier, -3 idle, -4 end of text, which
// still goes out as one idle.
int CPSKMod::NextItem()
{
    int32_t& state = TxState();
    switch (state) {
    case DIGIM_TXSTATE_START:
        if (NoPreamble()) {
            state = DIGIM_TXSTATE_TEXT;
            idleCount_ = 0;
            itemIndex_ = 0;
            return DIGIMODE_GetNextTxChar(Channel());
        }
        if (preamble_[itemIndex_] != 0 && itemIndex_ < 100) return preamble_[itemIndex_++];
        state = DIGIM_TXSTATE_TEXT;
        idleCount_ = 0;
        itemIndex_ = 0;
        return -3;
    case DIGIM_TXSTATE_TEXT: {
        // Once reception is requested, no more characters are taken from the ring and idles go out
        // instead.
        const int item = params_->RequestedRxTxMode == DIGIM_RXTX_RECEIVE
                             ? -3
                             : DIGIMODE_GetNextTxChar(Channel());
        if (item == -4 || item == -1)
            StartPostamble();
        else if (item == -3)
            ++idleCount_;
        else
            idleCount_ = 0;
        itemIndex_ = 0;
        return item;
    }
    case DIGIM_TXSTATE_IDLE_ONLY:
        return -3;
    case DIGIM_TXSTATE_END:
        if (NoPostamble() || postamble_[itemIndex_] == 0 || itemIndex_ >= 32) {
            itemIndex_ = 0;
            state = DIGIM_TXSTATE_FINISHED;
            return -1;
        }
        return postamble_[itemIndex_++];
    case DIGIM_TXSTATE_TUNE:
        return -2;
    default:
        // Off, receiving, finished, abort: the carrier stays off.
        return -1;
    }
}

// Called once per symbol. Sends the register from its top bit, a 1 as steady phase and a 0 as
// reversal, and fetches a new item only when both register and gap are used up.
int CPSKMod::NextBpskSymbol()
{
    int symbol;
    if (bitRegister_ != 0) {
        symbol = (bitRegister_ & 0x8000u) ? 0 : 2;
        bitRegister_ = static_cast<uint16_t>(bitRegister_ << 1);
        // The code ends when no 1 is left in the register. The gap sends one zero and fetching the
        // next character another, which makes Varicode's separator. The code 11 goes out as 0, 0,
        // 2, 2.
        if (bitRegister_ == 0) gap_ = 1;
    } else if (gap_) {
        gap_ = 0;
        symbol = 2;
    } else {
        const int item = NextItem();
        if (item == -4 || item == -3) {
            symbol = 2;
        } else if (item == -2) {
            symbol = 5;
        } else if (item < 0) {
            symbol = 4;
        } else {
            const int codeset = params_->CodesetNr;
            if (codeset == 0) {
                differential_ = settings_->BitEncoding == DIGIM_BITENC_NONE ? 0 : 1;
                // With codeset 0 each item is itself one data bit, sent at once without using the
                // register.
                symbol = (item & 1) ? 0 : 2;
                bitRegister_ = 0;
            } else if (codeset >= 1 && codeset <= 4) {
                bitRegister_ = DIGIMODE_EncodeChar(Channel(), codeset, item, &numSymbols_,
                                                   &bitsPerSymbol_, &shiftState_);
                // The encoded bits start with the next call, so this symbol repeats the previous
                // one.
                symbol = lastSymbol_;
            } else if (codeset == DIGIM_CODESET_VARICODE) {
                bitRegister_ = DIGIMODE_VaricodeTable[item & 0xFF];
                symbol = 2;
            } else {
                symbol = lastSymbol_;
            }
        }
    }
    lastSymbol_ = static_cast<uint8_t>(symbol);
    return symbol;
}

// Here bitRegister_ is the convolutional encoder's memory and charRegister_ holds the character,
// unlike in the BPSK path.
int CPSKMod::NextQpskSymbol()
{
    // The symbol is read before the next bit is shifted in, so a new bit first takes effect one
    // call later and then influences five symbols.
    int symbol = PSK_QpskEncoderTable[bitRegister_ & 31];
    bitRegister_ = static_cast<uint16_t>(bitRegister_ << 1);
    if (charRegister_ != 0) {
        if (charRegister_ & 0x8000u) bitRegister_ |= 1u;
        charRegister_ = static_cast<uint16_t>(charRegister_ << 1);
        if (charRegister_ == 0) gap_ = 1;
    } else if (gap_) {
        // Nothing is set in the low bit, so a zero enters the encoder. The fetch in the following
        // call adds the second zero of the separator.
        gap_ = 0;
    } else {
        const int item = NextItem();
        if (item >= 0)
            charRegister_ = DIGIMODE_VaricodeTable[item & 0xFF];
        else if (item == -4 || item == -3)
            charRegister_ = 0;
        else if (item == -2)
            symbol = 5;
        else
            symbol = 4;
    }
    return symbol;
}

// Turns the symbol into the curves and state for the coming symbol period. m must be 0 to 5 and
// state_ 0 to 4, the bounds of the transition table.
void CPSKMod::EndOfSymbol(int shaping, int m)
{
    if (shaping == DIGIM_SHAPING_AMPLITUDE_RAMP) {
        if (differential_ == 0 && m >= 0 && m <= 3) {
            // For absolute phase, the wanted quadrant becomes a step from the present one: wanted
            // 0 in state 2 gives 2. From carrier off there is no reference, so the quadrant is
            // adopted directly and held with step 0.
            if (state_ == 4) {
                state_ = static_cast<uint8_t>(m);
                m = 0;
            } else {
                m = (m - state_ + 4) % 4;
            }
        }
        const T_Transition& tr = kTransitions[m][state_];
        iShape_ = static_cast<Shape>(tr.i);
        qShape_ = static_cast<Shape>(tr.q);
        state_ = static_cast<uint8_t>(tr.next);
    } else if (shaping == DIGIM_SHAPING_SLOW_PHASE) {
        // The angle glides from the previous target to the new one; Modulate interpolates between
        // the two.
        thetaOld_ = thetaNew_;
        state_ = static_cast<uint8_t>(kTransitions[m][state_].next);
        thetaNew_ = static_cast<float>(state_ * halfPi_);
    } else {
        state_ = static_cast<uint8_t>(kTransitions[m][state_].next);
    }
}

// Phase, symbol clock and shape index carry over between calls, so blocks of any length join
// without a seam. Symbols are requested even while the carrier is off, which is how a start is
// noticed.
void CPSKMod::Modulate(float* out, float* aux, int count, const T_ChunkInfo* chunkInfo)
{
    if (!settings_ || !params_ || !modem_ || out == nullptr) return;
    const int modulation = settings_->Modulation;
    amplitude_ = settings_->output_level * 0.01 * 0.7;
    if (chunkInfo && (chunkInfo->InfoFlags & CHUNK_INFO_PHASES_LOCKED)) {
        // Derives the carrier phase from absolute time at each block. Reducing the time to one
        // week first keeps enough digits for the fraction of a cycle.
        const long double t = std::fmod(chunkInfo->UnixTime.Get(), 604800.0L);
        const long double cycles = t * static_cast<long double>(settings_->fc_tx);
        phi_ = static_cast<double>(twoPi_ * (cycles - std::floor(cycles)));
    }
    const int shaping = settings_->pulse_shaping;
    const int auxMode = settings_->special_options;
    const bool offset = IsOffset(modulation);
    const double A = amplitude_;
    const int n = shapeLength_;
    for (int s = 0; s < count; ++s) {
        phi_ += dphi_;
        const double c = std::cos(phi_);
        const double sn = std::sin(phi_);
        double o = 0.0;
        double a = 0.0;
        if (shaping == DIGIM_SHAPING_AMPLITUDE_RAMP) {
            // Holds the last value of the curve when the shape is shorter than the symbol.
            if (k_ >= n) k_ = n - 1;
            const float I = shapes_[iShape_][k_];
            const float Q = shapes_[qShape_][k_];
            // state_ already belongs to the new symbol here. Waiting until mid-symbol lets the
            // keyed auxiliary output switch where a full-length reversal passes through zero.
            if (auxMode == DIGIM_AUX_KEYED_BPSK_DATA && !auxLatch_ && t_ >= symbolPeriod_ / 2) {
                auxLatch_ = 1;
                latchedState_ = state_;
            }
            if (!offset) {
                o = A * (I * c + Q * sn);
                if (auxMode == DIGIM_AUX_QUADRATURE) a = A * (I * sn - Q * c);
            } else {
                if (delayIndex_ >= delayLength_) delayIndex_ = 0;
                // Reading the old value before storing the new one in the same slot gives a delay
                // of exactly delayLength_ samples.
                const float D = delayLength_ > 0 ? delay_[delayIndex_] : Q;
                o = A * (D * sn + I * c);
                if (delayLength_ > 0) {
                    delay_[delayIndex_] = Q;
                    ++delayIndex_;
                }
            }
            if (auxMode == DIGIM_AUX_KEYED_BPSK_DATA) a = latchedState_ == 2 ? 0.0 : A * sn;
            if (auxMode == DIGIM_AUX_COHERENT_CARRIER) a = A * (c + sn);
        } else if (shaping == DIGIM_SHAPING_SLOW_PHASE) {
            const double x = k_ < n ? static_cast<double>(k_) / n : 1.0;
            // Blends linearly from the old angle to the new over the shape length, so the phase
            // moves while the amplitude stays constant.
            const double theta = x * thetaNew_ + (1.0 - x) * thetaOld_;
            if (state_ != 4) {
                o = A * std::sin(phi_ + theta);
                if (auxMode == DIGIM_AUX_KEYED_BPSK_DATA)
                    a = A * std::sin(phi_ + (x >= 0.5 ? thetaNew_ : thetaOld_));
                else if (auxMode == DIGIM_AUX_QUADRATURE)
                    a = A * std::cos(phi_ + theta);
                else if (auxMode == DIGIM_AUX_COHERENT_CARRIER)
                    a = A * sn;
            }
        } else {
            if (state_ == 4) {
                o = 0.0;
                if (auxMode == DIGIM_AUX_QUADRATURE) a = offset ? A * c : 0.0;
            } else {
                const double p = state_ * halfPi_ + phi_;
                if (offset) {
                    o = A * std::sin(p);
                    if (auxMode == DIGIM_AUX_QUADRATURE) a = A * std::cos(p);
                } else {
                    o = A * std::cos(p);
                    if (auxMode == DIGIM_AUX_QUADRATURE) a = A * std::sin(p);
                }
            }
            if (auxMode == DIGIM_AUX_COHERENT_CARRIER) a = A * sn;
            if (auxMode == DIGIM_AUX_KEYED_BPSK_DATA) a = state_ == 2 ? 0.0 : A * sn;
        }
        out[s] = static_cast<float>(o);
        if (aux) aux[s] = static_cast<float>(a);
        ++k_;
        t_ += samplePeriod_;
        if (t_ >= symbolPeriod_) {
            // Subtracting instead of zeroing keeps the fraction, so symbols of 352.8 samples keep
            // their exact average rate.
            t_ -= symbolPeriod_;
            k_ = 0;
            // Reduced once per symbol so that the phase does not grow and lose precision in long
            // transmissions.
            phi_ = std::fmod(phi_, twoPi_);
            if (shaping == DIGIM_SHAPING_AMPLITUDE_RAMP) auxLatch_ = 0;
            const int m = (modulation == DIGIM_MOD_PSK || modulation == DIGIM_MOD_BPSK)
                              ? NextBpskSymbol()
                              : NextQpskSymbol();
            EndOfSymbol(shaping, m);
        }
    }
}
