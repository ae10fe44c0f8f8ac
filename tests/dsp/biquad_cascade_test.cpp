// The block-wise biquad cascade against the plain single-sample form: random coefficients of
// stable sections and random input, cut into blocks of random length (shorter and longer
// than the pipeline), for every section count a filter can hold.
#include "dsp/biquad_cascade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dsp/dsp_maths.h"
#include "dsp/recursive_filter_design.h"

namespace biquad_cascade_test {

namespace {

// The single-sample form: each sample through every section before the next sample.
void ScalarBiquads(const float* input, float* output, int count, T_DigitalFilter& f, int sections)
{
    for (int i = 0; i < count; ++i) {
        float x = input[i];
        for (int s = 0; s < sections; ++s) {
            const int k = 3 * s;
            const float y = std::min(f.B[k] * x + f.State[k], 1e20F);
            f.State[k] = f.B[k + 1] * x + f.State[k + 1] - f.A[k + 1] * y;
            f.State[k + 1] = f.B[k + 2] * x - f.A[k + 2] * y;
            x = y;
        }
        output[i] = x;
    }
}

// Sections with poles at radius 0.5..0.99 and random zeros, scaled so that no section
// raises its peak much above 1.
T_DigitalFilter RandomCascade(std::mt19937& rng, int sections)
{
    std::uniform_real_distribution<float> unit(-1.0F, 1.0F);
    std::uniform_real_distribution<double> radius(0.5, 0.99);
    std::uniform_real_distribution<double> angle(0.0, 3.14159);
    T_DigitalFilter f{};
    DSP_InitFilter(&f, 1);
    f.IsRecursive = 1;
    f.SectionOrder = 3;
    f.CoeffCount = 3 * sections - 1;
    for (int s = 0; s < sections; ++s) {
        const double r = radius(rng);
        const double w = angle(rng);
        const auto scale = static_cast<float>((1.0 - r) * (1.0 - r));
        f.B[3 * s] = scale * unit(rng);
        f.B[3 * s + 1] = scale * unit(rng);
        f.B[3 * s + 2] = scale * unit(rng);
        f.A[3 * s + 1] = static_cast<float>(-2.0 * r * std::cos(w));
        f.A[3 * s + 2] = static_cast<float>(r * r);
    }
    return f;
}

bool Close(float a, float b)
{
    return std::fabs(a - b) <= 1e-6F * std::max(std::fabs(b), 1e-3F);
}

TEST(BiquadCascade, MatchesTheSingleSampleFormForEverySectionCount)
{
    std::mt19937 rng(4711);
    std::uniform_real_distribution<float> unit(-1.0F, 1.0F);
    std::uniform_int_distribution<int> blockLength(1, 700);
    const int maxSections = (DSP_FILTER_MAX_COEFFS + 1) / 3;
    for (int sections = 1; sections <= maxSections; ++sections) {
        T_DigitalFilter reference = RandomCascade(rng, sections);
        T_DigitalFilter filter = reference;
        int compared = 0;
        while (compared < 3000) {
            const int n = blockLength(rng);
            std::vector<float> in(static_cast<size_t>(n));
            for (float& v : in) v = unit(rng);
            std::vector<float> expected(in.size());
            std::vector<float> out(in.size());
            ScalarBiquads(in.data(), expected.data(), n, reference, sections);
            DSP_RunFilter(in.data(), out.data(), n, &filter);
            for (int i = 0; i < n; ++i) {
                ASSERT_TRUE(Close(out[static_cast<size_t>(i)], expected[static_cast<size_t>(i)]))
                    << sections << " sections, sample " << compared + i << ": " << out[static_cast<size_t>(i)]
                    << " vs " << expected[static_cast<size_t>(i)];
            }
            compared += n;
        }
        for (int k = 0; k < 3 * sections; ++k) EXPECT_TRUE(Close(filter.State[k], reference.State[k])) << sections;
    }
}

// A designed band-pass filtered in place, as the black boxes run it, in the chain's chunks.
TEST(BiquadCascade, DesignedBandpassInPlaceMatchesTheSingleSampleForm)
{
    T_DigitalFilter filter{};
    DSP_InitFilter(&filter, 1);
    ASSERT_EQ(DSP_DesignIIRFilter(1500.0, 500.0, 48000.0, DSP_BANDPASS_BUTTERWORTH_10, &filter), 1);
    T_DigitalFilter reference = filter;
    const int sections = (filter.CoeffCount + 1) / 3;
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> unit(-1.0F, 1.0F);
    for (int chunk = 0; chunk < 4; ++chunk) {
        std::vector<float> samples(8192);
        for (float& v : samples) v = unit(rng);
        std::vector<float> expected(samples.size());
        ScalarBiquads(samples.data(), expected.data(), 8192, reference, sections);
        DSP_RunFilter(samples.data(), samples.data(), 8192, &filter);
        for (size_t i = 0; i < samples.size(); ++i) {
            ASSERT_TRUE(Close(samples[i], expected[i])) << chunk << " " << i;
        }
    }
}

// Too few coefficients for one section: the input comes through unchanged.
TEST(BiquadCascade, NoWholeSectionCopiesTheInput)
{
    T_DigitalFilter f{};
    DSP_InitFilter(&f, 1);
    f.IsRecursive = 1;
    f.SectionOrder = 3;
    f.CoeffCount = 1;
    const std::vector<float> in = {0.5F, -0.25F, 1.0F};
    std::vector<float> out(3, 9.0F);
    DSP_RunFilter(in.data(), out.data(), 3, &f);
    EXPECT_EQ(out, in);
}

}  // namespace

}  // namespace biquad_cascade_test
