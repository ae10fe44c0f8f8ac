// The analysers as objects of their own: the second analyser, run without a window over its own
// ring, makes the same lines as the main window's driver over the same sox-made samples (over
// FFT sizes, line averaging and a pause); two analysers on different rings at once; and the
// consumers that take the lines from the spectrum feed by sequence number (the interpreter's
// new-spectrum event and per-spectrum actions, the watch list, a reader that falls behind).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analyser.h"
#include "app/main_graph.h"
#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "config/watch_settings.h"
#include "display/waterfall_state.h"
#include "dsp/fft_plan_cache.h"
#include "dsp/ring_test_support.h"
#include "dsp/sample_ring.h"
#include "dsp/spectrum_feed.h"
#include "engine/circuit_nodes.h"
#include "engine/node_rates.h"
#include "instruments/watch_list.h"
#include "main_loop_harness.h"
#include "media/media_test_support.h"
#include "script/conditional_action_events.h"
#include "script/conditional_actions.h"
#include "support/test_support.h"

namespace analyser_model_test {

namespace {

using app_test::MainWindowHarness;

constexpr double kRate = 48000.0;
constexpr int kChunk = 480;  // 10 ms, one timer interval
constexpr int kSecondRing = 4;

// What a consumer kept of each line of an analyser: channel 0's bins and time.
struct T_KeptLine {
    uint64_t Sequence;
    double Time;
    int32_t FftSize;
    std::vector<float> Bins;
};

std::vector<T_KeptLine> g_kept[SPECFEED_ANALYSERS];
T_SpectrumFeedReader g_keepers[SPECFEED_ANALYSERS];

// A registered consumer: pulls each line of its analyser as it is published.
void KeepLine(int analyser)
{
    std::shared_ptr<const T_SpectrumLine> line;
    if (!SPECFEED_Pull(&g_keepers[analyser], &line) || line->Count < 1) return;
    const T_SPECTRUM* s = line->Spectra[0];
    const float* bins = SpectrumFloats(s);
    g_kept[analyser].push_back({line->Sequence, s->dblUnixTime, s->iFftSize, std::vector<float>(bins, bins + s->iNrOfBins)});
}

class AnalyserModel : public MainWindowHarness {
protected:
    void SetUp() override
    {
        MainWindowHarness::SetUp();
        for (int a = 0; a < SPECFEED_ANALYSERS; ++a) {
            g_kept[a].clear();
            g_keepers[a] = T_SpectrumFeedReader{a, SPECFEED_Sequence(a), 0};
        }
        SPECFEED_AddConsumer(KeepLine, 100);
        savedAnalysers_[0] = UConfig.Analyser[0];
        savedAnalysers_[1] = UConfig.Analyser[1];
        savedDisplays_[0] = UConfig.Display[0];
        savedDisplays_[1] = UConfig.Display[1];
    }
    void TearDown() override
    {
        SPECFEED_RemoveConsumer(KeepLine);
        BIGBUF_Delete(&BigBuffers[0]);
        BIGBUF_Delete(&BigBuffers[kSecondRing]);
        for (int a = 0; a < ANALYSER_COUNT; ++a) ANALYSER_Get(a).Reset();
        UConfig.Analyser[0] = savedAnalysers_[0];
        UConfig.Analyser[1] = savedAnalysers_[1];
        UConfig.Display[0] = savedDisplays_[0];
        UConfig.Display[1] = savedDisplays_[1];
        MainWindowHarness::TearDown();
    }

