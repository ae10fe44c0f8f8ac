// The modulation block: FM and phase discriminators on real and I/Q carriers, the envelope
// detector, the three modulators, the Weaver frequency shifter by spectrum peak, the
// direct-form low-pass and its overflow guard, de-emphasis, and chunks without a usable rate.
#include "dsp/am_fm_demodulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "config/blackbox_settings.h"
#include "dsp/fft_wrappers.h"

// The black box hands its settings' codes over unchanged.
static_assert(AMFM_MODE_OFF == CFG_BB_DEMOD_OFF);
static_assert(AMFM_MODE_AM_DEMOD == CFG_BB_DEMOD_AM);
static_assert(AMFM_MODE_FM_DEMOD == CFG_BB_DEMOD_FM);
static_assert(AMFM_MODE_PHASE_DEMOD == CFG_BB_DEMOD_PHASE);
static_assert(AMFM_MODE_AM_MOD == CFG_BB_MOD_AM);
static_assert(AMFM_MODE_FM_MOD == CFG_BB_MOD_FM);
static_assert(AMFM_MODE_PHASE_MOD == CFG_BB_MOD_PHASE);
static_assert(AMFM_MODE_FREQ_SHIFT == CFG_BB_FREQUENCY_SHIFTER);
// The option bits are passed on like the mode codes, so they have to agree too.
static_assert(AMFM_OPT_AFC == CFG_BB_DEMOD_AFC);
static_assert(AMFM_OPT_BYPASS_DISCRIMINATOR == CFG_BB_DEMOD_BYPASS_DISCRIMINATOR);

namespace am_fm_demodulator_test {

namespace {

// Tone, AmplitudeAt and PeakFrequency all count in this rate. Passing another rate to RunBlock
// changes what the chunk claims, not the signal itself.
constexpr double kRate = 48000.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The angle is computed from the sample index and not summed up, so long signals gather no phase
// error. With sine set, the same arguments give the quadrature partner of the cosine.
std::vector<float> Tone(double hz, int n, double amplitude = 1.0, double phase = 0.0, bool sine = false)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double a = kTwoPi * hz * i / kRate + phase;
        v[static_cast<size_t>(i)] = static_cast<float>(amplitude * (sine ? std::sin(a) : std::cos(a)));
    }
    return v;
}

// The defaults are filled in first, so they cannot overwrite the rate and the count set after
// them.
T_ChunkInfo Chunk(double rate, int n)
{
    T_ChunkInfo info{};
    ChunkInfo_Init(&info);
    info.PrecSamplingRate = rate;
    info.NrOfSamplePoints = n;
    return info;
}

// Runs the whole signal through in chunks of 1024 at the given rate; returns the output.
std::vector<float> RunBlock(CAmFmDeModulator& block, const std::vector<float>& in,
                       const std::vector<float>* quadrature = nullptr, double rate = kRate,
                       int* failedChunks = nullptr)
{
    std::vector<float> out(in.size());
    for (size_t pos = 0; pos < in.size(); pos += 1024) {
        // The last chunk takes what is left: 3000 samples go through as 1024, 1024 and 952. Filter
        // and oscillator state has to carry over between the calls.
        const int n = static_cast<int>(std::min<size_t>(1024, in.size() - pos));
        const T_ChunkInfo info = Chunk(rate, n);
        const int r = block.ProcessSamples(in.data() + pos, quadrature != nullptr ? quadrature->data() + pos : nullptr,
                                           out.data() + pos, &info);
        // Failed chunks are counted only for a caller that passes a counter; the other tests rely
        // on the output alone.
        if (r != 1 && failedChunks != nullptr) ++*failedChunks;
    }
    return out;
}

// |DFT| of the signal at one frequency, normalised to the amplitude of a sinusoid.
double AmplitudeAt(const std::vector<float>& x, size_t from, double hz)
{
    double re = 0.0;
    double im = 0.0;
    // Leaving out the first samples skips the settling of the filters. The angle restarts at 0
    // there, which turns the phase but not the magnitude. The caller must keep from below the
    // size, or the unsigned difference wraps or the division is by 0.
    const size_t n = x.size() - from;
    for (size_t i = 0; i < n; ++i) {
        const double a = kTwoPi * hz * static_cast<double>(i) / kRate;
        re += x[from + i] * std::cos(a);
        im -= x[from + i] * std::sin(a);
    }
    // A sinusoid of amplitude A sums to A n / 2 over whole periods, hence the factor 2 / n. Over a
    // broken period the result is only close.
    return 2.0 * std::hypot(re, im) / static_cast<double>(n);
}

