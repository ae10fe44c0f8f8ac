// The time-domain scope's picture, mouse, zoom and overview.
#include "instruments/tds_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/user_config.h"
#include "instruments/graph_renderer.h"
#include "instruments/plot_diagram.h"
#include "instruments/tds_acquisition.h"
#include "script/system_commands.h"
#include "util/graphics.h"
#include "util/value_format.h"

namespace {

T_TDScopeConfig& Cfg() { return UConfig.TDScope; }

// A missing hook or a rate below 1 gives 1.0, because callers divide by the result. The time axis
// then counts samples instead of seconds.
double Channel1Rate()
{
    const double rate = TDS_Hooks.CalibratedNodeSampleRate
                            ? TDS_Hooks.CalibratedNodeSampleRate(Cfg().Channel[0].ConnectTo)
                            : 0.0;
    return std::max(rate, 1.0);
}

int32_t PlotWidth(const T_PlotDiagram& d) { return d.iCurveRight - d.iCurveLeft; }
int32_t PlotHeight(const T_PlotDiagram& d) { return d.iCurveBottom[0] - d.iCurveTop[0]; }

// At 100 percent one sample takes one pixel, so 800 pixels show 400 samples at 200 percent and
// 1600 at 50 percent. The negated test also catches a scale that is not a number, and the upper
// bound of 2e9 keeps the cast inside 32 bits at tiny scales.
int32_t VisibleSamples(int32_t plotWidth)
{
    const double scale = Cfg().HorzScalePercent;
    if (!(scale > 0.0)) return plotWidth;
    return static_cast<int32_t>(std::clamp(std::round(plotWidth * 100.0 / scale), 0.0, 2e9));
}

// Text longer than the field is cut off, and the result stays terminated.
void Copy(char* dst, size_t room, const char* text) { std::snprintf(dst, room, "%s", text); }

// The channel given here counts from 1, so 1 stands for Channel[0] of the diagram;
// PLOT_SCALE_CHANNEL_TIME marks the time axis instead. The PLOT functions that map values to
// pixels count channels from 0.
void ShowScale(T_PlotScale* s, int32_t channel, double min, double max, const char* caption, const char* format)
{
    s->iVisible = 1;
    s->iChannel = channel;
    s->dblMin = min;
    s->dblMax = max;
    Copy(s->szCaption, sizeof s->szCaption, caption);
    Copy(s->szNumberFormat, sizeof s->szNumberFormat, format);
}

void SetChannelDisplay(T_PlotChannelDisplay* ch, const T_TDScopeChannelConfig& c, uint32_t color, double min, double max)
{
    ch->iValues = c.ShowWhat;
    ch->iGraphStyle = c.DisplayStyle;
    ch->dwColor = color;
    ch->dblDisplayMin = min;
    ch->dblDisplayMax = max;
}

// Exact comparison is enough, since the question is only whether one printed scale can serve both
// inputs. LogScale counts too, because equal numbers in percent and dB mean different heights.
bool LimitsDiffer(const T_TDScopeChannelConfig& a, const T_TDScopeChannelConfig& b)
{
    return a.AmplMin != b.AmplMin || a.AmplMax != b.AmplMax || a.LogScale != b.LogScale;
}

// Caption of an X/Y scale: "Ampl" and the channel's name in double quotes, " / dB" in dB.
std::string XyCaption(const char* name, bool log)
{
    return std::string("Ampl \"") + name + "\"" + (log ? " / dB" : "");
}

// Runs after the common part of TDS_SetupDiagram and replaces what the mode needs differently. The
// caller has hidden the four scales, so only those shown here appear; an index left at -1 means
// the mode has no such scale.
void SetupByMode(T_PlotDiagram& d, int32_t named)
{
    const T_TDScopeConfig& c = Cfg();
    const T_TDScopeChannelConfig& in1 = c.Channel[0];
    const T_TDScopeChannelConfig& in2 = c.Channel[1];
    int32_t ampScale = -1, phaseScale = -1, timeScale = -1;
    switch (c.Mode) {
        case CFG_TDS_MODE_XY: {
            d.iChannelCount = 2;
            d.iLegendPosition = PLOT_LEGEND_NONE;
            d.Channel[0].dblDisplayMin = in1.AmplMin;
            d.Channel[0].dblDisplayMax = in1.AmplMax;
            d.Channel[1].dblDisplayMin = in2.AmplMin;
            d.Channel[1].dblDisplayMax = in2.AmplMax;
            // Input 1 drives the horizontal axis and input 2 the vertical one. Both axes carry
            // amplitudes, so this case returns before the shared code that would add a time axis.
            ShowScale(&d.Scale[PLOT_SCALE_BOTTOM_UPPER], 1, in1.AmplMin, in1.AmplMax,
                      XyCaption(d.szChannelNames[0], in1.LogScale != 0).c_str(), "###0.#");
            ShowScale(&d.Scale[PLOT_SCALE_LEFT_UPPER], 2, in2.AmplMin, in2.AmplMax,
                      XyCaption(d.szChannelNames[1], in2.LogScale != 0).c_str(), "###0.#");
            return;
        }
        case CFG_TDS_MODE_VECTOR:
        case CFG_TDS_MODE_PHASE: {
            // Each input takes two plot channels, amplitude at 2 * i and phase at 2 * i + 1, so
            // one connected input gives two curves and two give four.
            d.iChannelCount = 2 * named;
            const char* names[4] = {"Ampl 1", "Phase 1", "Ampl 2", "Phase 2"};
            // These captions overwrite the node names that TDS_SetupDiagram has already copied
            // into the first slots.
            for (int i = 0; i < 4; ++i) Copy(d.szChannelNames[i], sizeof d.szChannelNames[i], names[i]);
            for (int i = 0; i < 2; ++i) {
                const T_TDScopeChannelConfig& in = c.Channel[i];
                SetChannelDisplay(&d.Channel[2 * i], in, static_cast<uint32_t>(in.PenColor), in.AmplMin, in.AmplMax);
                // The phase window is centred on 0: a range of 360 shows -180 to 180 degrees. The
                // phase scale further down must use the same limits, or its labels would not fit
                // the curves.
                SetChannelDisplay(&d.Channel[2 * i + 1], in, static_cast<uint32_t>(in.PhzColor), -c.DispPhaseRange / 2,
                                  c.DispPhaseRange / 2);
            }
            ampScale = PLOT_SCALE_LEFT_UPPER;
            phaseScale = PLOT_SCALE_RIGHT_UPPER;
            timeScale = PLOT_SCALE_BOTTOM_UPPER;
            break;
        }
        default: {
            d.iChannelCount = named;
            for (int i = 0; i < 2; ++i) {
                d.Channel[i].dblDisplayMin = c.Channel[i].AmplMin;
                d.Channel[i].dblDisplayMax = c.Channel[i].AmplMax;
            }
            ampScale = PLOT_SCALE_LEFT_UPPER;
            timeScale = PLOT_SCALE_BOTTOM_UPPER;
            // With equal limits the left scale is valid for both curves, so the right one is shown
            // only when a second input has limits or a unit of its own.
            if (named >= 2 && LimitsDiffer(in1, in2)) {
                ShowScale(&d.Scale[PLOT_SCALE_RIGHT_UPPER], 2, in2.AmplMin, in2.AmplMax,
                          in2.LogScale != 0 ? "Amplitude 2 / dB" : "Amplitude 2", "###0.#");
            }
            break;
        }
    }
    // The range 0 to 1 is provisional. SetTimeRange replaces it after the layout, because it needs
    // the pixel ends of the axis.
    if (timeScale >= 0) ShowScale(&d.Scale[timeScale], PLOT_SCALE_CHANNEL_TIME, 0.0, 1.0, "Time / sec", "##0.###");
    if (ampScale >= 0) {
        ShowScale(&d.Scale[ampScale], 1, in1.AmplMin, in1.AmplMax,
                  in1.LogScale != 0 ? "Amplitude [dB]" : "Amplitude [%]", "###0.#");
    }
    if (phaseScale >= 0) {
        // Channel 2, counted from 1, is the phase curve of the first input; its window is shared
        // by the second input's phase.
        ShowScale(&d.Scale[phaseScale], 2, -c.DispPhaseRange / 2, c.DispPhaseRange / 2, "Phase / degree", "##0.#");
    }
}

// The time axis covers the plot width from the first shown sample; 0 is the trigger point.
void SetTimeRange(T_TdsDisplay* display, double rate)
{
    // Needs a laid-out diagram, a HorzScalePercent above 0 and the current LastPretriggerTime;
    // TDS_SetupDiagram sees to the first two and TDS_DrawPlot to the third.
    const T_TDScopeConfig& c = Cfg();
    T_PlotScale& t = display->Diagram.Scale[PLOT_SCALE_BOTTOM_UPPER];
    if (t.iChannel != PLOT_SCALE_CHANNEL_TIME) return;
    // With 48000 samples per second, a start of 480 and a trigger 0.005 s into the sweep, the axis
    // begins at 0.005 s. At 100 percent an axis of 480 pixels adds 0.01 s, so without decimation
    // the labels run from 5 to 15 ms. A start before the trigger gives negative times.
    double min = c.DispZoomedStart / rate - display->LastPretriggerTime;
    double max = min + (t.iPixelEnd - t.iPixelStart) * 100.0 / (c.HorzScalePercent * rate);
    // The factor is applied before the unit is chosen, so the comparison below sees the final
    // seconds: an end of 0.4 s becomes 1.6 s at a decimation of 4 and stays in seconds.
    if (c.Decimation > 0) {
        min *= c.Decimation;
        max *= c.Decimation;
    }
    if (max < 1.0) {
        min *= 1000.0;
        max *= 1000.0;
        Copy(t.szCaption, sizeof t.szCaption, "Time / ms");
    }
    t.dblMin = min;
    t.dblMax = max;
}

// A white arrowhead 5 pixels high at (x, y), pointing right (into the plot from the left
// scale) or left.
void Arrowhead(TBitmap* bitmap, int32_t x, int32_t y, bool pointRight)
{
    bitmap->Pen.Color = 0xFFFFFF;
    // Column k lies k pixels behind the tip and reaches k pixels above and below y, which makes
    // the head widen away from the tip.
    for (int32_t k = 0; k <= 2; ++k) {
        const int32_t xx = pointRight ? x - k : x + k;
        bitmap->Line(xx, y - k, xx, y + k);
    }
}

void DrawTriggerMarks(TBitmap* bitmap, const T_PlotDiagram& d)
{
    const T_TDScopeConfig& c = Cfg();
    // The first black box's pulse blanker: its trigger level beside the left scale.
    const T_BlackboxConfig& box = UConfig.Blackbox[0];
    if ((box.CompType & CFG_BB_NOISE_BLANKER_2) != 0 && d.Scale[PLOT_SCALE_LEFT_UPPER].iVisible != 0) {
        const int32_t diagram = PLOT_DiagramOfChannel(&d, 0);
        const int32_t y = PLOT_ValueToY(&d, 0, diagram, box.EVE_NB_TrigLevel);
        // A level off the scale would point at the labels around the plot instead.
        if (y >= d.iCurveTop[diagram] && y <= d.iCurveBottom[diagram])
            Arrowhead(bitmap, d.Scale[PLOT_SCALE_LEFT_UPPER].rect.right + 1, y, true);
    }
    if (c.TriggerSource == CFG_TDS_SOURCE_CHANNEL_1 && d.Scale[PLOT_SCALE_LEFT_UPPER].iVisible != 0) {
        const int32_t y = PLOT_ValueToY(&d, 0, PLOT_DiagramOfChannel(&d, 0), c.TriggerLevel);
        Arrowhead(bitmap, d.Scale[PLOT_SCALE_LEFT_UPPER].rect.right - 6, y, true);
    }
    if (c.TriggerSource == CFG_TDS_SOURCE_CHANNEL_2 && d.Scale[PLOT_SCALE_RIGHT_UPPER].iVisible != 0) {
        const int32_t y = PLOT_ValueToY(&d, 1, PLOT_DiagramOfChannel(&d, 1), c.TriggerLevel);
        Arrowhead(bitmap, d.Scale[PLOT_SCALE_RIGHT_UPPER].rect.left + 6, y, false);
    }
}

// The result 0 tells TDS_DrawPlot to skip the fading step altogether, so it must never be used as
// a divisor.
int32_t FadeDivisor(int32_t fade)
{
    switch (fade) {
        case CFG_TDS_FADE_SHORT: return 8;
        case CFG_TDS_FADE_MEDIUM: return 32;
        case CFG_TDS_FADE_LONG: return 128;
        default: return 0;  // eternal: kept unfaded
    }
}

// The X/Y trail keeps about Persistance recent points besides the current sweep.
void DrawXyFigure(T_TdsDisplay* display, TBitmap* off, const CPlotSampleArray& sweep, int32_t count, int32_t start)
{
    const T_TDScopeConfig& c = Cfg();
    T_PlotPointBuffer& trail = display->Trail;
    // Without persistence there is nothing to erase later, so the buffer is released and
    // PLOT_DrawXY gets a null trail.
    if (c.Persistance <= 0) {
        if (trail.pPoints != nullptr) PLOT_FreePointBuffer(&trail);
    } else {
        // A complete sweep of TDS_MAX_BUFFER_LENGTH points has to fit in addition to the
        // persistent ones. An existing buffer is replaced only when it is too small, so lowering
        // Persistance keeps the larger one.
        const int32_t capacity = std::min(c.Persistance, 20000) + TDS_MAX_BUFFER_LENGTH;
        if (trail.pPoints != nullptr && trail.iCapacity < capacity) PLOT_FreePointBuffer(&trail);
        if (trail.pPoints == nullptr) PLOT_AllocPointBuffer(&trail, capacity);
        const int32_t waiting = PLOT_PointBufferCount(&trail);
        // Makes room for the points about to be drawn. With 1500 waiting, a Persistance of 1000
        // and 600 new points, 1100 are erased and 400 stay, which the new ones bring back to 1000.
        // A sweep longer than Persistance would ask for more than there are, hence the limit to
        // waiting; a result of 0 or less erases nothing.
        const int32_t erase = std::min(waiting, waiting - c.Persistance + count);
        int32_t mode = display->Diagram.Channel[0].iGraphStyle;
        if (mode == PLOT_GRAPH_MIXED) mode = PLOT_GRAPH_LINES;
        // Must come before the new figure is drawn, since erasing afterwards could wipe out pixels
        // where the new figure crosses the old one.
        if (erase > 0) PLOT_EraseTrail(off, &display->Diagram, mode, erase, &trail);
    }
    display->Diagram.iRestart = 1;
    PLOT_DrawXY(off, &display->Diagram, &sweep, 0, 1, count, start, 0, trail.pPoints != nullptr ? &trail : nullptr);
}

// After a scroll or a scale change: the diagram again, its scales, the zoom controls and a
// redraw requested.
void DiagramMoved(T_TdsDisplay* display)
{
    // The setup comes first because the scales are drawn from its layout. They go straight into
    // the shown image, so the labels follow a drag at once, while the curves wait until
    // RedrawRequest is answered.
    TDS_SetupDiagram(display);
    PLOT_DrawDiagramScales(&display->Image, &display->Diagram);
    display->ZoomControlsRequest = 1;
    TdsAcq.RedrawRequest = 1;
}

// Common end of the zoom and scroll commands, called after they have stored the new scale or
// start. The selection is dropped because its pixel positions belong to the previous view. Unlike
// DiagramMoved, this draws the curves immediately.
void ZoomDone(T_TdsDisplay* display)
{
    display->SelectionVisible = false;
    TDS_SetupDiagram(display);
    TDS_DrawPlot(display, TdsAcq.FrontSweep);
    display->ZoomControlsRequest = 1;
}

// Takes 64 bits so that callers can add or subtract a scroll distance without overflow before the
// result is limited.
int32_t ClampStart(int64_t start) { return static_cast<int32_t>(std::clamp<int64_t>(start, 0, TDS_GetMaxScrollStart())); }

std::string FormatReadoutValue(double v)
{
    // "###0.0###": one to four decimals.
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", v);
    // Trailing zeros are removed until the character before one is the decimal point: 1.5000
    // becomes 1.5, and 2.0000 keeps one decimal as 2.0.
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == '0' && n >= 2 && text[n - 2] != '.') text[--n] = '\0';
    return text;
}

