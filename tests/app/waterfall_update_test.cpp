// The waterfall update from the spectrum buffer: which buffered spectra make a line, which row
// a line goes to in the scrolling and the sweeping waterfall, the strips, the redraw batches,
// and the user dB offset.
#include "app/waterfall_update.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/analyser.h"
#include "analysis/spectrum_processing.h"
#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "display/label_places.h"
#include "display/spectrum_history.h"
#include "display/waterfall_painter.h"
#include "display/waterfall_state.h"
#include "dsp/time_base.h"
#include "main_loop_harness.h"
#include "script/conditional_action_events.h"
#include "util/image_files.h"

namespace waterfall_update_test {

namespace {

using app_test::MainWindowHarness;

class Waterfall : public MainWindowHarness {
protected:
    void SetUp() override
    {
        MainWindowHarness::SetUp();
        StartAndRunUp();
        SpectrumBuffer.Clear();
        T_DisplayConfig& d = UConfig.Display[0];
        d.WaterLineWidth = 1;
        d.WaterScrollEnabled = 1;
        d.SpectrumStyleNPos = CFG_STYLE_GRAPH_LEFT;
        d.DrawingOptions = 0;
        d.WaterFreqGrid = 0;
        d.WaterTimeGrid = 0;
        UConfig.Analyser[0].ConnectSpectrumCh2To = 0;
        UConfig.Analyser[0].TrigOptions = 0;
        SetImage(100, 200);
        SPECDISP_InitWaterfallState(&state());
        state().Lines = SPECDISP_GetWaterfallCapacity(&form_.WaterfallImage, 0);
    }

