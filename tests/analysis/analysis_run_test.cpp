// What one run of the driver hands back to its owner, with no window: the record of FFTs, lines,
// channels and the last pass's state from which a graph's interim spectra are made, and the
// analysis input's step that runs after each read of blocks, before the line of those blocks is
// published.
#include "analysis/analysis_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "analysis/analyser.h"
#include "analysis/analyser_test_support.h"
#include "analysis/channel_spectrum.h"
#include "config/user_config.h"
#include "dsp/ring_test_support.h"
#include "dsp/sample_ring.h"
#include "dsp/spectrum_feed.h"
#include "engine/circuit_nodes.h"
#include "engine/node_rates.h"

namespace analysis_run_test {

namespace {

constexpr double kRate = 8000.0;
constexpr int kFftSize = 1024;
constexpr double kTone = 1500.0;
constexpr long double kStart = 1.7e9L;

// What the input-end step saw at each call: the newest block the analyser read, and the newest
// line of the feed then.
struct T_StepCall {
    long double BlockTime;
    uint64_t Sequence;
};
std::vector<T_StepCall> g_stepCalls;

void NoteStep()
{
    g_stepCalls.push_back({ANALYSER_Get(0).NewestChunkInfo.UnixTime, SPECFEED_Sequence(0)});
}

// The main analyser's settings and engine hooks as the test found them, given back at its end.
struct T_SavedAnalyserState {
    T_AnalyserEngine Engine = ANALYSER_Engine;
    T_AnalyserConfig Analyser = UConfig.Analyser[0];
    T_DisplayConfig Display = UConfig.Display[0];
    int32_t Rate = UConfig.SampleRate;
    int32_t Divisor = UConfig.SampleRateDivisor;
    ANALYSIS_InputEndStep Step = ANALYSIS_SetInputEndStep(NoteStep);

    T_SavedAnalyserState() = default;
    T_SavedAnalyserState(const T_SavedAnalyserState&) = delete;
    T_SavedAnalyserState& operator=(const T_SavedAnalyserState&) = delete;
    ~T_SavedAnalyserState()
    {
        ANALYSIS_SetInputEndStep(Step);
        ANALYSER_Get(0).Reset();
        std::tie(UConfig.Analyser[0], UConfig.Display[0], UConfig.SampleRate, UConfig.SampleRateDivisor) =
            std::tie(Analyser, Display, Rate, Divisor);
        SOUND_UpdateSampleRates(NODE_L1);
        ANALYSER_Engine = Engine;
    }
};

class AnalysisRun : public testing::Test {
protected:
    void SetUp() override
    {
        ANALYSER_Engine.RebuildRings = [](int) {};  // the rings are this test's
        ANALYSER_Engine.GetComponentState = [](int) { return 0; };
        ANALYSER_Engine.SetComponentState = [](int, int) {};
        ANALYSER_Engine.NextTriggerTime = [](double) { return -1.0; };
        UConfig.SampleRate = static_cast<int32_t>(kRate);
        UConfig.SampleRateDivisor = 1;
        SOUND_UpdateSampleRates(NODE_L1);
        analyser_test::SetOneRealChannel(UConfig.Analyser[0], kFftSize);
        analyser_test::SetPlainLines(UConfig.Display[0], 0.25);
        ANALYSER_Get(0).Reset();
        ASSERT_EQ(BIGBUF_Configure(&BigBuffers[0], 1, 0, kRate, 1, 0.0, 0.0, BIGBUF_TYPE_REAL, 1, 1 << 15), 1);
        g_stepCalls.clear();
    }
    void TearDown() override { BIGBUF_Delete(&BigBuffers[0]); }

    // Seconds of the tone into the ring after what it holds.
    void Write(double seconds)
    {
        const int n = static_cast<int>(seconds * kRate);
        std::vector<float> block(static_cast<size_t>(n));
        tone_.Fill(block.data(), n);
        const T_ChunkInfo info = ring_test::BlockInfo(kRate, n, written_, kStart);
        ASSERT_EQ(BIGBUF_WriteSamples(BigBuffers[0].load(), BIGBUF_PART_FIRST, block.data(), n, &info), 1);
        written_ += n;
    }
    T_AnalysisResult Run(bool followInput)
    {
        T_AnalysisRun run;
        run.NowUtc = static_cast<double>(kStart) + static_cast<double>(written_) / kRate;
        run.MaxSpectra = 100;
        run.FollowInputEnd = followInput;
        T_AnalysisResult result;
        result.Ffts = -1;  // the run fills the whole record
        const bool produced = ANALYSIS_Run(ANALYSER_Get(0), run, &result);
        EXPECT_EQ(produced, result.Produced);
        return result;
    }