// Returns a reference into the settings, so an assignment through it changes the configured limit
// itself. The input must be 0 or 1.
double& LimitOf(int32_t input, bool max)
{
    T_TDScopeChannelConfig& ch = Cfg().Channel[input];
    return max ? ch.AmplMax : ch.AmplMin;
}

// The overview bar's ends for a strip W pixels wide.
void OverviewBar(int32_t width, int32_t* x1, int32_t* x2)
{
    // A strip 202 pixels wide has 200 usable ones: with 10000 samples, a start of 2500 and 2500
    // visible, the bar runs from 51 to 101. It is kept at least two pixels long so that it can
    // still be seen and grabbed at high zoom. The 64-bit values keep the products from
    // overflowing.
    const int64_t n = TDS_GetBufferLength();
    const int64_t visible = VisibleSamples(TdsAcq.PlotWidth);
    const int64_t start = Cfg().DispZoomedStart;
    if (n < 1 || visible >= n) {
        // Everything visible, or no buffer yet (a plot without width): the bar spans the strip.
        *x1 = 1;
        *x2 = width - 2;
        return;
    }
    *x1 = static_cast<int32_t>((width - 2) * start / n + 1);
    *x2 = static_cast<int32_t>(std::max<int64_t>((width - 2) * (start + visible) / n + 1, *x1 + 2));
}

}  // namespace

