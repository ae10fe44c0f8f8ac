// The time-domain scope's acquisition over its real sample rings (5 and 6): free run, level,
// sync-generator and external triggers with their pre-trigger part, auto and normal modes,
// the forced trigger, the phase meter on a mixed ring, dB and averaging, hostile pre-trigger
// percentages, ring reconfiguration and overrun errors, and the timer tick.
#include "instruments/tds_acquisition.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "config/config_store.h"
#include "config/user_config.h"
#include "dsp/chunk_info.h"
#include "dsp/sample_ring.h"
#include "references/freq_calibrator.h"
#include "util/memory.h"

namespace tds_acquisition_test {

namespace {

// A whole number of seconds, so adding a binary fraction such as 0.25 stays exact, also after the
// cast to double that the time checks use.
constexpr long double kStart = 1.7e9L;
// The rate is a global because the hooks are plain functions without a context argument. A test
// that needs another rate sets it before Configure, which builds the ring from it.
double g_rate = 48000.0;
// Must be in ascending order, because NextExternal returns the first entry that is late enough and
// not the smallest one.
std::vector<double> g_externalTimes;

double TestRate() { return g_rate; }
double TestNodeRate(int) { return g_rate; }
// Returns the first stored time more than a microsecond later than the given one, or -1 when none
// is left. The margin keeps a time from being returned again when it is itself passed in: asked
// with kStart + 0.25, it gives kStart + 0.5.
double NextExternal(double after)
{
    for (double t : g_externalTimes) {
        if (t > after + 1e-6) return t;
    }
    return -1.0;
}

// TdsAcq is one global object shared by all tests, so its fields are put back by hand. SetUp,
// TearDown and Restart all call this; a field left out here would carry one test's result into the
// next.
void ForgetState()
{
    TDS_FreeBuffers();
    TDS_FreeAveragers();
    TdsAcq.PretriggerTime[0] = TdsAcq.PretriggerTime[1] = 0.0;
    TdsAcq.ReadIndex = 0;
    TdsAcq.TriggerState = TDS_TRIG_COLLECTING;
    TdsAcq.DisplayState = TDS_DISP_STOPPED;
    TdsAcq.PretriggerSamples = TdsAcq.AutoCounter = 0;
    TdsAcq.PrevTriggerValue = 0.0;
    TdsAcq.NextTriggerTime = 0.0L;
    TdsAcq.TriggerTimePending = TdsAcq.ForceTrigger = TdsAcq.AcqErrors = TdsAcq.TriggerEvents = 0;
    // The remembered ring configuration goes back to a rate of 0, which no test runs at, so a
    // configuration applied earlier cannot pass for the current one.
    TdsAcq.AppliedRate = 0.0;
    TdsAcq.AppliedDecimation = 0;
    TdsAcq.AppliedNode[0] = TdsAcq.AppliedNode[1] = 0;
    TdsAcq.AppliedLo[0] = TdsAcq.AppliedLo[1] = 0.0;
    TdsAcq.AppliedComplex = 0;
    TdsAcq.AppliedTriggerMode = -1;
    TdsAcq.PlotWidth = 0;
    TdsAcq.RebuildRequest = TdsAcq.RedrawRequest = TdsAcq.ControlsRequest = 0;
    // TimerTickStartsAndStopsTheRings expects its first tick to request a rebuild, so the
    // remembered activity and checksum must not look like those of an earlier tick.
    TdsAcq.LastActive = TdsAcq.LastCrc = -1;
}

// A test sets the fields of Scope(), calls Configure to create the rings, writes samples with Feed
// and then calls TDS_Acquire itself. Nothing runs in the background, so the state between two
// calls can be checked exactly.
class TdsAcquisition : public testing::Test {
protected:
    // Everything global is saved before it is overwritten. The scope's settings then start from
    // the defaults, so a test states only what differs from them.
    void SetUp() override
    {
        UTL_Init();
        savedConfig_ = UConfig.TDScope;
        savedHooks_ = TDS_Hooks;
        savedAdc_ = UConfig.ADC_Channels;
        savedFlags_ = ConfigChangeFlags;
        g_rate = 48000.0;
        g_externalTimes.clear();
        // Emptied first, so hooks installed by other code do not reach these tests. A test that
        // needs a further one, such as CheckSourceNode, installs it itself.
        TDS_Hooks = {};
        TDS_Hooks.ChainSampleRate = TestRate;
        TDS_Hooks.NodeSampleRate = TestNodeRate;
        TDS_Hooks.CalibratedNodeSampleRate = TestNodeRate;
        savedCalibratorOffset_ = FOCalibrator.AverageOffset;
        FOCalibrator.AverageOffset = 0.0;  // no offset from the calibrator
        TDS_Hooks.NextTriggerTime = NextExternal;
        CFG_SetTDScopeDefaults(&UConfig.TDScope);
        ForgetState();
        written_[0] = written_[1] = 0;
    }
    // Runs even when an ASSERT has ended the test early, so the restoring belongs here and not at
    // the end of a test body.
    void TearDown() override
    {
        ForgetState();
        BIGBUF_Delete(&BigBuffers[5]);
        BIGBUF_Delete(&BigBuffers[6]);
        UConfig.TDScope = savedConfig_;
        UConfig.ADC_Channels = savedAdc_;
        ConfigChangeFlags = savedFlags_;
        TDS_Hooks = savedHooks_;
        FOCalibrator.AverageOffset = savedCalibratorOffset_;
    }

