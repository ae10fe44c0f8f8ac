// MSK transmission and the two MSK receivers.
#include "digimodes/msk_modem.h"

#include <cmath>
#include <memory>

#include "config/machine_config.h"
#include "config/user_config.h"
#include "digimodes/char_codes.h"
#include "digimodes/digimode_hooks.h"
#include "digimodes/digimode_channels.h"
#include "dsp/chunk_info.h"
#include "dsp/cosine_table.h"
#include "dsp/decimating_buffer.h"
#include "util/error_history.h"
#include "util/memory.h"

// Turns characters into a continuous-phase MSK tone and turns received MSK back into soft bits. On
// transmit, Modulate writes samples and asks NextTxSymbol for a symbol once per symbol period;
// that drains the current bit pattern, then preamble or postamble, then the next item of the
// NextTxItem state machine. On receive, ProcessSamples feeds either a frequency discriminator with
// a bit clock or a pair of phase-locked loops, and both hand their bits to PutBit. InitTx must run
// before InitRx, because the receiver's tone spacing comes from the symbolRate_ that InitTx
// stores. Both directions share link_ and active_.
C_MSK_Modem::C_MSK_Modem() : decimator_(std::make_unique<CSoundDecimatingBuffer>()) {}

C_MSK_Modem::~C_MSK_Modem()
{
    // Deleted under the channel lock: no block call can be running, so there is nothing to wait for.
    active_ = 0;
}

// The tones lie a quarter of the symbol rate either side of fc. At 100 symbols per second that is
// fc - 25 and fc + 25 Hz, so the phase gains or loses a quarter cycle against the carrier in one
// symbol.
int C_MSK_Modem::InitTx(const T_DigM_ModemLink& link, double sampleRate, int modulation, int codeset, int bitEncoding,
                        double fc, double symbolRate)
{
    DEC_InitCosTable();
    link_ = link;
    active_ = 1;
    modulation_ = modulation;
    codeset_ = codeset;
    txRate_ = sampleRate < 1.0 ? 1.0 : sampleRate;
    txPeriod_ = 1.0 / txRate_;
    symbolPeriod_ = symbolRate > 0.01 ? 1.0 / symbolRate : 100.0;
    symbolTime_ = 0.0;
    // Varicode has its own differential rule in NextTxSymbol, so a second bit encoding on top
    // would garble it.
    bitEncoding_ = codeset == DIGIM_CODESET_VARICODE ? DIGIM_BITENC_NONE : bitEncoding;
    symbolRate_ = symbolRate;
    deviation_ = symbolRate / 4.0;
    txFc_ = fc;
    phaseIncrement_ = fc * DEC_COS_TABLE_SIZE / txRate_;
    phase_ = 0.0;
    lastSymbol_ = 0;
    lastBit_ = 0;
    // The first symbol fetched is 7, which Modulate passes over without a change of tone or key.
    forcedSymbol_ = 7;
    preamble_ = 64;
    postamble_ = 0;
    bitRegister_ = 0;
    bitsLeft_ = 0;
    return 1;
}

// Returns 0 when a transmission is already starting or sending text, so a second call cannot
// restart the preamble in the middle of a message.
int C_MSK_Modem::StartTransmission()
{
    int32_t& state = TxState();
    if (state == DIGIM_TXSTATE_START || state == DIGIM_TXSTATE_TEXT) return 0;
    symbolTime_ = 0.0;
    state = DIGIM_TXSTATE_START;
    preamble_ = 64;
    return 1;
}

// Works from the start and text states and returns 0 from others. The postamble waits for the bits
// of the current character and for what is left of the preamble, since NextTxSymbol looks at those
// first.
int C_MSK_Modem::StartPostamble()
{
    int32_t& state = TxState();
    if (state != DIGIM_TXSTATE_START && state != DIGIM_TXSTATE_TEXT) return 0;
    postamble_ = 16;
    state = DIGIM_TXSTATE_END;
    return 1;
}

