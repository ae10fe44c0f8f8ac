// Curves and XY plots drawn into real bitmaps, checked at the pixels where the design puts
// them: colours per channel, restart and continuation of lines, columns shared by several
// samples, invalid cells, and the point ring of XY trails.
#include "instruments/plot_curves.h"

#include <gtest/gtest.h>

#include "instruments/graph_renderer.h"
#include "instruments/plot_diagram.h"
#include "support/gui_application.h"

namespace plot_curves_test {

namespace {

constexpr uint32_t kBlack = 0x000000;

// Owns a 300 by 200 bitmap, a diagram with two line channels showing averages from 0 to 100, and a
// sample array. The order in the constructor matters: PLOT_InitDiagram sets the defaults that the
// next lines change, the layout needs the legend and scale settings, and clearing needs the
// laid-out rectangles. Tests change channel settings afterwards.
struct CurveFixture {
    CurveFixture() : bitmap(300, 200)
    {
        PLOT_InitDiagram(&diagram, "DejaVu Sans", 8);
        diagram.iLegendPosition = PLOT_LEGEND_NONE;
        diagram.iChannelCount = 2;
        for (int i = 0; i < 8; ++i) diagram.Scale[i].iVisible = 0;
        PLOT_LayoutDiagram(&bitmap, &diagram);
        PLOT_ClearDiagram(&bitmap, &diagram);
        for (int c = 0; c < 2; ++c) {
            diagram.Channel[c].iGraphStyle = PLOT_GRAPH_LINES;
            diagram.Channel[c].iValues = PLOT_VALUE_AVG;
            diagram.Channel[c].dblDisplayMin = 0.0;
            diagram.Channel[c].dblDisplayMax = 100.0;
        }
        array.Resize(2, 64);
    }
    // Point p: channel 0 at a0, channel 1 at a1 (averages; min and max around them).
    void Put(int p, double a0, double a1, bool valid1 = true)
    {
        T_PlotSample s{};
        s.dblTime = p;
        // The cell holds the valid flag first and minimum, maximum and average last, so a0 = 50
        // stores 40, 60 and 50.
        s.Channels[0] = {1, 0, a0 - 10, a0 + 10, a0};
        // An invalid cell keeps its numbers and loses only the flag, so a drawing routine that
        // ignored the flag would paint a pixel at a1 and be noticed.
        s.Channels[1] = {valid1 ? 1 : 0, 0, a1 - 10, a1 + 10, a1};
        array.PutSample(&s, p, 2);
    }
    int32_t Y(int c, double v) const { return PLOT_ValueToY(&diagram, c, 0, v); }
    int32_t X0() const { return diagram.Rect[0].left; }
    uint32_t Colour(int c) const { return diagram.Channel[c].dwColor; }
    // Scans the whole bitmap, not just the curve area, so a stray pixel anywhere changes the
    // count.
    int CountColour(uint32_t colour) const
    {
        int n = 0;
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int x = 0; x < bitmap.Width(); ++x) n += bitmap.Pixel(x, y) == colour;
        return n;
    }

