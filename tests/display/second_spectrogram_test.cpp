// The second spectrogram: offscreen window fed through the second analyser's ring with a
// sox-made tone, the line placement in both orientations with and without scrolling, the
// settings it corrects (line interval, complex FFT length), the frequency buttons and the
// palette list of a palettes folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QTimer>
#include <QWidgetAction>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/analyser.h"
#include "config/analyser_settings.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/palettes.h"
#include "display/second_spectrogram.h"
#include "display/ui/second_spectrogram_window.h"
#include "display_test_support.h"
#include "dsp/ring_test_support.h"
#include "dsp/sample_ring.h"
#include "dsp/spectrum_feed.h"
#include "dsp/time_base.h"
#include "instruments/plot_scale.h"
#include "media/media_test_support.h"
#include "platform/instance_info.h"
#include "support/test_support.h"
#include "util/palette_files.h"

namespace second_spectrogram_test {

namespace {

constexpr double kRate = 8000.0;
constexpr int kSecondRing = 4;
constexpr int kChunk = 400;

class SecondSpectrogramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedAnalyser_ = UConfig.Analyser[1];
        savedDisplay_ = UConfig.Display[1];
        savedPalette_ = SpecDispUserPalettes[CFG_NUM_DISPLAY_SECTIONS];
        savedDataDir_ = APP_DataFilesDirectory();
        display_test::SetPlainDisplay();
        T_AnalyserConfig& an = UConfig.Analyser[1];
        an.Same4AllChnls = 1;
        an.ConnectSpectrumTo = 1;
        an.TrigOptions = 0;
        for (T_AnalyserChannelConfig& c : an.Channel) {
            c.NrOfSamples = 2048;
            c.ComplexFFT = CFG_FFT_REAL;
            c.WindowFunc = CFG_WINDOW_HANN;
            c.Average = 1;
            c.NeedPhaseInfo = CFG_OUTPUT_AMPLITUDE;
            c.BinSmoothing = 0;
        }
        T_DisplayConfig& d = UConfig.Display[1];
        d.SpectrumActive = 1;
        d.WaterScrollInterval = 0.1;
        d.WaterScrollEnabled = 1;
        d.SpectrumOrient = 0;
        d.AutoScrollSpeed = 0;
        d.SmoothScroll = 0;
        d.ReassignmentFlags = 0;
        d.CorrelogramVisible = 0;
        d.SpectrumMathOptions = 0;
        d.AmplitudeBar = 0;
        d.SpectrumBgColor = 0x000000;
        d.Section[0].FreqMin = 0.0;
        d.Section[0].FreqMax = 4000.0;
        ANALYSER_Get(1).Reset();
    }
    void TearDown() override
    {
        form_.reset();
        BIGBUF_Delete(&BigBuffers[kSecondRing]);
        ANALYSER_Get(1).Reset();
        UConfig.Analyser[1] = savedAnalyser_;
        UConfig.Display[1] = savedDisplay_;
        SpecDispUserPalettes[CFG_NUM_DISPLAY_SECTIONS] = savedPalette_;
        APP_SetDataFilesDirectory(savedDataDir_);
    }

    // The ring of the second analyser holding the samples, the last of them written just now.
    void FillRing(const std::vector<float>& values, int sampleType, int channels)
    {
        ASSERT_EQ(BIGBUF_Configure(&BigBuffers[kSecondRing], 1, 0, kRate, 1, 0.0, 0.0, sampleType, channels, 1 << 19), 1);
        const int points = static_cast<int>(values.size()) / channels;
        const long double start = TIM_GetCurrentUnixTime() - points / kRate;
        const int part = channels == 2 ? BIGBUF_PART_INTERLEAVED : BIGBUF_PART_FIRST;
        for (int first = 0; first + kChunk <= points; first += kChunk) {
            const T_ChunkInfo info = ring_test::BlockInfo(kRate, kChunk, first, start);
            ASSERT_EQ(BIGBUF_WriteSamples(BigBuffers[kSecondRing].load(), part, values.data() + first * channels,
                                          kChunk * channels, &info),
                      1);
        }
    }

