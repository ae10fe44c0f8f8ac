// A main analyser over a real sample ring with no window at all: a tone is written into the ring
// tick by tick as the sound thread would, the analysis scheduler paces the analyser, and a feed
// consumer notes the sequence number and time of every line it publishes (and of the second
// analyser's lines, for a test that gives it a ring of the same tone). The engine the
// analyser asks is the fixture's: component states in a table, rings that are not rebuilt (the
// calls are counted) and a trigger time the test sets.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/analyser.h"
#include "analysis/analyser_test_support.h"
#include "analysis/analysis_driver.h"
#include "analysis/analysis_scheduler.h"
#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "dsp/ring_test_support.h"
#include "dsp/sample_ring.h"
#include "dsp/spectrum_feed.h"
#include "engine/circuit_nodes.h"
#include "engine/node_rates.h"

namespace analyser_test {

inline constexpr double kRingRate = 48000.0;
inline constexpr int kRingFftSize = 4096;
inline constexpr int kRingChunk = 480;  // 10 ms, one main-loop tick
inline constexpr double kRingTone = 1000.0;
inline constexpr int64_t kCounterFrequency = 1000000000;  // a nanosecond counter
inline constexpr long double kStreamStart = 1.7e9L;
inline constexpr int kMainAnalyserComponent = 50;

// What the feed's consumer saw of each line of the main analyser.
struct T_SeenLine {
    uint64_t Sequence;
    double Time;
};

inline std::vector<T_SeenLine> SeenLines;
inline T_SpectrumFeedReader SeenReader;
inline int ComponentStates[64] = {};
inline int RingRebuilds = 0;
inline double TriggerTime = -1.0;  // the next trigger after any time before it; -1: none

// The same for the second analyser, while a test runs it.
inline std::vector<T_SeenLine> SeenSecondLines;
inline T_SpectrumFeedReader SeenSecondReader{1, 0, 0};

inline void SeeLine(int analyser)
{
    const bool second = analyser == 1;
    std::shared_ptr<const T_SpectrumLine> line;
    if (!SPECFEED_Pull(second ? &SeenSecondReader : &SeenReader, &line) || line->Count < 1) return;
    (second ? SeenSecondLines : SeenLines).push_back({line->Sequence, line->Spectra[0]->dblUnixTime});
}

class AnalyserRing : public testing::Test {
protected:
    void SetUp() override
    {
        savedEngine_ = ANALYSER_Engine;
        RingRebuilds = 0;
        TriggerTime = -1.0;
        ANALYSER_Engine.RebuildRings = [](int) { ++RingRebuilds; };
        ANALYSER_Engine.GetComponentState = [](int component) { return ComponentStates[component & 63]; };
        ANALYSER_Engine.SetComponentState = [](int component, int state) { ComponentStates[component & 63] = state; };
        ANALYSER_Engine.NextTriggerTime = [](double after) { return after < TriggerTime ? TriggerTime : -1.0; };
        savedAnalyser_ = UConfig.Analyser[0];
        savedDisplay_ = UConfig.Display[0];
        savedRate_ = UConfig.SampleRate;
        savedDivisor_ = UConfig.SampleRateDivisor;
        UConfig.SampleRate = static_cast<int32_t>(kRingRate);
        UConfig.SampleRateDivisor = 1;
        SOUND_UpdateSampleRates(NODE_L1);
        SetOneRealChannel(UConfig.Analyser[0], kRingFftSize);
        SetPlainLines(UConfig.Display[0], 0.1);
        ANALYSER_Get(0).Reset();
        ASSERT_EQ(BIGBUF_Configure(&BigBuffers[0], 1, 0, kRingRate, 1, 0.0, 0.0, BIGBUF_TYPE_REAL, 1, 65536), 1);
        ring_ = BigBuffers[0].load();
        SeenLines.clear();
        SeenReader = T_SpectrumFeedReader{0, SPECFEED_Sequence(0), 0};
        SeenSecondLines.clear();
        SeenSecondReader = T_SpectrumFeedReader{1, SPECFEED_Sequence(1), 0};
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

    // The line interval of the main display (0.1 s unless a test sets another).
    static void SetLineInterval(double seconds) { UConfig.Display[0].WaterScrollInterval = seconds; }
    // The time of this tick, UTC Unix seconds.
    double Now() const { return static_cast<double>(kStreamStart) + elapsed_; }
    // Writes the samples due by now into the ring, as the sound thread would.
    void Produce()
    {
        const int64_t due = static_cast<int64_t>(elapsed_ * kRingRate + 1e-6);
        while (written_ + kRingChunk <= due) {
            std::vector<float> block(kRingChunk);
            tone_.Fill(block.data(), kRingChunk);
            const T_ChunkInfo info = ring_test::BlockInfo(kRingRate, kRingChunk, written_, kStreamStart);
            ASSERT_EQ(BIGBUF_WriteSamples(ring_, BIGBUF_PART_FIRST, block.data(), kRingChunk, &info), 1);
            if (secondRing_ != nullptr) {
                ASSERT_EQ(BIGBUF_WriteSamples(secondRing_, BIGBUF_PART_FIRST, block.data(), kRingChunk, &info), 1);
            }
            written_ += kRingChunk;
        }
    }
    // One main-loop cycle's analysis: the scheduler's budget, the run, the stamps.
    void Schedule()
    {
        T_Analyser& an = ANALYSER_Get(0);
        const T_AnalysisPaceStamps stamps{lastProductive_, lastIdle_};
        const int budget = ANALYSIS_ScheduleBudget(an, stamps, counter_, kCounterFrequency);
        if (budget <= 0) return;
        ANALYSIS_NoteScheduledRun(stamps, counter_, RunAnalyserWithoutWindow(an, Now(), budget));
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
    T_BigBuf* secondRing_ = nullptr;  // the second analyser's ring, when a test made one
    double elapsed_ = 0.0;
    int64_t counter_ = 5000000000;
    int64_t written_ = 0;
    int64_t lastProductive_ = 0;
    int64_t lastIdle_ = 0;
    ring_test::ToneGenerator tone_{{{kRingTone / kRingRate, 0.5}}};
};

}  // namespace analyser_test