T_TdsDisplay::~T_TdsDisplay()
{
    // The display owns the trail points that DrawXyFigure allocates, and they have to be released
    // with it.
    PLOT_FreePointBuffer(&Trail);
}

// Rebuilds the whole diagram from the settings, so changes made directly to display->Diagram are
// lost at the next call. The order matters: colours, names and limits first, then the scales of
// the mode, then the layout that depends on the visible scales and the font, and last the time
// range, which needs the laid-out pixel ends.
void TDS_SetupDiagram(T_TdsDisplay* display)
{
    T_TDScopeConfig& c = Cfg();
    const double rate = Channel1Rate();
    // The corrected value is written back to the settings, because SetTimeRange and the zoom
    // functions divide by it.
    if (!(c.HorzScalePercent >= 0.01)) c.HorzScalePercent = 100.0;  // also not a number
    TBitmap& bitmap = display->Image;
    bitmap.Font.Name = display->FontName;
    bitmap.Font.Size = display->FontSize;
    bitmap.Pen.Color = static_cast<uint32_t>(c.ScaleColor);
    bitmap.BrushColor = static_cast<uint32_t>(c.BkgndColor);

    T_PlotDiagram& d = display->Diagram;
    PLOT_InitDiagram(&d, display->FontName.c_str(), display->FontSize);
    d.dwBackgroundColor = static_cast<uint32_t>(c.BkgndColor);
    d.dwScaleColor = static_cast<uint32_t>(c.ScaleColor);
    d.dwTimeLabelColor = static_cast<uint32_t>(c.LabelColor);
    d.dwMarkerColor = static_cast<uint32_t>(c.GridColor);
    d.iGridFromScales = c.GridVisible;
    // Counts the inputs that are both connected and within NrOfChannels; node 0 means not
    // connected. SetupByMode derives the number of curves from it.
    int32_t named = 0;
    for (int i = 0; i < 2; ++i) {
        if (c.Channel[i].ConnectTo == 0 || i >= c.NrOfChannels) continue;
        const char* name = CLI_GetNodeShortName(c.Channel[i].ConnectTo);
        Copy(d.szChannelNames[named], sizeof d.szChannelNames[named], name != nullptr ? name : "");
        ++named;
    }
    d.iLegendPosition = PLOT_LEGEND_BOTTOM;
    d.iGridStyle = 0;
    d.iDebugLayout = c.DebugMode;
    // These are the values of the plain time mode. SetupByMode keeps them there, and in the vector
    // and phase modes it assigns all four plot channels anew.
    for (int i = 0; i < 2; ++i) {
        SetChannelDisplay(&d.Channel[i], c.Channel[i], static_cast<uint32_t>(c.Channel[i].PenColor),
                          c.Channel[i].AmplMin, c.Channel[i].AmplMax);
    }
    for (int s : {PLOT_SCALE_LEFT_UPPER, PLOT_SCALE_RIGHT_UPPER, PLOT_SCALE_BOTTOM_UPPER, PLOT_SCALE_TOP_UPPER}) {
        d.Scale[s].iVisible = 0;
    }
    SetupByMode(d, named);
    PLOT_LayoutDiagram(&bitmap, &d);
    // The acquisition and the overview work with this width, so it is published after each layout.
    // A window too small for a plot area could give a negative difference, which becomes 0.
    TdsAcq.PlotWidth = std::max(PlotWidth(d), 0);
    SetTimeRange(display, rate);
}