    // A tone made by sox as 32-bit float samples at 8 kHz; empty without sox.
    std::vector<float> SoxTone(double hz, double seconds)
    {
        if (!media_test::HaveTool("sox")) return {};
        const std::string path = data_.path() + "/tone.f32";
        const media_test::ToolResult made = media_test::RunTool(
            {"sox", "-n", "-r", "8000", "-c", "1", "-b", "32", "-e", "floating-point", "-t", "raw", path, "synth",
             std::to_string(seconds), "sine", std::to_string(hz), "vol", "0.5"});
        EXPECT_EQ(made.exitCode, 0);
        std::ifstream in(path, std::ios::binary);
        std::vector<float> samples(static_cast<size_t>(seconds * kRate));
        in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
        samples.resize(static_cast<size_t>(in.gcount()) / sizeof(float));
        return samples;
    }

    // One turn of the program for the window: the main loop's analysis row (which runs the second
    // analyser while the shown window wants lines), then the window's timer.
    void Tick(TSecondSpectrogram& form)
    {
        counter_ += 100000000;  // 0.1 s of a nanosecond counter
        SCNDGRAM_ServeAnalyser(counter_, 1000000000);
        form.Timer1Timer();
    }

    TSecondSpectrogram& ShowWindow()
    {
        form_ = std::make_unique<TSecondSpectrogram>();
        form_->Timer1->stop();  // the test ticks it
        form_->resize(640, 420);
        form_->show();
        QApplication::processEvents();
        return *form_;
    }

    // The middle of the brightest columns of a row of the plot area.
    static int BrightestColumn(const TSecondSpectrogram& form, int y)
    {
        const T_PlotRect& a = form.State.PlotArea;
        int bestLevel = -1;
        int first = a.left;
        int last = a.left;
        for (int x = a.left; x <= a.right; ++x) {
            const QRgb c = form.Bitmap.Image.pixel(x, y);
            const int level = qRed(c) + qGreen(c) + qBlue(c);
            if (level > bestLevel) {
                bestLevel = level;
                first = last = x;
            } else if (level == bestLevel) {
                last = x;
            }
        }
        return (first + last) / 2;
    }

    test_support::TempDir data_;
    std::unique_ptr<TSecondSpectrogram> form_;
    T_AnalyserConfig savedAnalyser_{};
    T_DisplayConfig savedDisplay_{};
    T_LogPalette savedPalette_{};
    std::string savedDataDir_;
    int64_t counter_ = 1000000000;
};

// A sox-made 1 kHz tone in the second analyser's ring: the analysis row has the analyser make
// lines and the window's ticks paint them, and the newest line (at the top) is brightest at 1 kHz of the frequency scale.
TEST_F(SecondSpectrogramTest, AToneInTheSecondRingPeaksAtItsFrequencyOnTheScale)
{
    const std::vector<float> tone = SoxTone(1000.0, 2.0);
    if (tone.empty()) GTEST_SKIP() << "sox is not installed (scripts/install-deps.sh)";
    FillRing(tone, BIGBUF_TYPE_REAL, 1);
    TSecondSpectrogram& form = ShowWindow();
    ASSERT_FALSE(form.Bitmap.Image.isNull());
    for (int tick = 0; tick < 10; ++tick) Tick(form);
    EXPECT_GE(form.State.LinesDrawn, 10);
    int expected = 0;
    ASSERT_TRUE(PLOT_ValueToPixel(&form.State.Scales[SCNDGRAM_BOTTOM_SCALE], 1000.0, &expected));
    EXPECT_NEAR(BrightestColumn(form, form.State.PlotArea.top), expected, 2);
    // The time scale runs down the right side, 0 at its top where the lines enter.
    const T_PlotScale& time = form.State.Scales[SCNDGRAM_RIGHT_SCALE];
    EXPECT_STREQ(time.szCaption, "Time / sec");
    EXPECT_EQ(time.dblMax, 0.0);
    EXPECT_GT(time.dblMin, 0.0);
    EXPECT_STREQ(form.State.Scales[SCNDGRAM_BOTTOM_SCALE].szCaption, "Frequency / Hz");
}

