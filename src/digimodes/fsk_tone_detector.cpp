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
    length_ = length;
    for (T_Tone* tone : {&mark_, &space_}) {
        tone->ReHistory.assign(length, 0.0f);
        tone->ImHistory.assign(length, 0.0f);
    }
    mark_.Step = length > 0 ? 2.0 * M_PI * markHz / sampleRate : 0.0;
    space_.Step = length > 0 ? 2.0 * M_PI * spaceHz / sampleRate : 0.0;
    // The mean of exp(j (space phase - mark phase)) over the window, relative to the newest
    // sample's phase difference.
    overlap_ = {};
    const double delta = space_.Step - mark_.Step;
    if (length > 0) {
        const double n = static_cast<double>(length);
        const double sinHalf = std::sin(0.5 * delta);
        const double gain = std::fabs(sinHalf) < 1e-12 ? 1.0 : std::sin(0.5 * n * delta) / (n * sinHalf);
        overlap_ = gain * std::polar(1.0, -0.5 * (n - 1.0) * delta);
    }
    Clear();
}

void CFskToneDetector::Clear()
{
    for (T_Tone* tone : {&mark_, &space_}) {
        tone->Phase = tone->Re = tone->Im = 0.0;
        std::fill(tone->ReHistory.begin(), tone->ReHistory.end(), 0.0f);
        std::fill(tone->ImHistory.begin(), tone->ImHistory.end(), 0.0f);
    }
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

void CFskToneDetector::Step(float x, float* mark, float* space, T_FskCarrier* carrier)
{
    const size_t n = length_;
    if (n == 0) {
        *mark = *space = 0.0f;
        *carrier = T_FskCarrier{};
        return;
    }
    // The phases of this sample, before Add moves them on.
    const double difference = space_.Phase - mark_.Phase;
    Add(mark_, x, at_);
    Add(space_, x, at_);
    at_ = at_ + 1 < n ? at_ + 1 : 0;
    if (++steps_ >= kRebuildInterval && at_ == 0) {
        steps_ = 0;
        for (T_Tone* tone : {&mark_, &space_}) {
            tone->Re = tone->Im = 0.0;
            for (size_t i = 0; i < n; ++i) {
                tone->Re += tone->ReHistory[i];
                tone->Im += tone->ImHistory[i];
            }
        }
    }
    // A tone of amplitude a sums to a n / 2.
    const double scale = 2.0 / static_cast<double>(n);
    const std::complex<double> cm(mark_.Re * scale, mark_.Im * scale);
    const std::complex<double> cs(space_.Re * scale, space_.Im * scale);
    *mark = static_cast<float>(std::abs(cm));
    *space = static_cast<float>(std::abs(cs));
    // Each correlation holds its own tone and the other's through the overlap g:
    // cm = a + g b, cs = b + conj(g) a. Solved for a and b, a keyed tone leaves the other at 0
    // and the noise in each is what lies in that tone's bandwidth.
    const std::complex<double> g = overlap_ * std::polar(1.0, difference);
    const double det = 1.0 - std::norm(g);
    double pm = std::norm(cm);
    double ps = std::norm(cs);
    if (det > 0.05) {
        pm = std::norm((cm - g * cs) / det);
        ps = std::norm((cs - std::conj(g) * cm) / det);
    }
    carrier->Tone = static_cast<float>(std::max(pm, ps));
    carrier->Beside = static_cast<float>(std::min(pm, ps));
}