// Besides the diagram, the auto-range values restart at the configured limits. The curves are not
// drawn here, only requested.
void TDS_RebuildDiagram(T_TdsDisplay* display)
{
    TDS_SetupDiagram(display);
    for (int i = 0; i < 2; ++i) {
        display->AutoMin[i] = Cfg().Channel[i].AmplMin;
        display->AutoMax[i] = Cfg().Channel[i].AmplMax;
    }
    TdsAcq.RedrawRequest = 1;
}

// Draws one sweep into an off-screen bitmap and hands over the finished image at the end, so the
// window does not show a half-drawn plot. The new picture starts either from the faded previous
// one or from a cleared background.
void TDS_DrawPlot(T_TdsDisplay* display, int32_t sweep)
{
    const T_TDScopeConfig& c = Cfg();
    sweep = std::clamp(sweep, 0, 1);
    const int32_t start = std::max(c.DispZoomedStart, 0);
    // The trigger point is the zero of the time axis, so a sweep with another pre-trigger time
    // needs new labels. The value is stored before the setup because SetTimeRange reads it from
    // the display.
    if (TdsAcq.PretriggerTime[sweep] != display->LastPretriggerTime) {
        display->LastPretriggerTime = TdsAcq.PretriggerTime[sweep];
        TDS_SetupDiagram(display);
    }
    T_PlotDiagram& d = display->Diagram;
    const int32_t plotWidth = PlotWidth(d);
    // X/Y modes use the complete buffer from the start on. With a time axis this count only
    // decides whether there is anything to draw; the number of samples follows from the zoom
    // below.
    int32_t count = TDS_HasTimeAxis(c.Mode) ? plotWidth : TDS_GetBufferLength();

    TBitmap off(display->Image.Width(), display->Image.Height());
    off.Font = display->Image.Font;
    // The previous picture is kept only when a fade mode is set, an image exists and no rebuild is
    // pending. After a rebuild the old curves would no longer match the scales.
    if (TdsAcq.RebuildRequest == 0 && c.SlowFadeImage > 0 && !display->Image.Image.isNull()) {
        off.Image = display->Image.Image.convertToFormat(QImage::Format_RGB32);
        const int32_t divisor = FadeDivisor(c.SlowFadeImage);
        if (divisor > 0) {
            uint8_t r = 0, g = 0, b = 0;
            GRAF_SplitRGB(static_cast<uint32_t>(c.BkgndColor), &r, &g, &b);
            GRAF_FadeBitmap(&off.Image, divisor, r, g, b);
        }
    } else {
        PLOT_ClearDiagram(&off, &d);
    }
    // Legend, scales, grid and marks are drawn in both cases, because the fading has dimmed those
    // of the previous picture as well.
    PLOT_DrawLegend(&off, &d);
    PLOT_DrawDiagramScales(&off, &d);
    if (d.iGridFromScales != 0) PLOT_DrawScaleGrid(&off, &d, 0);
    DrawTriggerMarks(&off, d);

    const CPlotSampleArray& array = TdsAcq.Sweep[sweep];
    count = std::min(count, array.Points() - start);
    if (array.Points() > 0 && count > 0) {
        if (TDS_HasTimeAxis(c.Mode)) {
            // Converts the plot width into samples: 800 pixels at 200 percent are 2 pixels per
            // sample and so 400 samples. The limit afterwards keeps the curve from reading past
            // the end of the array.
            d.dblPixelsPerSample = c.HorzScalePercent * 0.01;
            int32_t n = plotWidth;
            if (d.dblPixelsPerSample > 0.0) n = static_cast<int32_t>(std::lround(plotWidth / d.dblPixelsPerSample));
            if (n <= 0) n = plotWidth;
            n = std::min(n, array.Points() - start);
            PLOT_DrawCurves(&off, &d, &array, n, start, 0, 0.0);
        } else {
            DrawXyFigure(display, &off, array, count, start);
        }
    }
    display->Image.Image = off.Image;
    TdsAcq.RedrawRequest = 0;
}

