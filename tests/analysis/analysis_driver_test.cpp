// The analysis driver over a real sample ring with no window: a tone is written into the ring
// tick by tick, the scheduler and the driver turn it into lines on the spectrum feed. The
// driver's acquisition, missing-input, backlog, cursor and trigger rules, the count of FFTs per
// line that runs on from call to call, the FFT made anew after a window change, and the line
// average.
#include "analysis/analysis_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/analyser.h"
#include "analysis/analyser_ring_fixture.h"
#include "analysis/channel_spectrum.h"
#include "analysis/line_average.h"
#include "analysis/spectrum_processing.h"
#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "dsp/sample_ring.h"
#include "dsp/spectrum_feed.h"
#include "util/memory.h"

namespace analysis_driver_test {

namespace {

using namespace analyser_test;

constexpr int kFftSize = kRingFftSize;
constexpr double kRate = kRingRate;

using AnalysisDriver = AnalyserRing;

// Waiting for the next block is no missing input; data that stop coming are.
TEST_F(AnalysisDriver, StalledInputShowsMissingInput)
{
    RunFor(1.0);
    EXPECT_EQ(ComponentStates[kMainAnalyserComponent], 1);
    for (int i = 0; i < 150; ++i) {  // the thread runs, but no samples arrive for 1.5 s
        Advance(0.01);
        Schedule();
    }
    EXPECT_EQ(ComponentStates[kMainAnalyserComponent], 6);
    RunFor(0.5);
    EXPECT_EQ(ComponentStates[kMainAnalyserComponent], 1);
}

// Without a ring the analyser shows the missing input and makes nothing.
TEST_F(AnalysisDriver, NoRingNoSpectrum)
{
    BIGBUF_Delete(&BigBuffers[0]);
    EXPECT_FALSE(RunAnalyserWithoutWindow(ANALYSER_Get(0), Now(), 10));
    EXPECT_EQ(ComponentStates[kMainAnalyserComponent], 6);
}

// While the ring fills for the first time the acquisition rises to 99; the first FFT then
// starts at the oldest sample.
TEST_F(AnalysisDriver, AcquisitionRisesWhileTheRingFills)
{
    std::vector<int> seen;
    for (int i = 0; i < 20; ++i) {
        RunFor(0.01);
        const int percent = ANALYSER_Get(0).AcquisitionPercent;
        if (seen.empty() || seen.back() != percent) seen.push_back(percent);
    }
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.back(), -1);
    for (size_t i = 1; i + 1 < seen.size(); ++i) {
        EXPECT_GT(seen[i], seen[i - 1]);
        EXPECT_LE(seen[i], 99);
    }
}

// Without smooth scrolling all lines due are made in one call.
TEST_F(AnalysisDriver, BacklogWithoutSmoothScrolling)
{
    RunFor(0.3);
    Advance(1.0);
    Produce();
    const uint64_t before = SPECFEED_Sequence(0);
    Schedule();
    EXPECT_GE(SPECFEED_Sequence(0) - before, 9u);
    EXPECT_LE(SPECFEED_Sequence(0) - before, 11u);
}

// A cursor 5 hops ahead of the newest data waits for them; 11 hops ahead it jumps back.
TEST_F(AnalysisDriver, CursorAheadOfTheData)
{
    SetLineInterval(1.0);
    UConfig.Display[0].WaterfallAveraging = 1;  // several FFTs per line: hop < line interval
    RunFor(1.0);
    T_SPECDISP_FFT_TIMING timing{};
    SPECDISP_CalcFftTiming(&UConfig.Analyser[0], &UConfig.Display[0], &timing);
    ASSERT_GT(timing.FftsPerLine, 1);
    T_BigBufStatus status{};
    ASSERT_EQ(BIGBUF_GetStatus(ring_, &status), 1);
    const long double newest = status.NewestUnixTime;
    T_Analyser& an = ANALYSER_Get(0);
    an.SetAnalysisTime(newest + 5 * timing.HopTime);
    EXPECT_FALSE(RunAnalyserWithoutWindow(an, Now(), 100));
    EXPECT_NEAR(static_cast<double>(an.AnalysisTime - newest), 5 * timing.HopTime, 1e-6);
    an.SetAnalysisTime(newest + 11 * timing.HopTime);
    RunAnalyserWithoutWindow(an, Now(), 100);
    EXPECT_LE(static_cast<double>(an.AnalysisTime - newest), timing.HopTime + 1e-6);
}

// Complex output with several FFTs per line keeps every n-th FFT as the line. Each timer tick
// brings the driver at most one FFT, so the count has to run on from call to call.
TEST_F(AnalysisDriver, ComplexOutputWithSeveralFftsPerLineMakesOneLinePerInterval)
{
    SetLineInterval(0.5);
    UConfig.Display[0].WaterfallAveraging = 1;
    for (T_AnalyserChannelConfig& c : UConfig.Analyser[0].Channel) c.NeedPhaseInfo = CFG_OUTPUT_COMPLEX;
    T_SPECDISP_FFT_TIMING timing{};
    SPECDISP_CalcFftTiming(&UConfig.Analyser[0], &UConfig.Display[0], &timing);
    ASSERT_GT(timing.FftsPerLine, 2);
    ASSERT_GT(timing.HopTime, 0.01) << "a tick of 10 ms holds at most one FFT";
    RunFor(1.0);
    const uint64_t before = SPECFEED_Sequence(0);
    RunFor(3.0);
    EXPECT_NEAR(static_cast<double>(SPECFEED_Sequence(0) - before), 6.0, 1.0);
    const T_Analyser& an = ANALYSER_Get(0);
    EXPECT_LT(an.FftsSinceLine[0], timing.FftsPerLine);
}

// Trigger-synchronous FFTs (trigger bit 0 alone): the block starts at the trigger time.
TEST_F(AnalysisDriver, TriggerSynchronousFft)
{
    RunFor(0.5);
    const double trigger = static_cast<double>(kStreamStart) + 0.8;
    TriggerTime = trigger;
    UConfig.Analyser[0].TrigOptions = 1;
    T_Analyser& an = ANALYSER_Get(0);
    an.SetAnalysisTime(kStreamStart + 0.45L);
    const uint64_t before = SPECFEED_Sequence(0);
    RunAnalyserWithoutWindow(an, Now(), 1);  // the data do not reach the trigger + one FFT yet
    EXPECT_EQ(SPECFEED_Sequence(0), before);
    EXPECT_EQ(an.Sweep.State, 1);
    RunFor(1.0);
    an.SetAnalysisTime(kStreamStart + 0.45L);
    RunAnalyserWithoutWindow(an, Now(), 1);
    ASSERT_GT(SPECFEED_Sequence(0), before);
    ASSERT_FALSE(SeenLines.empty());
    EXPECT_NEAR(SeenLines.back().Time, trigger + kFftSize * 0.5 / kRate, 1e-3);
}

// Changing the window function recreates the channel's FFT, rebuilds the input rings once and
// restarts the averaging.
TEST_F(AnalysisDriver, WindowChangeRecreatesTheFft)
{
    RunFor(0.5);
    T_Analyser& analyser = ANALYSER_Get(0);
    ASSERT_NE(analyser.ChannelFft[0], nullptr);
    RingRebuilds = 0;
    UConfig.Analyser[0].Channel[0].WindowFunc = CFG_WINDOW_HAMMING;
    PrepareChannelFft(analyser, 0, kFftSize, CFG_WINDOW_HAMMING);
    EXPECT_EQ(RingRebuilds, 1);
    EXPECT_EQ(analyser.RestartAveraging, 1);
    ASSERT_NE(analyser.ChannelFft[0], nullptr);
    EXPECT_EQ(analyser.ChannelFft[0]->GetWindowType(), CFG_WINDOW_HAMMING);
    PrepareChannelFft(analyser, 0, kFftSize, CFG_WINDOW_HAMMING);  // unchanged: kept
    EXPECT_EQ(RingRebuilds, 1);
}

// The line average is the root of the mean power of the FFTs added.
TEST(LineAverage, RootMeanSquare)
{
    T_LINE_AVERAGE average{};
    const float a[3] = {1.0f, 3.0f, 0.0f};
    const float b[3] = {7.0f, 4.0f, 0.0f};
    AccumulateLineAverage(a, &average, 3);
    AccumulateLineAverage(b, &average, 3);
    EXPECT_EQ(average.Count, 2);
    float out[3] = {-1.0f, -1.0f, -1.0f};
    TakeLineAverage(&average, out, 3);
    EXPECT_NEAR(out[0], 5.0f, 1e-5f);
    EXPECT_NEAR(out[1], std::sqrt(12.5f), 1e-5f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(average.Count, 0);
    // A longer spectrum replaces the buffer; the next output covers it.
    const float c[5] = {2.0f, 2.0f, 2.0f, 2.0f, 2.0f};
    AccumulateLineAverage(c, &average, 5);
    EXPECT_EQ(average.Capacity, 5u);
    float out5[5] = {};
    TakeLineAverage(&average, out5, 5);
    EXPECT_NEAR(out5[4], 2.0f, 1e-6f);
    UTL_free(average.Values);
}

}  // namespace

}  // namespace analysis_driver_test