// Frequency of the strongest bin of a Hann-windowed 16,384-point transform, refined by a
// parabola through the three bins around it.
double PeakFrequency(const std::vector<float>& x, size_t from)
{
    // One bin is 48000 / 16384 = 2.93 Hz wide, too coarse for the 0.5 Hz the tests allow without
    // the refinement below. The signal must hold at least from + 16384 samples.
    constexpr int kN = 16384;
    std::vector<float> re(kN);
    std::vector<float> im(kN, 0.0F);
    for (int i = 0; i < kN; ++i) {
        const double w = 0.5 * (1.0 - std::cos(kTwoPi * i / kN));
        re[static_cast<size_t>(i)] = static_cast<float>(w * x[from + static_cast<size_t>(i)]);
    }
    // The transform works in place, so re and im hold the spectrum from here on.
    DSP_FFT(kN, re.data(), im.data());
    // The input is real, so the upper half of the spectrum would only mirror the lower one.
    std::vector<double> mag(kN / 2);
    for (int k = 0; k < kN / 2; ++k) mag[static_cast<size_t>(k)] = std::hypot(re[static_cast<size_t>(k)], im[static_cast<size_t>(k)]);
    // The first and last bins are left out of the search, so the peak has a neighbour on both
    // sides for the parabola.
    const auto peak = static_cast<int>(std::max_element(mag.begin() + 1, mag.end() - 1) - mag.begin());
    const double l = std::log(mag[static_cast<size_t>(peak - 1)]);
    const double c = std::log(mag[static_cast<size_t>(peak)]);
    const double r = std::log(mag[static_cast<size_t>(peak + 1)]);
    // Vertex of the parabola through the three logarithms, in bins from the peak. It leans to the
    // stronger neighbour: l = 1, c = 3, r = 2 gives 0.5 x (-1) / (-3) = +0.17.
    const double delta = 0.5 * (l - r) / (l - 2.0 * c + r);
    return (peak + delta) * kRate / kN;
}

// Init has to return 1 even for unknown modes and a rate of 0, which tests below pass in. An
// EXPECT does not stop the test, so the block is returned in either case.
std::unique_ptr<CAmFmDeModulator> Make(int mode, int options, double fc, double bw, double fact = 1.0,
                                       double carrier = 1.0, double rate = kRate)
{
    auto block = std::make_unique<CAmFmDeModulator>();
    EXPECT_EQ(block->Init(mode, options, rate, fc, bw, fact, carrier), 1);
    return block;
}

TEST(AmFmDemodulator, ModeTextsAndUnknownModes)
{
    const char* captions[] = {"Modulator/Demodulator [off]", "AM demodulator", "FM demodulator", "Phase demodulator",
                              "AM modulator", "FM modulator", "Phase modulator", "Frequency shifter"};
    const char* shorts[] = {"OFF", "ampl-dem", "freq-dem", "phase-dem", "ampl-mod", "freq-mod", "phase-mod", "FR-shift"};
    // The codes 0 to 7 index both tables; 8 and -1 lie just outside and fall back to the texts of
    // the off mode.
    for (int m = 0; m < 8; ++m) {
        EXPECT_STREQ(AMFM_GetModeCaption(m), captions[m]);
        EXPECT_STREQ(AMFM_GetModeShortText(m), shorts[m]);
    }
    EXPECT_STREQ(AMFM_GetModeShortText(8), "OFF");
    EXPECT_STREQ(AMFM_GetModeCaption(-1), "Modulator/Demodulator [off]");
}

TEST(AmFmDemodulator, OffAndUnknownModesCopyTheInput)
{
    const std::vector<float> in = Tone(440.0, 3000, 0.7);
    // 0 is the off mode, the other three lie outside 0 to 7. The copy has to be exact, so the
    // vectors are compared without a tolerance.
    for (int mode : {0, 8, -3, 1000}) {
        auto block = Make(mode, 0, 1000.0, 3000.0);
        EXPECT_EQ(RunBlock(*block, in), in) << "mode " << mode;
        std::vector<float> inPlace = in;
        const T_ChunkInfo info = Chunk(kRate, 3000);
        // Input and output are the same buffer here, and all 3000 samples go through in a single
        // chunk.
        EXPECT_EQ(block->ProcessSamples(inPlace.data(), nullptr, inPlace.data(), &info), 1);
        EXPECT_EQ(inPlace, in);
    }
}

// One carrier for the discriminator; iq chooses whether the quadrature signal is passed along or
// left null.
struct FmCase {
    const char* name;
    double offsetHz;  // carrier minus centre frequency
    bool iq;
};

class FmDiscriminator : public ::testing::TestWithParam<FmCase> {};

TEST_P(FmDiscriminator, GivesTheOffsetInCyclesPerSample)
{
    const FmCase& c = GetParam();
    const double fc = 10000.0;
    auto block = Make(AMFM_MODE_FM_DEMOD, 0, fc, 3000.0);
    const int n = 24000;
    const std::vector<float> in = Tone(fc + c.offsetHz, n, 0.5);
    const std::vector<float> q = Tone(fc + c.offsetHz, n, 0.5, 0.0, true);
    const std::vector<float> out = RunBlock(*block, in, c.iq ? &q : nullptr);
    // The expected value is a fraction of the rate: 1000 / 48000 = 0.0208 and -500 / 48000 =
    // -0.0104. The tone's amplitude of 0.5 does not enter.
    const double expected = c.offsetHz / kRate;
    // The first 12,000 samples, a quarter of a second, are left for the low-pass to settle.
    for (int i = n / 2; i < n; ++i) {
        ASSERT_NEAR(out[static_cast<size_t>(i)], expected, 2e-4) << "sample " << i;
    }
}

