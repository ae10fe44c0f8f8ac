// A plot diagram: one or two curve areas stacked vertically, each with value scales left and
// right, a time scale below, an optional legend, grid lines and time markers. Lays out a
// T_PlotDiagram for a bitmap, draws everything but the curves, converts between values and
// pixels and tells what lies under the mouse. For a full redraw callers run, in this order:
// PLOT_LayoutDiagram, PLOT_ClearDiagram, PLOT_DrawLegend, PLOT_DrawDiagramScales, the grids,
// then the curves and markers column by column. Main thread only.
#pragma once

#include <cstdint>

#include "instruments/plot_records.h"
#include "util/bitmap_canvas.h"

// Regions of PLOT_HitTest.
inline constexpr int32_t PLOT_HIT_NONE = 0;
inline constexpr int32_t PLOT_HIT_CURVES = 1;
inline constexpr int32_t PLOT_HIT_LEFT_SCALE = 3;
inline constexpr int32_t PLOT_HIT_RIGHT_SCALE = 4;
inline constexpr int32_t PLOT_HIT_LEGEND = 5;

// Results of PLOT_DrawTimeMarkers.
inline constexpr int32_t PLOT_MARKER_NONE = 0;
inline constexpr int32_t PLOT_MARKER_SMALL = 1;
inline constexpr int32_t PLOT_MARKER_LARGE = 2;

// Returned by PLOT_YToValue where no value exists.
inline constexpr double PLOT_NO_VALUE = -9.99e11;

// 2 with split on, else 1.
int32_t PLOT_DiagramCount(const T_PlotDiagram* diagram);
// 1 when split is on and the channel is at or above the first lower channel, else 0.
int32_t PLOT_DiagramOfChannel(const T_PlotDiagram* diagram, int32_t channel);

// Every rectangle, curve area and scale pixel range for the bitmap's size.
void PLOT_LayoutDiagram(const TBitmap* bitmap, T_PlotDiagram* diagram);
// With out pointers: the legend size of diagram d. With null pointers: places the legend
// items of diagram d inside its legend area.
void PLOT_CalcLegendLayout(const TBitmap* bitmap, T_PlotDiagram* diagram, int32_t d,
                           int32_t* width, int32_t* height);
// Pixel width that vertical value scale `index` needs for its labels.
int32_t PLOT_ScaleWidth(const TBitmap* bitmap, const T_PlotDiagram* diagram, int32_t index);

// Background (and, in the debug layout view, the layout's rectangles in colours).
void PLOT_ClearDiagram(TBitmap* bitmap, const T_PlotDiagram* diagram);
void PLOT_DrawLegend(TBitmap* bitmap, const T_PlotDiagram* diagram);
// Time scales and value scales of each diagram, their steps stored in the diagram.
void PLOT_DrawDiagramScales(TBitmap* bitmap, T_PlotDiagram* diagram);
// Value scale `index` (0..3) with its channel's range; the result of PLOT_DrawScale.
int32_t PLOT_DrawValueScale(TBitmap* bitmap, T_PlotDiagram* diagram, int32_t index,
                            double* step);
// Horizontal grid lines for value scale d (0..3) across its curve area; with columns >= 0
// only the newest `columns` columns are touched. Returns 0 for d outside 0..3, else 1.
int32_t PLOT_DrawValueGrid(TBitmap* bitmap, const T_PlotDiagram* diagram, int32_t d,
                           int32_t columns, int32_t penType);
// Grid lines at the steps the last scale drawing produced.
void PLOT_DrawScaleGrid(TBitmap* bitmap, const T_PlotDiagram* diagram, int32_t d);

// A marker (and at large markers a time label) `columns` left of the right edge of the curve
// areas when the time crossed a marker interval boundary since the last marker.
int32_t PLOT_DrawTimeMarkers(TBitmap* bitmap, T_PlotDiagram* diagram, int32_t columns,
                             double unixTime);
// Returns 1, or 0 when the x lies left of 0.
int32_t PLOT_DrawTimeMarker(TBitmap* bitmap, const T_PlotDiagram* diagram, int32_t d,
                            int32_t columns, int32_t style);
// Returns 1 when a label was drawn.
int32_t PLOT_DrawTimeLabel(TBitmap* bitmap, const T_PlotDiagram* diagram, int32_t d,
                           int32_t columns, double unixTime);

int32_t PLOT_ValueToY(const T_PlotDiagram* diagram, int32_t channel, int32_t d, double value);
double PLOT_YToValue(const T_PlotDiagram* diagram, int32_t channel, int32_t d, int32_t y);
int32_t PLOT_SampleToX(const T_PlotDiagram* diagram, int32_t d, int32_t sampleIndex);

// What lies at (x, y) for channel k: a PLOT_HIT_... region with the channel, sample index
// and value found there (each out may be null).
int32_t PLOT_HitTest(const T_PlotDiagram* diagram, int32_t x, int32_t y, int32_t channel,
                     int32_t* foundChannel, int32_t* sampleIndex, double* value);
