// The time-domain scope's picture on a real bitmap: the diagram per mode with its time axis
// (0 at the trigger, milliseconds under a second), one sample per pixel at 100 %, zoom,
// selection zoom, scrolling, the overview strip and its drags, the hit test's areas and
// thirds, dragging a scale, and the "eternal" image persistence and its clearing.
#include "instruments/tds_display.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "config/user_config.h"
#include "instruments/plot_diagram.h"
#include "instruments/tds_acquisition.h"
#include "util/memory.h"

namespace tds_display_test {

namespace {

// Read through the rate hook each time the time axis is laid out, so a test can change it between
// two drawings.
double g_rate = 48000.0;
double TestRate(int) { return g_rate; }

// These tests draw without rings or acquisition: Fill writes the sweeps directly, and the results
// are read from the bitmap's pixels, the diagram's scales or the scope's settings.
class TdsDisplay : public testing::Test {
protected:
    void SetUp() override
    {
        UTL_Init();
        saved_ = UConfig.TDScope;
        savedHooks_ = TDS_Hooks;
        savedWheel_ = UConfig.UseMousewheelToZoomOrScroll;
        TDS_Hooks = {};
        TDS_Hooks.CalibratedNodeSampleRate = TestRate;
        g_rate = 48000.0;
        CFG_SetTDScopeDefaults(&UConfig.TDScope);
        // Far more points than the plot has pixels, which leaves room for zooming and scrolling.
        Scope().DispBufSamples = 10000;
        display_.Image = TBitmap(800, 400);
        TDS_SetupDiagram(&display_);
        // Follows the diagram's setup because the buffer length can depend on the plot width,
        // which is only known after the layout.
        TDS_ResetBuffers();
    }
    // Resets the fields of the global TdsAcq that these tests write directly, so later tests do
    // not see a stale trigger time, plot width or request.
    void TearDown() override
    {
        TDS_FreeBuffers();
        TDS_FreeAveragers();
        TdsAcq.PretriggerTime[0] = TdsAcq.PretriggerTime[1] = 0.0;
        TdsAcq.PlotWidth = 0;
        TdsAcq.RebuildRequest = TdsAcq.RedrawRequest = 0;
        TdsAcq.FrontSweep = 0;
        UConfig.TDScope = saved_;
        UConfig.UseMousewheelToZoomOrScroll = savedWheel_;
        TDS_Hooks = savedHooks_;
    }
    T_TDScopeConfig& Scope() { return UConfig.TDScope; }
    const T_PlotDiagram& D() { return display_.Diagram; }
    int Width() { return D().iCurveRight - D().iCurveLeft; }
    // Every point of sweep s gets the values (x on channel 0, y on channel 1).
    void Fill(int s, int points, double x, double y)
    {
        for (int p = 0; p < points; ++p) {
            T_PlotSample sample{};
            // All three values of a channel are the same, so the picture does not depend on which
            // of them a drawing style uses.
            sample.Channels[0] = {1, 0, x, x, x};
            sample.Channels[1] = {1, 0, y, y, y};
            TdsAcq.Sweep[s].PutSample(&sample, p, TDS_PLOT_CHANNELS);
        }
        // The fill level is shared by both sweeps and is set whichever one was written. The number
        // of points must not exceed the sweep's length.
        TdsAcq.SweepFill = points;
    }
    // Scans the whole image and not only the plot area, so anything else in that colour counts
    // too.
    int CountColor(uint32_t color)
    {
        int n = 0;
        for (int y = 0; y < display_.Image.Height(); ++y) {
            for (int x = 0; x < display_.Image.Width(); ++x) n += display_.Image.Pixel(x, y) == color ? 1 : 0;
        }
        return n;
    }

