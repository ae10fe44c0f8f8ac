// The graph renderer's basic operations: value clamps, axis steps from a 1-2-5 series,
// scrolling and filling parts of a bitmap, pen types, the defaults of a diagram, and the
// scale (axis) operations. Diagrams (plot_diagram.h) and the spectrum display build on them.
// Main thread only.
#pragma once

#include <cstdint>

#include "instruments/plot_records.h"
#include "util/bitmap_canvas.h"

// v below min becomes min, then v above max becomes max.
void PLOT_LimitInt(int32_t* v, int32_t min, int32_t max);
// v not at or above min (a NaN too) becomes min, then v above max becomes max.
void PLOT_LimitDouble(double* v, double min, double max);

// trunc(v) as a pixel coordinate: toward zero, saturated to the int range (a NaN gives 0),
// so that values far off a scale give a pixel far off it and never an undefined conversion.
int32_t PLOT_TruncToInt(double v);

// A 1-2-5 step of about a fifth of x: the grid step for a span x.
double PLOT_NiceStep(double x);

// Tick, middle and label steps (each out may be null) so that ticks are at least
// max(minSpacing, labelWidth) pixels apart over `spanPixels`. Returns the number of label
// steps in the range.
int32_t PLOT_CalcScaleSteps(double range, int32_t spanPixels, int32_t minSpacing,
                            int32_t labelWidth, double* tickStep, double* middleStep,
                            double* labelStep);

// Moves the rectangle's content n pixels to the left (n at most its width less one) and
// fills the freed strip at the right with the colour.
void PLOT_ScrollRectLeft(TBitmap* bitmap, const T_PlotRect* rect, int32_t n, uint32_t color);
// Moves the rectangle's content n pixels down and fills the freed strip at the top (a
// waterfall whose newest line is at the top). Nothing outside the rectangle changes.
void PLOT_ScrollRectUp(TBitmap* bitmap, const T_PlotRect* rect, int32_t n, uint32_t color);
// Fills the rectangle, right and bottom edges included; the brush is left as it was.
void PLOT_FillRect(TBitmap* bitmap, const T_PlotRect* rect, uint32_t color);

// 1, 4: width 1 solid; 2, 5, 6: width 2 solid; 3: width 1 dotted; others leave the pen.
void PLOT_SetPenType(TCanvasPen* pen, int32_t type);

// Every field of the diagram to its default; the eight scales in the font (null: "Arial")
// and size (negative: 8).
void PLOT_InitDiagram(T_PlotDiagram* diagram, const char* fontName, int32_t fontSize);
