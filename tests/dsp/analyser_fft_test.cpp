// The analysers' FFT: window tables and gains, tones and noise against a plain DFT, output
// order for complex and real input, averaging, and the guards on odd input.
#include "dsp/analyser_fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/dft_reference.h"

namespace analyser_fft_test {

namespace {

using dft_reference::Complex;

// The window formulas written out independently, in double.
double WindowFormula(int type, int i, int n)
{
    // One full turn is spread over n points, so the cosine sums built on t are periodic: the value
    // that would close the period at i = n is left out of the table.
    const double t = 2 * M_PI * i / n;
    // Evaluates c0 + c1 cos(t) + c2 cos(2t) and so on. The post-increment multiplies the first
    // coefficient by cos(0) = 1, and the alternating signs are carried by the coefficients
    // themselves.
    auto sum = [t](std::initializer_list<double> c) {
        double s = 0;
        int m = 0;
        for (double v : c) s += v * std::cos(m++ * t);
        return s;
    };
    switch (type) {
    case 1: return 0.54 - 0.46 * std::cos(t);
    // Divides by n - 1 instead of using t, so the first and the last point are both 0 and the
    // table is symmetric about its middle.
    case 2: return 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
    case 3: {
        // u is the distance from the middle in units of 0.4 times the half width. At either end u
        // is 2.5 in size, so the weight there is exp(-3.125), about 0.044.
        const double u = (i - (n - 1) / 2.0) / (0.4 * (n - 1) / 2.0);
        return std::exp(-0.5 * u * u);
    }
    case 4: return sum({0.355768, -0.487396, 0.144232, -0.012604});
    case 5: return sum({0.1881, -0.36923, 0.28702, -0.13077, 0.02488});
    case 6: return sum({0.209671, -0.407331, 0.281225, -0.092669, 0.0091036});
    case 7: return sum({1, -1.9383379, 1.3045202, -0.402827, 0.0350665});
    case 8: return sum({1, -1.96760033, 1.57983607, -0.81123644, 0.22583558, -0.02773848, 0.0009036});
    case 9:
        return sum({1, -1.97928042, 1.710288951, -1.081629853, 0.448734314, -0.112376628, 0.015122992,
                    -0.000871252, 0.000011896});
    case 10:
        return sum({1, -1.985844164102, 1.791176438506, -1.282075284005, 0.667777530266, -0.240160796576,
                    0.056656381764, -0.008134974479, 0.00062454465, -0.000019808998, 0.000000132974});
    // Types 0, 11 and 12 in the loop below end up here: they are expected to give a table of ones.
    default: return 1.0;
    }
}

TEST(FftWindow, TablesFollowTheirFormulasAndGainIsTheMean)
{
    const int n = 512;
    for (int type = 0; type <= 12; ++type) {
        std::vector<float> w(n);
        const float gain = DSP_MakeWindow(w.data(), n, type);
        double mean = 0;
        for (int i = 0; i < n; ++i) {
            // An assertion rather than an expectation, so a wrong table stops the test at its
            // first bad value instead of reporting up to 512 of them.
            ASSERT_NEAR(w[i], WindowFormula(type, i, n), 1e-6) << "type " << type << " i " << i;
            mean += w[i];
        }
        // The mean is summed in double from the float table itself, so this ties the returned gain
        // to the values actually written, not to the formula.
        EXPECT_NEAR(gain, mean / n, 1e-6) << type;
    }
    // Known coherent gains: the leading coefficient of the periodic cosine sums.
    std::vector<float> w(4096);
    // Over a whole period each cosine term sums to zero, which leaves the leading coefficient as
    // the mean.
    EXPECT_NEAR(DSP_MakeWindow(w.data(), 4096, 1), 0.54, 1e-6);
    EXPECT_NEAR(DSP_MakeWindow(w.data(), 4096, 4), 0.355768, 1e-6);
    EXPECT_NEAR(DSP_MakeWindow(w.data(), 4096, 7), 1.0, 1e-6);
    // With a period of N - 1 the N points hold one full turn plus a repeated cos = 1. The cosines
    // therefore sum to 1 instead of 0, and the mean drops by 0.5 / 4096.
    EXPECT_NEAR(DSP_MakeWindow(w.data(), 4096, 2), 0.5 - 0.5 / 4096, 1e-7);  // symmetric over N - 1
    EXPECT_EQ(DSP_MakeWindow(w.data(), 4096, 11), 1.0F);
    // w still holds the table of the call just above, so this looks at the table of type 11 as
    // well as its gain.
    EXPECT_EQ(w[17], 1.0F);
}

TEST(Cfft, ConstructorLimitsAndKeepsItsSettings)
{
    // A requested length of 2 is raised to 4, and below 1 << 22 is lowered to 1 << 21. Callers
    // must therefore size their buffers from GetFftLength(), not from the length they asked for.
    const Cfft small(2, false, false, 0, 1);
    EXPECT_EQ(small.GetFftLength(), 4);
    const Cfft big(1 << 22, true, true, 3, 5);
    EXPECT_EQ(big.GetFftLength(), 1 << 21);
    EXPECT_TRUE(big.IsComplexInput());
    EXPECT_TRUE(big.IsComplexOutput());
    EXPECT_EQ(big.GetWindowType(), 3);
    EXPECT_NE(big.AverageBuffers[1], nullptr);
    // Asking for 0 average buffers still yields one, so buffer 0 can be used without a check,
    // while slot 1 stays null.
    const Cfft one(1024, false, false, 11, 0);
    EXPECT_TRUE(one.IsValid());
    EXPECT_EQ(one.WindowGain, 1.0F);
    EXPECT_NE(one.AverageBuffers[0], nullptr);
    EXPECT_EQ(one.AverageBuffers[1], nullptr);
    EXPECT_EQ(one.AverageCount, 1);
}

std::vector<float> RealTone(int n, double cycles, double amplitude, double phase = 0.3)
{
    std::vector<float> x(static_cast<size_t>(n));
    // cycles counts whole turns over the n samples: an integer puts the tone exactly on that bin,
    // a fraction puts it between two. The default phase of 0.3 spreads the tone over the real and
    // the imaginary part, so neither is left untested.
    for (int i = 0; i < n; ++i) x[i] = static_cast<float>(amplitude * std::cos(2 * M_PI * cycles * i / n + phase));
    return x;
}

TEST(Cfft, RealToneKeepsItsAmplitudeWithEveryWindow)
{
    const int n = 4096;
    const int bin = 512;
    for (int type = 0; type <= 10; ++type) {
        Cfft fft(n, false, false, type, 1);
        auto x = RealTone(n, bin, 0.5);
        std::vector<float> out(n / 2, -1.0F);
        ASSERT_TRUE(fft.CalcSpectrum(x.data(), 1, 0, 1.0F, out.data(), n / 2));
        // The result is normalised by the window's gain, so a tone on a bin must read its own
        // amplitude whichever window is chosen.
        EXPECT_NEAR(out[bin], 0.5, 5e-4) << "window " << type;
        int peak = 0;
        for (int k = 1; k < n / 2; ++k) {
            // The strict comparison keeps the lowest bin on a tie, so a flat spectrum would report
            // bin 0 and fail the check below.
            if (out[k] > out[peak]) peak = k;
        }
        EXPECT_EQ(peak, bin) << "window " << type;
    }
}

TEST(Cfft, ScaleFactorSetsFullScale)
{
    Cfft fft(1024, false, false, 0, 1);
    // An amplitude of 16384 times the scale factor 1 / 32768 gives the 0.5 expected below.
    auto x = RealTone(1024, 100, 16384.0);
    std::vector<float> out(512);
    fft.CalcSpectrum(x.data(), 1, 0, 1.0F / 32768.0F, out.data(), 512);
    EXPECT_NEAR(out[100], 0.5, 1e-5);
}

TEST(Cfft, ToneBetweenBinsPeaksAtTheNearestBin)
{
    Cfft fft(2048, false, false, 2, 1);
    // 300.3 cycles lie 0.3 bins from bin 300 and 0.7 from bin 301. Only the position of the peak
    // is checked, since the height between bins depends on the window's shape.
    auto x = RealTone(2048, 300.3, 1.0);
    std::vector<float> out(1024);
    fft.CalcSpectrum(x.data(), 1, 0, 1.0F, out.data(), 1024);
    int peak = 0;
    for (int k = 1; k < 1024; ++k) {
        if (out[k] > out[peak]) peak = k;
    }
    EXPECT_EQ(peak, 300);
}

// |X[k]| of the windowed, scaled input from the plain DFT, the Cfft way.
std::vector<Complex> ReferenceSpectrum(const std::vector<float>& x, bool complexInput, int n, int window, float scale)
{
    std::vector<float> w(n);
    // The table comes from the code under test, so a comparison with this reference checks the
    // transform and its scaling. The tables have their own test against the formulas.
    const float gain = DSP_MakeWindow(w.data(), n, window);
    // A real tone of amplitude a sums to a * n / 2 in its bin, times the window's gain; this
    // factor undoes both. For a = 0.5, n = 4096 and gain 1 the bin sums to 1024, and 1024 * 2 /
    // 4096 is 0.5 again.
    const double k = 2.0 * scale / (n * static_cast<double>(gain));
    std::vector<Complex> in(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Complex input is interleaved, real part first, so x must hold 2 * n floats in that case
        // and n otherwise.
        in[i] = complexInput ? Complex(x[2 * i] * w[i] * k, x[2 * i + 1] * w[i] * k) : Complex(x[i] * w[i] * k, 0);
    }
    std::vector<Complex> spectrum(static_cast<size_t>(n));
    for (int bin = 0; bin < n; ++bin) spectrum[bin] = dft_reference::Bin(in, bin);
    return spectrum;
}

TEST(Cfft, RealNoiseMatchesThePlainDft)
{
    const int n = 1024;
    const auto noise = dft_reference::Noise(n, 21);
    std::vector<float> x(noise.begin(), noise.end());
    const auto ref = ReferenceSpectrum(x, false, n, 2, 1.0F);

    Cfft magnitudes(n, false, false, 2, 1);
    std::vector<float> out(n / 2);
    magnitudes.CalcSpectrum(x.data(), 1, 0, 1.0F, out.data(), n / 2);
    for (int k = 0; k < n / 2; ++k) EXPECT_NEAR(out[k], static_cast<double>(std::abs(ref[k])), 1e-6) << k;

    // Complex output: (Re, -Im) per bin; bin 0 is the DC value with imaginary part 0.
    Cfft complexOut(n, false, true, 2, 1);
    std::vector<float> pairs(n);
    complexOut.CalcSpectrum(x.data(), 1, 0, 1.0F, pairs.data(), n / 2);
    EXPECT_NEAR(pairs[0], static_cast<double>(ref[0].real()), 1e-6);
    EXPECT_EQ(pairs[1], 0.0F);
    for (int k = 1; k < n / 2; ++k) {
        EXPECT_NEAR(pairs[2 * k], static_cast<double>(ref[k].real()), 1e-6) << k;
        // The sign of the imaginary part is turned only for real input; the test with complex
        // noise expects it unturned.
        EXPECT_NEAR(pairs[2 * k + 1], static_cast<double>(-ref[k].imag()), 1e-6) << k;
    }
}

TEST(Cfft, RealInputBinZeroIsTheDcValueAlone)
{
    const int n = 256;
    std::vector<float> x(n);
    // The samples alternate between 1.0 and -0.5, which is a mean of 0.25 plus an alternating part
    // of 0.75.
    for (int i = 0; i < n; ++i) x[i] = 0.25F + ((i % 2) != 0 ? -0.75F : 0.75F);  // DC plus Nyquist
    Cfft magnitudes(n, false, false, 0, 1);
    std::vector<float> out(n / 2);
    magnitudes.CalcSpectrum(x.data(), 1, 0, 1.0F, out.data(), n / 2);
    EXPECT_NEAR(out[0], 0.5, 1e-6);  // 2 x 0.25: the Nyquist part does not leak in
    for (int k = 1; k < n / 2; ++k) EXPECT_NEAR(out[k], 0.0, 1e-6) << k;

    Cfft complexOut(n, false, true, 0, 1);
    std::vector<float> pairs(n);
    complexOut.CalcSpectrum(x.data(), 1, 0, 1.0F, pairs.data(), n / 2);
    EXPECT_NEAR(pairs[0], 0.5, 1e-6);
    // The alternating part would read 2 x 0.75 = 1.5 if it were stored in this slot, so an exact 0
    // shows that the pair holds DC alone.
    EXPECT_EQ(pairs[1], 0.0F);
}

TEST(Cfft, ComplexNoiseComesOutCentred)
{
    const int n = 512;
    const auto noise = dft_reference::Noise(2 * n, 22);
    std::vector<float> x(noise.begin(), noise.end());
    const auto ref = ReferenceSpectrum(x, true, n, 1, 1.0F);

    for (int count : {n, n / 4}) {  // fewer outputs than bins: centred on that count
        Cfft pairsFft(n, true, true, 1, 1);
        std::vector<float> pairs(2 * n);
        pairsFft.CalcSpectrum(x.data(), 1, 0, 1.0F, pairs.data(), count);
        Cfft magFft(n, true, false, 1, 1);
        std::vector<float> mags(n);
        magFft.CalcSpectrum(x.data(), 1, 0, 1.0F, mags.data(), count);
        for (int s = 0; s < count; ++s) {
            // Bin 0 sits at output count / 2, with the negative frequencies to its left. For count
            // = 128 and n = 512, output 0 is bin 448, output 64 is bin 0 and output 127 is bin 63.
            // Adding n before the remainder keeps the index from going negative.
            const int bin = (s - count / 2 + n) % n;
            EXPECT_NEAR(pairs[2 * s], static_cast<double>(ref[bin].real()), 1e-6) << count << ":" << s;
            EXPECT_NEAR(pairs[2 * s + 1], static_cast<double>(ref[bin].imag()), 1e-6) << count << ":" << s;
            EXPECT_NEAR(mags[s], static_cast<double>(std::abs(ref[bin])), 1e-6) << count << ":" << s;
        }
    }
}

TEST(Cfft, PositiveComplexToneLandsRightOfCentre)
{
    const int n = 256;
    std::vector<float> x(2 * n);
    for (int i = 0; i < n; ++i) {
        // Cosine in the real part and sine in the imaginary part turn in the positive direction, 5
        // times over the block. Swapping the two would move the tone to the left of the centre.
        x[2 * i] = static_cast<float>(std::cos(2 * M_PI * 5 * i / n));
        x[2 * i + 1] = static_cast<float>(std::sin(2 * M_PI * 5 * i / n));
    }
    Cfft fft(n, true, false, 0, 1);
    std::vector<float> out(n);
    fft.CalcSpectrum(x.data(), 1, 0, 1.0F, out.data(), n);
    // The expected place is 128 + 5 = 133. The height is 2.0, not 1.0, because a complex tone puts
    // its whole sum into one bin while the scaling still carries the factor 2 meant for real
    // tones.
    for (int s = 0; s < n; ++s) EXPECT_NEAR(out[s], s == n / 2 + 5 ? 2.0 : 0.0, 1e-5) << s;
}

TEST(Cfft, HugeOrInvalidComplexValuesCountAsZero)
{
    const int n = 64;
    std::vector<float> x(2 * n, 0.0F);
    // The three bad values fall into different samples and parts: the real part of sample 5, the
    // imaginary part of sample 10 and the real part of sample 15. Everything else is zero, so the
    // whole spectrum must be exactly zero.
    x[10] = 1e11F;
    x[21] = NAN;
    x[30] = -INFINITY;
    Cfft fft(n, true, false, 0, 1);
    // Starting from -1 makes an output that was never written fail the check too.
    std::vector<float> out(n, -1.0F);
    fft.CalcSpectrum(x.data(), 1, 0, 1.0F, out.data(), n);
    for (float v : out) EXPECT_EQ(v, 0.0F);
}

TEST(Cfft, AveragingSmoothsMagnitudesInTheChosenBuffer)
{
    const int n = 256;
    auto x = RealTone(n, 20, 1.0);
    std::vector<float> out(n / 2);

    Cfft fft(n, false, false, 0, 2);
    fft.CalcSpectrum(x.data(), 1, 0, 1.0F, out.data(), n / 2);
    EXPECT_FALSE(fft.IsAveraging);
    for (int k = 0; k < n; ++k) ASSERT_EQ(fft.AverageBuffers[0][k], 0.0F);  // A = 1 leaves them alone

    // The second argument is the number of averages A and the third picks the buffer. Each call
    // computes average = (1 - 1/A) * average + m / A.
    fft.CalcSpectrum(x.data(), 4, 1, 1.0F, out.data(), n / 2);
    EXPECT_TRUE(fft.IsAveraging);
    EXPECT_EQ(fft.CurrentAverage, fft.AverageBuffers[1]);
    EXPECT_NEAR(out[20], 0.25, 1e-6);  // m / A after one call
    // After N calls the average is m * (1 - 0.75^N); with the 101 calls made by then the remainder
    // is far below the tolerance.
    for (int i = 0; i < 100; ++i) fft.CalcSpectrum(x.data(), 4, 1, 1.0F, out.data(), n / 2);
    EXPECT_NEAR(out[20], 1.0, 1e-5);   // converges to m
    EXPECT_EQ(fft.AverageBuffers[0][20], 0.0F);

    fft.CalcSpectrum(x.data(), 4, 0, 1.0F, out.data(), n / 2);  // the other buffer starts afresh
    EXPECT_NEAR(out[20], 0.25, 1e-6);

    Cfft single(n, false, false, 0, 1);
    single.CalcSpectrum(x.data(), 4, 1, 1.0F, out.data(), n / 2);  // no second buffer: no averaging
    EXPECT_FALSE(single.IsAveraging);
    EXPECT_NEAR(out[20], 1.0, 1e-6);
    // The requested count is still recorded even though no averaging took place, so IsAveraging is
    // the one to ask whether the output is averaged.
    EXPECT_EQ(single.AverageCount, 4);
}

// The magnitudes and the running average against the scalar formulas in double, from the
// transform's own bins: every output count from 1 up, so the eight- and four-wide passes and
// the tail all take part, with averages of 1, 3 (no exact reciprocal) and 4, for real and for
// complex input (whose second half starts at an odd output index).
TEST(Cfft, MagnitudesAndAveragesFollowTheScalarFormulas)
{
    constexpr int n = 64;
    auto relative = [](double got, double want) {
        // The floor of 1e-30 avoids a division by zero when the expected value is 0.
        return std::abs(got - want) / std::max(std::abs(want), 1e-30);
    };
    for (bool complexInput : {false, true}) {
        const int values = complexInput ? 2 * n : n;
        const int bins = complexInput ? n : n / 2;
        for (int averages : {1, 3, 4}) {
            for (int count = 1; count <= bins; ++count) {
                // A new transform for each combination starts its running average at zero, in step
                // with the fresh average vector below.
                Cfft fft(n, complexInput, false, 2, 1);
                std::vector<double> average(static_cast<size_t>(bins), 0.0);
                std::vector<float> out(static_cast<size_t>(bins), -1.0F);
                // Three calls, so that the second and third build on an average that is no longer
                // zero.
                for (int call = 0; call < 3; ++call) {
                    const auto noise = dft_reference::Noise(values, static_cast<uint32_t>(1000 * count + 10 * averages + call));
                    std::vector<float> x(noise.begin(), noise.end());
                    ASSERT_TRUE(fft.CalcSpectrum(x.data(), averages, 0, 1.0F, out.data(), count));
                    // Rounds down for odd counts: with count = 5 the offset is 2 and the outputs
                    // come from bins 62, 63, 0, 1 and 2.
                    const int d = complexInput ? count / 2 : 0;
                    for (int s = 0; s < count; ++s) {
                        const int bin = complexInput ? (s - d + n) % n : s;
                        // Taking the transform's own bins keeps its rounding out of the
                        // comparison, so only the magnitude and averaging steps are judged.
                        const double re = fft.FftOutput[bin][0];
                        const double im = fft.FftOutput[bin][1];
                        const double m = std::sqrt(re * re + im * im);
                        double want = m;
                        if (averages > 1) {
                            average[static_cast<size_t>(s)] = (1.0 - 1.0 / averages) * average[static_cast<size_t>(s)] + m / averages;
                            want = average[static_cast<size_t>(s)];
                        }
                        ASSERT_LE(relative(out[static_cast<size_t>(s)], want), 1e-6)
                            << (complexInput ? "complex" : "real") << " averages " << averages << " count " << count
                            << " call " << call << " output " << s;
                    }
                }
            }
        }
    }
}

// Every pass (scalar, SSE, AVX2, AVX-512, whichever this processor takes) rounds as the plain
// float formulas do, each product and sum on its own: the windowed input, the magnitudes and
// the running average are compared bit for bit. Sizes from below one vector up to several, and
// output counts that end inside a vector, so the wide passes and their tails both take part;
// windows symmetric about their middle value (Hann, Gauss) and periodic ones (Hamming,
// Nuttall), whose second halves the window pass may read from the first.
TEST(Cfft, EveryPassRoundsAsThePlainFloatFormulas)
{
    struct Case {
        int n;
        int count;
        int window;
    };
    const Case cases[] = {{4, 2, DSP_WINDOW_HANN},         {8, 3, DSP_WINDOW_HAMMING},
                          {64, 32, DSP_WINDOW_HANN},       {256, 100, DSP_WINDOW_HAMMING},
                          {256, 128, DSP_WINDOW_GAUSS},    {1024, 511, DSP_WINDOW_NUTTALL_4B},
                          {2048, 1024, DSP_WINDOW_HANN}};
    for (const Case& c : cases) {
        for (int averages : {1, 3, 4}) {
            Cfft fft(c.n, false, false, c.window, 1);
            const float share = 1.0F / static_cast<float>(averages);
            // Derived from the already rounded share. For 3 averages, computing 2/3 directly could
            // differ in the last bit and break the exact comparison.
            const float keep = 1.0F - share;
            const float scale = 0.7F;
            // The order of operations is part of what is tested: n times gain first, then the
            // division, all in float.
            const float k = 2.0F * scale / (static_cast<float>(c.n) * fft.WindowGain);
            std::vector<float> average(static_cast<size_t>(c.count), 0.0F);
            std::vector<float> out(static_cast<size_t>(c.count));
            for (int call = 0; call < 3; ++call) {
                const auto noise = dft_reference::Noise(c.n, static_cast<uint32_t>(7 * c.n + 31 * averages + call));
                const std::vector<float> x(noise.begin(), noise.end());
                ASSERT_TRUE(fft.CalcSpectrum(x.data(), averages, 0, scale, out.data(), c.count));
                for (int i = 0; i < c.n; ++i) {
                    const float windowed = x[static_cast<size_t>(i)] * fft.Window[i];
                    // Read after the call, so this also relies on the transform leaving its input
                    // buffer intact.
                    ASSERT_EQ(fft.FftInput[i], windowed * k) << "n " << c.n << " window " << c.window << " input " << i;
                }
                for (int s = 0; s < c.count; ++s) {
                    const float re = fft.FftOutput[s][0];
                    const float im = fft.FftOutput[s][1];
                    // Each square has to be rounded before the sum. A fused multiply-add rounds
                    // once for both steps and can differ in the last bit, which the exact
                    // comparison would report.
                    const float reSquared = re * re;
                    const float imSquared = im * im;
                    const float m = std::sqrt(reSquared + imSquared);
                    float want = m;
                    if (averages > 1) {
                        const float kept = keep * average[static_cast<size_t>(s)];
                        const float added = m * share;
                        average[static_cast<size_t>(s)] = kept + added;
                        want = average[static_cast<size_t>(s)];
                    }
                    ASSERT_EQ(out[static_cast<size_t>(s)], want)
                        << "n " << c.n << " averages " << averages << " call " << call << " output " << s;
                }
            }
        }
    }
}

TEST(Cfft, InputIsOnlyRead)
{
    const int n = 128;
    // Uses a window that is not flat, so windowing or scaling done in place would show up as a
    // difference from the copy.
    auto x = RealTone(n, 7, 1.0);
    const auto copy = x;
    Cfft fft(n, false, false, 2, 1);
    std::vector<float> out(n / 2);
    fft.CalcSpectrum(x.data(), 1, 0, 1.0F, out.data(), n / 2);
    EXPECT_EQ(x, copy);
}

}  // namespace

}  // namespace analyser_fft_test