    T_TdsDisplay display_;
    T_TDScopeConfig saved_{};
    T_TdsHooks savedHooks_{};
    int32_t savedWheel_ = 0;
};

TEST_F(TdsDisplay, CaptionsPerMode)
{
    // The captions are compared by their beginning, so the rows may leave out what follows. At
    // 48000 S/s the plot's width lasts a few milliseconds and at 100 S/s several seconds, which
    // decides the unit. XY has no time axis.
    struct Case {
        int mode;
        double rate;
        const char* time;   // caption of the scale below
        const char* left;
        const char* right;  // "" = invisible
    } cases[] = {
        {CFG_TDS_MODE_YT, 48000.0, "Time / ms", "Amplitude [%]", ""},
        {CFG_TDS_MODE_YT, 100.0, "Time / sec", "Amplitude [%]", ""},
        {CFG_TDS_MODE_PHASE, 48000.0, "Time / ms", "Amplitude [%]", "Phase / degree"},
        {CFG_TDS_MODE_XY, 48000.0, "Ampl \"", "Ampl \"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        g_rate = c.rate;
        Scope().Mode = c.mode;
        Scope().NrOfChannels = 2;
        TDS_SetupDiagram(&display_);
        EXPECT_EQ(std::string(D().Scale[PLOT_SCALE_BOTTOM_UPPER].szCaption).rfind(c.time, 0), 0u)
            << D().Scale[PLOT_SCALE_BOTTOM_UPPER].szCaption;
        EXPECT_EQ(std::string(D().Scale[PLOT_SCALE_LEFT_UPPER].szCaption).rfind(c.left, 0), 0u);
        EXPECT_EQ(D().Scale[PLOT_SCALE_RIGHT_UPPER].iVisible != 0, c.right[0] != '\0');
        if (c.right[0] != '\0') {
            EXPECT_STREQ(D().Scale[PLOT_SCALE_RIGHT_UPPER].szCaption, c.right);
        }
    }
    Scope().Mode = CFG_TDS_MODE_PHASE;
    Scope().DispPhaseRange = 720.0;
    TDS_SetupDiagram(&display_);
    // The phase scale is centred on 0, half of the range to each side.
    EXPECT_EQ(D().Scale[PLOT_SCALE_RIGHT_UPPER].dblMin, -360.0);
    EXPECT_EQ(D().Scale[PLOT_SCALE_RIGHT_UPPER].dblMax, 360.0);
}

// The axis begins at the pre-trigger time multiplied by the decimation: 0.25 s x 2 gives -500 ms.
TEST_F(TdsDisplay, TimeAxisStartsBeforeTheTriggerAndCoversThePlotWidth)
{
    g_rate = 1000.0;
    Scope().Decimation = 2;
    TdsAcq.PretriggerTime[0] = 0.25;  // 250 samples before the trigger
    Fill(0, 100, 0.0, 0.0);
    TDS_DrawPlot(&display_, 0);
    const T_PlotScale& t = D().Scale[PLOT_SCALE_BOTTOM_UPPER];
    const int pixels = t.iPixelEnd - t.iPixelStart;
    // -0.5 s .. just under 1 s: shown in milliseconds.
    ASSERT_LT(pixels, 750);
    EXPECT_STREQ(t.szCaption, "Time / ms");
    EXPECT_DOUBLE_EQ(t.dblMin, -500.0);
    // Each pixel is one sample of 2 ms, so 700 pixels would end at -0.5 + 1.4 = 0.9 s. From 750
    // pixels on the end would reach a second, hence the check on the width above.
    EXPECT_NEAR(t.dblMax, (-0.5 + pixels / 1000.0 * 2) * 1000.0, 1e-9);
    // Without decimation and with a slower rate the axis passes a second: seconds.
    g_rate = 100.0;
    TdsAcq.PretriggerTime[0] = 2.0;
    TDS_DrawPlot(&display_, 0);
    EXPECT_STREQ(D().Scale[PLOT_SCALE_BOTTOM_UPPER].szCaption, "Time / sec");
    // The decimation is still 2, so the 2 s before the trigger appear as -4.
    EXPECT_DOUBLE_EQ(D().Scale[PLOT_SCALE_BOTTOM_UPPER].dblMin, -4.0);
}

TEST_F(TdsDisplay, OneSamplePerPixelAtHundredPercent)
{
    Scope().DispBufSamples = 0;  // the buffer follows the plot width
    Scope().Channel[0].DisplayStyle = CFG_TDS_STYLE_DOTS;
    // Lays out the diagram first: with a length of 0 the buffer takes its size from the plot width
    // found here.
    TDS_SetupDiagram(&display_);
    ASSERT_EQ(TDS_GetBufferLength(), Width());
    TDS_ResetBuffers();
    Fill(0, Width(), 0.5, 0.0);
    TdsAcq.RebuildRequest = 1;
    TDS_DrawPlot(&display_, 0);
    // A constant value puts all dots in one row, so the coloured pixels of that row count the
    // columns that got a sample.
    const int y = PLOT_ValueToY(&D(), 0, 0, 0.5);
    int columns = 0;
    for (int x = D().iCurveLeft; x < D().iCurveRight + 1; ++x) {
        columns += display_.Image.Pixel(x, y) == static_cast<uint32_t>(Scope().Channel[0].PenColor) ? 1 : 0;
    }
    // One column more or less is allowed for rounding at the edges.
    EXPECT_GE(columns, Width() - 1);
    EXPECT_LE(columns, Width() + 1);
}

TEST_F(TdsDisplay, ZoomSnapsAndStaysWithinLimits)
{
    // Zooming out takes three quarters: 160 becomes 120, and 130 becomes 97.5, which snaps to 100.
    // Zooming in doubles up to the limit of 2000.
    struct Case { double from; bool in; double to; } cases[] = {
        {130.0, false, 100.0}, {160.0, false, 120.0}, {100.0, true, 200.0}, {1500.0, true, 2000.0}, {2000.0, true, 2000.0},
    };
    for (const Case& c : cases) {
        Scope().HorzScalePercent = c.from;
        // A visible selection would make TDS_ZoomIn zoom to it instead of doubling the scale.
        display_.SelectionVisible = false;
        if (c.in) {
            TDS_ZoomIn(&display_);
        } else {
            TDS_ZoomOut(&display_);
        }
        EXPECT_DOUBLE_EQ(Scope().HorzScalePercent, c.to) << c.from;
    }
    EXPECT_EQ(TDS_SnapZoomPercent(97.5), 100.0);
    EXPECT_EQ(TDS_SnapZoomPercent(120.0), 120.0);
    EXPECT_EQ(TDS_SnapZoomPercent(0.9), 1.0);
}

// At 100 percent a pixel is a sample, so dragging from 100 to 200 pixels right of the edge selects
// samples 100 to 200. Zooming in spreads these 100 samples over the plot's width and starts the
// view at 100.
TEST_F(TdsDisplay, SelectionZoomAndScrolls)
{
    const int left = D().iCurveLeft;
    const int top = D().iCurveTop[0] + 5;
    TDS_PlotMouseDown(&display_, left + 100, top);
    TDS_PlotMouseMove(&display_, left + 150, top + 20, true);
    TDS_PlotMouseMove(&display_, left + 200, top + 40, true);
    ASSERT_TRUE(TDS_PlotMouseUp(&display_));
    EXPECT_TRUE(TDS_ZoomControlStates(&display_).ZoomInMenu);
    const int width = Width();
    TDS_ZoomIn(&display_);
    EXPECT_NEAR(Scope().HorzScalePercent, 100.0 * width / 100.0, 1e-9);
    EXPECT_EQ(Scope().DispZoomedStart, 100);
    EXPECT_FALSE(display_.SelectionVisible);

    TDS_ResetZoom(&display_);
    EXPECT_EQ(Scope().HorzScalePercent, 100.0);
    EXPECT_EQ(Scope().DispZoomedStart, 0);
    TDS_ScrollRight(&display_);
    // A step is nine tenths of the screen, so a tenth of the old view stays visible.
    EXPECT_EQ(Scope().DispZoomedStart, TDS_GetScreenSampleCount() * 9 / 10);
    TDS_ScrollLeft(&display_);
    EXPECT_EQ(Scope().DispZoomedStart, 0);
    // Already at the start: the position stays at 0 and does not become negative.
    TDS_ScrollLeft(&display_);
    EXPECT_EQ(Scope().DispZoomedStart, 0);
    Scope().PretriggerPercent = 50;
    TDS_ScrollToTrigger(&display_);
    // With half of the buffer before the trigger, the view goes to half of the largest start
    // position. Being there, the control for this jump is switched off.
    EXPECT_EQ(Scope().DispZoomedStart, TDS_GetMaxScrollStart() / 2);
    EXPECT_FALSE(TDS_ZoomControlStates(&display_).ScrollToTrigger);
}

TEST_F(TdsDisplay, OverviewDragsMoveTheView)
{
    const int w = 202;
    // The strip's width stands for the whole buffer of 10000 samples, so a press at 101 of 202
    // pixels asks for sample 5000.
    TDS_OverviewMouse(&display_, w, TDS_MOUSE_PRESS, 101);  // outside the bar at 0: a jump
    EXPECT_EQ(Scope().DispZoomedStart, std::min(101 * 10000 / w, TDS_GetMaxScrollStart()));
    const int start = Scope().DispZoomedStart;
    // The bar's left edge inside a frame of one pixel on each side: 200 x 5000 / 10000 + 1 = 101.
    const int x1 = (w - 2) * start / 10000 + 1;
    TDS_OverviewMouse(&display_, w, TDS_MOUSE_PRESS, x1 + 2);  // inside: nothing moves yet
    EXPECT_EQ(Scope().DispZoomedStart, start);
    EXPECT_EQ(display_.OverviewDragOffset, 2);
    TDS_OverviewMouse(&display_, w, TDS_MOUSE_MOVE, x1 + 2 + 20);
    // The offset of the press within the bar is subtracted, so the bar does not jump to the
    // pointer: 123 - 2 = 121, and 121 x 10000 / 202 = 5990.
    EXPECT_EQ(Scope().DispZoomedStart, (x1 + 20) * 10000 / w);
    TDS_OverviewMouse(&display_, w, TDS_MOUSE_RELEASE, 0);
    TDS_OverviewMouse(&display_, w, TDS_MOUSE_MOVE, 5);  // no drag: nothing moves
    EXPECT_EQ(Scope().DispZoomedStart, (x1 + 20) * 10000 / w);
}

TEST_F(TdsDisplay, OverviewOfABufferWithoutWidthSpansTheStrip)
{
    Scope().DispBufSamples = 0;
    TdsAcq.PlotWidth = 0;  // not laid out yet: no buffer
    ASSERT_EQ(TDS_GetBufferLength(), 0);
    TBitmap strip(100, 12);
    TDS_DrawOverview(&strip);
    // Without a buffer there is no proportion to compute, so the bar fills the strip from column 1
    // to 98 and leaves the frame at both ends.
    EXPECT_EQ(strip.Pixel(1, 6), 0xFFFFFFu);
    EXPECT_EQ(strip.Pixel(98, 6), 0xFFFFFFu);
    EXPECT_EQ(strip.Pixel(0, 6), 0xC0C0C0u);
}

TEST_F(TdsDisplay, HitTestAreasAndThirds)
{
    Scope().Mode = CFG_TDS_MODE_PHASE;  // with a right scale
    TDS_SetupDiagram(&display_);
    const int left = D().iCurveLeft, right = D().iCurveRight, top = D().iCurveTop[0], bottom = D().iCurveBottom[0];
    // The outer parts of a scale are a quarter of its height each and the middle part is half.
    // With top 0 and bottom 400 the borders would lie at 100 and 300.
    const int q1 = (3 * top + bottom) / 4, q3 = (3 * bottom + top) / 4;
    struct Case { int x, y, area, third; } cases[] = {
        {(left + right) / 2, (top + bottom) / 2, TDS_AREA_CURVES, TDS_THIRD_NONE},
        {(left + right) / 2, bottom + 3, TDS_AREA_TIME_AXIS, TDS_THIRD_NONE},
        {left - 3, bottom + 3, TDS_AREA_CORNER, TDS_THIRD_NONE},
        {left - 3, top + 1, TDS_AREA_LEFT_SCALE, TDS_THIRD_UPPER},
        {left - 3, (q1 + q3) / 2, TDS_AREA_LEFT_SCALE, TDS_THIRD_MIDDLE},
        {left - 3, bottom - 1, TDS_AREA_LEFT_SCALE, TDS_THIRD_LOWER},
        {right + 3, q3 + 1, TDS_AREA_RIGHT_SCALE, TDS_THIRD_LOWER},
    };
    for (const Case& c : cases) {
        const T_TdsHit hit = TDS_HitTest(&display_, c.x, c.y);
        EXPECT_TRUE(hit.Valid);
        EXPECT_EQ(hit.Area, c.area) << c.x << "," << c.y;
        EXPECT_EQ(hit.Third, c.third) << c.x << "," << c.y;
    }
    EXPECT_FALSE(TDS_HitTest(&display_, 0, 10).Valid);
    // The image is 400 pixels high, so row 400 is the first one outside it.
    EXPECT_FALSE(TDS_HitTest(&display_, 10, 400).Valid);
}

TEST_F(TdsDisplay, DraggingTheScaleMovesOneOrBothLimits)
{
    const int left = D().iCurveLeft, top = D().iCurveTop[0], bottom = D().iCurveBottom[0];
    // The grabbed part decides what moves: near the top only the maximum, near the bottom only the
    // minimum, and in the middle both, which shifts the scale without changing its span.
    struct Case { int y; bool min, max; } cases[] = {{top + 1, false, true}, {(top + bottom) / 2, true, true}, {bottom - 1, true, false}};
    for (const Case& c : cases) {
        Scope().Channel[0].AmplMin = -100.0;
        Scope().Channel[0].AmplMax = 100.0;
        TDS_SetupDiagram(&display_);
        TDS_PlotMouseDown(&display_, left - 3, c.y);
        TDS_PlotMouseMove(&display_, left - 3, c.y + 10, true);
        TDS_PlotMouseUp(&display_);
        // Ten pixels as a share of the curve area's height, times the span of 200. Dragging down
        // raises the limits, so the curve follows the pointer.
        const double dv = 10.0 / (D().iCurveBottom[0] - D().iCurveTop[0]) * 200.0;
        EXPECT_DOUBLE_EQ(Scope().Channel[0].AmplMin, c.min ? -100.0 + dv : -100.0) << c.y;
        EXPECT_DOUBLE_EQ(Scope().Channel[0].AmplMax, c.max ? 100.0 + dv : 100.0) << c.y;
        // A drag on the scale must not also count as a request to open the channel's settings
        // page.
        EXPECT_EQ(display_.ChannelPageRequest, 0);
    }
}

TEST_F(TdsDisplay, EternalPersistenceAccumulatesUntilCleared)
{
    Scope().Mode = CFG_TDS_MODE_XY;
    Scope().NrOfChannels = 2;
    Scope().DispBufSamples = 50;
    Scope().SlowFadeImage = CFG_TDS_FADE_ETERNAL;
    Scope().Persistance = 0;
    for (int i = 0; i < 2; ++i) {
        Scope().Channel[i].AmplMin = -100.0;
        Scope().Channel[i].AmplMax = 100.0;
        Scope().Channel[i].DisplayStyle = CFG_TDS_STYLE_DOTS;
    }
    TDS_SetupDiagram(&display_);
    TDS_ResetBuffers();
    const uint32_t pen = static_cast<uint32_t>(Scope().Channel[0].PenColor);
    TdsAcq.RebuildRequest = 1;
    Fill(0, 50, -50.0, -50.0);
    TDS_DrawPlot(&display_, 0);
    // Without a rebuild request the second drawing adds to the existing picture.
    TdsAcq.RebuildRequest = 0;
    const int first = CountColor(pen);
    ASSERT_GT(first, 0);
    Fill(0, 50, 50.0, 50.0);
    TDS_DrawPlot(&display_, 0);
    EXPECT_GT(CountColor(pen), first);  // both figures
    TDS_ClearPersistence(&display_);
    // All points of a sweep share one position, so both figures have the same number of pixels and
    // the count returns to that of the first.
    EXPECT_EQ(CountColor(pen), first);  // the new one only
}

// Settings as a damaged or hand-edited file may hold: every drawing, zoom, scroll, overview and
// readout step runs without undefined behaviour, and the scale is repaired.
TEST_F(TdsDisplay, PulseBlankerLevelGetsAnArrowheadBesideTheLeftScale)
{
    // TearDown does not restore the blackbox settings, so the test does it in its last line. Only
    // EXPECT checks stand between, which let the test run on to that line.
    const T_BlackboxConfig savedBox = UConfig.Blackbox[0];
    Scope().Channel[0].AmplMin = -100.0;
    Scope().Channel[0].AmplMax = 100.0;
    TDS_SetupDiagram(&display_);
    const int x = D().Scale[PLOT_SCALE_LEFT_UPPER].rect.right + 1;
    // Redraws with the given level and counts the white pixels in one column, within two rows of
    // that level's height.
    auto whiteAt = [&](double level) {
        UConfig.Blackbox[0].EVE_NB_TrigLevel = level;
        TdsAcq.RebuildRequest = 1;
        TDS_DrawPlot(&display_, 0);
        const int y = PLOT_ValueToY(&D(), 0, 0, level);
        int white = 0;
        for (int yy = y - 2; yy <= y + 2; ++yy) white += display_.Image.Pixel(x, yy) == 0xFFFFFF ? 1 : 0;
        return white;
    };
    UConfig.Blackbox[0].CompType = 0;
    EXPECT_EQ(whiteAt(40.0), 0);
    UConfig.Blackbox[0].CompType = CFG_BB_NOISE_BLANKER_2;
    EXPECT_EQ(whiteAt(40.0), 1);  // the tip
    // The arrowhead widens away from its tip: two columns to the left it reaches two rows down.
    EXPECT_EQ(display_.Image.Pixel(x - 2, PLOT_ValueToY(&D(), 0, 0, 40.0) + 2), 0xFFFFFFu);
    // A level beyond the scale is not drawn over the labels.
    UConfig.Blackbox[0].EVE_NB_TrigLevel = 1500.0;
    TDS_DrawPlot(&display_, 0);
    int white = 0;
    // Searches the rows above the curve area, where an arrowhead for a level far above the maximum
    // of 100 would otherwise appear.
    for (int y = 0; y < D().iCurveTop[0]; ++y) white += display_.Image.Pixel(x, y) == 0xFFFFFF ? 1 : 0;
    EXPECT_EQ(white, 0);
    UConfig.Blackbox[0] = savedBox;
}

TEST_F(TdsDisplay, HostileSettings)
{
    const double nan = std::nan("");
    struct Case { double scale; int32_t start, buffer, decimation, persistence, pretrigger; double range; } cases[] = {
        {nan, -5, 0, 0, 0, INT32_MIN, nan},
        {-1e300, INT32_MAX, -7, -3, INT32_MAX, INT32_MAX, 0.0},
        {1e300, INT32_MIN, 199999, 531441, -1, 100, 1e300},
        {0.001, 1000, 5, 1, 100, -1, -720.0},
    };
    for (const Case& c : cases) {
        // The loop value also selects the fade setting, so each row runs in four combinations of
        // mode and persistence.
        for (int mode = 0; mode < 4; ++mode) {
            Scope().Mode = mode;
            Scope().HorzScalePercent = c.scale;
            Scope().DispZoomedStart = c.start;
            Scope().DispBufSamples = c.buffer;
            Scope().Decimation = c.decimation;
            Scope().Persistance = c.persistence;
            Scope().PretriggerPercent = c.pretrigger;
            Scope().DispPhaseRange = c.range;
            Scope().SlowFadeImage = mode;
            TDS_SetupDiagram(&display_);
            // This also rules out a scale that is still NaN, because any comparison with NaN is
            // false.
            EXPECT_GE(Scope().HorzScalePercent, 0.01);
            TDS_ResetBuffers();
            // Fills exactly the points the sweep has, whatever length came out of the damaged
            // settings.
            Fill(0, TdsAcq.Sweep[0].Points(), 10.0, -10.0);
            TDS_DrawPlot(&display_, 0);
            TDS_ZoomIn(&display_);
            TDS_ZoomOut(&display_);
            TDS_ScrollRight(&display_);
            TDS_ScrollToTrigger(&display_);
            TDS_OverviewMouse(&display_, 120, TDS_MOUSE_PRESS, 60);
            TBitmap strip(120, 12);
            TDS_DrawOverview(&strip);
            EXPECT_FALSE(TDS_CursorReadout(&display_, 300, 100).empty());
            TDS_HitTest(&display_, 300, 100);
            EXPECT_GE(Scope().DispZoomedStart, 0);
        }
    }
}

}  // namespace

}  // namespace tds_display_test
