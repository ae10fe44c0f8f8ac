// The plotter display: redraw from the ring, scrolling, cursor readout and image capture.
#include "instruments/plotter_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "config/export_gps_settings.h"
#include "config/user_config.h"
#include "dsp/time_base.h"
#include "instruments/graph_renderer.h"
#include "instruments/plot_curves.h"
#include "instruments/plot_diagram.h"
#include "instruments/watch_list.h"
#include "script/formatting.h"
#include "script/messages.h"
#include "util/date_time.h"
#include "util/image_files.h"
#include "util/value_format.h"

TBitmap* WatchPlotBitmap = nullptr;

namespace {

// Unit codes as used in WatchUnitCodes: a gradient in degrees per second is shown as a frequency,
// one turn of 360 degrees per second being 1 Hz.
constexpr int32_t kUnitDegrees = 16;
constexpr int32_t kUnitHertz = 17;

// Both edges belong to the curve area, hence the 1: from 60 to 859 there are 800 columns.
int32_t CurveWidth()
{
    return WatchDiagram.iCurveRight - WatchDiagram.iCurveLeft + 1;
}

// Gradient endpoints found while drawing: the first column not earlier than each point.
struct GradientColumns {
    // -1 means that no drawn row has reached the point's time yet; the gradient line needs both
    // columns.
    int32_t first = -1;
    int32_t second = -1;
};

}  // namespace

// Counts steps back from the write position, 1 being the newest row. At position 0 that is one
// curve width; at 100 it is the number of stored rows, so the oldest row stands at the left edge.
// With 800 columns, 10000 rows and position 50 it is 800 + 50 * 9200 / 100 = 5400.
int32_t WATCH_FirstVisibleRow()
{
    const int32_t w = CurveWidth();
    const int32_t pos = std::clamp(WatchFormState.iScrollPos, 0, 100);
    int64_t steps = w;
    if (pos != 0) {
        const int64_t rows = std::min<int64_t>(WatchPlotBuffer.Header.dwValidRows, WatchPlotBuffer.Header.dwCapacity);
        const int64_t m = std::max<int64_t>(rows - w, 0);
        steps = w + pos * m / 100;
    }
    return PLOT_RowIndex(&WatchPlotBuffer, static_cast<int32_t>(steps));
}