    T_WATERFALL_STATE& state() { return WaterfallStates[0]; }
    T_AnalyserSweep& sweep() { return ANALYSER_Get(0).Sweep; }
    void SetImage(int width, int height)
    {
        const QImage blank(width, height, QImage::Format_RGB32);
        form_.WaterfallImage = blank;
        form_.WaterfallBitmaps[0] = blank.copy();
        form_.WaterfallBitmaps[1] = blank.copy();
    }
    // Appends a spectrum of the channel at the time.
    void Append(int channel, double time)
    {
        T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 64);
        s->iChannel = channel;
        s->dblUnixTime = time;
        s->dblBinWidth_Hz = 10.0;
        SpectrumBuffer.AppendSpectrum(s);
        DeleteSpectrum(&s);
    }
    // Appends one line's spectra and draws it live; returns its row.
    int AddLine(double time)
    {
        Append(0, time);
        UpdateWaterfallFromBuffer(form_, 1);
        return form_.LastDrawnLine;
    }
};

TEST_F(Waterfall, LineWidthOtherThanOneOrTwoDrawsNothing)
{
    for (int width : {0, 3}) {
        UConfig.Display[0].WaterLineWidth = width;
        AddLine(1.0 + width);
        EXPECT_EQ(state().LineCounter, 0) << width;
    }
    UConfig.Display[0].WaterLineWidth = 2;
    AddLine(10.0);
    EXPECT_EQ(state().LineCounter, 1);
    EXPECT_EQ(state().NewestTime, 10.0);
}

TEST_F(Waterfall, LiveLinesFollowTheNewestSpectra)
{
    AddLine(100.0);
    AddLine(100.5);
    EXPECT_EQ(state().LineCounter, 2);
    EXPECT_EQ(state().NewestTime, 100.5);
    EXPECT_EQ(state().LineInterval, 0.5);
    EXPECT_EQ(state().NewestIndex, SpectrumBuffer.GetLastAppendedIndex());
    EXPECT_EQ(form_.LastDrawnLine, 0);  // the scrolling waterfall draws the newest line on row 0
    EXPECT_EQ(form_.LastDrawnBufferIndex, SpectrumBuffer.GetLastAppendedIndex() + 1);
}

// Without scrolling, rows run from the last row towards row 0 and wrap to the last row.
TEST_F(Waterfall, SweepingRowsRunUpwardAndWrap)
{
    UConfig.Display[0].WaterScrollEnabled = 0;
    SetImage(100, 4);
    state().Lines = 4;
    state().CurrentLine = 3;
    std::vector<int> rows;
    for (int i = 0; i < 6; ++i) rows.push_back(AddLine(1.0 + i));
    EXPECT_EQ(rows, (std::vector<int>{3, 2, 1, 0, 3, 2}));
}

// In single-sweep mode the run stops at row 0 and the trigger state returns to waiting.
TEST_F(Waterfall, SingleSweepEndsAtRowZero)
{
    UConfig.Display[0].WaterScrollEnabled = 0;
    UConfig.Analyser[0].TrigOptions = 3;
    SetImage(100, 4);
    state().Lines = 4;
    state().CurrentLine = 3;
    sweep().State = 2;
    sweep().LinesLeft = 10;
    for (int i = 0; i < 4; ++i) AddLine(1.0 + i);
    EXPECT_EQ(sweep().State, 2);
    AddLine(5.0);
    EXPECT_EQ(sweep().LinesLeft, 0);
    EXPECT_EQ(sweep().State, 1);
}

// A line begins with channel 0: a spectrum of channel 1 whose partner was lost is skipped.
TEST_F(Waterfall, LineStartsWithChannelZero)
{
    UConfig.Analyser[0].ConnectSpectrumCh2To = 2;
    const uint64_t first = SpectrumBuffer.GetLastAppendedIndex() + 1;
    Append(1, 1.0);
    Append(0, 2.0);
    Append(1, 2.0);
    uint64_t index = first;
    T_SPECTRUM* items[4] = {};
    ASSERT_EQ(ReadWaterfallLineSpectra(&index, items, 4), 2);
    EXPECT_EQ(items[0]->iChannel, 0);
    EXPECT_EQ(items[0]->dblUnixTime, 2.0);
    EXPECT_EQ(items[1]->iChannel, 1);
    EXPECT_EQ(index, first + 3);
}

// A multi-strip waterfall: a free-running strip starts the next one when it is full; a strip
// requested and full stops drawing until the next request.
TEST_F(Waterfall, Strips)
{
    T_DisplayConfig& d = UConfig.Display[0];
    d.WaterScrollEnabled = 0;
    d.DrawingOptions = CFG_DRAW_MULTI_STRIP;
    d.WaterStripPixels = 18;  // strips of 20 pixels
    d.AmplitudeBar = 0;
    d.CorrelogramVisible = 0;
    SetImage(100, 4);
    state().Lines = 4;
    state().CurrentLine = 3;
    for (int i = 0; i < 4; ++i) AddLine(1.0 + i);
    EXPECT_EQ(state().StripCounter, 1);
    EXPECT_EQ(NewStripEvent, 1);
    NewStripEvent = 0;
    state().StripState = 1;  // a new strip requested
    AddLine(10.0);
    EXPECT_EQ(state().StripState, 2);
    for (int i = 0; i < 5; ++i) AddLine(11.0 + i);
    EXPECT_EQ(state().StripState, 3);
    const int64_t lines = state().LineCounter;
    AddLine(20.0);
    EXPECT_EQ(state().LineCounter, lines);  // stopped
}

// A waterfall that does not scroll paints each new line once, straight into the shown bitmap:
// its pixels stay where they are, the other bitmap is left alone, and the picture (and the PNG
// written from it) is exactly the painter's lines on their rows, whatever the batches were.
TEST_F(Waterfall, SweepingLinesArePaintedOnceIntoTheShownBitmap)
{
    T_DisplayConfig& d = UConfig.Display[0];
    d.WaterScrollEnabled = 0;
    d.Section[0].FreqMin = 0.0;
    d.Section[0].FreqMax = 640.0;
    constexpr int kRows = 24;
    const QRgb unpainted = qRgb(1, 2, 3);
    SetImage(100, kRows);
    for (QImage* image : {&form_.WaterfallImage, &form_.WaterfallBitmaps[0], &form_.WaterfallBitmaps[1]}) {
        image->fill(unpainted);
    }
    form_.WaterfallImage = *APP_ShownWaterfallBitmap(form_);
    state().Lines = kRows;
    state().CurrentLine = kRows - 1;
    const QImage& shown = *APP_ShownWaterfallBitmap(form_);
    const QImage& other = *APP_HiddenWaterfallBitmap(form_);
    ASSERT_NE(&shown, &other);
    const uchar* pixels = shown.constBits();

    // Lines of different shapes (a peak wandering over the bins), added in uneven batches.
    int added = 0;
    const auto append = [&](int count) {
        for (int i = 0; i < count; ++i, ++added) {
            T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 64);
            s->iChannel = 0;
            s->dblUnixTime = 100.0 + added;
            s->dblBinWidth_Hz = 10.0;
            float* v = SpectrumFloats(s);
            for (int b = 0; b < 64; ++b) v[b] = -120.0f + 5.0f * static_cast<float>((b * 7 + added * 13) % 23);
            v[(added * 5) % 64] = -10.0f;
            SpectrumBuffer.AppendSpectrum(s);
            DeleteSpectrum(&s);
        }
        UpdateWaterfallFromBuffer(form_, count);
    };
    const uint64_t first = SpectrumBuffer.GetLastAppendedIndex() + 1;
    for (int batch : {1, 3, 2, 5, 1, 4}) {
        append(batch);
        EXPECT_EQ(shown.constBits(), pixels) << "after " << added << " lines";
        EXPECT_EQ(form_.WaterfallImage.constBits(), pixels) << "after " << added << " lines";
    }
    EXPECT_EQ(state().LineCounter, added);
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < other.width(); ++x) ASSERT_EQ(other.pixel(x, y), unpainted) << x << "," << y;
    }

    // The same lines painted one by one into a fresh image, the newest line highest.
    QImage expected(100, kRows, QImage::Format_RGB32);
    expected.fill(unpainted);
    uint64_t index = first;
    for (int line = 0; line < added; ++line) {
        T_SPECTRUM* items[4] = {};
        ASSERT_EQ(ReadWaterfallLineSpectra(&index, items, 1), 1);
        SPECDISP_DrawWaterfallLine(0, &d, &expected, kRows - 1 - line, items, 1, CorrelogramSpectrum);
    }
    EXPECT_NE(expected.pixel(50, kRows - 1), unpainted);
    EXPECT_EQ(form_.WaterfallImage, expected);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString png = dir.filePath("sweep.png");
    ASSERT_NE(IMG_SaveBitmap(png.toUtf8().constData(), form_.WaterfallImage, 80), 0);
    QImage read(png);
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), expected);
}

