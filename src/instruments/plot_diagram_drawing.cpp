// Drawing a plot diagram's background, legend, scales and grids.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "instruments/graph_renderer.h"
#include "instruments/plot_diagram.h"
#include "instruments/plot_diagram_internal.h"
#include "instruments/plot_scale.h"
#include "util/graphics_text.h"
#include "util/str_lib.h"

namespace {

constexpr uint32_t kLegendDebugColor = 0x7F3F3F;  // (63, 63, 127)
// Bounds the passes of the three grid loops below, so a step that is tiny against the range, or
// too small to change v, cannot keep them running.
constexpr int32_t kMaxGridLines = 1000;

// Loops over channels use this instead of iChannelCount: a negative count gives no passes, and a
// count above 100 cannot index past Channel or the legend items in Rect.
int32_t ChannelLimit(const T_PlotDiagram* diagram)
{
    return std::clamp(diagram->iChannelCount, 0, PLOT_MAX_CHANNELS);
}

// Edges are inclusive, so right == left is still one pixel wide. PLOT_NO_LEGEND_ITEM (0, 0, -1,
// -1) is empty, a zeroed rectangle is not.
bool IsEmpty(const T_PlotRect& r)
{
    return r.right < r.left || r.bottom < r.top;
}

void FillLegendAreas(TBitmap* bitmap, const T_PlotDiagram* diagram, uint32_t color)
{
    for (int32_t d = 0; d < PLOT_DiagramCount(diagram); ++d) {
        PLOT_FillRect(bitmap, &diagram->Rect[PLOT_RECT_LEGEND + d], color);
    }
}

// Value range shown by value scale `index` of a diagram (or by its partner when its own
// channel is none): a channel's display range, else 0..100 percent.
void ValueRange(const T_PlotDiagram* diagram, int32_t index, double* minimum, double* maximum)
{
    int32_t n = diagram->Scale[index].iChannel;
    // index ^ 2 swaps the left and right scale of the same diagram: 0 with 2, 1 with 3. If the
    // partner has no channel either, n stays negative and the percent range holds.
    if (n < 0) n = diagram->Scale[index ^ 2].iChannel;
    *minimum = 0.0;
    *maximum = 100.0;
    if (n >= 1 && n <= PLOT_MAX_CHANNELS) {
        *minimum = diagram->Channel[n - 1].dblDisplayMin;
        *maximum = diagram->Channel[n - 1].dblDisplayMax;
    }
}

int32_t ScaleY(int32_t top, int32_t bottom, double v, double minimum, double maximum)
{
    // The minimum lies at the bottom, the maximum at the top: with pixels 10..210 and a range of
    // 0..100, the value 25 gives 210 - 200 * 25 / 100 = 160. Values outside the range give a y
    // outside top..bottom, which the callers test for before drawing. The range must not be zero,
    // since it is the divisor.
    return bottom - PLOT_TruncToInt((bottom - top) * (v - minimum) / (maximum - minimum));
}

// Draws lines at the label steps of the scale beside the curves, the left one if visible, else the
// right one. It reads the range and pixels stored in the scale and the step in dblValueStep, so
// the scales must have been drawn first.
void DrawValueScaleGrid(TBitmap* bitmap, const T_PlotDiagram* diagram, int32_t d)
{
    const T_PlotScale* scale = &diagram->Scale[PLOT_SCALE_LEFT_UPPER + d];
    if (!scale->iVisible) scale = &diagram->Scale[PLOT_SCALE_RIGHT_UPPER + d];
    const double step = diagram->dblValueStep;
    // Written as !(step > 0) so that a NaN step is turned away as well as zero and negative ones.
    if (!scale->iVisible || !(step > 0)) return;
    const double minimum = scale->dblMin;
    const double maximum = scale->dblMax;
    // std::fmod keeps the sign of the minimum, so this rounds towards zero: 7 with step 5 gives 5,
    // which the next line raises to 10, while -7 gives -5 and is already inside. On a reversed
    // axis from 100 to 0 with step 30, the raise turns 90 into 120; its y lies below the scale, so
    // that pass draws nothing and the next one is at 90.
    double v = minimum - std::fmod(minimum, step);
    if (v < minimum) v += step;
    for (int32_t i = 0; i < kMaxGridLines && maximum != minimum; ++i) {
        const int32_t y = ScaleY(scale->iPixelStart, scale->iPixelEnd, v, minimum, maximum);
        if (scale->iPixelStart <= y && y <= scale->iPixelEnd) {
            bitmap->Line(diagram->iCurveLeft, y, diagram->iCurveRight, y);
        }
        if (maximum >= minimum) {
            v += step;
            // Repeated adding collects rounding errors: 0.1 added three times gives slightly more
            // than 0.3. The tolerance keeps the line at the end of the range.
            if (v > maximum + 1e-9) break;
        } else {
            v -= step;
            if (v < maximum - 1e-9) break;
        }
    }
}

// Vertical counterpart of the value grid, with dblTimeStep as the distance. The lines span the
// curve area of diagram d.
void DrawTimeScaleGrid(TBitmap* bitmap, const T_PlotDiagram* diagram, int32_t d)
{
    const T_PlotScale* scale = &diagram->Scale[PLOT_SCALE_BOTTOM_UPPER + d];
    if (!scale->iVisible) scale = &diagram->Scale[PLOT_SCALE_TOP_UPPER + d];
    const double step = diagram->dblTimeStep;
    if (!(step > 0)) return;
    const bool upwards = scale->dblMax >= scale->dblMin;
    double v = scale->dblMin - std::fmod(scale->dblMin, step);
    for (int32_t i = 0; i < kMaxGridLines; ++i) {
        int32_t x = 0;
        // v can start before the scale, as 7 with step 5 starts at 5, so a line is drawn only if
        // PLOT_ValueToPixel returns true for it.
        if (PLOT_ValueToPixel(scale, v, &x)) {
            bitmap->Line(x, diagram->iCurveTop[d], x, diagram->iCurveBottom[d]);
        }
        v += upwards ? step : -step;
        if (upwards ? v > scale->dblMax + 1e-9 : v < scale->dblMax - 1e-9) break;
    }
}

}  // namespace