// A call can advance the state, so it must be made once per item needed: the start state gives one
// idle and becomes text, the end state gives carrier off and becomes finished.
int C_MSK_Modem::NextTxItem()
{
    int32_t& state = TxState();
    switch (state) {
    case DIGIM_TXSTATE_START:
        state = DIGIM_TXSTATE_TEXT;
        return DIGIM_TXITEM_IDLE;
    case DIGIM_TXSTATE_TEXT:
        // The request to return to receive is tested before a character is fetched, so no
        // character is taken from the queue and then lost.
        if (link_.RequestedRxTx != nullptr && *link_.RequestedRxTx == 1) return DIGIM_TXITEM_END;
        return link_.GetNextTxChar != nullptr ? link_.GetNextTxChar(link_.User, link_.Channel) : DIGIM_TXITEM_IDLE;
    case DIGIM_TXSTATE_IDLE_ONLY:
        return DIGIM_TXITEM_IDLE;
    case DIGIM_TXSTATE_END:
        state = DIGIM_TXSTATE_FINISHED;
        return DIGIM_TXITEM_CARRIER_OFF;
    case DIGIM_TXSTATE_ABORT:
        state = DIGIM_TXSTATE_RECEIVING;
        postamble_ = 0;
        return DIGIM_TXITEM_CARRIER_OFF;
    case DIGIM_TXSTATE_TUNE:
        return DIGIM_TXITEM_TUNE;
    default:  // off, receiving, and finished (the engine switches to receive from there)
        return DIGIM_TXITEM_CARRIER_OFF;
    }
}

// Returns 1 for the lower tone, 2 for the upper, 3 for the centre, 4 for tuning, 5 for carrier off
// and 7 for no change. A character that has begun is sent to its last bit before a new item is
// asked for.
int C_MSK_Modem::NextTxSymbol()
{
    if (forcedSymbol_ >= 0) {
        const int s = forcedSymbol_;
        forcedSymbol_ = -1;
        lastSymbol_ = s;
        return s;
    }
    int symbol = -1;
    if (bitsLeft_ <= 0) {
        if (preamble_ > 0) {
            --preamble_;
            symbol = AlternatingSymbol();
        } else if (postamble_ > 0) {
            --postamble_;
            symbol = AlternatingSymbol();
        } else {
            const int item = NextTxItem();
            if (item >= 0 || item == DIGIM_TXITEM_IDLE) {
                // The pattern is left-aligned: its first symbol sits at bit 15 and the register
                // shifts up as symbols leave. bitsLeft_ counts symbols, not bits.
                bitRegister_ = MODEM_EncodeForLink(link_, codeset_, item, &bitsLeft_, &bitsPerSymbol_, &shiftState_);
                if (bitsLeft_ <= 0) symbol = 3;  // nothing to send for it: the centre for one symbol
            } else if (item == DIGIM_TXITEM_END) {
                // This symbol comes on top of the 16 that StartPostamble sets, so 17 go out after
                // the request.
                StartPostamble();
                symbol = AlternatingSymbol();
            } else if (item == DIGIM_TXITEM_TUNE) {
                symbol = 4;
            } else {
                symbol = 5;
            }
        }
    }
    if (bitsLeft_ > 0 && symbol < 0) {
        if (bitsPerSymbol_ == 1) {
            const int b = (bitRegister_ & 0x8000) != 0 ? 1 : 0;
            if (codeset_ == DIGIM_CODESET_VARICODE) {
                // A 1 repeats the last tone and a 0 takes the alternating symbol. After a symbol
                // that was no tone, such as the centre, a 1 begins on the lower tone. The receiver
                // reads two equal signs in a row as a 1.
                symbol = b == 0 ? AlternatingSymbol() : (lastSymbol_ == 1 || lastSymbol_ == 2 ? lastSymbol_ : 1);
            } else if ((bitEncoding_ & 2) == 0) {
                symbol = b == 0 ? 1 : 2;
            } else {
                // Differential: the upper tone marks a bit that differs from the one before. From
                // lastBit_ 0, the bits 1, 1, 0 go out as 2, 1, 2.
                symbol = b == lastBit_ ? 1 : 2;
            }
            lastBit_ = b;
            bitRegister_ = static_cast<uint16_t>(bitRegister_ << 1);
        } else if (bitsPerSymbol_ == 2) {
            static constexpr int kSymbols[4] = {7, 1, 2, 5};
            const int g = (bitRegister_ >> 14) & 3;
            symbol = kSymbols[g];
            if (g == 3) forcedSymbol_ = 5;
            bitRegister_ = static_cast<uint16_t>(bitRegister_ << 2);
        } else {
            symbol = 5;
            // Drops the rest of a pattern of unsupported width: the decrement below brings the
            // count to zero.
            bitsLeft_ = 1;
        }
        --bitsLeft_;
    }
    if (symbol < 0) symbol = 3;
    lastSymbol_ = symbol;
    return symbol;
}