    // Refers to the live global settings: fields set after Configure, such as TriggerSlope or
    // TriggerSyncTime, still count for the next TDS_Acquire.
    T_TDScopeConfig& Scope() { return UConfig.TDScope; }

    // A Y(t) scope of n points on channel 1 with the given trigger.
    void Configure(int n, int triggerMode, int source = CFG_TDS_SOURCE_CHANNEL_1, int pretrigger = 0)
    {
        // Mode, decimation, averaging and channel settings are not touched here. A test must set
        // them before this call, since the update below applies them to the rings and sweeps.
        Scope().DispBufSamples = n;
        Scope().TriggerMode = triggerMode;
        Scope().TriggerSource = source;
        Scope().PretriggerPercent = pretrigger;
        Scope().TriggerLevel = 0.0;
        // The argument true asks for an update even if nothing differs from the last one. ASSERT
        // macros return from the function they stand in, so this helper has to be void.
        ASSERT_TRUE(TDS_UpdateSources(true));
        ASSERT_NE(BigBuffers[5].load(), nullptr);
    }

    // Writes the values into ring 5 + input as one block from the sample index written so far.
    void Feed(const std::vector<float>& values, int input = 0, long double start = kStart, double rate = 0.0)
    {
        // A rate of 0 or less stands for the current g_rate.
        if (rate <= 0.0) rate = g_rate;
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        ci.PrecSamplingRate = rate;
        ci.SampleValueRange = 1.0;
        ci.NrOfSamplePoints = static_cast<int>(values.size());
        ci.TotalSampleCounter = written_[input];
        // The start is the time of the ring's sample 0, not of this block, so it must be the same
        // for all blocks of a ring. After 551 samples at 48000 S/s the next block begins at start
        // + 551 / 48000, without a gap.
        ci.UnixTime = start + static_cast<long double>(written_[input]) / rate;
        ci.ValidityFlags = CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_VALID_DATE;
        // There is one float per sample point, so the vector's size is both the number of points
        // in the chunk info and the number of values written.
        ASSERT_EQ(BIGBUF_WriteSamples(BigBuffers[5 + input].load(), BIGBUF_PART_FIRST, values.data(),
                                      static_cast<int>(values.size()), &ci),
                  1);
        // Advanced only after the write, because the block's counter and time above are those of
        // its first sample.
        written_[input] += static_cast<int64_t>(values.size());
    }

    // A fresh state and fresh rings, for the next row of a table.
    void Restart()
    {
        // The scope's settings and hooks stay as they are. The rings are gone afterwards, so
        // Configure has to follow before the next Feed, and the sample counters restart at 0 with
        // the new rings.
        ForgetState();
        BIGBUF_Delete(&BigBuffers[5]);
        BIGBUF_Delete(&BigBuffers[6]);
        written_[0] = written_[1] = 0;
    }

    // The front sweep is the finished one on show; 1 - FrontSweep is the one being filled.
    // TDS_Acquire can swap them, so ask again after each call.
    const CPlotSampleArray& Front() { return TdsAcq.Sweep[TdsAcq.FrontSweep]; }
    // The unit depends on the mode: percent of full scale normally (a sample of 0.5 gives 50),
    // decibels with LogScale, and degrees on channel 1 in phase mode.
    double FrontValue(int point, int channel = 0) { return Front().Cell(point, channel)->dblAvg; }

    T_TDScopeConfig savedConfig_{};
    T_TdsHooks savedHooks_{};
    double savedCalibratorOffset_ = 0.0;
    int32_t savedAdc_ = 0;
    uint32_t savedFlags_ = 0;
    // The number of samples written to ring 5 and ring 6, which is also the index of the next
    // sample and the base of its time.
    int64_t written_[2] = {0, 0};
};

// With the default step the shown percentage names the sample: number 256 has the value 0.256 and
// appears as 25.6, so a test can read off which sample landed at a point.
std::vector<float> Ramp(int n, float step = 0.001f)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) v[static_cast<size_t>(k)] = static_cast<float>(k) * step;
    return v;
}

