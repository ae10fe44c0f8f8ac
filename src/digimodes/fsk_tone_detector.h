// The tone detector of the channel's built-in FSK receiver: the mark and space tones are
// correlated with the input over the last bit time (a sliding quadrature correlation, the
// matched filter of a tone that lasts one bit), which works the same at any sample rate,
// even with fewer than ten samples per bit. Beside the two tones' amplitudes it gives the
// carrier detect that the character decoder checks a frame against: the power of the keyed
// tone and the power of the noise beside it in the same bandwidth, which is what the other
// tone's correlation hears while that tone is not keyed. A carrier keys one tone at a time and
// leaves the other quiet; noise, white or limited to a receiver's pass band, fills both alike.
// The input's power away from the tones plays no part.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

// The carrier detect at one sample (powers of a tone's amplitude, squared).
struct T_FskCarrier {
    float Tone = 0.0f;    // the keyed (stronger) tone
    float Beside = 0.0f;  // the other tone's: the noise beside the keyed one
};

class CFskToneDetector {
public:
    // Tones at or beyond half the sample rate, or a rate or symbol rate of 0 or less, leave the
    // detector silent (amplitudes and carrier detect 0).
    void Init(double sampleRate, double symbolRate, double markHz, double spaceHz);
    bool Matches(double sampleRate, double symbolRate, double markHz, double spaceHz) const;
    // One sample in; the tones' amplitudes over the last bit time (a steady tone of amplitude
    // a gives a) and the carrier detect over that time.
    void Step(float x, float* mark, float* space, T_FskCarrier* carrier);
    int WindowLength() const { return static_cast<int>(length_); }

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
    // The tones' correlations over a window overlap unless the shift is a whole number of
    // symbol rates: what one tone puts into the other's is taken out before the two are
    // compared. The overlap is this factor turned by the tones' phase difference.
    std::complex<double> overlap_{};
    std::size_t length_ = 0;
    std::size_t at_ = 0;
    uint32_t steps_ = 0;  // the sums are rebuilt now and then so rounding does not pile up
};