TEST_F(Waterfall, RedrawOfAnEmptyBufferDoesNothing)
{
    SPECDISP_RestartWaterfall(&state());
    EXPECT_FALSE(RedrawWaterfallFromBuffer(form_));
    EXPECT_EQ(state().NewStripIndex, 0);
}

// A repaint runs in batches from the newest line back until the buffer is exhausted; the batch
// grows while time is left.
TEST_F(Waterfall, RedrawInBatchesUntilTheBufferEnds)
{
    for (int i = 0; i < 60; ++i) Append(0, 100.0 + i);
    SPECDISP_RestartWaterfall(&state());
    form_.RedrawLinesPerCall = 10;
    int calls = 0;
    while (state().NewStripIndex >= 0 && calls < 100) {
        EXPECT_TRUE(RedrawWaterfallFromBuffer(form_));
        ++calls;
    }
    EXPECT_EQ(state().NewStripIndex, -1);
    EXPECT_GE(calls, 3);
    EXPECT_GT(form_.RedrawLinesPerCall, 10);
    EXPECT_LE(form_.RedrawLinesPerCall, 200);
    EXPECT_FALSE(RedrawWaterfallFromBuffer(form_));  // nothing more to repaint
}

// The batches of a repaint draw into the shown bitmap in place: the shown image holds the same
// pixels afterwards, and no batch copies the bitmap first (its pixels stay where they are).
TEST_F(Waterfall, RedrawBatchesDrawInPlaceAndShowTheirLines)
{
    for (int i = 0; i < 60; ++i) Append(0, 100.0 + i);
    const QRgb unpainted = qRgb(1, 2, 3);
    form_.WaterfallImage.fill(unpainted);
    form_.WaterfallBitmaps[0].fill(unpainted);
    form_.WaterfallBitmaps[1].fill(unpainted);
    SPECDISP_RestartWaterfall(&state());
    form_.RedrawLinesPerCall = 10;
    const QImage& bitmap = *APP_ShownWaterfallBitmap(form_);
    const uchar* pixels = bitmap.constBits();
    int calls = 0;
    while (state().NewStripIndex >= 0 && calls < 100) {
        ASSERT_TRUE(RedrawWaterfallFromBuffer(form_));
        ++calls;
        EXPECT_EQ(bitmap.constBits(), pixels) << "batch " << calls;
        EXPECT_EQ(form_.WaterfallImage.constBits(), pixels) << "batch " << calls;
    }
    ASSERT_GE(calls, 2);
    // The shown image has every repainted row, and nothing below them.
    for (int row : {0, 30, 59}) EXPECT_NE(form_.WaterfallImage.pixel(50, row), unpainted) << row;
    EXPECT_EQ(form_.WaterfallImage.pixel(50, 60), unpainted);
}