// A fresh start without the palette file the settings name (nothing loaded into the second
// display's palette yet): the tone's column still stands out from the background and from the
// empty band, and the colour legend is not black.
TEST_F(SecondSpectrogramTest, WithoutItsPaletteFileTheToneStillShows)
{
    const std::vector<float> tone = SoxTone(1000.0, 2.0);
    if (tone.empty()) GTEST_SKIP() << "sox is not installed (scripts/install-deps.sh)";
    APP_SetDataFilesDirectory(data_.path() + "/");
    SpecDispUserPalettes[CFG_NUM_DISPLAY_SECTIONS] = T_LogPalette{};
    std::snprintf(UConfig.Display[1].Section[0].WaterColorPalette, 256, "%s", "sunrise");
    FillRing(tone, BIGBUF_TYPE_REAL, 1);
    TSecondSpectrogram& form = ShowWindow();
    for (int tick = 0; tick < 10; ++tick) Tick(form);
    ASSERT_GE(form.State.LinesDrawn, 5);
    int toneColumn = 0;
    int emptyColumn = 0;
    ASSERT_TRUE(PLOT_ValueToPixel(&form.State.Scales[SCNDGRAM_BOTTOM_SCALE], 1000.0, &toneColumn));
    ASSERT_TRUE(PLOT_ValueToPixel(&form.State.Scales[SCNDGRAM_BOTTOM_SCALE], 3000.0, &emptyColumn));
    const int y = form.State.PlotArea.top;
    const QRgb background = qRgb(0, 0, 0);
    const QRgb atTone = form.Bitmap.Image.pixel(toneColumn, y);
    const QRgb atEmpty = form.Bitmap.Image.pixel(emptyColumn, y);
    EXPECT_NE(atTone & 0xFFFFFF, background & 0xFFFFFF);
    EXPECT_NE(atTone & 0xFFFFFF, atEmpty & 0xFFFFFF);
    bool legendColoured = false;
    const QImage legend = form.LegendImage;
    for (int yy = 0; yy < legend.height() && !legendColoured; ++yy) {
        for (int xx = 0; xx < legend.width(); ++xx) {
            const QRgb c = legend.pixel(xx, yy);
            if (qRed(c) + qGreen(c) + qBlue(c) > 60 && !(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c))) {
                legendColoured = true;
                break;
            }
        }
    }
    EXPECT_TRUE(legendColoured);
}

// Nothing is painted before the window was shown, nor while the second analyser is off.
TEST_F(SecondSpectrogramTest, NoLinesBeforeShownOrWhileTheAnalyserIsOff)
{
    const std::vector<float> tone = SoxTone(1000.0, 1.0);
    if (tone.empty()) GTEST_SKIP() << "sox is not installed (scripts/install-deps.sh)";
    FillRing(tone, BIGBUF_TYPE_REAL, 1);
    TSecondSpectrogram hidden;
    hidden.Timer1->stop();
    Tick(hidden);
    EXPECT_EQ(hidden.State.LinesDrawn, 0);
    TSecondSpectrogram& form = ShowWindow();
    UConfig.Display[1].SpectrumActive = 0;
    Tick(form);
    EXPECT_EQ(form.State.LinesDrawn, 0);
    UConfig.Display[1].SpectrumActive = 1;
    Tick(form);
    EXPECT_GT(form.State.LinesDrawn, 0);
}

// A line interval below 5 ms becomes 5 ms in the settings at the first tick, and the timer
// follows at the next change detection.
TEST_F(SecondSpectrogramTest, TooShortLineIntervalBecomesFiveMilliseconds)
{
    const std::vector<float> tone = SoxTone(1000.0, 1.0);
    if (tone.empty()) GTEST_SKIP() << "sox is not installed (scripts/install-deps.sh)";
    FillRing(tone, BIGBUF_TYPE_REAL, 1);
    UConfig.Display[1].WaterScrollInterval = 0.001;
    TSecondSpectrogram& form = ShowWindow();
    Tick(form);
    EXPECT_DOUBLE_EQ(UConfig.Display[1].WaterScrollInterval, 0.005);
    Tick(form);
    EXPECT_EQ(form.Timer1->interval(), 5);
}