// Symbols change the phase increment and leave phase_ alone, so the tone has no jump at a symbol
// boundary. The phase, symbol clock and increment carry over from one block to the next.
void C_MSK_Modem::Modulate(float* out, float* aux, int count, const T_ChunkInfo* chunkInfo)
{
    if (active_ == 0 || out == nullptr || count <= 0) return;
    const t_DigM_Settings* s = link_.Settings;
    const double level = (s != nullptr ? s->output_level : 100.0) * 0.01;
    // A new transmit frequency is heard from the next symbol that sets a tone, not at once.
    if (s != nullptr && s->fc_tx > 0.0 && s->fc_tx != txFc_) txFc_ = s->fc_tx;
    if (symbolTime_ < 0.0) {
        DEBUG_BreakHook();  // a place for the debugger: the symbol clock ran backwards
        symbolTime_ = 0.0;
    }
    // Limits a clock that ran ahead to one pending symbol, so that a burst of symbols is not sent
    // one sample long.
    if (symbolTime_ > symbolPeriod_) symbolTime_ = symbolPeriod_;
    if (phase_ < 0.0) phase_ = 0.0;
    if (chunkInfo != nullptr && chunkInfo->PrecSamplingRate >= 1.0 && chunkInfo->PrecSamplingRate != txRate_) {
        // The increment is in table steps per sample: it follows the rate.
        phaseIncrement_ *= txRate_ / chunkInfo->PrecSamplingRate;
        // Must follow the rescaling above, which still needs the old rate.
        txRate_ = chunkInfo->PrecSamplingRate;
        txPeriod_ = 1.0 / txRate_;
    }
    if (aux != nullptr) {
        for (int i = 0; i < count; ++i) aux[i] = 0.0F;
    }
    const bool quadrature = aux != nullptr && s != nullptr && s->special_options == DIGIM_AUX_QUADRATURE;
    const double chunkTime = chunkInfo != nullptr ? static_cast<double>(static_cast<long double>(chunkInfo->UnixTime)) : 0.0;
    const double lead = UConfig.RelayLeadTime * 0.001;
    for (int i = 0; i < count; ++i) {
        phase_ += phaseIncrement_;
        while (phase_ >= DEC_COS_TABLE_SIZE) phase_ -= DEC_COS_TABLE_SIZE;
        const int index = static_cast<int>(phase_) & DEC_COS_TABLE_MASK;
        out[i] = static_cast<float>(level * DEC_CosTable[index]);
        // A quarter cycle back in the cosine table gives the sine. The mask wraps the index when
        // the subtraction makes it negative.
        if (quadrature) aux[i] = static_cast<float>(level * DEC_CosTable[(index - DEC_QUARTER_CYCLE) & DEC_COS_TABLE_MASK]);
        symbolTime_ += txPeriod_;
        if (symbolTime_ <= symbolPeriod_) continue;
        // The remainder is kept, so symbols stay on time on average. At 11025 Hz and 100 symbols
        // per second a symbol is 110.25 samples: most last 110 samples and some 111.
        symbolTime_ -= symbolPeriod_;
        const int symbol = NextTxSymbol();
        // A negative value means that the symbol leaves the tone as it is.
        double frequency = -1.0;
        int action = 0;
        switch (symbol) {
        case 0: action = DIGIM_KEY_PTT_OFF; break;
        case 1: frequency = txFc_ - deviation_; action = DIGIM_KEY_UP; break;
        case 2: frequency = txFc_ + deviation_; action = DIGIM_KEY_DOWN; break;
        case 3: frequency = txFc_; break;
        case 4: action = DIGIM_KEY_PTT_ON; break;
        case 5: {
            frequency = txFc_;
            int32_t& state = TxState();
            // The off and receiving states are kept, so an abort that has just gone back to
            // receiving is not turned into finished.
            if (state != DIGIM_TXSTATE_OFF && state != DIGIM_TXSTATE_RECEIVING) state = DIGIM_TXSTATE_FINISHED;
            action = DIGIM_KEY_PTT_OFF;
            break;
        }
        default: break;
        }
        if (frequency >= 0.0) phaseIncrement_ = frequency * DEC_COS_TABLE_SIZE / txRate_;
        // The line is switched on a change of action, not again for a run of equal symbols, and
        // needs both a port and a keyer line set.
        if (MConfig.PttPortNumber != 0 && MConfig.KeyerLineNr != 0 && action != 0 && action != lastAction_) {
            lastAction_ = action;
            if (DIGIMODE_Hooks.ScheduleLineAction != nullptr) {
                // The time is that of the sample plus the relay lead. Sample 480 at 48000 Hz with
                // a lead of 20 ms gives 30 ms after the start of the chunk.
                DIGIMODE_Hooks.ScheduleLineAction(action, chunkTime + i * txPeriod_ + lead);
            }
        }
    }
}

