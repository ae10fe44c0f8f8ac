// Text drawn at any angle (axis captions, waterfall and time-grid labels) and the text colour
// that stays readable on a coloured background.
#pragma once

#include <cstdint>

class QPainter;

#include "util/bitmap_canvas.h"

// A font described apart from a canvas: face name (the first 31 characters are used), the
// height as the font system takes it (negative: character height in pixels, positive: cell
// height), a field not read here, and style bits (1 bold, 2 italic, 4 underline).
struct T_GRAF_FontDescription {
    char szFaceName[44];
    int32_t iHeight;
    int32_t iReserved;
    int32_t iStyle;
};

// Draws the text with its first cell's top left corner at (x, y), turned counter-clockwise
// by the angle in degrees (90 reads upwards). Tabs advance to the next multiple of 8 "M"
// widths, a line feed (CR after it skipped) starts a new line one text height further along
// the line direction's normal; other control characters are skipped. Without a font
// description the canvas's font is used. Colour and background are the canvas's.
void GRAF_TextOutRotated(TBitmap* canvas, const char* text,
                         const T_GRAF_FontDescription* font, int32_t x, int32_t y,
                         double angle);

// The same on a painter: its font (or the description's), its pen colour and, in opaque
// background mode, its background brush behind each run of text.
void GRAF_TextOutRotated(QPainter* painter, const char* text,
                         const T_GRAF_FontDescription* font, int32_t x, int32_t y,
                         double angle);

// Black when red + green + blue exceed 254, else white.
uint32_t GRAF_ContrastTextColor(uint32_t color);
