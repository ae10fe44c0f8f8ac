// Symbol generation and keying of the ASK/FSK modulator.
#include "digimodes/ask_fsk_mod.h"

#include <cmath>

#include "config/machine_config.h"
#include "config/user_config.h"
#include "digimodes/char_codes.h"
#include "digimodes/digimode_hooks.h"
#include "digimodes/shaping_ramp.h"
#include "dsp/chunk_info.h"
#include "dsp/cosine_table.h"
#include "util/memory.h"

// Generates transmit audio sample by sample: Modulate runs a cosine-table oscillator and, when a
// symbol's time is up, takes the next one from NextSymbol and lets SetSymbol turn it into level,
// frequency offset, duration and keying-line action. NextSymbol shifts symbols out of a
// left-aligned bit pattern and, once that is empty, gets an item from NextTxItem, which also moves
// the transmit state on. Init must come first, because starting, stopping and generating all
// return 0 without it. Pattern, phase and symbol timing carry over from block to block, so a
// symbol may span several calls.
C_ASK_FSK_Mod::~C_ASK_FSK_Mod()
{
    // Deleted under the channel lock, so no block call can be running: no wait needed.
    initialised_ = 0;
    UTL_free(ramp_);
}

int C_ASK_FSK_Mod::Init(const T_DigM_ModemLink& link, double sampleRate, int modulation, int codeset,
                        double centreFrequency, double symbolRate)
{
    DEC_InitCosTable();
    link_ = link;
    initialised_ = 1;
    SetSampleRate(sampleRate);
    // The lower bound keeps a zero or negative rate from dividing by zero; such a rate gives a
    // symbol of one day, 86400 s.
    symbolPeriod_ = symbolRate > 0.0000115625 ? 1.0 / symbolRate : 86400.0;
    // With no duration yet, the first sample generated already fetches a symbol.
    symbolDuration_ = 0.0;
    symbolTime_ = 0.0;
    modulation_ = modulation;
    codeset_ = codeset;
    symbolRate_ = symbolRate;
    lastAction_ = 0;
    SetTxFrequency(centreFrequency);
    phase_ = 0.0;
    lastSymbol_ = 0;
    pendingSymbol_ = -1;
    pattern_ = 0;
    symbolsLeft_ = 0;
    shiftKnown_ = false;
    heldItem_ = -100;
    return 1;
}

// The oscillator step also depends on the rate but is not recomputed here, so callers follow up
// with SetTxFrequency.
void C_ASK_FSK_Mod::SetSampleRate(double rate)
{
    sampleRate_ = rate < 1.0 ? 1.0 : rate;
    samplePeriod_ = 1.0 / sampleRate_;
}

// The step is in table entries per sample: 1000 Hz at 8000 S/s moves on by an eighth of the table.
// The multiplier is applied to the sum, so it scales the frequency shift along with the centre
// frequency.
void C_ASK_FSK_Mod::UpdateIncrement()
{
    phaseIncrement_ = (centreFrequency_ + frequencyOffset_) * DEC_COS_TABLE_SIZE / sampleRate_;
    if (link_.Settings != nullptr && link_.Settings->tx_freq_multiplier > 0) {
        phaseIncrement_ *= link_.Settings->tx_freq_multiplier;
    }
}

void C_ASK_FSK_Mod::SetTxFrequency(double frequency)
{
    centreFrequency_ = frequency;
    UpdateIncrement();
}

int C_ASK_FSK_Mod::StartTransmission()
{
    int32_t& state = TxState();
    // A transmission already starting or sending text is left alone, so a repeated call cannot
    // reset its symbol timing or shift state.
    if (initialised_ == 0 || state == DIGIM_TXSTATE_START || state == DIGIM_TXSTATE_TEXT) return 0;
    symbolTime_ = 0.0;
    state = DIGIM_TXSTATE_START;
    shiftKnown_ = false;  // the receiver's shift is unknown: the first character sets it
    heldItem_ = -100;
    return 1;
}

// Only asks for the end: NextTxItem sees the END state at its next call, after the symbols of the
// current pattern have gone out, and then switches the carrier off.
int C_ASK_FSK_Mod::StartPostamble()
{
    int32_t& state = TxState();
    if (initialised_ == 0 || (state != DIGIM_TXSTATE_START && state != DIGIM_TXSTATE_TEXT)) return 0;
    state = DIGIM_TXSTATE_END;
    return 1;
}

