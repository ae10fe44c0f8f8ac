// The recursive filter designers, judged by the transfer functions of what they write (the
// cascade of sections in the filter record, and the direct form in the shared scratch), by
// running the sections over tones, and against sox's filters on the same tones.
#include "dsp/recursive_filter_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "media/media_test_support.h"
#include "support/test_support.h"

namespace recursive_filter_design_test {

namespace {

constexpr double kPi = 3.14159265358979323846;
using Complex = std::complex<double>;

// A record full of garbage, as a fresh one would be.
T_DigitalFilter GarbageFilter(float value = 0.375F)
{
    T_DigitalFilter f;
    std::fill(std::begin(f.B), std::end(f.B), value);
    std::fill(std::begin(f.A), std::end(f.A), value);
    std::fill(std::begin(f.State), std::end(f.State), value);
    f.CoeffCount = 77;
    f.IsRecursive = 0;
    f.SectionOrder = 0;
    f.DelayPos = 5;
    return f;
}

// Transfer function of the cascade at f (fraction of the sample rate), in the record's
// convention y = B0 x + B1 x[n-1] + B2 x[n-2] - A1 y[n-1] - A2 y[n-2] per section.
Complex SectionResponse(const T_DigitalFilter& filter, double f)
{
    const Complex z1 = std::polar(1.0, -2.0 * kPi * f);
    const Complex z2 = z1 * z1;
    Complex h = 1.0;
    for (int s = 0; s < (filter.CoeffCount + 1) / 3; ++s) {
        const int k = 3 * s;
        h *= (static_cast<double>(filter.B[k]) + static_cast<double>(filter.B[k + 1]) * z1 +
              static_cast<double>(filter.B[k + 2]) * z2) /
             (1.0 + static_cast<double>(filter.A[k + 1]) * z1 + static_cast<double>(filter.A[k + 2]) * z2);
    }
    return h;
}

// Transfer function of the scratch's direct form: sum A[k] z^-k / (1 - sum B[k] z^-k).
Complex DirectResponse(double f)
{
    Complex numerator = 0.0;
    Complex denominator = 1.0;
    for (int k = 0; k <= 20; ++k) {
        const Complex zk = std::polar(1.0, -2.0 * kPi * f * k);
        numerator += DSP_ChebyshevScratch.A[k] * zk;
        denominator -= DSP_ChebyshevScratch.B[k] * zk;
    }
    return numerator / denominator;
}

double Db(double gain) { return 20.0 * std::log10(gain); }

// Gain of the filter for a tone, measured by running it: RMS of the output over the last
// quarter of the run against the tone's RMS.
double MeasuredGain(T_DigitalFilter filter, double f, int samples = 48000)
{
    DSP_InitFilter(&filter, 0);
    std::vector<float> x(static_cast<size_t>(samples));
    for (int n = 0; n < samples; ++n) x[static_cast<size_t>(n)] = static_cast<float>(std::sin(2.0 * kPi * f * n));
    std::vector<float> y(x.size());
    DSP_RunFilter(x.data(), y.data(), samples, &filter);
    double sum = 0.0;
    const int from = samples - samples / 4;
    for (int n = from; n < samples; ++n) sum += static_cast<double>(y[static_cast<size_t>(n)]) * y[static_cast<size_t>(n)];
    return std::sqrt(sum / (samples - from)) / std::sqrt(0.5);
}

struct ChebyshevCase {
    const char* name;
    int poles;
    double fc;
    int highPass;
    double ripple;
    // Few poles, or a cut-off well away from DC: the direct form's polynomial keeps the
    // stop band as exactly as the sections do.
    bool directFormExact = true;
};

class ChebyshevDesign : public ::testing::TestWithParam<ChebyshevCase> {
protected:
    void SetUp() override
    {
        const ChebyshevCase& c = GetParam();
        filter = GarbageFilter();
        DSP_DesignChebyshev(c.poles, c.fc, c.highPass, c.ripple, &filter);
    }
    // The end of the band the filter passes, and a frequency inside the pass band.
    double PassEnd() const { return GetParam().highPass != 0 ? 0.5 : 0.0; }
    bool InPassBand(double f) const
    {
        return GetParam().highPass != 0 ? f > GetParam().fc : f < GetParam().fc;
    }
    T_DigitalFilter filter;
};

TEST_P(ChebyshevDesign, RecordHoldsBiquadSectionsWithClearedState)
{
    const ChebyshevCase& c = GetParam();
    EXPECT_EQ(filter.CoeffCount, 3 * (c.poles / 2) - 1);
    EXPECT_EQ(filter.IsRecursive, 1);
    EXPECT_EQ(filter.SectionOrder, 3);
    for (int i = 0; i <= DSP_FILTER_MAX_COEFFS; ++i) {
        ASSERT_EQ(filter.State[i], 0.0F) << i;
        if (i % 3 == 0) {
            ASSERT_EQ(filter.A[i], 0.0F) << "A[0] of each section " << i;
        }
        if (i > filter.CoeffCount) {
            ASSERT_EQ(filter.B[i], 0.0F) << i;
            ASSERT_EQ(filter.A[i], 0.0F) << i;
        }
    }
}

TEST_P(ChebyshevDesign, GainIsOneAtDcOrHalfTheSampleRate)
{
    EXPECT_NEAR(std::abs(SectionResponse(filter, PassEnd())), 1.0, 1e-5);
    EXPECT_NEAR(std::abs(DirectResponse(PassEnd())), 1.0, 1e-9);
    // Each section on its own has gain 1 there as well.
    for (int s = 0; s < (filter.CoeffCount + 1) / 3; ++s) {
        T_DigitalFilter one = filter;
        one.CoeffCount = 2;
        for (int i = 0; i < 3; ++i) {
            one.B[i] = filter.B[3 * s + i];
            one.A[i] = filter.A[3 * s + i];
        }
        EXPECT_NEAR(std::abs(SectionResponse(one, PassEnd())), 1.0, 1e-5) << "section " << s;
    }
}

TEST_P(ChebyshevDesign, StablePolesInsideTheUnitCircle)
{
    for (int s = 0; s < (filter.CoeffCount + 1) / 3; ++s) {
        // z^2 + A1 z + A2: both roots inside the circle when |A2| < 1 and |A1| < 1 + A2.
        const double a1 = filter.A[3 * s + 1];
        const double a2 = filter.A[3 * s + 2];
        EXPECT_LT(std::fabs(a2), 1.0) << s;
        EXPECT_LT(std::fabs(a1), 1.0 + a2) << s;
    }
}

// Gains from the pass end (DC or half the sample rate) towards the cut-off.
std::vector<double> GainsTowardsCutOff(const T_DigitalFilter& filter, const ChebyshevCase& c, int steps)
{
    std::vector<double> gains;
    const double start = c.highPass != 0 ? 0.5 : 0.0;
    for (int i = 0; i <= steps; ++i) {
        gains.push_back(std::abs(SectionResponse(filter, start + (c.fc - start) * i / steps)));
    }
    return gains;
}

// The designs without ripple, and those with.
class ButterworthDesign : public ChebyshevDesign {};
class RippleDesign : public ChebyshevDesign {};

TEST_P(ButterworthDesign, FallsSteadilyToThreeDecibelsDownAtTheCutOff)
{
    const ChebyshevCase& c = GetParam();
    const std::vector<double> gains = GainsTowardsCutOff(filter, c, 400);
    for (size_t i = 1; i < gains.size(); ++i) {
        ASSERT_LE(gains[i], gains[i - 1] + 1e-6) << "maximally flat: no ripple, step " << i;
    }
    EXPECT_NEAR(std::abs(SectionResponse(filter, c.fc)), std::sqrt(0.5), 1e-4);
    EXPECT_NEAR(std::abs(DirectResponse(c.fc)), std::sqrt(0.5), 1e-6);
}

TEST_P(RippleDesign, RipplesBetweenOneAndItsPeakThenFallsThreeDecibels)
{
    const ChebyshevCase& c = GetParam();
    const double ripple = std::clamp(c.ripple, 0.0, 29.0);
    // Gain 1 at the pass end sits at a ripple trough; the peaks lie at 1 / (1 - ripple).
    const double peak = 1.0 / (1.0 - ripple / 100.0);
    const std::vector<double> gains = GainsTowardsCutOff(filter, c, 4000);
    // The ripple band: up to where the gain first drops below the troughs.
    size_t end = 0;
    while (end + 1 < gains.size() && gains[end + 1] >= 1.0 - 1e-4) ++end;
    EXPECT_GT(end, gains.size() / 2) << "the ripple band reaches well towards the cut-off";
    double largest = 0.0;
    for (size_t i = 0; i <= end; ++i) largest = std::max(largest, gains[i]);
    // (Within the rounding of float coefficients, which at the lowest cut-offs shifts the
    // ripple by a few tenths of a percent.)
    EXPECT_NEAR(largest, peak, peak * 0.004) << "the ripple reaches its full height";
    for (double g : gains) ASSERT_LE(g, peak * 1.004);
    // At the cut-off, 3 dB below the peaks.
    EXPECT_NEAR(std::abs(SectionResponse(filter, c.fc)), peak * std::sqrt(0.5), 0.002 * peak);
}

TEST_P(ChebyshevDesign, StopBandFallsAtLeastFiveDecibelsPerPoleAnOctaveOut)
{
    const ChebyshevCase& c = GetParam();
    const double stop = c.highPass != 0 ? c.fc / 2.0 : c.fc * 2.0;
    ASSERT_LT(stop, 0.45) << "the table's cut-offs leave an octave of stop band";
    EXPECT_LT(Db(std::abs(SectionResponse(filter, stop))), -5.0 * c.poles + 6.0);
}

TEST_P(ChebyshevDesign, DirectFormInScratchIsTheSameFilterAsTheSections)
{
    for (int i = 0; i <= 50; ++i) {
        const double f = 0.5 * i / 50.0;
        const double sections = std::abs(SectionResponse(filter, f));
        if (!GetParam().directFormExact && sections < 0.5) continue;  // stop band
        EXPECT_NEAR(std::abs(DirectResponse(f)), sections, 1e-4 + 1e-3 * sections) << "f=" << f;
    }
    // The sums that give the gain at the pass end.
    const ChebyshevCase& c = GetParam();
    double sumA = 0.0;
    double sumB = 0.0;
    for (int k = 0; k <= 20; ++k) {
        const double sign = c.highPass != 0 && k % 2 != 0 ? -1.0 : 1.0;
        sumA += sign * DSP_ChebyshevScratch.A[k];
        sumB += sign * DSP_ChebyshevScratch.B[k];
    }
    EXPECT_NEAR(sumA / (1.0 - sumB), 1.0, 1e-9);
    EXPECT_EQ(DSP_ChebyshevScratch.B[0], 0.0);
}

TEST_P(ChebyshevDesign, RunningTheSectionsGivesTheTransferFunctionsGain)
{
    const ChebyshevCase& c = GetParam();
    for (double f : {c.fc / 3.0, c.fc, std::min(0.45, c.fc * 1.5)}) {
        const double expected = std::abs(SectionResponse(filter, f));
        EXPECT_NEAR(MeasuredGain(filter, f), expected, 0.01 * expected + 1e-4) << "f=" << f;
    }
}

const ChebyshevCase kButterworthCases[] = {
    {"Low2", 2, 0.1, 0, 0.0},  {"Low4", 4, 0.02, 0, 0.0},   {"Low10", 10, 0.2, 0, 0.0},
    {"High2", 2, 0.05, 1, 0.0}, {"High6", 6, 0.3, 1, 0.0},
};
const ChebyshevCase kRippleCases[] = {
    {"Low4Half", 4, 0.1, 0, 0.5},   {"Low10Ten", 10, 0.05, 0, 10.0}, {"Low20Ten", 20, 0.2, 0, 10.0},
    {"Low8Max", 8, 0.2, 0, 29.0},   {"High6Two", 6, 0.15, 1, 2.0},   {"High12Ten", 12, 0.4, 1, 10.0},
    // The demodulator's lowest cut-off.
    {"DemodulatorLow10", 10, 0.005, 0, 10.0, false},
};
auto CaseName = [](const ::testing::TestParamInfo<ChebyshevCase>& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(Butterworth, ChebyshevDesign, ::testing::ValuesIn(kButterworthCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Chebyshev, ChebyshevDesign, ::testing::ValuesIn(kRippleCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Designs, ButterworthDesign, ::testing::ValuesIn(kButterworthCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Designs, RippleDesign, ::testing::ValuesIn(kRippleCases), CaseName);

bool SameDesign(const T_DigitalFilter& a, const T_DigitalFilter& b)
{
    return a.CoeffCount == b.CoeffCount && std::memcmp(a.B, b.B, sizeof a.B) == 0 &&
           std::memcmp(a.A, b.A, sizeof a.A) == 0;
}

struct ClampCase {
    const char* name;
    int poles;
    double ripple;
    int samePoles;  // designed as this ...
    double sameRipple;  // ... and this
};

class ChebyshevClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ChebyshevClamp, DesignedAsTheLimitedRequest)
{
    const ClampCase& c = GetParam();
    T_DigitalFilter asked = GarbageFilter(1.0F);
    T_DigitalFilter limited = GarbageFilter(2.0F);
    double scratchA[21];
    {
        const std::lock_guard<std::recursive_mutex> lock(DSP_ChebyshevScratch.Lock);
        DSP_DesignChebyshev(c.poles, 0.1, 0, c.ripple, &asked);
        std::memcpy(scratchA, DSP_ChebyshevScratch.A, sizeof scratchA);
        DSP_DesignChebyshev(c.samePoles, 0.1, 0, c.sameRipple, &limited);
        EXPECT_EQ(std::memcmp(scratchA, DSP_ChebyshevScratch.A, sizeof scratchA), 0);
    }
    EXPECT_TRUE(SameDesign(asked, limited));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ChebyshevClamp,
    ::testing::Values(ClampCase{"RippleAbove29", 6, 35.0, 6, 29.0},
                      ClampCase{"NegativeRipple", 6, -5.0, 6, 0.0},
                      ClampCase{"OnePole", 1, 1.0, 2, 1.0},
                      ClampCase{"NoPoles", 0, 1.0, 2, 1.0},
                      ClampCase{"NegativePoles", -8, 1.0, 2, 1.0},
                      ClampCase{"ThreePoles", 3, 1.0, 2, 1.0},
                      ClampCase{"ElevenPoles", 11, 1.0, 10, 1.0},
                      ClampCase{"FarTooManyPoles", 1000000, 1.0, 86, 1.0}),
    [](const ::testing::TestParamInfo<ClampCase>& info) { return std::string(info.param.name); });

TEST(ChebyshevDesigner, ThreePolesMakeOneSection)
{
    T_DigitalFilter f = GarbageFilter();
    DSP_DesignChebyshev(3, 0.1, 0, 0.0, &f);
    EXPECT_EQ(f.CoeffCount, 2);
}

TEST(ChebyshevDesigner, WithoutAFilterOnlyTheScratchIsWritten)
{
    const std::lock_guard<std::recursive_mutex> lock(DSP_ChebyshevScratch.Lock);
    DSP_DesignChebyshev(4, 0.1, 1, 0.0, nullptr);
    EXPECT_NEAR(std::abs(DirectResponse(0.5)), 1.0, 1e-9);
    EXPECT_NEAR(std::abs(DirectResponse(0.1)), std::sqrt(0.5), 1e-6);
    EXPECT_LT(std::abs(DirectResponse(0.01)), 1e-3);
}

TEST(ChebyshevDesigner, ASectionFollowsTheBilinearCascadeFormulas)
{
    // Two-pole Butterworth low-pass at a quarter of the sample rate: the pole pair maps onto
    // the imaginary axis of z, so b1 = 0, and the section is a0 (1 + 2 z^-1 + z^-2) with
    // gain 1 at DC: a0 = (1 - b2) / 4.
    const T_ChebyshevSectionCoeffs s = DSP_ChebyshevSection(2, 1, 0.25, 0, 0.0);
    EXPECT_NEAR(s.b1, 0.0, 1e-12);
    EXPECT_NEAR(s.a1, 2.0 * s.a0, 1e-12);
    EXPECT_NEAR(s.a2, s.a0, 1e-12);
    EXPECT_NEAR(s.a0 + s.a1 + s.a2, 1.0 - s.b1 - s.b2, 1e-12);
    // The high-pass mirror: same magnitudes, alternating signs.
    const T_ChebyshevSectionCoeffs h = DSP_ChebyshevSection(2, 1, 0.25, 1, 0.0);
    EXPECT_NEAR(h.a0, s.a0, 1e-12);
    EXPECT_NEAR(h.a1, -s.a1, 1e-12);
    EXPECT_NEAR(h.b2, s.b2, 1e-12);
    EXPECT_EQ(DSP_Square(-3.0), 9.0);
}

// Black boxes are configured from the sound thread and the main thread at once: each side
// designs and reads the scratch under its lock and must read its own design.
TEST(ChebyshevScratchLock, ConcurrentDesignersReadTheirOwnDirectForm)
{
    auto designAndRead = [](double fc, int highPass, std::vector<double>* out) {
        const std::lock_guard<std::recursive_mutex> lock(DSP_ChebyshevScratch.Lock);
        DSP_DesignChebyshev(8, fc, highPass, 1.0, nullptr);
        out->assign(DSP_ChebyshevScratch.A, DSP_ChebyshevScratch.A + 21);
        out->insert(out->end(), DSP_ChebyshevScratch.B, DSP_ChebyshevScratch.B + 21);
    };
    std::vector<double> expectedLow;
    std::vector<double> expectedHigh;
    designAndRead(0.1, 0, &expectedLow);
    designAndRead(0.3, 1, &expectedHigh);
    int mismatches[2] = {0, 0};
    auto worker = [&](double fc, int highPass, const std::vector<double>& expected, int* bad) {
        std::vector<double> got;
        T_DigitalFilter sections;
        for (int i = 0; i < 300; ++i) {
            designAndRead(fc, highPass, &got);
            if (got != expected) ++*bad;
            // Designs of sections alone take the same lock.
            DSP_DesignChebyshev(4, fc, highPass, 0.0, &sections);
        }
    };
    std::thread low(worker, 0.1, 0, std::cref(expectedLow), &mismatches[0]);
    std::thread high(worker, 0.3, 1, std::cref(expectedHigh), &mismatches[1]);
    low.join();
    high.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
}

// --- band-passes of the black boxes ---

constexpr double kRate = 48000.0;

double BandpassGain(const T_DigitalFilter& f, double hz) { return std::abs(SectionResponse(f, hz / kRate)); }

// Frequency of a section's resonance from its poles: A1 = -2 R cos(theta), A2 = R^2.
double ResonatorHz(const T_DigitalFilter& f, int section)
{
    const double r = std::sqrt(static_cast<double>(f.A[3 * section + 2]));
    const double cosTheta = -static_cast<double>(f.A[3 * section + 1]) / (2.0 * r);
    return std::acos(cosTheta) * kRate / (2.0 * kPi);
}

struct BandpassCase {
    const char* name;
    int type;
    int count;
};

class BandpassDesign : public ::testing::TestWithParam<BandpassCase> {};

TEST_P(BandpassDesign, ResonatorsAroundTheCentreWithGainNearOneThere)
{
    const BandpassCase& c = GetParam();
    T_DigitalFilter f = GarbageFilter(0.25F);
    ASSERT_EQ(DSP_DesignIIRFilter(1000.0, 100.0, kRate, c.type, &f), 1);
    EXPECT_EQ(f.CoeffCount, c.count);
    EXPECT_EQ(f.IsRecursive, 1);
    EXPECT_EQ(f.SectionOrder, 3);
    for (float s : f.State) ASSERT_EQ(s, 0.25F) << "the state is left as it was";
    // Every resonator lies within the band's neighbourhood, pairs geometrically around the
    // centre, and is stable.
    for (int s = 0; s < (c.count + 1) / 3; ++s) {
        const double hz = ResonatorHz(f, s);
        EXPECT_GT(hz, 800.0) << s;
        EXPECT_LT(hz, 1250.0) << s;
        EXPECT_LT(f.A[3 * s + 2], 1.0F) << s;
        if (s % 2 == 1) {
            EXPECT_NEAR(hz * ResonatorHz(f, s - 1), 1000.0 * 1000.0, 1000.0 * 1000.0 * 0.001) << s;
        }
    }
    // Each resonator is scaled to gain 1 at the centre by its analogue response; the digital
    // resonators are a little narrower than their analogue models, so the cascade ends up
    // somewhat below 1 there (by 1.5 to 3.2 dB over the eight types).
    const double centre = BandpassGain(f, 1000.0);
    EXPECT_GT(Db(centre), -3.5);
    EXPECT_LT(Db(centre), 0.5);
    // Far outside the band the filter stops.
    EXPECT_LT(Db(BandpassGain(f, 500.0)), -40.0);
    EXPECT_LT(Db(BandpassGain(f, 2000.0)), -40.0);
    // Running the sections gives the same gain at the centre.
    EXPECT_NEAR(MeasuredGain(f, 1000.0 / kRate, 96000), centre, 0.01 * centre);
}

INSTANTIATE_TEST_SUITE_P(
    Types, BandpassDesign,
    ::testing::Values(BandpassCase{"Bessel10", DSP_BANDPASS_BESSEL_10, 29},
                      BandpassCase{"Butterworth10", DSP_BANDPASS_BUTTERWORTH_10, 29},
                      BandpassCase{"Chebyshev8Tenth", DSP_BANDPASS_CHEBYSHEV_8_01DB, 23},
                      BandpassCase{"Chebyshev8One", DSP_BANDPASS_CHEBYSHEV_8_1DB, 23},
                      BandpassCase{"LinearPhase10", DSP_BANDPASS_LINEAR_PHASE_10, 29},
                      BandpassCase{"NoMenuEntry5", DSP_BANDPASS_LINEAR_PHASE_10_B, 29},
                      BandpassCase{"Gaussian6dB", DSP_BANDPASS_GAUSSIAN_6DB_10, 29},
                      BandpassCase{"Gaussian12dB", DSP_BANDPASS_GAUSSIAN_12DB_10, 29}),
    [](const ::testing::TestParamInfo<BandpassCase>& info) { return std::string(info.param.name); });

TEST(BandpassDesigner, ButterworthFirstThreePairsResonateBetween965And1036Hz)
{
    T_DigitalFilter f = GarbageFilter();
    ASSERT_EQ(DSP_DesignIIRFilter(1000.0, 100.0, kRate, DSP_BANDPASS_BUTTERWORTH_10, &f), 1);
    for (int s = 0; s < 6; ++s) {
        EXPECT_GT(ResonatorHz(f, s), 964.5) << s;
        EXPECT_LT(ResonatorHz(f, s), 1036.5) << s;
    }
    // Its band edges: about 3 dB below the centre 50 Hz either side, steep beyond.
    const double centre = Db(BandpassGain(f, 1000.0));
    EXPECT_NEAR(centre, 0.0, 2.5);
    EXPECT_NEAR(Db(BandpassGain(f, 951.0)) - centre, -3.0, 1.5);
    EXPECT_NEAR(Db(BandpassGain(f, 1051.0)) - centre, -3.0, 1.5);
    EXPECT_LT(Db(BandpassGain(f, 900.0)), -30.0);
    EXPECT_LT(Db(BandpassGain(f, 1110.0)), -30.0);
}

TEST(BandpassDesigner, BandwidthWiderThanTheCentreStillDesigns)
{
    T_DigitalFilter f = GarbageFilter();
    ASSERT_EQ(DSP_DesignIIRFilter(1000.0, 1500.0, kRate, DSP_BANDPASS_BUTTERWORTH_10, &f), 1);
    double lowest = 1e9;
    for (int s = 0; s < 10; ++s) {
        const double hz = ResonatorHz(f, s);
        EXPECT_TRUE(std::isfinite(hz)) << s;
        lowest = std::min(lowest, hz);
    }
    EXPECT_LT(lowest, 600.0) << "the lower resonators lie far below the centre";
    EXPECT_NEAR(Db(BandpassGain(f, 1000.0)), 0.0, 3.0);
}

struct BandpassErrorCase {
    const char* name;
    double centre;
    double bandwidth;
    double rate;
    int type;
    int result;
};

class BandpassErrors : public ::testing::TestWithParam<BandpassErrorCase> {};

TEST_P(BandpassErrors, RefusedBeforeAnythingIsWritten)
{
    const BandpassErrorCase& c = GetParam();
    T_DigitalFilter f = GarbageFilter();
    const T_DigitalFilter before = f;
    EXPECT_EQ(DSP_DesignIIRFilter(c.centre, c.bandwidth, c.rate, c.type, &f), c.result);
    EXPECT_EQ(std::memcmp(&f, &before, sizeof f), 0);
}

const double kNaN = std::nan("");

INSTANTIATE_TEST_SUITE_P(
    Arguments, BandpassErrors,
    ::testing::Values(BandpassErrorCase{"ZeroBandwidth", 1000, 0, kRate, 1, -1},
                      BandpassErrorCase{"NegativeBandwidth", 1000, -100, kRate, 1, -1},
                      BandpassErrorCase{"NaNBandwidth", 1000, kNaN, kRate, 1, -1},
                      BandpassErrorCase{"InfiniteBandwidth", 1000, HUGE_VAL, kRate, 1, -1},
                      BandpassErrorCase{"ZeroRate", 1000, 100, 0, 1, -1},
                      BandpassErrorCase{"NegativeRate", 1000, 100, -48000, 1, -1},
                      BandpassErrorCase{"NaNRate", 1000, 100, kNaN, 1, -1},
                      BandpassErrorCase{"ZeroCentre", 0, 100, kRate, 1, -2},
                      BandpassErrorCase{"NegativeCentre", -1000, 100, kRate, 1, -2},
                      BandpassErrorCase{"NaNCentre", kNaN, 100, kRate, 1, -2},
                      BandpassErrorCase{"TypeEight", 1000, 100, kRate, 8, -4},
                      BandpassErrorCase{"TypeMinusOne", 1000, 100, kRate, -1, -4}),
    [](const ::testing::TestParamInfo<BandpassErrorCase>& info) { return std::string(info.param.name); });

TEST(BandpassDesigner, NoFilterIsAnUnknownType)
{
    EXPECT_EQ(DSP_DesignIIRFilter(1000.0, 100.0, kRate, 1, nullptr), DSP_IIR_UNKNOWN_TYPE);
}

TEST(BandpassDesigner, RelativeBandwidthBelowRoundingFailsAfterTheHeader)
{
    // Centre over bandwidth 1e9: a pole pair's two resonators coincide in rounding (which
    // pair first depends on the rounding).
    T_DigitalFilter f = GarbageFilter();
    EXPECT_EQ(DSP_DesignIIRFilter(1e9, 1.0, kRate, DSP_BANDPASS_BESSEL_10, &f), DSP_IIR_TOO_NARROW);
    EXPECT_EQ(f.CoeffCount, 29);
    EXPECT_EQ(f.IsRecursive, 1);
    EXPECT_EQ(f.SectionOrder, 3);
    // Whole pairs before the failing one are replaced; from the failing pair on, every
    // slot keeps its old value.
    int replaced = 0;
    while (replaced < 43 && f.B[3 * replaced] != 0.375F) ++replaced;
    EXPECT_EQ(replaced % 2, 0);
    EXPECT_LT(replaced, 10);
    for (int i = 3 * replaced; i <= DSP_FILTER_MAX_COEFFS; ++i) {
        ASSERT_EQ(f.B[i], 0.375F) << i;
        ASSERT_EQ(f.A[i], 0.375F) << i;
    }
    // An infinite centre ends the same way rather than in coefficients that are not numbers.
    T_DigitalFilter g = GarbageFilter();
    EXPECT_EQ(DSP_DesignIIRFilter(HUGE_VAL, 100.0, kRate, DSP_BANDPASS_BUTTERWORTH_10, &g), DSP_IIR_TOO_NARROW);
}

// --- sox's filters on the same tones ---

// Gain of a sox effect chain for a tone, from sox's own output with and without the effect.
double SoxGain(const std::vector<std::string>& effect, double hz, const test_support::TempDir& dir)
{
    auto rms = [&](const std::vector<std::string>& extra) {
        const std::string path = dir.file("tone.f32");
        std::vector<std::string> args = {"sox", "-D", "-n", "-r", "48000", "-c", "1", "-e", "floating-point",
                                         "-b", "32", "-t", "raw", path, "synth", "2", "sine",
                                         std::to_string(hz), "vol", "0.5"};
        args.insert(args.end(), extra.begin(), extra.end());
        if (media_test::RunTool(args).exitCode != 0) return -1.0;
        const std::string bytes = test_support::ReadFile(path);
        const size_t count = bytes.size() / sizeof(float);
        std::vector<float> v(count);
        std::memcpy(v.data(), bytes.data(), count * sizeof(float));
        double sum = 0.0;
        // The second half, well after the filter has settled.
        for (size_t i = count / 2; i < count; ++i) sum += static_cast<double>(v[i]) * v[i];
        return std::sqrt(sum / static_cast<double>(count - count / 2));
    };
    const double plain = rms({});
    const double filtered = rms(effect);
    return plain > 0.0 && filtered >= 0.0 ? filtered / plain : -1.0;
}

TEST(RecursiveDesignAgainstSox, TwoPoleButterworthMatchesSoxsDefaultBiquads)
{
    if (!media_test::HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
    const test_support::TempDir dir;
    // sox's two-pole high- and low-pass with its default Q of 0.707 are the same bilinear
    // Butterworth filters.
    for (int highPass : {1, 0}) {
        T_DigitalFilter f = GarbageFilter();
        DSP_DesignChebyshev(2, 2400.0 / kRate, highPass, 0.0, &f);
        const std::vector<std::string> effect = {highPass != 0 ? "highpass" : "lowpass", "2400"};
        for (double hz : {300.0, 1200.0, 2400.0, 4800.0, 12000.0}) {
            const double sox = SoxGain(effect, hz, dir);
            ASSERT_GT(sox, 0.0) << "sox failed";
            EXPECT_NEAR(Db(MeasuredGain(f, hz / kRate)), Db(sox), 0.2) << effect[0] << " " << hz << " Hz";
        }
    }
}

TEST(RecursiveDesignAgainstSox, SteeperDesignsPassAndStopWhereSoxDoes)
{
    if (!media_test::HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
    const test_support::TempDir dir;
    // A six-pole 1 % Chebyshev high-pass against sox's high-pass at the same corner.
    T_DigitalFilter high = GarbageFilter();
    DSP_DesignChebyshev(6, 2400.0 / kRate, 1, 1.0, &high);
    EXPECT_GT(SoxGain({"highpass", "2400"}, 8000.0, dir), 0.89);
    EXPECT_NEAR(MeasuredGain(high, 8000.0 / kRate), 1.0, 0.02);
    EXPECT_LT(SoxGain({"highpass", "2400"}, 500.0, dir), 0.1);
    EXPECT_LT(MeasuredGain(high, 500.0 / kRate), 0.001);
    // The black box's band-pass against sox's windowed-sinc band-pass of the same band.
    T_DigitalFilter band = GarbageFilter();
    ASSERT_EQ(DSP_DesignIIRFilter(1000.0, 100.0, kRate, DSP_BANDPASS_BUTTERWORTH_10, &band), 1);
    EXPECT_NEAR(Db(SoxGain({"sinc", "-t", "20", "950-1050"}, 1000.0, dir)), 0.0, 1.0);
    EXPECT_NEAR(Db(MeasuredGain(band, 1000.0 / kRate, 96000)), 0.0, 2.5);
    EXPECT_LT(Db(SoxGain({"sinc", "-t", "20", "950-1050"}, 3000.0, dir)), -40.0);
    EXPECT_LT(Db(MeasuredGain(band, 3000.0 / kRate, 96000)), -40.0);
}

}  // namespace

}  // namespace recursive_filter_design_test
