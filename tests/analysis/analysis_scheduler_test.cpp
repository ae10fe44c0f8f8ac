// The analysis scheduler with no window at all: a tone is written into a real sample ring tick by
// tick, the scheduler paces the main analyser, and the lines it publishes to the spectrum feed
// lie on the line grid with consecutive sequence numbers. Also the smooth-scroll budget and the
// corrections of a time cursor that left the data.
#include "analysis/analysis_scheduler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/analyser.h"
#include "analysis/analyser_test_support.h"
#include "analysis/analysis_driver.h"
#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "dsp/ring_test_support.h"
#include "dsp/sample_ring.h"
#include "dsp/spectrum_feed.h"
#include "engine/circuit_nodes.h"
#include "engine/node_rates.h"

namespace analysis_scheduler_test {

namespace {

constexpr double kRate = 48000.0;
constexpr int kFftSize = 4096;
constexpr int kChunk = 480;  // 10 ms, one main-loop tick
constexpr double kTone = 1000.0;
constexpr double kLineInterval = 0.1;
constexpr int64_t kCounterFrequency = 1000000000;  // a nanosecond counter
constexpr long double kStreamStart = 1.7e9L;

// What the feed's consumer saw of each line of the main analyser.
struct T_SeenLine {
    uint64_t Sequence;
    double Time;
};

std::vector<T_SeenLine> g_seen;
T_SpectrumFeedReader g_reader;

void SeeLine(int analyser)
{
    if (analyser != 0) return;
    std::shared_ptr<const T_SpectrumLine> line;
    if (!SPECFEED_Pull(&g_reader, &line) || line->Count < 1) return;
    g_seen.push_back({line->Sequence, line->Spectra[0]->dblUnixTime});
}

int g_componentStates[64] = {};

class AnalysisScheduler : public testing::Test {
protected:
    void SetUp() override
    {
        savedEngine_ = ANALYSER_Engine;
        // The rings are this test's: a channel FFT made anew must not rebuild them.
        ANALYSER_Engine.RebuildRings = [](int) {};
        ANALYSER_Engine.GetComponentState = [](int component) { return g_componentStates[component & 63]; };
        ANALYSER_Engine.SetComponentState = [](int component, int state) { g_componentStates[component & 63] = state; };
        ANALYSER_Engine.NextTriggerTime = [](double) { return -1.0; };
        savedAnalyser_ = UConfig.Analyser[0];
        savedDisplay_ = UConfig.Display[0];
        savedRate_ = UConfig.SampleRate;
        savedDivisor_ = UConfig.SampleRateDivisor;
        UConfig.SampleRate = static_cast<int32_t>(kRate);
        UConfig.SampleRateDivisor = 1;
        SOUND_UpdateSampleRates(NODE_L1);
        analyser_test::SetOneRealChannel(UConfig.Analyser[0], kFftSize);
        analyser_test::SetPlainLines(UConfig.Display[0], kLineInterval);
        ANALYSER_Get(0).Reset();
        ASSERT_EQ(BIGBUF_Configure(&BigBuffers[0], 1, 0, kRate, 1, 0.0, 0.0, BIGBUF_TYPE_REAL, 1, 65536), 1);
        ring_ = BigBuffers[0].load();
        g_seen.clear();
        g_reader = T_SpectrumFeedReader{0, SPECFEED_Sequence(0), 0};
        SPECFEED_AddConsumer(SeeLine, 100);
    }
    void TearDown() override
    {
        SPECFEED_RemoveConsumer(SeeLine);
        BIGBUF_Delete(&BigBuffers[0]);
        ANALYSER_Get(0).Reset();
        UConfig.Analyser[0] = savedAnalyser_;
        UConfig.Display[0] = savedDisplay_;
        UConfig.SampleRate = savedRate_;
        UConfig.SampleRateDivisor = savedDivisor_;
        SOUND_UpdateSampleRates(NODE_L1);
        ANALYSER_Engine = savedEngine_;
    }

    // Writes the samples due by now into the ring, as the sound thread would.
    void Produce()
    {
        const int64_t due = static_cast<int64_t>(elapsed_ * kRate + 1e-6);
        while (written_ + kChunk <= due) {
            std::vector<float> block(kChunk);
            tone_.Fill(block.data(), kChunk);
            const T_ChunkInfo info = ring_test::BlockInfo(kRate, kChunk, written_, kStreamStart);
            ASSERT_EQ(BIGBUF_WriteSamples(ring_, BIGBUF_PART_FIRST, block.data(), kChunk, &info), 1);
            written_ += kChunk;
        }
    }
    // One main-loop cycle's analysis: the scheduler's budget, the run, the stamps.
    void Schedule()
    {
        T_Analyser& an = ANALYSER_Get(0);
        const T_AnalysisPaceStamps stamps{lastProductive_, lastIdle_};
        const int budget = ANALYSIS_ScheduleBudget(an, stamps, counter_, kCounterFrequency);
        if (budget <= 0) return;
        const double now = static_cast<double>(kStreamStart) + elapsed_;
        ANALYSIS_NoteScheduledRun(stamps, counter_, RunAnalyserWithoutWindow(an, now, budget));
    }
    void Advance(double seconds)
    {
        elapsed_ += seconds;
        counter_ += static_cast<int64_t>(seconds * static_cast<double>(kCounterFrequency) + 0.5);
    }
    void RunFor(double seconds)
    {
        const int ticks = static_cast<int>(seconds / 0.01 + 0.5);
        for (int i = 0; i < ticks; ++i) {
            Advance(0.01);
            Produce();
            Schedule();
        }
    }

    T_AnalyserEngine savedEngine_{};
    T_AnalyserConfig savedAnalyser_{};
    T_DisplayConfig savedDisplay_{};
    int32_t savedRate_ = 0;
    int32_t savedDivisor_ = 0;
    T_BigBuf* ring_ = nullptr;
    double elapsed_ = 0.0;
    int64_t counter_ = 5000000000;
    int64_t written_ = 0;
    int64_t lastProductive_ = 0;
    int64_t lastIdle_ = 0;
    ring_test::ToneGenerator tone_{{{kTone / kRate, 0.5}}};
};

// One line per line interval from the first sample on: each line's time is the middle of its
// block, and the feed numbers the lines one after another.
TEST_F(AnalysisScheduler, WithoutAWindowTheLinesLieOnTheLineGrid)
{
    RunFor(3.0);
    EXPECT_EQ(ANALYSER_Get(0).AcquisitionPercent, -1);
    EXPECT_EQ(g_componentStates[50], 1);  // the main analyser is active
    ASSERT_GE(g_seen.size(), 29u);
    EXPECT_LE(g_seen.size(), 30u);
    const double blockMiddle = kFftSize * 0.5 / kRate;
    for (size_t k = 0; k < g_seen.size(); ++k) {
        EXPECT_EQ(g_seen[k].Sequence, g_seen[0].Sequence + k);
        EXPECT_NEAR(g_seen[k].Time - static_cast<double>(kStreamStart), static_cast<double>(k) * kLineInterval + blockMiddle,
                    1e-4)
            << "line " << k;
    }
    EXPECT_EQ(SPECFEED_Sequence(0), g_seen.back().Sequence);
    EXPECT_EQ(g_reader.Gaps, 0u);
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
    const size_t before = g_seen.size();
    Schedule();
    EXPECT_EQ(g_seen.size() - before, 2u);
    counter_ += 500000000;  // 0.5 s later: beyond 2 intervals + 0.05 s
    Schedule();
    EXPECT_GE(g_seen.size() - before, 8u);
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

}  // namespace

}  // namespace analysis_scheduler_test