// The case name becomes part of the test name, so it may hold letters and digits but no spaces.
INSTANTIATE_TEST_SUITE_P(
    Carriers, FmDiscriminator,
    ::testing::Values(FmCase{"AtCentre", 0.0, false}, FmCase{"OneKhzAbove", 1000.0, false},
                      FmCase{"OneKhzAboveIq", 1000.0, true}, FmCase{"FiveHundredBelow", -500.0, false},
                      FmCase{"FiveHundredBelowIq", -500.0, true}),
    [](const ::testing::TestParamInfo<FmCase>& info) { return std::string(info.param.name); });

TEST(AmFmDemodulator, OneKilohertzAboveTheCentreReads0Point0208)
{
    auto block = Make(AMFM_MODE_FM_DEMOD, 0, 5000.0, 2500.0);
    // The amplitude is 1000 where the cases above use 0.5; the same reading of 1000 / 48000 shows
    // that the level drops out.
    const std::vector<float> out = RunBlock(*block, Tone(6000.0, 9600, 1000.0));
    EXPECT_NEAR(out.back(), 0.0208, 0.0001);
}

TEST(AmFmDemodulator, AfcOptionChangesNothing)
{
    auto plain = Make(AMFM_MODE_FM_DEMOD, 0, 8000.0, 2000.0);
    auto afc = Make(AMFM_MODE_FM_DEMOD, AMFM_OPT_AFC, 8000.0, 2000.0);
    const std::vector<float> in = Tone(8300.0, 9000, 0.3);
    // The two outputs must agree bit for bit, and the option must still be reported back although
    // it has no effect.
    EXPECT_EQ(RunBlock(*plain, in), RunBlock(*afc, in));
    EXPECT_EQ(afc->GetOptions(), AMFM_OPT_AFC);
}

TEST(AmFmDemodulator, PhaseDemodulatorRampsAndJumpsOnlyPast540Degrees)
{
    const double fc = 6000.0;
    const double offset = 10.0;  // 0.075 degrees per sample
    auto block = Make(AMFM_MODE_PHASE_DEMOD, 0, fc, 1000.0);
    const int n = 48000;
    const std::vector<float> out = RunBlock(*block, Tone(fc + offset, n, 0.8));
    // The real tone is 10 Hz above the centre, so the phase gains 360 x 10 / 48000 = 0.075 degrees
    // with each sample.
    const double step = 360.0 * offset / kRate;
    int jumps = 0;
    for (int i = 4000; i < n; ++i) {
        const double v = out[static_cast<size_t>(i)];
        const double prev = out[static_cast<size_t>(i - 1)];
        ASSERT_LE(std::fabs(v), 540.0 + 1e-3);
        const double d = v - prev;
        // A normal step is +0.075 and a jump about -359.9, so any limit well between them tells
        // the two apart.
        if (d < -180.0) {
            ++jumps;
            EXPECT_NEAR(d, step - 360.0, 3e-3) << "sample " << i;
            // The phase may jump only when the next step would have passed 540: from just under
            // 540 it goes to just over 180, not to 0 or -180.
            EXPECT_GT(prev + step, 540.0 - 1e-3) << "sample " << i;
        } else {
            ASSERT_NEAR(d, step, 3e-3) << "sample " << i;
        }
    }
    // 3,600 degrees per second: about ten jumps of 360 in the 0.92 s looked at.
    EXPECT_GE(jumps, 8);
    // 44,000 samples turn the phase by 3,300 degrees, or 9.2 jumps; the bounds leave room for
    // where the first one falls.
    EXPECT_LE(jumps, 10);
}

TEST(AmFmDemodulator, BypassGivesTheFilteredInPhaseBranch)
{
    const double fc = 3000.0;
    auto block = Make(AMFM_MODE_FM_DEMOD, AMFM_OPT_BYPASS_DISCRIMINATOR, fc, 1000.0);
    const std::vector<float> out = RunBlock(*block, Tone(fc, 12000, 0.6));
    // cos(w n) mixed with cos(w (n + 1)) (the oscillator steps before it is read): the
    // low-pass leaves 0.5 A cos(w).
    const double expected = 0.5 * 0.6 * std::cos(kTwoPi * fc / kRate);
    // At 3000 Hz one sample is 22.5 degrees, so the level is 0.3 x 0.924 = 0.277. The first 8000
    // samples are left to the filter's settling.
    for (size_t i = 8000; i < out.size(); ++i) ASSERT_NEAR(out[i], expected, 3e-3) << i;
}

