// Axis set-up, mapping, labels and drawing.
#include "instruments/plot_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "instruments/graph_renderer.h"
#include "script/formatting.h"
#include "util/graphics_text.h"
#include "util/str_lib.h"
#include "util/value_format.h"

// Lays out and draws one plot axis on a canvas. PLOT_DrawScale sets font and pen, measures the
// text and hands types 0 to 3 to the vertical routine, the others to the horizontal one. Both get
// their steps from PLOT_CalcScaleSteps and walk the ticks with NextTick. The horizontal routine
// finds pixels through PLOT_ValueToPixel and keeps labels apart with a LabelRow, while the
// vertical one computes its own pixels because values rise upwards there. The test below decides
// which horizontal ticks get a label or a longer mark.
bool PLOT_IsNearMultiple(double v, double step)
{
    if (!(step > 0)) return false;
    const double q = std::fabs(v / step);
    return std::fabs(q - std::round(q)) < 0.001;
}

namespace {

// The format word of labels with their unit: a field of 4, a blank before the prefix.
constexpr int32_t kUnitLabelFormat = 0x104;
// Bounds both tick loops: a step too small to change the tick value would otherwise keep them
// running.
constexpr int32_t kMaxTicks = 1000;
constexpr int32_t kTickLength = 8;

bool g_debugColoring = false;

// Debug colours of the scale types 0..7, as (red, green, blue).
constexpr uint32_t kDebugColors[PLOT_NUM_SCALES] = {
    0x3F3F3F, 0x003F4F, 0x00007F, 0x003F7F, 0x00CFCF, 0x007F00, 0x7F0000, 0x3F003F};

bool IsVertical(const T_PlotScale* scale)
{
    return scale->iType >= 0 && scale->iType <= 3;
}

bool HasCaption(const T_PlotScale* scale)
{
    // The cast keeps bytes above 127 from counting as negative; an empty caption fails through its
    // terminator.
    return static_cast<unsigned char>(scale->szCaption[0]) >= 32;
}

// The next tick value: up to the maximum, or down to it on a reversed axis. False when the
// axis is done.
bool NextTick(const T_PlotScale* scale, double step, double* v)
{
    if (scale->dblMax >= scale->dblMin) {
        *v += step;
        // The margin admits a last tick that rounding has pushed past the maximum: three steps of
        // 0.1 add up to slightly more than 0.3.
        return *v <= scale->dblMax + 1e-9;
    }
    *v -= step;
    return *v >= scale->dblMax - 1e-9;
}

// The label of a vertical scale: value with unit, or the number format, or the format
// itself when that cannot format the value.
void VerticalLabel(const T_PlotScale* scale, double v, char* text)
{
    if (scale->iFlags & PLOT_SCALE_FLAG_VALUE_WITH_UNIT) {
        UTL_FormatValueWithUnit(text, PLOT_LABEL_SIZE, kUnitLabelFormat, scale->iUnitCode, v);
    } else if (CLI_FormatNumber(scale->szNumberFormat, v, text, PLOT_LABEL_SIZE - 1) < 0) {
        STR_SafeStrncpy(text, scale->szNumberFormat, PLOT_LABEL_SIZE);
    }
}

void DrawVerticalScale(TBitmap* bitmap, T_PlotScale* scale, int32_t hT, double* step)
{
    const T_PlotRect& r = scale->rect;
    const int32_t p0 = scale->iPixelStart;
    const int32_t p1 = scale->iPixelEnd;
    // Types 0 and 1 have the axis on the right edge with ticks and labels to its left; types 2 and
    // 3 are the mirror image.
    const bool onLeft = scale->iType <= 1;
    const int32_t axisX = onLeft ? r.right : r.left;
    int32_t tickStart = onLeft ? r.right - kTickLength : r.left;
    int32_t tickEnd = onLeft ? r.right : r.left + kTickLength;
    // In a rectangle narrower than a tick the mark is cut at the edge. The inner max keeps the
    // upper bound from falling below the lower one, which std::clamp requires.
    tickStart = std::clamp(tickStart, r.left, std::max(r.left, r.right));
    tickEnd = std::clamp(tickEnd, r.left, std::max(r.left, r.right));
    bitmap->Line(axisX, p0, axisX, p1);
    const bool caption = HasCaption(scale);
    if (caption) {
        const int32_t width = bitmap->TextWidth(scale->szCaption);
        // Turned by 90 degrees, the caption's width runs along the height. With top 0, bottom 200
        // and width 80, y is 140, which leaves 60 pixels below it; a caption that is too long
        // starts at the bottom edge.
        const int32_t y = r.bottom - std::max(0, (r.bottom - r.top - width) / 2);
        GRAF_TextOutRotated(bitmap, scale->szCaption, nullptr, onLeft ? r.left : r.right - hT,
                            y, 90.0);
    }
    double a = 0.0;
    // Only the tick step is requested, because each tick drawn here also gets a label.
    PLOT_CalcScaleSteps(scale->dblMax - scale->dblMin, p1 - p0, 20, 0, &a, nullptr, nullptr);
    if (!(a > 0)) return;
    // First multiple of the step at or above the minimum. fmod takes the sign of its first
    // argument, so with step 5 a minimum of 7 gives 5 and is raised to 10, while -7 gives -5 at
    // once.
    double v = scale->dblMin - std::fmod(scale->dblMin, a);
    if (v < scale->dblMin) v += a;
    *step = a;
    char label[PLOT_LABEL_SIZE];
    for (int32_t i = 0; i < kMaxTicks; ++i) {
        // Equal ends leave no range to divide by.
        if (scale->dblMax == scale->dblMin) break;
        // Pixels grow downwards, hence the subtraction from p1: with 0 to 10 on pixels 20 to 120,
        // the value 2.5 lands on 120 - 25 = 95.
        const int32_t y = p1 - PLOT_TruncToInt((v - scale->dblMin) * (p1 - p0) /
                                               (scale->dblMax - scale->dblMin));
        if (p0 <= y && y <= p1) {
            bitmap->Line(tickStart, y, tickEnd, y);
            VerticalLabel(scale, v, label);
            const int32_t width = bitmap->TextWidth(label);
            int32_t left = onLeft ? tickStart - width - 2 : tickEnd + 2;
            // On the right-hand types the caption occupies the last hT pixels, so labels stop
            // before it.
            int32_t right = onLeft ? tickStart - 2 : r.right - (caption ? hT : 0);
            // These two corrections keep left at or below right, so a narrow rectangle gives an
            // empty text box, not an inverted one.
            right = std::max(right, r.left);
            left = std::min(left, right);
            bitmap->TextRect(left, y - hT / 2, right, y + hT / 2, left, y - hT / 2, label);
        }
        if (!NextTick(scale, a, &v)) break;
    }
}

// Rows and tick end of a horizontal scale.
struct HorizontalGeometry {
    int32_t axisY;
    int32_t rowTop;
    int32_t tickEnd;
};

// Types 4 and 5 stack caption, labels and ticks downwards to an axis on the bottom edge; from type
// 6 on the axis is at the top and the caption at the bottom. For type 4 with top 100 and hT 12 the
// labels start at 114 and the ticks end at 128.
HorizontalGeometry HorizontalLayout(const T_PlotScale* scale, int32_t hT)
{
    const T_PlotRect& r = scale->rect;
    HorizontalGeometry g{};
    if (scale->iType <= 5) {
        g.rowTop = r.top + hT + 2;
        const int32_t rowBottom = r.top + 2 * hT + 2;
        g.axisY = r.bottom;
        g.tickEnd = rowBottom + 2;
    } else {
        g.axisY = r.top;
        int32_t rowBottom = HasCaption(scale) ? r.bottom - hT - 2 : r.bottom;
        // Keeps the label row at least 6 pixels below the axis and its top above its bottom, even
        // in a very low rectangle.
        rowBottom = std::max(rowBottom, r.top + 7);
        g.rowTop = std::min(std::max(rowBottom - hT + 1, r.top + 6), rowBottom - 1);
        g.tickEnd = g.rowTop;
    }
    g.tickEnd = std::clamp(g.tickEnd, r.top, std::max(r.top, r.bottom));
    return g;
}

// Labels of a horizontal scale are placed left to right; each keeps half a "Q" from the
// previous one, and none reaches into the end label at the right.
struct LabelRow {
    int32_t top;
    // First pixel at which another label may start; it moves right with each tick label drawn.
    int32_t nextFree;
    // Last pixel a label may reach; the end label pulls it back to its own left side.
    int32_t endLimit;
    int32_t halfQ;
};

// Labels the last multiple of c within the maximum, shifted left if it would pass the edge and
// dropped if there is no room. Lowering endLimit also stops DrawTickLabel from writing the same
// value again when the loop gets there.
void DrawEndLabel(TBitmap* bitmap, const T_PlotScale* scale, double c, LabelRow* row)
{
    double v = scale->dblMax - std::fmod(scale->dblMax, c);
    // Needed for negative maxima: with c 5, -7 first gives -5, which lies above the maximum, and
    // then -10.
    if (v > scale->dblMax) v -= c;
    int32_t x = 0;
    if (!PLOT_ValueToPixel(scale, v, &x)) return;
    char label[PLOT_LABEL_SIZE];
    PLOT_FormatScaleValue(scale, v, false, label);
    const int32_t width = bitmap->TextWidth(label);
    const int32_t right = std::min(x + width / 2, row->endLimit);
    const int32_t left = right - width;
    if (left < row->nextFree) return;
    bitmap->TextOut(left, row->top, label);
    row->endLimit = left - row->halfQ;
}

// A label at tick x; returns true when it was drawn.
bool DrawTickLabel(TBitmap* bitmap, const T_PlotScale* scale, double v, int32_t x,
                   bool withUnit, LabelRow* row)
{
    char label[PLOT_LABEL_SIZE];
    PLOT_FormatScaleValue(scale, v, withUnit, label);
    const int32_t width = bitmap->TextWidth(label);
    int32_t left = x - width / 2;
    // A label may slide right only while its tick lies beyond the free pixel. With nextFree 84 and
    // width 30, a tick at 90 moves its label from 75 to 84, but a tick at 82 goes without one.
    if (left < row->nextFree && x > row->nextFree) left = row->nextFree;
    left = std::max(left, scale->rect.left);
    if (left < row->nextFree || left + width > row->endLimit) return false;
    bitmap->TextOut(left, row->top, label);
    row->nextFree = left + width + row->halfQ;
    return true;
}

void DrawHorizontalScale(TBitmap* bitmap, T_PlotScale* scale, int32_t hT, int32_t wQ,
                         double* step)
{
    const T_PlotRect& r = scale->rect;
    // A typical label text, measured in the current font, tells the step calculation how much
    // width labels need.
    const int32_t wL = bitmap->TextWidth("1234.5");
    const HorizontalGeometry g = HorizontalLayout(scale, hT);
    bitmap->Line(scale->iPixelStart, g.axisY, scale->iPixelEnd, g.axisY);
    if (HasCaption(scale)) {
        const int32_t width = bitmap->TextWidth(scale->szCaption);
        const int32_t x = r.left + std::max(0, (r.right - r.left - width) / 2);
        const int32_t y = scale->iType <= 5 ? r.top : r.bottom - hT;
        if (y >= r.top) bitmap->TextOut(x, y, scale->szCaption);
    }
    double a = 0.0, b = 0.0, c = 0.0;
    PLOT_CalcScaleSteps(scale->dblMax - scale->dblMin, scale->iPixelEnd - scale->iPixelStart,
                        scale->iMinTickSpacing, wL, &a, &b, &c);
    if (!(a > 0)) return;
    LabelRow row{g.rowTop, r.left, r.right, wQ / 2};
    if (c > 0) {
        *step = c;
        // Drawn before the loop so that the end label claims its room ahead of the tick labels.
        DrawEndLabel(bitmap, scale, c, &row);
    }
    bool unitShown = false;
    // May lie below the minimum: with 7 to 27 on 200 pixels and step 5 it starts at 5, which
    // PLOT_ValueToPixel turns down, and the first mark is at 10.
    double v = scale->dblMin - std::fmod(scale->dblMin, a);
    for (int32_t i = 0; i < kMaxTicks; ++i) {
        int32_t x = 0;
        if (PLOT_ValueToPixel(scale, v, &x)) {
            const bool labelTick = c > 0 && PLOT_IsNearMultiple(v, c);
            // Marks have three lengths. With the axis at 200 and tickEnd at 160, plain ticks end
            // at 180, multiples of b at 170 and label ticks at 160.
            int32_t end = (g.tickEnd + g.axisY) / 2;
            if (labelTick) {
                end = g.tickEnd;
            } else if (PLOT_IsNearMultiple(v, b)) {
                end = (3 * g.tickEnd + g.axisY) / 4;
            }
            bitmap->Line(x, g.axisY, x, end);
            // The unit goes on the first tick label that is really drawn, so a label refused for
            // lack of room leaves it to the next one.
            if (labelTick && DrawTickLabel(bitmap, scale, v, x, !unitShown, &row)) {
                unitShown = true;
            }
        }
        if (!NextTick(scale, a, &v)) break;
    }
}

}  // namespace