// Rates that are too low are replaced by usable values and the setup runs to its end, but the
// result is then false. A failed decimator or filter design gives false too.
bool C_MSK_Modem::InitRx(const T_DigM_ModemLink& link, double sampleRate, int /*modulation*/, int codeset,
                         int bitEncoding, int algorithm, double fc, double symbolRate)
{
    DEC_InitCosTable();
    link_ = link;
    active_ = 1;
    rxCodeset_ = codeset;
    rxBitEncoding_ = codeset == DIGIM_CODESET_VARICODE ? DIGIM_BITENC_NONE : bitEncoding;
    algorithm_ = algorithm;
    rxRate_ = sampleRate < 1.0 ? 1.0 : sampleRate;
    rxPeriod_ = 1.0 / rxRate_;
    rxT_ = symbolRate >= 0.1 ? 1.0 / symbolRate : 10.0;
    rxFc_ = fc;
    level_ = 1.0F;
    previousPhi_ = 0.0F;
    previousOutput_ = 0.0F;
    bool ok = sampleRate >= 1.0 && symbolRate >= 0.1;
    // Aims at eight decimated samples per bit. At 48000 Hz and 100 symbols per second, 480 samples
    // per bit give a ratio of 60 and a decimated rate of 800 Hz.
    const int ratio = static_cast<int>(rxRate_ * rxT_ * 0.125 + 0.5);
    decimatorType_ = DEC_TYPE_REAL_TO_COMPLEX;
    ok = decimator_->Init(0, rxRate_, ratio < 1 ? 1 : ratio, fc, decimatorType_, 1) == 1 && ok;
    // Read back from the decimator, so that the rates, the filter and the bit clock follow the
    // ratio in use.
    ratio_ = decimator_->GetDecimationRatio();
    decimatedRate_ = rxRate_ / ratio_;
    decimatedInterval_ = ratio_ / rxRate_;
    for (T_ComplexFloat& d : delayLine_) d = {0.0F, 0.0F};
    delayIndex_ = 0;
    if (DIGIMODE_DesignLowpass(decimatedInterval_ * 0.51 / rxT_, MSK_LOWPASS_TAPS, nullptr, lowpass_) != 1) ok = false;
    const float quarter = static_cast<float>(symbolRate_) / 4.0F;
    // Radians per second, because the coherent loops multiply by the sample period.
    w1_ = 2.0F * static_cast<float>(M_PI) * (static_cast<float>(fc) - quarter);
    w2_ = 2.0F * static_cast<float>(M_PI) * (static_cast<float>(fc) + quarter);
    p1_ = p2_ = c1_ = c2_ = 0.0;
    sinDiff_ = cosDiff_ = previousSinDiff_ = 0.0;
    a1_ = a2_ = b1_ = b2_ = a1Prev_ = a2Prev_ = b1Prev_ = b2Prev_ = a1Prev2_ = a2Prev2_ = 0.0;
    decision_ = previousDecision_ = 0.0;
    decisionSign_ = previousDecisionSign_ = 0;
    samplesPerBit_ = static_cast<int>(decimatedRate_ * rxT_ + 0.5);
    if (samplesPerBit_ < 1) samplesPerBit_ = 1;
    if (samplesPerBit_ > MSK_MAX_SAMPLES_PER_BIT) samplesPerBit_ = MSK_MAX_SAMPLES_PER_BIT;
    for (float& b : powerBins_) b = 0.0F;
    positionCounter_ = samplingPosition_ = bestPosition_ = missCounter_ = 0;
    symbolPhase_ = 0.0;
    return ok;
}