TEST(AmFmDemodulator, AmDemodulatorFollowsTheEnvelope)
{
    auto block = Make(AMFM_MODE_AM_DEMOD, 0, 0.0, 3000.0);
    const int n = 48000;
    std::vector<float> in(static_cast<size_t>(n));
    const double a = 0.4;
    for (int i = 0; i < n; ++i) {
        // The envelope swings between 0.2 and 0.6 at 200 Hz, which is 240 samples per period.
        const double envelope = a * (1.0 + 0.5 * std::sin(kTwoPi * 200.0 * i / kRate));
        in[static_cast<size_t>(i)] = static_cast<float>(envelope * std::cos(kTwoPi * 10000.0 * i / kRate));
    }
    const std::vector<float> out = RunBlock(*block, in);
    // Full-wave rectified: the mean of |cos| is 2/pi of the envelope.
    const size_t from = 4800;  // 0.9 s, 180 whole periods of the envelope
    // With a = 0.4 the mean should be 0.637 x 0.4 = 0.255 and the 200 Hz part half of that, 0.127.
    // Whole periods in the range keep the one from leaking into the other.
    double mean = 0.0;
    for (size_t i = from; i < out.size(); ++i) mean += out[i];
    mean /= static_cast<double>(out.size() - from);
    EXPECT_NEAR(mean, 2.0 / std::numbers::pi * a, 0.005);
    EXPECT_NEAR(AmplitudeAt(out, from, 200.0), 2.0 / std::numbers::pi * a * 0.5, 0.01);
    // The carrier and its harmonics are gone.
    EXPECT_LT(AmplitudeAt(out, from, 20000.0), 0.01);
}

TEST(AmFmDemodulator, AmDemodulatorIgnoresTheQuadratureInput)
{
    auto a = Make(AMFM_MODE_AM_DEMOD, 0, 0.0, 5000.0);
    auto b = Make(AMFM_MODE_AM_DEMOD, 0, 0.0, 5000.0);
    const std::vector<float> in = Tone(7000.0, 5000, 0.9);
    // The quadrature tone has nothing to do with the input, so any use of it would break the exact
    // comparison.
    const std::vector<float> q = Tone(123.0, 5000, 0.9);
    EXPECT_EQ(RunBlock(*a, in), RunBlock(*b, in, &q));
}

TEST(AmFmDemodulator, ZeroBandwidthAndZeroRateGiveTheLowestCutOff)
{
    // The envelope detector's low-pass is designed at 0.05 of the rate for a bandwidth of 0,
    // and at a rate of 0 as for a rate of 1 (a bandwidth of 0 then still gives 0.05).
    T_AmFmLowpass reference{};
    // The same low-pass is built directly as the yardstick, with 22 requested coefficients.
    AMFM_DesignLowpass(0.05, 22, &reference);
    std::vector<float> in = Tone(3000.0, 4000, 0.5);
    std::vector<float> expected(in.size());
    for (size_t i = 0; i < in.size(); ++i) expected[i] = std::fabs(in[i]);
    // The reference runs in one call, the block in chunks of 1024. Exact equality therefore also
    // shows that the filter state passes from chunk to chunk without a seam.
    ASSERT_TRUE(AMFM_RunLowpass(expected.data(), expected.data(), static_cast<int>(expected.size()), &reference));

    auto zeroBandwidth = Make(AMFM_MODE_AM_DEMOD, 0, 0.0, 0.0);
    EXPECT_EQ(RunBlock(*zeroBandwidth, in), expected);
    // Init gets the rate 0 while the chunks still carry 48000; the equal output shows that the
    // low-pass keeps the design made in Init.
    auto zeroRate = Make(AMFM_MODE_AM_DEMOD, 0, 0.0, 0.0, 1.0, 1.0, 0.0);
    EXPECT_EQ(zeroRate->GetOscillator().Increment, 0.0);
    EXPECT_EQ(RunBlock(*zeroRate, in), expected);
    // A bandwidth of 0.04 at a rate of 1 ends up with the same filter as 0.05, so 0.05 is a lower
    // limit and not just the value for 0.
    auto rateOne = Make(AMFM_MODE_AM_DEMOD, 0, 0.0, 0.04, 1.0, 1.0, 1.0);
    EXPECT_EQ(RunBlock(*rateOne, in), expected);
}

TEST(AmFmDemodulator, AmModulatorScalesTheCarrier)
{
    const double fc = 2400.0;  // 20 samples per cycle
    auto block = Make(AMFM_MODE_AM_MOD, 0, fc, 0.0, 2.0, 0.5);
    std::vector<float> in(4800, 100.0F);
    const std::vector<float> out = RunBlock(*block, in);
    // The input is scaled by the factor and the carrier level by full scale: 200 + 16383.5 =
    // 16583.5.
    const double amplitude = 100.0 * 2.0 + 0.5 * 32767.0;
    for (size_t i = 0; i < out.size(); ++i) {
        // Sample i is read after i + 1 oscillator steps.
        ASSERT_NEAR(out[i], amplitude * std::cos(kTwoPi * fc * static_cast<double>(i + 1) / kRate), 0.01 * amplitude) << i;
    }
    // 4800 samples are 240 whole cycles, so the amplitude can be held to a tighter limit than the
    // single samples.
    EXPECT_NEAR(AmplitudeAt(out, 0, fc), amplitude, 1e-3 * amplitude);
}

