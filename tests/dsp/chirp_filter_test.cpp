// The chirp filter: tap counts and the time-domain/FFT switch, the normalised reference, both
// paths against a plain correlation (with the FFT path's block delay), the sqrt(n) peak of a
// matched chirp, the output forms, refused lengths, and re-configuration while another thread
// processes.
#include "dsp/chirp_filter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "util/memory.h"

namespace chirp_filter_test {

namespace {

// Init takes lengths in seconds, so n / kRate asks for n taps, and one millisecond is 48 taps.
constexpr double kRate = 48000.0;
using Complex = std::complex<double>;

// The reference as designed: 2 pi (f0 t + rate t^2 / 2), each value of magnitude 1/sqrt(n).
std::vector<Complex> Reference(int n, double sweep, double start)
{
    std::vector<Complex> c(static_cast<size_t>(n));
    // With 1/sqrt(n) per value the squared magnitudes add up to 1; for n = 240 each value has
    // magnitude 0.0645.
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        c[static_cast<size_t>(i)] = std::polar(1.0 / std::sqrt(n), 2.0 * std::numbers::pi * (start * t + sweep * t * t / 2.0));
    }
    return c;
}

std::vector<Complex> Noise(int n, uint32_t seed)
{
    std::vector<Complex> x(static_cast<size_t>(n));
    for (auto& v : x) {
        seed = seed * 1664525u + 1013904223u;
        const double re = static_cast<double>(seed >> 8) / (1 << 24) - 0.5;
        seed = seed * 1664525u + 1013904223u;
        const double im = static_cast<double>(seed >> 8) / (1 << 24) - 0.5;
        v = {re, im};
    }
    return x;
}

struct Outputs {
    std::vector<float> re;
    std::vector<float> im;
};

// Expects the filter to accept each sample. In magnitude mode the imaginary pointer is null, so re
// receives the magnitudes and im keeps its zeros.
Outputs Feed(TChirpFilter& filter, const std::vector<Complex>& x, bool magnitude)
{
    filter.OutputMagnitude = magnitude ? 1 : 0;
    Outputs out{std::vector<float>(x.size()), std::vector<float>(x.size())};
    for (size_t i = 0; i < x.size(); ++i) {
        EXPECT_EQ(filter.ProcessSample(static_cast<float>(x[i].real()), static_cast<float>(x[i].imag()), &out.re[i],
                                       magnitude ? nullptr : &out.im[i]),
                  1);
    }
    return out;
}

struct SizeCase {
    double lengthSeconds;
    int taps;
    bool fft;
    // Compared only when fft is true; the 0 in the time-domain rows is a filler.
    int fftSize;
};

class ChirpSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ChirpSizes, TapsAndPath)
{
    const SizeCase& c = GetParam();
    auto filter = std::make_unique<TChirpFilter>();
    ASSERT_EQ(filter->Init(kRate, 2000.0, 1000.0, c.lengthSeconds), 1);
    EXPECT_TRUE(filter->IsReady());
    EXPECT_EQ(filter->GetNumTaps(), c.taps);
    EXPECT_EQ(filter->IsFftMode(), c.fft);
    if (c.fft) {
        EXPECT_EQ(filter->GetFftSize(), c.fftSize);
        // N - n + 1 is the number of positions at which n taps fit wholly inside N samples: 1024 -
        // 300 + 1 = 725.
        EXPECT_EQ(filter->GetBlockOffset(), c.fftSize - c.taps + 1);
    }
}

// The path changes between 64 and 65 taps. The FFT sizes fit the smallest power of two that holds
// 2n, with 512 as the least: 256 taps give 512, 257 give 1024, and 9600 need 19200 and give 32768.
// A length of 0.6 samples rounds up to one tap.
INSTANTIATE_TEST_SUITE_P(Lengths, ChirpSizes,
                         ::testing::Values(SizeCase{0.001, 48, false, 0}, SizeCase{0.002, 96, true, 512},
                                           SizeCase{64 / kRate, 64, false, 0}, SizeCase{65 / kRate, 65, true, 512},
                                           SizeCase{256 / kRate, 256, true, 512}, SizeCase{257 / kRate, 257, true, 1024},
                                           SizeCase{300 / kRate, 300, true, 1024}, SizeCase{0.2, 9600, true, 32768},
                                           SizeCase{0.6 / kRate, 1, false, 0}));

