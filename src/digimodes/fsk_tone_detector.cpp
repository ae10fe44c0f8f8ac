// Sliding quadrature correlation of the mark and space tones over one bit time.
#include "digimodes/fsk_tone_detector.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kLongestWindow = 1 << 16;  // samples (1.4 s at 48,000 S/s)
constexpr uint32_t kRebuildInterval = 1 << 20;

}  // namespace

bool CFskToneDetector::Matches(double sampleRate, double symbolRate, double markHz, double spaceHz) const
{
    return sampleRate == rate_ && symbolRate == symbolRate_ && markHz == markHz_ && spaceHz == spaceHz_;
}

void CFskToneDetector::Init(double sampleRate, double symbolRate, double markHz, double spaceHz)
{
    rate_ = sampleRate;
    symbolRate_ = symbolRate;
    markHz_ = markHz;
    spaceHz_ = spaceHz;
    size_t length = 0;
    const double nyquist = 0.5 * sampleRate;
    if (sampleRate > 0.0 && symbolRate > 0.0 && markHz > 0.0 && spaceHz > 0.0 && markHz < nyquist && spaceHz < nyquist)
        length = static_cast<size_t>(std::clamp(std::lround(sampleRate / symbolRate), 2L, static_cast<long>(kLongestWindow)));
    window_.assign(length, 0.0f);
    for (T_Tone* tone : {&mark_, &space_}) {
        tone->ReHistory.assign(length, 0.0f);
        tone->ImHistory.assign(length, 0.0f);
    }
    mark_.Step = length > 0 ? 2.0 * M_PI * markHz / sampleRate : 0.0;
    space_.Step = length > 0 ? 2.0 * M_PI * spaceHz / sampleRate : 0.0;
    Clear();
}

void CFskToneDetector::Clear()
{
    for (T_Tone* tone : {&mark_, &space_}) {
        tone->Phase = tone->Re = tone->Im = 0.0;
        std::fill(tone->ReHistory.begin(), tone->ReHistory.end(), 0.0f);
        std::fill(tone->ImHistory.begin(), tone->ImHistory.end(), 0.0f);
    }
    std::fill(window_.begin(), window_.end(), 0.0f);
    power_ = 0.0;
    at_ = 0;
    steps_ = 0;
}

void CFskToneDetector::Add(T_Tone& tone, float x, size_t at)
{
    const float re = static_cast<float>(x * std::cos(tone.Phase));
    const float im = static_cast<float>(-x * std::sin(tone.Phase));
    tone.Re += re - tone.ReHistory[at];
    tone.Im += im - tone.ImHistory[at];
    tone.ReHistory[at] = re;
    tone.ImHistory[at] = im;
    tone.Phase += tone.Step;
    if (tone.Phase > 2.0 * M_PI) tone.Phase -= 2.0 * M_PI;
}

void CFskToneDetector::Step(float x, float* mark, float* space, float* share)
{
    const size_t n = window_.size();
    if (n == 0) {
        *mark = *space = *share = 0.0f;
        return;
    }
    Add(mark_, x, at_);
    Add(space_, x, at_);
    power_ += static_cast<double>(x) * x - window_[at_];
    window_[at_] = x * x;
    at_ = at_ + 1 < n ? at_ + 1 : 0;
    if (++steps_ >= kRebuildInterval && at_ == 0) {
        steps_ = 0;
        power_ = 0.0;
        for (float p : window_) power_ += p;
        for (T_Tone* tone : {&mark_, &space_}) {
            tone->Re = tone->Im = 0.0;
            for (size_t i = 0; i < n; ++i) {
                tone->Re += tone->ReHistory[i];
                tone->Im += tone->ImHistory[i];
            }
        }
    }
    // A tone of amplitude a sums to a n / 2; its power over the window is a^2 n / 2.
    const double scale = 2.0 / static_cast<double>(n);
    const double m = std::hypot(mark_.Re, mark_.Im) * scale;
    const double s = std::hypot(space_.Re, space_.Im) * scale;
    *mark = static_cast<float>(m);
    *space = static_cast<float>(s);
    // White noise puts 4 / n of its power into the two correlations (each sums n products of
    // power sigma^2 / 2 per component); the share is told as the way from that to all of it.
    const double tones = 0.5 * (m * m + s * s) * static_cast<double>(n);
    const double noise = std::min(0.9, 4.0 / static_cast<double>(n));
    const double fraction = power_ > 1e-20 ? tones / power_ : 0.0;
    *share = static_cast<float>(std::clamp((fraction - noise) / (1.0 - noise), 0.0, 1.0));
}