// idleCount_ counts successive idle items, not seconds. At 50 Bd the limit is 50 * 0.25 + 1 =
// 13.5, so the 14th idle item makes this true.
bool C_ASK_FSK_Mod::IsIdleLongEnough() const
{
    const int32_t state = link_.TxState != nullptr ? *link_.TxState : ownTxState_;
    return initialised_ != 0 &&
           (state == DIGIM_TXSTATE_START || state == DIGIM_TXSTATE_TEXT || state == DIGIM_TXSTATE_END) &&
           idleCount_ > symbolRate_ * 0.25 + 1.0;
}

void C_ASK_FSK_Mod::BuildShapingRamp(int n, int percent)
{
    UTL_free(ramp_);
    ramp_ = nullptr;
    // The length stays 0 until the memory is there; after a failed allocation Modulate therefore
    // keys without shaping and tries again at the next block.
    rampLength_ = 0;
    if (n <= 1) return;
    ramp_ = static_cast<float*>(UTL_NamedMalloc("AskRamp", n * static_cast<int32_t>(sizeof(float))));
    if (ramp_ == nullptr) return;
    rampLength_ = n;
    DIGIM_FillShapingRamp(ramp_, n, percent / 100.0);
}

int C_ASK_FSK_Mod::Modulate(float* left, float* right, int n, const T_ChunkInfo* chunkInfo)
{
    if (initialised_ == 0 || left == nullptr || n <= 0) return 0;
    const t_DigM_Settings* s = link_.Settings;
    const double a0 = (s != nullptr ? s->output_level : 100.0) * 0.01;
    // The longest symbol lasts three periods, so a time beyond ten is stale, for instance from a
    // slower symbol rate, and would only delay the next symbol.
    if (symbolTime_ < 0.0 || symbolTime_ > 10.0 * symbolPeriod_) symbolTime_ = 0.0;
    if (chunkInfo != nullptr && chunkInfo->PrecSamplingRate > 0.0) {
        // The rate has to be set before the frequency, whose step is computed from it. Reading
        // fc_tx here lets a retuned setting take effect at the next block.
        SetSampleRate(chunkInfo->PrecSamplingRate);
        SetTxFrequency(s != nullptr ? s->fc_tx : centreFrequency_);
    }
    const bool shaping = s != nullptr && s->pulse_shaping != DIGIM_SHAPING_OFF;
    int m = 0;
    if (shaping) {
        // One symbol period in samples, nearly rounded up: 11025 S/s at 45.45 Bd is 242.57 samples
        // and gives 243.
        m = static_cast<int>(symbolPeriod_ * sampleRate_ + 0.99);
        // A period too short or too long for a ramp gets none: rampLength_ then differs from m,
        // and the sample loop falls back to hard keying.
        if (m < 3 || m > 65536) {
            rampPercent_ = 0;
        } else if (static_cast<int>(s->shape_percent) != rampPercent_ || m != rampLength_) {
            BuildShapingRamp(m, static_cast<int>(s->shape_percent));
            rampPercent_ = static_cast<int>(s->shape_percent);
        }
    }
    // Bounds the phase before the loop, where a huge value would take very many subtractions to
    // wrap.
    if (phase_ < 0.0 || phase_ > 65536.0) phase_ = 0.0;
    if (right != nullptr) {
        for (int i = 0; i < n; ++i) right[i] = 0.0F;
    }
    const int aux = s != nullptr ? s->special_options : 0;
    const double chunkTime = chunkInfo != nullptr ? static_cast<double>(static_cast<long double>(chunkInfo->UnixTime)) : 0.0;
    const bool threeUnits = modulation_ == DIGIM_MOD_A_FSK || modulation_ == DIGIM_MOD_MFSK;
    for (int i = 0; i < n; ++i) {
        phase_ += phaseIncrement_;
        while (phase_ > DEC_COS_TABLE_SIZE) phase_ -= DEC_COS_TABLE_SIZE;
        int index = static_cast<int>(phase_);
        if (index < 0) index = 0;
        // The wrap above leaves a phase exactly equal to the table size, which would index one
        // entry past the end.
        if (index > DEC_COS_TABLE_MASK) index = DEC_COS_TABLE_MASK;
        double amplitude;
        if (shaping && ramp_ != nullptr && rampLength_ == m && m > 0 && symbolPeriod_ > 0.0) {
            // Position in the ramp by elapsed time: with m = 400, half a period gives k = 200.
            // After one full period k stays at m - 1, so a dash of three periods rises once and
            // then holds.
            int k = static_cast<int>(m * symbolTime_ / symbolPeriod_);
            // These modulations have gaps as short as a third of a period, so the ramp has to
            // finish within that time.
            if (threeUnits) k *= 3;
            if (k > m - 1) k = m - 1;
            if (k < 0) k = 0;
            // A crossfade: the ramp is read forwards for the new level and backwards for the
            // previous one, so equal neighbours such as two marks do not start from silence.
            amplitude = a0 * (amplitude_ * ramp_[k] + previousAmplitude_ * ramp_[m - 1 - k]);
        } else {
            amplitude = a0 * amplitude_;
        }
        left[i] = static_cast<float>(amplitude * DEC_CosTable[index]);
        if (right != nullptr) {
            if (aux == DIGIM_AUX_QUADRATURE) {
                right[i] = static_cast<float>(amplitude * DEC_CosTable[(index - DEC_QUARTER_CYCLE) & DEC_COS_TABLE_MASK]);
            } else if (aux == DIGIM_AUX_COHERENT_CARRIER) {
                // The second channel carries the same oscillator without the keying, as a phase
                // reference for the first.
                right[i] = static_cast<float>(a0 * DEC_CosTable[index]);
            }
        }
        symbolTime_ += samplePeriod_;
        if (symbolTime_ > symbolDuration_) {
            // The fraction of a sample left over counts towards the next symbol. At 242.57 samples
            // a symbol, lengths of 242 and 243 then mix and the average rate stays exact.
            symbolTime_ -= symbolDuration_;
            if (std::fabs(symbolTime_) > 2.0 * samplePeriod_) symbolTime_ = 0.0;
            // Must be saved before SetSymbol overwrites amplitude_, or the crossfade would have no
            // old level to leave.
            previousAmplitude_ = amplitude_;
            SetSymbol(NextSymbol(), chunkTime + i * samplePeriod_);
        }
    }
    return 1;
}