TEST(ChirpFilter, ReferenceIsTheNormalisedChirp)
{
    TChirpFilter filter;
    ASSERT_EQ(filter.Init(kRate, 50000.0, 700.0, 0.005), 1);
    const std::vector<Complex> expected = Reference(240, 50000.0, 700.0);
    const T_ComplexFloat* c = filter.GetCoefficients();
    for (int i = 0; i < 240; ++i) {
        ASSERT_NEAR(c[i].re, expected[static_cast<size_t>(i)].real(), 1e-5) << i;
        ASSERT_NEAR(c[i].im, expected[static_cast<size_t>(i)].imag(), 1e-5) << i;
    }
}

// Feed passes the imaginary part of the noise as well, but the expected sum uses only the real
// part, so this path must not let the imaginary input in.
TEST(ChirpFilter, TimeDomainPathCorrelatesTheRealInputWithoutConjugation)
{
    const int n = 40;
    TChirpFilter filter;
    ASSERT_EQ(filter.Init(kRate, 3e6, 2000.0, n / kRate), 1);
    ASSERT_FALSE(filter.IsFftMode());
    const std::vector<Complex> c = Reference(n, 3e6, 2000.0);
    const std::vector<Complex> x = Noise(500, 3);
    const Outputs out = Feed(filter, x, false);
    for (int t = 0; t < 500; ++t) {
        Complex sum = 0.0;
        for (int m = 0; m < n; ++m) {
            const int k = t - n + 1 + m;  // the oldest sample meets the first tap
            // Indices before the first sample are skipped, as if the delay line started with
            // zeros: at t = 0 only m = 39 counts, and the output is x[0] times the last tap.
            if (k >= 0) sum += x[static_cast<size_t>(k)].real() * c[static_cast<size_t>(m)];
        }
        ASSERT_NEAR(out.re[static_cast<size_t>(t)], sum.real(), 1e-5) << t;
        ASSERT_NEAR(out.im[static_cast<size_t>(t)], sum.imag(), 1e-5) << t;
    }
}

// 300 taps use an FFT of 1024, so outputs 0 to 1023 must be zero and output 1024 sums over x[0] to
// x[299]. Here both parts of the input count.
TEST(ChirpFilter, FftPathDeliversTheConjugateCorrelationOneBlockLate)
{
    const int n = 300;
    TChirpFilter filter;
    ASSERT_EQ(filter.Init(kRate, 1e6, 500.0, n / kRate), 1);
    ASSERT_TRUE(filter.IsFftMode());
    const int N = filter.GetFftSize();
    const std::vector<Complex> c = Reference(n, 1e6, 500.0);
    const std::vector<Complex> x = Noise(5000, 11);
    const Outputs out = Feed(filter, x, false);
    // Output t is the correlation at t - N: sum of x[t - N + m] conj(c_m); nothing before.
    for (int t = 0; t + n < static_cast<int>(x.size()) + N; ++t) {
        // N is larger than n, so the loop condition alone would run past the 5000 outputs; this
        // ends the comparison at t = 4999.
        if (t >= static_cast<int>(x.size())) break;
        Complex expected = 0.0;
        if (t >= N) {
            for (int m = 0; m < n; ++m) expected += x[static_cast<size_t>(t - N + m)] * std::conj(c[static_cast<size_t>(m)]);
        }
        ASSERT_NEAR(out.re[static_cast<size_t>(t)], expected.real(), 2e-4) << t;
        ASSERT_NEAR(out.im[static_cast<size_t>(t)], expected.imag(), 2e-4) << t;
    }
}

