// The graph renderer's pure functions (clamps, 1-2-5 steps, value-to-pixel mapping, diagram
// defaults) and its bitmap operations (filling and scrolling).
#include "instruments/graph_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "instruments/plot_scale.h"
#include "support/gui_application.h"

namespace graph_renderer_test {

namespace {

// With min 10 and max 5 the limits are reversed, which shows the order of the two steps: 7 is
// first raised to 10, then cut to 5. Applying the maximum first would give 10.
TEST(PlotLimits, IntClampsBelowThenAbove)
{
    struct Case {
        int32_t v, min, max, expected;
    } cases[] = {{5, 0, 10, 5}, {-3, 0, 10, 0}, {12, 0, 10, 10}, {-50, 10, 5, 5}, {50, 10, 5, 5},
                 {7, 10, 5, 5}};
    for (const Case& c : cases) {
        int32_t v = c.v;
        PLOT_LimitInt(&v, c.min, c.max);
        EXPECT_EQ(v, c.expected) << c.v << " in " << c.min << ".." << c.max;
    }
}

// NaN compares false with everything, so a clamp made of two plain comparisons would let it
// through. The result has to be the lower limit, a finite number that callers can go on with.
TEST(PlotLimits, DoubleTurnsNanIntoMinimum)
{
    double v = std::nan("");
    PLOT_LimitDouble(&v, -1.0, 1.0);
    EXPECT_EQ(v, -1.0);
    v = 3.0;
    PLOT_LimitDouble(&v, -1.0, 1.0);
    EXPECT_EQ(v, 1.0);
    v = 0.25;
    PLOT_LimitDouble(&v, -1.0, 1.0);
    EXPECT_EQ(v, 0.25);
}

TEST(PlotNiceStep, OneTwoFiveSeries)
{
    struct Case {
        double x, expected;
    } cases[] = {{30, 5},      {60, 10},    {0.03, 0.005}, {3000, 500}, {100, 10},
                 {10, 1},      {11, 2},     {26, 5},       {2.6, 0.5},  {1.5, 0.2},
                 {0.6, 0.1},   {0.3, 0.05}, {0.2, 0.02},   {0.1, 0.01}, {1e6, 1e5},
                 {5e-7, 5e-8}};
    for (const Case& c : cases) {
        EXPECT_NEAR(PLOT_NiceStep(c.x), c.expected, c.expected * 1e-9) << "x = " << c.x;
    }
}

// Four arguments of PLOT_CalcScaleSteps in call order, then what it must deliver: step widths a, b
// and c, none smaller than the one before, and the return value. In each row of the table that
// count is the whole part of the range's magnitude divided by c, for example 200 / 100 = 2.
struct StepCase {
    double range;
    int32_t span, spacing, labelWidth;
    double a, b, c;
    int32_t count;
};

TEST(PlotCalcScaleSteps, Table)
{
    const StepCase cases[] = {
        // h = 10 -> m = 10, h = 1: the coarse row; r / A = 10 fits 10 ticks.
        {100, 200, 20, 0, 10, 50, 100, 1},
        // -100..100 over 200 pixels: h = 0.2 in the 100s decade -> ticks of 20.
        {200, 200, 20, 0, 20, 50, 100, 2},
        // A label width wider than the spacing selects the fine rows (h = 0.5 x 10); too
        // many ticks make A fall back to A2, then B, then C.
        {10, 100, 20, 50, 5, 5, 5, 2},
        // Five ticks of 200 fit exactly.
        {1000, 100, 20, 0, 200, 500, 1000, 1},
        // A reversed range counts like its magnitude.
        {-100, 200, 20, 0, 10, 50, 100, 1},
        // Range 0 works with 1e-6.
        {0, 50, 20, 0, 5e-7, 5e-6, 1e-5, 0},
        // Spacing below 3 counts as 3; a span below 1 as 1.
        {1, 0, 1, 0, 100, 100, 100, 0},
    };
    for (const StepCase& c : cases) {
        double a = -1, b = -1, cc = -1;
        const int32_t count = PLOT_CalcScaleSteps(c.range, c.span, c.spacing, c.labelWidth, &a, &b, &cc);
        EXPECT_NEAR(a, c.a, c.a * 1e-9) << "range " << c.range << " span " << c.span;
        EXPECT_NEAR(b, c.b, c.b * 1e-9) << "range " << c.range << " span " << c.span;
        EXPECT_NEAR(cc, c.c, c.c * 1e-9) << "range " << c.range << " span " << c.span;
        EXPECT_EQ(count, c.count) << "range " << c.range << " span " << c.span;
    }
}

TEST(PlotCalcScaleSteps, NullOutputsAndInfiniteRange)
{
    EXPECT_EQ(PLOT_CalcScaleSteps(100, 200, 20, 0, nullptr, nullptr, nullptr), 1);
    // An infinite range has no steps rather than a loop that never ends.
    double a = -1;
    EXPECT_EQ(PLOT_CalcScaleSteps(std::numeric_limits<double>::infinity(), 200, 20, 0, &a,
                                  nullptr, nullptr),
              0);
    // The step is written as 0 rather than left at -1, so a caller can tell that there is nothing
    // to draw.
    EXPECT_EQ(a, 0.0);
}

T_PlotScale HorizontalScale(int32_t p0, int32_t p1, double minimum, double maximum)
{
    // p0 and p1 become the pixel start and end. The 0 and the 20 are the other two coordinates,
    // which the mapping tests do not depend on.
    T_PlotScale scale;
    PLOT_InitScale(&scale, PLOT_SCALE_BOTTOM_UPPER, p0, 0, p1, 20, nullptr, 8, minimum, maximum);
    return scale;
}

// The 100 pixels cover 1000 units, so the offset is v / 10, cut toward zero before the start pixel
// 10 is added: 19.9 gives 1.99, so pixel 11, and -5 gives -0.5, so pixel 10. Being inside follows
// the pixel, not the value: -5 and 1009 still count, -10 and 1010 do not. 1e300 ends at the
// largest int32_t.
TEST(PlotValueToPixel, LinearMappingTruncatesTowardZero)
{
    const T_PlotScale scale = HorizontalScale(10, 110, 0.0, 1000.0);
    struct Case {
        double v;
        int32_t pixel;
        bool inside;
    } cases[] = {{0, 10, true},      {1000, 110, true},  {500, 60, true},   {19.9, 11, true},
                 {-5, 10, true},     {-10, 9, false},    {1010, 111, false}, {1009, 110, true},
                 {1e300, 2147483647, false}};
    for (const Case& c : cases) {
        int32_t pixel = -1;
        EXPECT_EQ(PLOT_ValueToPixel(&scale, c.v, &pixel), c.inside) << c.v;
        EXPECT_EQ(pixel, c.pixel) << c.v;
    }
}

// A maximum equal to the minimum would mean dividing by zero, and one below it counts as empty
// too. Both still have to replace the -1 with a usable pixel.
TEST(PlotValueToPixel, EmptyRangeGivesPixelStartAndFalse)
{
    for (double maximum : {5.0, 4.0}) {
        const T_PlotScale scale = HorizontalScale(30, 130, 5.0, maximum);
        int32_t pixel = -1;
        EXPECT_FALSE(PLOT_ValueToPixel(&scale, 5.0, &pixel));
        EXPECT_EQ(pixel, 30);
    }
}

TEST(PlotInitScale, Defaults)
{
    T_PlotScale scale;
    // A nonzero pattern goes in first, so that a field PLOT_InitScale leaves unwritten cannot pass
    // for a zero or empty default.
    std::memset(&scale, 0x55, sizeof scale);
    EXPECT_EQ(PLOT_InitScale(&scale, 3, 1, 2, 40, 50, nullptr, 9, -1.0, 1.0), 1);
    EXPECT_EQ(scale.iType, 3);
    EXPECT_EQ(scale.iVisible, 1);
    EXPECT_STREQ(scale.szFontName, "Arial");
    EXPECT_EQ(scale.iFontSize, 9);
    EXPECT_EQ(scale.iChannel, 1);
    EXPECT_EQ(scale.iFlags, 0);
    EXPECT_STREQ(scale.szCaption, "");
    EXPECT_EQ(scale.iPixelStart, 1);
    EXPECT_EQ(scale.iPixelEnd, 40);
    EXPECT_EQ(scale.iMinTickSpacing, 20);
    EXPECT_STREQ(scale.szNumberFormat, "##0.#####");
}

TEST(PlotFormatScaleValue, NumberFormatSuffixAndUnit)
{
    T_PlotScale scale = HorizontalScale(0, 100, 0, 10);
    std::strcpy(scale.szUnitSuffix, " Hz");
    char text[PLOT_LABEL_SIZE];
    PLOT_FormatScaleValue(&scale, 2.5, false, text);
    EXPECT_STREQ(text, "2.5");
    PLOT_FormatScaleValue(&scale, 2.5, true, text);
    EXPECT_STREQ(text, "2.5 Hz");
    // With this flag the unit comes from the unit code and takes a prefix to suit the value. The
    // suffix set above is still there, so the call with false shows that both are left out.
    scale.iFlags = PLOT_SCALE_FLAG_VALUE_WITH_UNIT;
    scale.iUnitCode = 17;  // Hz
    PLOT_FormatScaleValue(&scale, 1500.0, true, text);
    EXPECT_NE(std::strstr(text, "kHz"), nullptr) << text;
    PLOT_FormatScaleValue(&scale, 1500.0, false, text);
    EXPECT_EQ(std::strstr(text, "Hz"), nullptr) << text;
}

TEST(PlotSetPenType, WidthsAndStyles)
{
    struct Case {
        int32_t type, width, style;
    } cases[] = {{1, 1, CANVAS_PEN_SOLID}, {2, 2, CANVAS_PEN_SOLID}, {3, 1, CANVAS_PEN_DOT},
                 {4, 1, CANVAS_PEN_SOLID}, {5, 2, CANVAS_PEN_SOLID}, {6, 2, CANVAS_PEN_SOLID},
                 {0, 7, 9},                {7, 7, 9}};
    for (const Case& c : cases) {
        // Types 1 to 6 produce neither width 7 nor style 9, so the rows for 0 and 7 show that a
        // type outside that range leaves the pen as it was.
        TCanvasPen pen{0x123456, 7, 9};
        PLOT_SetPenType(&pen, c.type);
        EXPECT_EQ(pen.Width, c.width) << c.type;
        EXPECT_EQ(pen.Style, c.style) << c.type;
        EXPECT_EQ(pen.Color, 0x123456u);
    }
}

TEST(PlotInitDiagram, Defaults)
{
    T_PlotDiagram diagram;
    std::memset(&diagram, 0x5A, sizeof diagram);
    PLOT_InitDiagram(&diagram, nullptr, -1);
    EXPECT_EQ(diagram.iChannelCount, 6);
    EXPECT_EQ(diagram.iSplit, 0);
    EXPECT_EQ(diagram.iFirstLowerChannel, 50);
    EXPECT_STREQ(diagram.szChannelNames[0], "Chn0");
    EXPECT_STREQ(diagram.szChannelNames[99], "Chn99");
    EXPECT_STREQ(diagram.szDisplayFormats[42], "###0.0##");
    EXPECT_EQ(diagram.iLegendPosition, PLOT_LEGEND_BOTTOM);
    EXPECT_EQ(diagram.iLegendStyle, PLOT_LEGEND_NAMES);
    // Red sits in the lowest byte and blue in the third, so (255,0,0) reads 0x0000FF. The colours
    // repeat after 29 channels, numbers 0 to 28.
    EXPECT_EQ(diagram.Channel[0].dwColor, 0x0000FFu);   // (255,0,0)
    EXPECT_EQ(diagram.Channel[2].dwColor, 0xFF3F3Fu);   // (63,63,255)
    EXPECT_EQ(diagram.Channel[29].dwColor, 0x0000FFu);  // wraps after 29
    EXPECT_EQ(diagram.Channel[28].dwColor, 0xFF3FFFu);  // (255,63,255)
    EXPECT_EQ(diagram.Channel[5].iValues, 7);
    EXPECT_EQ(diagram.Channel[5].iGraphStyle, PLOT_GRAPH_MIXED);
    EXPECT_EQ(diagram.Channel[5].dblDisplayMin, -100.0);
    EXPECT_EQ(diagram.Channel[5].dblDisplayMax, 100.0);
    EXPECT_EQ(diagram.iSmallMarkerStyle, 1);
    EXPECT_STREQ(diagram.szSmallMarkerInterval, "60");
    EXPECT_EQ(diagram.dblSmallMarkerInterval, 60.0);
    EXPECT_EQ(diagram.iLargeMarkerStyle, 3);
    EXPECT_STREQ(diagram.szLargeMarkerInterval, "15*60");
    EXPECT_EQ(diagram.dblLargeMarkerInterval, 900.0);
    EXPECT_EQ(diagram.dwTimeLabelColor, 0xCFCFCFu);
    EXPECT_EQ(diagram.dwMarkerColor, 0xAFAFAFu);
    EXPECT_STREQ(diagram.szLegendFontName, "Arial");
    EXPECT_EQ(diagram.iLegendFontSize, 9);
    EXPECT_EQ(diagram.dblPixelsPerSample, 1.0);
    EXPECT_EQ(diagram.iRestart, 1);
    EXPECT_EQ(diagram.szDateLabelFormat[0], '\0');
    for (int32_t i = 0; i < PLOT_NUM_SCALES; ++i) {
        EXPECT_EQ(diagram.Scale[i].iType, i);
        EXPECT_STREQ(diagram.Scale[i].szFontName, "Arial");
        EXPECT_EQ(diagram.Scale[i].iFontSize, 8);
        // Only scale 0 starts out tied to a channel. The -1 of the others differs from the 1 that
        // PLOT_InitScale sets on a single scale.
        EXPECT_EQ(diagram.Scale[i].iChannel, i == 0 ? 0 : -1);
    }
}

// A bitmap whose column x (or row y) holds a colour made from the coordinate.
TBitmap Pattern(int32_t width, int32_t height, QImage::Format format = QImage::Format_RGB32)
{
    TBitmap bitmap(width, height, format);
    for (int32_t y = 0; y < height; ++y) {
        // Column 4 of row 2 holds 0x0204, so a moved pixel tells where it came from. Both
        // coordinates must stay below 256, or x would run into the byte of y.
        for (int32_t x = 0; x < width; ++x) bitmap.SetPixel(x, y, static_cast<uint32_t>(x | (y << 8)));
    }
    return bitmap;
}

// Has bits set above the lowest 16, which Pattern leaves clear in these small bitmaps, so a filled
// pixel cannot be mistaken for a moved one.
constexpr uint32_t kFill = 0xABCDEF;

TEST(PlotFillRect, IncludesRightAndBottomEdgesAndKeepsBrush)
{
    TBitmap bitmap = Pattern(10, 10);
    bitmap.BrushColor = 0x111111;
    const T_PlotRect rect{2, 3, 4, 5};
    PLOT_FillRect(&bitmap, &rect, kFill);
    EXPECT_EQ(bitmap.Pixel(2, 3), kFill);
    EXPECT_EQ(bitmap.Pixel(4, 5), kFill);
    EXPECT_EQ(bitmap.Pixel(5, 5), 0x0505u);
    EXPECT_EQ(bitmap.Pixel(4, 6), 0x0604u);
    EXPECT_EQ(bitmap.BrushColor, 0x111111u);
}

// The rectangle spans columns 1 to 8, so a shift of 3 moves columns 4 to 8 onto 1 to 5 and leaves
// 6 to 8 to fill. RGB32 takes four bytes a pixel and RGB888 three, so byte offsets with a fixed
// pixel size would fail in one of them.
TEST(PlotScrollRectLeft, MovesContentAndFillsTheRightStripInEachPixelFormat)
{
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
        TBitmap bitmap = Pattern(12, 6, format);
        const T_PlotRect rect{1, 1, 8, 4};
        PLOT_ScrollRectLeft(&bitmap, &rect, 3, kFill);
        EXPECT_EQ(bitmap.Image.format(), format);
        EXPECT_EQ(bitmap.Pixel(1, 2), 0x0204u) << format;  // column 4 moved to column 1
        EXPECT_EQ(bitmap.Pixel(5, 4), 0x0408u) << format;  // column 8 moved to column 5
        for (int32_t x = 6; x <= 8; ++x) EXPECT_EQ(bitmap.Pixel(x, 1), kFill) << x;
        EXPECT_EQ(bitmap.Pixel(9, 1), 0x0109u) << format;  // outside untouched
        EXPECT_EQ(bitmap.Pixel(0, 1), 0x0100u) << format;
        EXPECT_EQ(bitmap.Pixel(3, 0), 0x0003u) << format;
        EXPECT_EQ(bitmap.Pixel(3, 5), 0x0503u) << format;
    }
}

// The shift is limited to the width less one, 7 here, so 100 still brings column 8 to column 1 and
// fills columns 2 to 8.
TEST(PlotScrollRectLeft, ShiftBeyondWidthKeepsTheRightmostColumn)
{
    TBitmap bitmap = Pattern(12, 6);
    const T_PlotRect rect{1, 1, 8, 4};
    PLOT_ScrollRectLeft(&bitmap, &rect, 100, kFill);
    EXPECT_EQ(bitmap.Pixel(1, 3), 0x0308u);
    for (int32_t x = 2; x <= 8; ++x) EXPECT_EQ(bitmap.Pixel(x, 3), kFill) << x;
    EXPECT_EQ(bitmap.Pixel(9, 3), 0x0309u);
}

// Despite the function's name, rows move toward larger y: of rows 2 to 9, a shift of 2 puts 2 to 7
// onto 4 to 9 and fills rows 2 and 3.
TEST(PlotScrollRectUp, MovesContentDownAndFillsTheTopStrip)
{
    TBitmap bitmap = Pattern(8, 12);
    const T_PlotRect rect{1, 2, 5, 9};
    PLOT_ScrollRectUp(&bitmap, &rect, 2, kFill);
    EXPECT_EQ(bitmap.Pixel(3, 2), kFill);
    EXPECT_EQ(bitmap.Pixel(3, 3), kFill);
    EXPECT_EQ(bitmap.Pixel(3, 4), 0x0203u);  // row 2 moved to row 4
    EXPECT_EQ(bitmap.Pixel(5, 9), 0x0705u);  // row 7 moved to the bottom row
    EXPECT_EQ(bitmap.Pixel(3, 10), 0x0A03u);
    EXPECT_EQ(bitmap.Pixel(6, 5), 0x0506u);
}

// The rectangle is 8 rows high. From a shift of 8 on even its bottom row is filled, whereas
// PLOT_ScrollRectLeft keeps one column, and -3 leaves that row as it was. The loops over the whole
// bitmap catch a copy or fill that runs past the edges.
TEST(PlotScrollRectUp, LargeOrNegativeShiftStaysInsideTheRectangle)
{
    for (int32_t n : {8, 9, 50, -3}) {
        TBitmap bitmap = Pattern(8, 14);
        const T_PlotRect rect{1, 2, 5, 9};
        PLOT_ScrollRectUp(&bitmap, &rect, n, kFill);
        for (int32_t y = 0; y < 14; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                const bool inside = x >= 1 && x <= 5 && y >= 2 && y <= 9;
                if (inside) continue;
                EXPECT_EQ(bitmap.Pixel(x, y), static_cast<uint32_t>(x | (y << 8)))
                    << "n " << n << " at " << x << "," << y;
            }
        }
        EXPECT_EQ(bitmap.Pixel(3, 9), n >= 8 ? kFill : 0x0903u) << n;
    }
}

}  // namespace

}  // namespace graph_renderer_test