    T_SavedAnalyserState saved_;
    ring_test::ToneGenerator tone_{{{kTone / kRate, 0.5}}};
    int64_t written_ = 0;
};

}  // namespace

// A run over new samples reports its FFTs, lines and channels; the next run, with no new samples,
// reports none.
TEST_F(AnalysisRun, ReportsWhatItMade)
{
    Write(0.5);
    Run(false);  // the ring filled up to one FFT: the cursor goes onto the data
    const uint64_t before = SPECFEED_Sequence(0);
    Write(2.0);
    const T_AnalysisResult made = Run(false);
    const int lines = static_cast<int>(SPECFEED_Sequence(0) - before);
    EXPECT_GE(lines, 7);
    EXPECT_TRUE(made.Produced);
    EXPECT_EQ(made.Ffts, lines);  // one FFT per line: no averaging
    EXPECT_EQ(made.Channels, 1);
    EXPECT_FALSE(made.LineAveragerAdvanced);
    EXPECT_EQ(made.Timing.FftSize, kFftSize);
    EXPECT_EQ(made.Chunk.PrecSamplingRate, kRate);

    const T_AnalysisResult idle = Run(false);
    EXPECT_FALSE(idle.Produced);
    EXPECT_EQ(idle.Ffts, 0);
    EXPECT_EQ(SPECFEED_Sequence(0), before + static_cast<uint64_t>(lines));
}

// The lines are published with the user dB offset the owner set before the run as their scale
// offset: the spectrum history and the other consumers take them with it.
TEST_F(AnalysisRun, PublishedLinesCarryTheUserDbOffsetOfTheRun)
{
    Write(0.5);
    Run(false);
    for (const double offset : {7.0, -12.5}) {
        ANALYSER_Get(0).UserDbOffset = offset;
        const uint64_t before = SPECFEED_Sequence(0);
        Write(0.5);
        Run(false);
        T_SpectrumFeedReader reader{0, before, 0};
        std::shared_ptr<const T_SpectrumLine> line;
        ASSERT_TRUE(SPECFEED_Pull(&reader, &line)) << offset;
        ASSERT_GE(line->Count, 1);
        EXPECT_EQ(line->Spectra[0]->dblScaleOffset, offset);
        EXPECT_EQ(CurrentSpectra[SPECFEED_Slot(0, 0)]->dblScaleOffset, offset);
    }
}

// The interim spectrum is made from the run's last FFT output: the tone's peak, at the time of
// the last line's block.
TEST_F(AnalysisRun, InterimSpectraFromTheLastFft)
{
    Write(0.5);
    Run(false);
    Write(1.0);
    const T_AnalysisResult made = Run(false);
    ASSERT_GT(made.Ffts, 0);
    T_SPECTRUM*& interim = NewestSpectra[SPECFEED_Slot(0, 0)];
    DeleteSpectrum(&interim);
    ANALYSIS_BuildInterimSpectra(ANALYSER_Get(0), made);
    ASSERT_TRUE(IsValidSpectrum(interim));
    EXPECT_EQ(interim->iChannel, 0);
    EXPECT_EQ(interim->dblUnixTime, CurrentSpectra[SPECFEED_Slot(0, 0)]->dblUnixTime);
    const float* bins = SpectrumFloats(interim);
    int peak = 0;
    for (int i = 1; i < interim->iNrOfBins; ++i) {
        if (bins[i] > bins[peak]) peak = i;
    }
    EXPECT_NEAR(peak * interim->dblBinWidth_Hz + interim->dblFreqOffset_Hz, kTone, interim->dblBinWidth_Hz);
}

// The input-end step runs only in a run that follows the input: after each read of blocks, before
// the line of those blocks is published.
TEST_F(AnalysisRun, InputEndStepRunsAfterEachReadBeforeItsLine)
{
    Write(0.5);
    Run(false);
    Write(1.0);
    Run(false);
    EXPECT_TRUE(g_stepCalls.empty());

    const uint64_t before = SPECFEED_Sequence(0);
    Write(1.0);
    const T_AnalysisResult made = Run(true);
    ASSERT_GT(made.Ffts, 2);
    ASSERT_GE(g_stepCalls.size(), static_cast<size_t>(made.Ffts));
    // Each line came after a step that saw the line's block read and the line not yet published.
    const double half = kFftSize * 0.5 / kRate;
    for (int i = 0; i < made.Ffts; ++i) {
        const T_StepCall& call = g_stepCalls[static_cast<size_t>(i)];
        EXPECT_EQ(call.Sequence, before + static_cast<uint64_t>(i)) << i;
        EXPECT_NEAR(static_cast<double>(call.BlockTime) + half, SPECFEED_NewestTime(0) - (made.Ffts - 1 - i) * 0.25,
                    1e-6)
            << i;
    }
}

}  // namespace analysis_run_test