struct PeakCase {
    const char* name;
    double lengthSeconds;
    bool complexChirp;
    double peakOverSqrtN;  // expected peak / (sqrt(n) A)
    double tolerance;
};

class ChirpPeak : public ::testing::TestWithParam<PeakCase> {};

// At the peak, n products of a and 1/sqrt(n) add in phase and give a sqrt(n), about 9.3 for 960
// taps. A real chirp is half the complex one plus half its conjugate; only one half adds in phase,
// so the peak halves, and the rest of the other half needs the wider tolerances.
TEST_P(ChirpPeak, MatchedChirpCollapsesIntoAPeak)
{
    const PeakCase& c = GetParam();
    const double sweep = 200000.0;  // Hz per second
    const double start = 1000.0;
    const double a = 0.3;
    TChirpFilter filter;
    ASSERT_EQ(filter.Init(kRate, sweep, start, c.lengthSeconds), 1);
    const int n = filter.GetNumTaps();
    // The chirp fills samples n to 2n - 1 and the FFT path answers N samples later, so zeros must
    // follow until the peak has come out.
    std::vector<Complex> x(static_cast<size_t>(2 * n + 2 * filter.GetFftSize() + 1024), 0.0);
    const std::vector<Complex> chirp = Reference(n, sweep, start);
    for (int i = 0; i < n; ++i) {
        const Complex v = chirp[static_cast<size_t>(i)] * std::sqrt(n) * a;
        x[static_cast<size_t>(n + i)] = c.complexChirp ? v : Complex(v.real(), 0.0);
    }
    const Outputs out = Feed(filter, x, true);
    float peak = 0.0F;
    for (float v : out.re) peak = std::max(peak, v);
    EXPECT_NEAR(peak / (std::sqrt(n) * a), c.peakOverSqrtN, c.tolerance);
}

// The time-domain path has only a real case because it does not use the imaginary input.
// Googletest needs these names to be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(Paths, ChirpPeak,
                         ::testing::Values(PeakCase{"FftComplex", 0.02, true, 1.0, 1e-3},
                                           PeakCase{"FftReal", 0.02, false, 0.5, 0.03},
                                           PeakCase{"TimeDomainReal", 0.001, false, 0.5, 0.05},
                                           PeakCase{"LongFftComplex", 0.2, true, 1.0, 1e-3}),
                         [](const ::testing::TestParamInfo<PeakCase>& info) { return std::string(info.param.name); });

TEST(ChirpFilter, RealPartOnlyWithoutAnImaginaryOutput)
{
    // 48 and 192 taps, one length for each path. Both filters get the same samples and differ only
    // in the null imaginary pointer, so the real outputs must be exactly equal.
    for (double length : {0.001, 0.004}) {
        TChirpFilter a;
        TChirpFilter b;
        ASSERT_EQ(a.Init(kRate, 1e5, 300.0, length), 1);
        ASSERT_EQ(b.Init(kRate, 1e5, 300.0, length), 1);
        a.OutputMagnitude = 0;
        b.OutputMagnitude = 0;
        const std::vector<Complex> x = Noise(1200, 5);
        for (const Complex& v : x) {
            float re = -1.0F;
            float reference = 0.0F;
            float im = 0.0F;
            ASSERT_EQ(a.ProcessSample(static_cast<float>(v.real()), static_cast<float>(v.imag()), &re, nullptr), 1);
            ASSERT_EQ(b.ProcessSample(static_cast<float>(v.real()), static_cast<float>(v.imag()), &reference, &im), 1);
            ASSERT_EQ(re, reference);
        }
    }
}

TEST(ChirpFilter, MagnitudeOutputLeavesTheImaginaryOutputAlone)
{
    TChirpFilter filter;
    ASSERT_EQ(filter.Init(kRate, 1e5, 300.0, 0.001), 1);
    ASSERT_EQ(filter.OutputMagnitude, 1);
    float magnitude = -1.0F;
    float im = 123.0F;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(filter.ProcessSample(0.5F, 0.0F, &magnitude, &im), 1);
    EXPECT_GE(magnitude, 0.0F);
    EXPECT_EQ(im, 123.0F);
}