    // A sweep made by sox as 32-bit float samples, so that every line differs from the next.
    std::vector<float> SoxSweep(double seconds)
    {
        if (!media_test::HaveTool("sox")) return {};
        const std::string path = data_.path() + "/sweep.f32";
        const media_test::ToolResult made =
            media_test::RunTool({"sox", "-n", "-r", "48000", "-c", "1", "-b", "32", "-e", "floating-point", "-t",
                                 "raw", path, "synth", std::to_string(seconds), "sine", "300-9000", "vol", "0.5"});
        EXPECT_EQ(made.exitCode, 0);
        std::ifstream in(path, std::ios::binary);
        std::vector<float> samples(static_cast<size_t>(seconds * kRate));
        in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
        samples.resize(static_cast<size_t>(in.gcount()) / sizeof(float));
        return samples;
    }

    // Both analysers with the same settings: one real channel, FFT size n, the line interval,
    // and FFTs averaged into each line when `averaging`.
    static void Configure(int fftSize, double lineInterval, bool averaging)
    {
        for (int a = 0; a < 2; ++a) {
            T_AnalyserConfig& an = UConfig.Analyser[a];
            for (T_AnalyserChannelConfig& c : an.Channel) {
                c.NrOfSamples = fftSize;
                c.RateDivisor = 1;
                c.ComplexFFT = CFG_FFT_REAL;
                c.WindowFunc = CFG_WINDOW_HANN;
                c.Average = 1;
                c.NeedPhaseInfo = CFG_OUTPUT_AMPLITUDE;
                c.BinSmoothing = 0;
            }
            an.Same4AllChnls = 1;
            an.ConnectSpectrumTo = 1;
            an.ConnectSpectrumCh2To = 0;
            an.ConnectSpectrumCh3To = 0;
            an.ConnectSpectrumCh4To = 0;
            an.TrigOptions = 0;
            T_DisplayConfig& d = UConfig.Display[a];
            d.WaterScrollInterval = lineInterval;
            d.AutoScrollSpeed = 0;
            d.SmoothScroll = 0;
            d.WaterfallAveraging = averaging ? 1 : 0;
            d.SpectrumActive = 1;
            d.CorrelogramVisible = 0;
            d.SpectrumMathOptions = 0;
            d.ReassignmentFlags = 0;
            d.WaterScrollEnabled = 1;
        }
    }

    // The window started with the sound thread running, both analysers configured as
    // Configure says, ring 0 and the second analyser's ring.
    void StartWindow(int fftSize, double lineInterval, bool averaging)
    {
        UConfig.StartSoundThread = 1;
        Start();
        // Both analysers must run the same FFT plan throughout: a plan the planner thread
        // measures while they run can reach one of them a line before the other, and another
        // plan may differ in the last bit.
        FFTPLAN_StopMeasuring();
        Configure(fftSize, lineInterval, averaging);
        UConfig.SampleRate = static_cast<int32_t>(kRate);
        UConfig.SampleRateDivisor = 1;
        SOUND_UpdateSampleRates(NODE_L1);
        Ticks(APP_STARTUP_COUNTDOWN);
        engine_.threadExists = true;
        engine_.threadSuspended = false;
        for (int r : {0, kSecondRing}) {
            ASSERT_EQ(BIGBUF_Configure(&BigBuffers[r], 1, 0, kRate, 1, 0.0, 0.0, BIGBUF_TYPE_REAL, 1, 1 << 18), 1);
        }
        streamStart_ = now_;
    }

    // Writes the samples due by now into the ring, as the sound thread would.
    void Produce(int ring, const std::vector<float>& samples, int64_t& written)
    {
        const int64_t due = std::min(static_cast<int64_t>((now_ - streamStart_) * kRate), static_cast<int64_t>(samples.size()));
        while (written + kChunk <= due) {
            const T_ChunkInfo info = ring_test::BlockInfo(kRate, kChunk, written, streamStart_);
            ASSERT_EQ(BIGBUF_WriteSamples(BigBuffers[ring].load(), BIGBUF_PART_FIRST, samples.data() + written, kChunk, &info), 1);
            written += kChunk;
        }
    }

