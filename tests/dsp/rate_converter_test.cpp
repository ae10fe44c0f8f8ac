// The band-limited sample-rate converter: opening and its refusals, the quality levels, the
// filter design against the standard library's Bessel function, the output side by side with
// libresample (the same windowed-sinc method; its two filter lengths are our qualities 1 and
// 2) and with a direct evaluation of the continuous kernel for every quality, tones (gain,
// frequency, aliases and images in dB), the delay, and the call protocol (refused factors,
// pending output, uneven chunks).
#include "dsp/rate_converter.h"

#include <gtest/gtest.h>
#include <libresample.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "resampling_test_support.h"

namespace rate_converter_test {

using resampling_test::Db;
using resampling_test::FitTone;
using resampling_test::kPi;

namespace {

std::vector<float> Noise(int n, uint32_t seed, float amplitude = 0.5f) {
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = amplitude * (static_cast<float>(seed >> 8) / static_cast<float>(1u << 23) - 1.0f);
    }
    return v;
}

std::vector<float> Cosine(int n, double cyclesPerSample, double amplitude) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] =
            static_cast<float>(amplitude * std::cos(2.0 * kPi * cyclesPerSample * i));
    return v;
}

// Runs the whole input through a converter in chunks of `chunk` input values with an
// output array of `capacity`, as often as each call allows.
template <typename ProcessFn>
std::vector<float> ConvertAll(const std::vector<float>& in, int chunk, int capacity,
                              ProcessFn process) {
    std::vector<float> all;
    std::vector<float> out(static_cast<size_t>(std::max(capacity, 1)));
    size_t pos = 0;
    for (int guard = 0; guard < 10000000; ++guard) {
        const int n =
            static_cast<int>(std::min<size_t>(static_cast<size_t>(chunk), in.size() - pos));
        int used = 0;
        const int produced = process(in.data() + pos, n, &used, out.data(), capacity);
        EXPECT_GE(produced, 0);
        if (produced < 0) break;
        all.insert(all.end(), out.begin(), out.begin() + produced);
        pos += static_cast<size_t>(used);
        if (pos >= in.size() && produced == 0) break;
    }
    return all;
}

std::vector<float> Ours(const std::vector<float>& in, int quality, double factor, int chunk = 1000,
                        int capacity = 777) {
    T_ResampleState* s = RESAMPLE_Open(quality, factor * 0.95, factor * 1.05);
    EXPECT_NE(s, nullptr);
    if (s == nullptr) return {};
    std::vector<float> out =
        ConvertAll(in, chunk, capacity, [&](const float* x, int n, int* used, float* y, int cap) {
            return RESAMPLE_Process(s, factor, x, n, used, y, cap);
        });
    RESAMPLE_Close(s);
    return out;
}

std::vector<float> Libresample(const std::vector<float>& in, bool highQuality, double factor,
                               int chunk = 1000, int capacity = 777) {
    void* h = resample_open(highQuality ? 1 : 0, factor * 0.95, factor * 1.05);
    EXPECT_NE(h, nullptr);
    if (h == nullptr) return {};
    std::vector<float> out =
        ConvertAll(in, chunk, capacity, [&](const float* x, int n, int* used, float* y, int cap) {
            // libresample takes a non-const input array but does not write to it.
            return resample_process(h, factor, const_cast<float*>(x), n, 0, used, y, cap);
        });
    resample_close(h);
    return out;
}

// The converter's low-pass as a continuous function of the distance tau (in periods of the
// lower rate) from the output time: the Kaiser-windowed ideal low-pass of the filter design,
// evaluated directly with the standard library's Bessel function.
double Kernel(double tau, int zeroCrossings) {
    const double frq = 0.45;
    const double reach = ((zeroCrossings - 1) * 2048 - 1) / 4096.0;  // the last table value
    tau = std::fabs(tau);
    if (tau > reach) return 0.0;
    const double ideal = tau == 0.0 ? 2.0 * frq : std::sin(2.0 * kPi * frq * tau) / (kPi * tau);
    const double r = tau / reach;
    return ideal * std::cyl_bessel_i(0.0, 6.0 * std::sqrt(std::max(0.0, 1.0 - r * r))) /
           std::cyl_bessel_i(0.0, 6.0);
}

int ZeroCrossingsOf(int quality) {
    return quality == 0 ? 3 : quality == 2 ? 35 : 11;
}

