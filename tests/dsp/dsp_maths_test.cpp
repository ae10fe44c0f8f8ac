// The DSP module's filters, arctangents, array helpers and math-error handling.
#include "dsp/dsp_maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/dft_reference.h"

namespace dsp_maths_test {

namespace {

// Runs the DSP module's routines on small inputs and checks them against hand-computed values, the
// C library or plain loops written in the tests. A filter test gets a zeroed record from
// MakeFilter, writes its B and A coefficients, then passes it to Filter. The init call has to come
// before the order and flags are set, because it resets the coefficient count too. The record
// carries the delay line from run to run, so a fresh response needs a fresh record. The math-error
// count is shared by the whole program and is therefore compared by difference.
T_DigitalFilter MakeFilter(int order, int recursive, int sectionOrder)
{
    T_DigitalFilter f;
    std::memset(&f, 0x7F, sizeof f);  // garbage everywhere, as in a fresh record
    DSP_InitFilter(&f, 1);
    f.CoeffCount = order;
    f.IsRecursive = recursive;
    f.SectionOrder = sectionOrder;
    return f;
}

// The output starts at -12345 so that a sample the filter never writes can be told from a computed
// zero. The record is taken by reference and its state moves on with each run.
std::vector<float> Filter(T_DigitalFilter& f, const std::vector<float>& input)
{
    std::vector<float> output(input.size(), -12345.0F);
    DSP_RunFilter(input.data(), output.data(), static_cast<int>(input.size()), &f);
    return output;
}

// The length must be at least 1, since the first element is written without a check.
std::vector<float> Impulse(size_t length)
{
    std::vector<float> v(length, 0.0F);
    v[0] = 1.0F;
    return v;
}

TEST(DigitalFilter, InitClearsStateAndOptionallyCoefficients)
{
    T_DigitalFilter f = MakeFilter(4, 0, 0);
    f.B[2] = 3.0F;
    f.State[5] = 1.0F;
    f.DelayPos = 9;
    // A second argument of 0 clears only the running state and keeps the coefficients and their
    // count; the 1 further down clears those as well.
    DSP_InitFilter(&f, 0);
    EXPECT_EQ(f.B[2], 3.0F);
    EXPECT_EQ(f.CoeffCount, 4);
    EXPECT_EQ(f.State[5], 0.0F);
    EXPECT_EQ(f.DelayPos, 0);
    DSP_InitFilter(&f, 1);
    EXPECT_EQ(f.B[2], 0.0F);
    EXPECT_EQ(f.CoeffCount, 0);
}

TEST(DigitalFilter, FirImpulseResponseIsItsTaps)
{
    // The order is the highest coefficient index, so order 2 means three taps, B[0] to B[2].
    T_DigitalFilter f = MakeFilter(2, 0, 0);
    f.B[0] = 0.25F;
    f.B[1] = 0.5F;
    f.B[2] = 0.25F;
    const auto out = Filter(f, Impulse(6));
    const float expected[] = {0.25F, 0.5F, 0.25F, 0, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
}

TEST(DigitalFilter, FirKeepsItsDelayLineAcrossCallsAndRunsInPlace)
{
    T_DigitalFilter f = MakeFilter(3, 0, 0);
    for (int k = 0; k <= 3; ++k) f.B[k] = static_cast<float>(k + 1);
    const auto input = dft_reference::Noise(50, 9);
    std::vector<float> x(input.begin(), input.end());
    std::vector<float> expected(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
        double y = 0;
        // The index is unsigned, so n >= k is tested before n - k is formed; samples before the
        // start count as zero.
        for (int k = 0; k <= 3; ++k) y += n >= size_t(k) ? (k + 1) * static_cast<double>(x[n - k]) : 0.0;
        expected[n] = static_cast<float>(y);
    }
    std::vector<float> data = x;
    DSP_RunFilter(data.data(), data.data(), 20, &f);  // in place, in two parts
    // Sample 20 needs inputs 17 to 19, whose places in the buffer already hold output. They can
    // only come from the delay line kept in the record.
    DSP_RunFilter(data.data() + 20, data.data() + 20, 30, &f);
    for (size_t n = 0; n < x.size(); ++n) EXPECT_NEAR(data[n], expected[n], 1e-5) << n;
}

TEST(DigitalFilter, OrderAbove128RunsAs128)
{
    T_DigitalFilter f = MakeFilter(200, 0, 0);
    for (float& b : f.B) b = 1.0F;
    // With ones for input and taps, each output counts the taps reached so far. It grows to 129 at
    // sample 128 and stays there; a true order of 200 would end at 201.
    const auto out = Filter(f, std::vector<float>(300, 1.0F));
    EXPECT_EQ(out[0], 1.0F);
    EXPECT_EQ(out[128], 129.0F);  // 129 taps
    EXPECT_EQ(out[299], 129.0F);
}

// y[n] = sum b[k] x[n-k] - sum a[k] y[n-k], the textbook difference equation.
std::vector<double> DifferenceEquation(const std::vector<double>& b, const std::vector<double>& a,
                                       const std::vector<float>& x)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n) {
        double acc = 0;
        for (size_t k = 0; k < b.size(); ++k) acc += n >= k ? b[k] * x[n - k] : 0.0;
        // Starts at 1 because a[0] is taken as 1 and never read. The feedback uses the double
        // results, so float rounding does not build up in the reference.
        for (size_t k = 1; k < a.size(); ++k) acc -= n >= k ? a[k] * y[n - k] : 0.0;
        y[n] = acc;
    }
    return y;
}

TEST(DigitalFilter, DirectFormIirFollowsTheDifferenceEquation)
{
    const std::vector<double> b = {0.2, 0.3, 0.1};
    const std::vector<double> a = {1.0, -0.5, 0.2};
    T_DigitalFilter f = MakeFilter(2, 1, 0);
    for (int k = 0; k < 3; ++k) {
        f.B[k] = static_cast<float>(b[k]);
        f.A[k] = static_cast<float>(a[k]);
    }
    const auto noise = dft_reference::Noise(100, 10);
    const std::vector<float> x(noise.begin(), noise.end());
    const auto expected = DifferenceEquation(b, a, x);
    const auto out = Filter(f, x);
    for (size_t n = 0; n < x.size(); ++n) EXPECT_NEAR(out[n], expected[n], 1e-5) << n;
}

TEST(DigitalFilter, CascadesOfSectionsEqualTheirProduct)
{
    // Two biquads (SectionOrder 3) and the same as sections of three slots for a general m:
    // both equal the two difference equations one after the other.
    const std::vector<double> b1 = {0.5, 0.2, 0.1}, a1 = {1.0, -0.3, 0.1};
    const std::vector<double> b2 = {1.0, -0.4, 0.2}, a2 = {1.0, 0.25, -0.1};
    const auto noise = dft_reference::Noise(100, 11);
    const std::vector<float> x(noise.begin(), noise.end());
    const auto stage1 = DifferenceEquation(b1, a1, x);
    // The reference takes float input, so the first stage's result is narrowed before it enters
    // the second.
    const std::vector<float> between(stage1.begin(), stage1.end());
    const auto expected = DifferenceEquation(b2, a2, between);

    T_DigitalFilter f = MakeFilter(5, 1, 3);  // (5 + 1) / 3 = 2 sections
    for (int k = 0; k < 3; ++k) {
        f.B[k] = static_cast<float>(b1[k]);
        f.A[k] = static_cast<float>(a1[k]);
        f.B[3 + k] = static_cast<float>(b2[k]);
        f.A[3 + k] = static_cast<float>(a2[k]);
    }
    const auto out = Filter(f, x);
    for (size_t n = 0; n < x.size(); ++n) EXPECT_NEAR(out[n], expected[n], 1e-4) << n;

    // First-order sections (m = 2): y = b0 x + s, s = b1 x - a1 y.
    T_DigitalFilter g = MakeFilter(3, 1, 2);
    // Order 3 gives (3 + 1) / 2 = 2 sections: slots 0 and 1, then slots 2 and 3. A[0] and A[2]
    // stay zero from MakeFilter although the reference assumes a leading 1, so the result must not
    // depend on them.
    g.B[0] = 0.5F, g.B[1] = 0.5F, g.A[1] = -0.5F;
    g.B[2] = 1.0F, g.B[3] = 0.0F, g.A[3] = 0.25F;
    const auto first = DifferenceEquation({0.5, 0.5}, {1.0, -0.5}, x);
    const auto second = DifferenceEquation({1.0, 0.0}, {1.0, 0.25}, std::vector<float>(first.begin(), first.end()));
    const auto outG = Filter(g, x);
    for (size_t n = 0; n < x.size(); ++n) EXPECT_NEAR(outG[n], second[n], 1e-4) << n;
}

TEST(DigitalFilter, UnstableFiltersAreHeldBelowTheLimit)
{
    T_DigitalFilter direct = MakeFilter(1, 1, 0);
    direct.B[0] = 1.0F;
    direct.A[1] = -10.0F;  // pole at 10
    // The response is 10^n, which reaches the limit at sample 20. Without the limit sample 39
    // would be 10^39, beyond the largest float (about 3.4e38), and turn infinite.
    const auto out = Filter(direct, Impulse(40));
    EXPECT_EQ(out[39], 1e20F);
    for (float v : out) EXPECT_TRUE(std::isfinite(v));

    T_DigitalFilter negative = MakeFilter(1, 1, 0);
    negative.B[0] = 1.0F;
    negative.A[1] = 10.0F;  // alternating growth: held at both limits
    const auto alt = Filter(negative, Impulse(41));
    EXPECT_EQ(std::fabs(alt[40]), 1e20F);
    EXPECT_EQ(std::fabs(alt[39]), 1e20F);

    // Order 2 with three slots is (2 + 1) / 3 = 1 section. Its other coefficients are zero, so it
    // grows by ten per sample like the direct form, but through the section code.
    T_DigitalFilter biquad = MakeFilter(2, 1, 3);
    biquad.B[0] = 1.0F;
    biquad.A[1] = -10.0F;
    const auto outB = Filter(biquad, Impulse(40));
    EXPECT_EQ(outB[39], 1e20F);
}

TEST(DigitalFilter, SectionOrderOneComputesNothing)
{
    T_DigitalFilter f = MakeFilter(2, 1, 1);
    f.B[0] = 1.0F;
    const auto out = Filter(f, Impulse(4));
    // The fill value from Filter is still there, so the output was left unwritten rather than
    // zeroed or copied from the input.
    for (float v : out) EXPECT_EQ(v, -12345.0F);
}

TEST(DspMaths, Atan2Quadrants)
{
    struct {
        double x, y, angle;
    } const cases[] = {{0, 0, 0},           {-1, 0, M_PI},       {0, -1, -M_PI / 2}, {0, 1, M_PI / 2},
                       {1, 1, M_PI / 4},    {-1, 1, 3 * M_PI / 4}, {-1, -1, -3 * M_PI / 4},
                       {1, -1, -M_PI / 4},  {2, 0, 0}};
    for (const auto& c : cases) EXPECT_NEAR(DSP_Atan2(c.x, c.y), c.angle, 1e-15) << c.x << "," << c.y;
    for (double x = -3; x <= 3; x += 0.25) {
        for (double y = -3; y <= 3; y += 0.25) {
            // Steps of 0.25 are exact in binary, so y does hit zero; the table above covers that
            // axis with (-1, 0), (0, 0) and (2, 0).
            if (y == 0) continue;
            // DSP_Atan2 takes x first, the C library takes y first.
            EXPECT_NEAR(DSP_Atan2(x, y), std::atan2(y, x), 1e-14) << x << "," << y;
        }
    }
}

TEST(DspMaths, FastAtan2IsCloseEverywhere)
{
    double worst = 0;
    for (int i = 0; i < 3600; ++i) {
        // The half step keeps every angle at least pi / 3600 away from the cut at plus or minus
        // pi, where a flipped sign would read as an error of 2 pi.
        const double angle = -M_PI + 2 * M_PI * (i + 0.5) / 3600;
        for (double r : {1e-3, 0.5, 1.0, 1e4}) {
            const auto x = static_cast<float>(r * std::cos(angle));
            const auto y = static_cast<float>(r * std::sin(angle));
            worst = std::max(worst, std::fabs(DSP_FastAtan2(x, y) - angle));
        }
    }
    // The bound is in radians, about 0.63 degrees, and holds for all four radii.
    EXPECT_LT(worst, 0.011);
    EXPECT_NEAR(DSP_FastAtan2(1.0F, 0.0F), 0.0, 0.011);
    EXPECT_NEAR(DSP_FastAtan2(-1.0F, 0.0F), M_PI, 0.011);
}

TEST(DspMaths, ComplexFirStepConvolves)
{
    const int n = 5;
    const float coefficients[n] = {0.5F, 0.25F, -0.125F, 0.0625F, 1.0F};
    T_ComplexFloat delay[n] = {};
    int position = 0;
    const auto re = dft_reference::Noise(40, 12);
    const auto im = dft_reference::Noise(40, 13);
    for (int i = 0; i < 40; ++i) {
        T_ComplexFloat v{static_cast<float>(re[i]), static_cast<float>(im[i])};
        // The delay array and position carry the history from call to call, and v is both the
        // input sample and the result. The taps are real, so the two parts are convolved
        // separately.
        DSP_ComplexFirStep(n, coefficients, delay, &position, &v);
        double er = 0, ei = 0;
        for (int k = 0; k < n && k <= i; ++k) {
            er += coefficients[k] * static_cast<float>(re[i - k]);
            ei += coefficients[k] * static_cast<float>(im[i - k]);
        }
        EXPECT_NEAR(v.re, er, 1e-5) << i;
        EXPECT_NEAR(v.im, ei, 1e-5) << i;
    }
}

TEST(DspMaths, ArrayHelpers)
{
    float a[5] = {1, 2, 3, 4, 5};
    // A count of 4 on five elements: the last one must stay untouched.
    DSP_SwapHalves(a, 4);
    EXPECT_EQ(std::vector<float>(a, a + 5), (std::vector<float>{3, 4, 1, 2, 5}));
    float re[4] = {1, 2, 3, 4};
    float im[4] = {5, 6, 7, 8};
    DSP_FftShift(4, re, im);
    EXPECT_EQ(std::vector<float>(re, re + 4), (std::vector<float>{3, 4, 1, 2}));
    EXPECT_EQ(std::vector<float>(im, im + 4), (std::vector<float>{7, 8, 5, 6}));
    T_ComplexFloat c[2] = {{1, 2}, {3, 4}};
    // The count is in complex values, not floats, so 2 exchanges the two elements whole.
    DSP_SwapComplexHalves(c, 2);
    EXPECT_EQ(c[0].re, 3);
    EXPECT_EQ(c[1].im, 2);
    DSP_ZeroFloats(a, 3);
    EXPECT_EQ(std::vector<float>(a, a + 5), (std::vector<float>{0, 0, 0, 2, 5}));
    int v = -5;
    DSP_ClampInt(&v, 0, 10);
    EXPECT_EQ(v, 0);
    v = 50;
    DSP_ClampInt(&v, 0, 10);
    EXPECT_EQ(v, 10);
    v = 5;
    DSP_ClampInt(&v, 10, 0);  // the maximum wins
    EXPECT_EQ(v, 0);
}

TEST(DspMaths, ResampleLinearInPlace)
{
    std::vector<float> v = {0, 1, 0, 0};
    // The step is 2 / 4 = 0.5, giving positions 0, 0.5, 1 and 1.5; the last is held at 1, the
    // final source sample. The two zeros behind the source are only room for the output.
    DSP_ResampleLinear(v.data(), 2, 4);
    EXPECT_EQ(v, (std::vector<float>{0, 0.5F, 1, 1}));

    // Growing and shrinking in place give what a separate output would.
    for (auto [s, t] : {std::pair{7, 20}, std::pair{20, 7}, std::pair{16, 16}, std::pair{100, 33}, std::pair{33, 100}}) {
        // The buffer holds the longer of the two lengths because input and output share it.
        const auto noise = dft_reference::Noise(std::max(s, t), static_cast<uint32_t>(s * 100 + t));
        std::vector<float> data(noise.begin(), noise.end());
        // The call overwrites its input, so the expected values need a copy.
        const std::vector<float> source(data.begin(), data.begin() + s);
        DSP_ResampleLinear(data.data(), s, t);
        const float step = static_cast<float>(s) / static_cast<float>(t);
        for (int b = 0; b < t; ++b) {
            // For 7 to 20 the step is 0.35 and the last position 6.65 is held at 6. There is no
            // sample 7, so the neighbour falls back to sample 6 as well.
            const float c = std::min(static_cast<float>(b) * step, static_cast<float>(s - 1));
            const int i = static_cast<int>(c);
            const float f = c - static_cast<float>(i);
            const float next = i + 1 < s ? source[i + 1] : source[i];
            EXPECT_NEAR(data[b], (1 - f) * source[i] + f * next, 1e-6) << s << "->" << t << " at " << b;
        }
    }
}

TEST(MathErrors, LogarithmOfZeroOrLessGivesMinus100AndIsCounted)
{
    const int before = DSP_MathErrorCount;
    EXPECT_EQ(DSP_SafeLog10(0.0), -100.0);
    EXPECT_EQ(DSP_SafeLog10(-3.0), -100.0);
    // NaN compares false with everything, so a plain "zero or less" test would let it through; it
    // must be caught and counted too.
    EXPECT_EQ(DSP_SafeLog10(NAN), -100.0);
    EXPECT_EQ(DSP_MathErrorCount - before, 3);
    EXPECT_DOUBLE_EQ(DSP_SafeLog10(1000.0), 3.0);
    EXPECT_EQ(DSP_MathErrorCount - before, 3);

    // The 123 is a marker that the handler has to replace with 0. Calling it directly raises the
    // same counter as the logarithm does.
    T_MathErrorRecord power{DSP_MATH_OVERFLOW, "pow", 10.0, 400.0, 123.0};
    EXPECT_EQ(DSP_MathErrorHandler(&power), 1);
    EXPECT_EQ(power.Result, 0.0);
    EXPECT_EQ(DSP_MathErrorCount - before, 4);
}

}  // namespace

}  // namespace dsp_maths_test
