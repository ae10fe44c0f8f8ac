// The curves of a plot diagram drawn from plot samples: each sample one column (or one step
// of the diagram's pixels per sample), each channel's minimum, maximum and average as dots or
// connected lines in the channel's colour. The diagram remembers where each curve stopped, so
// that successive calls continue the same lines. Also XY plots (one channel against another)
// with a ring of screen points that is painted over again later. Main thread only.
#pragma once

#include <cstdint>

#include "instruments/plot_records.h"
#include "instruments/plot_sample_array.h"
#include "util/bitmap_canvas.h"

// A ring of screen points for XY trails; the writer overwrites without looking at the tail.
struct T_PlotPoint {
    int32_t x;
    int32_t y;
};
struct T_PlotPointBuffer {
    int32_t iHead;      // next slot to write
    int32_t iTail;      // next slot to read
    int32_t iCapacity;
    T_PlotPoint* pPoints;  // "PlotPts"
};

// Value slots of a channel's last point (T_PlotDiagram::iLastY[3 * channel + slot]).
inline constexpr int32_t PLOT_SLOT_MIN = 0;
inline constexpr int32_t PLOT_SLOT_MAX = 1;
inline constexpr int32_t PLOT_SLOT_AVG = 2;

// The next point of every curve starts without a connecting line.
void PLOT_RestartCurves(T_PlotDiagram* diagram);
// n successive points of the array from `firstPoint` (wrapping at ringSize; 0 or less means
// firstPoint + n) for every channel, starting xStart pixels right of the curve area's left.
void PLOT_DrawCurves(TBitmap* bitmap, T_PlotDiagram* diagram, const CPlotSampleArray* array,
                     int32_t n, int32_t firstPoint, int32_t ringSize, double xStart);
// A line from the curve's last point (unless noLine) and the point itself; remembered.
void PLOT_DrawPoint(TBitmap* bitmap, T_PlotDiagram* diagram, bool noLine, int32_t x, int32_t y,
                    int32_t channel, int32_t slot);
// The x of a value on the channel's display range across the curve area.
int32_t PLOT_XYValueToX(const T_PlotDiagram* diagram, int32_t channel, double value);
void PLOT_DrawXY(TBitmap* bitmap, T_PlotDiagram* diagram, const CPlotSampleArray* array,
                 int32_t channelX, int32_t channelY, int32_t n, int32_t firstPoint, int32_t ringSize,
                 T_PlotPointBuffer* points);
// Paints the oldest `count` points of a trail in the background colour (mode 3 lines, 1
// pixels) and consumes them. Returns the number consumed.
int32_t PLOT_EraseTrail(TBitmap* bitmap, const T_PlotDiagram* diagram, int32_t mode, int32_t count,
                        T_PlotPointBuffer* points);
bool PLOT_AllocPointBuffer(T_PlotPointBuffer* points, int32_t n);
void PLOT_FreePointBuffer(T_PlotPointBuffer* points);
int32_t PLOT_PointBufferCount(const T_PlotPointBuffer* points);

// Milliseconds the last PLOT_DrawCurves took (a diagnostic figure).
double PLOT_LastCurveDrawTimeMs();