TEST(AmFmDemodulator, FmModulatorDeviatesByHalfTheBandwidthPerUnit)
{
    auto block = Make(AMFM_MODE_FM_MOD, 0, 3000.0, 2000.0, 1.0, 0.25);
    std::vector<float> in(32768, 0.5F);  // 3000 + 0.5 x 1 x 2000 / 2 = 3500 Hz
    const std::vector<float> out = RunBlock(*block, in);
    // The peak is looked for past the first 1000 samples, and 0.5 Hz is about a sixth of a bin.
    EXPECT_NEAR(PeakFrequency(out, 1000), 3500.0, 0.5);
    // The input changes the frequency and not the level: the carrier stays at 0.25 x 32767 = 8192.
    EXPECT_NEAR(AmplitudeAt(out, 0, 3500.0), 0.25 * 32767.0, 0.01 * 0.25 * 32767.0);
}

TEST(AmFmDemodulator, FmModulatorHoldsThePhaseForNegativeFrequencies)
{
    auto block = Make(AMFM_MODE_FM_MOD, 0, 1000.0, 1000.0, 1.0, 1.0);
    std::vector<float> in(3000, 0.0F);
    std::fill(in.begin() + 1000, in.end(), -10.0F);  // 1000 - 5000 Hz
    const std::vector<float> out = RunBlock(*block, in);
    // A frequency below 0 does not turn the oscillator backwards: the phase stands still, so every
    // later sample equals the last one before the change exactly.
    for (size_t i = 1000; i < out.size(); ++i) ASSERT_EQ(out[i], out[999]) << i;
}

TEST(AmFmDemodulator, PhaseModulatorTurnsByPiPerUnitFactor)
{
    const double fc = 1200.0;
    auto still = Make(AMFM_MODE_PHASE_MOD, 0, fc, 0.0, 1.0, 1.0);
    auto half = Make(AMFM_MODE_PHASE_MOD, 0, fc, 0.0, 1.0, 1.0);
    // Phase is input x factor x 180 degrees: 0.5 x 1 gives 90, 1 x 2 gives 360 and -1 x 1 gives
    // -180.
    auto full = Make(AMFM_MODE_PHASE_MOD, 0, fc, 0.0, 2.0, 1.0);
    auto negative = Make(AMFM_MODE_PHASE_MOD, 0, fc, 0.0, 1.0, 1.0);
    const std::vector<float> reference = RunBlock(*still, std::vector<float>(4000, 0.0F));
    const std::vector<float> plus90 = RunBlock(*half, std::vector<float>(4000, 0.5F));
    const std::vector<float> plus360 = RunBlock(*full, std::vector<float>(4000, 1.0F));
    const std::vector<float> minus180 = RunBlock(*negative, std::vector<float>(4000, -1.0F));
    for (size_t i = 0; i < reference.size(); ++i) {
        // As in the amplitude modulator, the oscillator steps before it is read, so sample i has i
        // + 1 steps behind it.
        const double phase = kTwoPi * fc * static_cast<double>(i + 1) / kRate;
        ASSERT_NEAR(reference[i], 32767.0 * std::cos(phase), 10.0) << i;
        // A lead of 90 degrees turns the cosine into minus the sine. One of the 32768 phase units
        // moves the output by at most about 6.3, so 10 allows for the rounding of the phase.
        ASSERT_NEAR(plus90[i], -32767.0 * std::sin(phase), 10.0) << i;
        ASSERT_NEAR(plus360[i], reference[i], 10.0) << i;
        ASSERT_NEAR(minus180[i], -reference[i], 10.0) << i;
    }
}

// A tone and the signed shift applied to it; a negative shift moves it down.
struct ShiftCase {
    const char* name;
    double inputHz;
    double shiftHz;
};

class FrequencyShifter : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(FrequencyShifter, MovesTheToneAndSuppressesTheMirror)
{
    const ShiftCase& c = GetParam();
    // The shift takes the place of the centre frequency in Init, and the bandwidth is left at 0.
    auto block = Make(AMFM_MODE_FREQ_SHIFT, 0, c.shiftHz, 0.0);
    int failed = 0;
    // The counter makes a failure of the low-pass guard visible, which the spectrum checks alone
    // could miss.
    const std::vector<float> out = RunBlock(*block, Tone(c.inputHz, 24000, 0.5), nullptr, kRate, &failed);
    EXPECT_EQ(failed, 0);
    // The four cases end at 1100, 900, 7000 and 5000 Hz. The mirror lies as far on the other side
    // of the input, at 900 Hz for the first.
    const double target = c.inputHz + c.shiftHz;
    EXPECT_NEAR(PeakFrequency(out, 4000), target, 0.5);
    // Input amplitude 0.5 halved is 0.25, the middle of the two limits that follow.
    const double wanted = AmplitudeAt(out, 4000, target);
    // The Weaver method halves the amplitude; the low-passes' 10 % ripple may add a little.
    EXPECT_GT(wanted, 0.2);
    EXPECT_LT(wanted, 0.3);
    // The other sideband is the low-pass's stop band (it lies just past a quarter of the
    // rate for tones near 0 Hz, so it is only some 30 dB down there).
    EXPECT_LT(AmplitudeAt(out, 4000, c.inputHz - c.shiftHz), wanted / 30.0);
}