// Output value k of the direct evaluation: input time k / factor, filter stretched below 1.
double Reference(const std::vector<float>& in, int quality, double factor, size_t k) {
    const double t = static_cast<double>(k) / factor;
    const double scale = std::min(1.0, factor);
    const int zc = ZeroCrossingsOf(quality);
    const double reach = (zc / 2 + 1) / scale;
    double sum = 0.0;
    for (long n = static_cast<long>(std::floor(t - reach));
         n <= static_cast<long>(std::ceil(t + reach)); ++n) {
        if (n < 0 || n >= static_cast<long>(in.size())) continue;
        sum +=
            in[static_cast<size_t>(n)] * scale * Kernel(scale * (t - static_cast<double>(n)), zc);
    }
    return sum;
}

double MaxDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double worst = 0.0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, static_cast<double>(std::fabs(a[i] - b[i])));
    return worst;
}

}  // namespace

TEST(RateConverterTest, OpenRefusesBadFactorRanges) {
    struct Range {
        double Min;
        double Max;
    };
    for (const Range r : {Range{0.0, 1.0}, Range{-1.0, 1.0}, Range{1.0, 0.0}, Range{1.0, -2.0},
                          Range{1.1, 1.0}, Range{std::nan(""), 1.0}, Range{1.0, std::nan("")},
                          Range{1.0, INFINITY}, Range{1e-12, 1.0}}) {
        EXPECT_EQ(RESAMPLE_Open(1, r.Min, r.Max), nullptr) << r.Min << " .. " << r.Max;
    }
    T_ResampleState* s = RESAMPLE_Open(1, 1.0, 1.0);
    ASSERT_NE(s, nullptr);
    RESAMPLE_Close(s);
    RESAMPLE_Close(nullptr);
}

TEST(RateConverterTest, QualityChoosesTheFilterLengthAndIsReportedAsGiven) {
    struct Level {
        int Quality;
        int ZeroCrossings;
        int WingLength;
    };
    for (const Level l : {Level{0, 3, 4096}, Level{1, 11, 20480}, Level{2, 35, 69632},
                          Level{7, 11, 20480}, Level{-1, 11, 20480}}) {
        T_ResampleState* s = RESAMPLE_Open(l.Quality, 0.9, 1.1);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->ZeroCrossings, l.ZeroCrossings);
        EXPECT_EQ(s->WingLength, l.WingLength);
        EXPECT_EQ(RESAMPLE_GetQuality(s), l.Quality);
        EXPECT_EQ(s->FilterReach, static_cast<int>((l.ZeroCrossings + 1) / 2.0 / 0.9 + 10));
        EXPECT_EQ(s->InputBufferSize, std::max(2 * s->FilterReach + 10, 4096));
        EXPECT_EQ(s->OutputBufferSize, static_cast<int>(s->InputBufferSize * 1.1 + 2.0));
        RESAMPLE_Close(s);
    }
    EXPECT_EQ(RESAMPLE_GetQuality(nullptr), 0);
}

TEST(RateConverterTest, FilterDesignMatchesTheKaiserWindowedLowpass) {
    for (double x : {0.0, 0.5, 1.0, 6.0, 20.0}) {
        const double expected = std::cyl_bessel_i(0.0, x);
        EXPECT_NEAR(FILTERKIT_BesselI0(x), expected, 1e-13 * expected) << x;
    }
    T_ResampleState* s = RESAMPLE_Open(2, 1.0, 1.0);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->FilterTable[0], 0.9f);
    for (int i : {1, 100, 4096, 5000, 30000, 69631}) {
        EXPECT_NEAR(s->FilterTable[i], Kernel(i / 4096.0, 35), 1e-7) << i;
    }
    // Any one output weighs its inputs with coefficients that add up to about 1 (the gain at
    // 0 Hz); the left wing takes table phases p, p + 1 ..., the right wing 1 - p, 2 - p ...
    for (double p : {0.0, 0.25, 0.5, 0.9}) {
        double sum = 0.0;
        for (int k = static_cast<int>(p * 4096); k < s->WingLength; k += 4096)
            sum += s->FilterTable[k];
        int k = static_cast<int>((1.0 - p) * 4096);
        if (k == 0) k += 4096;
        for (; k < s->WingLength - 1; k += 4096) sum += s->FilterTable[k];
        EXPECT_NEAR(sum, 1.0, 1e-3) << p;
    }
    RESAMPLE_Close(s);
}

// The same method as libresample: with its filter lengths (11 and 35 zero crossings) and
// the same inputs, chunks and output capacities, the output is the same.
struct ConverterCase {
    int Quality;
    double Factor;
};

void PrintTo(const ConverterCase& c, std::ostream* os) {
    *os << "quality " << c.Quality << ", factor " << c.Factor;
}

class RateConverterLibresampleTest : public ::testing::TestWithParam<ConverterCase> {};