    TBitmap bitmap;
    T_PlotDiagram diagram;
    CPlotSampleArray array;
};

TEST(PlotCurves, EachChannelIsDrawnInItsColourAtItsValues)
{
    CurveFixture f;
    f.Put(0, 20, 80);
    f.Put(1, 20, 80);
    f.Put(2, 60, 40);
    PLOT_RestartCurves(&f.diagram);
    // After the array come the sample count, the first sample, the diagram and the start offset;
    // the continuation call in the next test passes 1, 1, 0 and 1.0.
    PLOT_DrawCurves(&f.bitmap, &f.diagram, &f.array, 3, 0, 0, 0.0);
    EXPECT_EQ(f.bitmap.Pixel(f.X0(), f.Y(0, 20)), f.Colour(0));
    EXPECT_EQ(f.bitmap.Pixel(f.X0() + 1, f.Y(1, 80)), f.Colour(1));
    EXPECT_EQ(f.bitmap.Pixel(f.X0() + 2, f.Y(0, 60)), f.Colour(0));
    EXPECT_EQ(f.bitmap.Pixel(f.X0() + 2, f.Y(1, 40)), f.Colour(1));
    EXPECT_EQ(f.diagram.iRestart, 0);
    // iLastX is the column after the last one drawn: three samples fill X0 to X0 + 2, which leaves
    // X0 + 3.
    EXPECT_EQ(f.diagram.iLastX[0], f.X0() + 3);
}

TEST(PlotCurves, RestartStartsWithASinglePixelContinuationJoinsTheLine)
{
    CurveFixture f;
    f.diagram.iChannelCount = 1;
    f.Put(0, 10, 0);
    f.Put(1, 90, 0);
    // An earlier curve ended far up; a restart must not join it.
    f.diagram.iLastY[PLOT_SLOT_AVG] = f.Y(0, 100);
    f.diagram.iLastX[0] = f.X0();
    PLOT_RestartCurves(&f.diagram);
    PLOT_DrawCurves(&f.bitmap, &f.diagram, &f.array, 1, 0, 0, 0.0);
    // Joining the old end at value 100 with the new value 10 in the same column would paint a long
    // vertical line, so a count of exactly 1 shows that the restart dropped the old position.
    EXPECT_EQ(f.CountColour(f.Colour(0)), 1);
    // The next call one column on continues the same line up to the new value.
    PLOT_DrawCurves(&f.bitmap, &f.diagram, &f.array, 1, 1, 0, 1.0);
    EXPECT_GT(f.CountColour(f.Colour(0)), 10);
    // The line climbs from 10 to 90 within one column step, so its middle row may be painted in
    // either of the two columns; the check accepts both.
    const int32_t mid = (f.Y(0, 10) + f.Y(0, 90)) / 2;
    EXPECT_TRUE(f.bitmap.Pixel(f.X0(), mid) == f.Colour(0) || f.bitmap.Pixel(f.X0() + 1, mid) == f.Colour(0));
}

TEST(PlotCurves, HalfAPixelPerSampleDrawsEachColumnOverBothSamples)
{
    CurveFixture f;
    f.diagram.iChannelCount = 1;
    f.diagram.dblPixelsPerSample = 0.5;
    // At half a pixel per sample the six values pair up into three columns: 10 and 50, 30 and 70,
    // 20 and 20.
    const double values[] = {10, 50, 30, 70, 20, 20};
    for (int p = 0; p < 6; ++p) f.Put(p, values[p], 0);
    PLOT_RestartCurves(&f.diagram);
    PLOT_DrawCurves(&f.bitmap, &f.diagram, &f.array, 6, 0, 0, 0.0);
    // Column 0 holds samples 0 and 1: a vertical line from 10 to 50.
    for (int32_t y = f.Y(0, 50); y <= f.Y(0, 10); ++y) EXPECT_EQ(f.bitmap.Pixel(f.X0(), y), f.Colour(0)) << y;
    // Rows grow downwards, so the loop runs from the larger value to the smaller one. Column 1
    // spans samples 2 and 3, from 70 down to 30.
    for (int32_t y = f.Y(0, 70); y <= f.Y(0, 30); ++y) EXPECT_EQ(f.bitmap.Pixel(f.X0() + 1, y), f.Colour(0)) << y;
    // Column 0 reaches no higher than 50, so a pixel at 60 would mean that the join to column 1
    // had spilled into it.
    EXPECT_EQ(f.bitmap.Pixel(f.X0(), f.Y(0, 60)), kBlack);
    EXPECT_EQ(f.bitmap.Pixel(f.X0() + 3, f.Y(0, 20)), kBlack);  // no fourth column
}

TEST(PlotCurves, StartBeyondTheAreaDrawsNothingAndKeepsTheRestartFlag)
{
    CurveFixture f;
    f.Put(0, 50, 50);
    f.diagram.iRestart = 1;
    // An offset of 1000 lies far right of the 300 pixel bitmap. The flag has to survive such a
    // call, or the next one that does draw would join its line to an outdated position.
    PLOT_DrawCurves(&f.bitmap, &f.diagram, &f.array, 1, 0, 0, 1000.0);
    EXPECT_EQ(f.CountColour(f.Colour(0)), 0);
    EXPECT_EQ(f.diagram.iRestart, 1);
}

TEST(PlotCurves, ChannelsOffOrWithoutValuesAreNotDrawn)
{
    // Each case silences channel 0 in one way only: style off with the value mask 7 (minimum,
    // maximum and average), or lines with an empty mask.
    struct Case { int style; int values; } cases[] = {{PLOT_GRAPH_OFF, 7}, {PLOT_GRAPH_LINES, 0}};
    for (const auto& c : cases) {
        // A new fixture per case gives a blank bitmap; pixels left by the previous case would
        // otherwise be counted.
        CurveFixture f;
        f.diagram.Channel[0].iGraphStyle = c.style;
        f.diagram.Channel[0].iValues = c.values;
        f.Put(0, 50, 50);
        f.Put(1, 60, 60);
        PLOT_DrawCurves(&f.bitmap, &f.diagram, &f.array, 2, 0, 0, 0.0);
        EXPECT_EQ(f.CountColour(f.Colour(0)), 0);
        EXPECT_GT(f.CountColour(f.Colour(1)), 0);
    }
}

TEST(PlotCurves, AnInvalidCellLeavesAGapThatLinesBridge)
{
    CurveFixture f;
    f.diagram.Channel[1].iGraphStyle = PLOT_GRAPH_DOTS;
    f.Put(0, 50, 20);
    f.Put(1, 50, 20, false);
    f.Put(2, 50, 20);
    PLOT_RestartCurves(&f.diagram);
    PLOT_DrawCurves(&f.bitmap, &f.diagram, &f.array, 3, 0, 0, 0.0);
    EXPECT_EQ(f.bitmap.Pixel(f.X0() + 1, f.Y(1, 20)), kBlack);  // dots: no dot for no data
    EXPECT_EQ(f.bitmap.Pixel(f.X0() + 2, f.Y(1, 20)), f.Colour(1));
    // Lines: the gap at column 1 is bridged from column 0 to column 2.
    CurveFixture g;
    g.Put(0, 50, 20);
    g.Put(1, 50, 20, false);
    g.Put(2, 50, 20);
    PLOT_RestartCurves(&g.diagram);
    PLOT_DrawCurves(&g.bitmap, &g.diagram, &g.array, 3, 0, 0, 0.0);
    // Both neighbours are at 20, so the bridging line is level and must cross column 1 at exactly
    // that row.
    EXPECT_EQ(g.bitmap.Pixel(g.X0() + 1, g.Y(1, 20)), g.Colour(1));
}

TEST(PlotCurves, MixedStyleDotsMinAndMaxAndJoinsTheAverage)
{
    CurveFixture f;
    f.diagram.iChannelCount = 1;
    f.diagram.Channel[0].iGraphStyle = PLOT_GRAPH_MIXED;
    f.diagram.Channel[0].iValues = 7;
    f.Put(0, 50, 0);
    PLOT_RestartCurves(&f.diagram);
    PLOT_DrawCurves(&f.bitmap, &f.diagram, &f.array, 1, 0, 0, 0.0);
    EXPECT_EQ(f.bitmap.Pixel(f.X0(), f.Y(0, 40)), f.Colour(0));
    EXPECT_EQ(f.bitmap.Pixel(f.X0(), f.Y(0, 60)), f.Colour(0));
    EXPECT_EQ(f.bitmap.Pixel(f.X0(), f.Y(0, 50)), f.Colour(0));
    // One pixel each for minimum, maximum and average: directly after a restart the average line
    // is still a single pixel.
    EXPECT_EQ(f.CountColour(f.Colour(0)), 3);
    EXPECT_EQ(f.diagram.iLastY[PLOT_SLOT_AVG], f.Y(0, 50));
}

TEST(PlotXY, ValuesMapAcrossTheAreaAndClampAtItsEdges)
{
    CurveFixture f;
    EXPECT_EQ(PLOT_XYValueToX(&f.diagram, 0, -50.0), f.diagram.iCurveLeft);
    EXPECT_EQ(PLOT_XYValueToX(&f.diagram, 0, 500.0), f.diagram.iCurveRight);
    EXPECT_EQ(PLOT_XYValueToX(&f.diagram, 2, 50.0), 0);  // beyond the channel count
}

TEST(PlotXY, PointRingOverwritesAndTheTrailIsErased)
{
    CurveFixture f;
    T_PlotPointBuffer ring{};
    ASSERT_TRUE(PLOT_AllocPointBuffer(&ring, 4));
    f.diagram.Channel[0].iGraphStyle = PLOT_GRAPH_DOTS;
    // Five points go into a ring of four places. The count afterwards is 1, as 5 modulo 4, so a
    // full lap of the ring drops the older points from the count.
    for (int p = 0; p < 5; ++p) f.Put(p, 10 + 20 * p, 10 + 20 * p);
    PLOT_DrawXY(&f.bitmap, &f.diagram, &f.array, 0, 1, 5, 0, 0, &ring);
    EXPECT_EQ(PLOT_PointBufferCount(&ring), 1);
    const int32_t x = PLOT_XYValueToX(&f.diagram, 0, 10);
    const int32_t y = PLOT_ValueToY(&f.diagram, 1, 0, 10);
    // The x position comes from channel 0 and the y position from channel 1, while the colour is
    // that of channel 0. The first point stays painted although the ring has moved on.
    EXPECT_EQ(f.bitmap.Pixel(x, y), f.Colour(0));
    EXPECT_EQ(PLOT_EraseTrail(&f.bitmap, &f.diagram, 1, 10, &ring), 1);
    EXPECT_EQ(PLOT_PointBufferCount(&ring), 0);
    // The ring was emptied by the erase above, so there is nothing left to remove. The same result
    // of 0 is expected below once the buffer has been freed.
    EXPECT_EQ(PLOT_EraseTrail(&f.bitmap, &f.diagram, 2, 10, &ring), 0);
    PLOT_FreePointBuffer(&ring);
    EXPECT_EQ(PLOT_PointBufferCount(nullptr), 0);
    EXPECT_EQ(PLOT_EraseTrail(&f.bitmap, &f.diagram, 1, 10, &ring), 0);
}

TEST(PlotXY, LineTrailIsPaintedOverInTheBackground)
{
    CurveFixture f;
    T_PlotPointBuffer ring{};
    ASSERT_TRUE(PLOT_AllocPointBuffer(&ring, 16));
    for (int p = 0; p < 3; ++p) f.Put(p, 10 + 30 * p, 10 + 30 * p);
    PLOT_RestartCurves(&f.diagram);
    PLOT_DrawXY(&f.bitmap, &f.diagram, &f.array, 0, 1, 3, 0, 0, &ring);
    EXPECT_GT(f.CountColour(f.Colour(0)), 20);
    // Three joined points make two line segments, hence 2. The ring of 16 is larger than the
    // trail, so no point is overwritten before the erase.
    EXPECT_EQ(PLOT_EraseTrail(&f.bitmap, &f.diagram, 3, 10, &ring), 2);
    // Erasing has to retrace the same pixels as drawing did; a line one pixel off would leave some
    // of the channel colour behind.
    EXPECT_EQ(f.CountColour(f.Colour(0)), 0);
    PLOT_FreePointBuffer(&ring);
}

}  // namespace

}  // namespace plot_curves_test