void TDS_ClearPersistence(T_TdsDisplay* display)
{
    // The pending rebuild makes TDS_DrawPlot clear the background instead of fading it. That
    // function resets only RedrawRequest, so this flag stays set after the drawing.
    TdsAcq.RebuildRequest = 1;
    TDS_DrawPlot(display, TdsAcq.FrontSweep);
}

T_TdsHit TDS_HitTest(const T_TdsDisplay* display, int32_t x, int32_t y)
{
    const T_PlotDiagram& d = display->Diagram;
    const T_TDScopeConfig& c = Cfg();
    T_TdsHit hit;
    // Row 0 and column 0 count as outside. The area is still worked out for an invalid point, so
    // callers that care have to check Valid themselves.
    hit.Valid = x >= 1 && x < display->Image.Width() && y >= 1 && y < display->Image.Height();
    const int32_t left = d.iCurveLeft, right = d.iCurveRight, top = d.iCurveTop[0], bottom = d.iCurveBottom[0];
    // Tested first, so everything below the plot is the time axis or a corner and never a vertical
    // scale.
    if (y > bottom) {
        hit.Area = (x < left || x > right) ? TDS_AREA_CORNER : TDS_AREA_TIME_AXIS;
    } else if (x < left) {
        hit.Area = TDS_AREA_LEFT_SCALE;
    } else if (x > right) {
        hit.Area = TDS_AREA_RIGHT_SCALE;
    } else {
        hit.Area = TDS_AREA_CURVES;
    }
    if (hit.Area == TDS_AREA_LEFT_SCALE || hit.Area == TDS_AREA_RIGHT_SCALE) {
        // The thirds are not equal: the outer two take a quarter of the height each and the middle
        // one half. With top 100 and bottom 500 the borders are 200 and 400. A point above the top
        // of the plot gets none of them.
        const int32_t q1 = (3 * top + bottom) / 4, q3 = (3 * bottom + top) / 4;
        if (y >= top && y <= q1) {
            hit.Third = TDS_THIRD_UPPER;
        } else if (y >= q1 && y <= q3) {
            hit.Third = TDS_THIRD_MIDDLE;
        } else if (y >= q3 && y <= bottom) {
            hit.Third = TDS_THIRD_LOWER;
        }
    }
    const int32_t dx = x - left;
    const double offset = c.HorzScalePercent > 0.0 ? std::round(dx * 100.0 / c.HorzScalePercent) : dx;
    const double index = offset + c.DispZoomedStart;
    // Time is set only for a position inside the samples written so far; left of the plot or
    // beyond them it keeps its initial value.
    if (dx >= 0 && index >= 0 && index < TdsAcq.SweepFill) hit.Time = index / Channel1Rate();
    hit.Value = PLOT_YToValue(&d, 0, PLOT_DiagramOfChannel(&d, 0), y);
    return hit;
}

