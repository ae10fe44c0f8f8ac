// The analysis path end to end: a fake sound thread writes a tone into a real sample ring tick
// by tick, the main loop's scheduler and driver turn it into spectra, and the spectrum buffer
// then holds spectra whose peak is the tone; the analysis scheduler alone, with no window in the
// cycle, makes the same lines. Also what the window draws and keeps of the lines, and files
// analysed without the sound thread. (The driver's rules over a ring without a window are
// tests/analysis/analysis_driver_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/main_graph.h"
#include "analysis/spectrum_processing.h"
#include "dsp/spectrum_feed.h"
#include "display/color_direction_finder.h"
#include "analysis/analyser.h"
#include "analysis/analyser_test_support.h"
#include "analysis/analysis_driver.h"
#include "analysis/analysis_scheduler.h"
#include "analysis/input/analysis_input.h"
#include "app/main_window_services.h"
#include "analysis/channel_spectrum.h"
#include "app/waterfall_update.h"
#include "config/analyser_settings.h"
#include "config/config_store.h"
#include "config/display_settings.h"
#include "config/recorder_settings.h"
#include "config/user_config.h"
#include "display/display_averaging.h"
#include "display/display_layout.h"
#include "display/main_form_display.h"
#include "display/spectrum_player.h"
#include "display/spectrum_replay.h"
#include "display/spectrum_history.h"
#include "display/waterfall_state.h"
#include "engine/circuit_nodes.h"
#include "engine/node_rates.h"
#include "dsp/ring_test_support.h"
#include "dsp/sample_ring.h"
#include "media/media_test_support.h"
#include "media/play_list.h"
#include "main_loop_harness.h"
#include "script/interpreter.h"
#include "support/test_support.h"
#include "util/colour_conversion.h"
#include "util/memory.h"

namespace analysis_driver_test {

namespace {

using app_test::MainWindowHarness;

constexpr double kRate = 48000.0;
constexpr int kFftSize = 4096;
constexpr int kChunk = 480;  // 10 ms, one timer interval
constexpr double kTone = 1000.0;

class AnalysisPath : public MainWindowHarness {
protected:
    void TearDown() override
    {
        BIGBUF_Delete(&BigBuffers[0]);
        MainWindowHarness::TearDown();
    }

    // The window started, the main analyser set up for one real channel, a running sound thread
    // and a ring fed from node 1.
    void StartAnalyser(double lineInterval = 0.1)
    {
        UConfig.StartSoundThread = 1;
        Start();
        UConfig.SampleRate = static_cast<int32_t>(kRate);  // the input, at node 1 too
        UConfig.SampleRateDivisor = 1;
        SOUND_UpdateSampleRates(NODE_L1);
        ASSERT_EQ(SOUND_GetNodeSampleRate(NODE_L1), kRate);
        analyser_test::SetOneRealChannel(UConfig.Analyser[0], kFftSize);
        T_DisplayConfig& d = UConfig.Display[0];
        analyser_test::SetPlainLines(d, lineInterval);
        d.WaterLineWidth = 1;
        d.WaterScrollEnabled = 1;
        // The tests read the newest line's colours; the time grid would paint that line in its own
        // colour whenever the line's time stamp crosses a step of the grid.
        d.WaterTimeGrid &= ~CFG_TIME_GRID_ON;
        const QImage blank(320, 200, QImage::Format_RGB32);
        form_.WaterfallImage = blank;
        form_.WaterfallBitmaps[0] = blank.copy();
        form_.WaterfallBitmaps[1] = blank.copy();
        ASSERT_EQ(BIGBUF_Configure(&BigBuffers[0], 1, 0, kRate, 1, 0.0, 0.0, BIGBUF_TYPE_REAL, 1, 65536), 1);
        ring_ = BigBuffers[0].load();
        Ticks(APP_STARTUP_COUNTDOWN);
        streamStart_ = now_;
        engine_.threadExists = true;
        engine_.threadSuspended = false;
        WaterfallStates[0].Lines = SPECDISP_GetWaterfallCapacity(&form_.WaterfallImage, 0);
        SPECDISP_ShareWaterfallsWithAnalysers();
    }

    // Writes samples up to the current time into the ring, as the sound thread would.
    virtual void Produce()
    {
        const int64_t due = static_cast<int64_t>((now_ - streamStart_) * kRate);
        while (written_ + kChunk <= due) {
            std::vector<float> block(kChunk);
            tone_.Fill(block.data(), kChunk);
            const T_ChunkInfo info = ring_test::BlockInfo(kRate, kChunk, written_, streamStart_);
            ASSERT_EQ(BIGBUF_WriteSamples(ring_, BIGBUF_PART_FIRST, block.data(), kChunk, &info), 1);
            written_ += kChunk;
        }
    }
    void RunFor(double seconds)
    {
        const int ticks = static_cast<int>(std::lround(seconds / 0.01));
        for (int i = 0; i < ticks; ++i) {
            now_ += 0.01;
            counter_ += 10000000;
            Produce();
            Timer1Timer(form_);
        }
    }
    // The bin of the strongest value of a spectrum, as a frequency.
    static double PeakFrequency(const T_SPECTRUM* s)
    {
        const float* bins = SpectrumFloats(s);
        int peak = 0;
        for (int i = 1; i < s->iNrOfBins; ++i) {
            if (bins[i] > bins[peak]) peak = i;
        }
        return s->dblFreqOffset_Hz + peak * s->dblBinWidth_Hz;
    }

    // The column of the brightest pixel of the newest waterfall line in section 0.
    int BrightestColumn(const T_SPECDISP_LAYOUT& layout) const
    {
        const QImage& image = form_.WaterfallImage;
        int brightest = -1;
        int best = -1;
        for (int x = layout.SectionStart[0]; x < layout.SectionStart[0] + layout.SectionSize[0]; ++x) {
            const QRgb p = image.pixel(x, 0);
            const int sum = qRed(p) + qGreen(p) + qBlue(p);
            if (sum > best) {
                best = sum;
                brightest = x;
            }
        }
        return brightest;
    }

