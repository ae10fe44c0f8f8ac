// The correlogram's cross-correlator: spectra of a delayed copy peak at minus the delay, values
// match a plain inverse DFT of the cross spectrum, failure codes, and results that never carry
// anything over from an earlier calculation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "dsp/cross_correlator.h"
#include "dsp/fft_wrappers.h"

namespace cross_correlator_test {

namespace {

// Scale factor of the result for a bin count and the display's divisor.
double ScaleOf(int32_t bins, double divisor)
{
    const double c = bins * 100.0 * 21762.0;
    return divisor > 1.0 ? c / divisor : c;
}

std::vector<float> Noise(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0.0f, 0.3f);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) x = g(rng);
    return v;
}

// The first `bins` complex bins of the DFT of n real samples, as (re, im) pairs.
std::vector<float> Spectrum(const std::vector<float>& samples, int bins)
{
    const int n = static_cast<int>(samples.size());
    std::vector<float> re(samples), im(static_cast<size_t>(n), 0.0f);
    DSP_RealFFT(n, re.data(), im.data());
    std::vector<float> out;
    for (int k = 0; k < bins; ++k) {
        out.push_back(re[static_cast<size_t>(k)]);
        out.push_back(im[static_cast<size_t>(k)]);
    }
    return out;
}

// x delayed by d samples, circularly.
std::vector<float> Delayed(const std::vector<float>& x, int d)
{
    const int n = static_cast<int>(x.size());
    std::vector<float> y(x.size());
    for (int i = 0; i < n; ++i) y[static_cast<size_t>(i)] = x[static_cast<size_t>(((i - d) % n + n) % n)];
    return y;
}

int32_t PeakLag(const CCorrelator& c)
{
    int32_t best = c.GetMinLag();
    for (int32_t lag = c.GetMinLag(); lag <= c.GetMaxLag(); ++lag) {
        if (c.GetValue(lag) > c.GetValue(best)) best = lag;
    }
    return best;
}

struct DelayCase {
    int bins, delay;
};

class CorrelatorDelay : public ::testing::TestWithParam<DelayCase> {};

TEST_P(CorrelatorDelay, ADelayedCopyPeaksAtMinusTheDelay)
{
    const DelayCase c = GetParam();
    const std::vector<float> x = Noise(2 * c.bins, 11u + static_cast<unsigned>(c.delay));
    const std::vector<float> sx = Spectrum(x, c.bins), sy = Spectrum(Delayed(x, c.delay), c.bins);
    CCorrelator corr;
    ASSERT_EQ(corr.Calculate(sx.data(), sy.data(), 32767.0, c.bins, 0, c.bins - 1, 0), 1);
    EXPECT_EQ(corr.GetMinLag(), -c.bins);
    EXPECT_EQ(corr.GetMaxLag(), c.bins);
    EXPECT_EQ(PeakLag(corr), -c.delay);
}

INSTANTIATE_TEST_SUITE_P(Delays, CorrelatorDelay,
                         ::testing::Values(DelayCase{64, 0}, DelayCase{64, 5}, DelayCase{64, -7}, DelayCase{256, 100},
                                           DelayCase{1024, 1}, DelayCase{1024, -300}, DelayCase{4096, 2047}));

TEST(Correlator, AutocorrelationOfNoisePeaksAtLagZero)
{
    const int bins = 512;
    const std::vector<float> s = Spectrum(Noise(2 * bins, 3u), bins);
    CCorrelator corr;
    ASSERT_EQ(corr.Calculate(s.data(), nullptr, 32767.0, bins, 0, bins - 1, 0), 1);
    EXPECT_EQ(PeakLag(corr), 0);
}

// Every lag against a plain inverse DFT of the band-limited cross spectrum, bins 0..L/2.
struct BandCase {
    int bins, first, last;
    double divisor;
};

class CorrelatorValues : public ::testing::TestWithParam<BandCase> {};

