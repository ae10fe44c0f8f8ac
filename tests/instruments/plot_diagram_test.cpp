// Plot diagrams: layout, value/pixel conversions and the hit test, and rendered scales,
// grids, legends and time markers checked at chosen pixels.
#include "instruments/plot_diagram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "instruments/graph_renderer.h"
#include "instruments/plot_scale.h"
#include "support/gui_application.h"

namespace plot_diagram_test {

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kGreen = 0x00FF00;

// A diagram without legend, with the given value scales visible, laid out for a bitmap.
struct DiagramFixture {
    // The constructor does not lay out the diagram, so a test can first change scales, legend or
    // channels and then call Layout(). Top() and Bottom() are meaningful only after that call.
    explicit DiagramFixture(int32_t width = 400, int32_t height = 300) : bitmap(width, height)
    {
        PLOT_InitDiagram(&diagram, "DejaVu Sans", 8);
        diagram.iLegendPosition = PLOT_LEGEND_NONE;
    }
    void Layout() { PLOT_LayoutDiagram(&bitmap, &diagram); }
    int32_t Top(int32_t d = 0) const { return diagram.iCurveTop[d]; }
    int32_t Bottom(int32_t d = 0) const { return diagram.iCurveBottom[d]; }

    TBitmap bitmap;
    T_PlotDiagram diagram;
};

TEST(PlotLayout, WithoutLegendAndValueScalesTheCurvesSpanTheWidth)
{
    DiagramFixture f;
    // Scales 0 to 3 are the value scales at the sides; with them hidden only a margin of 2 pixels
    // remains, so the curves run from 2 to 400 - 2 = 398.
    for (int32_t i = 0; i < 4; ++i) f.diagram.Scale[i].iVisible = 0;
    f.Layout();
    EXPECT_EQ(f.diagram.iCurveLeft, 2);
    EXPECT_EQ(f.diagram.iCurveRight, 398);
    EXPECT_EQ(f.diagram.iBitmapWidth, 400);
    EXPECT_EQ(f.diagram.iBitmapHeight, 300);
    // Top scale from y 2 to 12, curve area below it; the time scale 2 above the bottom.
    EXPECT_EQ(f.Top(), 13);
    EXPECT_EQ(f.diagram.Scale[PLOT_SCALE_BOTTOM_UPPER].rect.bottom, 298);
    EXPECT_EQ(f.Bottom(), f.diagram.Scale[PLOT_SCALE_BOTTOM_UPPER].rect.top - 1);
    const T_PlotRect& area = f.diagram.Rect[PLOT_RECT_CURVES];
    EXPECT_EQ(area.left, 2);
    EXPECT_EQ(area.right, 398);
    EXPECT_EQ(area.top, f.Top());
    EXPECT_EQ(area.bottom, f.Bottom());
    // The time scale covers the same columns as the curve area, so a tick and the sample it
    // belongs to share one x position.
    EXPECT_EQ(f.diagram.Scale[PLOT_SCALE_BOTTOM_UPPER].iPixelStart, 2);
    EXPECT_EQ(f.diagram.Scale[PLOT_SCALE_BOTTOM_UPPER].iPixelEnd, 398);
}

TEST(PlotLayout, ValueScalesTooWideTogetherTakeAnEighthEach)
{
    DiagramFixture f;
    // Channel numbers on scales start at 1 for the diagram's channel 0, because 0 selects the
    // percent scale. Both scales therefore take their label width from szDisplayFormats[0], which
    // is set very long below.
    f.diagram.Scale[PLOT_SCALE_LEFT_UPPER].iChannel = 1;
    f.diagram.Scale[PLOT_SCALE_RIGHT_UPPER].iChannel = 1;
    std::strcpy(f.diagram.szDisplayFormats[0], "000000000000000000000000.00000");
    f.Layout();
    // An eighth of 400 is 50, so the left scale ends at 50 and the right one starts at 350. The
    // curves begin one column further in, at 51 and 349.
    EXPECT_EQ(f.diagram.Scale[PLOT_SCALE_LEFT_UPPER].rect.right, 50);
    EXPECT_EQ(f.diagram.Scale[PLOT_SCALE_RIGHT_UPPER].rect.left, 350);
    EXPECT_EQ(f.diagram.iCurveLeft, 51);
    EXPECT_EQ(f.diagram.iCurveRight, 349);
}

TEST(PlotLayout, PercentScaleIsAsWideAsItsWidestLabel)
{
    DiagramFixture f;
    f.diagram.Scale[PLOT_SCALE_RIGHT_UPPER].iVisible = 0;
    f.Layout();
    // A separate bitmap measures the text in the scale's font, so the expected width does not
    // depend on the font selected in the diagram's bitmap.
    TBitmap probe;
    PLOT_SelectScaleFont(&probe, &f.diagram.Scale[0]);
    EXPECT_EQ(PLOT_ScaleWidth(&f.bitmap, &f.diagram, 0), probe.TextWidth("100 %") + 10);
    // The sum is the scale's left edge at 1, its width (text plus 10 pixels), and one more column
    // to the start of the curves.
    EXPECT_EQ(f.diagram.iCurveLeft, 1 + probe.TextWidth("100 %") + 10 + 1);
}

TEST(PlotLayout, SplitSendsChannelsToTheLowerDiagram)
{
    DiagramFixture f;
    f.diagram.iFirstLowerChannel = 10;
    // iFirstLowerChannel has no effect while iSplit is 0: channel 10 stays in diagram 0 until the
    // split is switched on.
    EXPECT_EQ(PLOT_DiagramCount(&f.diagram), 1);
    EXPECT_EQ(PLOT_DiagramOfChannel(&f.diagram, 10), 0);
    f.diagram.iSplit = 1;
    EXPECT_EQ(PLOT_DiagramCount(&f.diagram), 2);
    EXPECT_EQ(PLOT_DiagramOfChannel(&f.diagram, 9), 0);
    EXPECT_EQ(PLOT_DiagramOfChannel(&f.diagram, 10), 1);
    f.Layout();
    // Each diagram has half of the height.
    EXPECT_LT(f.Bottom(0), 150);
    // The bitmap is 300 high, so the upper curve area has to end before row 150 and the lower one
    // may start there at the earliest.
    EXPECT_GE(f.Top(1), 150);
    EXPECT_LT(f.Bottom(1), 300);
}

TEST(PlotLayout, BottomLegendItemsSitInARow)
{
    DiagramFixture f;
    f.diagram.iLegendPosition = PLOT_LEGEND_BOTTOM;
    f.diagram.iChannelCount = 3;
    f.Layout();
    const T_PlotRect& area = f.diagram.Rect[PLOT_RECT_LEGEND];
    EXPECT_EQ(area.bottom, 299);
    EXPECT_EQ(area.right, 399);
    // The time scale ends 2 pixels above the legend.
    EXPECT_EQ(f.diagram.Scale[PLOT_SCALE_BOTTOM_UPPER].rect.bottom, area.top - 2);
    const T_PlotRect* items = &f.diagram.Rect[PLOT_RECT_LEGEND_ITEM];
    for (int32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(items[c].top, area.top + 2) << c;
        // The division is an integer one: 400 / 3 is 133, so the items start 0, 133 and 266 pixels
        // from the left edge of the legend.
        EXPECT_EQ(items[c].left, area.left + c * (400 / 3)) << c;
        EXPECT_GT(items[c].right, items[c].left) << c;
    }
    EXPECT_EQ(items[3].right, 0);  // no item for channels beyond the count
}

TEST(PlotLegend, NumberStyleItemsAreTwoEmsWideAndShowText)
{
    DiagramFixture f;
    f.diagram.iLegendPosition = PLOT_LEGEND_LEFT;
    f.diagram.iLegendStyle = PLOT_LEGEND_NUMBERS;
    f.diagram.iChannelCount = 2;
    // Items are filled with the channel colour and lettered in its contrast colour, so white gives
    // black digits that can be counted separately from the fill.
    f.diagram.Channel[0].dwColor = kWhite;
    f.Layout();
    PLOT_ClearDiagram(&f.bitmap, &f.diagram);
    PLOT_DrawLegend(&f.bitmap, &f.diagram);
    // The legend's size is measured here in Arial 9; with another font the expected width of two
    // "M" would not match.
    TBitmap probe;
    probe.Font.Name = "Arial";
    probe.Font.Size = 9;
    const T_PlotRect& item = f.diagram.Rect[PLOT_RECT_LEGEND_ITEM];
    const T_PlotRect& area = f.diagram.Rect[PLOT_RECT_LEGEND];
    EXPECT_EQ(area.right, 2 * probe.TextWidth("M"));
    EXPECT_EQ(item.left, 2);
    EXPECT_EQ(item.right, area.right);  // limited to the legend area
    int32_t white = 0;
    int32_t black = 0;
    for (int32_t y = item.top; y <= item.bottom; ++y) {
        for (int32_t x = item.left; x <= item.right; ++x) {
            const uint32_t pixel = f.bitmap.Pixel(x, y);
            white += pixel == kWhite;
            black += pixel == kBlack;  // the contrast colour of white
        }
    }
    EXPECT_GT(black, 0);  // the digit "1"
    // The fill must outweigh the digit; a mostly black item would mean that the background had not
    // been painted in the channel colour.
    EXPECT_GT(white, black);
}

// A channel that is not drawn has no legend item: the drawn channels share the legend's width,
// and one that is off before them pushes none of them out of the legend.
TEST(PlotLegend, ChannelsThatAreOffTakeNoItem)
{
    DiagramFixture f;
    f.diagram.iLegendPosition = PLOT_LEGEND_BOTTOM;
    f.diagram.iChannelCount = 3;
    // The channel that is off comes first on purpose: if it still took a place, the two drawn
    // channels would be shifted to the right.
    f.diagram.Channel[0].iGraphStyle = PLOT_GRAPH_OFF;
    f.diagram.Channel[0].dwColor = 0x0000FF;
    f.diagram.Channel[1].dwColor = kGreen;
    f.diagram.Channel[2].dwColor = kWhite;
    f.Layout();
    const T_PlotRect& area = f.diagram.Rect[PLOT_RECT_LEGEND];
    const T_PlotRect* items = &f.diagram.Rect[PLOT_RECT_LEGEND_ITEM];
    // A right edge smaller than the left one marks an empty item, which keeps the channel's index
    // in the rectangle array while giving it no area.
    EXPECT_LT(items[0].right, items[0].left);
    EXPECT_EQ(items[1].left, area.left);
    // Two drawn channels share 400 pixels, so the second of them starts at 200 and not at 2 * 133.
    EXPECT_EQ(items[2].left, area.left + 400 / 2);
    ASSERT_GT(items[2].right, items[2].left + 10);
    int32_t found = -1;
    int32_t index = 0;
    double value = 0.0;
    EXPECT_EQ(PLOT_HitTest(&f.diagram, (items[2].left + items[2].right) / 2, (items[2].top + items[2].bottom) / 2, 0,
                           &found, &index, &value),
              PLOT_HIT_LEGEND);
    // The hit test reports the channel index 2, although the item is only the second one visible
    // in the legend.
    EXPECT_EQ(found, 2);
    EXPECT_NE(PLOT_HitTest(&f.diagram, 0, 0, 0, &found, &index, &value), PLOT_HIT_LEGEND);

    PLOT_ClearDiagram(&f.bitmap, &f.diagram);
    PLOT_DrawLegend(&f.bitmap, &f.diagram);
    int32_t red = 0;
    int32_t black = 0;
    for (int32_t y = area.top; y <= area.bottom; ++y) {
        for (int32_t x = area.left; x <= area.right; ++x) {
            red += f.bitmap.Pixel(x, y) == 0x0000FFu;
            // Black is counted inside item 2 only, because the cleared background around the items
            // may be black as well.
            black += x >= items[2].left && x <= items[2].right && f.bitmap.Pixel(x, y) == kBlack;
        }
    }
    EXPECT_EQ(red, 0);    // the channel that is off shows nowhere
    EXPECT_GT(black, 0);  // the drawn items carry their names
    EXPECT_EQ(f.bitmap.Pixel(items[1].right - 1, items[1].bottom), kGreen);
}

TEST(PlotConversions, ValueToYAndBack)
{
    DiagramFixture f;
    f.Layout();
    const int32_t top = f.Top();
    const int32_t bottom = f.Bottom();
    // The display range of channel 0 is -100 to 100 after PLOT_InitDiagram. Rows grow downwards,
    // so the minimum lies on the bottom row.
    EXPECT_EQ(PLOT_ValueToY(&f.diagram, 0, 0, -100.0), bottom);
    EXPECT_EQ(PLOT_ValueToY(&f.diagram, 0, 0, 100.0), top);
    EXPECT_EQ(PLOT_ValueToY(&f.diagram, 0, 0, 1e9), top);
    EXPECT_EQ(PLOT_ValueToY(&f.diagram, 0, 0, -1e9), bottom);
    // NaN fails every ordered comparison, so limiting a value to the range does not by itself
    // catch it; the expected result is the bottom row.
    EXPECT_EQ(PLOT_ValueToY(&f.diagram, 0, 0, std::nan("")), bottom);
    EXPECT_DOUBLE_EQ(PLOT_YToValue(&f.diagram, 0, 0, bottom), -100.0);
    EXPECT_DOUBLE_EQ(PLOT_YToValue(&f.diagram, 0, 0, top), 100.0);
    for (int32_t y = top; y <= bottom; y += 7) {
        const double v = PLOT_YToValue(&f.diagram, 0, 0, y);
        // Converting back may round down to the neighbouring row. The small addition counters
        // values that fall just short of a row, and the tolerance of 1 accepts the rest.
        EXPECT_NEAR(PLOT_ValueToY(&f.diagram, 0, 0, v + 1e-9), y, 1) << y;
    }
    EXPECT_EQ(PLOT_YToValue(&f.diagram, 100, 0, top), PLOT_NO_VALUE);
    EXPECT_EQ(PLOT_YToValue(&f.diagram, 0, 2, top), PLOT_NO_VALUE);
    // With equal limits the range is zero and no row can be turned into a value: PLOT_YToValue
    // answers PLOT_NO_VALUE and PLOT_ValueToY answers 0.
    f.diagram.Channel[1].dblDisplayMax = f.diagram.Channel[1].dblDisplayMin;
    EXPECT_EQ(PLOT_YToValue(&f.diagram, 1, 0, top), PLOT_NO_VALUE);
    EXPECT_EQ(PLOT_ValueToY(&f.diagram, 1, 0, 3.0), 0);
    f.diagram.dblPixelsPerSample = 2.5;
    // Sample 3 lies 3 * 2.5 = 7.5 pixels into the area, and the fraction is cut off to give 7.
    EXPECT_EQ(PLOT_SampleToX(&f.diagram, 0, 3), f.diagram.iCurveLeft + 7);
}

TEST(PlotHitTest, Regions)
{
    DiagramFixture f;
    f.diagram.iLegendPosition = PLOT_LEGEND_BOTTOM;
    f.diagram.Scale[PLOT_SCALE_RIGHT_UPPER].iChannel = 1;
    // The range 0 to 50 differs from the -100 to 100 seen on the curves, so the value returned for
    // the right scale shows that it comes from the scale's own limits.
    f.diagram.Scale[PLOT_SCALE_RIGHT_UPPER].dblMin = 0.0;
    f.diagram.Scale[PLOT_SCALE_RIGHT_UPPER].dblMax = 50.0;
    f.Layout();
    const int32_t x0 = f.diagram.iCurveLeft;
    const int32_t x1 = f.diagram.iCurveRight;
    const int32_t top = f.Top();
    const int32_t bottom = f.Bottom();
    const int32_t middle = (top + bottom) / 2;
    // The share of the height that lies below the middle row. It is computed rather than taken as
    // 0.5 because an odd height makes the integer middle slightly uneven.
    const double f0 = static_cast<double>(bottom - middle) / (bottom - top);
    int32_t channel = -1, sample = -1;
    double value = 0.0;

    const T_PlotRect& item = f.diagram.Rect[PLOT_RECT_LEGEND_ITEM + 2];
    // The right and bottom edges of a rectangle belong to it, so its last corner pixel still
    // counts as a hit.
    EXPECT_EQ(PLOT_HitTest(&f.diagram, item.right, item.bottom, 0, &channel, &sample, &value),
              PLOT_HIT_LEGEND);
    EXPECT_EQ(channel, 2);

    EXPECT_EQ(PLOT_HitTest(&f.diagram, x0 - 1, middle, 0, &channel, &sample, &value),
              PLOT_HIT_LEFT_SCALE);
    EXPECT_DOUBLE_EQ(value, f.diagram.Scale[0].dblMin +
                                f0 * (f.diagram.Scale[0].dblMax - f.diagram.Scale[0].dblMin));

    EXPECT_EQ(PLOT_HitTest(&f.diagram, x1 + 1, middle, 0, &channel, &sample, &value),
              PLOT_HIT_RIGHT_SCALE);
    EXPECT_DOUBLE_EQ(value, 50.0 * f0);

    f.diagram.dblPixelsPerSample = 2.0;
    EXPECT_EQ(PLOT_HitTest(&f.diagram, x0 + 5, bottom, 3, &channel, &sample, &value),
              PLOT_HIT_CURVES);
    EXPECT_EQ(sample, 3);  // 5 / 2 + 0.5 truncated
    EXPECT_EQ(channel, 0);
    // The click is on the bottom row, so the value is the display minimum of the reported channel
    // 0.
    EXPECT_DOUBLE_EQ(value, -100.0);

    EXPECT_EQ(PLOT_HitTest(&f.diagram, x0 + 5, bottom + 1, 0, &channel, &sample, &value),
              PLOT_HIT_NONE);
    EXPECT_EQ(PLOT_HitTest(&f.diagram, x0 + 5, top - 1, 0, &channel, &sample, &value),
              PLOT_HIT_NONE);
    // A caller interested only in the region may pass null for the three results, at least where
    // no region is hit.
    EXPECT_EQ(PLOT_HitTest(&f.diagram, x0 - 1, top - 1, 0, nullptr, nullptr, nullptr),
              PLOT_HIT_NONE);
}

// --- rendered scales -------------------------------------------------------------------

TEST(PlotDrawScale, VerticalScaleTicksEveryTwentyUnitsFromTheBottomPixel)
{
    TBitmap bitmap(100, 240);
    bitmap.BrushColor = kWhite;
    bitmap.Pen.Color = kBlack;
    bitmap.Font.Color = kBlack;
    T_PlotScale scale;
    PLOT_InitScale(&scale, PLOT_SCALE_LEFT_UPPER, 0, 10, 60, 220, "DejaVu Sans", 8, -100, 100);
    // 200 pixels for the 200 units from -100 to 100 make one pixel per unit, so a step of 20 units
    // is also a distance of 20 pixels.
    scale.iPixelStart = 15;
    scale.iPixelEnd = 215;
    double step = 0.0;
    ASSERT_EQ(PLOT_DrawScale(&bitmap, &scale, true, &step), 1);
    EXPECT_EQ(step, 20.0);
    for (int32_t y = 15; y <= 215; ++y) {
        EXPECT_EQ(bitmap.Pixel(60, y), kBlack) << "axis at y " << y;
        // Ticks are counted from the bottom pixel, which stands for -100: rows 215, 195 and so on
        // up to 15.
        const bool tick = (215 - y) % 20 == 0;
        // Column 53 is 7 pixels left of the axis at 60, inside the ticks, so rows between two
        // ticks must still be white there.
        EXPECT_EQ(bitmap.Pixel(53, y), tick ? kBlack : kWhite) << "tick column at y " << y;
    }
    EXPECT_EQ(bitmap.Pixel(60, 14), kWhite);
    EXPECT_EQ(bitmap.Pixel(60, 216), kWhite);
    EXPECT_EQ(bitmap.Pixel(61, 100), kWhite);  // right of the rectangle
    // Labels left of the ticks.
    int32_t ink = 0;
    // Row 215 is the row of the lowest tick; ink left of the ticks on that row shows that the
    // label for -100 is level with its tick.
    for (int32_t x = 0; x < 50; ++x) ink += bitmap.Pixel(x, 215) == kBlack;
    EXPECT_GT(ink, 0);
}

TEST(PlotDrawScale, InvisibleScaleOnlyFills)
{
    TBitmap bitmap(50, 50);
    bitmap.Image.fill(Qt::black);
    bitmap.BrushColor = kGreen;
    T_PlotScale scale;
    PLOT_InitScale(&scale, PLOT_SCALE_BOTTOM_UPPER, 5, 5, 20, 20, nullptr, 8, 0, 10);
    scale.iVisible = 0;
    // The step starts at 7 so that the reset to 0 by the call can be seen.
    double step = 7.0;
    EXPECT_EQ(PLOT_DrawScale(&bitmap, &scale, true, &step), 0);
    EXPECT_EQ(step, 0.0);
    // The fill includes the right and bottom edge at 20 and stops before 21.
    EXPECT_EQ(bitmap.Pixel(20, 20), kGreen);
    EXPECT_EQ(bitmap.Pixel(21, 20), kBlack);
}

// Column runs that hold anything but white in rows top..bottom.
std::vector<std::pair<int32_t, int32_t>> InkRuns(const TBitmap& bitmap, int32_t top,
                                                 int32_t bottom)
{
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (int32_t x = 0; x < bitmap.Width(); ++x) {
        bool ink = false;
        for (int32_t y = top; y <= bottom && !ink; ++y) ink = bitmap.Pixel(x, y) != kWhite;
        if (!ink) continue;
        // A column next to the last run extends it, any other starts a new one: columns 3, 4, 5
        // and 9 give the runs 3 to 5 and 9 to 9. Labels that touch each other would merge into a
        // single run.
        if (!runs.empty() && runs.back().second == x - 1) {
            runs.back().second = x;
        } else {
            runs.emplace_back(x, x);
        }
    }
    return runs;
}

TEST(PlotDrawScale, HorizontalLabelsKeepHalfAQApartAndLeaveRoomForTheEndLabel)
{
    TBitmap bitmap(400, 40);
    bitmap.Image.fill(Qt::white);
    bitmap.BrushColor = kGreen;  // opaque label cells show where each label lies
    bitmap.Pen.Color = kBlack;
    bitmap.Font.Color = kBlack;
    T_PlotScale scale;
    PLOT_InitScale(&scale, PLOT_SCALE_BOTTOM_UPPER, 0, 0, 399, 30, "DejaVu Sans", 8, 0, 1000);
    scale.iPixelStart = 10;
    scale.iPixelEnd = 399;
    double step = 0.0;
    // Passing false keeps the rectangle unfilled. A green fill would turn the label row into one
    // unbroken run and hide the gaps.
    ASSERT_EQ(PLOT_DrawScale(&bitmap, &scale, false, &step), 1);
    EXPECT_GT(step, 0.0);
    // The text is measured after drawing, so that the height and the widths below are those of the
    // font selected for the labels.
    const int32_t hT = bitmap.TextHeight("3");
    // Labels stand at the bottom of the scale, whose last row is 30, but never start above row 6.
    // A text height of 13 gives row 18.
    const int32_t rowTop = std::max(30 - hT + 1, 6);
    const auto runs = InkRuns(bitmap, rowTop + 1, rowTop + hT - 1);
    ASSERT_GE(runs.size(), 3u);
    const int32_t halfQ = bitmap.TextWidth("Q") / 2;
    for (size_t i = 1; i < runs.size(); ++i) {
        // The gap is the number of empty columns between two runs: one ending at 20 and the next
        // starting at 26 leave 26 - 20 - 1 = 5.
        EXPECT_GE(runs[i].first - runs[i - 1].second - 1, halfQ) << "gap before label " << i;
    }
    // The end label (1000) is pushed left to end at the scale's right edge.
    EXPECT_EQ(runs.back().second, 398);
    // The run is as wide as the full text, so the end label was moved as a whole and not cut off
    // at the edge.
    EXPECT_EQ(runs.back().second - runs.back().first + 1, bitmap.TextWidth("1000"));
    // The axis on the top edge, the first label tick full length at x of 0.
    EXPECT_EQ(bitmap.Pixel(200, 0), kBlack);
    // Column 10 is iPixelStart, the position of value 0; its tick has to reach down to the row
    // just above the labels.
    EXPECT_EQ(bitmap.Pixel(10, rowTop - 1), kBlack);
}

// --- rendered diagrams ------------------------------------------------------------------

// A diagram with white scales on black, laid out and drawn with its scales.
struct DrawnDiagram : DiagramFixture {
    // Settings come first because the layout reads them, and clearing has to precede drawing. The
    // scales are drawn last; the grid tests then rely on dblValueStep, the distance between value
    // ticks. The left scale shows channel 0 with its range of -100 to 100 in place of percent.
    DrawnDiagram() : DiagramFixture(400, 260)
    {
        diagram.dwScaleColor = kWhite;
        diagram.dwMarkerColor = 0x00AFAF;
        diagram.dwTimeLabelColor = 0x00CFCF;
        diagram.Scale[PLOT_SCALE_LEFT_UPPER].iChannel = 1;
        diagram.Scale[PLOT_SCALE_TOP_UPPER].iVisible = 0;
        Layout();
        PLOT_ClearDiagram(&bitmap, &diagram);
        PLOT_DrawLegend(&bitmap, &diagram);
        PLOT_DrawDiagramScales(&bitmap, &diagram);
    }
};

TEST(PlotGrid, ValueGridLinesAtTheScaleSteps)
{
    DrawnDiagram f;
    const int32_t top = f.Top();
    const int32_t bottom = f.Bottom();
    const int32_t x0 = f.diagram.iCurveLeft;
    const int32_t x1 = f.diagram.iCurveRight;
    double a = 0.0;
    PLOT_CalcScaleSteps(200.0, bottom - top, 20, 0, &a, nullptr, nullptr);
    ASSERT_GT(a, 0.0);
    EXPECT_EQ(f.diagram.dblValueStep, a);
    // The -1 asks for lines over the full width, whereas a positive number limits them to that
    // many of the newest columns, as the next test does.
    EXPECT_EQ(PLOT_DrawValueGrid(&f.bitmap, &f.diagram, 0, -1, PLOT_PEN_THIN), 1);
    std::vector<int32_t> lines;
    // The loop starts at the first multiple of the step that is not below -100: a step of 20
    // starts at -100, a step of 30 at -90. The small margin at the end keeps the line at 100 when
    // repeated adding has gathered a rounding error.
    for (double v = -100.0 - std::fmod(-100.0, a); v <= 100.0 + 1e-9; v += a) {
        lines.push_back(bottom - static_cast<int32_t>((bottom - top) * (v + 100.0) / 200.0));
    }
    const int32_t xm = (x0 + x1) / 2;
    for (int32_t y = top; y <= bottom; ++y) {
        const bool line = std::find(lines.begin(), lines.end(), y) != lines.end();
        // Rows without a line are checked too, so an additional or misplaced line fails as well as
        // a lacking one.
        EXPECT_EQ(f.bitmap.Pixel(xm, y), line ? kWhite : kBlack) << "y " << y;
        if (line) {
            EXPECT_EQ(f.bitmap.Pixel(x0, y), kWhite);
            EXPECT_EQ(f.bitmap.Pixel(x1, y), kWhite);
        }
    }
    // There is no diagram with index 4, and the result 0 reports that nothing was drawn.
    EXPECT_EQ(PLOT_DrawValueGrid(&f.bitmap, &f.diagram, 4, -1, PLOT_PEN_THIN), 0);
}

TEST(PlotGrid, NewestColumnsOnlyAndDottedPen)
{
    DrawnDiagram f;
    const int32_t bottom = f.Bottom();
    const int32_t x1 = f.diagram.iCurveRight;
    PLOT_DrawValueGrid(&f.bitmap, &f.diagram, 0, 10, PLOT_PEN_DOTTED);
    // The bottom line (the display minimum) from x1 - 10 to x1, every second pixel.
    int32_t lit = 0;
    for (int32_t x = x1 - 10; x <= x1; ++x) lit += f.bitmap.Pixel(x, bottom) == kWhite;
    // Columns x1 - 10 to x1 are 11 pixels; with every second one lit, starting at an end, 6 are
    // white.
    EXPECT_EQ(lit, 6);
    EXPECT_EQ(f.bitmap.Pixel(x1 - 11, bottom), kBlack);
    // Two neighbouring columns are checked because a dotted line leaves every second pixel dark,
    // so a single black pixel would not prove that the line has ended.
    EXPECT_EQ(f.bitmap.Pixel(x1 - 12, bottom), kBlack);
}

TEST(PlotGrid, ScaleGridFollowsTheDrawnScales)
{
    DrawnDiagram f;
    const T_PlotScale& left = f.diagram.Scale[PLOT_SCALE_LEFT_UPPER];
    ASSERT_GT(f.diagram.dblValueStep, 0.0);
    // The grid gets a pen colour that the white scales do not use, so a grid pixel cannot be taken
    // for a scale pixel.
    f.bitmap.Pen.Color = 0x0000FF;
    PLOT_DrawScaleGrid(&f.bitmap, &f.diagram, 0);
    const int32_t xm = (f.diagram.iCurveLeft + f.diagram.iCurveRight) / 2;
    // The left scale's ticks are at the same rows as the grid lines.
    for (int32_t y = left.iPixelStart; y <= left.iPixelEnd; ++y) {
        const bool tick = f.bitmap.Pixel(left.rect.right - 4, y) == kWhite;
        // Comparing the two conditions with each other catches both a grid line without a tick and
        // a tick without a grid line.
        EXPECT_EQ(f.bitmap.Pixel(xm, y) == 0x0000FF, tick) << "y " << y;
    }
}

TEST(PlotPercentScale, ChannelZeroShowsZeroToHundredPercent)
{
    DiagramFixture f;
    f.Layout();
    PLOT_ClearDiagram(&f.bitmap, &f.diagram);
    double step = 0.0;
    EXPECT_EQ(PLOT_DrawValueScale(&f.bitmap, &f.diagram, 0, &step), 1);
    const T_PlotScale& scale = f.diagram.Scale[0];
    // Drawing the value scale writes the limits and the number format into the scale itself; the
    // label below is formatted from those stored values.
    EXPECT_EQ(scale.dblMin, 0.0);
    EXPECT_EQ(scale.dblMax, 100.0);
    EXPECT_STREQ(scale.szNumberFormat, "##0.# %");
    char label[PLOT_LABEL_SIZE];
    PLOT_FormatScaleValue(&scale, 50.0, false, label);
    // The places marked # appear only when needed, so 50 is shown without a decimal point or
    // fraction.
    EXPECT_STREQ(label, "50 %");
}

TEST(PlotDebugLayout, ScalesAndLegendInTheirColours)
{
    DiagramFixture f;
    // Set before layout and clearing, because PLOT_ClearDiagram is the call that paints the areas
    // in their debug colours here.
    f.diagram.iDebugLayout = 1;
    f.diagram.iLegendPosition = PLOT_LEGEND_RIGHT;
    f.Layout();
    PLOT_ClearDiagram(&f.bitmap, &f.diagram);
    const T_PlotRect& bottomScale = f.diagram.Scale[PLOT_SCALE_BOTTOM_UPPER].rect;
    EXPECT_EQ(f.bitmap.Pixel(bottomScale.left + 1, bottomScale.bottom), 0x7F0000u);
    const T_PlotRect& legend = f.diagram.Rect[PLOT_RECT_LEGEND];
    EXPECT_EQ(f.bitmap.Pixel(legend.left, legend.bottom), 0x7F3F3Fu);
    const T_PlotRect& item1 = f.diagram.Rect[PLOT_RECT_LEGEND_ITEM + 1];
    EXPECT_EQ(f.bitmap.Pixel(item1.left, item1.top), 50u);
}

// --- time markers -----------------------------------------------------------------------

TEST(PlotTimeMarkers, LargeAtQuarterHoursSmallAtOtherMinutes)
{
    DrawnDiagram f;
    const double start = 20000.0 * 86400.0;  // midnight
    f.diagram.dblLastMarkerTime = start;
    int32_t large = 0;
    int32_t small = 0;
    // Starting 7 seconds after midnight in steps of 10, no time falls exactly on a full minute.
    // Markers therefore have to come from crossing a boundary since the last call, not from being
    // equal to it.
    for (double t = start + 7.0; t < start + 2 * 3600.0; t += 10.0) {
        const int32_t result = PLOT_DrawTimeMarkers(&f.bitmap, &f.diagram, 0, t);
        // The limit to start matters for the first step, where t - 10 would lie before midnight
        // and seem to cross a quarter hour.
        const int64_t previous = static_cast<int64_t>(std::max(t - 10.0, start));
        const int64_t now = static_cast<int64_t>(t);
        // Quarter hours are tested first, since each of them is a full minute as well. At 907
        // seconds the previous time is 897, so the division by 900 goes from 0 to 1 and a large
        // marker is due.
        if (now / 900 != previous / 900) {
            EXPECT_EQ(result, PLOT_MARKER_LARGE) << "t " << now - start;
            ++large;
        } else if (now / 60 != previous / 60) {
            EXPECT_EQ(result, PLOT_MARKER_SMALL) << "t " << now - start;
            ++small;
        } else {
            EXPECT_EQ(result, PLOT_MARKER_NONE) << "t " << now - start;
        }
    }
    // The last time is 7197 seconds, so the quarter hours from 900 to 6300 are crossed, which
    // makes 7, and the one at 7200 is not.
    EXPECT_EQ(large, 7);
    // Of the 119 full minutes that are crossed, 7 are quarter hours, leaving 112.
    EXPECT_EQ(small, 112);
}

TEST(PlotTimeMarkers, MarkerLinesByStyle)
{
    DrawnDiagram f;
    const int32_t top = f.Top();
    const int32_t bottom = f.Bottom();
    const int32_t x1 = f.diagram.iCurveRight;
    struct Case {
        int32_t style, columns, length;
    } cases[] = {{PLOT_PEN_THIN, 10, -1}, {PLOT_PEN_SMALL_TICKS, 30, 8},
                 {PLOT_PEN_MEDIUM_TICKS, 50, 16}, {PLOT_PEN_LARGE_TICKS, 70, 32}};
    for (const Case& c : cases) {
        EXPECT_EQ(PLOT_DrawTimeMarker(&f.bitmap, &f.diagram, 0, c.columns, c.style), 1);
        // Positions count leftwards from the newest column at the right edge.
        const int32_t x = x1 - c.columns;
        const int32_t end = c.length < 0 ? top : bottom - c.length;
        EXPECT_EQ(f.bitmap.Pixel(x, bottom), 0x00AFAFu) << c.style;
        EXPECT_EQ(f.bitmap.Pixel(x, end), 0x00AFAFu) << c.style;
        if (c.length > 0) {
            // The pixel above the end must have another colour, which fixes the exact length: a
            // tick of 8 runs from bottom to bottom - 8 and no further.
            EXPECT_NE(f.bitmap.Pixel(x, end - 1), 0x00AFAFu) << c.style;
        }
    }
    // x1 + 1 columns back from x1 is x = -1, left of the curve area, so no marker is drawn.
    EXPECT_EQ(PLOT_DrawTimeMarker(&f.bitmap, &f.diagram, 0, x1 + 1, PLOT_PEN_THIN), 0);
}

// Both edges of the rectangle are included, in line with the way the layout stores right and
// bottom.
int32_t CountColour(const TBitmap& bitmap, const T_PlotRect& r, uint32_t color)
{
    int32_t n = 0;
    for (int32_t y = r.top; y <= r.bottom; ++y) {
        for (int32_t x = r.left; x <= r.right; ++x) n += bitmap.Pixel(x, y) == color;
    }
    return n;
}

TEST(PlotTimeLabels, BelowTheDiagramOnATimeAxisElseRotatedInside)
{
    DrawnDiagram f;
    std::strcpy(f.diagram.szTimeLabelFormat, "hh:mm");
    const double t = 20000.0 * 86400.0 + 3600.0;
    const int32_t x = f.diagram.iCurveRight - 100;
    // No time axis: upwards text inside the curve area, left of the marker.
    EXPECT_EQ(PLOT_DrawTimeLabel(&f.bitmap, &f.diagram, 0, 100, t), 1);
    const T_PlotRect inside{x - 20, f.Top(), x, f.Bottom()};
    EXPECT_GT(CountColour(f.bitmap, inside, 0x00CFCF), 0);

    // Scale 7 as the time axis: a tick and the label under the diagram.
    DrawnDiagram g;
    std::strcpy(g.diagram.szTimeLabelFormat, "hh:mm");
    // Turning the scale into a time axis changes the space it needs, so the diagram has to be laid
    // out and cleared again before the label is drawn.
    g.diagram.Scale[PLOT_SCALE_BOTTOM_LOWER].iChannel = PLOT_SCALE_CHANNEL_TIME;
    g.Layout();
    PLOT_ClearDiagram(&g.bitmap, &g.diagram);
    EXPECT_EQ(PLOT_DrawTimeLabel(&g.bitmap, &g.diagram, 0, 100, t), 1);
    const T_PlotRect& axis = g.diagram.Scale[PLOT_SCALE_BOTTOM_LOWER].rect;
    EXPECT_EQ(g.bitmap.Pixel(x, axis.top), kWhite);
    EXPECT_GT(CountColour(g.bitmap, axis, 0x00CFCF), 0);
    // With a time axis the label belongs entirely below the curves, so none of its colour may
    // appear in the curve area.
    EXPECT_EQ(CountColour(g.bitmap, g.diagram.Rect[PLOT_RECT_CURVES], 0x00CFCF), 0);

    // Without formats no label.
    g.diagram.szTimeLabelFormat[0] = '\0';
    EXPECT_EQ(PLOT_DrawTimeLabel(&g.bitmap, &g.diagram, 0, 100, t), 0);
}

}  // namespace

}  // namespace plot_diagram_test