    T_BigBuf* ring_ = nullptr;
    double streamStart_ = 0.0;
    int64_t written_ = 0;
    ring_test::ToneGenerator tone_{{{kTone / kRate, 0.5}}};
};

// The replay's question answered with Yes while the analysis runs: the lines analysed after it
// are complex, and the replay of them plays (no "Wrong spectrum type" and samples ready), even
// though older lines of the buffer were made before the adjustment.
TEST_F(AnalysisPath, ReplayAfterTheAdjustmentPlaysTheLinesAnalysedSince)
{
    StartAnalyser();
    RunFor(1.0);
    SPECREPLAY_AdjustSettings(&UConfig);
    ConfigChangeFlags |= CFG_CHANGE_ADAPT;
    RunFor(3.0);
    T_SPECTRUM* newest = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 1);
    ASSERT_TRUE(SpectrumBuffer.GetSpectrumByIndex(SpectrumBuffer.GetLastAppendedIndex(), &newest));
    EXPECT_EQ(newest->iDataType, SPECTRUM_TYPE_COMPLEX);
    const double end = newest->dblUnixTime;
    DeleteSpectrum(&newest);

    CSpectrumPlayer& player = SpectrumPlayer;
    player.FreeBuffers();
    player.SetSpectrumBuffer(&SpectrumBuffer);
    player.SetOutputSampleRate(kRate);
    player.SetSpeed(1.0);
    player.SetSpectrumLength(UConfig.Analyser[0].Channel[0].NrOfSamples);
    // From the first line on, as a range marked over the whole waterfall gives it.
    player.SetTimeRange(streamStart_, end);
    player.ClearStatusText();
    ASSERT_TRUE(player.Start());
    for (int tick = 0; tick < 20; ++tick) player.ProcessSpectra();
    EXPECT_STREQ(player.GetStatusText(), "");
    EXPECT_GT(player.GetBufferedSamples(), 0);
    player.Stop();
    player.FreeBuffers();
}

TEST_F(AnalysisPath, ToneEndsUpInTheSpectrumBuffer)
{
    StartAnalyser();
    RunFor(3.0);
    EXPECT_EQ(AcquisitionPercent, -1);
    EXPECT_EQ(engine_.componentStates[50], 1);  // the main analyser is active
    const int32_t count = SpectrumBuffer.GetCount();
    EXPECT_GE(count, 29);  // one line per 0.1 s from the first sample on
    EXPECT_LE(count, 30);
    T_SPECTRUM* spectrum = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 1);
    ASSERT_TRUE(SpectrumBuffer.GetSpectrumByIndex(SpectrumBuffer.GetLastAppendedIndex(), &spectrum));
    EXPECT_EQ(spectrum->iChannel, 0);
    EXPECT_EQ(spectrum->iFftSize, kFftSize);
    EXPECT_EQ(spectrum->iNrOfBins, kFftSize / 2);
    EXPECT_NEAR(spectrum->dblBinWidth_Hz, kRate / kFftSize, 1e-9);
    EXPECT_NEAR(PeakFrequency(spectrum), kTone, spectrum->dblBinWidth_Hz);
    // Its time is the middle of its block, which lies in the past of the stream.
    EXPECT_GT(spectrum->dblUnixTime, streamStart_);
    EXPECT_LT(spectrum->dblUnixTime, now_);
    // The current spectrum of channel 0 is the same, and the waterfall drew its lines.
    ASSERT_TRUE(IsValidSpectrum(CurrentSpectra[0]));
    EXPECT_NEAR(PeakFrequency(CurrentSpectra[0]), kTone, spectrum->dblBinWidth_Hz);
    EXPECT_EQ(WaterfallStates[0].LineCounter, count);
    DeleteSpectrum(&spectrum);
}

// The waterfall painter drew the tone: the brightest pixel of the newest line lies at the
// tone's frequency.
TEST_F(AnalysisPath, WaterfallShowsTheTone)
{
    UConfig.Display[0].Section[0].FreqMin = 0.0;
    UConfig.Display[0].Section[0].FreqMax = 5000.0;
    StartAnalyser();
    UConfig.Display[0].Section[0].FreqMin = 0.0;
    UConfig.Display[0].Section[0].FreqMax = 5000.0;
    RunFor(2.0);
    const QImage& image = form_.WaterfallImage;
    ASSERT_FALSE(image.isNull());
    T_SPECDISP_LAYOUT layout{};
    SPECDISP_CalcLayout(0, image.width(), image.height(), 0, &layout);
    const int brightest = BrightestColumn(layout);
    const QRgb top = image.pixel(brightest, 0);
    const int best = qRed(top) + qGreen(top) + qBlue(top);
    const double expected = layout.SectionStart[0] + kTone / 5000.0 * (layout.SectionSize[0] - 1);
    EXPECT_NEAR(brightest, expected, 3.0);
    const QRgb far = image.pixel(layout.SectionStart[0] + layout.SectionSize[0] - 5, 0);
    EXPECT_LT(qRed(far) + qGreen(far) + qBlue(far), best);
}

// Spectra follow one another by one line interval.
TEST_F(AnalysisPath, SpectraAreOneLineIntervalApart)
{
    StartAnalyser(0.05);
    RunFor(2.0);
    const uint64_t last = SpectrumBuffer.GetLastAppendedIndex();
    ASSERT_GE(SpectrumBuffer.GetCount(), 10);
    T_SPECTRUM* a = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 1);
    T_SPECTRUM* b = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 1);
    ASSERT_TRUE(SpectrumBuffer.GetSpectrumByIndex(last - 5, &a));
    ASSERT_TRUE(SpectrumBuffer.GetSpectrumByIndex(last, &b));
    EXPECT_NEAR(b->dblUnixTime - a->dblUnixTime, 5 * 0.05, 1e-3);
    DeleteSpectrum(&a);
    DeleteSpectrum(&b);
}