int C_ASK_FSK_Mod::NextTxItem()
{
    int32_t& state = TxState();
    // With symbols of a second or longer the leading idle item is skipped, as it would cost
    // noticeable time.
    if (symbolPeriod_ >= 1.0 && state == DIGIM_TXSTATE_START) state = DIGIM_TXSTATE_TEXT;
    switch (state) {
    case DIGIM_TXSTATE_OFF:
    case DIGIM_TXSTATE_RECEIVING:
        return DIGIM_TXITEM_CARRIER_OFF;
    case DIGIM_TXSTATE_START:
        state = DIGIM_TXSTATE_TEXT;
        idleCount_ = 0;
        return DIGIM_TXITEM_IDLE;
    case DIGIM_TXSTATE_TEXT: {
        // While a return to receive is requested no character is fetched, so unsent text stays
        // with its source.
        if (link_.RequestedRxTx != nullptr && *link_.RequestedRxTx == 1) return DIGIM_TXITEM_IDLE;
        const int item = link_.GetNextTxChar != nullptr ? link_.GetNextTxChar(link_.User, link_.Channel)
                                                       : DIGIM_TXITEM_IDLE;
        if (item == DIGIM_TXITEM_END) StartPostamble();
        return item;
    }
    case DIGIM_TXSTATE_IDLE_ONLY:
        return DIGIM_TXITEM_IDLE;
    case DIGIM_TXSTATE_END:
        state = DIGIM_TXSTATE_FINISHED;
        return DIGIM_TXITEM_CARRIER_OFF;
    case DIGIM_TXSTATE_ABORT:
        state = DIGIM_TXSTATE_RECEIVING;
        return DIGIM_TXITEM_CARRIER_OFF;
    case DIGIM_TXSTATE_TUNE:
        return DIGIM_TXITEM_TUNE;
    default:
        return DIGIM_TXITEM_CARRIER_OFF;
    }
}