// rxFc_ is kept as well because DemodulateNonCoherent sets the decimator up again from it when the
// kind of input changes. The loop phases are left running.
void C_MSK_Modem::SetRxFrequency(double fc)
{
    rxFc_ = fc;
    w1_ = 2.0 * M_PI * (fc - symbolRate_ / 4.0);
    w2_ = 2.0 * M_PI * (fc + symbolRate_ / 4.0);
    if (algorithm_ == MSK_RX_NON_COHERENT) decimator_->SetNcoFrequency(fc);
}

// The mean of the two tones. With the coherent receiver this follows the signal, because its loops
// move w1_ and w2_; otherwise it is the frequency last set.
double C_MSK_Modem::GetRxFrequency() const
{
    return (w1_ + w2_) / (4.0 * M_PI);
}

// Another algorithm number drops the samples. The coherent receiver takes the in-phase input
// alone.
void C_MSK_Modem::ProcessSamples(const float* inPhase, const float* quadrature, const T_ChunkInfo* chunkInfo)
{
    if (active_ == 0 || inPhase == nullptr || chunkInfo == nullptr) return;
    if (algorithm_ == MSK_RX_NON_COHERENT) {
        DemodulateNonCoherent(inPhase, quadrature, chunkInfo);
    } else if (algorithm_ == MSK_RX_COHERENT) {
        DemodulateCoherent(inPhase, chunkInfo);
    }
}

void C_MSK_Modem::PutBit(float value)
{
    if (link_.PutRxBit != nullptr) link_.PutRxBit(link_.User, link_.Channel, value, sampleTime_);
}