// The smooth-scroll budget: a call 0.25 s after the last productive one (line interval 0.1 s,
// a fresh idle stamp) releases 2 lines; a call after a longer pause releases everything due.
TEST_F(AnalysisPath, SmoothScrollBudget)
{
    StartAnalyser();
    UConfig.Display[0].SmoothScroll = 1;
    RunFor(0.3);  // the acquisition is over
    engine_.threadExists = false;  // the analysis now runs only when this test calls it
    now_ += 0.8;
    counter_ += 800000000;
    Produce();  // a backlog of 0.8 s: less than the ring holds
    T_WATERFALL_STATE& w = WaterfallStates[0];
    w.LastProductiveCall = counter_ - 250000000;
    w.LastIdleCall = counter_;
    const int32_t before = SpectrumBuffer.GetCount();
    ScheduleSpectrumAnalysis(form_);
    EXPECT_EQ(SpectrumBuffer.GetCount() - before, 2);
    counter_ += 500000000;  // 0.5 s later: beyond 2 intervals + 0.05 s
    ScheduleSpectrumAnalysis(form_);
    EXPECT_GE(SpectrumBuffer.GetCount() - before, 8);
    EXPECT_EQ(w.LastProductiveCall, counter_);
}

// Single sweep (a trigger starts a sweep; the waterfall does not scroll): the trigger starts the
// sweep, the waterfall draws it from its last row up to row 0, one line a row, and then the
// analysis waits for the next trigger, which does not come.
TEST_F(AnalysisPath, SingleSweepFillsTheRowsOnceFromTheLastRow)
{
    StartAnalyser();
    // This window core has no widgets: no panel size left by a window test rearranges the display
    // and remakes the images this test gives the waterfall.
    MainFormDisplay.PanelWidth = 0;
    MainFormDisplay.PanelHeight = 0;
    UConfig.Display[0].WaterScrollEnabled = 0;
    RunFor(0.5);
    const QImage blank(320, 8, QImage::Format_RGB32);
    form_.WaterfallImage = blank;
    form_.WaterfallBitmaps[0] = blank.copy();
    form_.WaterfallBitmaps[1] = blank.copy();
    WaterfallStates[0].Lines = SPECDISP_GetWaterfallCapacity(&form_.WaterfallImage, 0);
    SPECDISP_ShareWaterfallsWithAnalysers();
    ASSERT_EQ(WaterfallStates[0].Lines, 8);
    UConfig.Trigger.PretriggerTime = 0.0;
    UConfig.Analyser[0].TrigOptions = CFG_TRIG_SINGLE_SWEEP;
    const double trigger = now_ + 0.5;
    EngineLink.GetNextTriggerTime = [trigger](double after) { return after <= trigger ? trigger : -1.0; };
    std::vector<int> rows;
    int64_t drawn = WaterfallStates[0].LineCounter;
    for (int tick = 0; tick < 300; ++tick) {
        RunFor(0.01);
        if (WaterfallStates[0].LineCounter != drawn) rows.push_back(form_.LastDrawnLine);
        drawn = WaterfallStates[0].LineCounter;
    }
    ASSERT_EQ(WaterfallStates[0].Lines, 8);
    EXPECT_EQ(rows, (std::vector<int>{7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(ANALYSER_Get(0).Sweep.State, ANALYSER_SWEEP_TRIGGER_AWAITED);
    EXPECT_EQ(ANALYSER_Get(0).Sweep.LinesLeft, 0);
    ASSERT_TRUE(IsValidSpectrum(CurrentSpectra[0]));
    EXPECT_GE(CurrentSpectra[0]->dblUnixTime, trigger);
}

// The main window's graph reads the main analyser's lines from the feed: it takes each line as the
// analyser publishes it; lines published behind its back count as its gap, and the pass after
// them draws the newest line and every line it skipped into the waterfall.
TEST_F(AnalysisPath, GraphTakesTheNewestLineAndCountsTheGap)
{
    StartAnalyser();
    RunFor(1.0);
    ASSERT_GT(SPECFEED_Sequence(0), 0u);
    EXPECT_EQ(form_.GraphFeed.LastSequence, SPECFEED_Sequence(0));
    EXPECT_EQ(form_.GraphFeed.Gaps, 0u);
    EXPECT_EQ(WaterfallStates[0].LineCounter, SpectrumBuffer.GetCount());

    T_SPECTRUM* line = NewDefaultSpectrum();
    ASSERT_TRUE(IsValidSpectrum(CurrentSpectra[0]));
    CopySpectrum(CurrentSpectra[0], &line);
    for (int i = 0; i < 2; ++i) {  // two lines the graph does not see coming
        StoreNewSpectrum(form_, line);
        SPECFEED_Publish(0, &CurrentSpectra[0], 1);
    }
    DeleteSpectrum(&line);
    const uint64_t behind = SPECFEED_Sequence(0);
    for (int tick = 0; tick < 50 && SPECFEED_Sequence(0) == behind; ++tick) RunFor(0.01);
    ASSERT_EQ(SPECFEED_Sequence(0), behind + 1);
    EXPECT_EQ(form_.GraphFeed.LastSequence, behind + 1);
    EXPECT_EQ(form_.GraphFeed.Gaps, 2u);
    EXPECT_EQ(WaterfallStates[0].LineCounter, SpectrumBuffer.GetCount());
}

// The lines the main analyser published to the feed, as a consumer of every line sees them.
struct T_PublishedLine {
    uint64_t Sequence;
    double Time;
};
std::vector<T_PublishedLine> g_published;
T_SpectrumFeedReader g_publishedReader;

void NotePublishedLine(int analyser)
{
    std::shared_ptr<const T_SpectrumLine> line;
    if (analyser != 0 || !SPECFEED_Pull(&g_publishedReader, &line) || line->Count < 1) return;
    g_published.push_back({line->Sequence, line->Spectra[0]->dblUnixTime});
}

// The same tone written into the main analyser's ring tick by tick, once analysed by the main
// window's cycle and once by the analysis scheduler alone with no window in the cycle: both
// publish the same lines, at the same times from the stream's start and with the same run of
// sequence numbers.
TEST_F(AnalysisPath, TheSchedulerWithoutTheWindowMakesTheSameLines)
{
    StartAnalyser();
    struct ConsumerGuard {
        ConsumerGuard() { SPECFEED_AddConsumer(NotePublishedLine, 100); }
        ~ConsumerGuard() { SPECFEED_RemoveConsumer(NotePublishedLine); }
    } consumer;
    g_published.clear();
    g_publishedReader = T_SpectrumFeedReader{0, SPECFEED_Sequence(0), 0};
    RunFor(3.0);
    const std::vector<T_PublishedLine> withWindow = std::exchange(g_published, {});
    const double windowStart = streamStart_;

    engine_.threadExists = false;  // the window's cycle analyses no more
    T_Analyser& an = ANALYSER_Get(0);
    an.Reset();
    BIGBUF_Delete(&BigBuffers[0]);
    ASSERT_EQ(BIGBUF_Configure(&BigBuffers[0], 1, 0, kRate, 1, 0.0, 0.0, BIGBUF_TYPE_REAL, 1, 65536), 1);
    ring_ = BigBuffers[0].load();
    written_ = 0;
    tone_ = ring_test::ToneGenerator{{{kTone / kRate, 0.5}}};
    streamStart_ = now_;
    g_publishedReader = T_SpectrumFeedReader{0, SPECFEED_Sequence(0), 0};
    int64_t lastProductive = 0;
    int64_t lastIdle = 0;
    for (int i = 0; i < 300; ++i) {
        now_ += 0.01;
        counter_ += 10000000;
        Produce();
        const T_AnalysisPaceStamps stamps{lastProductive, lastIdle};
        const int budget = ANALYSIS_ScheduleBudget(an, stamps, counter_, form_.Clock.CounterFrequency);
        if (budget > 0) ANALYSIS_NoteScheduledRun(stamps, counter_, RunAnalyserWithoutWindow(an, now_, budget));
    }
    const std::vector<T_PublishedLine> alone = std::exchange(g_published, {});

    ASSERT_GE(withWindow.size(), 29u);
    ASSERT_EQ(alone.size(), withWindow.size());
    for (size_t k = 0; k < alone.size(); ++k) {
        EXPECT_EQ(alone[k].Sequence - alone[0].Sequence, withWindow[k].Sequence - withWindow[0].Sequence) << "line " << k;
        EXPECT_NEAR(alone[k].Time - streamStart_, withWindow[k].Time - windowStart, 1e-6) << "line " << k;
    }
    EXPECT_EQ(alone.front().Sequence, withWindow.back().Sequence + 1);
}

// A spectrum of the transceiver's scope (channel 16) has no current-spectrum slot: it goes to
// the spectrum history only.
TEST_F(AnalysisPath, ScopeSpectraGoToTheHistoryOnly)
{
    StartAnalyser();
    T_SPECTRUM* current[APP_SPECTRUM_SLOTS];
    std::copy(std::begin(CurrentSpectra), std::end(CurrentSpectra), current);
    T_SPECTRUM* scope = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 256);
    scope->iChannel = 16;
    const int32_t before = SpectrumBuffer.GetCount();
    StoreNewSpectrum(form_, scope);
    EXPECT_EQ(SpectrumBuffer.GetCount(), before + 1);
    EXPECT_TRUE(std::equal(std::begin(current), std::end(current), std::begin(CurrentSpectra)));
    EXPECT_EQ(GetNewestSpectrumSlot(0, 16), -1);
    DeleteSpectrum(&scope);
}

// A spectrum stored while the waterfall is scrolled back moves the offset on, so the view stays
// on the same spectra.
TEST_F(AnalysisPath, ScrolledBackViewStaysOnItsSpectra)
{
    StartAnalyser();
    RunFor(1.5);
    WaterfallStates[0].Lines = 2;
    TimeScrollOffset = 3;
    T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 16);
    s->iChannel = 0;
    StoreNewSpectrum(form_, s);
    EXPECT_EQ(TimeScrollOffset, 4);
    TimeScrollOffset = SpectrumBuffer.GetCount();  // not more spectra than Capacity + offset
    StoreNewSpectrum(form_, s);
    EXPECT_EQ(TimeScrollOffset, SpectrumBuffer.GetCount() - 1);
    TimeScrollOffset = 0;
    DeleteSpectrum(&s);
}

// A file analysed without the sound thread: the main loop has the driver read the rings by
// sample index, filled from the file on demand, until the file ends and the input closes.
TEST_F(AnalysisPath, FileAnalysedWithoutTheSoundThreadGoesThroughTheDriver)
{
    StartAnalyser();
    BIGBUF_Delete(&BigBuffers[0]);  // the file's rings replace the sound thread's
    engine_.threadExists = false;
    constexpr double kFileRate = 8000.0;
    constexpr int kFileFrames = 24000;  // 3 s
    std::vector<float> samples(kFileFrames);
    for (int i = 0; i < kFileFrames; ++i) {
        samples[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * kTone * i / kFileRate));
    }
    test_support::TempDir dir;
    const std::string path = dir.file("tone.wav");
    media_test::WriteFile(path, AUDIO_FILE_TYPE_WAVE, 16, 1, kFileRate, samples);
    PLAYLIST_Clear(&AudioPlayList);
    PLAYLIST_Add(&AudioPlayList, path.c_str(), 0, PLAYLIST_ADD_APPEND);
    const int32_t before = SpectrumBuffer.GetCount();
    ASSERT_TRUE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_DIRECT, ANALYSIS_OPEN_CONFIGURE_RINGS, false));
    for (int i = 0; i < 2000 && AudioFileParams.Mode != ANALYSIS_MODE_NONE; ++i) Tick();
    EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_NONE);
    EXPECT_STREQ(SpecDispStatusText[4], "File analysis done");
    // One line per 0.1 s of the file, each a spectrum of the file's rate with the tone's peak.
    const int32_t lines = SpectrumBuffer.GetCount() - before;
    EXPECT_GE(lines, 25);
    EXPECT_LE(lines, 30);
    T_SPECTRUM* spectrum = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 1);
    ASSERT_TRUE(SpectrumBuffer.GetSpectrumByIndex(SpectrumBuffer.GetLastAppendedIndex(), &spectrum));
    EXPECT_NEAR(spectrum->dblBinWidth_Hz, kFileRate / kFftSize, 1e-9);
    EXPECT_NEAR(PeakFrequency(spectrum), kTone, spectrum->dblBinWidth_Hz);
    DeleteSpectrum(&spectrum);
    for (std::atomic<T_BigBuf*>& ring : BigBuffers) BIGBUF_Delete(&ring);
}

