// The analysis scheduler with no window at all: a tone is written into a real sample ring tick by
// tick, the scheduler paces the main analyser, and the lines it publishes to the spectrum feed
// lie on the line grid with consecutive sequence numbers. Also the smooth-scroll budget and the
// corrections of a time cursor that left the data.
#include "analysis/analysis_scheduler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "analysis/analyser.h"
#include "analysis/analyser_ring_fixture.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "dsp/sample_ring.h"
#include "dsp/spectrum_feed.h"

namespace analysis_scheduler_test {

namespace {

using namespace analyser_test;

constexpr int kFftSize = kRingFftSize;
constexpr double kRate = kRingRate;
constexpr double kLineInterval = 0.1;

using AnalysisScheduler = AnalyserRing;

// One line per line interval from the first sample on: each line's time is the middle of its
// block, and the feed numbers the lines one after another.
TEST_F(AnalysisScheduler, WithoutAWindowTheLinesLieOnTheLineGrid)
{
    RunFor(3.0);
    EXPECT_EQ(ANALYSER_Get(0).AcquisitionPercent, -1);
    EXPECT_EQ(ComponentStates[kMainAnalyserComponent], 1);  // the main analyser is active
    ASSERT_GE(SeenLines.size(), 29u);
    EXPECT_LE(SeenLines.size(), 30u);
    const double blockMiddle = kFftSize * 0.5 / kRate;
    for (size_t k = 0; k < SeenLines.size(); ++k) {
        EXPECT_EQ(SeenLines[k].Sequence, SeenLines[0].Sequence + k);
        EXPECT_NEAR(SeenLines[k].Time - static_cast<double>(kStreamStart), static_cast<double>(k) * kLineInterval + blockMiddle,
                    1e-4)
            << "line " << k;
    }
    EXPECT_EQ(SPECFEED_Sequence(0), SeenLines.back().Sequence);
    EXPECT_EQ(SeenReader.Gaps, 0u);
}

// The smooth-scroll budget: a call 0.25 s after the last productive one (line interval 0.1 s,
// a fresh idle stamp) releases 2 lines; a call after a longer pause releases everything due.
TEST_F(AnalysisScheduler, SmoothScrollReleasesTheLinesDueSinceTheLastProductiveCall)
{
    UConfig.Display[0].SmoothScroll = 1;
    RunFor(0.3);  // the acquisition is over
    Advance(0.8);
    Produce();  // a backlog of 0.8 s: less than the ring holds
    lastProductive_ = counter_ - 250000000;
    lastIdle_ = counter_;
    const size_t before = SeenLines.size();
    Schedule();
    EXPECT_EQ(SeenLines.size() - before, 2u);
    counter_ += 500000000;  // 0.5 s later: beyond 2 intervals + 0.05 s
    Schedule();
    EXPECT_GE(SeenLines.size() - before, 8u);
    EXPECT_EQ(lastProductive_, counter_);
}

// A cursor older than the ring's oldest data starts again at them; one ahead of the newest data
// by more than two line intervals (the clock went back) returns to the newest.
TEST_F(AnalysisScheduler, ACursorThatLeftTheDataReturnsToThem)
{
    RunFor(1.0);
    T_Analyser& an = ANALYSER_Get(0);
    T_BigBufStatus status{};
    ASSERT_EQ(BIGBUF_GetStatus(ring_, &status), 1);
    const T_AnalysisPaceStamps stamps{lastProductive_, lastIdle_};
    an.AnalysisTime = status.OldestUnixTime - 5.0L;
    EXPECT_EQ(ANALYSIS_ScheduleBudget(an, stamps, counter_, kCounterFrequency), 999);
    EXPECT_EQ(an.AnalysisTime, status.OldestUnixTime);
    an.AnalysisTime = status.NewestUnixTime + 1.0L;
    EXPECT_EQ(ANALYSIS_ScheduleBudget(an, stamps, counter_, kCounterFrequency), 50);
    EXPECT_EQ(an.AnalysisTime, status.NewestUnixTime);
    // On the data: everything due.
    EXPECT_EQ(ANALYSIS_ScheduleBudget(an, stamps, counter_, kCounterFrequency), 9999);
}

// The second analyser served from the same cycle as the main one, on pace stamps of its own
// over a ring of the same tone: each makes one line per line interval on the line grid with
// consecutive sequence numbers on its own feed, and the second one's stamps follow its own runs.
TEST_F(AnalysisScheduler, TheSecondAnalyserIsServedOnItsOwnStamps)
{
    constexpr int kSecondRing = 4;
    ASSERT_EQ(BIGBUF_Configure(&BigBuffers[kSecondRing], 1, 0, kRate, 1, 0.0, 0.0, BIGBUF_TYPE_REAL, 1, 65536), 1);
    secondRing_ = BigBuffers[kSecondRing].load();
    const T_AnalyserConfig savedSecond = UConfig.Analyser[1];
    const T_DisplayConfig savedSecondDisplay = UConfig.Display[1];
    SetOneRealChannel(UConfig.Analyser[1], kFftSize);
    SetPlainLines(UConfig.Display[1], kLineInterval);
    T_Analyser& second = ANALYSER_Get(1);
    second.Reset();
    int64_t lastMade = 0;
    for (int i = 0; i < 300; ++i) {
        RunFor(0.01);
        if (ANALYSIS_ServeAnalyser(second, counter_, kCounterFrequency, Now())) lastMade = counter_;
    }
    const int64_t secondProductive = second.LastProductiveRun;
    BIGBUF_Delete(&BigBuffers[kSecondRing]);
    secondRing_ = nullptr;
    second.Reset();
    UConfig.Analyser[1] = savedSecond;
    UConfig.Display[1] = savedSecondDisplay;

    const double blockMiddle = kFftSize * 0.5 / kRate;
    for (const std::vector<T_SeenLine>* lines : {&SeenLines, &SeenSecondLines}) {
        ASSERT_GE(lines->size(), 29u);
        ASSERT_LE(lines->size(), 30u);
        for (size_t k = 0; k < lines->size(); ++k) {
            EXPECT_EQ((*lines)[k].Sequence, (*lines)[0].Sequence + k);
            EXPECT_NEAR((*lines)[k].Time - static_cast<double>(kStreamStart),
                        static_cast<double>(k) * kLineInterval + blockMiddle, 1e-4)
                << "line " << k;
        }
    }
    EXPECT_EQ(SeenSecondLines.size(), SeenLines.size());
    EXPECT_EQ(secondProductive, lastMade);
}

}  // namespace

}  // namespace analysis_scheduler_test