void WATCH_DrawPlot(TBitmap* bitmap, bool /*scroll*/)
{
    if (bitmap == nullptr || WatchPlotBuffer.Header.dwCapacity == 0 || bitmap->Width() <= 0) return;
    T_PlotDiagram& d = WatchDiagram;
    const T_WatchWindowConfig& w = UConfig.Watch;
    d.dwBackgroundColor = static_cast<uint32_t>(w.BkgndColor);
    d.dwScaleColor = d.dwMarkerColor = static_cast<uint32_t>(w.GridColor);
    d.dwTimeLabelColor = static_cast<uint32_t>(w.LabelColor);
    // A scale without a channel (negative index) is hidden before the layout runs, so the layout
    // sees the final visibility.
    for (int s : {0, 1, 2, 3}) d.Scale[s].iVisible = d.Scale[s].iChannel >= 0 ? 1 : 0;
    T_PlotScale& time = d.Scale[PLOT_SCALE_BOTTOM_UPPER];
    time.iVisible = 1;
    time.iChannel = PLOT_SCALE_CHANNEL_TIME;
    std::snprintf(time.szCaption, sizeof time.szCaption, "Time");

    // The layout has to come before the first use of CurveWidth(), which reads the edges of the
    // curve area.
    PLOT_LayoutDiagram(bitmap, &d);
    if (d.iCurveRight <= 9) return;
    // The time axis spans the visible columns: column c shows the row of age (steps - c), and
    // rows lie one plot interval apart.
    {
        T_PlotSample newest{};
        const double s = d.dblPlotInterval > 0.0 ? d.dblPlotInterval : 1.0;
        const int64_t rows = std::min<int64_t>(WatchPlotBuffer.Header.dwValidRows, WatchPlotBuffer.Header.dwCapacity);
        // The same step count as in WATCH_FirstVisibleRow; both must change together, or the axis
        // no longer fits the rows drawn.
        const int64_t steps = WatchFormState.iScrollPos == 0
                                  ? CurveWidth()
                                  : CurveWidth() + WatchFormState.iScrollPos * std::max<int64_t>(rows - CurveWidth(), 0) / 100;
        const double t1 = PLOT_ReadSample(&WatchPlotBuffer, PLOT_RowIndex(&WatchPlotBuffer, 1), &newest)
                              ? newest.dblTime
                              : 0.0;
        // With 800 columns, position 0, one second per row and the newest row at 10000, the axis
        // runs from 10000 - 799 = 9201 to 10000. Without a readable newest row t1 is 0.
        time.dblMin = t1 - static_cast<double>(steps - 1) * s;
        time.dblMax = time.dblMin + (CurveWidth() - 1) * s;
        std::snprintf(time.szNumberFormat, sizeof time.szNumberFormat, "hh:mm:ss");
    }
    PLOT_ClearDiagram(bitmap, &d);
    PLOT_DrawLegend(bitmap, &d);
    PLOT_DrawDiagramScales(bitmap, &d);
    if (d.iGridFromScales != 0) {
        for (int32_t dg = 0; dg < PLOT_DiagramCount(&d); ++dg) PLOT_DrawScaleGrid(bitmap, &d, dg);
    }
    const int64_t capacity = WatchPlotBuffer.Header.dwCapacity;
    int64_t i = WATCH_FirstVisibleRow();
    // Rows from the first visible one up to the write index, corrected when the ring wraps in
    // between: write index 100, first row 300 and capacity 1000 give -200 + 1000 = 800. The limit
    // of width - 1 then makes the first marker distance end exactly at the left edge.
    int64_t n = static_cast<int64_t>(WatchPlotBuffer.Header.dwWriteIndex) - i;
    if (n < 0) n += capacity;
    n = std::min<int64_t>(n, CurveWidth() - 1);
    if (n >= 0) {
        if (d.iGridStyle != 0) {
            for (int32_t dg = 0; dg < PLOT_DiagramCount(&d); ++dg)
                PLOT_DrawValueGrid(bitmap, &d, dg, static_cast<int32_t>(n), d.iGridStyle);
        }
        PLOT_RestartCurves(&d);
        // Zero means "not set"; the loop takes both times from its first readable row. Otherwise
        // that row would be compared with time 0 and could get a marker of its own.
        d.dblLastMarkerTime = d.dblLastLabelTime = 0.0;
    }
    CPlotSampleArray array;
    // One point is enough: each readable row is put into point 0 and drawn before the next one
    // replaces it.
    array.Resize(PLOT_MAX_CHANNELS, 1);
    const int32_t channels = static_cast<int32_t>(std::min<uint32_t>(WatchPlotBuffer.Header.dwChannels, 100));
    GradientColumns columns;
    T_PlotSample sample{};
    // n is the number of rows left and also the distance from the right edge that the time markers
    // expect, while column counts from the left edge.
    for (int32_t column = 0; n > 0; --n, ++column) {
        // A row that cannot be read still uses up its column and its ring position, so later rows
        // keep their places.
        if (PLOT_ReadSample(&WatchPlotBuffer, static_cast<int32_t>(i), &sample)) {
            array.PutSample(&sample, 0, channels);
            if (d.dblLastMarkerTime == 0.0) d.dblLastMarkerTime = d.dblLastLabelTime = sample.dblTime;
            // Markers are drawn before the curve segment of the same row, so the curve lies on
            // top.
            PLOT_DrawTimeMarkers(bitmap, &d, static_cast<int32_t>(n), sample.dblTime);
            PLOT_DrawCurves(bitmap, &d, &array, 1, 0, 0, column);
            if (columns.first < 0 && sample.dblTime >= WatchFormState.dblGradT1) columns.first = column;
            if (columns.second < 0 && sample.dblTime >= WatchFormState.dblGradT2) columns.second = column;
        }
        if (++i >= capacity) i = 0;
    }
    // Drawn after the curves. The channel is the one stored when the button was pressed, not the
    // one selected now. An endpoint later than the last visible row has no column, and then no
    // line is drawn.
    if (WatchFormState.bGradientLine) {
        const int32_t c = WatchFormState.iGradChannel;
        const int32_t dg = std::clamp(WatchFormState.iGradHitIndex, 0, 1);
        if (UConfig.WatchListAndPlotter.CursorMode == WATCH_CURSOR_GRADIENT && c >= 0 && c < 100 &&
            columns.first >= 0 && columns.second >= 0) {
            bitmap->Pen.Color = d.Channel[c].dwColor;
            bitmap->Pen.Width = 1;
            bitmap->Pen.Style = CANVAS_PEN_SOLID;
            bitmap->Line(PLOT_SampleToX(&d, dg, columns.first), PLOT_ValueToY(&d, c, dg, WatchFormState.dblGradV1),
                         PLOT_SampleToX(&d, dg, columns.second), PLOT_ValueToY(&d, c, dg, WatchFormState.dblGradV2));
        }
        WatchFormState.bCursorRedrawRequest = false;
    }
    // WATCH_ShowCursorReadout measures its 50 ms pause from this stamp, so redraws from other
    // causes delay the cursor's redraw too.
    TIM_ReadPerformanceCounter(&WatchFormState.llRedrawStamp);
}

