// The FFT filter's spectral operations on a block's spectrum: special ranges, shift, band
// inversion, limiter, denoiser and the automatic notch with comb lines.
#include "dsp/fft_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace fft_filter_spectral_test {

namespace {

constexpr int N = 1024;
// A real block of N samples has N/2 + 1 distinct bins, from 0 Hz to half the sample rate: 513
// here.
constexpr int kBins = N / 2 + 1;
constexpr double kRate = 10240.0;  // 10 Hz per bin

using Spectrum = std::vector<std::complex<float>>;

// A spectrum whose every bin differs: X[j] = (j + 1, -(j + 1) / 2).
Spectrum Ramp()
{
    Spectrum x(kBins);
    for (int j = 0; j < kBins; ++j) x[j] = {static_cast<float>(j + 1), -0.5f * static_cast<float>(j + 1)};
    return x;
}

// Writes straight into the filter's block, so that one operation can be tested without running an
// FFT. Use it on a filter from NewFilter, whose response has already been set.
void Load(CFftFilter& f, const Spectrum& x)
{
    for (int j = 0; j < kBins; ++j) {
        f.BlockRe[j] = x[j].real();
        f.BlockIm[j] = x[j].imag();
    }
}

Spectrum Read(const CFftFilter& f)
{
    Spectrum x(kBins);
    for (int j = 0; j < kBins; ++j) x[j] = {f.BlockRe[j], f.BlockIm[j]};
    return x;
}

// 513 response points give the FFT size 1024 that N and the 10 Hz bins rely on. The check is an
// EXPECT because a fatal assertion cannot be used in a function that returns a value.
std::unique_ptr<CFftFilter> NewFilter(uint32_t options)
{
    auto f = std::make_unique<CFftFilter>();
    f->SetSampleRate(kRate);
    f->SetOptions(options);
    const std::vector<float> ones(kBins, 1.0f);
    EXPECT_EQ(f->SetResponse(ones.data(), kBins), 1);
    return f;
}

// `run` applies one operation to the loaded block; `expected` computes the wanted value of bin j
// from the untouched input, so it can refer to bins that the operation has overwritten.
struct Case {
    const char* name;
    std::function<void(CFftFilter&)> run;
    std::function<std::complex<float>(const Spectrum& in, int j)> expected;
};

TEST(FftFilterSpectralOperations, Table)
{
    const Case cases[] = {
        {"shifter of gains 0,1,1 changes nothing",
         [](CFftFilter& f) {
             f.SetSpecialRange(0, FFTF_RANGE_SHIFTER, 1000, 2000, 0.0, 0.0, 1.0, 1.0);
             f.ApplySpecialRanges(kBins);
         },
         [](const Spectrum& in, int j) { return in[j]; }},
        {"shifter moves its range up by 100 Hz and empties the rest",
         [](CFftFilter& f) {
             // 100 Hz are 10 bins: bins 100..200 land on 110..210, where they replace what was
             // there, and 100..109 are left empty.
             f.SetSpecialRange(3, FFTF_RANGE_SHIFTER, 1000, 2000, 100.0, 1.0, 0.0, 0.0);
             f.BlockCounter = 1;  // an even shift never turns
             f.ApplySpecialRanges(kBins);
         },
         [](const Spectrum& in, int j) {
             if (j >= 110 && j <= 210) return in[j - 10];
             if (j >= 100 && j < 110) return std::complex<float>(0, 0);
             return in[j];
         }},
        {"an odd shift turns the moved values on odd blocks",
         [](CFftFilter& f) {
             // The sign depends on shift times block number: 11 and 3 are both odd, so the moved
             // values are negated. An even shift or an even block leaves them as they are.
             f.BlockCounter = 3;
             f.ShiftAndMix(kBins, 100, 200, 11, 1.0f, 0.0f, 0.0f);
         },
         [](const Spectrum& in, int j) {
             if (j >= 111 && j <= 211) return -in[j - 11];
             if (j >= 100 && j < 111) return std::complex<float>(0, 0);
             return in[j];
         }},
        {"an odd shift keeps the sign on even blocks",
         [](CFftFilter& f) {
             f.BlockCounter = 4;
             // The limits are given in reverse order on purpose and must act like 100..200. With
             // -11 the range lands on 89..189, which leaves 190..200 empty.
             f.ShiftAndMix(kBins, 200, 100, -11, 1.0f, 0.0f, 0.0f);
         },
         [](const Spectrum& in, int j) {
             if (j >= 89 && j <= 189) return in[j + 11];
             if (j > 189 && j <= 200) return std::complex<float>(0, 0);
             return in[j];
         }},
        {"the frequency shift before the response moves everything down",
         [](CFftFilter& f) {
             f.SetFreqShift(50.0);
             f.BlockCounter = 1;
             // 50 Hz are 5 bins, and the minus sign turns the stored shift into a move down over
             // the whole spectrum.
             f.ShiftAndMix(kBins, 0, kBins - 1, -f.ShiftBins, 1.0f, 0.0f, 0.0f);
         },
         [](const Spectrum& in, int j) {
             // By the rule for the other bins this would be -in[5]; the operation leaves 0 here
             // instead.
             if (j == 0) return in[0] * 0.0f;  // bin 0 is never a destination
             if (j + 5 < kBins) return -in[j + 5];  // odd shift on an odd block
             // Bins 508..512 would need sources from 513 up, which do not exist, so they become
             // empty.
             return std::complex<float>(0, 0);
         }},
        {"an amplifier of one bin applies the mean of its gains",
         [](CFftFilter& f) {
             // For an amplifier, the two values after the frequencies are the gains at the start
             // and the end of the range. With a single bin there is no ramp to run, and bin 50
             // gets (1 + 3) / 2 = 2.
             f.SetSpecialRange(7, FFTF_RANGE_AMPLIFIER | 0x30, 500, 500, 1.0, 3.0, 0.0, 0.0);
             f.ApplySpecialRanges(kBins);
         },
         [](const Spectrum& in, int j) { return j == 50 ? in[j] * 2.0f : in[j]; }},
        {"an amplifier ramps its gain across the range",
         [](CFftFilter& f) {
             // The gain runs linearly from 0 at bin 100 over 0.5 at bin 105 to 1 at bin 110, both
             // ends included.
             f.SetSpecialRange(1, FFTF_RANGE_AMPLIFIER, 1000, 1100, 0.0, 1.0, 0.0, 0.0);
             f.ApplySpecialRanges(kBins);
         },
         [](const Spectrum& in, int j) {
             if (j >= 100 && j <= 110) return in[j] * (static_cast<float>(j - 100) / 10.0f);
             return in[j];
         }},
        {"inverting an even number of bins conjugates on even blocks",
         [](CFftFilter& f) {
             // Bins 10..19 are mirrored about 14.5, so bin j takes the conjugate of bin 29 - j:
             // bin 10 that of 19, bin 14 that of 15.
             f.SetInversionRange(100, 190);
             f.BlockCounter = 2;
             f.InvertBand(kBins);
         },
         [](const Spectrum& in, int j) {
             if (j >= 10 && j <= 19) return std::conj(in[29 - j]);
             return in[j];
         }},
        {"and negates the conjugate on odd blocks",
         [](CFftFilter& f) {
             f.SetInversionRange(100, 190);
             f.BlockCounter = 5;
             f.InvertBand(kBins);
         },
         [](const Spectrum& in, int j) {
             if (j >= 10 && j <= 19) return -std::conj(in[29 - j]);
             return in[j];
         }},
        {"an odd number of bins conjugates the middle bin in place",
         [](CFftFilter& f) {
             // Bins 10..20 are eleven bins mirrored about bin 15, which maps to itself. The block
             // number is odd here too, yet nothing is negated: the sign matters just for an even
             // number of bins.
             f.SetInversionRange(100, 200);
             f.BlockCounter = 5;
             f.InvertBand(kBins);
         },
         [](const Spectrum& in, int j) {
             if (j >= 10 && j <= 20) return std::conj(in[30 - j]);
             return in[j];
         }},
        {"a limiter curve of zeros silences the bins it covers",
         [](CFftFilter& f) {
             const std::vector<float> zeros(100, 0.0f);
             // The curve has 100 points, so bins 0..99 are limited to 0 and bin 100 and up pass
             // unlimited.
             f.SetLimiterCurve(zeros.data(), 100);
             f.ApplyLimiter(kBins);
         },
         [](const Spectrum& in, int j) { return j < 100 ? std::complex<float>(0, 0) : in[j]; }},
        {"the limiter caps a bin's power at its curve",
         [](CFftFilter& f) {
             // amplitude 100 / (N/4) relative to full scale: power limit 100 squared
             const std::vector<float> curve(kBins, 100.0f / 256.0f);
             f.SetLimiterCurve(curve.data(), kBins);
             f.ApplyLimiter(kBins);
         },
         [](const Spectrum& in, int j) {
             const float m = std::abs(in[j]);
             // Only the magnitude is reduced; the phase stays. The ramp has the magnitude 1.118 *
             // (j + 1), so bins up to 88 pass (99.5) and bin 89 is the first to be cut (100.6).
             return m > 100.0f ? in[j] * (100.0f / m) : in[j];
         }},
        {"the denoiser at -60 dB removes what is below 0.001 of full scale",
         [](CFftFilter& f) {
             f.DenoiserLevelDb = -60.0f;
             // Replaces the ramp with two levels, one on each side of the threshold; that is why
             // the expectation ignores its input.
             for (int j = 0; j < kBins; ++j) {
                 f.BlockRe[j] = j % 2 == 0 ? 0.2f : 1.0f;  // threshold 0.001 * N/4 = 0.256
                 f.BlockIm[j] = 0.0f;
             }
             f.ApplyDenoiser(kBins);
         },
         [](const Spectrum&, int j) {
             // A bin above the threshold loses the threshold from its magnitude, 1.0 - 0.256 =
             // 0.744, instead of passing unchanged.
             return std::complex<float>(j % 2 == 0 ? 0.0f : 1.0f - 0.256f, 0.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new filter for each case, since special ranges, shifts and curves set by one case
        // would otherwise act in the next.
        auto f = NewFilter(0);
        const Spectrum in = Ramp();
        Load(*f, in);
        c.run(*f);
        const Spectrum out = Read(*f);
        for (int j = 0; j < kBins; ++j) {
            const std::complex<float> e = c.expected(in, j);
            // The tolerance grows with the value, up to about 0.57 at the top of the ramp.
            // Neighbouring real parts of the ramp differ by 1, so a move that is off by one bin
            // still fails.
            ASSERT_NEAR(out[j].real(), e.real(), 1e-3f * (1.0f + std::abs(e))) << "bin " << j;
            ASSERT_NEAR(out[j].imag(), e.imag(), 1e-3f * (1.0f + std::abs(e))) << "bin " << j;
        }
    }
}

// A noise floor of magnitude 1 with carriers of magnitude 100 at the given bins.
void LoadCarriers(CFftFilter& f, std::initializer_list<int> carriers, float floor = 1.0f)
{
    for (int j = 0; j < kBins; ++j) {
        f.BlockRe[j] = floor;
        f.BlockIm[j] = 0.0f;
    }
    // Written after the floor, so that a carrier replaces the floor value in its bin.
    for (int c : carriers) f.BlockRe[c] = 100.0f;
}

TEST(FftFilterAutoNotch, NotchesCarriersOnTheWholeBandOrInsideItsRanges)
{
    auto f = NewFilter(FFTF_OPT_AUTO_NOTCH);
    LoadCarriers(*f, {100, 300});
    f->AutoNotch(kBins);
    EXPECT_EQ(f->BlockRe[100], 0.0f);
    EXPECT_EQ(f->BlockRe[300], 0.0f);
    EXPECT_EQ(f->BlockRe[200], 1.0f);
    EXPECT_EQ(f->GetNotchFlags(100), FFTF_NOTCH_CENTRE);
    EXPECT_EQ(f->GetNotchFlags(300), FFTF_NOTCH_CENTRE);

    // The range spans bins 90..110, so it holds the carrier at bin 100 but not the one at 300.
    // Once a range is in use, the rest of the band is no longer notched.
    f->NotchRanges[2] = {1, 900.0, 1100.0};
    // Starts the averaging anew, so that the next block is judged on its own level and not against
    // the averages of the first call.
    f->NotchStartFrames = 2;
    // AutoNotch zeroes bins in place, so the carriers have to be loaded again before the second
    // call.
    LoadCarriers(*f, {100, 300});
    f->AutoNotch(kBins);
    EXPECT_EQ(f->BlockRe[100], 0.0f);
    EXPECT_EQ(f->BlockRe[300], 100.0f);  // outside the only range
    // The centre of the previous block is remembered.
    EXPECT_EQ(f->GetNotchFlags(300), FFTF_NOTCH_PREVIOUS_CENTRE);
}

// A spacing of 50 Hz is 5 bins, and two lines on each side of bin 100 give 90, 95, 105 and 110.
// These bins hold just the floor level, so it is their position that gets them notched. The third
// lines, 85 and 115, and bin 102 between two lines must stay.
TEST(FftFilterAutoNotch, CombLinesNotchTheirSpacingAroundACarrier)
{
    auto f = NewFilter(FFTF_OPT_AUTO_NOTCH);
    f->CombLines = 2;
    f->CombSpacing = 50.0;
    LoadCarriers(*f, {100});
    f->AutoNotch(kBins);
    for (int line : {90, 95, 105, 110}) {
        EXPECT_EQ(f->BlockRe[line], 0.0f) << line;
        // Masked, because a bin's flags may hold other bits besides the comb line.
        EXPECT_EQ(f->GetNotchFlags(line) & FFTF_NOTCH_COMB_LINE, FFTF_NOTCH_COMB_LINE) << line;
    }
    EXPECT_EQ(f->BlockRe[100], 0.0f);
    EXPECT_EQ(f->BlockRe[85], 1.0f);
    EXPECT_EQ(f->BlockRe[115], 1.0f);
    EXPECT_EQ(f->BlockRe[102], 1.0f);
}

TEST(FftFilterAutoNotch, AveragesStartDirectlyAndIgnoreBursts)
{
    auto f = NewFilter(FFTF_OPT_AUTO_NOTCH);
    // Averages are powers relative to full scale, whose amplitude is N/4 = 256, so a bin of
    // magnitude 1 has the power 1 / 256 squared.
    const float scale = 1.0f / (256.0f * 256.0f);
    LoadCarriers(*f, {}, 1.0f);
    f->AutoNotch(kBins);
    EXPECT_FLOAT_EQ(f->GetNotchAverage(10), 1.0f * scale);
    LoadCarriers(*f, {}, 1.2f);
    f->AutoNotch(kBins);
    EXPECT_FLOAT_EQ(f->GetNotchAverage(10), 1.44f * scale);  // the second block is taken as it is
    // Both start blocks are used up, so from the next one on the old average has a weight of 0.9
    // and the new power 0.1: 0.9 * 1.44 + 0.1 * 1.0 = 1.396.
    EXPECT_EQ(f->NotchStartFrames, 0);
    LoadCarriers(*f, {}, 1.0f);
    f->AutoNotch(kBins);
    EXPECT_FLOAT_EQ(f->GetNotchAverage(10), (0.9f * 1.44f + 0.1f * 1.0f) * scale);
    // A broadband burst of twice the average power and more leaves the average alone.
    const float before = f->GetNotchAverage(10);
    // Magnitude 3 is power 9, more than six times the average of 1.396, and so counts as a burst.
    LoadCarriers(*f, {}, 3.0f);
    f->AutoNotch(kBins);
    EXPECT_FLOAT_EQ(f->GetNotchAverage(10), before);
    EXPECT_EQ(f->NotchBurstCount, 1);
    int count = 0;
    float* values = nullptr;
    ASSERT_EQ(f->GetNotchAverageCurve(&count, &values), 1);
    // The curves are reported with N points, not with the N/2 + 1 bins of the real spectrum.
    EXPECT_EQ(count, N);
    EXPECT_EQ(values[10], before);
    ASSERT_EQ(f->GetNotchThresholdCurve(&count, &values), 1);
    // The spectrum is flat, so the average around bin 10 equals its own, and the threshold is 8
    // times that.
    EXPECT_NEAR(values[10], 8.0f * before, 1e-3f * before);
    EXPECT_EQ(f->GetNotchFlags(-1), 0);
    // An index outside the arrays, below 0 or from N on, yields 0.
    EXPECT_EQ(f->GetNotchAverage(N), 0.0f);
}

TEST(FftFilterLimiterCurve, AllPointsOfTheLongestCurveAreApplied)
{
    auto f = NewFilter(0);
    std::vector<float> curve(FFTF_MAX_LIMITER_POINTS, 0.5f);
    ASSERT_EQ(f->SetLimiterCurve(curve.data(), FFTF_MAX_LIMITER_POINTS), 1);
    EXPECT_EQ(f->LimiterLen, 131073);
    // The curve is stored as power limits: 0.5 of the full-scale amplitude 256 is 128, squared.
    // ApplyLimiter can then compare powers without a square root.
    EXPECT_FLOAT_EQ(f->LimiterCurve[131072], 128.0f * 128.0f);
    // A null curve and a length of 0 are refused with 0.
    EXPECT_EQ(f->SetLimiterCurve(nullptr, 10), 0);
    EXPECT_EQ(f->SetLimiterCurve(curve.data(), 0), 0);
    // A shorter curve leaves the rest of the array as it was.
    const std::vector<float> ones(10, 1.0f);
    ASSERT_EQ(f->SetLimiterCurve(ones.data(), 10), 1);
    EXPECT_FLOAT_EQ(f->LimiterCurve[9], 256.0f * 256.0f);
    EXPECT_FLOAT_EQ(f->LimiterCurve[10], 128.0f * 128.0f);
    EXPECT_EQ(f->IsReady(), 1);
}

}  // namespace

}  // namespace fft_filter_spectral_test
