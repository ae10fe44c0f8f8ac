// The plotter display without its window: which rows the columns show at a scroll position,
// the time scroll bar's state, the cursor readout in its modes (the gradient of a channel in
// degrees reads in Hz), and the image capture read back from a real file.
#include "instruments/plotter_display.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <cstring>
#include <string>

#include "config/user_config.h"
#include "config/watch_settings.h"
#include "instruments/graph_renderer.h"
#include "instruments/plot_diagram.h"
#include "instruments/watch_list.h"
#include "support/gui_application.h"
#include "support/test_support.h"

namespace plotter_display_test {

namespace {

// Sets up the plotter's global state: settings, diagram, form state and plot buffer. Since these
// are shared, only one fixture may be alive at a time, and each test starts from what the
// constructor sets.
struct PlotFixture {
    // A bitmap 203 pixels wide without value scales and legend: a curve area 200 wide.
    explicit PlotFixture(int32_t rows, int32_t width = 203) : bitmap(width, 160)
    {
        // The defaults come first, as the lines below override some of them.
        CFG_SetWatchDefaults();
        UConfig.Watch.BkgndColor = 0x000000;
        UConfig.Watch.GridColor = 0xCFCFCF;
        UConfig.Watch.LabelColor = 0xFFFFFF;
        UConfig.WatchListAndPlotter.CursorMode = WATCH_CURSOR_NORMAL;
        PLOT_InitDiagram(&WatchDiagram, "DejaVu Sans", 8);
        WatchDiagram.iLegendPosition = PLOT_LEGEND_NONE;
        WatchDiagram.iChannelCount = 1;
        for (int s = 0; s < 4; ++s) {
            WatchDiagram.Scale[s].iChannel = -1;
            WatchDiagram.Scale[s].iVisible = 0;
        }
        WatchDiagram.Channel[0].dblDisplayMin = 0.0;
        // The range 0..400 covers every value the tests append, so each row keeps a height of its
        // own.
        WatchDiagram.Channel[0].dblDisplayMax = 400.0;
        std::strcpy(WatchDiagram.szChannelNames[0], "Phase");
        WatchFormState = T_WatchFormState{};
        WatchFormState.iSelectedChannel = 0;
        WATCH_WindowHooks = {};
        std::fill(std::begin(WatchUnitCodes), std::end(WatchUnitCodes), -1);
        PLOT_InitBuffer(&WatchPlotBuffer);
        WatchPlotBuffer.Header.dwChannels = 1;
        PLOT_AllocRamBuffer(&WatchPlotBuffer, 2000);
        // Row i has the time 1000 + i seconds and the value i, so a pixel's height tells which row
        // was drawn there.
        for (int i = 0; i < rows; ++i) Append(1000.0 + i, i);
        // Must follow the scale and legend settings, which decide how much width is left for the
        // curves. X() and Y() work with the area computed here.
        PLOT_LayoutDiagram(&bitmap, &WatchDiagram);
    }
    ~PlotFixture()
    {
        WATCH_ClosePlotFile();
        // The global may point at this fixture's bitmap, which is about to be destroyed.
        WatchPlotBitmap = nullptr;
    }
    void Append(double t, double v)
    {
        T_PlotSample s{};
        s.dblTime = t;
        s.Channels[0] = {1, 0, v, v, v};
        PLOT_AppendSample(&WatchPlotBuffer, &s);
    }
    int32_t X(int column) const { return WatchDiagram.iCurveLeft + column; }
    int32_t Y(double v) const { return PLOT_ValueToY(&WatchDiagram, 0, 0, v); }
    TBitmap bitmap;
};

TEST(PlotterDisplay, ScrolledToTheOldestTheColumnsShowAgesThreeHundredToOneHundredTwo)
{
    PlotFixture f(300);
    // The column arithmetic below holds only for a curve area exactly 200 pixels wide.
    ASSERT_EQ(WatchDiagram.iCurveRight - WatchDiagram.iCurveLeft + 1, 200);
    // 100 scrolls to the oldest end and 0 to the present.
    WatchFormState.iScrollPos = 100;
    EXPECT_EQ(WATCH_FirstVisibleRow(), PLOT_RowIndex(&WatchPlotBuffer, 300));
    WATCH_DrawPlot(&f.bitmap, false);
    const uint32_t red = WatchDiagram.Channel[0].dwColor;
    // Row i (age 300 - i) holds the value i: column c shows the row of age 300 - c.
    EXPECT_EQ(f.bitmap.Pixel(f.X(0), f.Y(0)), red);
    EXPECT_EQ(f.bitmap.Pixel(f.X(100), f.Y(100)), red);
    EXPECT_EQ(f.bitmap.Pixel(f.X(198), f.Y(198)), red);  // age 102
    EXPECT_NE(f.bitmap.Pixel(f.X(199), f.Y(199)), red);  // 199 columns only
    // At the present end the newest drawn column is two steps before the write index.
    WatchFormState.iScrollPos = 0;
    // Column c now shows row 100 + c, of age 200 - c: column 0 shows the value 100 and column 198
    // the value 298.
    WATCH_DrawPlot(&f.bitmap, false);
    EXPECT_EQ(f.bitmap.Pixel(f.X(0), f.Y(100)), red);
    EXPECT_EQ(f.bitmap.Pixel(f.X(198), f.Y(298)), red);
    EXPECT_NE(f.bitmap.Pixel(f.X(199), f.Y(299)), red);
}

TEST(PlotterDisplay, ScrollBarIsDisabledWithFewRowsAndUnderlinesPresentOrPast)
{
    {
        PlotFixture f(150);
        // 150 rows do not fill 200 columns, so there is nothing to scroll. The bar then rests at
        // 100, its present end, although iScrollPos is 0 there. The call also remembers the labels
        // it reported, so asking again at once says that nothing changed.
        const T_WatchScrollBarState s = WATCH_TimeScrollBarState();
        EXPECT_FALSE(s.bEnabled);
        EXPECT_EQ(s.iBarPosition, 100);
        EXPECT_TRUE(s.bPresentUnderlined);
        EXPECT_TRUE(s.bLabelsChanged);
        EXPECT_FALSE(WATCH_TimeScrollBarState().bLabelsChanged);
    }
    // Created after the block above has destroyed the first fixture, because both use the same
    // globals.
    PlotFixture f(800);
    // The result tells whether the position changed, so setting the same position again returns
    // false.
    EXPECT_TRUE(WATCH_SetScrollFromBar(30));
    EXPECT_FALSE(WATCH_SetScrollFromBar(30));
    const T_WatchScrollBarState s = WATCH_TimeScrollBarState();
    EXPECT_TRUE(s.bEnabled);
    EXPECT_EQ(s.iBarPosition, 30);
    EXPECT_FALSE(s.bPresentUnderlined);
    // The page is the visible share of the rows in percent: 200 of 800 gives 25.
    EXPECT_EQ(s.iPageSize, 200 * 100 / 800);
}

TEST(PlotterDisplay, ClosedBufferDrawsNothing)
{
    PlotFixture f(10);
    WATCH_ClosePlotFile();
    // A colour the plot does not use, so any drawing at the tested pixel would show.
    f.bitmap.BrushColor = 0x123456;
    f.bitmap.FillRect(0, 0, f.bitmap.Width(), f.bitmap.Height());
    WATCH_DrawPlot(&f.bitmap, false);
    EXPECT_EQ(f.bitmap.Pixel(50, 50), 0x123456u);
}

// Values 10 * (bottom - y): the mouse reads exact values on the channel's scale.
struct GradientFixture : PlotFixture {
    // Runs after the base constructor, which resets the cursor mode and unit codes changed here.
    // Making the range ten times the curve height lets one pixel stand for ten units.
    GradientFixture() : PlotFixture(300)
    {
        const int32_t h = WatchDiagram.iCurveBottom[0] - WatchDiagram.iCurveTop[0];
        WatchDiagram.Channel[0].dblDisplayMax = 10.0 * h;
        UConfig.WatchListAndPlotter.CursorMode = WATCH_CURSOR_GRADIENT;
        WatchUnitCodes[0] = 16;  // degrees
    }
    // The division is cut to whole pixels, so only multiples of 10 are hit exactly: 730 lies 73
    // pixels above the bottom.
    int32_t YOf(double v) const { return WatchDiagram.iCurveBottom[0] - static_cast<int32_t>(v / 10.0); }
};

TEST(PlotterDisplay, GradientOfDegreesOverTwoSecondsReadsInHertz)
{
    GradientFixture f;
    WATCH_ShowCursorReadout(f.X(50), f.YOf(10), true);   // the press at 10 degrees
    EXPECT_NE(WatchFormState.CursorText.find(": Phase="), std::string::npos) << WatchFormState.CursorText;
    EXPECT_TRUE(WatchFormState.bGradientLine);
    // Columns are one second apart, so two columns are 2 s. (730 - 10) / 2 is 360 degrees per
    // second, one turn per second, and must read as 1 Hz without a "/s" unit.
    WATCH_ShowCursorReadout(f.X(52), f.YOf(730), false);  // 2 s later at 730 degrees
    EXPECT_NE(WatchFormState.CursorText.find("delta Phase / delta T ="), std::string::npos) << WatchFormState.CursorText;
    EXPECT_NE(WatchFormState.CursorText.find("1 Hz"), std::string::npos) << WatchFormState.CursorText;
    EXPECT_EQ(WatchFormState.CursorText.find("/s"), std::string::npos);
}

TEST(PlotterDisplay, GradientWithoutTimeDifferenceShowsThePlainDifference)
{
    GradientFixture f;
    WatchUnitCodes[0] = -1;
    WatchDiagram.szDisplayFormats[0][0] = '\0';
    std::strcpy(WatchDiagram.szDisplayFormats[0], "##0.#");
    WATCH_ShowCursorReadout(f.X(50), f.YOf(100), true);
    // Same column as the press, so the time difference is zero and cannot be divided by. The
    // readout falls back to 250 - 100 = 150.
    WATCH_ShowCursorReadout(f.X(50), f.YOf(250), false);
    EXPECT_NE(WatchFormState.CursorText.find(": Phase=150"), std::string::npos) << WatchFormState.CursorText;
}

TEST(PlotterDisplay, ReadoutTextsOfTheOtherRegionsAndModes)
{
    PlotFixture f(300);
    WatchFormState.iScrollPos = 100;
    // Tracking: the stored average, whatever the mouse's height.
    UConfig.WatchListAndPlotter.CursorMode = WATCH_CURSOR_TRACKING;
    // Scrolled to the oldest end, column 40 shows row 40 with the value 40 at 1040 s, which is
    // 00:17:20. The mouse is held at the height of 300 to prove that it is ignored.
    WATCH_ShowCursorReadout(f.X(40), f.Y(300), false);
    EXPECT_NE(WatchFormState.CursorText.find("1970-01-01 00:17:20: Phase=40"), std::string::npos) << WatchFormState.CursorText;
    // Cursor off: the readout also goes into the title, an empty one too.
    UConfig.WatchListAndPlotter.CursorMode = WATCH_CURSOR_OFF;
    WATCH_ShowCursorReadout(f.X(40), f.Y(300), false);
    EXPECT_EQ(WatchFormState.TitleReadout, WatchFormState.CursorText);
    // Below the curve area there is nothing to read, and the empty text must replace the earlier
    // title readout.
    WATCH_ShowCursorReadout(f.X(40), WatchDiagram.iCurveBottom[0] + 30, false);
    EXPECT_EQ(WatchFormState.TitleReadout, "");
    // A channel index outside 0..99.
    WatchFormState.iSelectedChannel = 100;
    UConfig.WatchListAndPlotter.CursorMode = WATCH_CURSOR_NORMAL;
    WATCH_ShowCursorReadout(f.X(40), f.Y(100), false);
    // Only the fixed first 38 characters are compared.
    EXPECT_EQ(WatchFormState.CursorText.substr(0, 38), "can't retrieve data for channel index ");
}

TEST(PlotterDisplay, CaptureBeforeShowingFailsAndAPngLoadsBackWithTheSamePixels)
{
    PlotFixture f(300);
    test_support::TempDir dir;
    // No bitmap has been handed to WatchPlotBitmap yet. The same code -3 is returned at the end
    // for a folder that does not exist.
    EXPECT_EQ(WATCH_CaptureToFile(dir.file("never.png").c_str(), 80), -3);
    WATCH_DrawPlot(&f.bitmap, false);
    WatchPlotBitmap = &f.bitmap;
    const std::string path = dir.file("plot.png");
    ASSERT_EQ(WATCH_CaptureToFile(path.c_str(), 80), 0);
    const QImage loaded(QString::fromStdString(path));
    ASSERT_EQ(loaded.size(), f.bitmap.Image.size());
    // PNG is lossless, so each pixel must match exactly. The mask drops the alpha byte and
    // compares the colour only.
    for (int y = 0; y < loaded.height(); ++y)
        for (int x = 0; x < loaded.width(); ++x)
            ASSERT_EQ(loaded.pixel(x, y) & 0xFFFFFF, f.bitmap.Image.pixel(x, y) & 0xFFFFFF) << x << "," << y;
    EXPECT_EQ(WATCH_CaptureToFile(dir.file("no/such/folder/x.png").c_str(), 80), -3);
}

}  // namespace

}  // namespace plotter_display_test
