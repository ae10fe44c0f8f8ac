// On-off keyed Morse: envelope, adaptive threshold and timing in dots.
#include "digimodes/morse_receiver.h"

#include <algorithm>
#include <cmath>

#include "digimodes/char_codes.h"
#include "dsp/chunk_info.h"

namespace {

// The envelope must stand this far above the noise level before it keys (12 dB): noise
// alone seldom keys the receiver, whatever its level.
constexpr double kMinimumContrast = 4.0;
// Hysteresis of the key around the half-way threshold, as a fraction of peak minus floor.
constexpr double kHysteresis = 0.1;

}  // namespace

void CMorseReceiver::Init(const T_DigM_ModemLink& link, double sampleRate, double centreHz, double symbolRate)
{
    link_ = link;
    sampleRate_ = sampleRate > 0.0 ? sampleRate : 11025.0;
    const double dotsPerSecond = symbolRate > 0.0 ? symbolRate : 16.67;
    dotSamples_ = sampleRate_ / dotsPerSecond;
    SetFrequency(centreHz);
    // Each low-pass stage has a time constant of a tenth of a dot: the envelope follows the
    // keying within a fraction of a dot, and the band is some ten dot rates wide, so a tone
    // a little off the receive frequency still passes.
    smoothing_ = 1.0 - std::exp(-1.0 / std::max(1.0, 0.1 * dotSamples_));
    // The tone's level falls to half in about twenty dots (a long pause between words): it
    // does not move much within a character. The noise level doubles in four dots, so it
    // finds the noise soon after the start, yet stays well below the tone during a dash.
    peakDecay_ = std::pow(0.5, 1.0 / (20.0 * dotSamples_));
    floorRise_ = std::pow(2.0, 1.0 / (4.0 * dotSamples_));
    floorFall_ = 1.0 - std::exp(-1.0 / std::max(1.0, dotSamples_));
    settling_ = static_cast<int64_t>(std::max(1.0, dotSamples_));
    settleSum_ = 0.0;
    phase_ = 0.0;
    i1_ = q1_ = i2_ = q2_ = 0.0;
    peak_ = floor_ = 0.0;
    down_ = false;
    runSamples_ = 0;
    markCount_ = 0;
    overlong_ = false;
    wordSpaceSent_ = true;
}

void CMorseReceiver::SetFrequency(double centreHz)
{
    phaseStep_ = 2.0 * M_PI * std::fabs(centreHz) / sampleRate_;
}

int CMorseReceiver::CharacterOf(const uint8_t* marks, int count)
{
    if (marks == nullptr || count < 1 || count > 7) return 0;
    unsigned word = 0;
    int pos = 14;
    for (int k = 0; k < count; ++k, pos -= 2) word |= static_cast<unsigned>(marks[k] & 3) << pos;
    word |= 3u << pos;
    for (int c = 0x21; c <= 0x5A; ++c)
        if (DIGIMODE_MorseWord(c) == word) return c;
    return 0;
}

void CMorseReceiver::KeyDown()
{
    down_ = true;
    runSamples_ = 0;
}

void CMorseReceiver::KeyUp()
{
    // Marks up to two dots long are dots, longer ones dashes (a dash is three dots long).
    // A mark shorter than a third of a dot is a click, not a dot.
    down_ = false;
    const double length = static_cast<double>(runSamples_);
    runSamples_ = 0;
    if (length < dotSamples_ / 3.0) return;
    if (markCount_ >= 7) {
        overlong_ = true;
        return;
    }
    marks_[markCount_++] = length <= 2.0 * dotSamples_ ? 1 : 2;
}

void CMorseReceiver::EndCharacter()
{
    if (markCount_ > 0 && !overlong_) {
        const int c = CharacterOf(marks_, markCount_);
        if (c != 0) {
            DIGIM_PutRx(link_, c);
            wordSpaceSent_ = false;
        }
    }
    markCount_ = 0;
    overlong_ = false;
}

void CMorseReceiver::ProcessSamples(const float* samples, const T_ChunkInfo* chunkInfo)
{
    if (samples == nullptr || chunkInfo == nullptr || chunkInfo->ChannelsPerSample > 1) return;
    const int n = chunkInfo->NrOfSamplePoints;
    const double range = chunkInfo->SampleValueRange > 0.0 ? chunkInfo->SampleValueRange : 1.0;
    for (int k = 0; k < n; ++k) {
        const double x = samples[k] / range;
        phase_ += phaseStep_;
        if (phase_ > 2.0 * M_PI) phase_ -= 2.0 * M_PI;
        i1_ += smoothing_ * (x * std::cos(phase_) - i1_);
        q1_ += smoothing_ * (x * std::sin(phase_) - q1_);
        i2_ += smoothing_ * (i1_ - i2_);
        q2_ += smoothing_ * (q1_ - q2_);
        const double level = std::sqrt(i2_ * i2_ + q2_ * q2_);
        ++runSamples_;
        if (settling_ > 0) {
            // The first dot only shows the level: it becomes both the floor and the peak, so
            // that neither a start in noise nor in a tone keys the receiver.
            settleSum_ += level;
            if (--settling_ == 0) peak_ = floor_ = settleSum_ / std::max(1.0, dotSamples_);
            continue;
        }
        peak_ = std::max(level, peak_ * peakDecay_);
        // The floor falls within about a dot to the level between the marks and rises
        // slowly under them.
        floor_ = level < floor_ ? floor_ + floorFall_ * (level - floor_) : std::min(level, floor_ * floorRise_);
        const double span = peak_ - floor_;
        const double threshold = floor_ + 0.5 * span;
        const bool contrast = peak_ > kMinimumContrast * floor_ && peak_ > 1e-6;
        if (!down_ && contrast && level > threshold + kHysteresis * span) {
            KeyDown();
        } else if (down_ && (!contrast || level < threshold - kHysteresis * span)) {
            KeyUp();
        } else if (!down_) {
            // Gaps: one dot inside a character, three between characters, seven between words.
            const double gap = static_cast<double>(runSamples_);
            if (markCount_ > 0 && gap > 2.0 * dotSamples_) EndCharacter();
            if (!wordSpaceSent_ && markCount_ == 0 && gap > 5.0 * dotSamples_) {
                DIGIM_PutRx(link_, ' ');
                wordSpaceSent_ = true;
            }
        }
    }
}