int32_t PLOT_InitScale(T_PlotScale* scale, int32_t type, int32_t left, int32_t top,
                       int32_t right, int32_t bottom, const char* fontName, int32_t fontSize,
                       double minimum, double maximum)
{
    if (scale == nullptr) return 0;
    std::memset(scale, 0, sizeof *scale);
    scale->rect = T_PlotRect{left, top, right, bottom};
    scale->iType = type;
    scale->iVisible = 1;
    STR_SafeStrncpy(scale->szFontName, fontName != nullptr ? fontName : "Arial",
                    sizeof scale->szFontName);
    scale->iFontSize = fontSize;
    scale->iChannel = 1;
    scale->iPixelStart = left;
    scale->iPixelEnd = right;
    scale->iMinTickSpacing = 20;
    scale->dblMin = minimum;
    scale->dblMax = maximum;
    STR_SafeStrncpy(scale->szNumberFormat, "##0.#####", sizeof scale->szNumberFormat);
    return 1;
}

bool PLOT_ValueToPixel(const T_PlotScale* scale, double value, int32_t* pixel)
{
    // Lets a caller pass null when only the in-range answer matters.
    int32_t dummy = 0;
    if (pixel == nullptr) pixel = &dummy;
    const int32_t p0 = scale->iPixelStart;
    const int32_t p1 = scale->iPixelEnd;
    const double range = scale->dblMax - scale->dblMin;
    // Written as a negation so that a NaN range is caught as well.
    if (!(range > 0) || std::isnan(value)) {
        *pixel = p0;
        return false;
    }
    // Truncation is towards zero: with 0 to 10 on pixels 0 to 100, 2.57 gives 25, and -0.05 still
    // gives pixel 0 and counts as within the range.
    const double offset = std::trunc(static_cast<double>(p1 - p0) * (value - scale->dblMin) / range);
    const double p = p0 + offset;
    *pixel = PLOT_TruncToInt(p);
    // The test uses the double, so a value far outside is judged before its conversion to 32 bits
    // can matter.
    return p0 <= p && p <= p1;
}