// A sine of period 400 samples whose rising zero crossing lies between k0 - 1 and k0 (no sample
// is exactly 0): rising at k0 + 400 m, falling at k0 + 200 + 400 m (so at 50 for k0 = 250).
std::vector<float> Sine(int n, int k0)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        // The half sample of offset puts the crossing between two samples: for k0 = 250, sample
        // 249 is about -0.004 and sample 250 about +0.004.
        v[static_cast<size_t>(k)] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * (k + 0.5 - k0) / 400.0));
    }
    return v;
}

// 250 samples are two sweeps of 100 and half of a third. One call handles them all, and the
// remaining 50 wait in the sweep being filled.
TEST_F(TdsAcquisition, FreeRunFillsTheSweepsBackToBack)
{
    Configure(100, CFG_TDS_TRIGGER_OFF);
    Feed(Ramp(250));
    EXPECT_TRUE(TDS_Acquire());
    EXPECT_EQ(TdsAcq.DisplayState, TDS_DISP_SCANNING);
    // Samples 0..99 went into one sweep, 100..199 into the other, which is now shown.
    for (int p : {0, 50, 99}) EXPECT_NEAR(FrontValue(p), (100 + p) * 0.1, 1e-4) << p;
    EXPECT_EQ(TdsAcq.WriteIndex, 50);
    EXPECT_FALSE(TDS_Acquire());  // nothing new
}

struct LevelCase {
    int slope;
    // In percent of the buffer; with the test's 100 points it equals the number of samples.
    int pretrigger;
    int expectedTrigger;  // ring sample index of the trigger
};

// The parameter interface is added to the fixture because testing::TestWithParam derives from
// testing::Test itself and could not be combined with it.
class TdsLevelTrigger : public TdsAcquisition, public testing::WithParamInterface<LevelCase> {};

// Checks the trigger's place in the sweep and in time, and then each point against the signal.
// With the trigger at sample 250 and 30 percent before it, the sweep must hold samples 220 to 319.
TEST_P(TdsLevelTrigger, TriggerSampleLandsAtThePretriggerIndex)
{
    const LevelCase c = GetParam();
    const int n = 100;
    Configure(n, CFG_TDS_TRIGGER_NORMAL, CFG_TDS_SOURCE_CHANNEL_1, c.pretrigger);
    Scope().TriggerSlope = c.slope;
    const int pPrime = c.pretrigger * n / 100;
    // Long enough to finish the sweep, with 5 samples to spare: 250 + 100 - 30 + 5 = 325. The
    // spare ones contain no further crossing, so exactly one trigger event is expected.
    const std::vector<float> signal = Sine(c.expectedTrigger + n - pPrime + 5, 250);
    Feed(signal);
    ASSERT_TRUE(TDS_Acquire());
    EXPECT_EQ(TdsAcq.TriggerEvents, 1);
    EXPECT_EQ(TdsAcq.DisplayState, TDS_DISP_TRIGGERED);
    // The trigger sample at P', the P' samples before it as the ring holds them.
    EXPECT_NEAR(FrontValue(pPrime), signal[static_cast<size_t>(c.expectedTrigger)] * 100.0, 1e-4);
    // Near 1.7e9 a double resolves about 0.24 microseconds and the comparison allows four such
    // steps. That is still far less than the 20.8 microseconds between samples, so a trigger one
    // sample off would fail.
    EXPECT_DOUBLE_EQ(Front().PointTime(pPrime),
                     static_cast<double>(kStart + static_cast<long double>(c.expectedTrigger) / g_rate));
    for (int j = 0; j < n; ++j) {
        const size_t k = static_cast<size_t>(c.expectedTrigger - pPrime + j);
        ASSERT_NEAR(FrontValue(j), signal[k] * 100.0, 1e-4) << "point " << j;
    }
    // The time from the first point to the trigger: 30 samples at 48000 S/s are 0.625 ms.
    EXPECT_DOUBLE_EQ(TdsAcq.PretriggerTime[TdsAcq.FrontSweep], pPrime / g_rate);
}

// The falling crossing at 50 comes before the rising one at 250, so the rising rows also show that
// a crossing with the wrong slope is passed over.
INSTANTIATE_TEST_SUITE_P(SlopesAndPretrigger, TdsLevelTrigger,
                         testing::Values(LevelCase{CFG_TDS_SLOPE_RISING, 0, 250}, LevelCase{CFG_TDS_SLOPE_RISING, 30, 250},
                                         LevelCase{CFG_TDS_SLOPE_FALLING, 0, 50},
                                         LevelCase{CFG_TDS_SLOPE_FALLING, 30, 50}));