// Finds the bit instant by averaging the power of v at n positions within a bit and sampling where
// it is highest. Must be called once per decimated sample, since it also advances the bit clock.
bool C_MSK_Modem::BitSync(float v)
{
    const int n = samplesPerBit_;
    float power = v * v;
    if (power > 2.0F) power = 2.0F;
    // The power is shared between the two nearest bins, whose centres lie half a bin in. With n =
    // 8 and 0.3 of a bit gone, x is 1.9: bin 1 gets a tenth of the weight and bin 2 nine tenths.
    // At the start of a bit x is -0.5 and wraps to 7.5, between the last bin and the first.
    double x = n * (symbolPhase_ / rxT_) - 0.5;
    if (x < 0.0) x += n;
    int i = static_cast<int>(x);
    if (i < 0) i = n - 1;
    if (i >= n) i = 0;
    const float g = static_cast<float>(1.0 - (x - i));
    const int next = (i + 1) % n;
    powerBins_[i] += 0.01F * g * (power - powerBins_[i]);
    powerBins_[next] += 0.01F * (1.0F - g) * (power - powerBins_[next]);
    bool result = false;
    if (positionCounter_ == samplingPosition_) {
        result = true;
        missCounter_ = 0;
    } else if (++missCounter_ > n) {
        missCounter_ = 0;
        result = true;
    }
    // A new position is adopted half a bit away from the present instant, where a small move
    // neither repeats nor skips a bit. With n = 8 and sampling at 6 this happens at 2.
    if (positionCounter_ == (n / 2 + samplingPosition_) % n) {
        if (link_.BitTiming != nullptr) {
            link_.BitTiming[0] = bestPosition_ * 100 / n;
            link_.BitTiming[1] = 0;
        }
        samplingPosition_ = bestPosition_;
    }
    ++positionCounter_;
    symbolPhase_ += decimatedInterval_;
    if (symbolPhase_ >= rxT_) {
        // The fraction is carried over, so a bit of 8.3 samples is counted as 8 or 9 samples
        // without drifting.
        symbolPhase_ -= rxT_;
        positionCounter_ = 0;
        int best = 0;
        for (int k = 1; k < n; ++k) {
            if (powerBins_[k] > powerBins_[best]) best = k;
        }
        bestPosition_ = best;
    }
    return result;
}

// Measures the frequency from the phase step between decimated samples, scales it by its running
// level and samples it where BitSync says. Filter, phase and level persist between chunks, so
// chunks must come in order.
void C_MSK_Modem::DemodulateNonCoherent(const float* inPhase, const float* quadrature, const T_ChunkInfo* chunkInfo)
{
    sampleTime_ = static_cast<double>(static_cast<long double>(chunkInfo->UnixTime));
    const int d = ratio_;
    const int count = chunkInfo->NrOfSamplePoints;
    if (d < 1 || count < 1) return;
    // Rounded up with room to spare: 1024 samples at a ratio of 60 give 1084 / 60 = 18, plus 2.
    const int capacity = (count + d) / d + 2;
    // From the tracked allocator, so that a leak or an overrun shows in its table.
    const int32_t bytes = capacity * static_cast<int32_t>(sizeof(T_ComplexFloat));
    const std::unique_ptr<T_ComplexFloat, void (*)(void*)> work(
        static_cast<T_ComplexFloat*>(UTL_NamedMalloc("MSK_Mod", bytes)), &UTL_free);
    if (!work) return;
    const int wanted = quadrature != nullptr ? DEC_TYPE_COMPLEX : DEC_TYPE_REAL_TO_COMPLEX;
    if (wanted != decimatorType_) {
        decimatorType_ = wanted;
        if (decimator_->Init(0, rxRate_, d, rxFc_, wanted, 1) != 1) return;
    }
    // Complex input goes in with I and Q swapped: the decimator mixes the conjugate of its
    // complex input, and the swap turns that back into the signal itself.
    const float* first = quadrature != nullptr ? quadrature : inPhase;
    const float* second = quadrature != nullptr ? inPhase : nullptr;
    // The capacity is passed in floats, two for a complex sample.
    const int produced = decimator_->ProcessToArray(first, second, wanted, chunkInfo,
                                                    reinterpret_cast<float*>(work.get()), nullptr, 2 * capacity);
    if (produced <= 0) return;
    const bool filtered = link_.Settings == nullptr || (link_.Settings->DisableFilters & DIGIM_DISABLE_INPUT_FILTER) == 0;
    for (int k = 0; k < produced && k < capacity; ++k) {
        T_ComplexFloat z = work.get()[k];
        if (filtered) DSP_ComplexFirStep(MSK_LOWPASS_TAPS, lowpass_, delayLine_, &delayIndex_, &z);
        const float phi = static_cast<float>(DSP_Atan2(z.re, z.im));
        // The decimated signal turns backwards for the upper tone (symbol 2, a 1 bit of the
        // transmitter): the difference is taken the other way round so that a 1 is positive.
        float f = (phi - previousPhi_) / (2.0F * static_cast<float>(M_PI));
        while (f > 0.5F) f -= 1.0F;
        while (f < -0.5F) f += 1.0F;
        // From cycles per sample to hertz: at 800 Hz, a step of 0.03125 is a tone 25 Hz off the
        // centre.
        f *= static_cast<float>(decimatedRate_);
        previousPhi_ = phi;
        const float magnitude = std::fabs(f);
        // Rises four times as fast as it falls, so the level holds through short stretches of weak
        // deviation.
        level_ = magnitude > level_ ? 0.996F * level_ + 0.004F * magnitude : 0.999F * level_ + 0.001F * magnitude;
        // Below 1 Hz the division is left out, so that a tiny level does not blow up the value.
        const float v = level_ >= 1.0F ? f / level_ : f;
        const bool instant = BitSync(v);
        if (instant) {
            float out;
            if (rxCodeset_ == DIGIM_CODESET_VARICODE) {
                out = v * previousOutput_ >= 0.0F ? std::fabs(v) : -std::fabs(v);
                previousOutput_ = v;
            } else if ((rxBitEncoding_ & 2) != 0) {
                // Undoes the transmitter's differential coding: previousOutput_ holds the decoded
                // bit, and an upper tone inverts it. Signs +, -, + give +, +, -, which are the
                // bits 1, 1, 0.
                out = previousOutput_ > 0.0F ? -v : v;
                previousOutput_ = out;
            } else {
                out = v;
                previousOutput_ = v;
            }
            PutBit(out);
            if (link_.Scope != nullptr) link_.Scope->ScopeTriggered = 1;
        }
        ShowFrequency(f, std::hypot(z.re, z.im), instant);
        sampleTime_ += d / rxRate_;
    }
}