int C_ASK_FSK_Mod::NextSymbol()
{
    // The second half of a two-part Morse element goes out before anything else is taken from the
    // pattern.
    if (pendingSymbol_ >= 0) {
        const int s = pendingSymbol_;
        pendingSymbol_ = -1;
        lastSymbol_ = s;
        return s;
    }
    // -100 marks "nothing chosen yet"; -1 would not do, being ASKFSK_SYM_NONE.
    int symbol = -100;
    if (symbolsLeft_ <= 0) {
        int item;
        if (heldItem_ != -100) {
            item = heldItem_;
            heldItem_ = -100;
        } else {
            item = NextTxItem();
        }
        // Multi-frequency Morse counts its steps per character, so each new item starts again
        // beside the centre frequency.
        downSteps_ = upSteps_ = 0;
        if (item == DIGIM_TXITEM_IDLE) {
            if (idleCount_ < 32767) ++idleCount_;
        } else if (item > 0) {
            idleCount_ = 0;
        }
        // Baudot has no code for a shift of its own: a character found in one column only
        // follows LTRS or FIGS whenever the receiver's shift differs (and the first character
        // of a transmission always follows one), or "123" would print as "QWE".
        int shiftCode = 0;
        if (codeset_ == DIGIM_CODESET_BAUDOT && item >= 0 && link_.Settings != nullptr) {
            const int needed = MODEM_BaudotShiftNeeded(item);
            if (!shiftKnown_ || (needed >= 0 && needed != shiftState_)) {
                const int target = needed >= 0 ? needed : MODEM_SHIFT_LETTERS;
                shiftCode = target == MODEM_SHIFT_FIGURES ? MODEM_BAUDOT_FIGS : MODEM_BAUDOT_LTRS;
                shiftState_ = target;
                shiftKnown_ = true;
                // The character waits one round. When it comes back the shift is known and
                // matches, so no second shift code is sent: "A1" goes out as LTRS, A, FIGS, 1.
                heldItem_ = item;
            }
        }
        if (shiftCode != 0) {
            pattern_ = MODEM_EncodeBaudotCode(*link_.Settings, shiftCode, &symbolsLeft_, &bitsPerSymbol_);
        } else if (item >= 0 || (item == DIGIM_TXITEM_IDLE && codeset_ != DIGIM_CODESET_VARICODE)) {
            pattern_ = MODEM_EncodeForLink(link_, codeset_, item, &symbolsLeft_, &bitsPerSymbol_, &shiftState_);
            if (symbolsLeft_ <= 0) symbol = ASKFSK_SYM_NONE;
        } else {
            symbolsLeft_ = 0;
            symbol = item == DIGIM_TXITEM_TUNE ? ASKFSK_SYM_TUNE
                   : item == DIGIM_TXITEM_CARRIER_OFF ? ASKFSK_SYM_CARRIER_OFF
                                                      : ASKFSK_SYM_IDLE;
        }
    }
    if (symbolsLeft_ > 0 && symbol == -100) {
        if (bitsPerSymbol_ == 1) {
            symbol = (pattern_ & 0x8000) != 0 ? 1 : 0;
        } else if (bitsPerSymbol_ == 2) {
            // Morse patterns hold two bits per element: 1 is a dot, 2 a dash and 3 the end of the
            // character.
            const int g = (pattern_ >> 14) & 3;
            const bool minimiseGaps = link_.Settings != nullptr &&
                                      (link_.Settings->SpecialFlags & DIGIM_SPECIAL_MINIMISE_DFCW_GAPS) != 0;
            if (g == 0) {
                symbol = ASKFSK_SYM_EMPTY;
            } else if (g == 3) {
                symbol = modulation_ == DIGIM_MOD_A_FSK || modulation_ == DIGIM_MOD_MFSK ? ASKFSK_SYM_GAP
                                                                                          : ASKFSK_SYM_LONG_GAP;
            } else {
                const int element = g == 1 ? ASKFSK_SYM_DOT : ASKFSK_SYM_DASH;
                if (modulation_ == DIGIM_MOD_A_FSK) {
                    // The short gap separates equal neighbours; a dot and a dash differ in
                    // frequency and can follow each other directly.
                    if (minimiseGaps && lastSymbol_ != element) {
                        symbol = element;
                    } else {
                        symbol = ASKFSK_SYM_SHORT_GAP;
                        pendingSymbol_ = element;
                    }
                } else if (modulation_ == DIGIM_MOD_MFSK) {
                    symbol = element;
                } else {
                    symbol = element;
                    // Each element brings its own gap of one period. The end mark adds two, which
                    // makes the three periods between characters.
                    pendingSymbol_ = ASKFSK_SYM_GAP;
                }
            }
        } else {
            // With an unknown symbol width the pattern is dropped: the count falls to 0 below and
            // the next call fetches a new item.
            symbolsLeft_ = 1;
            symbol = ASKFSK_SYM_CARRIER_OFF;
        }
        pattern_ = static_cast<uint16_t>(pattern_ << (bitsPerSymbol_ == 2 ? 2 : 1));
        --symbolsLeft_;
    }
    if (symbol == -100) symbol = ASKFSK_SYM_NONE;
    lastSymbol_ = symbol;
    return symbol;
}

