// Start/stop-bit decoding by integrating each bit period of the baseband signal.
#include "digimodes/async_codec.h"

#include <algorithm>
#include <cmath>

#include "digimodes/char_codes.h"
#include "dsp/chunk_info.h"

namespace {

// How far the keyed tone's power must stand above the noise beside it, summed over the bit
// middles of the start bit and then of the whole frame. In noise alone the louder of the two
// tones holds three times the quieter's power on average and a frame's sums seldom differ by
// seven times; a carrier 10 dB above the noise in 3 kHz differs by more even at 1,200 Bd.
constexpr double kStartBitRatio = 2.0;
constexpr double kFrameRatio = 7.0;

}  // namespace

void CAsyncCoDec::Init(const T_DigM_ModemLink& link, double sampleRate, double symbolRate, int codeset,
                       int startBit, int dataBits, int parity, int stopBits, int msbFirst)
{
    link_ = link;
    samplePeriod_ = sampleRate > 0.0 ? 1.0 / sampleRate : 1.0 / 11025.0;
    bitPeriod_ = symbolRate > 0.0 ? 1.0 / symbolRate : 0.02;
    codeset_ = codeset;
    startBit_ = startBit;
    dataBits_ = dataBits < 1 ? 1 : (dataBits > 16 ? 16 : dataBits);
    parity_ = parity;
    stopBits_ = stopBits;
    msbFirst_ = msbFirst;
    state_ = 0;
    bitCounter_ = 0;
    dataWord_ = 0;
    bitTime_ = 0.0;
    integrator_ = 0.0;
    carrierGiven_ = false;
    toneSum_ = 0.0;
    besideSum_ = 0.0;
    lineIdle_ = false;
    swing_ = 0.0;
    shift_ = MODEM_SHIFT_LETTERS;
    startBitIndex_ = -1;
}

int CAsyncCoDec::TranslateBaudot(int value)
{
    const int code = value & 127;
    const int marks = value & (8192 | 16384);
    if (code == MODEM_BAUDOT_LTRS || code == MODEM_BAUDOT_FIGS) {
        shift_ = code == MODEM_BAUDOT_LTRS ? MODEM_SHIFT_LETTERS : MODEM_SHIFT_FIGURES;
        return DIGIM_RX_BAUDOT_SHIFT | marks;
    }
    return MODEM_BaudotChar(code, shift_) | marks;
}

void CAsyncCoDec::EmitChar(int value)
{
    DIGIM_PutRx(link_, codeset_ == DIGIM_CODESET_BAUDOT ? TranslateBaudot(value) : value);
}

// Whether an integrated level lies on the idle (stop) side or the start-bit side of the line;
// without a start-bit level there is no side.
bool CAsyncCoDec::OnIdleSide(double level) const
{
    return (startBit_ == DIGIM_START_BIT_LOW && level >= 0.0) || (startBit_ == DIGIM_START_BIT_HIGH && level <= 0.0);
}

// A stop bit must be clearly at the idle level (a squelched line, 0, is not); without a
// start-bit level any stop bit counts.
bool CAsyncCoDec::OnStopSide(double level) const
{
    if (startBit_ == DIGIM_START_BIT_LOW) return level > 0.0;
    if (startBit_ == DIGIM_START_BIT_HIGH) return level < 0.0;
    return true;
}

// Each bit is judged on its middle half, where the bits beside it have died away in the
// detector's envelope: a frame framed a little early or late (on a noisy edge) still reads
// its bits there.
bool CAsyncCoDec::MiddleOfBit() const
{
    return bitTime_ >= 0.25 * bitPeriod_ && bitTime_ < 0.75 * bitPeriod_;
}

// Without a carrier detect every frame counts.
bool CAsyncCoDec::CarrierHeld(double ratio) const
{
    return !carrierGiven_ || toneSum_ > ratio * besideSum_;
}

// A new character: its bits are gathered from nothing in the given state (1 = start bit,
// 2 = data bits).
void CAsyncCoDec::BeginCharacter(int state)
{
    integrator_ = 0.0;
    bitCounter_ = 0;
    dataWord_ = 0;
    state_ = state;
}

// A start bit begins at the block's sample i; the carrier detect is summed from there.
void CAsyncCoDec::BeginStartBit(int i, const T_FskCarrier* carrier)
{
    startBitIndex_ = i;
    bitTime_ = 0.0;
    BeginCharacter(1);
    carrierGiven_ = carrier != nullptr;
    toneSum_ = besideSum_ = 0.0;
}

