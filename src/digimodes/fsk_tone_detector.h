// The tone detector of the channel's built-in FSK receiver: the mark and space tones are
// correlated with the input over the last bit time (a sliding quadrature correlation, the
// matched filter of a tone that lasts one bit), which works the same at any sample rate,
// even with fewer than ten samples per bit. Beside the two tones' amplitudes it tells which
// part of the input's power over that bit the two tones hold: noise spreads its power over
// the whole band, a carrier puts it into its tones, so the share is the carrier detect that
// the character decoder checks a frame against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFskToneDetector {
public:
    // Tones at or beyond half the sample rate, or a rate or symbol rate of 0 or less, leave the
    // detector silent (amplitudes and share 0).
    void Init(double sampleRate, double symbolRate, double markHz, double spaceHz);
    bool Matches(double sampleRate, double symbolRate, double markHz, double spaceHz) const;
    // One sample in; the tones' amplitudes over the last bit time (a steady tone of amplitude
    // a gives a) and their share of the input's power over that time (0..1).
    void Step(float x, float* mark, float* space, float* share);
    int WindowLength() const { return static_cast<int>(window_.size()); }

private:
    struct T_Tone {
        double Step = 0.0;   // radians per sample
        double Phase = 0.0;
        double Re = 0.0;     // the sums over the window
        double Im = 0.0;
        std::vector<float> ReHistory, ImHistory;  // each sample's products, to take out when it leaves
    };
    void Clear();
    static void Add(T_Tone& tone, float x, std::size_t at);

    double rate_ = 0.0, symbolRate_ = 0.0, markHz_ = 0.0, spaceHz_ = 0.0;
    T_Tone mark_, space_;
    std::vector<float> window_;  // the input's squares over the window
    double power_ = 0.0;
    std::size_t at_ = 0;
    uint32_t steps_ = 0;  // the sums are rebuilt now and then so rounding does not pile up
};
