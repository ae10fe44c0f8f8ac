// Small drawing helpers shared by the displays: the logical colour palette record of the
// waterfall palettes, text drawn at any angle, and the choice of a font family that exists on
// this machine. Drawing goes through a QPainter on a QImage (the canvas of a bitmap).
#pragma once

#include <cstdint>

class QFont;
class QPainter;

constexpr int GRAF_PALETTE_ENTRIES = 256;
constexpr uint16_t GRAF_PALETTE_VERSION = 0x300;

struct T_PaletteEntry {
    uint8_t peRed;
    uint8_t peGreen;
    uint8_t peBlue;
    uint8_t peFlags;
};
static_assert(sizeof(T_PaletteEntry) == 4);

// A logical palette with room for 256 entries; entry k is the colour of palette index k.
struct T_LogPalette {
    uint16_t palVersion;
    uint16_t palNumEntries;
    T_PaletteEntry palPalEntry[GRAF_PALETTE_ENTRIES];
};
static_assert(sizeof(T_LogPalette) == 4 + 4 * GRAF_PALETTE_ENTRIES);

constexpr int32_t GRAF_FONT_BOLD = 1;
constexpr int32_t GRAF_FONT_ITALIC = 2;
constexpr int32_t GRAF_FONT_UNDERLINE = 4;

// The family drawn when a named one is not installed: the install script provides it, so
// images come out the same on every machine.
constexpr const char* GRAF_FALLBACK_FONT_FAMILY = "DejaVu Sans";

// All entries 0, version 0x300, 256 entries.
void GRAF_InitPalette(T_LogPalette* palette);

// A font of the named family (the fallback family when that is not installed) at a point
// size (below 1 counts as 8) with the style bits.
QFont GRAF_MakeFont(const char* family, int32_t pointSize, int32_t styleBits);


class QFontMetrics;
class QImage;

// The name of a standard colour ("Black", "DkRed", ... "White"), else "#RRGGBB" of its red,
// green and blue. The text lives in one static buffer, valid until the next call.
const char* GRAF_ColorToName(uint32_t color);

// Bits 0-7, 8-15 and 16-23 of a colour value.
void GRAF_SplitRGB(uint32_t color, uint8_t* red, uint8_t* green, uint8_t* blue);

// The number of leading characters of the text that fit the width in pixels in the font: a
// guess from the mean character width, corrected one character at a time (at most 10 steps).
// Texts of at most one character give 0.
int32_t GRAF_CharsFittingWidth(const QFontMetrics& metrics, const char* text, int32_t width);

// Moves every pixel of a 24- or 32-bit image a step towards the colour: each channel by its
// distance divided by the divisor (truncated) plus one, never past the target. Other formats
// are left alone. Repeated calls give the afterglow of scopes.
void GRAF_FadeBitmap(QImage* bitmap, int32_t divisor, uint8_t red, uint8_t green, uint8_t blue);