// A script line analyses a file the same way: "wave.play" with "q" opens it without the sound
// thread, and the main loop draws its lines until it ends.
TEST_F(AnalysisPath, ScriptWavePlayAnalysesTheFile)
{
    StartAnalyser();
    BIGBUF_Delete(&BigBuffers[0]);
    engine_.threadExists = false;
    constexpr double kFileRate = 8000.0;
    std::vector<float> samples(16000);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * kTone * static_cast<double>(i) / kFileRate));
    }
    test_support::TempDir dir;
    const std::string path = dir.file("rec.wav");
    media_test::WriteFile(path, AUDIO_FILE_TYPE_WAVE, 16, 1, kFileRate, samples);
    const int32_t before = SpectrumBuffer.GetCount();
    const std::string line = "wave.play(\"" + path + "\",q)";
    AnalysisInputStateWords[ANALYSIS_STATE_SCRIPT_ANALYSE_ONLY] = 0;
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, line.c_str());
    EXPECT_EQ(CLI_ExecuteLine(context), 0);
    CLI_ReleaseContext(context);
    EXPECT_EQ(AnalysisInputStateWords[ANALYSIS_STATE_SCRIPT_ANALYSE_ONLY], 1);  // analysis without playback
    EXPECT_STREQ(AudioPlayList.Entries[0].Name, path.c_str());
    EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_DIRECT);
    for (int i = 0; i < 2000 && AudioFileParams.Mode != ANALYSIS_MODE_NONE; ++i) Tick();
    EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_NONE);
    const int32_t lines = SpectrumBuffer.GetCount() - before;
    EXPECT_GE(lines, 15);
    EXPECT_LE(lines, 20);
    AnalysisInputStateWords[ANALYSIS_STATE_SCRIPT_ANALYSE_ONLY] = 0;
    context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, "wave.play(\"/nonexistent/gone.wav\",q)");
    EXPECT_EQ(CLI_ExecuteLine(context), CLI_ERR_FUNCTION_FAILED);
    CLI_ReleaseContext(context);
    EXPECT_EQ(AnalysisInputStateWords[ANALYSIS_STATE_SCRIPT_ANALYSE_ONLY], 0);  // nothing was opened
    for (std::atomic<T_BigBuf*>& ring : BigBuffers) BIGBUF_Delete(&ring);
}

