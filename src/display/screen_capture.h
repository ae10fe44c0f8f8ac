// A screen capture composed from the display's own bitmaps (no screen grab): the waterfall,
// the frequency scale with the marker glyphs and the spectrum graph at their places inside the
// display panel, with the info text, compass and colour-legend boxes in a chosen corner.
#pragma once

#include <cstdint>

#include "config/action_settings.h"

class QImage;

// Composes the capture into the target, which takes the panel's size. 1, or 0 when the
// display has no panel to capture (no main window).
int SPECDISP_ComposeCapture(const T_ScreenCaptureConfig* capture, QImage* target);

// Info box, compass and legend (of the section) in the capture settings' corner and stacking.
void SPECDISP_DrawCaptureOverlays(int legendSection, const T_ScreenCaptureConfig* capture,
                                  QImage* bitmap);

// The top left corner of a box of w x h in the corner (0 left top, 1 left bottom, 2 right
// top, 3 right bottom) of a bitmap of W x H, 4 pixels from the edges.
void SPECDISP_PlaceOverlay(int corner, int32_t W, int32_t H, int32_t w, int32_t h, int32_t* x,
                           int32_t* y);

// A rectangle as left, top, right, bottom (right and bottom excluded).
struct T_CaptureBox {
    int32_t left, top, right, bottom;
};

// The info lines evaluated as string expressions, one under the other, in their corner;
// with info overlay 1 on a framed white box. The box's rectangle goes to `box` (may be null).
void SPECDISP_DrawInfoTextBox(const T_ScreenCaptureConfig* capture, QImage* bitmap,
                              T_CaptureBox* box);

// The direction finder's compass in a box of size s at (x, y); the box's right edge, or x when
// nothing was drawn.
int32_t SPECDISP_DrawCompassBox(QImage* bitmap, int32_t size, int32_t x, int32_t y);

// The colour legend of a section of display 0 in a box of 100 x 40 at (x, y); the box's right
// edge, or x when nothing was drawn.
int32_t SPECDISP_DrawLegendBox(int section, QImage* bitmap, int32_t x, int32_t y);