// The constant input of 0.25 never crosses the level 0 set by Configure, so only the auto counter
// can start a sweep.
TEST_F(TdsAcquisition, AutoTriggersAfterFiveBuffersNormalStaysArmed)
{
    for (int mode : {CFG_TDS_TRIGGER_AUTO, CFG_TDS_TRIGGER_NORMAL, CFG_TDS_TRIGGER_SINGLE}) {
        SCOPED_TRACE(mode);
        Restart();
        Configure(100, mode, CFG_TDS_SOURCE_CHANNEL_1, 50);
        // 50 samples fill the pre-trigger history, the next one arms, then 500 armed samples
        // without a crossing: not yet more than 5 x N.
        Feed(std::vector<float>(551, 0.25f));
        EXPECT_FALSE(TDS_Acquire());
        EXPECT_EQ(TdsAcq.TriggerEvents, 0);
        EXPECT_EQ(TdsAcq.TriggerState, TDS_TRIG_ARMED);
        // The 501st armed sample exceeds 5 x 100, which starts a sweep in auto mode and changes
        // nothing in normal and single mode.
        Feed(std::vector<float>(1, 0.25f));
        TDS_Acquire();
        if (mode == CFG_TDS_TRIGGER_AUTO) {
            EXPECT_EQ(TdsAcq.TriggerEvents, 1);
            EXPECT_EQ(TdsAcq.DisplayState, TDS_DISP_AUTO);
        } else {
            EXPECT_EQ(TdsAcq.TriggerEvents, 0);
            EXPECT_EQ(TdsAcq.DisplayState, TDS_DISP_ARMED);
        }
    }
}

// All samples lie above the trigger level, so the forced request is the only possible cause of the
// trigger. 20 of the first 40 samples fill the history, and the state is armed after that.
TEST_F(TdsAcquisition, ForcedTriggerFiresOnTheNextArmedSample)
{
    Configure(100, CFG_TDS_TRIGGER_NORMAL, CFG_TDS_SOURCE_CHANNEL_1, 20);
    Feed(std::vector<float>(40, 0.25f));
    TDS_Acquire();
    ASSERT_EQ(TdsAcq.TriggerState, TDS_TRIG_ARMED);
    TdsAcq.ForceTrigger = 1;
    Feed(std::vector<float>(1, 0.75f));
    TDS_Acquire();
    EXPECT_EQ(TdsAcq.TriggerEvents, 1);
    // The request is used up by the trigger, so one request gives one sweep.
    EXPECT_EQ(TdsAcq.ForceTrigger, 0);
    EXPECT_EQ(TdsAcq.TriggerState, TDS_TRIG_TRIGGERED);
    // The sweep has only 21 of its 100 points and is not shown yet, so it is read from the back.
    // The sample of 0.75 is the trigger at point 20, and the last one of 0.25 stands before it.
    const CPlotSampleArray& back = TdsAcq.Sweep[1 - TdsAcq.FrontSweep];
    EXPECT_NEAR(back.Cell(20, 0)->dblAvg, 75.0, 1e-4);
    EXPECT_NEAR(back.Cell(19, 0)->dblAvg, 25.0, 1e-4);
}

// Rate 1024 S/s and times on binary fractions, so each sample's time is exact.
TEST_F(TdsAcquisition, SyncGeneratorStartsSweepsAtFullSeconds)
{
    // Set before Configure, which takes the ring's rate from the hooks.
    g_rate = 1024.0;
    Configure(100, CFG_TDS_TRIGGER_NORMAL, CFG_TDS_SOURCE_SYNC_GENERATOR, 50);
    Scope().TriggerSyncTime = 1.0;
    Feed(Ramp(400), 0, kStart + 0.75L);  // sample 256 is at the full second
    // The sweep covers samples 206 to 305. The next full second would be at sample 1280, beyond
    // the 400 written, so a single event is expected.
    ASSERT_TRUE(TDS_Acquire());
    EXPECT_EQ(TdsAcq.TriggerEvents, 1);
    EXPECT_DOUBLE_EQ(Front().PointTime(50), static_cast<double>(kStart + 1.0L));
    EXPECT_NEAR(FrontValue(50), 25.6, 1e-4);
    EXPECT_NEAR(FrontValue(0), 20.6, 1e-4);  // sample 206
}

TEST_F(TdsAcquisition, ExternalTimesTriggerAtTheStoredTimes)
{
    g_rate = 1024.0;
    // At 1024 S/s the two times fall on samples 256 and 512. With 10 points before the trigger the
    // sweeps cover 246 to 345 and 502 to 601, so they do not overlap and 700 samples complete
    // both.
    g_externalTimes = {static_cast<double>(kStart + 0.25L), static_cast<double>(kStart + 0.5L)};
    Configure(100, CFG_TDS_TRIGGER_NORMAL, CFG_TDS_SOURCE_EXTERNAL, 10);
    Feed(Ramp(700));
    ASSERT_TRUE(TDS_Acquire());
    EXPECT_EQ(TdsAcq.TriggerEvents, 2);
    // The second sweep, triggered at sample 512, is the one shown.
    EXPECT_DOUBLE_EQ(Front().PointTime(10), static_cast<double>(kStart + 0.5L));
    EXPECT_NEAR(FrontValue(10), 51.2, 1e-4);
}