// A file analysed directly at a speed setting: what the lines hold and how many main-timer
// ticks the analysis took.
class DirectAnalysisSpeed : public AnalysisPath {
protected:
    struct Line {
        double time;
        std::vector<float> bins;
    };
    struct Run {
        int ticks = 0;
        std::vector<Line> lines;
        std::vector<std::string> shownTimes;  // the time label after each tick that changed it
    };

    // 30 s of a tone at 8 kS/s in lines of 50 ms: 600 lines.
    void SetUp() override
    {
        AnalysisPath::SetUp();
        constexpr double kFileRate = 8000.0;
        std::vector<float> samples(240000);
        for (size_t i = 0; i < samples.size(); ++i) {
            const double t = static_cast<double>(i) / kFileRate;
            samples[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * (kTone + 20.0 * t) * t));
        }
        path_ = dir_.file("sweep.wav");
        media_test::WriteFile(path_, AUDIO_FILE_TYPE_WAVE, 16, 1, kFileRate, samples);
    }
    // The window started; the file's rings replace the sound thread's.
    void StartWithoutSoundThread()
    {
        StartAnalyser(0.05);
        BIGBUF_Delete(&BigBuffers[0]);
        engine_.threadExists = false;
    }
    void TearDown() override
    {
        for (std::atomic<T_BigBuf*>& ring : BigBuffers) BIGBUF_Delete(&ring);
        UConfig.WaveAnalysisSp = savedSpeed_;
        MainTimerIntervalMs = savedInterval_;
        AnalysisPath::TearDown();
    }

    Run Analyse(int speed)
    {
        Run run;
        form_.Hooks.SetTimeViewLabel = [&run](const std::string& text) {
            if (run.shownTimes.empty() || run.shownTimes.back() != text) run.shownTimes.push_back(text);
        };
        UConfig.WaveAnalysisSp = speed;
        PLAYLIST_Clear(&AudioPlayList);
        PLAYLIST_Add(&AudioPlayList, path_.c_str(), 0, PLAYLIST_ADD_APPEND);
        const uint64_t first = SpectrumBuffer.GetLastAppendedIndex() + 1;
        EXPECT_TRUE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_DIRECT, ANALYSIS_OPEN_CONFIGURE_RINGS, false));
        while (run.ticks < 5000 && AudioFileParams.Mode != ANALYSIS_MODE_NONE) {
            Tick();
            ++run.ticks;
        }
        EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_NONE);
        EXPECT_STREQ(SpecDispStatusText[4], "File analysis done");
        T_SPECTRUM* spectrum = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 1);
        for (uint64_t i = first; i <= SpectrumBuffer.GetLastAppendedIndex(); ++i) {
            if (!SpectrumBuffer.GetSpectrumByIndex(i, &spectrum)) continue;
            const float* bins = SpectrumFloats(spectrum);
            run.lines.push_back({spectrum->dblUnixTime, std::vector<float>(bins, bins + spectrum->iNrOfBins)});
        }
        DeleteSpectrum(&spectrum);
        form_.Hooks.SetTimeViewLabel = nullptr;
        return run;
    }

    test_support::TempDir dir_;
    std::string path_;
    const int32_t savedSpeed_ = UConfig.WaveAnalysisSp;
    const int32_t savedInterval_ = MainTimerIntervalMs;
};