void PLOT_FormatScaleValue(const T_PlotScale* scale, double value, bool withUnit, char* text)
{
    if (text == nullptr) return;
    text[0] = '\0';
    if (scale->iFlags & PLOT_SCALE_FLAG_VALUE_WITH_UNIT) {
        // A unit code of -1 asks for the prefixed value without a unit.
        UTL_FormatValueWithUnit(text, PLOT_LABEL_SIZE, kUnitLabelFormat,
                                withUnit ? scale->iUnitCode : -1, value);
        return;
    }
    if (CLI_FormatNumber(scale->szNumberFormat, value, text, PLOT_LABEL_SIZE - 1) < 0) {
        text[0] = '\0';
    }
    if (withUnit && scale->szUnitSuffix[0] != '\0') {
        STR_SafeStrncat(text, scale->szUnitSuffix, PLOT_LABEL_SIZE);
    }
}

void PLOT_SelectScaleFont(TBitmap* bitmap, const T_PlotScale* scale)
{
    // The bounded length keeps the read inside the field even if the name has no terminator.
    bitmap->Font.Name.assign(scale->szFontName,
                             STR_strnlen(scale->szFontName, sizeof scale->szFontName));
    bitmap->Font.Size = scale->iFontSize;
    bitmap->Font.PixelHeight = 0;
}