struct PhaseCase {
    double range;
    double low, high;  // the sawtooth's limits
};

class TdsPhaseMeter : public TdsAcquisition, public testing::WithParamInterface<PhaseCase> {};

// A 651-Hz tone on a ring mixed with a 650-Hz oscillator: the phase turns by 360 degrees a
// second and is drawn as a sawtooth between the range's limits.
TEST_P(TdsPhaseMeter, OneHertzOffsetTurnsThePhaseOnceASecond)
{
    const PhaseCase c = GetParam();
    // Mode, decimation and reference frequency come before Configure, because they decide whether
    // the ring is created with a mixer and at which rate.
    Scope().Mode = CFG_TDS_MODE_PHASE;
    Scope().Decimation = 64;  // 750 S/s
    Scope().DispPhaseRange = c.range;
    Scope().Channel[0].RefFrequency = 650.0;
    Configure(2000, CFG_TDS_TRIGGER_OFF);
    ASSERT_NE(BigBuffers[5].load()->SampleType.load(), BIGBUF_TYPE_REAL);
    // 30 blocks of 4800 samples give 2250 points after decimation by 64, enough for one sweep of
    // 2000.
    for (int block = 0; block < 30; ++block) {
        std::vector<float> v(4800);
        for (size_t k = 0; k < v.size(); ++k) {
            // The time runs on from the samples already written. Starting each block at 0 could
            // make the tone's phase jump at the block borders.
            const double t = static_cast<double>(written_[0] + static_cast<int64_t>(k)) / 48000.0;
            v[k] = static_cast<float>(0.5 * std::cos(2.0 * M_PI * 651.0 * t));
        }
        Feed(v);
    }
    ASSERT_TRUE(TDS_Acquire());
    double low = 1e9, high = -1e9, steps = 0.0;
    int counted = 0;
    // The first 200 points, about 0.27 s, are left out of all checks; this one then serves as the
    // reference for a steady amplitude.
    const double amplitude = FrontValue(200, 0);
    EXPECT_GT(amplitude, 20.0);
    for (int p = 200; p < 1999; ++p) {
        const double a = FrontValue(p, 1), b = FrontValue(p + 1, 1);
        low = std::min(low, a);
        high = std::max(high, a);
        // Where the sawtooth wraps, neighbouring points differ by nearly the whole range. Such
        // steps are left out, so the mean below is that of the slope alone: 360 degrees a second
        // over 750 points a second, or 0.48 degrees.
        if (std::fabs(b - a) < c.range / 2) {
            steps += std::fabs(b - a);
            ++counted;
        }
        EXPECT_NEAR(FrontValue(p, 0), amplitude, amplitude * 0.05) << p;  // a steady amplitude
    }
    EXPECT_NEAR(steps / counted, 360.0 / 750.0, 0.05);
    // The lower limit belongs to the range and the upper one does not, as a remainder shifted down
    // by half the range gives it.
    EXPECT_GE(low, c.low);
    EXPECT_LT(high, c.high);
    // The 1799 points cover about 2.4 s or 864 degrees, so even the range of 720 is swept almost
    // from end to end.
    EXPECT_GT(high - low, (c.high - c.low) * 0.97);
}

INSTANTIATE_TEST_SUITE_P(Ranges, TdsPhaseMeter,
                         testing::Values(PhaseCase{360.0, -180.0, 180.0}, PhaseCase{720.0, -360.0, 360.0}));

// With 100 percent as 0 dB, 0.5 gives 20 log10(0.5) = -6.02 dB and 0.1 gives -20 dB. The sign is
// dropped, so -1 is 0 dB; zero has no logarithm and shows as -200.
TEST_F(TdsAcquisition, LogScaleGivesDecibelsAndMinus200ForZero)
{
    Scope().Channel[0].LogScale = 1;
    Scope().Channel[0].ZeroDecibelValue = 0.0;  // repaired to 100 by the acquisition
    Configure(4, CFG_TDS_TRIGGER_OFF);
    Feed({0.0f, 0.5f, -1.0f, 0.1f});
    ASSERT_TRUE(TDS_Acquire());
    EXPECT_EQ(Scope().Channel[0].ZeroDecibelValue, 100.0);
    EXPECT_EQ(FrontValue(0), -200.0);
    EXPECT_NEAR(FrontValue(1), -6.0206, 1e-3);
    EXPECT_NEAR(FrontValue(2), 0.0, 1e-9);
    EXPECT_NEAR(FrontValue(3), -20.0, 1e-4);
}