// The layout finds the bottom scale through this function in each of its steps, so rectangle,
// curve area and pixel range refer to the same scale. In a split plot both diagrams can resolve to
// scale 7; the lower one is laid out last and its values remain there.
int32_t PLOT_BottomScaleIndex(const T_PlotDiagram* diagram, int32_t d)
{
    const T_PlotScale& lower = diagram->Scale[PLOT_SCALE_BOTTOM_LOWER];
    if (d == 0 && lower.iVisible && lower.iChannel == PLOT_SCALE_CHANNEL_TIME) {
        return PLOT_SCALE_BOTTOM_LOWER;
    }
    return PLOT_SCALE_BOTTOM_UPPER + d;
}

TBitmap PLOT_LegendFontProbe(const T_PlotDiagram* diagram)
{
    TBitmap probe;
    probe.Font.Name.assign(diagram->szLegendFontName,
                           STR_strnlen(diagram->szLegendFontName, sizeof diagram->szLegendFontName));
    probe.Font.Size = diagram->iLegendFontSize;
    return probe;
}

// The channel counts from 0 here, unlike T_PlotScale::iChannel, which counts from 1. It is not
// checked, so callers must keep it within 0..99.
std::string PLOT_ChannelName(const T_PlotDiagram* diagram, int32_t channel)
{
    const char* name = diagram->szChannelNames[channel];
    return std::string(name, STR_strnlen(name, sizeof diagram->szChannelNames[channel]));
}

void PLOT_ClearDiagram(TBitmap* bitmap, const T_PlotDiagram* diagram)
{
    if (bitmap == nullptr || diagram == nullptr) return;
    // Right and bottom edges belong to a rectangle, hence the - 1: a bitmap 640 wide ends at x =
    // 639.
    const T_PlotRect all{0, 0, bitmap->Width() - 1, bitmap->Height() - 1};
    PLOT_FillRect(bitmap, &all, diagram->dwBackgroundColor);
    if (!diagram->iDebugLayout) return;
    // The legend areas come before the items, which lie inside them and would otherwise be painted
    // over. The rectangles are those of the last PLOT_LayoutDiagram.
    FillLegendAreas(bitmap, diagram, kLegendDebugColor);
    for (int32_t c = 0; c < ChannelLimit(diagram); ++c) {
        PLOT_FillRect(bitmap, &diagram->Rect[PLOT_RECT_LEGEND_ITEM + c],
                      static_cast<uint32_t>(c) * 50);
    }
    for (int32_t i = 0; i < PLOT_NUM_SCALES; ++i) {
        PLOT_FillRect(bitmap, &diagram->Scale[i].rect, PLOT_ScaleDebugColor(i));
    }
}