// Fast speed makes 50 lines a pass. The passes run back to back: the 12 passes of the file take
// far fewer main-timer ticks than 12 (on the test's clock, which stands still within a tick, the
// time slice never runs out), and the lines are the very ones that the slow speed makes at one
// line per tick.
TEST_F(DirectAnalysisSpeed, FastPassesRunBackToBackAndMakeTheSameLines)
{
    StartWithoutSoundThread();
    const Run fast = Analyse(CFG_FILE_ANALYSIS_SPEED_FAST);
    ASSERT_GE(fast.lines.size(), 590u);
    ASSERT_LE(fast.lines.size(), 600u);
    const int passes = static_cast<int>(fast.lines.size()) / 50;
    EXPECT_LE(fast.ticks, 3) << passes << " passes";
    const Run slow = Analyse(CFG_FILE_ANALYSIS_SPEED_SLOW);
    EXPECT_GE(slow.ticks, static_cast<int>(slow.lines.size()));  // one line a tick: a scroll to watch
    ASSERT_EQ(slow.lines.size(), fast.lines.size());
    for (size_t i = 0; i < fast.lines.size(); ++i) {
        EXPECT_EQ(fast.lines[i].time, slow.lines[i].time) << "line " << i;
        EXPECT_EQ(fast.lines[i].bins, slow.lines[i].bins) << "line " << i;
    }
    EXPECT_LE(MainTimerIntervalMs, 20);
}

// Each other speed makes its number of lines per main-timer tick, one pass a tick: slow one,
// medium ten, any other setting five; the lines are the same whatever the speed.
TEST_F(DirectAnalysisSpeed, EachSpeedMakesItsLinesPerTick)
{
    StartWithoutSoundThread();
    const Run reference = Analyse(CFG_FILE_ANALYSIS_SPEED_SLOW);
    ASSERT_GE(reference.lines.size(), 590u);
    const int lines = static_cast<int>(reference.lines.size());
    EXPECT_GE(reference.ticks, lines);
    EXPECT_LE(reference.ticks, lines + 10);
    for (const auto& [speed, perTick] : {std::pair{CFG_FILE_ANALYSIS_SPEED_MEDIUM, 10}, std::pair{7, 5}}) {
        SCOPED_TRACE(speed);
        const Run run = Analyse(speed);
        ASSERT_EQ(run.lines.size(), reference.lines.size());
        EXPECT_GE(run.ticks, lines / perTick);
        EXPECT_LE(run.ticks, lines / perTick + 10);
        for (size_t i = 0; i < run.lines.size(); ++i) {
            EXPECT_EQ(run.lines[i].time, reference.lines[i].time) << "line " << i;
            EXPECT_EQ(run.lines[i].bins, reference.lines[i].bins) << "line " << i;
        }
    }
}

// Once a tick's time slice is used the fast analysis gives the event loop its turn: on a clock
// that moves 1 ms at every reading, the file takes several ticks, each of several passes, and the
// window shows the analysis moving on from tick to tick.
TEST_F(DirectAnalysisSpeed, AFastTickGivesWayWhenItsSliceIsUsed)
{
    StartWithoutSoundThread();
    form_.Clock.Counter = [this] { return counter_ += 1000000; };
    const Run run = Analyse(CFG_FILE_ANALYSIS_SPEED_FAST);
    ASSERT_GE(run.lines.size(), 590u);
    ASSERT_LE(run.lines.size(), 600u);
    const int passes = static_cast<int>(run.lines.size()) / 50;
    EXPECT_GT(run.ticks, 1);
    EXPECT_LT(run.ticks, passes);
    EXPECT_GT(run.shownTimes.size(), 1u);
}

// The graph is drawn at most every 50 ms, the waterfall with every line: between two turns of
// the graph the waterfall moves on. A capture then draws the graph first, so the picture never
// shows a graph older than the waterfall's newest line.
TEST_F(DirectAnalysisSpeed, ACaptureNeverShowsAGraphOlderThanTheWaterfall)
{
    StartWithoutSoundThread();
    form_.SpectrumPlotImage = QImage(320, 80, QImage::Format_RGB32);
    form_.SpectrumPlotImage.fill(Qt::black);
    UConfig.Display[0].SpectrumStyleNPos = CFG_STYLE_GRAPH_LEFT;
    UConfig.WaveAnalysisSp = CFG_FILE_ANALYSIS_SPEED_MEDIUM;
    PLAYLIST_Clear(&AudioPlayList);
    PLAYLIST_Add(&AudioPlayList, path_.c_str(), 0, PLAYLIST_ADD_APPEND);
    ASSERT_TRUE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_DIRECT, ANALYSIS_OPEN_CONFIGURE_RINGS, false));
    // Until the graph shows an older spectrum than the waterfall's newest line.
    const auto behind = [this] {
        return IsValidSpectrum(CurrentSpectra[0]) && form_.GraphSpectrumTime > 0.0 &&
               form_.GraphSpectrumTime < CurrentSpectra[0]->dblUnixTime;
    };
    for (int i = 0; i < 200 && !behind() && AudioFileParams.Mode != ANALYSIS_MODE_NONE; ++i) Tick();
    ASSERT_TRUE(behind());
    const double newest = CurrentSpectra[0]->dblUnixTime;

    const std::string file = dir_.file("now.png");
    const std::string command = "capture(\"" + file + "\")";
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, command.c_str());
    EXPECT_EQ(CLI_ExecuteLine(context), CLI_ERR_NONE);
    CLI_ReleaseContext(context);
    EXPECT_EQ(form_.GraphSpectrumTime, newest);
    CloseAnalysisInput();
}