// The live time labels where a file starts after live input and where the next file starts after
// "/wait" (here the same file again, so its times begin anew). A label hangs below its grid line
// over older lines: once the newest line is drawn, every label still in view is measured with its
// font where it stands now.
class WaterfallTimeLabels : public Waterfall {
protected:
    void SetUp() override
    {
        Waterfall::SetUp();
        T_DisplayConfig& d = UConfig.Display[0];
        d.WaterTimeGrid = CFG_TIME_GRID_ON;
        d.TimeGridSeconds = 10.0;
        d.WaterTimeLabel = CFG_TIME_LABEL_HH_MM_SS;
        d.WaterLabelTransparent = 0;
        std::snprintf(d.WaterLabelFontName, sizeof d.WaterLabelFontName, "Arial");
        d.WaterLabelFontSize = 8;
        offset_ = TIM_LocalTimeOffset.load();
        TIM_LocalTimeOffset.store(0.0);
        SPECDISP_LabelObserver = [this](const T_SPECDISP_LABEL_PLACE& label) {
            const bool waterfall = label.Bitmap == &form_.WaterfallBitmaps[0] ||
                                   label.Bitmap == &form_.WaterfallBitmaps[1] || label.Bitmap == &form_.WaterfallImage;
            if (waterfall) drawn_.push_back({state().LineCounter, label.Y, label.Text, QFontMetrics(label.Font).height()});
        };
    }
    void TearDown() override
    {
        SPECDISP_LabelObserver = nullptr;
        TIM_LocalTimeOffset.store(offset_);
        Waterfall::TearDown();
    }
    // Lines of one input: from the time on, one every 0.3 s.
    void Run(double start, int lines)
    {
        for (int i = 0; i < lines; ++i) AddLine(start + 0.3 * i);
    }

    struct Drawn {
        int64_t line;  // LineCounter when it was drawn
        int32_t y;
        std::string text;
        int32_t height;
    };
    struct Standing {
        int32_t top, height;
        std::string text;
    };
    // The labels in view, from the top (newest) down.
    std::vector<Standing> InView() const
    {
        std::vector<Standing> labels;
        const int lw = UConfig.Display[0].WaterLineWidth;
        for (const Drawn& d : drawn_) {
            const int32_t top = d.y + static_cast<int32_t>(WaterfallStates[0].LineCounter - d.line) * lw;
            if (top < form_.WaterfallImage.height()) labels.push_back({top, d.height, d.text});
        }
        std::sort(labels.begin(), labels.end(), [](const Standing& a, const Standing& b) { return a.top < b.top; });
        return labels;
    }
    static int Seconds(const std::string& hhmmss)
    {
        int h = 0, m = 0, s = 0;
        EXPECT_EQ(std::sscanf(hhmmss.c_str(), "%d:%d:%d", &h, &m, &s), 3) << hhmmss;
        return (h * 60 + m) * 60 + s;
    }
    void ExpectApartAndInOrder(const char* when) const
    {
        const std::vector<Standing> labels = InView();
        ASSERT_GE(labels.size(), 2u) << when;
        for (size_t i = 1; i < labels.size(); ++i) {
            const Standing& newer = labels[i - 1];
            const Standing& older = labels[i];
            EXPECT_GE(older.top, newer.top + newer.height)
                << when << ": \"" << newer.text << "\" at " << newer.top << " covers \"" << older.text << "\" at " << older.top;
            EXPECT_GT(Seconds(newer.text), Seconds(older.text))
                << when << ": \"" << newer.text << "\" above \"" << older.text << "\"";
        }
    }

