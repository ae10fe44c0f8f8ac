// The phase and amplitude meters: CW and MSK configuration, keeping or restarting a running
// measurement, a carrier at and beside the centre, a synthetic MSK signal, phase reduction and
// the readers' neutral values.
#include "dsp/phase_ampl_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace phase_ampl_meter_test {

namespace {

// Feeds the meters carriers and MSK signals of known frequency, amplitude and phase, and checks
// what the readers return. A meter from NewMeter is set up by PAM_Init, then takes consecutive
// chunks, mostly through Feed, which carries a running sample index so that signal phase and time
// stamps continue from one call to the next. Readings need two complete blocks, since frequency
// and phase come from comparing a block with its predecessor. Some tests write the meter's fields
// directly to stage a state that would take long to reach by feeding.
constexpr double kRate = 48000.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The meter comes back not yet configured, and PAM_IsValid is false until PAM_Init has run. The
// neutral-value tests depend on that state.
std::unique_ptr<T_PhaseAmplMeter> NewMeter()
{
    return std::make_unique<T_PhaseAmplMeter>();
}

// Feeds count samples of signal(i) in chunks of 4800, counting sample indices from *fed.
void Feed(T_PhaseAmplMeter* m, const std::function<double(int64_t)>& signal, int64_t count, int64_t* fed)
{
    std::vector<float> x(4800);
    for (int64_t done = 0; done < count;) {
        const int n = static_cast<int>(std::min<int64_t>(4800, count - done));
        // The signal is asked for by absolute index, so a second Feed with the same counter
        // continues the waveform without a phase jump.
        for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = static_cast<float>(signal(*fed + i));
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        ci.NrOfSamplePoints = n;
        ci.PrecSamplingRate = kRate;
        ci.TotalSampleCounter = *fed;
        // The L suffix keeps the sum in long double. Near 1.7e9 a double resolves about 2.4e-7 s,
        // roughly a hundredth of a sample period at 48 kHz.
        ci.UnixTime = 1.7e9L + static_cast<long double>(*fed) / kRate;
        PAM_ProcessSamples(m, x.data(), nullptr, &ci);
        *fed += n;
        done += n;
    }
}

// The parameters are captured by value because the returned function outlives this call. Computing
// the phase from the index, not by adding steps, keeps rounding from building up over long runs.
std::function<double(int64_t)> Carrier(double hz, double amplitude, double phase)
{
    return [=](int64_t i) { return amplitude * std::cos(kTwoPi * hz * static_cast<double>(i) / kRate + phase); };
}

TEST(PamConfigure, CwBlockLengthFiltersAndGrid)
{
    struct Row {
        double bandwidth;
        int32_t filters;
        double firstBelowCentre;
    };
    // Ten seconds at 48 kHz make 480000 samples and a grid of 0.1 Hz. The filter count is the
    // bandwidth over that step, at least 3 and at most 4096, and (count - 1) / 2 of them, rounded
    // down, lie below the centre: 10 filters give 4, so the first is 0.4 Hz down.
    const Row rows[] = {{1.0, 10, 0.4}, {0.05, 3, 0.1}, {1000.0, 4096, 2047 * 0.1}, {0.5, 5, 0.2}};
    for (const Row& row : rows) {
        auto m = NewMeter();
        PAM_Init(m.get(), PAM_MODE_CW, kRate, 10000.0, row.bandwidth, 10.0, 1);
        EXPECT_EQ(PAM_GetBlockLength(m.get()), 480000) << row.bandwidth;
        EXPECT_EQ(m->Bank.GetNumFilters(), row.filters) << row.bandwidth;
        EXPECT_NEAR(m->Bank.GetFilterFrequency(0), 10000.0 - row.firstBelowCentre, 1e-9) << row.bandwidth;
        EXPECT_DOUBLE_EQ(m->BlockDuration, 10.0);
        EXPECT_EQ(m->StatusCode, PAM_STATUS_FIRST_BLOCK);
        EXPECT_STREQ(m->StatusText, "Collecting data for 1st block");
        // A configured meter without a finished block reads -999, distinct from the -9999 of an
        // invalid one.
        EXPECT_EQ(PAM_GetAmplitude_dB(m.get()), -999.0);
    }
}

TEST(PamConfigure, BlockTimeIsLimitedToOneTo300Seconds)
{
    auto m = NewMeter();
    // At 1000 samples a second the limits are easy to read off: 0.2 s is raised to 1 s, 1000
    // samples, and 500 s is cut to 300 s, 300000 samples.
    PAM_Init(m.get(), PAM_MODE_CW, 1000.0, 100.0, 1.0, 0.2, 1);
    EXPECT_EQ(PAM_GetBlockLength(m.get()), 1000);
    PAM_Init(m.get(), PAM_MODE_CW, 1000.0, 100.0, 1.0, 500.0, 1);
    EXPECT_EQ(PAM_GetBlockLength(m.get()), 300000);
}

TEST(PamConfigure, Msk200BitsPerSecond)
{
    auto m = NewMeter();
    PAM_Init(m.get(), PAM_MODE_MSK, kRate, 1500.0, 200.0, 10.0, 1);
    // One and a half times the bit rate. Twice this bandwidth, 600 Hz, is the decimated rate aimed
    // for, which gives the ratio of 80 below.
    EXPECT_DOUBLE_EQ(m->EffectiveBandwidth, 300.0);
    // The expected ratio is asked from the decimator, because its stages need not be able to form
    // 80 exactly.
    const int32_t ratio = DEC_GetNearestRatio(80, DEC_MAX_STAGES);  // h = 48000 / 600
    EXPECT_EQ(m->DecimationRatio, ratio);
    EXPECT_DOUBLE_EQ(m->DecimatedRate, kRate / ratio);
    const auto samples = static_cast<int32_t>(std::trunc(10.0 * kRate / ratio + 0.5));
    int32_t n = PAM_GetBlockLength(m.get());
    // These three checks together say that the length is the smallest power of two holding the
    // samples. For 6000 samples, for example, it would be 8192.
    EXPECT_GE(n, samples);
    EXPECT_LT(n / 2, samples);
    EXPECT_EQ(n & (n - 1), 0);
    EXPECT_EQ(m->NumBins, n);
    EXPECT_EQ(m->GridCentre, 0.0);
}

TEST(PamConfigure, SmallChangesKeepTheMeasurementLargerOnesRestartIt)
{
    struct Row {
        const char* what;
        double centre;
        double rate;
        bool restarts;
    };
    // 10 s blocks: N = 480000, so 0.01 % of the rate is 48 samples of block length.
    const Row rows[] = {
        {"same settings", 1000.0, kRate, false},
        {"centre +0.005 %", 1000.05, kRate, false},
        {"centre +0.02 %", 1000.2, kRate, true},
        {"rate moves N by 8", 1000.0, kRate + 0.8, false},
        {"rate moves N by 15", 1000.0, kRate + 1.5, true},
        {"rate +0.02 %", 1000.0, kRate * 1.0002, true},
    };
    // The two rate rows put the tolerance for the block length between 8 and 15 samples, tighter
    // than the 0.01 % that applies to the centre.
    for (const Row& row : rows) {
        auto m = NewMeter();
        PAM_Init(m.get(), PAM_MODE_CW, kRate, 1000.0, 1.0, 10.0, 1);
        const int changes = m->StatusChanges;
        // The fields are set to values a restart would overwrite, so a zero block count and the
        // first-block status afterwards can only come from the second PAM_Init. Its last argument
        // is 0, which lets a running measurement continue.
        m->BlocksSinceRestart = 7;  // a measurement under way
        m->StatusCode = 0;
        m->StatusText[0] = '\0';
        PAM_Init(m.get(), PAM_MODE_CW, row.rate, row.centre, 1.0, 10.0, 0);
        EXPECT_EQ(m->BlocksSinceRestart == 0, row.restarts) << row.what;
        EXPECT_EQ(m->StatusCode == PAM_STATUS_FIRST_BLOCK, row.restarts) << row.what;
        EXPECT_EQ(m->StatusChanges > changes, row.restarts) << row.what;
        if (row.restarts) {
            EXPECT_STREQ(m->StatusText, "Collecting data for 1st block") << row.what;
        }
        // A kept measurement also keeps its old length: 48000.8 samples a second over 10 s would
        // be 480008, yet 480000 stays. A restart caused by the centre leaves the length alone too,
        // as the rate is the same.
        EXPECT_EQ(std::abs(PAM_GetBlockLength(m.get()) - 480000) > 0, row.restarts && row.rate != kRate) << row.what;
    }
}

struct CarrierCase {
    const char* name;
    double hz;
    double bandwidth;
    double dBTolerance;  // off a bin the window's scalloping lowers the reading
};

class PamCwCarrier : public ::testing::TestWithParam<CarrierCase> {};

TEST_P(PamCwCarrier, ReadsTheCarrierAndFollowsItsPhase)
{
    const CarrierCase& c = GetParam();
    const double centre = 1000.0;
    const double amplitude = 0.25;
    auto m = NewMeter();
    // Blocks of 1 s make the bins 1 Hz wide and let one Feed of 48000 samples complete exactly one
    // block.
    PAM_Init(m.get(), PAM_MODE_CW, kRate, centre, c.bandwidth, 1.0, 1);
    int64_t fed = 0;
    const auto signal = Carrier(c.hz, amplitude, 0.7);
    Feed(m.get(), signal, 48000, &fed);
    EXPECT_EQ(m->NumTones, 0);  // the first block has no predecessor to compare with
    std::vector<double> accumulated;
    std::vector<double> absolute;
    for (int block = 0; block < 4; ++block) {
        Feed(m.get(), signal, 48000, &fed);
        // The tolerance is a ten-thousandth of a bin, so for 1000.2 or 1002.3 Hz the bin number is
        // not enough and the phase advance between blocks has to supply the fraction.
        EXPECT_NEAR(PAM_GetFrequency(m.get()), c.hz, 1e-4) << block;
        EXPECT_NEAR(PAM_GetAmplitude_dB(m.get()), 20.0 * std::log10(amplitude), c.dBTolerance) << block;
        accumulated.push_back(PAM_GetPhase(m.get(), 0));
        absolute.push_back(PAM_GetAbsPhase(m.get(), 0));
    }
    // One block of 1 s adds 2 pi (f - centre) to the accumulated phase; the absolute phase,
    // referred to an oscillator at the centre, turns by the same amount modulo 2 pi.
    const double step = kTwoPi * (c.hz - centre);
    for (size_t i = 1; i < accumulated.size(); ++i) {
        // The accumulated phase is not folded: at 1003 Hz it grows by 6 pi, about 18.85, per
        // block.
        EXPECT_NEAR(accumulated[i] - accumulated[i - 1], step, 1e-3) << i;
        // The remainder brings the difference to the nearest whole turn, so a phase that wraps
        // between two blocks still compares as equal.
        EXPECT_NEAR(std::remainder(absolute[i] - absolute[i - 1] - step, kTwoPi), 0.0, 1e-3) << i;
    }
}

// With 1 Hz bins, a bandwidth of 5 covers 998 to 1002 Hz, so the carrier at 1003 needs the wider
// setting. The two cases off a bin, by 0.2 and 0.3 Hz, get the larger decibel tolerances.
const CarrierCase kCarrierCases[] = {
    {"AtCentre", 1000.0, 5.0, 0.01},
    {"SmallOffset", 1000.2, 5.0, 0.3},
    {"BelowCentre", 998.0, 5.0, 0.01},
    {"ThreeBinsUp", 1003.0, 10.0, 0.01},
    {"BetweenBins", 1002.3, 10.0, 0.6},
};
INSTANTIATE_TEST_SUITE_P(Table, PamCwCarrier, ::testing::ValuesIn(kCarrierCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PamCwCarrier, AtCentreThePhaseStaysConstant)
{
    auto m = NewMeter();
    PAM_Init(m.get(), PAM_MODE_CW, kRate, 1000.0, 1.0, 1.0, 1);
    int64_t fed = 0;
    // Two blocks, because the first has nothing to be compared with and the second yields the
    // first phase reading.
    Feed(m.get(), Carrier(1000.0, 0.5, -1.1), 2 * 48000, &fed);
    const double first = PAM_GetAbsPhase(m.get(), 0);
    for (int block = 0; block < 3; ++block) {
        Feed(m.get(), Carrier(1000.0, 0.5, -1.1), 48000, &fed);
        EXPECT_NEAR(PAM_GetAbsPhase(m.get(), 0), first, 1e-4);
        // The accumulated phase counts changes between blocks, so it stays at 0 whatever phase the
        // carrier started with.
        EXPECT_NEAR(PAM_GetPhase(m.get(), 0), 0.0, 1e-6);
        EXPECT_NEAR(PAM_GetFrequency(m.get()), 1000.0, 1e-6);
    }
}

// Continuous-phase FSK with modulation index 0.5 from a fixed pseudo-random bit pattern.
std::vector<float> MskSignal(double carrier, double bitRate, int64_t count)
{
    std::vector<float> x(static_cast<size_t>(count));
    const double samplesPerBit = kRate / bitRate;
    // A xorshift generator supplies the bits. Its state must not be zero, or it would return zeros
    // forever, and the fixed seed makes each run use the same pattern.
    uint32_t state = 2463534242u;
    int bit = 1;
    double phase = 0.0;
    for (int64_t i = 0; i < count; ++i) {
        if (i % static_cast<int64_t>(samplesPerBit) == 0) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            bit = (state & 1u) != 0 ? 1 : -1;
        }
        x[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::cos(phase));
        // A bit shifts the frequency by a quarter of the bit rate, 50 Hz at 200 bits per second,
        // and so turns the phase by a quarter turn over its 240 samples. The phase is carried over
        // bit edges, never reset, which keeps it continuous.
        phase += kTwoPi * (carrier + bit * bitRate / 4.0) / kRate;
        if (phase > kTwoPi) phase -= kTwoPi;
    }
    return x;
}

TEST(PamMsk, ASynthetic200BitPerSecondSignalReadsItsCarrier)
{
    for (double carrier : {1500.0, 1500.4, 1497.0}) {
        auto m = NewMeter();
        PAM_Init(m.get(), PAM_MODE_MSK, kRate, 1500.0, 200.0, 1.0, 1);
        const int32_t n = PAM_GetBlockLength(m.get());
        // The block length counts decimated samples, so it is multiplied by the ratio to get input
        // samples. Feeding 4.2 blocks completes four and ends inside the fifth, clear of a block
        // boundary.
        const double blockSamples = n * static_cast<double>(m->DecimationRatio);
        const auto count = static_cast<int64_t>(4.2 * blockSamples);
        const std::vector<float> x = MskSignal(carrier, 200.0, count);
        bool waitingSeen = false;
        // The chunks are passed by hand instead of through Feed because the status has to be
        // looked at after each one: the waiting state lies between blocks.
        for (int64_t done = 0; done < count; done += 4800) {
            const int len = static_cast<int>(std::min<int64_t>(4800, count - done));
            T_ChunkInfo ci;
            ChunkInfo_Init(&ci);
            ci.NrOfSamplePoints = len;
            ci.PrecSamplingRate = kRate;
            ci.TotalSampleCounter = done;
            PAM_ProcessSamples(m.get(), x.data() + done, nullptr, &ci);
            waitingSeen = waitingSeen || m->StatusCode == PAM_STATUS_NEXT_BLOCK;
        }
        EXPECT_TRUE(waitingSeen) << carrier;
        EXPECT_STREQ(m->StatusText, "Waiting for next block (DFT)");
        EXPECT_EQ(m->BlocksSinceRestart, 4) << carrier;
        EXPECT_EQ(m->NumTones, 2);
        // Two tones are expected at twice the carrier's offset, plus and minus half the bit rate,
        // as squaring an MSK signal produces. For 1500.4 Hz they are -99.2 and 100.8, and half
        // their mean, 0.4, is the offset from the centre.
        EXPECT_NEAR(m->Tones[0].Frequency, 2.0 * (carrier - 1500.0) - 100.0, 0.05) << carrier;
        EXPECT_NEAR(m->Tones[1].Frequency, 2.0 * (carrier - 1500.0) + 100.0, 0.05) << carrier;
        EXPECT_NEAR(PAM_GetFrequency(m.get()), carrier, 0.02) << carrier;
    }
}

TEST(PamPhase, ReductionByWholeTurns)
{
    struct Row {
        double phase;
        int n;
        double reduced;
    };
    // The phase is reduced by the nearest multiple of n turns, and n = 0 leaves it alone. With n =
    // 2 the unit is 4 pi, 12.57: 20 / 12.57 = 1.59 rounds to 2 and gives -5.13, while 5 rounds to
    // 0 and stays.
    const Row rows[] = {
        {7.0, 1, 7.0 - kTwoPi},
        {-7.0, 1, -7.0 + kTwoPi},
        {7.0, 0, 7.0},
        {3.0, 1, 3.0},
        {20.0, 2, 20.0 - 2 * 2 * kTwoPi},  // nearest whole multiple of 4 pi
        {-20.0, 2, -20.0 + 2 * 2 * kTwoPi},
        {5.0, 2, 5.0},
    };
    auto m = NewMeter();
    PAM_Init(m.get(), PAM_MODE_CW, kRate, 1000.0, 1.0, 1.0, 1);
    for (const Row& row : rows) {
        m->AccumulatedPhase = row.phase;
        m->AbsolutePhase = row.phase;
        EXPECT_NEAR(PAM_GetPhase(m.get(), row.n), row.reduced, 1e-12) << row.phase << " " << row.n;
        EXPECT_NEAR(PAM_GetAbsPhase(m.get(), row.n), row.reduced, 1e-12) << row.phase << " " << row.n;
    }
    m->AccumulatedPhase = 7.0;
    EXPECT_NEAR(PAM_GetPhase(m.get(), 1), 0.717, 1e-3);
}

TEST(PamDiffers, MoreThanOneTenThousandth)
{
    // The limit is relative, 0.1 at 1000, and works on magnitudes, so negative values behave
    // alike. From zero the limit is zero too, and any change counts as a difference.
    EXPECT_FALSE(PAM_Differs(1000.0, 1000.05));
    EXPECT_FALSE(PAM_Differs(1000.0, 999.95));
    EXPECT_TRUE(PAM_Differs(1000.0, 1000.2));
    EXPECT_TRUE(PAM_Differs(1000.0, 999.8));
    EXPECT_FALSE(PAM_Differs(-1000.0, -1000.05));
    EXPECT_TRUE(PAM_Differs(0.0, 0.001));
    EXPECT_FALSE(PAM_Differs(0.0, 0.0));
}

TEST(PamNeutral, InvalidMetersAndBadInputs)
{
    auto m = NewMeter();
    EXPECT_FALSE(PAM_IsValid(m.get()));
    EXPECT_FALSE(PAM_IsValid(nullptr));
    EXPECT_EQ(PAM_GetPhase(m.get(), 0), 0.0);
    EXPECT_EQ(PAM_GetAbsPhase(m.get(), 1), 0.0);
    EXPECT_EQ(PAM_GetFrequency(m.get()), 0.0);
    EXPECT_EQ(PAM_GetAmplitude_dB(m.get()), -9999.0);
    EXPECT_EQ(PAM_GetAmplitudeSpectrumBin(m.get(), 0), -9999.0);
    const float x[4] = {};
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.NrOfSamplePoints = 4;
    ci.PrecSamplingRate = kRate;
    PAM_ProcessSamples(m.get(), x, nullptr, &ci);  // invalid: nothing happens
    EXPECT_EQ(m->StatusCode, 0);

    PAM_Init(m.get(), PAM_MODE_CW, kRate, 1000.0, 1.0, 1.0, 1);
    EXPECT_EQ(PAM_GetAmplitudeSpectrumBin(m.get(), -1), -9999.0);
    EXPECT_EQ(PAM_GetAmplitudeSpectrumBin(m.get(), m->NumBins), -9999.0);
    EXPECT_EQ(PAM_GetAmplitudeSpectrumBin(m.get(), PAM_MAX_FFT), -9999.0);
    // NaN is in the list because it compares false with any number, so a plain check for a rate
    // below some limit would let it pass.
    for (double rate : {0.5, 0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        // Cleared on each turn, so that the illegal-chunk status has to be set anew for every
        // rate.
        m->StatusCode = 0;
        ci.PrecSamplingRate = rate;
        PAM_ProcessSamples(m.get(), x, nullptr, &ci);
        EXPECT_EQ(m->StatusCode, PAM_STATUS_ILLEGAL_CHUNK) << rate;
    }
}

TEST(PamNeutral, AnUnconfiguredMeterTakesNoSamples)
{
    auto m = NewMeter();
    PAM_Init(m.get(), PAM_MODE_NONE, kRate, 10000.0, 1.0, 10.0, 1);
    // Without a mode the meter is valid but has no source. A full second of samples must leave the
    // block counter at 0, and the frequency reads 0.
    EXPECT_TRUE(PAM_IsValid(m.get()));
    EXPECT_EQ(m->SourceWord, 0);
    int64_t fed = 0;
    Feed(m.get(), Carrier(10000.0, 0.5, 0.0), 48000, &fed);
    EXPECT_EQ(m->BlockCounter, 0);
    EXPECT_EQ(PAM_GetFrequency(m.get()), 0.0);
}

}  // namespace

}  // namespace phase_ampl_meter_test
