// The Parks-McClellan designer, judged from its taps alone: their amplitude response by a
// plain DFT must show the equiripple error that the alternation theorem demands, and a
// classic published design must come out with its taps, deviation and extremal frequencies.
#include "dsp/remez_fir_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "util/memory.h"

namespace remez_fir_design_test {

namespace {

constexpr long double kPiL = 3.141592653589793238462643383279502884L;

struct Band {
    double lower;
    double upper;
    double desired;
    double weight;
};

struct Design {
    int result = 0;
    std::vector<double> taps;
    std::string text;
};

Design DesignWith(int numtaps, const std::vector<Band>& bandList, int type)
{
    std::vector<double> edges;
    std::vector<double> desired;
    std::vector<double> weights;
    for (const Band& b : bandList) {
        edges.push_back(b.lower);
        edges.push_back(b.upper);
        desired.push_back(b.desired);
        weights.push_back(b.weight);
    }
    Design d;
    d.taps.assign(static_cast<size_t>(std::max(numtaps, 1)), 777.0);  // marks unwritten taps
    d.result = REMEZ_DesignFIR(d.taps.data(), numtaps, static_cast<int>(bandList.size()),
                               edges.data(), desired.data(), weights.data(), type);
    d.text = REMEZ_ErrorText;
    return d;
}

bool OddSymmetry(int type) { return type != REMEZ_BANDPASS; }

// The real amplitude of a linear-phase filter at frequency f (fraction of the sample rate):
// the plain DFT sum, turned back by the filter's delay of (n - 1) / 2 samples; what remains
// is real for even symmetry and imaginary for odd symmetry.
double Amplitude(const std::vector<double>& h, double f, bool odd)
{
    const auto n = static_cast<long double>(h.size());
    std::complex<long double> sum = 0.0L;
    for (size_t k = 0; k < h.size(); ++k) {
        const long double angle = -2.0L * kPiL * f * static_cast<long double>(k);
        sum += static_cast<long double>(h[k]) * std::polar(1.0L, angle);
    }
    sum *= std::polar(1.0L, 2.0L * kPiL * f * (n - 1.0L) / 2.0L);
    return static_cast<double>(odd ? -sum.imag() : sum.real());
}

struct ErrorPoint {
    double f;
    double e;
};

// Weighted error on a grid four times denser than the designer's, over the frequencies the
// design covers: odd-symmetry designs start one design step above DC (their amplitude is 0
// there) and odd-length ones stop one step below half the sample rate; differentiator
// weights fall with frequency.
std::vector<ErrorPoint> WeightedError(const Design& d, const std::vector<Band>& bands, int type)
{
    const int numtaps = static_cast<int>(d.taps.size());
    const bool odd = OddSymmetry(type);
    const int r = numtaps / 2 + (numtaps % 2 != 0 && !odd ? 1 : 0);
    const double step = 0.5 / (16.0 * r);
    std::vector<ErrorPoint> points;
    for (size_t b = 0; b < bands.size(); ++b) {
        double lower = bands[b].lower;
        double upper = bands[b].upper;
        if (odd && b == 0) lower = std::max(lower, step);
        if (odd && numtaps % 2 != 0) upper = std::min(upper, 0.5 - step);
        const int count = std::max(2, static_cast<int>((upper - lower) / (step / 4.0)) + 1);
        for (int i = 0; i < count; ++i) {
            const double f = lower + (upper - lower) * i / (count - 1);
            double weight = bands[b].weight;
            if (type == REMEZ_DIFFERENTIATOR && bands[b].desired > 0.0001) weight /= f;
            points.push_back({f, weight * (bands[b].desired - Amplitude(d.taps, f, odd))});
        }
    }
    return points;
}

double LargestMagnitude(const std::vector<ErrorPoint>& points)
{
    double largest = 0.0;
    for (const ErrorPoint& p : points) largest = std::max(largest, std::fabs(p.e));
    return largest;
}

// How many times the error reaches its largest magnitude (within the tolerance) with
// alternating sign, walking up in frequency.
int Alternations(const std::vector<ErrorPoint>& points, double tolerance)
{
    const double largest = LargestMagnitude(points);
    int count = 0;
    int lastSign = 0;
    for (const ErrorPoint& p : points) {
        if (std::fabs(p.e) < (1.0 - tolerance) * largest) continue;
        const int sign = p.e > 0.0 ? 1 : -1;
        if (sign != lastSign) ++count;
        lastSign = sign;
    }
    return count;
}

struct AlternationCase {
    const char* name;
    int numtaps;
    int type;
    std::vector<Band> bands;
};

class RemezAlternation : public ::testing::TestWithParam<AlternationCase> {};

// The optimum has at least r + 1 points of largest weighted error with alternating signs;
// a filter that is merely good (a windowed sinc, a design stopped early) has ripples of
// unequal height and fails the count.
TEST_P(RemezAlternation, WeightedErrorAlternatesAtLeastRPlusOneTimesWithEqualHeight)
{
    const AlternationCase& c = GetParam();
    const Design d = DesignWith(c.numtaps, c.bands, c.type);
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.text, "");
    const bool odd = OddSymmetry(c.type);
    const int r = c.numtaps / 2 + (c.numtaps % 2 != 0 && !odd ? 1 : 0);
    const std::vector<ErrorPoint> error = WeightedError(d, c.bands, c.type);
    EXPECT_GE(Alternations(error, 0.03), r + 1);
    // Linear phase: the taps are symmetric or antisymmetric.
    for (int k = 0; k < c.numtaps; ++k) {
        const double mirrored = d.taps[static_cast<size_t>(c.numtaps - 1 - k)];
        EXPECT_NEAR(d.taps[static_cast<size_t>(k)], odd ? -mirrored : mirrored, 1e-12) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Designs, RemezAlternation,
    ::testing::Values(
        AlternationCase{"LowPassEven64", 64, REMEZ_BANDPASS, {{0.0, 0.1, 1, 1}, {0.15, 0.5, 0, 1}}},
        AlternationCase{"LowPassOdd63", 63, REMEZ_BANDPASS, {{0.0, 0.1, 1, 1}, {0.15, 0.5, 0, 1}}},
        AlternationCase{"LowPassWeighted31", 31, REMEZ_BANDPASS, {{0.0, 0.2, 1, 1}, {0.3, 0.5, 0, 20}}},
        AlternationCase{"HighPassOdd41", 41, REMEZ_BANDPASS, {{0.0, 0.2, 0, 1}, {0.28, 0.5, 1, 1}}},
        AlternationCase{"BandPass32", 32, REMEZ_BANDPASS,
                        {{0.0, 0.1, 0, 10}, {0.2, 0.35, 1, 1}, {0.425, 0.5, 0, 10}}},
        AlternationCase{"BandStop45", 45, REMEZ_BANDPASS,
                        {{0.0, 0.15, 1, 1}, {0.22, 0.28, 0, 5}, {0.35, 0.5, 1, 1}}},
        AlternationCase{"HilbertOdd31", 31, REMEZ_HILBERT, {{0.05, 0.45, 1, 1}}},
        AlternationCase{"HilbertEven30", 30, REMEZ_HILBERT, {{0.05, 0.5, 1, 1}}},
        AlternationCase{"DifferentiatorEven32", 32, REMEZ_DIFFERENTIATOR, {{0.0, 0.5, 1, 1}}},
        AlternationCase{"DifferentiatorOdd33", 33, 2, {{0.0, 0.4, 1, 1}}},
        AlternationCase{"LowPass127", 127, REMEZ_BANDPASS, {{0.0, 0.2, 1, 1}, {0.22, 0.5, 0, 1}}}),
    [](const ::testing::TestParamInfo<AlternationCase>& info) { return std::string(info.param.name); });

// The first example of McClellan, Parks and Rabiner's design program (IEEE Trans. Audio
// Electroacoust., 1973): a 32-tap band-pass with stop bands weighted 10. Its printed
// impulse response h(1)..h(16), deviations and extremal frequencies.
const std::vector<Band> kPublishedBands = {{0.0, 0.1, 0, 10}, {0.2, 0.35, 1, 1}, {0.425, 0.5, 0, 10}};
const double kPublishedTaps[16] = {
    -0.5753406789E-02, 0.9902641177E-03, 0.7573357783E-02, -0.6514116656E-02,
    0.1396050397E-01,  0.2295166254E-02, -0.1999405399E-01, 0.7136960514E-02,
    -0.3965735435E-01, 0.1126007363E-01, 0.6623364240E-01, -0.1049720775E-01,
    0.8513614535E-01,  -0.1202498823E+00, -0.2967857718E+00, 0.3041091561E+00};
const double kPublishedExtremalFrequencies[17] = {
    0.0000000, 0.0273438, 0.0527344, 0.0761719, 0.0937500, 0.1000000, 0.2000000, 0.2195313, 0.2527344,
    0.2839844, 0.3132812, 0.3386719, 0.3500000, 0.4250000, 0.4328125, 0.4503906, 0.4796875};

TEST(RemezPublishedExample, TapsMatchThePrintedImpulseResponse)
{
    const Design d = DesignWith(32, kPublishedBands, REMEZ_BANDPASS);
    ASSERT_EQ(d.result, 1);
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(d.taps[static_cast<size_t>(k)], kPublishedTaps[k], 2e-6) << "h(" << k + 1 << ")";
        EXPECT_NEAR(d.taps[static_cast<size_t>(31 - k)], kPublishedTaps[k], 2e-6) << "h(" << 32 - k << ")";
    }
}

// The designer's grid: 16 points per extremal frequency over the half band (steps of 1/512
// for this example) from each band's lower edge, the last point of a band on its upper edge.
std::vector<ErrorPoint> PublishedGridError(const Design& d, int onlyBand = -1)
{
    std::vector<ErrorPoint> grid;
    for (size_t b = 0; b < kPublishedBands.size(); ++b) {
        if (onlyBand >= 0 && static_cast<int>(b) != onlyBand) continue;
        const Band& band = kPublishedBands[b];
        const int count = static_cast<int>((band.upper - band.lower) * 512.0 + 0.5);
        for (int i = 0; i < count; ++i) {
            const double f = i == count - 1 ? band.upper : band.lower + i / 512.0;
            grid.push_back({f, band.weight * (band.desired - Amplitude(d.taps, f, false))});
        }
    }
    return grid;
}

TEST(RemezPublishedExample, DeviationsMatchThePrintedOnes)
{
    const Design d = DesignWith(32, kPublishedBands, REMEZ_BANDPASS);
    ASSERT_EQ(d.result, 1);
    // Unweighted deviation per band on the grid: 0.00151311723 in the stop bands,
    // 0.01513117179 in the pass band.
    const double expected[3] = {0.00151311723, 0.01513117179, 0.00151311723};
    for (int b = 0; b < 3; ++b) {
        const double weight = kPublishedBands[static_cast<size_t>(b)].weight;
        EXPECT_NEAR(LargestMagnitude(PublishedGridError(d, b)) / weight, expected[b], expected[b] * 0.001)
            << "band " << b;
    }
}

// On the designer's grid, exactly the printed frequencies carry the largest
// weighted error, with alternating signs.
TEST(RemezPublishedExample, LargestErrorsSitAtThePrintedExtremalFrequencies)
{
    const Design d = DesignWith(32, kPublishedBands, REMEZ_BANDPASS);
    ASSERT_EQ(d.result, 1);
    const std::vector<ErrorPoint> grid = PublishedGridError(d);
    const double largest = LargestMagnitude(grid);
    EXPECT_NEAR(largest, 0.01513117179, 0.0002);
    std::vector<ErrorPoint> atLargest;
    for (const ErrorPoint& p : grid) {
        if (std::fabs(p.e) >= (1.0 - 0.001) * largest) atLargest.push_back(p);
    }
    ASSERT_EQ(atLargest.size(), 17u);
    for (size_t i = 0; i < atLargest.size(); ++i) {
        EXPECT_NEAR(atLargest[i].f, kPublishedExtremalFrequencies[i], 1e-6) << i;
        if (i > 0) {
            EXPECT_LT(atLargest[i].e * atLargest[i - 1].e, 0.0) << "signs alternate at " << i;
        }
    }
}

TEST(RemezDesign, EvenLengthBandPassHasAZeroAtHalfTheSampleRate)
{
    for (int numtaps : {16, 64, 100}) {
        const Design d = DesignWith(numtaps, {{0.0, 0.1, 1, 1}, {0.15, 0.5, 0, 1}}, REMEZ_BANDPASS);
        ASSERT_EQ(d.result, 1) << numtaps;
        EXPECT_NEAR(Amplitude(d.taps, 0.5, false), 0.0, 1e-12) << numtaps;
    }
}

TEST(RemezDesign, LowPassOfTheDigitalModesPassesAndStops)
{
    // The digital modes' kind of design: pass band from DC, stop band up to half the rate.
    const Design d = DesignWith(64, {{0.0, 0.1, 1, 1}, {0.15, 0.5, 0, 1}}, REMEZ_BANDPASS);
    ASSERT_EQ(d.result, 1);
    EXPECT_EQ(d.text, "");
    EXPECT_NEAR(Amplitude(d.taps, 0.0, false), 1.0, 0.01);
    EXPECT_NEAR(Amplitude(d.taps, 0.05, false), 1.0, 0.01);
    EXPECT_LT(std::fabs(Amplitude(d.taps, 0.2, false)), 0.01);
    EXPECT_LT(std::fabs(Amplitude(d.taps, 0.45, false)), 0.01);
}

struct GridCase {
    const char* name;
    int numtaps;
    int type;
    std::vector<Band> bands;
    int result;
    const char* text;
};

class RemezGridSize : public ::testing::TestWithParam<GridCase> {};

TEST_P(RemezGridSize, ResultAndTextFollowTheGridSize)
{
    const GridCase& c = GetParam();
    std::snprintf(REMEZ_ErrorText, sizeof REMEZ_ErrorText, "left over");
    const Design d = DesignWith(c.numtaps, c.bands, c.type);
    EXPECT_EQ(d.result, c.result);
    if (c.text != nullptr) {
        EXPECT_EQ(d.text, c.text);
    }
    if (c.result < 0) {
        for (double tap : d.taps) ASSERT_EQ(tap, 777.0) << "a failed design writes no tap";
    }
}

const std::vector<Band> kLowPass = {{0.0, 0.1, 1, 1}, {0.15, 0.5, 0, 1}};

INSTANTIATE_TEST_SUITE_P(
    Limits, RemezGridSize,
    ::testing::Values(
        // r = 32: 102 + 358 = 460 points.
        GridCase{"Taps64", 64, REMEZ_BANDPASS, kLowPass, 1, ""},
        // r = 151: 483 + 1691 = 2174 points.
        GridCase{"Taps301", 301, REMEZ_BANDPASS, kLowPass, -2,
                 "Suspiciously large gridsize. Results are invalid."},
        // r = 150: 960 + 1040 = 2000 points is the largest grid; 960 + 1041 is refused. (A
        // grid that large belongs to a filter whose ripple is near the limits of double
        // precision, so whether the exchange settles within its iterations is left open.)
        GridCase{"Exactly2000", 300, REMEZ_BANDPASS, {{0.0, 0.2, 1, 1}, {0.25, 0.4666, 0, 1}}, 1, nullptr},
        GridCase{"Just2001", 300, REMEZ_BANDPASS, {{0.0, 0.2, 1, 1}, {0.25, 0.4668, 0, 1}}, -2,
                 "Suspiciously large gridsize. Results are invalid."},
        GridCase{"ZeroWidthBands", 64, REMEZ_BANDPASS, {{0.1, 0.1, 1, 1}, {0.3, 0.3, 0, 1}}, -1,
                 "Suspiciously small gridsize (0). Results may be invalid."},
        GridCase{"ZeroWidthHilbert", 31, REMEZ_HILBERT, {{0.2, 0.2, 1, 1}}, -1,
                 "Suspiciously small gridsize (0). Results may be invalid."},
        // One point for two bands.
        GridCase{"OnePointTwoBands", 16, REMEZ_BANDPASS, {{0.1, 0.1, 1, 1}, {0.3, 0.303, 0, 1}}, -1,
                 "Suspiciously small gridsize (1). Results may be invalid."},
        // Ten points cannot hold the 33 extremal frequencies of 64 taps.
        GridCase{"FewerPointsThanExtrema", 64, REMEZ_BANDPASS, {{0.0, 0.01, 1, 1}}, -1,
                 "Suspiciously small gridsize (10). Results may be invalid."},
        GridCase{"NoTaps", 0, REMEZ_BANDPASS, kLowPass, -1,
                 "Suspiciously small gridsize (0). Results may be invalid."},
        GridCase{"NegativeTaps", -5, REMEZ_BANDPASS, kLowPass, -1,
                 "Suspiciously small gridsize (0). Results may be invalid."},
        GridCase{"NoBands", 32, REMEZ_BANDPASS, {}, -1,
                 "Suspiciously small gridsize (0). Results may be invalid."},
        GridCase{"NotANumberEdge", 32, REMEZ_BANDPASS, {{0.0, std::nan(""), 1, 1}}, -2,
                 "Suspiciously large gridsize. Results are invalid."},
        GridCase{"HugeEdge", 32, REMEZ_BANDPASS, {{0.0, 1e300, 1, 1}}, -2,
                 "Suspiciously large gridsize. Results are invalid."}),
    [](const ::testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

TEST(RemezDesign, MissingArraysAreARefusedGrid)
{
    double taps[8] = {};
    const double bands[2] = {0.0, 0.5};
    const double one[1] = {1.0};
    EXPECT_EQ(REMEZ_DesignFIR(nullptr, 8, 1, bands, one, one, REMEZ_BANDPASS), REMEZ_GRID_TOO_SMALL);
    EXPECT_EQ(REMEZ_DesignFIR(taps, 8, 1, nullptr, one, one, REMEZ_BANDPASS), REMEZ_GRID_TOO_SMALL);
    EXPECT_EQ(REMEZ_DesignFIR(taps, 8, 1, bands, nullptr, one, REMEZ_BANDPASS), REMEZ_GRID_TOO_SMALL);
    EXPECT_EQ(REMEZ_DesignFIR(taps, 8, 1, bands, one, nullptr, REMEZ_BANDPASS), REMEZ_GRID_TOO_SMALL);
}

TEST(RemezDesign, EndlessExchangeWarnsAndStillDesigns)
{
    // A weight that is not a number never lets the extremal errors agree.
    const Design d = DesignWith(32, {{0.0, 0.1, 1, std::nan("")}, {0.2, 0.5, 0, 1}}, REMEZ_BANDPASS);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.text, "Reached maximum iteration count. Results may be bad.");
    // The next good design empties the text.
    const Design good = DesignWith(32, kLowPass, REMEZ_BANDPASS);
    EXPECT_EQ(good.result, 1);
    EXPECT_EQ(good.text, "");
}

TEST(RemezDesign, WorkArraysAreFreedAfterEveryDesign)
{
    UTL_Init();
    const int32_t before = UTL_GetAllocatedBlockCount();
    DesignWith(64, kLowPass, REMEZ_BANDPASS);
    DesignWith(301, kLowPass, REMEZ_BANDPASS);
    DesignWith(64, {{0.0, 0.01, 1, 1}}, REMEZ_BANDPASS);
    EXPECT_EQ(UTL_GetAllocatedBlockCount(), before);
    EXPECT_EQ(UTL_CheckMemoryBlocks(), 1);
}

TEST(RemezDesign, FullBlockTableFailsTheDesignWithATextAndNoTaps)
{
    UTL_Init();
    std::vector<void*> blocks;
    blocks.reserve(UTL_MEMORY_TABLE_SIZE);
    for (void* p = UTL_NamedMalloc("filler", 1); p != nullptr; p = UTL_NamedMalloc("filler", 1)) {
        blocks.push_back(p);
    }
    const Design full = DesignWith(64, kLowPass, REMEZ_BANDPASS);
    for (void* p : blocks) UTL_free(p);
    EXPECT_EQ(full.result, REMEZ_OUT_OF_MEMORY);
    EXPECT_EQ(full.text, "Not enough memory for the design's work arrays.");
    for (double tap : full.taps) ASSERT_EQ(tap, 777.0);

    // Room again: the same design works.
    const Design again = DesignWith(64, kLowPass, REMEZ_BANDPASS);
    EXPECT_EQ(again.result, 1);
    EXPECT_EQ(again.text, "");
}

TEST(RemezDesign, CallersBandArraysAreLeftAlone)
{
    // Odd symmetry moves the first edge off DC inside the designer, never in the caller's array.
    double taps[31];
    const double bands[2] = {0.0, 0.45};
    const double desired[1] = {1.0};
    const double weights[1] = {1.0};
    ASSERT_EQ(REMEZ_DesignFIR(taps, 31, 1, bands, desired, weights, REMEZ_HILBERT), 1);
    EXPECT_EQ(bands[0], 0.0);
}

}  // namespace

}  // namespace remez_fir_design_test