    double offset_ = 0.0;
    std::vector<Drawn> drawn_;
};

TEST_F(WaterfallTimeLabels, ApartAndInOrderAcrossInputs)
{
    const double noon = 1700049600.0;  // 12:00:00 UTC
    // Live input: the first label comes with the ninth line, the next grid line (12:00:10) three
    // lines later.
    Run(noon + 7.0, 28);
    ExpectApartAndInOrder("live input");
    // A file recorded ten minutes later: its first line crosses a grid line ten lines after the
    // last label.
    Run(noon + 600.0, 50);
    ExpectApartAndInOrder("file start");
    // "/wait" and the same file again: its lines begin at the file's start time anew.
    Run(noon + 600.0, 60);
    ExpectApartAndInOrder("after /wait");
    // Everything before scrolled out of the 200 lines: labels come again.
    const size_t before = drawn_.size();
    Run(noon + 700.0, 200);
    EXPECT_GT(drawn_.size(), before);
    ExpectApartAndInOrder("later");
}

// A repaint from the buffer (after a resize or a change of settings) walks from the newest line
// back and labels the lines again: the same rules hold for its labels.
TEST_F(WaterfallTimeLabels, RepaintKeepsThemApartAndInOrder)
{
    const double noon = 1700049600.0;
    Run(noon + 7.0, 28);
    Run(noon + 600.0, 50);
    Run(noon + 600.0, 60);
    drawn_.clear();  // the repaint paints every row again
    SPECDISP_RestartWaterfall(&state());
    for (int calls = 0; state().NewStripIndex >= 0 && calls < 100; ++calls) RedrawWaterfallFromBuffer(form_);
    ExpectApartAndInOrder("repaint");
}

TEST_F(Waterfall, UserDbOffset)
{
    const struct {
        const char* expression;
        double value;
    } cases[] = {{"3+4", 7.0}, {"-300", 0.0}, {"", 0.0}, {"200", 200.0}, {"-12.5", -12.5}};
    for (const auto& c : cases) {
        std::snprintf(UConfig.Display[0].UserDbOffset, sizeof UConfig.Display[0].UserDbOffset, "%s", c.expression);
        RefreshUserDbOffset(form_, true);
        EXPECT_EQ(UserDbOffsetValue, c.value) << c.expression;
    }
    form_.TimeNowUtc = 1000.0;
    RefreshUserDbOffset(form_, true);
    std::snprintf(UConfig.Display[0].UserDbOffset, sizeof UConfig.Display[0].UserDbOffset, "5");
    form_.TimeNowUtc = 1000.9;
    RefreshUserDbOffset(form_, false);
    EXPECT_EQ(UserDbOffsetValue, -12.5);  // evaluated at most once a second
    form_.TimeNowUtc = 1001.2;
    RefreshUserDbOffset(form_, false);
    EXPECT_EQ(UserDbOffsetValue, 5.0);
}

TEST(WaterfallLookUps, CentreFrequencyAndNewestSlot)
{
    UConfig.Display[1].Section[2].FreqMin = 100.0;
    UConfig.Display[1].Section[2].FreqMax = 300.0;
    EXPECT_EQ(GetDisplayChannelCentreFreq(1, 2), 200.0);
    UConfig.Display[0].Section[0].FreqMin = 0.0;
    UConfig.Display[0].Section[0].FreqMax = 50.0;
    EXPECT_EQ(GetDisplayChannelCentreFreq(7, 9), 25.0);  // out of range: display 0, section 0
}

}  // namespace

}  // namespace waterfall_update_test
