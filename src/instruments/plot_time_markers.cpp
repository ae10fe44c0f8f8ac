// Time markers and time labels of a plot diagram.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "instruments/graph_renderer.h"
#include "instruments/plot_diagram.h"
#include "instruments/plot_diagram_internal.h"
#include "instruments/plot_scale.h"
#include "script/formatting.h"
#include "util/graphics_text.h"

namespace {

// Markers repeat in a cycle of two days, so that intervals that do not divide a day still
// fall on the same times each day pair.
constexpr int64_t kMarkerCycle = 172800;

// Whole second of t inside the two-day cycle, so 172805.7 becomes 5. Times that are not finite or
// too large for 64 bits give 0, because the cast below is undefined for them. A time before 1970
// gives a negative or zero remainder.
int64_t CycleSecond(double t)
{
    const double f = std::floor(t);
    if (!(std::fabs(f) < 9.0e18)) return 0;
    return static_cast<int64_t>(f) % kMarkerCycle;
}

// True when t and the last marker time lie in different intervals of the cycle.
bool CrossedInterval(int32_t style, double interval, int64_t e, int64_t p)
{
    // A style of 0 or less, an interval below one second or a NaN interval switches the marker
    // off, which also keeps the divisor below at 1 or more. Fractions of a second in the interval
    // are cut off. With 600 s, going from p = 1199 to e = 1200 changes the quotient from 1 to 2
    // and counts as a crossing.
    if (style <= 0 || !(interval >= 1.0)) return false;
    const int64_t length = interval < 9.0e18 ? static_cast<int64_t>(interval) : kMarkerCycle;
    return e / length != p / length;
}

// The label text at time t, or false when there is none.
bool TimeLabelText(const T_PlotDiagram* diagram, double t, char* text)
{
    const char* format = nullptr;
    // The day is compared with that of the last label, not of the last marker, so a day change
    // stays pending over small markers until the next label can show the date.
    const bool newDay = std::floor(t / 86400.0) != std::floor(diagram->dblLastLabelTime / 86400.0);
    if (diagram->szDateLabelFormat[0] != '\0' && newDay) {
        format = diagram->szDateLabelFormat;
    } else if (diagram->szTimeLabelFormat[0] != '\0') {
        format = diagram->szTimeLabelFormat;
    } else {
        return false;
    }
    return CLI_FormatNumber(format, t, text, PLOT_LABEL_SIZE - 1) >= 0;
}

}  // namespace

// The large interval is tested first, so where both intervals end together the large marker is
// drawn and the small one left out. Labels come with large markers only.
int32_t PLOT_DrawTimeMarkers(TBitmap* bitmap, T_PlotDiagram* diagram, int32_t columns,
                             double unixTime)
{
    if (bitmap == nullptr || diagram == nullptr) return PLOT_MARKER_NONE;
    const int64_t e = CycleSecond(unixTime);
    const int64_t p = CycleSecond(diagram->dblLastMarkerTime);
    const int32_t count = PLOT_DiagramCount(diagram);
    if (CrossedInterval(diagram->iLargeMarkerStyle, diagram->dblLargeMarkerInterval, e, p)) {
        for (int32_t d = 0; d < count; ++d) {
            PLOT_DrawTimeMarker(bitmap, diagram, d, columns, diagram->iLargeMarkerStyle);
            PLOT_DrawTimeLabel(bitmap, diagram, d, columns, unixTime);
        }
        // Set after the loop: the second diagram must still see the old label time, or it would
        // show the time where the first shows the date.
        diagram->dblLastLabelTime = unixTime;
        diagram->dblLastMarkerTime = unixTime;
        return PLOT_MARKER_LARGE;
    }
    if (CrossedInterval(diagram->iSmallMarkerStyle, diagram->dblSmallMarkerInterval, e, p)) {
        for (int32_t d = 0; d < count; ++d) {
            PLOT_DrawTimeMarker(bitmap, diagram, d, columns, diagram->iSmallMarkerStyle);
        }
        diagram->dblLastMarkerTime = unixTime;
        return PLOT_MARKER_SMALL;
    }
    return PLOT_MARKER_NONE;
}