// With the reassigned display on, the analysis stores reassigned spectra whose strongest bin
// points at the tone, and the waterfall paints the tone at its column.
TEST_F(AnalysisPath, ReassignedWaterfallShowsTheTone)
{
    StartAnalyser();
    UConfig.Display[0].Section[0].FreqMin = 0.0;
    UConfig.Display[0].Section[0].FreqMax = 5000.0;
    UConfig.Display[0].ReassignmentFlags = 1;
    RunFor(2.0);
    ASSERT_GE(SpectrumBuffer.GetCount(), 10);
    T_SPECTRUM* spectrum = NewSpectrum(SPECTRUM_TYPE_REASSIGNED, 1, 1);
    ASSERT_TRUE(SpectrumBuffer.GetSpectrumByIndex(SpectrumBuffer.GetLastAppendedIndex(), &spectrum));
    ASSERT_EQ(spectrum->iDataType, SPECTRUM_TYPE_REASSIGNED);
    EXPECT_EQ(spectrum->iNrOfBins, kFftSize / 2 + 1);
    const float* bins = SpectrumFloats(spectrum);
    int peak = 0;
    for (int i = 1; i < spectrum->iNrOfBins; ++i) {
        if (bins[3 * i] > bins[3 * peak]) peak = i;
    }
    EXPECT_NEAR(bins[3 * peak + 1], kTone, 0.1);
    DeleteSpectrum(&spectrum);

    const QImage& image = form_.WaterfallImage;
    T_SPECDISP_LAYOUT layout{};
    SPECDISP_CalcLayout(0, image.width(), image.height(), 0, &layout);
    const double expected = layout.SectionStart[0] + kTone / 5000.0 * (layout.SectionSize[0] - 1);
    EXPECT_NEAR(BrightestColumn(layout), expected, 2.0);
}

}  // namespace

namespace {

// Two antenna channels in direction-finding mode: channel B carries the tone stronger (so the
// elevation value, and with it the colour's saturation, is well above 0) and 60 degrees behind
// channel A, so every line's bin of the tone points at 60 degrees (the FFT delivers the
// conjugate phase, and the azimuth counts against the measured phase).
class DirectionFindingPath : public AnalysisPath {
protected:
    void TearDown() override
    {
        BIGBUF_Delete(&BigBuffers[1]);
        AnalysisPath::TearDown();
    }
    void StartTwoChannels(double lineInterval, bool averaging)
    {
        UConfig.Display[0].Section[0].FreqMin = 0.0;
        UConfig.Display[0].Section[0].FreqMax = 5000.0;
        StartAnalyser(lineInterval);
        UConfig.Display[0].Section[0].FreqMin = 0.0;
        UConfig.Display[0].Section[0].FreqMax = 5000.0;
        T_AnalyserConfig& a = UConfig.Analyser[0];
        a.ConnectSpectrumCh2To = 2;
        for (T_AnalyserChannelConfig& c : a.Channel) {
            c.NeedPhaseInfo = CFG_OUTPUT_DIRECTION_FINDER;
            c.PhysicalUnit = UNIT_DBFS;
        }
        UConfig.Display[0].WaterfallAveraging = averaging ? 1 : 0;
        ASSERT_EQ(BIGBUF_Configure(&BigBuffers[1], 1, 0, kRate, 1, 0.0, 0.0, BIGBUF_TYPE_REAL, 1, 65536), 1);
        second_ = BigBuffers[1].load();
        written2_ = written_;
    }
    void Produce() override
    {
        AnalysisPath::Produce();
        std::vector<float> block(kChunk);
        while (written2_ + kChunk <= written_) {
            for (int i = 0; i < kChunk; ++i) {
                const double t = static_cast<double>(written2_ + i) / kRate;
                block[i] = static_cast<float>(0.9 * std::cos(2.0 * M_PI * kTone * t - M_PI / 3.0));
            }
            const T_ChunkInfo info = ring_test::BlockInfo(kRate, kChunk, written2_, streamStart_);
            ASSERT_EQ(BIGBUF_WriteSamples(second_, BIGBUF_PART_FIRST, block.data(), kChunk, &info), 1);
            written2_ += kChunk;
        }
    }
    // The strongest bin of a direction-finding spectrum.
    static const T_RdfBin& PeakBin(const T_SPECTRUM* s, double* frequency)
    {
        const T_RdfBin* bins = SpectrumRdfBins(s);
        int peak = 0;
        for (int i = 1; i < s->iNrOfBins; ++i) {
            if (bins[i].fltLevel > bins[peak].fltLevel) peak = i;
        }
        *frequency = s->dblFreqOffset_Hz + peak * s->dblBinWidth_Hz;
        return bins[peak];
    }

    // The newest waterfall line shows the tone in the hue of its bearing: at 60 degrees the hue
    // wheel gives blue, some green and little red.
    void ExpectWaterfallInBearingHue(const T_RdfBin& peak)
    {
        const QImage& image = form_.WaterfallImage;
        ASSERT_FALSE(image.isNull());
        T_SPECDISP_LAYOUT layout{};
        SPECDISP_CalcLayout(0, image.width(), image.height(), 0, &layout);
        const int column = static_cast<int>(std::lround(layout.SectionStart[0] + kTone / 5000.0 * (layout.SectionSize[0] - 1)));
        int best = column;
        for (int x = column - 3; x <= column + 3; ++x) {
            if (qBlue(image.pixel(x, 0)) > qBlue(image.pixel(best, 0))) best = x;
        }
        const QRgb pixel = image.pixel(best, 0);
        EXPECT_GT(qBlue(pixel), qGreen(pixel));
        EXPECT_GT(qGreen(pixel), qRed(pixel));
        const QRgb expected = UTL_ColorRefToQRgb(static_cast<uint32_t>(
            CDF_AzimuthToColour(&UConfig.Display[0], peak.fltLevel, peak.i16Azimuth, peak.i16Elevation)));
        EXPECT_NEAR(qRed(pixel), qRed(expected), 12);
        EXPECT_NEAR(qGreen(pixel), qGreen(expected), 12);
        EXPECT_NEAR(qBlue(pixel), qBlue(expected), 12);
        EXPECT_GT(peak.i16Elevation, 300);
    }