    T_AnalyserConfig savedAnalysers_[2]{};
    T_DisplayConfig savedDisplays_[2]{};
    double streamStart_ = 0.0;
};

struct T_DriverCase {
    int fftSize;
    double lineInterval;
    bool averaging;
    bool pause;
};

class AnalyserWithoutWindow : public AnalyserModel, public testing::WithParamInterface<T_DriverCase> {};

// The second analyser, with no window to draw into, makes exactly the lines that the main
// window's driver makes from the same samples: same count, times, FFT sizes and bins, also
// across a pause of both.
TEST_P(AnalyserWithoutWindow, MakesTheLinesOfTheWindowsDriver)
{
    const T_DriverCase c = GetParam();
    const std::vector<float> sweep = SoxSweep(3.0);
    if (sweep.empty()) GTEST_SKIP() << "sox is not installed (scripts/install-deps.sh)";
    {
        StartWindow(c.fftSize, c.lineInterval, c.averaging);
        T_Analyser& second = ANALYSER_Get(1);
        int64_t written[2] = {0, 0};
        for (int tick = 0; tick < 300; ++tick) {
            if (c.pause && tick == 120) {
                ANALYSER_Get(0).SetPaused(true);
                second.SetPaused(true);
            }
            if (c.pause && tick == 170) {
                ANALYSER_Get(0).SetPaused(false);
                second.SetPaused(false);
            }
            now_ += 0.01;
            counter_ += 10000000;
            Produce(0, sweep, written[0]);
            Produce(kSecondRing, sweep, written[1]);
            Timer1Timer(form_);
            RunAnalyserWithoutWindow(second, now_, 9999);
        }
        ASSERT_GE(g_kept[0].size(), 5u);
        ASSERT_EQ(g_kept[1].size(), g_kept[0].size());
        for (size_t i = 0; i < g_kept[0].size(); ++i) {
            const T_KeptLine& main = g_kept[0][i];
            const T_KeptLine& other = g_kept[1][i];
            EXPECT_EQ(other.Time, main.Time) << "line " << i;
            EXPECT_EQ(other.FftSize, c.fftSize);
            EXPECT_EQ(other.Bins, main.Bins) << "line " << i;
        }
        // Each line was taken as it came: no consumer missed one.
        EXPECT_EQ(g_keepers[0].Gaps, 0u);
        EXPECT_EQ(g_keepers[1].Gaps, 0u);
        if (c.pause) {
            // Nothing was analysed while paused, and the resumed analysis skipped the samples of
            // the pause: no line lies in it.
            for (const T_KeptLine& line : g_kept[1]) {
                EXPECT_FALSE(line.Time > streamStart_ + 1.25 && line.Time < streamStart_ + 1.65) << line.Time;
            }
        }
    }
}

// An analyser made on its own over the main ring, with no window at all, makes the lines that the
// main window's driver made from the same sox-made file: the same bins, times and sequence
// numbers (counted from each run's first line).
TEST_F(AnalyserModel, AnalyserWithNoWindowAtAllMakesTheLinesOfTheWindowsDriver)
{
    const std::vector<float> sweep = SoxSweep(2.0);
    if (sweep.empty()) GTEST_SKIP() << "sox is not installed (scripts/install-deps.sh)";
    StartWindow(2048, 0.1, false);
    const double start = now_;
    constexpr int kTicks = 200;
    int64_t written = 0;
    for (int tick = 0; tick < kTicks; ++tick) {
        now_ += 0.01;
        counter_ += 10000000;
        Produce(0, sweep, written);
        Timer1Timer(form_);
    }
    const std::vector<T_KeptLine> windowLines = g_kept[0];
    ASSERT_GE(windowLines.size(), 10u);

    // The same samples at the same times into a fresh ring, for an analyser no window knows.
    BIGBUF_Delete(&BigBuffers[0]);
    ASSERT_EQ(BIGBUF_Configure(&BigBuffers[0], 1, 0, kRate, 1, 0.0, 0.0, BIGBUF_TYPE_REAL, 1, 1 << 18), 1);
    g_kept[0].clear();
    now_ = start;
    written = 0;
    T_Analyser bare(0);
    for (int tick = 0; tick < kTicks; ++tick) {
        now_ += 0.01;
        Produce(0, sweep, written);
        RunAnalyserWithoutWindow(bare, now_, 9999);
    }
    const std::vector<T_KeptLine>& bareLines = g_kept[0];
    ASSERT_EQ(bareLines.size(), windowLines.size());
    for (size_t i = 0; i < bareLines.size(); ++i) {
        EXPECT_EQ(bareLines[i].Sequence - bareLines[0].Sequence, windowLines[i].Sequence - windowLines[0].Sequence)
            << "line " << i;
        EXPECT_EQ(bareLines[i].Time, windowLines[i].Time) << "line " << i;
        EXPECT_EQ(bareLines[i].FftSize, 2048);
        EXPECT_EQ(bareLines[i].Bins, windowLines[i].Bins) << "line " << i;
    }
    EXPECT_EQ(g_keepers[0].Gaps, 0u);
}

// Two analysers at once on different rings: each makes the lines of its own input, with its own
// settings, and neither disturbs the other's time cursor or FFTs.
TEST_F(AnalyserModel, TwoAnalysersOnDifferentRingsAtOnce)
{
    StartWindow(4096, 0.1, false);
    for (T_AnalyserChannelConfig& c : UConfig.Analyser[1].Channel) c.NrOfSamples = 2048;
    UConfig.Display[1].WaterScrollInterval = 0.05;
    std::vector<float> low(static_cast<size_t>(3 * kRate));
    std::vector<float> high(low.size());
    ring_test::ToneGenerator lowTone{{{1000.0 / kRate, 0.5}}};
    ring_test::ToneGenerator highTone{{{6000.0 / kRate, 0.5}}};
    lowTone.Fill(low.data(), static_cast<int>(low.size()));
    highTone.Fill(high.data(), static_cast<int>(high.size()));
    T_Analyser first(0);
    T_Analyser second(1);
    int64_t written[2] = {0, 0};
    for (int tick = 0; tick < 200; ++tick) {
        now_ += 0.01;
        Produce(0, low, written[0]);
        Produce(kSecondRing, high, written[1]);
        RunAnalyserWithoutWindow(first, now_, 9999);
        RunAnalyserWithoutWindow(second, now_, 9999);
    }
    EXPECT_NEAR(static_cast<double>(g_kept[0].size()), 20.0, 2.0);  // a line per 0.1 s
    EXPECT_NEAR(static_cast<double>(g_kept[1].size()), 40.0, 2.0);  // a line per 0.05 s
    const auto peakFrequency = [](const T_SPECTRUM* s) {
        const float* bins = SpectrumFloats(s);
        int peak = 0;
        for (int i = 1; i < s->iNrOfBins; ++i) {
            if (bins[i] > bins[peak]) peak = i;
        }
        return s->dblFreqOffset_Hz + peak * s->dblBinWidth_Hz;
    };
    ASSERT_TRUE(IsValidSpectrum(CurrentSpectra[SPECFEED_Slot(0, 0)]));
    ASSERT_TRUE(IsValidSpectrum(CurrentSpectra[SPECFEED_Slot(1, 0)]));
    const T_SPECTRUM* a = CurrentSpectra[SPECFEED_Slot(0, 0)];
    const T_SPECTRUM* b = CurrentSpectra[SPECFEED_Slot(1, 0)];
    EXPECT_EQ(a->iFftSize, 4096);
    EXPECT_EQ(b->iFftSize, 2048);
    EXPECT_NEAR(peakFrequency(a), 1000.0, a->dblBinWidth_Hz);
    EXPECT_NEAR(peakFrequency(b), 6000.0, b->dblBinWidth_Hz);
    // Each cursor follows its own ring up to the newest data.
    EXPECT_NEAR(static_cast<double>(first.AnalysisTime), now_, 0.2);
    EXPECT_NEAR(static_cast<double>(second.AnalysisTime), now_, 0.2);
    EXPECT_NE(first.ChannelFft[0], second.ChannelFft[0]);
}

INSTANTIATE_TEST_SUITE_P(FftSizesAveragingAndPause, AnalyserWithoutWindow,
                         testing::Values(T_DriverCase{1024, 0.05, false, false}, T_DriverCase{4096, 0.1, false, false},
                                         T_DriverCase{2048, 0.2, true, false},  // FFTs averaged into each line
                                         T_DriverCase{8192, 0.1, false, true},  // paused for half a second
                                         T_DriverCase{1024, 0.25, true, true}));

// The interpreter's new-spectrum event and per-spectrum actions take the main analyser's lines
// from the feed: one event per line, the actions once per line; lines of the second analyser
// raise nothing.
TEST_F(AnalyserModel, ConditionalActionsTakeEachLineOfTheMainAnalyser)
{
    T_SPECTRUM* spectrum = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 16);
    spectrum->dblUnixTime = 1.7e9;
    const int32_t savedActive = UConfig.ConditionalActions.Active;
    NewSpectrumEvent = 0;
    UConfig.ConditionalActions.Active = 0;
    SPECFEED_Publish(1, &spectrum, 1);
    EXPECT_EQ(NewSpectrumEvent, 0);
    SPECFEED_Publish(0, &spectrum, 1);
    EXPECT_EQ(NewSpectrumEvent, 1);
    // With per-spectrum actions the pass runs at once and takes the event into its seen copy.
    UConfig.ConditionalActions.Active = CFG_COND_ACTIONS_PER_SPECTRUM;
    NewSpectrumEvent = 0;
    NewSpectrumEventSeen = 0;
    SPECFEED_Publish(0, &spectrum, 1);
    EXPECT_EQ(NewSpectrumEventSeen, 1);
    EXPECT_EQ(NewSpectrumEvent, 0);
    UConfig.ConditionalActions.Active = savedActive;
    DeleteSpectrum(&spectrum);
}

// The watch list sees a new spectrum once per published line of the main analyser and takes it
// when it evaluates; a reader that came back late gets the newest line and the count it missed.
TEST_F(AnalyserModel, WatchListAndALateReaderTakeLinesBySequence)
{
    WATCH_Init();
    EXPECT_FALSE(WATCH_NewSpectrumPending());
    T_SpectrumFeedReader late{0, SPECFEED_Sequence(0), 0};
    T_SPECTRUM* spectrum = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 16);
    for (int i = 0; i < 4; ++i) {
        spectrum->dblUnixTime = 1.7e9 + i;
        SPECFEED_Publish(0, &spectrum, 1);
    }
    EXPECT_TRUE(WATCH_NewSpectrumPending());
    const int32_t savedFlags = UConfig.WatchListAndPlotter.Flags;
    UConfig.WatchListAndPlotter.Flags = CFG_WATCH_UPDATE_EVERY_FFT;
    WATCH_PlotterStep(1.7e9 + 4);
    EXPECT_FALSE(WATCH_NewSpectrumPending());
    UConfig.WatchListAndPlotter.Flags = savedFlags;
    std::shared_ptr<const T_SpectrumLine> line;
    ASSERT_TRUE(SPECFEED_Pull(&late, &line));
    EXPECT_EQ(line->UnixTime, 1.7e9 + 3);
    EXPECT_EQ(late.Gaps, 3u);
    ASSERT_EQ(g_kept[0].size(), 4u);  // the registered consumer took every line
    EXPECT_EQ(g_kept[0][3].Time, 1.7e9 + 3);
    DeleteSpectrum(&spectrum);
}

}  // namespace

}  // namespace analyser_model_test