// A complex FFT of 65,536 points is cut to 32,768 in the settings; its input blocks then hold
// 65,536 values (the I and Q of each point). Another change of the settings keeps the FFT.
TEST_F(SecondSpectrogramTest, ComplexFftIsLimitedTo32768PointsAndKeptAcrossOtherChanges)
{
    for (T_AnalyserChannelConfig& c : UConfig.Analyser[1].Channel) {
        c.ComplexFFT = CFG_FFT_COMPLEX_IQ;
        c.NrOfSamples = 65536;
    }
    std::vector<float> iq(2 * 80000);  // ten seconds of I/Q pairs
    ring_test::ToneGenerator tone{{{500.0 / kRate, 0.5}}};
    std::vector<float> real(iq.size() / 2);
    tone.Fill(real.data(), static_cast<int>(real.size()));
    for (size_t i = 0; i < real.size(); ++i) {
        iq[2 * i] = real[i];
        iq[2 * i + 1] = 0.0f;
    }
    FillRing(iq, BIGBUF_TYPE_IQ, 2);
    TSecondSpectrogram& form = ShowWindow();
    for (int tick = 0; tick < 5; ++tick) Tick(form);
    T_Analyser& an = ANALYSER_Get(1);
    EXPECT_EQ(UConfig.Analyser[1].Channel[0].NrOfSamples, 32768);
    ASSERT_NE(an.ChannelFft[0], nullptr);
    EXPECT_TRUE(an.ChannelFft[0]->IsComplexInput());
    EXPECT_EQ(an.ChannelFft[0]->GetFftLength(), 32768);
    EXPECT_GE(form.State.LinesDrawn, 1);
    EXPECT_EQ(TFloatAr_GetSize(&an.InputBlocks[0]), 65536u);
    const Cfft* kept = an.ChannelFft[0];
    UConfig.Display[1].Section[0].FreqMax = 3000.0;
    Tick(form);
    EXPECT_EQ(an.ChannelFft[0], kept);
}

// The line's place: with scrolling the newest line enters at the top (frequency axis across)
// or at the right (frequency axis upright) and the older ones move on; without scrolling the
// lines climb from the bottom and the counter starts again after the plot area's height.
class SecondSpectrogramLines : public SecondSpectrogramTest {
protected:
    void SetUp() override
    {
        SecondSpectrogramTest::SetUp();
        FillRing(std::vector<float>(kChunk, 0.0f), BIGBUF_TYPE_REAL, 1);
        bitmap_ = TBitmap(200, 120);
        bitmap_.Image.fill(Qt::black);
        UConfig.Display[1].Section[0].AmplMin = -100.0;
        UConfig.Display[1].Section[0].AmplMax = 0.0;
    }
    void TearDown() override
    {
        for (T_SPECTRUM*& s : spectra_) DeleteSpectrum(&s);
        SecondSpectrogramTest::TearDown();
    }
    // Publishes a line of the second analyser: loud in the bin of `hz`, quiet elsewhere.
    SCNDGRAM_AnalyserStep Publisher(double hz)
    {
        return [this, hz] {
            // Loud over 100 Hz: a few pixels wide.
            const int32_t bin = static_cast<int32_t>(hz / 10.0);
            T_SPECTRUM* s = display_test::MakeSpectrum(
                400, 10.0, -100.0f,
                {{bin - 5, 0.0f}, {bin - 4, 0.0f}, {bin - 3, 0.0f}, {bin - 2, 0.0f}, {bin - 1, 0.0f}, {bin, 0.0f},
                 {bin + 1, 0.0f}, {bin + 2, 0.0f}, {bin + 3, 0.0f}, {bin + 4, 0.0f}, {bin + 5, 0.0f}});
            spectra_.push_back(s);
            SPECFEED_Publish(1, &s, 1);
            return true;
        };
    }
    int Draw(double hz) { return SCNDGRAM_DrawNextLine(&state_, &bitmap_, Publisher(hz)); }
    QRgb At(int x, int y) const { return bitmap_.Image.pixel(x, y); }
    // The line in row y shows the peak at x: its colour differs from the line's quiet bins
    // (at the lowest frequencies).
    bool PeakAt(int x, int y) const { return At(x, y) != At(state_.PlotArea.left + 2, y); }
    // A column holds a painted line: some pixel differs from the black background.
    bool ColumnPainted(int x) const
    {
        for (int y = state_.PlotArea.top; y <= state_.PlotArea.bottom; ++y) {
            if ((At(x, y) & 0xFFFFFF) != 0) return true;
        }
        return false;
    }