std::string TDS_CursorReadout(const T_TdsDisplay* display, int32_t x, int32_t y)
{
    const T_TDScopeConfig& c = Cfg();
    const int32_t dx = x - display->Diagram.iCurveLeft;
    std::string text = "X:" + std::to_string(dx) + " Y:" + std::to_string(y);
    const double offset = c.HorzScalePercent > 0.0 ? std::round(dx * 100.0 / c.HorzScalePercent) : dx;
    const double index = offset + c.DispZoomedStart;
    // Away from the samples the readout consists of the pixel coordinates alone.
    if (dx < 0 || index < 0 || index >= TdsAcq.SweepFill) return text;
    char time[80];
    UTL_FormatValueWithUnit(time, sizeof time, 262, 18, index / Channel1Rate());
    text += std::string("  T:") + time + "  ";
    const CPlotSampleArray& front = TdsAcq.Sweep[TdsAcq.FrontSweep];
    for (int k = 0; k < 2 && k < c.NrOfChannels; ++k) {
        const T_PlotChannelSample* cell = front.Cell(static_cast<int32_t>(index), k);
        text += " Ch" + std::to_string(k + 1) + ":" + FormatReadoutValue(cell != nullptr ? cell->dblAvg : 0.0);
    }
    return text;
}

// The windows do not overlap and exclude their ends, and a value between them passes unchanged.
// Zooming out from 100 therefore gives 75, which stays, and then 56.25, which becomes 50.
double TDS_SnapZoomPercent(double x)
{
    struct Window { double low, high, snap; };
    static constexpr Window kWindows[] = {
        {1600, 2400, 2000}, {800, 1200, 1000}, {400, 600, 500}, {250, 350, 300}, {160, 240, 200}, {80, 120, 100},
        {40, 60, 50}, {15, 25, 20}, {8, 12, 10}, {4, 6, 5}, {1.5, 2.5, 2}, {0.8, 1.2, 1},
    };
    for (const Window& w : kWindows) {
        if (x > w.low && x < w.high) return w.snap;
    }
    return x;
}

// Areas other than the right scale also give input 0, so callers test the area before they change
// a limit.
int32_t TDS_AxisAreaToChannel(int32_t area) { return area == TDS_AREA_RIGHT_SCALE ? 1 : 0; }

// Zooms to the selection, or doubles the scale around the left edge without one. A selection 200
// pixels wide that begins 100 pixels into an 800-pixel plot gives a factor of 4: from 100 percent
// to 400, with the start moved on by 100 samples.
void TDS_ZoomIn(T_TdsDisplay* display)
{
    T_TDScopeConfig& c = Cfg();
    const T_PlotDiagram& d = display->Diagram;
    const double fit = TDS_GetFitZoomPercent();
    const int32_t plotWidth = PlotWidth(d);
    double factor = 2.0;
    int32_t anchor = d.iCurveLeft;
    // TDS_PlotMouseUp sorts the ends, but one still being dragged to the left has them reversed.
    // The comparison skips that case and also an empty selection, which would divide by zero.
    if (display->SelectionVisible && display->SelEndX > display->SelStartX && plotWidth >= 21) {
        factor = static_cast<double>(plotWidth) / (display->SelEndX - display->SelStartX);
        anchor = display->SelStartX;
    }
    const double current = std::max(c.HorzScalePercent, fit);
    const double zoom = std::min(std::max(current * factor, fit), TDS_MAX_ZOOM_PERCENT);
    const int64_t visible = std::llround(plotWidth * 100.0 / zoom);
    // The selection was made in the old view, so its pixels are converted with the old scale. The
    // last possible start below uses the number of samples visible at the new one.
    const int64_t start = std::llround((anchor - d.iCurveLeft) * 100.0 / current) + c.DispZoomedStart;
    const int64_t last = std::max<int64_t>(TDS_GetBufferLength() - visible, 0);
    c.DispZoomedStart = static_cast<int32_t>(std::clamp<int64_t>(start, 0, last));
    c.HorzScalePercent = zoom;
    ZoomDone(display);
}

// Goes to three quarters of the scale, snapped to a round value, but not below the scale that fits
// the whole buffer. The left edge stays where it is unless the new view would run past the end.
void TDS_ZoomOut(T_TdsDisplay* display)
{
    T_TDScopeConfig& c = Cfg();
    const double fit = TDS_GetFitZoomPercent();
    c.HorzScalePercent = std::min(std::max(TDS_SnapZoomPercent(c.HorzScalePercent * 0.75), fit), TDS_MAX_ZOOM_PERCENT);
    c.DispZoomedStart = ClampStart(c.DispZoomedStart);
    ZoomDone(display);
}

