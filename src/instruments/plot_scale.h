// One axis of a plot: set-up, value-to-pixel mapping, label text and drawing (axis line,
// ticks at 1-2-5 steps, labels that never overlap, caption).
#pragma once

#include <cstdint>

#include "instruments/plot_records.h"
#include "util/bitmap_canvas.h"

// Room of a label text, terminator included.
inline constexpr int32_t PLOT_LABEL_SIZE = 80;

// Clears the scale and sets it up: visible, channel 1, a horizontal pixel range left..right
// (callers of vertical scales set top and bottom), tick spacing 20, number format
// "##0.#####". A null font name is "Arial". Returns 1.
int32_t PLOT_InitScale(T_PlotScale* scale, int32_t type, int32_t left, int32_t top,
                       int32_t right, int32_t bottom, const char* fontName, int32_t fontSize,
                       double minimum, double maximum);

// The pixel of a value along the scale's pixel range; true when it lies within the range.
// A range that is not above 0 gives the pixel start and false.
bool PLOT_ValueToPixel(const T_PlotScale* scale, double value, int32_t* pixel);

// A label: with PLOT_SCALE_FLAG_VALUE_WITH_UNIT a value with SI prefix (and the unit when
// withUnit is set), else the number format (and the unit suffix when withUnit is set).
// `text` holds PLOT_LABEL_SIZE bytes.
void PLOT_FormatScaleValue(const T_PlotScale* scale, double value, bool withUnit, char* text);

// Draws the scale with the canvas's pen and font colours; `fill` first fills its rectangle
// with the brush colour. Returns 0 (step 0) when the scale is not visible, else 1; the label
// step (tick step of vertical scales) goes to *step when not null, 0 when none was found.
int32_t PLOT_DrawScale(TBitmap* bitmap, T_PlotScale* scale, bool fill, double* step);

// Layout debugging: with the colouring on, a filled scale takes the colour of its type.
void PLOT_SetScaleDebugColoring(bool on);
uint32_t PLOT_ScaleDebugColor(int32_t type);

// The canvas's font becomes the scale's font (the colour stays).
// True when v lies within a thousandth of a step of a whole multiple of a positive step: a
// tick that carries a label or a longer mark.
bool PLOT_IsNearMultiple(double v, double step);

void PLOT_SelectScaleFont(TBitmap* bitmap, const T_PlotScale* scale);