TEST_F(TdsAcquisition, SixteenAveragesSmoothEachPosition)
{
    // Set before Configure, which allocates one averager for each of the 10 positions.
    Scope().Averages = 16;
    Configure(10, CFG_TDS_TRIGGER_OFF);
    ASSERT_EQ(TdsAcq.AveragerCount, 10);
    // Each block fills exactly one sweep, so sweep s has the constant value of s percent.
    for (int s = 0; s < 20; ++s) Feed(std::vector<float>(10, static_cast<float>(s) * 0.01f));
    ASSERT_TRUE(TDS_Acquire());
    // Sweeps 4..19 averaged: 11.5 %, where the raw last sweep shows 19 %.
    for (int p = 0; p < 10; ++p) EXPECT_NEAR(FrontValue(p), 11.5, 0.05) << p;
}

// Negative and huge percentages: the pre-trigger part is empty or never complete, and no
// product overflows.
TEST_F(TdsAcquisition, HostilePretriggerPercentages)
{
    // Both act like 0 percent: the rising crossing at sample 250 becomes point 0, and sample 349
    // the last point.
    for (int pretrigger : {-50, INT_MIN}) {
        SCOPED_TRACE(pretrigger);
        Restart();
        Configure(100, CFG_TDS_TRIGGER_NORMAL, CFG_TDS_SOURCE_CHANNEL_1, pretrigger);
        const std::vector<float> signal = Sine(400, 250);
        Feed(signal);
        ASSERT_TRUE(TDS_Acquire());
        EXPECT_EQ(TdsAcq.PretriggerSamples, 0);
        EXPECT_NEAR(FrontValue(0), signal[250] * 100.0, 1e-4);  // time 0 at the first point
        EXPECT_NEAR(FrontValue(99), signal[349] * 100.0, 1e-4);
        EXPECT_EQ(TdsAcq.PretriggerTime[TdsAcq.FrontSweep], 0.0);
    }
    Restart();
    // The history asked for is far longer than the 400 samples, so the state stays at collecting
    // and the crossing at 250 must not trigger.
    Configure(100, CFG_TDS_TRIGGER_NORMAL, CFG_TDS_SOURCE_CHANNEL_1, INT_MAX);
    Feed(Sine(400, 250));
    EXPECT_FALSE(TDS_Acquire());
    EXPECT_EQ(TdsAcq.DisplayState, TDS_DISP_COLLECTING);
    EXPECT_EQ(TdsAcq.TriggerEvents, 0);
}

TEST_F(TdsAcquisition, DecimationChangeReconfiguresAndClearsTheSweeps)
{
    Configure(50, CFG_TDS_TRIGGER_OFF);
    // Two full sweeps and 20 samples of a third, so there is both shown data and a partial fill
    // for the change to clear.
    Feed(Ramp(120));
    ASSERT_TRUE(TDS_Acquire());
    ASSERT_EQ(Front().Cell(10, 0)->iValid, 1);
    EXPECT_FALSE(TDS_UpdateSources(false));  // nothing changed
    Scope().Decimation = 2;
    EXPECT_TRUE(TDS_UpdateSources(false));
    EXPECT_EQ(BigBuffers[5].load()->DecimationRatio, 2);
    EXPECT_EQ(TdsAcq.SweepFill, 0);
    // Both sweeps are emptied, the shown one too, because their points were taken at the old
    // decimation and would not fit the new time axis.
    EXPECT_EQ(TdsAcq.Sweep[0].Cell(10, 0)->iValid, 0);
    EXPECT_EQ(TdsAcq.Sweep[1].Cell(10, 0)->iValid, 0);
}

TEST_F(TdsAcquisition, StalledTicksAreCountedAsErrors)
{
    Configure(100, CFG_TDS_TRIGGER_OFF);
    const uint32_t capacity = BIGBUF_GetCapacity(BigBuffers[5].load());
    // Ten quarters are two and a half times the capacity, written without any read between, so the
    // first samples are overwritten.
    for (int block = 0; block < 10; ++block) Feed(Ramp(static_cast<int>(capacity / 4)));
    T_BigBufStatus s{};
    ASSERT_EQ(BIGBUF_GetStatus(BigBuffers[5].load(), &s), 1);
    ASSERT_GT(s.OldestIndex, 0u);
    TDS_Acquire();
    // The loss counts as one error, however many samples are gone. Reading resumes at the oldest
    // sample still held, and one call takes at most TDS_READ_PASSES chunks, so the status read
    // before the call predicts the new index.
    EXPECT_EQ(TdsAcq.AcqErrors, 1);
    EXPECT_EQ(TdsAcq.ReadIndex, s.OldestIndex + TDS_READ_PASSES * TDS_READ_CHUNK);
    TDS_Acquire();  // still within reach: no new error
    EXPECT_EQ(TdsAcq.AcqErrors, 1);
}