void TDS_ResetZoom(T_TdsDisplay* display)
{
    Cfg().HorzScalePercent = 100.0;
    Cfg().DispZoomedStart = 0;
    ZoomDone(display);
}

void TDS_ScrollLeft(T_TdsDisplay* display)
{
    // Moves by nine tenths of the screen, so a tenth of the old view remains for orientation: 800
    // visible samples scroll by 720.
    Cfg().DispZoomedStart = ClampStart(static_cast<int64_t>(Cfg().DispZoomedStart) - TDS_GetScreenSampleCount() * 9 / 10);
    ZoomDone(display);
}

void TDS_ScrollRight(T_TdsDisplay* display)
{
    Cfg().DispZoomedStart = ClampStart(static_cast<int64_t>(Cfg().DispZoomedStart) + TDS_GetScreenSampleCount() * 9 / 10);
    ZoomDone(display);
}

void TDS_ScrollToTrigger(T_TdsDisplay* display)
{
    Cfg().DispZoomedStart = TDS_GetTriggerScrollStart();
    ZoomDone(display);
}

T_TdsZoomControls TDS_ZoomControlStates(const T_TdsDisplay* display)
{
    const T_TDScopeConfig& c = Cfg();
    T_TdsZoomControls z{};
    // The menu item needs a selection, while the button also works without one as long as the
    // scale is below its maximum.
    z.ZoomInMenu = display->SelectionVisible;
    z.ZoomInButton = z.ZoomInMenu || c.HorzScalePercent < TDS_MAX_ZOOM_PERCENT;
    z.ZoomOut = c.HorzScalePercent > TDS_GetFitZoomPercent();
    char caption[80];
    std::snprintf(caption, sizeof caption, "Zoom out (currently at %.1f %%)", c.HorzScalePercent);
    z.ZoomOutCaption = caption;
    // The exact comparison works because TDS_ResetZoom stores exactly 100.
    z.Reset = c.HorzScalePercent != 100.0;
    z.ScrollLeft = c.DispZoomedStart > 0;
    z.ScrollRight = TDS_GetMaxScrollStart() > c.DispZoomedStart;
    z.ScrollToTrigger = TDS_GetTriggerScrollStart() != c.DispZoomedStart;
    return z;
}

// Stores the start position and limits as they are at the press. The moves that follow compute
// from these values instead of adding small steps, so rounding errors do not build up.
void TDS_PlotMouseDown(T_TdsDisplay* display, int32_t x, int32_t y)
{
    display->SelectionVisible = false;
    display->Pressed = true;
    display->Moved = false;
    display->PressX = x;
    display->PressY = y;
    display->PressStart = Cfg().DispZoomedStart;
    const T_TdsHit hit = TDS_HitTest(display, x, y);
    display->PressArea = hit.Area;
    display->PressThird = hit.Third;
    const int32_t input = TDS_AxisAreaToChannel(hit.Area);
    display->PressMin = LimitOf(input, false);
    display->PressMax = LimitOf(input, true);
}

void TDS_PlotMouseMove(T_TdsDisplay* display, int32_t x, int32_t y, bool leftButton)
{
    if (!leftButton || !display->Pressed) return;
    T_TDScopeConfig& c = Cfg();
    switch (display->PressArea) {
        case TDS_AREA_CURVES:
            // Once shown, the selection follows the pointer even back to the press point; before
            // that, a click without movement does not create one.
            if (x != display->PressX || y != display->PressY || display->SelectionVisible) {
                display->Moved = true;
                display->SelStartX = display->PressX;
                display->SelStartY = display->PressY;
                display->SelEndX = x;
                display->SelEndY = y;
                display->SelectionVisible = true;
            }
            return;
        case TDS_AREA_TIME_AXIS: {
            // Dragging to the right brings earlier samples into view, hence the reversed
            // difference: 50 pixels to the right at 200 percent move the start back by 25 samples.
            double dx = display->PressX - x;
            if (c.HorzScalePercent > 0.001) dx = std::round(dx * 100.0 / c.HorzScalePercent);
            const int32_t start = ClampStart(display->PressStart + static_cast<int64_t>(dx));
            if (start != c.DispZoomedStart) {
                c.DispZoomedStart = start;
                DiagramMoved(display);
            }
            return;
        }
        case TDS_AREA_LEFT_SCALE:
        case TDS_AREA_RIGHT_SCALE: {
            const int32_t input = TDS_AxisAreaToChannel(display->PressArea);
            display->ChannelPageRequest = input;
            const double range = LimitOf(input, true) - LimitOf(input, false);
            const int32_t height = PlotHeight(display->Diagram);
            // An empty or reversed range has no usable step per pixel, and a plot without height
            // would divide by zero.
            if (!(range > 0.0) || height <= 0) return;
            // Raising both limits moves the curve down, so it follows the pointer: in the middle
            // part, 40 pixels down on a height of 400 and a range of 200 add 20 to each limit. The
            // upper and lower parts move one limit and so change the range.
            const double dv = static_cast<double>(y - display->PressY) / height * range;
            const int32_t third = display->PressThird;
            if (third == TDS_THIRD_UPPER || third == TDS_THIRD_MIDDLE) LimitOf(input, true) = display->PressMax + dv;
            if (third == TDS_THIRD_LOWER || third == TDS_THIRD_MIDDLE) LimitOf(input, false) = display->PressMin + dv;
            DiagramMoved(display);
            return;
        }
        default: return;
    }
}