int32_t PLOT_DrawTimeMarker(TBitmap* bitmap, const T_PlotDiagram* diagram, int32_t d,
                            int32_t columns, int32_t style)
{
    if (bitmap == nullptr || diagram == nullptr || d < 0 || d > 1) return 0;
    const int32_t x = diagram->iCurveRight - columns;
    if (x < 0) return 0;
    const T_PlotRect& area = diagram->Rect[PLOT_RECT_CURVES + d];
    int32_t end = area.top;
    switch (style) {
        case PLOT_PEN_THIN:
        case PLOT_PEN_BOLD:
        case PLOT_PEN_DOTTED: break;
        // Ticks rise from the bottom edge and stop at the top of a low area: with top 100 and
        // bottom 120, large ticks would end at 88 and are cut to 100.
        case PLOT_PEN_SMALL_TICKS: end = std::max(area.top, area.bottom - 8); break;
        case PLOT_PEN_MEDIUM_TICKS: end = std::max(area.top, area.bottom - 16); break;
        case PLOT_PEN_LARGE_TICKS: end = std::max(area.top, area.bottom - 32); break;
        default: return 1;
    }
    bitmap->Pen.Color = diagram->dwMarkerColor;
    PLOT_SetPenType(&bitmap->Pen, style);
    bitmap->Line(x, area.bottom, x, end);
    return 1;
}

int32_t PLOT_DrawTimeLabel(TBitmap* bitmap, const T_PlotDiagram* diagram, int32_t d,
                           int32_t columns, double unixTime)
{
    if (bitmap == nullptr || diagram == nullptr || d < 0 || d > 1) return 0;
    char label[PLOT_LABEL_SIZE];
    if (!TimeLabelText(diagram, unixTime, label)) return 0;
    PLOT_SelectScaleFont(bitmap, &diagram->Scale[PLOT_SCALE_BOTTOM_UPPER]);
    bitmap->Font.Color = diagram->dwTimeLabelColor;
    const int32_t hF = bitmap->TextHeight(label);
    const int32_t x = diagram->iCurveRight - columns;
    const bool wasTransparent = bitmap->TextTransparent;
    const T_PlotScale& axis = diagram->Scale[PLOT_SCALE_BOTTOM_LOWER];
    int32_t drawn = 0;
    if (axis.iChannel == PLOT_SCALE_CHANNEL_TIME) {
        // The tick takes half of the height that the text leaves free: in an axis 30 high with
        // text 14 high it ends 8 below the top and the label starts at 10. The position does not
        // depend on d.
        const int32_t tickEnd = axis.rect.top + (axis.rect.bottom - axis.rect.top - hF) / 2;
        bitmap->Pen.Color = diagram->dwScaleColor;
        PLOT_SetPenType(&bitmap->Pen, PLOT_PEN_THIN);
        bitmap->Line(x, axis.rect.top, x, tickEnd);
        const int32_t left = x - bitmap->TextWidth(label) / 2;
        // A label that would stick out to the left of the axis is left out; its tick stays.
        if (left >= axis.rect.left) {
            bitmap->TextTransparent = false;
            bitmap->TextOut(left, tickEnd + 2, label);
            drawn = 1;
        }
    } else {
        bitmap->TextTransparent = true;
        // Turned by 90 degrees, the text is about hF wide, so it goes that far left of the marker,
        // but not beyond the left edge of the curve area.
        const int32_t textX = std::max(x - hF, diagram->iCurveLeft);
        GRAF_TextOutRotated(bitmap, label, nullptr, textX,
                            diagram->Rect[PLOT_RECT_CURVES + d].bottom - 8, 90.0);
        drawn = 1;
    }
    bitmap->TextTransparent = wasTransparent;
    return drawn;
}