// Each filter is made ready first, so a refused Init must take that state away instead of leaving
// the earlier set-up usable. A length of 0.4 samples rounds to zero taps. The marks 42 and 43 show
// that a refused sample writes neither output.
TEST(ChirpFilter, RefusedLengthsLeaveTheFilterNotReady)
{
    const double refused[] = {0.0, 0.4 / kRate, -1.0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              1e4};  // 480 million taps: past what the tracked allocator hands out
    for (double length : refused) {
        TChirpFilter filter;
        ASSERT_EQ(filter.Init(kRate, 1e5, 300.0, 0.001), 1);
        EXPECT_EQ(filter.Init(kRate, 1e5, 300.0, length), 0) << length;
        EXPECT_FALSE(filter.IsReady());
        float out = 42.0F;
        float im = 43.0F;
        filter.OutputMagnitude = 0;
        EXPECT_EQ(filter.ProcessSample(1.0F, 1.0F, &out, &im), 0);
        EXPECT_EQ(out, 42.0F);
        EXPECT_EQ(im, 43.0F);
    }
    TChirpFilter fresh;
    float out = 42.0F;
    EXPECT_EQ(fresh.ProcessSample(1.0F, 0.0F, &out, nullptr), 0);
    EXPECT_EQ(out, 42.0F);
}

TEST(ChirpFilter, BuffersComeFromTheTrackedAllocatorAndGoBack)
{
    const int32_t before = UTL_GetAllocatedBlockCount();
    {
        TChirpFilter filter;
        ASSERT_EQ(filter.Init(kRate, 1e5, 300.0, 0.01), 1);
        EXPECT_EQ(UTL_GetAllocatedBlockCount(), before + 9);  // reference, delay line, overlap, six arrays
        // The nine blocks of the FFT path must go when Init switches to 48 taps: the count falls
        // to 2 and does not rise to 11.
        ASSERT_EQ(filter.Init(kRate, 1e5, 300.0, 0.001), 1);
        EXPECT_EQ(UTL_GetAllocatedBlockCount(), before + 2);
        filter.FreeBuffers();
        EXPECT_EQ(UTL_GetAllocatedBlockCount(), before);
        ASSERT_EQ(filter.Init(kRate, 1e5, 300.0, 0.01), 1);
    }
    EXPECT_EQ(UTL_GetAllocatedBlockCount(), before);
}

TEST(ChirpFilter, ReconfiguredWhileAnotherThreadProcesses)
{
    // The configuring side frees and replaces the buffers while samples keep coming; a sample
    // that saw the filter ready must finish before its buffers go (the sanitizers watch).
    auto filter = std::make_unique<TChirpFilter>();
    ASSERT_EQ(filter->Init(kRate, 1e5, 300.0, 0.004), 1);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> processed{0};
    std::thread sound([&] {
        float out = 0.0F;
        float im = 0.0F;
        uint32_t i = 0;
        while (!stop.load()) {
            filter->OutputMagnitude = (i & 1024) != 0 ? 1 : 0;
            // A refused sample adds 0, so the counter holds accepted samples only.
            processed += filter->ProcessSample(static_cast<float>(i % 7) - 3.0F, 0.5F, &out, &im);
            ++i;
        }
    });
    for (int k = 0; k < 200; ++k) {
        // The tap counts cycle through 48, 192 and 576, so each Init changes the path or the
        // buffer sizes.
        const double length = (k % 3 == 0) ? 0.001 : (k % 3 == 1 ? 0.004 : 0.012);
        ASSERT_EQ(filter->Init(kRate, 1e5 + k, 300.0, length), 1);
        const int64_t seen = processed.load();
        while (processed.load() < seen + 50) std::this_thread::yield();
    }
    // The thread holds the filter and the counters by reference, so it must end before they go out
    // of scope.
    stop = true;
    sound.join();
    EXPECT_GT(processed.load(), 0);
}

}  // namespace

}  // namespace chirp_filter_test