void PLOT_DrawLegend(TBitmap* bitmap, const T_PlotDiagram* diagram)
{
    if (bitmap == nullptr || diagram == nullptr) return;
    if (diagram->iLegendPosition != PLOT_LEGEND_NONE) {
        FillLegendAreas(bitmap, diagram,
                        diagram->iDebugLayout ? kLegendDebugColor : diagram->dwBackgroundColor);
    }
    // Text when the items are tall enough for it (the first item that is drawn tells).
    int32_t firstDrawn = 0;
    // The search ends at the last channel even if its item is empty too, so the index stays valid.
    // An empty item has a height of -1 and switches the text off; with no channels the loop does
    // not run and item 0 is looked at.
    while (firstDrawn < ChannelLimit(diagram) - 1 && IsEmpty(diagram->Rect[PLOT_RECT_LEGEND_ITEM + firstDrawn]))
        ++firstDrawn;
    const T_PlotRect& first = diagram->Rect[PLOT_RECT_LEGEND_ITEM + firstDrawn];
    const bool withText = first.bottom - first.top > 6;
    if (withText) {
        // MeasureLegend measures with the same probe, so the text is drawn in the font the items
        // were sized for.
        const TBitmap probe = PLOT_LegendFontProbe(diagram);
        bitmap->Font.Name = probe.Font.Name;
        bitmap->Font.Size = probe.Font.Size;
        bitmap->Font.PixelHeight = 0;
        bitmap->TextTransparent = true;
    }
    for (int32_t c = 0; c < ChannelLimit(diagram); ++c) {
        const T_PlotRect& item = diagram->Rect[PLOT_RECT_LEGEND_ITEM + c];
        if (IsEmpty(item)) continue;  // a channel that is not drawn
        const uint32_t color = diagram->Channel[c].dwColor;
        // The colour is filled in even without text, so a legend too flat for names still shows
        // which colours are in use.
        PLOT_FillRect(bitmap, &item, color);
        if (!withText) continue;
        bitmap->Font.Color = GRAF_ContrastTextColor(color);
        char number[16];
        std::snprintf(number, sizeof number, "%d", c + 1);
        const std::string text = (diagram->iLegendStyle == PLOT_LEGEND_NUMBERS)
                                     ? std::string(number)
                                     : PLOT_ChannelName(diagram, c);
        // item.right and item.bottom are the last pixels inside the item; + 1 passes the first
        // ones beyond it.
        bitmap->TextRect(item.left, item.top, item.right + 1, item.bottom + 1, item.left + 1,
                         item.top - 1, text.c_str());
    }
    bitmap->TextTransparent = false;
}

void PLOT_DrawDiagramScales(TBitmap* bitmap, T_PlotDiagram* diagram)
{
    if (bitmap == nullptr || diagram == nullptr) return;
    // The colouring is a switch outside the diagram record, so it is turned off again at the end;
    // a return added in between would leave it on for later scales.
    PLOT_SetScaleDebugColoring(diagram->iDebugLayout != 0);
    bitmap->Font.Color = diagram->dwScaleColor;
    bitmap->Pen.Color = diagram->dwScaleColor;
    bitmap->BrushColor = diagram->dwBackgroundColor;
    for (int32_t d = 0; d < PLOT_DiagramCount(diagram); ++d) {
        T_PlotScale& time = diagram->Scale[PLOT_SCALE_BOTTOM_UPPER + d];
        if (time.iVisible && time.iChannel >= 0) {
            PLOT_DrawScale(bitmap, &time, true, &diagram->dblTimeStep);
        }
        // Left and right scale of diagram d, each with its own channel. The step goes to
        // dblValueStep, which PLOT_DrawScaleGrid reads later.
        for (int32_t index : {PLOT_SCALE_LEFT_UPPER + d, PLOT_SCALE_RIGHT_UPPER + d}) {
            const T_PlotScale& scale = diagram->Scale[index];
            if (scale.iVisible && scale.iChannel >= 0) {
                PLOT_DrawValueScale(bitmap, diagram, index, &diagram->dblValueStep);
            }
        }
    }
    PLOT_SetScaleDebugColoring(false);
}