    TBitmap bitmap_;
    T_SecondSpectrogram state_;
    std::vector<T_SPECTRUM*> spectra_;
};

TEST_F(SecondSpectrogramLines, ScrollingPutsTheNewestLineAtTheTop)
{
    state_.Reader.LastSequence = SPECFEED_Sequence(1);
    SCNDGRAM_UpdateScales(&state_, &bitmap_);
    const T_PlotRect a = state_.PlotArea;
    int x1000 = 0;
    ASSERT_TRUE(PLOT_ValueToPixel(&state_.Scales[SCNDGRAM_BOTTOM_SCALE], 1000.0, &x1000));
    ASSERT_EQ(Draw(1000.0), 1);
    EXPECT_TRUE(PeakAt(x1000, a.top));
    EXPECT_FALSE(PeakAt(x1000 + 20, a.top));
    ASSERT_EQ(Draw(3000.0), 1);
    EXPECT_FALSE(PeakAt(x1000, a.top));
    EXPECT_TRUE(PeakAt(x1000, a.top + 1));  // moved down by one line
    EXPECT_EQ(state_.LinesDrawn, 2);
}

TEST_F(SecondSpectrogramLines, UprightFrequencyAxisPutsTheNewestLineAtTheRight)
{
    UConfig.Display[1].SpectrumOrient = 1;
    state_.Reader.LastSequence = SPECFEED_Sequence(1);
    SCNDGRAM_UpdateScales(&state_, &bitmap_);
    const T_PlotRect a = state_.PlotArea;
    ASSERT_EQ(Draw(1000.0), 1);
    EXPECT_TRUE(ColumnPainted(a.right));
    EXPECT_FALSE(ColumnPainted(a.right - 1));
    ASSERT_EQ(Draw(3000.0), 1);
    EXPECT_TRUE(ColumnPainted(a.right - 1));  // moved left by one line
    EXPECT_FALSE(ColumnPainted(a.right - 2));
}

TEST_F(SecondSpectrogramLines, WithoutScrollingLinesClimbAndTheCounterWraps)
{
    UConfig.Display[1].WaterScrollEnabled = 0;
    state_.Reader.LastSequence = SPECFEED_Sequence(1);
    SCNDGRAM_UpdateScales(&state_, &bitmap_);
    const T_PlotRect a = state_.PlotArea;
    const T_PlotScale& right = state_.Scales[SCNDGRAM_RIGHT_SCALE];
    const int rows = right.iPixelEnd - right.iPixelStart;
    int x1000 = 0;
    ASSERT_TRUE(PLOT_ValueToPixel(&state_.Scales[SCNDGRAM_BOTTOM_SCALE], 1000.0, &x1000));
    ASSERT_EQ(Draw(1000.0), 1);
    EXPECT_TRUE(PeakAt(x1000, a.bottom));
    ASSERT_EQ(Draw(1000.0), 1);
    EXPECT_TRUE(PeakAt(x1000, a.bottom - 1));
    EXPECT_TRUE(PeakAt(x1000, a.bottom));  // nothing scrolled
    for (int i = 2; i < rows; ++i) ASSERT_EQ(Draw(1000.0), 1);
    EXPECT_EQ(state_.LineCounter, 0);
    EXPECT_TRUE(PeakAt(x1000, a.bottom - (rows - 1)));
    EXPECT_FALSE(PeakAt(x1000, a.top));  // rows below the plot area's top edge only
    ASSERT_EQ(Draw(3000.0), 1);  // the counter started again at the bottom
    EXPECT_FALSE(PeakAt(x1000, a.bottom));
}