TEST_F(TdsAcquisition, BufferLengthFollowsPlotWidthAndScale)
{
    TdsAcq.PlotWidth = 500;
    // A length of 0 or less follows the plot: width x 100 / scale, so 500 pixels at 200 percent
    // need 250 samples. A scale of 0.001 counts as 100 percent, and a positive length is taken as
    // it is up to the maximum.
    struct Case { double scale; int dispBuf; int expected; } cases[] = {
        {100.0, 0, 500}, {200.0, 0, 250}, {50.0, 0, 1000}, {0.001, 0, 500}, {100.0, 1234, 1234},
        {100.0, 999999, TDS_MAX_BUFFER_LENGTH}, {100.0, -5, 500},
    };
    for (const Case& c : cases) {
        Scope().HorzScalePercent = c.scale;
        Scope().DispBufSamples = c.dispBuf;
        EXPECT_EQ(TDS_GetBufferLength(), c.expected) << c.scale << " " << c.dispBuf;
    }
}

TEST_F(TdsAcquisition, PhaseAngleAndUnwrap)
{
    // The angle runs from 0 up to a full turn and is never negative, so (0, -1) gives 270; the
    // undefined angle of (0, 0) is 0.
    struct Case { double i, q, degrees; } cases[] = {
        {1, 0, 0}, {-1, 0, 180}, {0, 1, 90}, {0, -1, 270}, {1, 1, 45}, {-1, 1, 135}, {-1, -1, 225}, {1, -1, 315}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(TDS_PhaseAngle(c.i, c.q) * 180.0 / M_PI, c.degrees, 1e-9) << c.i << "," << c.q;
    }
    // A steadily growing phase: the accumulator follows it across turns.
    double accu = 0.0;
    double last = 0.0;
    for (int k = 0; k <= 100; ++k) last = TDS_UnwrapPhase(std::fmod(k * 10.0, 360.0) - 180.0, &accu, 720.0);
    // The first phase of -180 counts as 180 and puts the accumulator there; 100 steps of 10
    // degrees then bring it to 1180. Shown in a range of 720 that is 460 - 360 = 100.
    EXPECT_NEAR(accu, 180.0 + 1000.0 - 360.0 * 0, 1e-9);
    EXPECT_NEAR(last, std::fmod(accu, 720.0) - 360.0, 1e-9);
    EXPECT_TRUE(std::isfinite(TDS_UnwrapPhase(-1e300, &accu, 360.0)));
}