// One loop follows each tone. The tones are half the bit rate apart, so their phase difference
// moves by half a cycle per bit and its sine crosses zero once per bit: that crossing is the bit
// clock, and no separate synchroniser is needed.
void C_MSK_Modem::DemodulateCoherent(const float* inPhase, const T_ChunkInfo* chunkInfo)
{
    sampleTime_ = static_cast<double>(static_cast<long double>(chunkInfo->UnixTime));
    const double dt = rxPeriod_;
    const int count = chunkInfo->NrOfSamplePoints;
    // The loop gains suit samples on the 16-bit scale (full scale 32768).
    const double scale = 32768.0 / (chunkInfo->SampleValueRange > 0.0 ? chunkInfo->SampleValueRange : 1.0);
    for (int i = 0; i < count; ++i) {
        const double x = inPhase[i] * scale;
        // The error corrects the frequency slowly here and the phase directly below, which makes
        // each loop second order.
        w1_ += 0.025 * c1_ * dt;
        w2_ += 0.025 * c2_ * dt;
        p1_ += (0.52 * c1_ + w1_) * dt;
        p2_ += (0.52 * c2_ + w2_) * dt;
        while (p1_ > M_PI) p1_ -= 2.0 * M_PI;
        while (p2_ > M_PI) p2_ -= 2.0 * M_PI;
        const float C1 = std::cos(static_cast<float>(p1_));
        const float S1 = -std::sin(static_cast<float>(p1_));
        const float C2 = std::cos(static_cast<float>(p2_));
        const float S2 = -std::sin(static_cast<float>(p2_));
        previousSinDiff_ = sinDiff_;
        // With the minus signs in S1 and S2 this is the sine of p1_ - p2_, and the next line is
        // its cosine.
        sinDiff_ = C1 * S2 - S1 * C2;
        cosDiff_ = S1 * S2 + C1 * C2;
        const bool crossed = (sinDiff_ >= 0.0 && previousSinDiff_ < 0.0) || (sinDiff_ <= 0.0 && previousSinDiff_ > 0.0);
        if (crossed) {
            previousDecision_ = decision_;
            previousDecisionSign_ = decisionSign_;
            const double signC = cosDiff_ >= 0.0 ? 1.0 : -1.0;
            // Compares the tones over two bits, the present and the previous one. The cosine's
            // sign changes from one crossing to the next as the phase difference passes 0 and half
            // a cycle, and it lines up the second tone's polarity with the first.
            decision_ = (a1_ + a1Prev_) - (a2_ + a2Prev_) * signC;
            const int signD = decision_ >= 0.0 ? 1 : -1;
            const int signPrev = previousDecision_ >= 0.0 ? 1 : -1;
            decisionSign_ = -signD * signPrev;
            // One loop is corrected per bit and the other coasts with zero error. The sign of the
            // in-phase sum removes the data's polarity from the quadrature error.
            if (decisionSign_ < 0) {
                c1_ = (a1Prev_ >= 0.0 ? 1.0 : -1.0) * b1Prev_;
                c2_ = 0.0;
            } else {
                c1_ = 0.0;
                c2_ = (a2Prev_ >= 0.0 ? 1.0 : -1.0) * b2Prev_;
            }
            // The sums move down one bit after the decision and loop errors have used the old
            // values; earlier, the two-bit comparison would count the present bit twice.
            b1Prev_ = b1_;
            b2Prev_ = b2_;
            b1_ = b2_ = 0.0;
            a1Prev2_ = a1Prev_;
            a2Prev2_ = a2Prev_;
            a1Prev_ = a1_;
            a2Prev_ = a2_;
            // Differential coding gives a hard +1 or -1; otherwise the size of the decision goes
            // out as its confidence.
            PutBit(static_cast<float>((rxBitEncoding_ & 2) != 0 ? decisionSign_ : decision_));
            // Must come before the sums are cleared, since it plots them.
            ShowIntegrals();
            a1_ = a2_ = 0.0;
        }
        a1_ += x * C1 * dt;
        a2_ += x * C2 * dt;
        b1_ += x * S1 * dt;
        b2_ += x * S2 * dt;
        sampleTime_ += dt;
    }
}