// The shown window keeps every line the analyser publishes between two of its ticks: a late
// tick paints them all, oldest first, and none counts as missed.
TEST_F(SecondSpectrogramLines, ShownWindowPaintsEveryLinePublishedBetweenTicks)
{
    state_.Reader.LastSequence = SPECFEED_Sequence(1);
    SCNDGRAM_UpdateScales(&state_, &bitmap_);
    SCNDGRAM_SetShownState(&state_);
    const T_PlotRect a = state_.PlotArea;
    int x1000 = 0;
    ASSERT_TRUE(PLOT_ValueToPixel(&state_.Scales[SCNDGRAM_BOTTOM_SCALE], 1000.0, &x1000));
    Publisher(1000.0)();
    Publisher(3000.0)();
    Publisher(3000.0)();
    SCNDGRAM_ForgetState(&state_);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(SCNDGRAM_DrawNextLine(&state_, &bitmap_, nullptr), 1);
    EXPECT_EQ(state_.LinesDrawn, 3);
    EXPECT_EQ(state_.Reader.Gaps, 0u);
    EXPECT_TRUE(PeakAt(x1000, a.top + 2));  // the oldest line, two lines down
    EXPECT_FALSE(PeakAt(x1000, a.top));
    EXPECT_EQ(SCNDGRAM_DrawNextLine(&state_, &bitmap_, nullptr), 1);  // nothing new
    EXPECT_EQ(state_.LinesDrawn, 3);
}

// Nothing is done without the ring, with a line width below 1 or an empty plot area; without
// a new line the step waits.
TEST_F(SecondSpectrogramLines, RefusesWhatItCannotDrawAndWaitsForLines)
{
    state_.Reader.LastSequence = SPECFEED_Sequence(1);
    SCNDGRAM_UpdateScales(&state_, &bitmap_);
    EXPECT_EQ(SCNDGRAM_DrawNextLine(&state_, &bitmap_, [] { return false; }), 1);
    EXPECT_EQ(state_.LinesDrawn, 0);
    UConfig.Display[1].WaterLineWidth = 0;
    EXPECT_EQ(Draw(1000.0), 0);
    UConfig.Display[1].WaterLineWidth = 1;
    T_SecondSpectrogram empty;
    EXPECT_EQ(SCNDGRAM_DrawNextLine(&empty, &bitmap_, Publisher(1000.0)), 0);
    BIGBUF_Delete(&BigBuffers[kSecondRing]);
    EXPECT_EQ(Draw(1000.0), 0);
    EXPECT_EQ(state_.LinesDrawn, 0);
}

struct T_RangeCase {
    const char* button;
    void (*press)();
    double fmin, fmax;
    double expectedMin, expectedMax;
};

class SecondSpectrogramRange : public SecondSpectrogramTest, public testing::WithParamInterface<T_RangeCase> {};

TEST_P(SecondSpectrogramRange, FrequencyButtonsMoveAndZoomWithinTheLimits)
{
    const T_RangeCase c = GetParam();
    double lo = 0.0;
    double hi = 0.0;
    SPECDISP_GetFrequencyLimits(1, 0, &lo, &hi, 1);
    ASSERT_EQ(lo, 0.0);
    ASSERT_EQ(hi, 4000.0);
    UConfig.Display[1].Section[0].FreqMin = c.fmin;
    UConfig.Display[1].Section[0].FreqMax = c.fmax;
    c.press();
    EXPECT_DOUBLE_EQ(UConfig.Display[1].Section[0].FreqMin, c.expectedMin) << c.button;
    EXPECT_DOUBLE_EQ(UConfig.Display[1].Section[0].FreqMax, c.expectedMax) << c.button;
}

// Bins of 8,000 Hz / 2,048 points (the second analyser of these tests).
constexpr double kBin = 8000.0 / 2048.0;