void C_ASK_FSK_Mod::SetSymbol(int symbol, double time)
{
    const double T = symbolPeriod_;
    const double shift = link_.Settings != nullptr ? link_.Settings->f_shift : 0.0;
    double duration = T;
    int action = 0;
    switch (modulation_) {
    case DIGIM_MOD_NONE:
        amplitude_ = 1.0;
        frequencyOffset_ = 0.0;
        break;
    case DIGIM_MOD_ASK:
        amplitude_ = 0.0;
        frequencyOffset_ = 0.0;
        action = DIGIM_KEY_UP;
        switch (symbol) {
        case 1:
        case ASKFSK_SYM_DOT: amplitude_ = 1.0; action = DIGIM_KEY_DOWN; break;
        case ASKFSK_SYM_DASH: amplitude_ = 1.0; duration = 3.0 * T; action = DIGIM_KEY_DOWN; break;
        case ASKFSK_SYM_LONG_GAP: duration = 2.0 * T; break;
        // No action here: the keying line keeps its present state.
        case ASKFSK_SYM_SHORT_GAP: action = 0; break;
        case ASKFSK_SYM_EMPTY: duration = 2.0 * T; break;
        case ASKFSK_SYM_TUNE: action = DIGIM_KEY_PTT_ON; break;
        case ASKFSK_SYM_CARRIER_OFF: action = DIGIM_KEY_PTT_OFF; break;
        default: break;
        }
        break;
    case DIGIM_MOD_FSK:
        amplitude_ = 1.0;
        frequencyOffset_ = -0.5 * shift;
        action = DIGIM_KEY_UP;
        switch (symbol) {
        case 1:
        case ASKFSK_SYM_DOT: frequencyOffset_ = 0.5 * shift; action = DIGIM_KEY_DOWN; break;
        case ASKFSK_SYM_DASH: frequencyOffset_ = 0.5 * shift; duration = 3.0 * T; action = DIGIM_KEY_DOWN; break;
        case ASKFSK_SYM_LONG_GAP: duration = 2.0 * T; break;
        default: break;
        }
        // Reversed keying (lower sideband) swaps mark and space, as the receiver reads them.
        if (link_.Settings != nullptr && link_.Settings->rev_keying != 0) frequencyOffset_ = -frequencyOffset_;
        break;
    case DIGIM_MOD_A_FSK:
        // The offset is left as it was during gaps, so the shaped tail of an element fades out on
        // its own frequency.
        amplitude_ = 0.0;
        action = DIGIM_KEY_UP;
        switch (symbol) {
        // A character without a code takes no time: the next sample already moves on to the next
        // symbol.
        case ASKFSK_SYM_NONE: duration = 0.0; break;
        case ASKFSK_SYM_DOT: amplitude_ = 1.0; frequencyOffset_ = -0.5 * shift; break;
        case ASKFSK_SYM_DASH: amplitude_ = 1.0; frequencyOffset_ = 0.5 * shift; action = DIGIM_KEY_DOWN; break;
        case ASKFSK_SYM_GAP: duration = 0.6666 * T; break;
        case ASKFSK_SYM_SHORT_GAP: duration = T / 3.0; break;
        default: break;
        }
        break;
    case DIGIM_MOD_MFSK:
        amplitude_ = 0.0;
        action = DIGIM_KEY_UP;
        switch (symbol) {
        case ASKFSK_SYM_NONE: duration = 0.0; break;
        case ASKFSK_SYM_DOT:
            // Each further dot of a character goes one shift lower and each dash one higher: "..."
            // is sent at -1, -2 and -3 shifts.
            ++downSteps_;
            frequencyOffset_ = -downSteps_ * shift;
            amplitude_ = 1.0;
            action = DIGIM_KEY_DOWN;
            break;
        case ASKFSK_SYM_DASH:
            ++upSteps_;
            frequencyOffset_ = upSteps_ * shift;
            amplitude_ = 1.0;
            break;
        case ASKFSK_SYM_LONG_GAP: duration = 2.0 * T; break;
        case ASKFSK_SYM_SHORT_GAP: duration = T / 3.0; break;
        case ASKFSK_SYM_EMPTY: downSteps_ = upSteps_ = 0; break;
        default: break;
        }
        break;
    default:
        break;
    }
    symbolDuration_ = duration;
    if (modulation_ == DIGIM_MOD_A_FSK || modulation_ == DIGIM_MOD_FSK || modulation_ == DIGIM_MOD_MFSK) {
        UpdateIncrement();
    }
    // Only a change is scheduled, so a run of equal bits switches the line once.
    if (MConfig.PttPortNumber != 0 && MConfig.KeyerLineNr != 0 && action != 0 && action != lastAction_) {
        if (DIGIMODE_Hooks.ScheduleLineAction != nullptr) {
            DIGIMODE_Hooks.ScheduleLineAction(action, time + UConfig.RelayLeadTime / 1000.0);
        }
        lastAction_ = action;
    }
}