// Returns null without a scope or before a trigger, so callers must test it before writing a
// point.
t_DigM_ScopeSample* C_MSK_Modem::NextScopePoint()
{
    if (link_.Scope == nullptr) return nullptr;
    t_DigM_ModemBuffer& m = *link_.Scope;
    DIGIM_LimitScopeRequest(m);
    return m.ScopeTriggered ? DIGIM_NextScopeSample(m) : nullptr;
}

void C_MSK_Modem::ShowFrequency(float frequency, float magnitude, bool instant)
{
    t_DigM_ScopeSample* p = NextScopePoint();
    if (p == nullptr) return;
    t_DigM_ModemBuffer& m = *link_.Scope;
    p->Values[0] = frequency;
    p->Values[1] = magnitude;
    p->Values[2] = instant ? 1.0F : 0.0F;
    m.ScopeChannels = 3;
    m.ScopeAutoRangeMask = 2;  // only the magnitude
    m.ScopeLower[0] = static_cast<float>(-symbolRate_ / 4.0);
    m.ScopeUpper[0] = static_cast<float>(symbolRate_ / 4.0);
    m.ScopeLower[2] = 0.0F;
    m.ScopeUpper[2] = 1.0F;
    m.ScopeState = DIGIM_SCOPESTATE_TRACES;
    m.ScopeSampleRate = static_cast<float>(decimatedRate_);
}

void C_MSK_Modem::ShowIntegrals()
{
    t_DigM_ScopeSample* p = NextScopePoint();
    if (p == nullptr) return;
    t_DigM_ModemBuffer& m = *link_.Scope;
    p->Values[0] = static_cast<float>(a1_);
    p->Values[1] = static_cast<float>(a2_);
    m.ScopeChannels = 2;
    m.ScopeAutoRangeMask = 2;
    m.ScopeState = DIGIM_SCOPESTATE_PHASE_VECTORS;
    m.ScopeSampleRate = static_cast<float>(rxRate_);
    // Ends the sweep once the requested number of points is there, after which NextScopePoint
    // returns null until a new trigger.
    if (m.ScopeCount >= m.ScopeRequested) m.ScopeTriggered = 0;
}