void CAsyncCoDec::ProcessSamples(const float* samples, const T_ChunkInfo* chunkInfo, const T_FskCarrier* carrier)
{
    startBitIndex_ = -1;
    if (samples == nullptr || chunkInfo == nullptr || chunkInfo->ChannelsPerSample > 1) return;
    const int n = chunkInfo->NrOfSamplePoints;
    for (int i = 0; i < n; ++i) {
        const double x = samples[i];
        bitTime_ += samplePeriod_;
        swing_ += (std::fabs(x) - swing_) * std::min(1.0, 0.25 * samplePeriod_ / bitPeriod_);
        if (carrier != nullptr && state_ != 0 && MiddleOfBit()) {
            toneSum_ += carrier[i].Tone;
            besideSum_ += carrier[i].Beside;
        }
        switch (state_) {
        case 0:  // hunting for a start bit
            if (startBit_ == DIGIM_START_BIT_NONE) {
                BeginCharacter(2);
                carrierGiven_ = carrier != nullptr;
                toneSum_ = besideSum_ = 0.0;
            } else if ((lineIdle_ || stopBits_ == DIGIM_STOP_BITS_NONE) && ((startBit_ == DIGIM_START_BIT_LOW && x < 0.0) || (startBit_ == DIGIM_START_BIT_HIGH && x > 0.0))) {
                // A start bit is an edge from the idle level: a line that comes up on the start
                // level (a carrier that begins on space) frames nothing until it has been idle.
                BeginStartBit(i, carrier);
            }
            break;
        case 1:  // start bit
            integrator_ += MiddleOfBit() ? x : 0.0;
            // Clearly back at the idle level within the first half: the edge was a dip of noise
            // just before the real start bit, whose edge would otherwise be missed and every bit
            // of the frame read early; hunting goes on from here.
            if (carrier != nullptr && bitTime_ < 0.5 * bitPeriod_ && OnStopSide(x) && std::fabs(x) > 0.5 * swing_) {
                state_ = 0;
            } else if (bitTime_ >= bitPeriod_) {
                bitTime_ -= bitPeriod_;
                // A start bit that was at the idle level for most of its time was a glitch (noise,
                // a carrier starting): hunting goes on instead of framing a character on it.
                if (OnIdleSide(integrator_) || !CarrierHeld(kStartBitRatio)) {
                    state_ = 0;
                } else {
                    BeginCharacter(2);
                }
            }
            break;
        case 2:  // data bits
            integrator_ += MiddleOfBit() ? x : 0.0;
            if (bitTime_ >= bitPeriod_) {
                bitTime_ -= bitPeriod_;
                if (integrator_ > 0.0) {
                    dataWord_ |= 1 << (msbFirst_ != 0 ? dataBits_ - 1 - bitCounter_ : bitCounter_);
                }
                integrator_ = 0.0;
                if (++bitCounter_ >= dataBits_) state_ = parity_ != DIGIM_PARITY_NONE ? 3 : 4;
            }
            break;
        case 3:  // parity bit
            integrator_ += MiddleOfBit() ? x : 0.0;
            if (bitTime_ >= bitPeriod_) {
                bitTime_ -= bitPeriod_;
                int ones = integrator_ > 0.0 ? 1 : 0;
                for (int b = 0; b < dataBits_; ++b) ones += (dataWord_ >> b) & 1;
                if ((parity_ == DIGIM_PARITY_EVEN && (ones & 1) != 0) || (parity_ == DIGIM_PARITY_ODD && (ones & 1) == 0)) {
                    dataWord_ += DIGIM_RX_PARITY_ERROR;
                }
                integrator_ = 0.0;
                state_ = 4;
            }
            break;
        case 4:  // stop bit(s)
            if (stopBits_ == DIGIM_STOP_BITS_NONE || MiddleOfBit()) integrator_ += x;
            if (stopBits_ != DIGIM_STOP_BITS_NONE && bitTime_ < 0.75 * bitPeriod_) break;
            // A stop bit that is not at the idle level is a framing error: the frame was not a
            // character, and the next idle-to-start edge finds the right one.
            if (dataWord_ != -1) {
                const bool stopAtIdle = stopBits_ == DIGIM_STOP_BITS_NONE || OnStopSide(integrator_);
                if (CarrierHeld(kFrameRatio) && stopAtIdle) EmitChar(dataWord_);
                dataWord_ = -1;
                // A good stop bit whose end is already past: the line has gone on to the next
                // start bit, which begins here.
                if (stopAtIdle && stopBits_ != DIGIM_STOP_BITS_NONE && !OnIdleSide(x)) {
                    BeginStartBit(i, carrier);
                    break;
                }
            }
            dataWord_ = -1;
            if (stopBits_ != DIGIM_STOP_BITS_NONE) {
                // Hunt again only once the line is back at its idle level.
                if ((startBit_ == DIGIM_START_BIT_LOW && x <= 0.0) || (startBit_ == DIGIM_START_BIT_HIGH && x >= 0.0)) break;
                if (startBit_ != DIGIM_START_BIT_LOW && startBit_ != DIGIM_START_BIT_HIGH && startBit_ != DIGIM_START_BIT_NONE) break;
            }
            state_ = 0;
            break;
        default:
            bitTime_ = 0.0;
            integrator_ = 0.0;
            bitCounter_ = 0;
            state_ = 0;
            break;
        }
        lineIdle_ = (startBit_ == DIGIM_START_BIT_LOW && x > 0.0) || (startBit_ == DIGIM_START_BIT_HIGH && x < 0.0);
    }
}