INSTANTIATE_TEST_SUITE_P(
    Buttons, SecondSpectrogramRange,
    testing::Values(T_RangeCase{"<", SCNDGRAM_ScrollLeft, 1000.0, 5000.0, 0.0, 4000.0},
                    T_RangeCase{"<", SCNDGRAM_ScrollLeft, 2000.0, 3000.0, 1500.0, 2500.0},
                    T_RangeCase{"<", SCNDGRAM_ScrollLeft, -500.0, 1500.0, 0.0, 2000.0},
                    T_RangeCase{">", SCNDGRAM_ScrollRight, 1000.0, 2000.0, 1500.0, 2500.0},
                    T_RangeCase{">", SCNDGRAM_ScrollRight, 2000.0, 3800.0, 2200.0, 4000.0},
                    T_RangeCase{"+", SCNDGRAM_ZoomIn, 1000.0, 2000.0, 1250.0, 1750.0},
                    T_RangeCase{"+", SCNDGRAM_ZoomIn, 1000.0 - 6 * kBin, 1000.0 + 6 * kBin, 1000.0 - 5 * kBin,
                                1000.0 + 5 * kBin},
                    T_RangeCase{"-", SCNDGRAM_ZoomOut, 1000.0, 2000.0, 500.0, 2500.0},
                    T_RangeCase{"-", SCNDGRAM_ZoomOut, 100.0, 3900.0, 0.0, 4000.0}));

// The palette list shows the "*.pal" files of the palettes folder; a click on one makes it the
// second display's palette. A missing file changes nothing; an empty folder lists nothing.
TEST_F(SecondSpectrogramTest, PaletteListOfThePalettesFolder)
{
    APP_SetDataFilesDirectory(data_.path() + "/");
    std::filesystem::create_directories(data_.path() + "/palettes");
    TSecondSpectrogram& form = ShowWindow();
    form.PM_SpectrogramPalettesPopup();
    EXPECT_TRUE(form.PM_SpectrogramPalettes->actions().isEmpty());

    T_LogPalette red{};
    red.palVersion = GRAF_PALETTE_VERSION;
    red.palNumEntries = GRAF_PALETTE_ENTRIES;
    for (T_PaletteEntry& e : red.palPalEntry) e = {255, 0, 0, 0};
    ASSERT_TRUE(GRAF_SavePaletteFile((data_.path() + "/palettes/AllRed.pal").c_str(), &red));
    std::ofstream(data_.path() + "/palettes/notes.txt") << "not a palette";
    form.PM_SpectrogramPalettesPopup();
    const QList<QAction*> items = form.PM_SpectrogramPalettes->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), "AllRed");
    EXPECT_NE(qobject_cast<QWidgetAction*>(items[0])->defaultWidget(), nullptr);
    items[0]->trigger();
    EXPECT_STREQ(UConfig.Display[1].Section[0].WaterColorPalette, "AllRed");
    EXPECT_EQ(SpecDispUserPalettes[CFG_NUM_DISPLAY_SECTIONS].palPalEntry[100].peRed, 255);
    EXPECT_EQ(SpecDispUserPalettes[CFG_NUM_DISPLAY_SECTIONS].palPalEntry[100].peGreen, 0);

    EXPECT_FALSE(SCNDGRAM_SelectPalette("Missing"));
    EXPECT_STREQ(UConfig.Display[1].Section[0].WaterColorPalette, "AllRed");
}

// The frequency fields: a changed field colours the Apply panel; Apply evaluates the texts and
// keeps the old value for a text that cannot be evaluated.
TEST_F(SecondSpectrogramTest, FrequencyFieldsApplyTheirValues)
{
    TSecondSpectrogram& form = ShowWindow();
    EXPECT_EQ(form.Ed_Freq1Min->text(), "0.0");
    EXPECT_EQ(form.Ed_Freq1Max->text(), "4000.0");
    form.Ed_Freq1Min->setText("250+250");
    EXPECT_TRUE(form.Pnl_Apply->styleSheet().contains("aqua"));
    form.Ed_Freq1Max->setText("no number at all(");
    form.Pnl_Apply->click();
    EXPECT_DOUBLE_EQ(UConfig.Display[1].Section[0].FreqMin, 500.0);
    EXPECT_DOUBLE_EQ(UConfig.Display[1].Section[0].FreqMax, 4000.0);
    EXPECT_EQ(form.Ed_Freq1Max->text(), "4000.0");
    EXPECT_TRUE(form.Pnl_Apply->styleSheet().isEmpty());
    form.Btn_ZoomOut->click();
    EXPECT_EQ(form.Ed_Freq1Min->text(), "0.0");
}

}  // namespace

}  // namespace second_spectrogram_test