TEST_P(CorrelatorValues, ValuesAreTheScaledInverseOfTheCrossSpectrum)
{
    const BandCase c = GetParam();
    const int even = c.bins & ~1, length = 2 * even;
    const std::vector<float> sx = Spectrum(Noise(2 * c.bins, 5u), c.bins), sy = Spectrum(Noise(2 * c.bins, 6u), c.bins);
    CCorrelator corr;
    ASSERT_EQ(corr.Calculate(sx.data(), sy.data(), c.divisor, c.bins, c.first, c.last, 0), 1);
    ASSERT_EQ(corr.GetMaxLag(), length / 2);
    const double scale = ScaleOf(c.bins, c.divisor);
    double largest = 0.0;
    std::vector<double> expected;
    for (int lag = -length / 2; lag < length / 2; ++lag) {
        double sum = 0.0;
        for (int k = c.first; k <= std::min(c.last, length / 2); ++k) {
            const double xr = sx[2 * k], xi = sx[2 * k + 1], yr = sy[2 * k], yi = sy[2 * k + 1];
            const double re = xr * yr + xi * yi, im = xi * yr - xr * yi;
            const double w = 2.0 * M_PI * k * lag / length;
            // Bins 0 and L/2 count once (their imaginary parts play no part), the others with
            // their mirror.
            sum += k == 0 || k == length / 2 ? re * std::cos(w) : 2.0 * (re * std::cos(w) - im * std::sin(w));
        }
        expected.push_back(scale * sum / length);
        largest = std::max(largest, std::fabs(expected.back()));
    }
    for (int lag = -length / 2; lag < length / 2; ++lag) {
        ASSERT_NEAR(corr.GetValue(lag), expected[static_cast<size_t>(lag + length / 2)], 1e-4 * largest) << lag;
    }
    EXPECT_EQ(corr.GetValue(length / 2), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Bands, CorrelatorValues,
                         ::testing::Values(BandCase{64, 0, 63, 32767.0}, BandCase{65, 0, 64, 32767.0},
                                           BandCase{128, 10, 40, 32767.0}, BandCase{128, 0, 127, 1.0},
                                           BandCase{128, 0, 127, 0.5}, BandCase{256, 200, 255, 100.0},
                                           BandCase{129, 128, 128, 32767.0}));

struct CodeCase {
    bool withX;
    int bins, first, last, method, code;
};

class CorrelatorCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CorrelatorCodes, BadCallsReturnTheirCode)
{
    const CodeCase c = GetParam();
    std::vector<float> s(2 * 4096, 1.0f);
    CCorrelator corr;
    EXPECT_EQ(corr.Calculate(c.withX ? s.data() : nullptr, nullptr, 32767.0, c.bins, c.first, c.last, c.method),
              c.code);
}

INSTANTIATE_TEST_SUITE_P(Codes, CorrelatorCodes,
                         ::testing::Values(CodeCase{false, 64, 0, 63, 0, -1}, CodeCase{true, 63, 0, 62, 0, -2},
                                           CodeCase{true, -5, 0, 0, 0, -2}, CodeCase{true, 64, 64, 63, 0, -3},
                                           CodeCase{true, 64, -1, 63, 0, -3}, CodeCase{true, 64, 0, 64, 0, -3},
                                           CodeCase{true, 64, 0, 63, 1, -4}, CodeCase{true, 64, 0, 63, 3, -4},
                                           CodeCase{true, 64, 0, 63, 4, 0}, CodeCase{true, 64, 0, 63, -1, 0},
                                           // Transform lengths that are no power of two.
                                           CodeCase{true, 96, 0, 95, 0, 0},
                                           // Work arrays past the allocator's 32-bit sizes: no spectrum is read.
                                           CodeCase{true, 1 << 28, 0, 10, 0, -5},
                                           CodeCase{true, INT32_MAX, 0, 10, 0, -5}));

// A shorter calculation after a longer one: its highest lag lies one beyond its own values,
// where the longer one's value still sits in the larger result array.
TEST(Correlator, NothingOfAnEarlierLongerCalculationIsRead)
{
    CCorrelator corr;
    const std::vector<float> big = Spectrum(Noise(2048, 1u), 1024);
    ASSERT_EQ(corr.Calculate(big.data(), nullptr, 32767.0, 1024, 0, 1023, 0), 1);
    for (int32_t lag = corr.GetMinLag(); lag <= corr.GetMaxLag(); ++lag) ASSERT_TRUE(std::isfinite(corr.GetValue(lag)));
    const std::vector<float> small = Spectrum(Noise(512, 2u), 256);
    ASSERT_EQ(corr.Calculate(small.data(), nullptr, 32767.0, 256, 0, 255, 0), 1);
    EXPECT_EQ(corr.GetMaxLag(), 256);
    for (int32_t lag : {256, 257, 300, 1023, 1024, -257, -1024, -2000}) EXPECT_EQ(corr.GetValue(lag), 0.0) << lag;

    // The same small calculation on a fresh correlator gives the same values at every lag.
    CCorrelator fresh;
    ASSERT_EQ(fresh.Calculate(small.data(), nullptr, 32767.0, 256, 0, 255, 0), 1);
    for (int32_t lag = -1100; lag <= 1100; ++lag) ASSERT_EQ(corr.GetValue(lag), fresh.GetValue(lag)) << lag;
}

TEST(Correlator, FreedBuffersReadZero)
{
    CCorrelator corr;
    const std::vector<float> s = Spectrum(Noise(128, 4u), 64);
    ASSERT_EQ(corr.Calculate(s.data(), nullptr, 32767.0, 64, 0, 63, 0), 1);
    corr.FreeBuffers();
    EXPECT_EQ(corr.GetMinLag(), 0);
    EXPECT_EQ(corr.GetMaxLag(), 0);
    EXPECT_EQ(corr.GetValue(0), 0.0);
    ASSERT_EQ(corr.Calculate(s.data(), nullptr, 32767.0, 64, 0, 63, 0), 1);
    EXPECT_EQ(PeakLag(corr), 0);
}

TEST(Correlator, ZeroWordsClearsExactlyTheCount)
{
    std::vector<uint32_t> words(10, 0xDEADBEEFu);
    DSP_ZeroWords(words.data() + 2, 5);
    for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(words[i], i >= 2 && i < 7 ? 0u : 0xDEADBEEFu) << i;
}

}  // namespace

}  // namespace cross_correlator_test
