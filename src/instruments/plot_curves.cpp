// Curves, points and XY trails of a plot diagram.
#include "instruments/plot_curves.h"

#include <algorithm>
#include <chrono>

#include "instruments/graph_renderer.h"
#include "instruments/plot_diagram.h"
#include "util/memory.h"

namespace {

// Written at the end of PLOT_DrawCurves. A call that returns early on a null argument leaves the
// previous figure in place.
double g_lastDrawTimeMs = 0.0;

void UseChannelPen(TBitmap* bitmap, const T_PlotChannelDisplay& ch, int32_t width)
{
    bitmap->Pen.Color = ch.dwColor;
    bitmap->Pen.Width = std::max(1, width);
    bitmap->Pen.Style = CANVAS_PEN_SOLID;
}

}  // namespace

double PLOT_LastCurveDrawTimeMs()
{
    return g_lastDrawTimeMs;
}

void PLOT_RestartCurves(T_PlotDiagram* diagram)
{
    if (diagram != nullptr) diagram->iRestart = 1;
}

// iLastX has one entry per channel, shared by its three slots, while iLastY has one per slot:
// channel 2 with slot 2 uses entry 8. Both are updated even with noLine, which is how a new curve
// gets the starting point for its next line.
void PLOT_DrawPoint(TBitmap* bitmap, T_PlotDiagram* diagram, bool noLine, int32_t x, int32_t y,
                    int32_t channel, int32_t slot)
{
    if (bitmap == nullptr || diagram == nullptr || channel < 0 || channel >= PLOT_MAX_CHANNELS || slot < 0 ||
        slot > 2) {
        return;
    }
    const T_PlotChannelDisplay& ch = diagram->Channel[channel];
    int32_t& lastY = diagram->iLastY[3 * channel + slot];
    if (!noLine) {
        UseChannelPen(bitmap, ch, ch.iPenWidth);
        bitmap->Line(diagram->iLastX[channel], lastY, x, y);
    }
    bitmap->SetPixel(x, y, ch.dwColor);
    diagram->iLastX[channel] = x;
    lastY = y;
}