int32_t PLOT_DrawScale(TBitmap* bitmap, T_PlotScale* scale, bool fill, double* step)
{
    double found = 0.0;
    if (bitmap == nullptr || scale == nullptr) return 0;
    bitmap->TextTransparent = false;
    PLOT_SelectScaleFont(bitmap, scale);
    PLOT_SetPenType(&bitmap->Pen, PLOT_PEN_THIN);
    // Text sizes depend on the font, so they are measured only after it has been selected.
    const int32_t hT = bitmap->TextHeight("3");
    const int32_t wQ = bitmap->TextWidth("Q");
    if (fill) {
        if (g_debugColoring) bitmap->BrushColor = PLOT_ScaleDebugColor(scale->iType);
        const T_PlotRect& r = scale->rect;
        // The axis can lie on the right or bottom edge itself, so the fill goes one pixel further.
        bitmap->FillRect(r.left, r.top, r.right + 1, r.bottom + 1);
    }
    // Checked after the fill, so a hidden scale still has its area painted.
    if (!scale->iVisible) {
        if (step != nullptr) *step = 0.0;
        return 0;
    }
    if (IsVertical(scale)) {
        DrawVerticalScale(bitmap, scale, hT, &found);
    } else {
        DrawHorizontalScale(bitmap, scale, hT, wQ, &found);
    }
    if (step != nullptr) *step = found;
    return 1;
}

void PLOT_SetScaleDebugColoring(bool on)
{
    g_debugColoring = on;
}

uint32_t PLOT_ScaleDebugColor(int32_t type)
{
    if (type < 0 || type >= PLOT_NUM_SCALES) return 0;
    return kDebugColors[type];
}