// The unwrapping's remainders by 360 are computed without the library's fmod; they must agree
// with it to the bit, most of all just below and above whole turns, for negative phases, and for
// values large enough to go back to the library.
TEST_F(TdsAcquisition, UnwrapPhaseAgreesWithTheLibraryRemainderToTheBit)
{
    // The reference computation with std::fmod. The difference is taken the short way round: with
    // the accumulator at 350 and a phase of 10, d is 340, becomes -20, and the accumulator moves
    // on to 370.
    const auto plain = [](double phase, double* accumulator, double range) {
        if (phase < 0.0) phase = std::fmod(phase, 360.0) + 360.0;
        double d = std::fmod(*accumulator, 360.0) - phase;
        if (d > 180.0) d -= 360.0;
        if (d < -180.0) d += 360.0;
        *accumulator -= d;
        // One turn at a time keeps the accumulator between 0 and 36000 in normal use. It is a
        // single step, not a loop, so a huge start value stays huge in both versions.
        if (*accumulator > 36000.0) *accumulator -= 360.0;
        if (*accumulator < 0.0) *accumulator += 360.0;
        return range > 0.0 ? std::fmod(*accumulator, range) - range / 2 : *accumulator;
    };
    std::vector<double> values = {0.0, -0.0, 1e-300, -1e-300, 179.99, -180.0, 359.5, 1e11, -1e13, 1e300, -1e300};
    // Whole multiples of 360, each taken with both signs and with the nearest doubles on either
    // side, where a remainder flips between almost 0 and almost 360.
    for (const double turn : {360.0, 720.0, 1080.0, 35640.0, 36000.0, 3.6e9}) {
        for (const double v : {turn, -turn}) {
            values.push_back(v);
            values.push_back(std::nextafter(v, 0.0));
            values.push_back(std::nextafter(v, v * 2));
        }
    }
    // Comparing the bytes also tells -0.0 from 0.0, which a comparison of doubles treats as equal.
    const auto bits = [](double v) {
        uint64_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    for (const double phase : values) {
        for (const double start : values) {
            for (const double range : {360.0, 720.0, 0.0}) {
                // Each version changes its accumulator, so each gets its own copy of the start
                // value.
                double ours = start;
                double theirs = start;
                const double shown = TDS_UnwrapPhase(phase, &ours, range);
                const double expected = plain(phase, &theirs, range);
                EXPECT_EQ(bits(shown), bits(expected)) << phase << " " << start << " " << range;
                EXPECT_EQ(bits(ours), bits(theirs)) << phase << " " << start << " " << range;
            }
        }
    }
}

TEST_F(TdsAcquisition, ChecksumCoversFieldsNotPadding)
{
    T_TDScopeConfig a, b;
    // The different fill bytes remain in the padding after the defaults are set. Equal checksums
    // therefore show that only fields are read, and that the defaults set each field the checksum
    // covers.
    std::memset(&a, 0x00, sizeof a);
    std::memset(&b, 0xA5, sizeof b);
    CFG_SetTDScopeDefaults(&a);
    CFG_SetTDScopeDefaults(&b);
    EXPECT_EQ(TDS_SettingsChecksum(&a, 48000), TDS_SettingsChecksum(&b, 48000));
    EXPECT_NE(TDS_SettingsChecksum(&a, 48000), TDS_SettingsChecksum(&a, 44100));
    // This field does not count in the checksum, so b can keep the change and the last check still
    // depends on UseFOCalib alone.
    b.SameLoForPhaseMeters = !a.SameLoForPhaseMeters;
    EXPECT_EQ(TDS_SettingsChecksum(&a, 48000), TDS_SettingsChecksum(&b, 48000));
    b.Channel[1].UseFOCalib = !a.Channel[1].UseFOCalib;
    EXPECT_NE(TDS_SettingsChecksum(&a, 48000), TDS_SettingsChecksum(&b, 48000));
}

// Configure is not called: the tick itself has to create the rings from the settings.
TEST_F(TdsAcquisition, TimerTickStartsAndStopsTheRings)
{
    Scope().Active = 1;
    Scope().NrOfChannels = 2;
    Scope().DispBufSamples = 10;
    TDS_TimerTick(nullptr, nullptr);
    ASSERT_NE(BigBuffers[5].load(), nullptr);
    ASSERT_NE(BigBuffers[6].load(), nullptr);
    EXPECT_EQ(BigBuffers[5].load()->Enabled.load(), 1);
    EXPECT_EQ(BigBuffers[6].load()->Enabled.load(), 1);
    EXPECT_EQ(TdsAcq.RebuildRequest, 1);
    // Cleared by hand, so that the next tick's own request can be seen.
    TdsAcq.RebuildRequest = 0;
    TDS_TimerTick(nullptr, nullptr);
    EXPECT_EQ(TdsAcq.RebuildRequest, 0);  // nothing changed
    Scope().TriggerLevel = 10.0;
    TDS_TimerTick(nullptr, nullptr);
    EXPECT_EQ(TdsAcq.RebuildRequest, 1);
    // Stopping disables the rings but does not delete them, so they can still be read below.
    Scope().Active = 0;
    TDS_TimerTick(nullptr, nullptr);
    EXPECT_EQ(BigBuffers[5].load()->Enabled.load(), 0);
    EXPECT_EQ(BigBuffers[6].load()->Enabled.load(), 0);
    EXPECT_EQ(TdsAcq.DisplayState, TDS_DISP_STOPPED);
}

// The XY mode needs two inputs, but with one channel ring 6 is not enabled. Points need a value
// from both rings, so samples in ring 5 alone fill nothing.
TEST_F(TdsAcquisition, SecondRingStaysOffWithOneChannel)
{
    Scope().Mode = CFG_TDS_MODE_XY;
    Scope().NrOfChannels = 1;
    Configure(10, CFG_TDS_TRIGGER_OFF);
    EXPECT_EQ(TDS_GetInputCount(), 2);
    EXPECT_EQ(BigBuffers[6].load()->Enabled.load(), 0);
    Feed(Ramp(30));
    EXPECT_FALSE(TDS_Acquire());  // nothing from the second ring
    EXPECT_EQ(TdsAcq.SweepFill, 0);
}

// Refuses node 7 with -1 and accepts every other node; the second argument is ignored.
int FailNode2(int node, int) { return node == 7 ? -1 : 1; }

TEST_F(TdsAcquisition, ValidateSourcesRepairsUnavailableNodes)
{
    TDS_Hooks.CheckSourceNode = FailNode2;
    // Node 7 on channel 1 falls back to node 1; on channel 2 it becomes node 2 with two ADC
    // channels and node 3 with one. Node 2 chosen with a single ADC channel is kept, and the ADC
    // is switched to two channels instead.
    struct Case { int adc; int ch1, ch2; int expect1, expect2, expectAdc; } cases[] = {
        {2, 1, 7, 1, 2, 2}, {1, 1, 7, 1, 3, 1}, {1, 7, 2, 1, 2, 2}, {2, 4, 5, 4, 5, 2},
    };
    for (const Case& c : cases) {
        UConfig.ADC_Channels = c.adc;
        Scope().Channel[0].ConnectTo = c.ch1;
        Scope().Channel[1].ConnectTo = c.ch2;
        TDS_ValidateSources();
        EXPECT_EQ(Scope().Channel[0].ConnectTo, c.expect1);
        EXPECT_EQ(Scope().Channel[1].ConnectTo, c.expect2);
        EXPECT_EQ(UConfig.ADC_Channels, c.expectAdc);
    }
}

}  // namespace

}  // namespace tds_acquisition_test