// Copies the channel's current display range and number format into the scale before drawing it.
// The grid and the hit test read dblMin and dblMax from the scale, so they follow a changed
// display range once the scale is drawn again.
int32_t PLOT_DrawValueScale(TBitmap* bitmap, T_PlotDiagram* diagram, int32_t index,
                            double* step)
{
    if (bitmap == nullptr || diagram == nullptr || index < 0 || index > 3) return 0;
    T_PlotScale& scale = diagram->Scale[index];
    const int32_t n = scale.iChannel;
    if (n >= 1 && n <= PLOT_MAX_CHANNELS) {
        scale.dblMin = diagram->Channel[n - 1].dblDisplayMin;
        scale.dblMax = diagram->Channel[n - 1].dblDisplayMax;
        // The copy is limited by the smaller of the two arrays, here the 81 bytes of the display
        // format.
        STR_SafeStrncpy(scale.szNumberFormat, diagram->szDisplayFormats[n - 1],
                        std::min<int32_t>(sizeof scale.szNumberFormat,
                                          sizeof diagram->szDisplayFormats[n - 1]));
    } else {
        scale.dblMin = 0.0;
        scale.dblMax = 100.0;
        STR_SafeStrncpy(scale.szNumberFormat, "##0.# %", sizeof scale.szNumberFormat);
    }
    // The low bit of a scale's index is its diagram: 1 and 3 belong to the lower one.
    scale.iPixelStart = diagram->iCurveTop[index % 2];
    scale.iPixelEnd = diagram->iCurveBottom[index % 2];
    scale.iType = index;
    return PLOT_DrawScale(bitmap, &scale, true, step);
}

// Works out its own step from the display range, so it does not depend on drawn scales. Here d is
// a value scale index, 0..3, and its low bit picks the curve area.
int32_t PLOT_DrawValueGrid(TBitmap* bitmap, const T_PlotDiagram* diagram, int32_t d,
                           int32_t columns, int32_t penType)
{
    if (bitmap == nullptr || diagram == nullptr || d < 0 || d > 3) return 0;
    const int32_t area = d % 2;
    const int32_t x1 = diagram->iCurveRight;
    int32_t x0 = diagram->iCurveLeft;
    // Limits the lines to the rightmost columns: with curves from 50 to 450, 100 columns start at
    // 350. A negative count, or one wider than the area, keeps the full width.
    if (columns >= 0 && x1 - columns > x0) x0 = x1 - columns;
    double minimum = 0.0;
    double maximum = 0.0;
    ValueRange(diagram, d, &minimum, &maximum);
    const int32_t top = diagram->iCurveTop[area];
    const int32_t bottom = diagram->iCurveBottom[area];
    double a = 0.0;
    PLOT_CalcScaleSteps(maximum - minimum, bottom - top, 20, 0, &a, nullptr, nullptr);
    bitmap->Pen.Color = diagram->dwScaleColor;
    PLOT_SetPenType(&bitmap->Pen, penType);
    bitmap->TextTransparent = true;
    if (a > 0) {
        // The first value can lie below the minimum; its y is then below the area and the check in
        // the loop skips it.
        double v = minimum - std::fmod(minimum, a);
        for (int32_t i = 0; i < kMaxGridLines && v <= maximum + 1e-9; ++i, v += a) {
            const int32_t y = ScaleY(top, bottom, v, minimum, maximum);
            if (top <= y && y <= bottom) bitmap->Line(x0, y, x1, y);
        }
    }
    return 1;
}

void PLOT_DrawScaleGrid(TBitmap* bitmap, const T_PlotDiagram* diagram, int32_t d)
{
    if (bitmap == nullptr || diagram == nullptr || d < 0 || d > 1) return;
    PLOT_SetPenType(&bitmap->Pen, PLOT_PEN_THIN);
    bitmap->TextTransparent = false;
    DrawValueScaleGrid(bitmap, diagram, d);
    DrawTimeScaleGrid(bitmap, diagram, d);
}