// The last case shifts by 15,000 Hz, more than the 12,000 Hz that make a quarter of the rate.
INSTANTIATE_TEST_SUITE_P(Shifts, FrequencyShifter,
                         ::testing::Values(ShiftCase{"Up100", 1000.0, 100.0}, ShiftCase{"Down100", 1000.0, -100.0},
                                           ShiftCase{"Up2k", 5000.0, 2000.0},
                                           ShiftCase{"DownPastAQuarterOfTheRate", 20000.0, -15000.0}),
                         [](const ::testing::TestParamInfo<ShiftCase>& info) { return std::string(info.param.name); });

TEST(AmFmDemodulator, InitResetsOscillatorsButNotTheAccumulatedPhase)
{
    auto block = Make(AMFM_MODE_PHASE_DEMOD, 0, 6000.0, 1000.0);
    // 6000 Hz is 8 samples per cycle, so after 5000 samples the oscillator would be back at phase
    // 0 and the reset could not be seen. Sample 5001 leaves it one step, 4096 units, further on.
    RunBlock(*block, Tone(6010.0, 5001, 0.8));
    const double accumulated = block->GetAccumulatedPhase();
    // Both values must differ from 0 before the second Init, or the checks after it would prove
    // nothing.
    EXPECT_NE(accumulated, 0.0);
    EXPECT_NE(block->GetOscillator().Phase, 0.0);
    EXPECT_EQ(block->Init(AMFM_MODE_PHASE_DEMOD, 0, kRate, 6000.0, 1000.0, 1.0, 1.0), 1);
    EXPECT_EQ(block->GetOscillator().Phase, 0.0);
    EXPECT_EQ(block->GetAccumulatedPhase(), accumulated);
}

// A chunk whose rate is 0, negative, not a number or infinite keeps the oscillator at the last
// good increment: the output goes on exactly as if the chunk had the good rate.
class UnusableChunkRate : public ::testing::TestWithParam<double> {};

TEST_P(UnusableChunkRate, KeepsTheLastGoodIncrement)
{
    for (int mode : {AMFM_MODE_FM_DEMOD, AMFM_MODE_AM_MOD, AMFM_MODE_FM_MOD, AMFM_MODE_PHASE_MOD, AMFM_MODE_FREQ_SHIFT}) {
        auto block = Make(mode, 0, 1000.0, 2000.0, 1.0, 0.5);
        auto reference = Make(mode, 0, 1000.0, 2000.0, 1.0, 0.5);
        const std::vector<float> in = Tone(1100.0, 2048, 0.5);
        std::vector<float> out(1024);
        std::vector<float> expected(1024);
        // The first chunk has the good rate in both blocks and sets the increment; in the second
        // the tested block gets the unusable rate and has to match the reference exactly.
        for (int chunk = 0; chunk < 2; ++chunk) {
            const T_ChunkInfo good = Chunk(kRate, 1024);
            const T_ChunkInfo bad = Chunk(chunk == 0 ? kRate : GetParam(), 1024);
            const float* x = in.data() + 1024 * chunk;
            ASSERT_EQ(reference->ProcessSamples(x, nullptr, expected.data(), &good), 1);
            ASSERT_EQ(block->ProcessSamples(x, nullptr, out.data(), &bad), 1);
            EXPECT_EQ(out, expected) << "mode " << mode << " chunk " << chunk;
        }
        // The oscillator counts 32768 units per cycle, so 1000 Hz gives 682.67 units per sample,
        // unchanged by the bad chunk.
        EXPECT_EQ(block->GetOscillator().Increment, 1000.0 * 32768.0 / kRate) << "mode " << mode;
        EXPECT_EQ(block->GetOscillator().SampleRate, kRate) << "mode " << mode;
        const double phase = block->GetOscillator().Phase;
        // A phase that is not a number fails both comparisons, so this catches it as well as one
        // out of range.
        EXPECT_TRUE(phase >= 0.0 && phase < 32768.0) << "mode " << mode;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, UnusableChunkRate,
                         ::testing::Values(0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity()));

TEST(AmFmDemodulator, WithoutAChunkInfoNothingIsWritten)
{
    auto block = Make(AMFM_MODE_AM_MOD, 0, 1000.0, 0.0);
    std::vector<float> in(16, 1.0F);
    // The value -7 is one the modulator has no reason to write, so an untouched buffer can be
    // recognised.
    std::vector<float> out(16, -7.0F);
    EXPECT_EQ(block->ProcessSamples(in.data(), nullptr, out.data(), nullptr), 0);
    EXPECT_EQ(out, std::vector<float>(16, -7.0F));
}

TEST(AmFmDemodulator, NonFiniteInputNeverLeavesTheTable)
{
    // A phase modulator fed not-a-number or infinities must still read inside the table.
    auto block = Make(AMFM_MODE_PHASE_MOD, 0, 1000.0, 0.0, 1.0, 1.0);
    // 3e38 is still a finite float but far beyond any integer type's range, so a plain conversion
    // to a table index would not be defined.
    std::vector<float> in = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 3e38F, -3e38F, 0.25F};
    std::vector<float> out(in.size());
    const T_ChunkInfo info = Chunk(kRate, static_cast<int>(in.size()));
    EXPECT_EQ(block->ProcessSamples(in.data(), nullptr, out.data(), &info), 1);
    // The limit also fails for an output that is not a number, so each sample has to be a real
    // reading.
    for (float v : out) EXPECT_LE(std::fabs(v), 32767.0F);
}