// Each channel is a separate pass over the same n samples, with x kept as a double so that
// fractional steps add up. Below one pixel per sample, the samples of a column are merged into one
// vertical line; from one pixel upwards, each sample is drawn by the channel's graph style.
void PLOT_DrawCurves(TBitmap* bitmap, T_PlotDiagram* diagram, const CPlotSampleArray* array,
                     int32_t n, int32_t firstPoint, int32_t ringSize, double xStart)
{
    if (bitmap == nullptr || diagram == nullptr || array == nullptr) return;
    const auto started = std::chrono::steady_clock::now();
    if (ringSize <= 0) ringSize = firstPoint + n;
    // A start at the left edge begins a new sweep, so no line may come over from the old one.
    if (xStart <= 0.1) diagram->iRestart = 1;
    // Entry 0 stands for all channels, because the end of each call stores one position in every
    // entry. It is copied here because PLOT_DrawPoint changes iLastX while the channels are being
    // drawn.
    const int32_t xPrevStart = diagram->iLastX[0];
    const double pps = diagram->dblPixelsPerSample;
    const int32_t channels = std::clamp(diagram->iChannelCount, 0, PLOT_MAX_CHANNELS);
    bool drawn = false;
    int32_t finalX = xPrevStart;
    for (int32_t c = 0; c < channels; ++c) {
        bool noLine[2] = {diagram->iRestart != 0, diagram->iRestart != 0};
        const int32_t d = PLOT_DiagramOfChannel(diagram, c);
        const T_PlotRect& area = diagram->Rect[PLOT_RECT_CURVES + d];
        double xf = area.left + xStart;
        int32_t x = PLOT_TruncToInt(xf);
        if (x > area.right) continue;
        int32_t xPrev = xPrevStart;
        // Starting left of where the last call stopped would otherwise draw a connecting line
        // backwards across the area.
        if (x < xPrev) noLine[0] = noLine[1] = true;
        const T_PlotChannelDisplay& ch = diagram->Channel[c];
        if (ch.iValues == 0 || ch.iGraphStyle == PLOT_GRAPH_OFF) continue;
        UseChannelPen(bitmap, ch, 1);
        const bool showMin = (ch.iValues & PLOT_VALUE_MIN) != 0;
        const bool showMax = (ch.iValues & PLOT_VALUE_MAX) != 0;
        const bool showAvg = (ch.iValues & PLOT_VALUE_AVG) != 0;
        // The second modulo brings a negative start into the ring: firstPoint -3 in a ring of 100
        // gives row 97.
        int32_t point = ringSize > 0 ? ((firstPoint % ringSize) + ringSize) % ringSize : firstPoint;
        bool seen = false;  // a valid point of this call: the column range exists
        int32_t yMin = 0, yMax = 0, runMin = 0, runMax = 0;
        // Stops at the right edge even when samples remain. With left 50, right 60 and 2 pixels
        // per sample, the columns are 50, 52 and so on to 60, so six samples are used and x ends
        // at 62.
        for (int32_t i = 0; i < n && x <= area.right; ++i) {
            // Only this channel's cell is used, so only it is read.
            const T_PlotChannelSample* cell = array->Cell(point, c);
            if (ringSize > 0) point = (point + 1) % ringSize;
            // An invalid or absent cell draws nothing but still advances x below, so later samples
            // keep their place on the time axis. The next valid point is joined to the last one
            // across the gap.
            if (cell != nullptr && cell->iValid == 1) {
                const int32_t yAvg = PLOT_ValueToY(diagram, c, d, cell->dblAvg);
                // A value that is not shown is replaced by the average, so it cannot widen the
                // column's range.
                yMin = showMin ? PLOT_ValueToY(diagram, c, d, cell->dblMin) : yAvg;
                yMax = showMax ? PLOT_ValueToY(diagram, c, d, cell->dblMax) : yAvg;
                if (!seen) {
                    runMin = yMin;
                    runMax = yMax;
                } else {
                    if (x <= xPrev + 1) {
                        runMin = std::min({runMin, yMin, yMax});
                        runMax = std::max({runMax, yMin, yMax});
                    }
                    // A column is painted once a valid sample lands in another one. At 0.25 pixels
                    // per sample from x 10, four samples fall in column 10 and the fifth, at 11,
                    // triggers its line. That fifth sample has already been merged into the range
                    // above, so the line reaches its height and the columns join up.
                    if (x != xPrev && pps < 1.0) {
                        // Several samples shared the previous column: one vertical line over
                        // their range.
                        UseChannelPen(bitmap, ch, 1);
                        // Equal ends mean a flat column with the new sample on the same row, so a
                        // line across to x is drawn instead of a vertical one without length.
                        if (runMin != runMax) bitmap->Line(xPrev, runMin, xPrev, runMax);
                        else bitmap->Line(xPrev, runMin, x, yMin);
                        runMin = yMin;
                        runMax = yMax;
                    }
                }
                // Here each sample has a column of its own, so no range needs collecting.
                if (pps >= 1.0) {
                    const bool nl = noLine[d];
                    switch (ch.iGraphStyle) {
                    case PLOT_GRAPH_DOTS:
                        if (showMin) bitmap->SetPixel(x, yMin, ch.dwColor);
                        if (showMax) bitmap->SetPixel(x, yMax, ch.dwColor);
                        if (showAvg) bitmap->SetPixel(x, yAvg, ch.dwColor);
                        break;
                    // A lone minimum or maximum is drawn as a connected line; otherwise the
                    // extremes are dots and the average is the line. One line at most is drawn, so
                    // the average slot serves for all three cases.
                    case PLOT_GRAPH_MIXED:
                        if (ch.iValues == PLOT_VALUE_MIN) {
                            PLOT_DrawPoint(bitmap, diagram, nl, x, yMin, c, PLOT_SLOT_AVG);
                        } else if (ch.iValues == PLOT_VALUE_MAX) {
                            PLOT_DrawPoint(bitmap, diagram, nl, x, yMax, c, PLOT_SLOT_AVG);
                        } else {
                            if (showMin) bitmap->SetPixel(x, yMin, ch.dwColor);
                            if (showMax) bitmap->SetPixel(x, yMax, ch.dwColor);
                            if (showAvg) PLOT_DrawPoint(bitmap, diagram, nl, x, yAvg, c, PLOT_SLOT_AVG);
                        }
                        break;
                    case PLOT_GRAPH_LINES:
                        if (showMin) PLOT_DrawPoint(bitmap, diagram, nl, x, yMin, c, PLOT_SLOT_MIN);
                        if (showMax) PLOT_DrawPoint(bitmap, diagram, nl, x, yMax, c, PLOT_SLOT_MAX);
                        if (showAvg) PLOT_DrawPoint(bitmap, diagram, nl, x, yAvg, c, PLOT_SLOT_AVG);
                        break;
                    default:
                        break;
                    }
                }
                drawn = true;
                seen = true;
            }
            if (drawn) noLine[d] = false;
            xf += pps;
            xPrev = x;
            x = PLOT_TruncToInt(xf);
            // Also puts the range in order after it was set straight from one sample: yMin 80 and
            // yMax 20 give runMin 20 and runMax 80, whichever way the scale runs.
            if (seen) {
                runMin = std::min({runMin, yMin, yMax});
                runMax = std::max({runMax, yMin, yMax});
            }
        }
        finalX = x;
    }
    for (int32_t c = 0; c < PLOT_MAX_CHANNELS; ++c) diagram->iLastX[c] = finalX;
    // A call that met no valid sample keeps the restart pending for the next one.
    if (drawn) diagram->iRestart = 0;
    g_lastDrawTimeMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

int32_t PLOT_XYValueToX(const T_PlotDiagram* diagram, int32_t channel, double value)
{
    if (diagram == nullptr || channel < 0 || channel >= PLOT_MAX_CHANNELS || channel >= diagram->iChannelCount)
        return 0;
    const double mn = diagram->Channel[channel].dblDisplayMin;
    const double mx = diagram->Channel[channel].dblDisplayMax;
    // Written as a negation so that a NaN limit is rejected along with an empty or reversed range.
    if (!(mx > mn)) return 0;
    double f = (value - mn) / (mx - mn);
    // Values outside the range stick to the edge of the curve area. With a range of 0 to 10 and an
    // area from 100 to 500, 2.5 gives x 200 and 12 gives 500.
    PLOT_LimitDouble(&f, 0.0, 1.0);
    return PLOT_TruncToInt((diagram->iCurveRight - diagram->iCurveLeft) * f + diagram->iCurveLeft);
}

void PLOT_DrawXY(TBitmap* bitmap, T_PlotDiagram* diagram, const CPlotSampleArray* array,
                 int32_t channelX, int32_t channelY, int32_t n, int32_t firstPoint, int32_t ringSize,
                 T_PlotPointBuffer* points)
{
    if (bitmap == nullptr || diagram == nullptr || array == nullptr || channelX < 0 || channelY < 0 ||
        channelX >= PLOT_MAX_CHANNELS || channelY >= PLOT_MAX_CHANNELS) {
        return;
    }
    bool noLine = diagram->iRestart != 0;
    if (ringSize < 1) ringSize = firstPoint + n;
    // The sample must be filled up to the higher of the two channels: channels 1 and 4 need 5.
    const int32_t nChannels = std::max(channelX, channelY) + 1;
    const T_PlotChannelDisplay& ch = diagram->Channel[channelX];
    bool drawn = false;
    int32_t point = firstPoint;
    T_PlotSample sample{};
    for (int32_t i = 0; i < n; ++i) {
        if (!array->GetSample(&sample, point, nChannels)) continue;
        if (ringSize > 0) point = (point + 1) % ringSize;
        if (sample.Channels[channelX].iValid != 1) continue;
        const int32_t x = PLOT_XYValueToX(diagram, channelX, sample.Channels[channelX].dblAvg);
        const int32_t y = PLOT_ValueToY(diagram, channelY, 0, sample.Channels[channelY].dblAvg);
        // The point is recorded whatever the graph style, even when nothing is drawn for it.
        if (points != nullptr && points->pPoints != nullptr && points->iCapacity > 0) {
            points->pPoints[points->iHead % points->iCapacity] = {x, y};
            points->iHead = (points->iHead + 1) % points->iCapacity;
        }
        if (ch.iGraphStyle == PLOT_GRAPH_DOTS || ch.iGraphStyle == PLOT_GRAPH_MIXED) {
            bitmap->SetPixel(x, y, ch.dwColor);
        } else if (ch.iGraphStyle == PLOT_GRAPH_LINES) {
            // The trail's last position is kept under the X channel's entries, in the minimum
            // slot.
            PLOT_DrawPoint(bitmap, diagram, noLine, x, y, channelX, PLOT_SLOT_MIN);
        }
        drawn = true;
        noLine = false;
    }
    if (drawn) diagram->iRestart = 0;
}

// The tail advances with each step, so repeated calls with a small count erase a trail gradually.
// Modes other than 1 and 3 consume nothing and return 0.
int32_t PLOT_EraseTrail(TBitmap* bitmap, const T_PlotDiagram* diagram, int32_t mode, int32_t count,
                        T_PlotPointBuffer* points)
{
    if (bitmap == nullptr || diagram == nullptr || points == nullptr || points->pPoints == nullptr ||
        points->iCapacity <= 0) {
        return 0;
    }
    // The debug layout view shows erased trails in the colour of scale 1.
    const uint32_t colour = diagram->iDebugLayout != 0 ? 0x003F4Fu : diagram->dwBackgroundColor;
    const int32_t cap = points->iCapacity;
    int32_t done = 0;
    if (mode == 3) {
        bitmap->Pen.Color = colour;
        bitmap->Pen.Width = 1;
        bitmap->Pen.Style = CANVAS_PEN_SOLID;
        int32_t i = points->iTail % cap;
        // A line needs the point after the tail: the slot at the head is not written yet.
        while (done < count && points->iTail != points->iHead && (i + 1) % cap != points->iHead) {
            const T_PlotPoint from = points->pPoints[i];
            i = (i + 1) % cap;
            points->iTail = i;
            bitmap->Line(from.x, from.y, points->pPoints[i].x, points->pPoints[i].y);
            ++done;
        }
    } else if (mode == 1) {
        while (done < count && points->iTail != points->iHead) {
            const int32_t i = points->iTail % cap;
            bitmap->SetPixel(points->pPoints[i].x, points->pPoints[i].y, colour);
            points->iTail = (i + 1) % cap;
            ++done;
        }
    }
    return done;
}

// Any block already held is not freed here, so release it first. On failure the capacity is 0,
// which PLOT_DrawXY and PLOT_EraseTrail check before touching the points.
bool PLOT_AllocPointBuffer(T_PlotPointBuffer* points, int32_t n)
{
    if (points == nullptr) return false;
    points->iHead = points->iTail = 0;
    // The limit keeps n * 8, the size of n points in bytes, from overflowing a 32-bit int.
    points->pPoints = n > 0 && n < (INT32_MAX - 64) / 8
                          ? static_cast<T_PlotPoint*>(UTL_NamedMalloc("PlotPts", n * 8))
                          : nullptr;
    points->iCapacity = points->pPoints != nullptr ? n : 0;
    return points->pPoints != nullptr;
}

void PLOT_FreePointBuffer(T_PlotPointBuffer* points)
{
    if (points == nullptr) return;
    if (points->pPoints != nullptr) UTL_free(points->pPoints);
    points->pPoints = nullptr;
    points->iCapacity = 0;
}

// A head behind the tail has wrapped: head 2 and tail 7 in a ring of 10 give -5 + 10 = 5. Equal
// indices count as empty, so the result stays below the capacity.
int32_t PLOT_PointBufferCount(const T_PlotPointBuffer* points)
{
    if (points == nullptr) return 0;
    int32_t n = points->iHead - points->iTail;
    if (n < 0) n += points->iCapacity;
    return n > 0 ? n : 0;
}