T_WatchScrollBarState WATCH_TimeScrollBarState()
{
    T_WatchScrollBarState s{};
    int32_t& pos = WatchFormState.iScrollPos;
    // pos is a reference, so the limited value is written back to WatchFormState.
    pos = std::clamp(pos, 0, 100);
    s.iBarPosition = 100 - pos;
    s.bLabelsChanged = pos != WatchFormState.iShownScrollPos;
    // Remembering the position here uses up the change: a second call without scrolling reports
    // bLabelsChanged as false.
    WatchFormState.iShownScrollPos = pos;
    s.bPresentUnderlined = pos == 0;
    const int64_t m = std::min<int64_t>(WatchPlotBuffer.Header.dwValidRows, WatchPlotBuffer.Header.dwCapacity);
    const int64_t w = std::max<int64_t>(CurveWidth(), 100);
    s.bEnabled = w < m;
    // The visible share in percent, at least 1: 800 columns of 10000 rows give 8, of 100000 rows
    // 0, raised to 1. An empty buffer gives 1 and no division by zero.
    s.iPageSize = static_cast<int32_t>(std::max<int64_t>(m == 0 ? 1 : w * 100 / m, 1));
    return s;
}

// The bar runs against the scroll position: bar 100 is position 0. This stores the position but
// draws nothing, so the caller has to redraw on true.
bool WATCH_SetScrollFromBar(int32_t barPosition)
{
    const int32_t pos = std::clamp(100 - barPosition, 0, 100);
    if (pos == WatchFormState.iScrollPos) return false;
    WatchFormState.iScrollPos = pos;
    return true;
}