// The coefficient count asked for and the one the design settles on.
struct DesignCase {
    int requested;
    int coeffCount;
};

class LowpassDesign : public ::testing::TestWithParam<DesignCase> {};

TEST_P(LowpassDesign, PolesFromTheRequestedCountAndGainOneAtDc)
{
    T_AmFmLowpass filter{};
    // A leftover in the state shows whether the design clears it; the loop at the end checks for
    // that.
    filter.State[3] = 5.0;
    AMFM_DesignLowpass(0.1, GetParam().requested, &filter);
    EXPECT_EQ(filter.CoeffCount, GetParam().coeffCount);
    // The count covers two sets of poles + 1 coefficients: 22 gives 10 poles, 6 gives 2.
    const int poles = filter.CoeffCount / 2 - 1;
    double sa = 0.0;
    // The sum starts at 1 for the output's own term. At 0 Hz the gain is the sum of a over 1 plus
    // the sum of b, because the b terms are subtracted in the recursion.
    double sb = 1.0;
    for (int k = 0; k < AMFM_LOWPASS_PAIRS; ++k) {
        // Pairs past the last pole have to be 0, so nothing from a longer design is left behind.
        if (k > poles) {
            EXPECT_EQ(filter.Coeffs[k].a, 0.0);
            EXPECT_EQ(filter.Coeffs[k].b, 0.0);
            continue;
        }
        sa += filter.Coeffs[k].a;
        sb += filter.Coeffs[k].b;
    }
    EXPECT_EQ(filter.Coeffs[0].b, 0.0);
    EXPECT_NEAR(sa / sb, 1.0, 1e-6);
    for (double s : filter.State) EXPECT_EQ(s, 0.0);
}

// Requests above 22 come down to 22, those below 6 go up to 6, and 12 drops to 10. The resulting
// counts 6, 10, 14 and 22 give even pole numbers: 2, 4, 6 and 10.
INSTANTIATE_TEST_SUITE_P(Counts, LowpassDesign,
                         ::testing::Values(DesignCase{22, 22}, DesignCase{26, 22}, DesignCase{30, 22},
                                           DesignCase{34, 22}, DesignCase{12, 10}, DesignCase{10, 10},
                                           DesignCase{14, 14}, DesignCase{2, 6}, DesignCase{-5, 6}));

TEST(AmFmLowpass, RunsAsItsTransferFunction)
{
    T_AmFmLowpass filter{};
    AMFM_DesignLowpass(0.1, 22, &filter);
    const int poles = filter.CoeffCount / 2 - 1;
    std::vector<float> in = Tone(1234.0, 500, 1.0);
    // A single spike excites the filter over the whole band, not just at the tone's frequency.
    in[17] = 3.0F;
    std::vector<float> out(in.size());
    ASSERT_TRUE(AMFM_RunLowpass(in.data(), out.data(), static_cast<int>(in.size()), &filter));
    // The plain difference equation in double precision.
    std::vector<double> y(in.size());
    for (size_t n = 0; n < in.size(); ++n) {
        double acc = 0.0;
        for (int k = 0; k <= poles; ++k) {
            // Samples before the start count as 0, which matches the state the design has just
            // cleared.
            if (n >= static_cast<size_t>(k)) {
                acc += filter.Coeffs[k].a * in[n - static_cast<size_t>(k)];
                // The pair at k = 0 has no feedback part, as it would refer to the output being
                // computed.
                if (k > 0) acc -= filter.Coeffs[k].b * y[n - static_cast<size_t>(k)];
            }
        }
        y[n] = acc;
        // The tolerance grows with the value, since the output is in single precision and the
        // reference in double.
        ASSERT_NEAR(out[n], y[n], 1e-5 * (1.0 + std::fabs(y[n]))) << n;
    }
}