    T_BigBuf* second_ = nullptr;
    int64_t written2_ = 0;
};

TEST_F(DirectionFindingPath, OneFftPerLineGivesTheBearing)
{
    StartTwoChannels(0.1, false);
    const uint64_t before = SPECFEED_Sequence(0);
    RunFor(1.5);
    ASSERT_GT(SPECFEED_Sequence(0), before);
    const T_SPECTRUM* s = CurrentSpectra[0];
    ASSERT_TRUE(IsValidSpectrum(s));
    ASSERT_EQ(s->iDataType, SPECTRUM_TYPE_RDF);
    double f = 0.0;
    const T_RdfBin& peak = PeakBin(s, &f);
    EXPECT_NEAR(f, kTone, 2 * s->dblBinWidth_Hz);
    EXPECT_NEAR(peak.i16Azimuth, 600, 20);
    ExpectWaterfallInBearingHue(peak);
}

TEST_F(DirectionFindingPath, SeveralFftsPerLineAreAveragedIntoTheLine)
{
    StartTwoChannels(0.5, true);
    RunFor(4.0);
    T_SPECDISP_FFT_TIMING timing{};
    SPECDISP_CalcFftTiming(&UConfig.Analyser[0], &UConfig.Display[0], &timing);
    ASSERT_GT(timing.FftsPerLine, 2);
    const T_SPECTRUM* s = CurrentSpectra[0];
    ASSERT_TRUE(IsValidSpectrum(s));
    ASSERT_EQ(s->iDataType, SPECTRUM_TYPE_RDF);
    EXPECT_EQ(s->iAvrgCount, timing.FftsPerLine) << "the line holds every FFT of its interval";
    double f = 0.0;
    const T_RdfBin& peak = PeakBin(s, &f);
    EXPECT_NEAR(f, kTone, 2 * s->dblBinWidth_Hz);
    EXPECT_NEAR(peak.i16Azimuth, 600, 20);
    ExpectWaterfallInBearingHue(peak);
    const T_Analyser& an = ANALYSER_Get(0);
    ASSERT_TRUE(IsValidSpectrum(an.DirectionTriples));
    EXPECT_LT(an.DirectionTriples->iAvrgCount, timing.FftsPerLine);
}

}  // namespace

namespace {

// A two-channel file made by sox, channel B louder and delayed by a sixth of the tone's period, analysed
// in direction-finding mode: the lines and the waterfall show the same bearing as the live
// input, with one and with several FFTs per line.
class DirectionFindingFile : public DirectionFindingPath {
protected:
    void AnalyseSoxFile(double lineInterval, bool averaging)
    {
        if (!media_test::HaveTool("sox")) GTEST_SKIP() << "sox is not installed (scripts/install-deps.sh)";
        StartTwoChannels(lineInterval, averaging);
        BIGBUF_Delete(&BigBuffers[0]);  // the file's rings replace the sound thread's
        BIGBUF_Delete(&BigBuffers[1]);
        engine_.threadExists = false;
        const std::string path = dir_.file("df.wav");
        const auto made = media_test::RunTool({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", path, "synth", "4",
                                               "sine", "1000", "sine", "1000", "remix", "1v0.45", "2v0.9", "delay", "0", "8s"});
        ASSERT_EQ(made.exitCode, 0) << made.output;
        PLAYLIST_Clear(&AudioPlayList);
        PLAYLIST_Add(&AudioPlayList, path.c_str(), 0, PLAYLIST_ADD_APPEND);
        ASSERT_TRUE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_DIRECT, ANALYSIS_OPEN_CONFIGURE_RINGS, false));
        for (int i = 0; i < 3000 && AudioFileParams.Mode != ANALYSIS_MODE_NONE; ++i) Tick();
        EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_NONE);
    }
    void TearDown() override
    {
        for (std::atomic<T_BigBuf*>& ring : BigBuffers) BIGBUF_Delete(&ring);
        DirectionFindingPath::TearDown();
    }
    test_support::TempDir dir_;
};

TEST_F(DirectionFindingFile, OneFftPerLine)
{
    AnalyseSoxFile(0.1, false);
    if (IsSkipped()) return;
    const T_SPECTRUM* s = CurrentSpectra[0];
    ASSERT_TRUE(IsValidSpectrum(s));
    ASSERT_EQ(s->iDataType, SPECTRUM_TYPE_RDF);
    double f = 0.0;
    const T_RdfBin& peak = PeakBin(s, &f);
    EXPECT_NEAR(f, kTone, 2 * s->dblBinWidth_Hz);
    EXPECT_NEAR(peak.i16Azimuth, 600, 20);
    ExpectWaterfallInBearingHue(peak);
}

TEST_F(DirectionFindingFile, SeveralFftsPerLine)
{
    AnalyseSoxFile(0.5, true);
    if (IsSkipped()) return;
    const T_SPECTRUM* s = CurrentSpectra[0];
    ASSERT_TRUE(IsValidSpectrum(s));
    ASSERT_EQ(s->iDataType, SPECTRUM_TYPE_RDF);
    EXPECT_GT(s->iAvrgCount, 2);
    double f = 0.0;
    const T_RdfBin& peak = PeakBin(s, &f);
    EXPECT_NEAR(f, kTone, 2 * s->dblBinWidth_Hz);
    EXPECT_NEAR(peak.i16Azimuth, 600, 20);
    ExpectWaterfallInBearingHue(peak);
}

}  // namespace

}  // namespace analysis_driver_test