TEST_P(RateConverterLibresampleTest, SameOutputAsLibresample) {
    const ConverterCase c = GetParam();
    const std::vector<float> in = Noise(60000, 77);
    const std::vector<float> ours = Ours(in, c.Quality, c.Factor);
    const std::vector<float> theirs = Libresample(in, c.Quality == 2, c.Factor);
    ASSERT_GT(ours.size(), 1000u);
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_LE(MaxDifference(ours, theirs), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Factors, RateConverterLibresampleTest,
    ::testing::Values(ConverterCase{1, 1.0}, ConverterCase{1, 48000.0 / 44100.0},
                      ConverterCase{1, 44100.0 / 48000.0}, ConverterCase{1, 0.5},
                      ConverterCase{1, 1.9}, ConverterCase{2, 1.0},
                      ConverterCase{2, 48000.0 / 44100.0}, ConverterCase{2, 44100.0 / 48000.0},
                      ConverterCase{2, 0.3}, ConverterCase{2, 1.03}, ConverterCase{2, 3.7}));

// Every quality against the direct evaluation of the continuous kernel; the converter takes
// the kernel at the nearest lower of 4096 phases per period, hence the tolerance.
class RateConverterReferenceTest : public ::testing::TestWithParam<ConverterCase> {};

TEST_P(RateConverterReferenceTest, MatchesTheDirectEvaluation) {
    const ConverterCase c = GetParam();
    const std::vector<float> in = Noise(6000, 5);
    const std::vector<float> out = Ours(in, c.Quality, c.Factor, 500, 300);
    ASSERT_GT(out.size(), 1000u);
    double worst = 0.0;
    for (size_t k = 0; k < out.size(); ++k)
        worst = std::max(worst, std::fabs(out[k] - Reference(in, c.Quality, c.Factor, k)));
    EXPECT_LT(worst, 2e-3);
}

INSTANTIATE_TEST_SUITE_P(Factors, RateConverterReferenceTest,
                         ::testing::Values(ConverterCase{0, 1.0}, ConverterCase{0, 1.37},
                                           ConverterCase{0, 0.7}, ConverterCase{1, 1.09},
                                           ConverterCase{1, 0.6}, ConverterCase{2, 1.0},
                                           ConverterCase{2, 0.9187}, ConverterCase{2, 2.2}));

// Tones: the gain in the pass band, the frequency, and what is left of content that the
// conversion must remove (aliases when the rate goes down, images when it goes up).
// (Quality 0 has one coefficient per wing: its gain goes from about -0.9 dB on an input
// sample to about -3.5 dB half-way between two.)
struct ConverterToneCase {
    int Quality;
    double PassBandToleranceDb;  // for a tone at 0.1 of the input rate
    double MaxAliasDb;           // factor 0.5, tone at 0.3 of the input rate
    double MaxImageDb;           // factor 2, tone at 0.2 of the input rate
};

void PrintTo(const ConverterToneCase& c, std::ostream* os) {
    *os << "quality " << c.Quality;
}

class RateConverterToneTest : public ::testing::TestWithParam<ConverterToneCase> {};

TEST_P(RateConverterToneTest, GainFrequencyAliasesAndImages) {
    const ConverterToneCase c = GetParam();
    const int n = 40000;
    const size_t skip = 200;
    {
        const double factor = 48000.0 / 44100.0;
        const std::vector<float> out = Ours(Cosine(n, 0.1, 0.5), c.Quality, factor);
        const double f = 0.1 / factor;  // cycles per output sample
        const size_t count = out.size() - 2 * skip;
        EXPECT_NEAR(Db(std::abs(FitTone(out, skip, count, f, 1.0, 0.0)) / 0.5), 0.0,
                    c.PassBandToleranceDb);
        EXPECT_NEAR(resampling_test::MeasureFrequency(out, skip, count, f, 1.0), f, 1e-8);
    }
    {
        // 0.3 of the input rate is 0.6 of the output rate and folds to 0.4.
        const std::vector<float> out = Ours(Cosine(n, 0.3, 0.5), c.Quality, 0.5);
        EXPECT_LT(Db(std::abs(FitTone(out, skip, out.size() - 2 * skip, 0.4, 1.0, 0.0)) / 0.5),
                  c.MaxAliasDb);
    }
    {
        // Doubling the rate mirrors 0.2 of the input rate about its Nyquist frequency to 0.8,
        // which is 0.4 of the output rate.
        const std::vector<float> out = Ours(Cosine(n, 0.2, 0.5), c.Quality, 2.0);
        EXPECT_LT(Db(std::abs(FitTone(out, skip, out.size() - 2 * skip, 0.4, 1.0, 0.0)) / 0.5),
                  c.MaxImageDb);
    }
}

INSTANTIATE_TEST_SUITE_P(Qualities, RateConverterToneTest,
                         ::testing::Values(ConverterToneCase{0, 4.0, -8.0, -12.0},
                                           ConverterToneCase{1, 0.05, -33.0, -55.0},
                                           ConverterToneCase{2, 0.01, -75.0, -85.0}));

TEST(RateConverterTest, OutputValueZeroBelongsToInputSampleZero) {
    for (double factor : {1.0, 0.5, 2.0, 1.25}) {
        std::vector<float> in(4000, 0.0f);
        in[800] = 1.0f;
        const std::vector<float> out = Ours(in, 2, factor);
        const auto peak = std::max_element(out.begin(), out.end()) - out.begin();
        EXPECT_EQ(peak, static_cast<long>(std::lround(800 * factor))) << factor;
    }
}

TEST(RateConverterTest, RefusedFactorConsumesNothingAndTheStreamContinues) {
    const std::vector<float> in = Noise(20000, 3);
    const std::vector<float> expected = Ours(in, 1, 1.02, 1000, 4096);

    T_ResampleState* s = RESAMPLE_Open(1, 1.0, 1.05);
    ASSERT_NE(s, nullptr);
    std::vector<float> got;
    std::vector<float> out(4096);
    size_t pos = 0;
    while (pos < in.size()) {
        int used = 123;
        for (double bad : {0.9999, 1.0501, static_cast<double>(NAN)}) {
            EXPECT_EQ(RESAMPLE_Process(s, bad, in.data() + pos, 1000, &used, out.data(), 4096), -1);
            EXPECT_EQ(used, 0);
        }
        const int n = static_cast<int>(std::min<size_t>(1000, in.size() - pos));
        const int produced = RESAMPLE_Process(s, 1.02, in.data() + pos, n, &used, out.data(), 4096);
        ASSERT_GE(produced, 0);
        got.insert(got.end(), out.begin(), out.begin() + produced);
        pos += static_cast<size_t>(used);
    }
    RESAMPLE_Close(s);
    EXPECT_EQ(got, expected);
}

TEST(RateConverterTest, PendingOutputComesFirstAndHoldsBackTheInput) {
    const std::vector<float> in = Noise(30000, 9);
    const std::vector<float> expected = Ours(in, 2, 1.5, 1000, 100000);

    T_ResampleState* s = RESAMPLE_Open(2, 1.4, 1.6);
    ASSERT_NE(s, nullptr);
    std::vector<float> out(50);
    int used = 0;
    // No room: the values produced wait.
    EXPECT_EQ(RESAMPLE_Process(s, 1.5, in.data(), 10000, &used, out.data(), 0), 0);
    EXPECT_GT(used, 0);
    EXPECT_GT(s->OutputPending, 0);
    size_t pos = static_cast<size_t>(used);
    // While values wait, no input is taken.
    std::vector<float> got;
    int produced = RESAMPLE_Process(s, 1.5, in.data() + pos, 10000, &used, out.data(), 50);
    EXPECT_EQ(produced, 50);
    EXPECT_EQ(used, 0);
    got.insert(got.end(), out.begin(), out.end());
    for (int guard = 0; guard < 100000 && pos < in.size(); ++guard) {
        const int n = static_cast<int>(std::min<size_t>(777, in.size() - pos));
        produced = RESAMPLE_Process(s, 1.5, in.data() + pos, n, &used, out.data(), 50);
        ASSERT_GE(produced, 0);
        got.insert(got.end(), out.begin(), out.begin() + produced);
        pos += static_cast<size_t>(used);
    }
    while ((produced = RESAMPLE_Process(s, 1.5, nullptr, 0, &used, out.data(), 50)) > 0)
        got.insert(got.end(), out.begin(), out.begin() + produced);
    RESAMPLE_Close(s);
    // The same values as an uninterrupted run. (Other chunk boundaries round the running
    // input time differently; where that moves a position across a table phase the value
    // moves by a fraction of a phase step.)
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_LE(MaxDifference(got, expected), 1e-3);
}

TEST(RateConverterTest, ArgumentsMissingForAPositiveCountAreRefused) {
    T_ResampleState* s = RESAMPLE_Open(1, 1.0, 1.0);
    ASSERT_NE(s, nullptr);
    std::vector<float> buf(100);
    int used = 5;
    EXPECT_EQ(RESAMPLE_Process(nullptr, 1.0, buf.data(), 100, &used, buf.data(), 100), -1);
    EXPECT_EQ(RESAMPLE_Process(s, 1.0, nullptr, 100, &used, buf.data(), 100), -1);
    EXPECT_EQ(RESAMPLE_Process(s, 1.0, buf.data(), 100, &used, nullptr, 100), -1);
    EXPECT_EQ(RESAMPLE_Process(s, 1.0, nullptr, 0, &used, nullptr, 0), 0);
    EXPECT_EQ(used, 0);
    RESAMPLE_Close(s);
}

}  // namespace rate_converter_test