TEST(AmFmLowpass, RunawayIsClampedAndReported)
{
    // y[n] = x[n] + 2 y[n-1]: doubles every sample until the guard stops it.
    T_AmFmLowpass filter{};
    // Six coefficients make 2 poles, so the pair with index 1 is within the part that is run. The
    // recursion subtracts b, hence -2 for a gain of +2.
    filter.CoeffCount = 6;
    filter.Coeffs[0].a = 1.0;
    filter.Coeffs[1].b = -2.0;
    // The output would be 2^(n+1) - 1 and leave the float range near sample 127, so 2000 samples
    // are far more than the guard needs to act.
    std::vector<float> in(2000, 1.0F);
    std::vector<float> out(in.size());
    EXPECT_FALSE(AMFM_RunLowpass(in.data(), out.data(), static_cast<int>(in.size()), &filter));
    for (float v : out) EXPECT_FALSE(std::isnan(v));
}

TEST(AmFmDemodulator, OverflowingEnvelopeFilterFailsTheChunkOnly)
{
    auto block = Make(AMFM_MODE_AM_DEMOD, 0, 0.0, 3000.0);
    // 1e35 is itself a finite float, yet large enough for the low-pass guard to fail the chunk.
    std::vector<float> huge(1024, 1e35F);
    std::vector<float> out(1024);
    T_ChunkInfo info = Chunk(kRate, 1024);
    EXPECT_EQ(block->ProcessSamples(huge.data(), nullptr, out.data(), &info), 0);
    for (float v : out) EXPECT_FALSE(std::isnan(v));
    const std::vector<float> normal = Tone(9000.0, 1024, 0.5);
    block->ProcessSamples(normal.data(), nullptr, out.data(), &info);  // may still clear remnants
    // The result of the call before is left open; from here on the chunks have to succeed again,
    // so one failure does not stick to the block.
    EXPECT_EQ(block->ProcessSamples(normal.data(), nullptr, out.data(), &info), 1);
    EXPECT_EQ(block->ProcessSamples(normal.data(), nullptr, out.data(), &info), 1);
}

TEST(AmFmDeemphasis, FirstOrderStepResponseAcrossBlocks)
{
    const double tc = 50e-6;
    // One sample is 20.8 microseconds, so alpha = 20.8 / (50 + 20.8) = 0.294. The step response
    // starts at 0.294 and reaches 0.502 with the second sample.
    const double alpha = (1.0 / kRate) / (tc + 1.0 / kRate);
    std::vector<float> in(200, 1.0F);
    std::vector<float> whole(in.size());
    float state = 0.0F;
    AMFM_Deemphasis(in.data(), whole.data(), 200, &state, tc, kRate);
    for (int k = 0; k < 200; ++k) {
        ASSERT_NEAR(whole[static_cast<size_t>(k)], 1.0 - std::pow(1.0 - alpha, k + 1), 1e-6) << k;
    }
    // The state is the last output, which is all a first-order filter needs to go on with the next
    // block.
    EXPECT_EQ(state, whole.back());

    std::vector<float> split(in.size());
    float state2 = 0.0F;
    // Cutting the signal at 70 must make no difference as long as the same state variable goes
    // into both calls.
    AMFM_Deemphasis(in.data(), split.data(), 70, &state2, tc, kRate);
    AMFM_Deemphasis(in.data() + 70, split.data() + 70, 130, &state2, tc, kRate);
    for (size_t i = 0; i < split.size(); ++i) EXPECT_NEAR(split[i], whole[i], 1e-6);
}

TEST(AmFmDeemphasis, ARateThatIsNoPositiveNumberPassesTheBlock)
{
    const std::vector<float> in = {0.5F, -1.0F, 2.0F};
    for (double rate : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        std::vector<float> out(3);
        // The old state of 7 must not show in the output, and afterwards the state holds the last
        // sample, 2.0.
        float state = 7.0F;
        AMFM_Deemphasis(in.data(), out.data(), 3, &state, 75e-6, rate);
        EXPECT_EQ(out, in);
        EXPECT_EQ(state, 2.0F);
    }
}

TEST(AmFmOscillator, IncrementFromFrequencyAndRate)
{
    T_AmFmOscillator osc{};
    // The old phase shows that setting up the oscillator also resets it to 0.
    osc.Phase = 99.0;
    AMFM_InitOscillator(&osc, 1500.0, 48000.0);
    // 1500 x 32768 / 48000 is exactly 1024, so no tolerance is needed.
    EXPECT_EQ(osc.Increment, 1024.0);
    EXPECT_EQ(osc.Phase, 0.0);
    // Without a positive rate the increment is 0, so the oscillator stands still instead of
    // stepping by an infinite or negative amount.
    AMFM_InitOscillator(&osc, 1500.0, 0.0);
    EXPECT_EQ(osc.Increment, 0.0);
    AMFM_InitOscillator(&osc, 1500.0, -8000.0);
    EXPECT_EQ(osc.Increment, 0.0);
}

}  // namespace

}  // namespace am_fm_demodulator_test