void WATCH_ShowCursorReadout(int32_t x, int32_t y, bool button)
{
    T_WatchFormState& f = WatchFormState;
    const T_PlotDiagram& d = WatchDiagram;
    f.iLastMouseX = x;
    f.iLastMouseY = y;
    const int32_t mode = UConfig.WatchListAndPlotter.CursorMode;
    const int32_t sel = f.iSelectedChannel;
    int32_t found = 0, sampleIndex = 0;
    double value = 0.0;
    const int32_t region = PLOT_HitTest(&d, x, y, sel, &found, &sampleIndex, &value);
    // Leaving the curve area drops the gradient line and asks for a redraw that removes it from
    // the picture.
    if (region != PLOT_HIT_CURVES && f.bGradientLine) {
        f.bGradientLine = false;
        f.bCursorRedrawRequest = true;
    }
    char text[160] = "";
    char number[40] = "";
    if (region == PLOT_HIT_CURVES) {
        f.iGradHitIndex = found;
        const int64_t capacity = WatchPlotBuffer.Header.dwCapacity;
        // The remainder is taken twice so that a negative sum also lands in the ring: first row
        // 900 plus sample 150 gives row 50 at capacity 1000. A closed buffer gives row 0, and the
        // read below has to fail for it.
        const int64_t row = capacity > 0 ? ((int64_t{WATCH_FirstVisibleRow()} + sampleIndex) % capacity + capacity) % capacity : 0;
        T_PlotSample sample{};
        if (sel < 0 || sel >= 100) {
            std::snprintf(text, sizeof text, "can't retrieve data for channel index %d", sel);
        } else if (!PLOT_ReadSample(&WatchPlotBuffer, static_cast<int32_t>(row), &sample)) {
            std::snprintf(text, sizeof text, "%.15s: can't retrieve data from array at index %ld", d.szChannelNames[sel],
                          static_cast<long>(row));
        } else {
            int32_t unit = WatchUnitCodes[sel];
            // Tracking shows the stored average of the row; the other modes keep the value at the
            // mouse height from the hit test.
            if (mode == WATCH_CURSOR_TRACKING) value = sample.Channels[sel].dblAvg;
            // While the button is down the mouse sets the first gradient point, otherwise the
            // second. A redraw is requested when the point really moved.
            if (button) {
                if (f.dblGradT1 != sample.dblTime || f.dblGradV1 != value || f.iGradChannel != sel)
                    f.bCursorRedrawRequest = true;
                f.dblGradT1 = sample.dblTime;
                f.dblGradV1 = value;
                f.iGradChannel = sel;
            } else {
                if (f.dblGradT2 != sample.dblTime || f.dblGradV2 != value) f.bCursorRedrawRequest = true;
                f.dblGradT2 = sample.dblTime;
                f.dblGradV2 = value;
            }
            bool perTime = false, perSecond = false;
            if (mode == WATCH_CURSOR_GRADIENT) {
                // With the button down the first point has just been set to this sample, so
                // difference and time are both 0 and the readout shows a plain 0. With the points
                // at 10 s and 90 degrees and at 20 s and 450 degrees, 360 / 10 = 36 degrees per
                // second is shown as 0.1 Hz.
                value -= f.dblGradV1;
                const double dt = sample.dblTime - f.dblGradT1;
                if (dt != 0.0) {
                    value /= dt;
                    perTime = true;
                    if (unit == kUnitDegrees) {
                        value /= 360.0;
                        unit = kUnitHertz;
                    } else {
                        perSecond = true;
                    }
                }
                if (button) f.bGradientLine = true;
            }
            char when[80];
            UTL_FormatDateTime("YYYY-MM-DD hh:mm:ss", sample.dblTime, when, sizeof when);
            // A channel with unit -1 uses its own display format and gets no "/s", even for a
            // gradient.
            if (unit == -1) {
                CLI_FormatNumber(d.szDisplayFormats[sel], value, number, 20);
            } else {
                UTL_FormatValueWithUnit(number, 21, UTL_FMT_BLANK_BEFORE_UNIT | UTL_FMT_STRIP_ZEROS | 6, unit, value);
                if (perSecond) std::snprintf(number + std::strlen(number), sizeof number - std::strlen(number), "/s");
            }
            // Both formats take the same three strings in the same order; keep them matched.
            std::snprintf(text, sizeof text, perTime ? "%s: delta %.15s / delta T =%s" : "%s: %.15s=%s", when,
                          d.szChannelNames[sel], number);
        }
    } else if (region == PLOT_HIT_LEFT_SCALE || region == PLOT_HIT_RIGHT_SCALE) {
        const T_PlotScale& scale = d.Scale[region == PLOT_HIT_LEFT_SCALE ? 0 : 2];
        CLI_FormatNumber(scale.szNumberFormat, value, number, 20);
        std::snprintf(text, sizeof text, "%s%s", region == PLOT_HIT_LEFT_SCALE ? "Left Axis: " : "Right Axis: ", number);
    } else if (region == PLOT_HIT_LEGEND) {
        std::snprintf(text, sizeof text, "%.15s: Click to select for readout", d.szChannelNames[found]);
    }
    // An empty text leaves the last cursor text standing, but clears the title readout in the line
    // below.
    if (text[0] != '\0') f.CursorText = text;
    if (mode == WATCH_CURSOR_OFF) f.TitleReadout = std::string(text).substr(0, 80);
    // Within the 50 ms the request stays set, so a later mouse event can still carry it out.
    if (f.bCursorRedrawRequest && mode != WATCH_CURSOR_OFF) {
        int64_t now = 0;
        TIM_ReadPerformanceCounter(&now);
        // The counter counts nanoseconds; at most one cursor-driven redraw per 50 ms.
        if (now - f.llRedrawStamp > 50'000'000 && WATCH_WindowHooks.DrawPlot != nullptr) WATCH_WindowHooks.DrawPlot(false);
    }
}

int32_t WATCH_CaptureToFile(const char* fileName, int32_t quality)
{
    if (WatchPlotBitmap == nullptr || WatchPlotBitmap->Image.isNull() || fileName == nullptr) return -3;
    const QImage copy = WatchPlotBitmap->Image.convertToFormat(QImage::Format_RGB32);
    if (copy.isNull()) {
        CLI_PrintTimedMessage(0, 0, "Can't create a bitmap to capture \"%s\"", fileName);
        return -3;
    }
    if (IMG_SaveBitmap(fileName, copy, quality)) {
        // The success message depends on a setting; failures to convert or save are reported
        // regardless of it.
        if ((UConfig.Interpreter.MsgDisplay & CFG_MSG_FILE_ACTIONS) != 0)
            CLI_PrintTimedMessage(0, 0, "Captured plot diagram as \"%s\"", fileName);
        return 0;
    }
    CLI_PrintTimedMessage(0, 0, "Failed to capture plot diagram as \"%s\"", fileName);
    return -3;
}