// Returns true when a selection remains. Its corners are sorted and limited to the plot area,
// which TDS_ZoomIn relies on when it divides by the width.
bool TDS_PlotMouseUp(T_TdsDisplay* display)
{
    display->Pressed = false;
    if (!display->SelectionVisible) return false;
    const T_PlotDiagram& d = display->Diagram;
    const int32_t x0 = std::clamp(std::min(display->SelStartX, display->SelEndX), d.iCurveLeft, d.iCurveRight);
    const int32_t x1 = std::clamp(std::max(display->SelStartX, display->SelEndX), d.iCurveLeft, d.iCurveRight);
    const int32_t y0 = std::clamp(std::min(display->SelStartY, display->SelEndY), d.iCurveTop[0], d.iCurveBottom[0]);
    const int32_t y1 = std::clamp(std::max(display->SelStartY, display->SelEndY), d.iCurveTop[0], d.iCurveBottom[0]);
    display->SelStartX = x0;
    display->SelEndX = x1;
    display->SelStartY = y0;
    display->SelEndY = y1;
    display->ZoomControlsRequest = 1;
    return true;
}

bool TDS_PlotMouseWheel(T_TdsDisplay* display, int32_t x, int32_t y, int32_t delta)
{
    if (UConfig.UseMousewheelToZoomOrScroll == 0) return false;
    const T_TdsHit hit = TDS_HitTest(display, x, y);
    if (!hit.Valid) return false;
    T_TDScopeConfig& c = Cfg();
    const int32_t input = TDS_AxisAreaToChannel(hit.Area);
    // A tenth of the range is added to both limits, so limits of 0 and 100 become 10 and 110 and
    // the range keeps its size.
    double step = 0.1 * (LimitOf(input, true) - LimitOf(input, false));
    double timeStep = 0.1 * TDS_GetScreenSampleCount();
    if (delta < 0) {
        step = -step;
        timeStep = -timeStep;
    }
    if (hit.Area == TDS_AREA_LEFT_SCALE || hit.Area == TDS_AREA_RIGHT_SCALE) {
        LimitOf(input, false) += step;
        LimitOf(input, true) += step;
    } else if (hit.Area == TDS_AREA_TIME_AXIS) {
        c.DispZoomedStart = ClampStart(static_cast<int64_t>(c.DispZoomedStart) + std::llround(timeStep));
    }
    // Also runs for the vertical scales and the curve area, where it only brings a start that has
    // become too large back into range.
    c.DispZoomedStart = ClampStart(c.DispZoomedStart);
    DiagramMoved(display);
    return true;
}

void TDS_DrawOverview(TBitmap* strip)
{
    const int32_t w = strip->Width(), h = strip->Height();
    if (w <= 0 || h <= 0) return;
    strip->BrushColor = 0xC0C0C0;
    strip->FillRect(0, 0, w, h);
    int32_t x1 = 0, x2 = 0;
    OverviewBar(w, &x1, &x2);
    strip->BrushColor = 0xFFFFFF;
    // x2 is the last column of the bar, hence the plus one. The strip's grey border stays visible
    // around it even when the bar spans everything.
    strip->FillRect(x1, 2, x2 + 1, h - 1);
    if (Cfg().TriggerMode == CFG_TDS_TRIGGER_OFF) return;
    // The mark's place follows from the pre-trigger share of the buffer: 25 percent on a strip 202
    // pixels wide gives column 51. The limits hold a percentage outside 0 to 100 at the edge.
    const int64_t x = std::clamp<int64_t>(static_cast<int64_t>(w - 2) * Cfg().PretriggerPercent / 100 + 1, 1, w - 1);
    strip->Pen.Color = 0x0000FF;
    // The lines get longer upwards from the bottom row, which forms a small triangle pointing
    // down.
    for (int32_t k = 0; k <= 3; ++k) {
        strip->Line(static_cast<int32_t>(x) - k, h - 1 - k, static_cast<int32_t>(x) + k, h - 1 - k);
    }
}

void TDS_OverviewMouse(T_TdsDisplay* display, int32_t stripWidth, int32_t action, int32_t x)
{
    const int32_t n = TDS_GetBufferLength();
    const int32_t visible = VisibleSamples(TdsAcq.PlotWidth);
    // An offset of -1 means that no drag is running. It is also set when the strip is too narrow
    // or the whole buffer is visible, so a drag ends if the view changes that way under it.
    if (stripWidth < 11 || n - visible < 1 || action == TDS_MOUSE_RELEASE) {
        display->OverviewDragOffset = -1;
        return;
    }
    if (action == TDS_MOUSE_PRESS) {
        int32_t x1 = 0, x2 = 0;
        OverviewBar(stripWidth, &x1, &x2);
        if (x >= x1 && x <= x2) {
            // Remembers where the bar was grabbed, so it does not jump to the pointer at the first
            // move.
            display->OverviewDragOffset = x - x1;
            return;
        }
        // A press beside the bar moves its left edge to the pointer at once, and following moves
        // drag it from there.
        display->OverviewDragOffset = 0;
    } else {
        if (display->OverviewDragOffset < 0) return;
        x -= display->OverviewDragOffset;
    }
    // Maps the strip position to a sample: column 50 of 200 in a buffer of 10000 gives 2500. The
    // product is formed in 64 bits because a long buffer times a wide strip can exceed 32.
    const int32_t start = ClampStart(static_cast<int64_t>(x) * n / stripWidth);
    if (start != Cfg().DispZoomedStart) {
        Cfg().DispZoomedStart = start;
        DiagramMoved(display);
    }
}
