// Editing a 256-entry colour palette with the mouse: the picture of its red, green and blue
// curves (three columns per entry above a strip of the entries' colours), the mouse position
// read as entry and value, and setting entries one by one or along a line. The editor window
// belongs to the window layer, which installs its entry here at start.
#pragma once

#include <cstdint>

#include "util/graphics.h"

class QImage;

// The picture's size as the editor shows it: three columns per entry, 256 value rows and the
// colour strip.
constexpr int PALEDIT_IMAGE_WIDTH = 768;
constexpr int PALEDIT_IMAGE_HEIGHT = 275;

// Which of red, green and blue the mouse edits.
struct T_PaletteEditChannels {
    bool Red, Green, Blue;
};

// A grey ramp: entry i = (i, i, i).
void PALEDIT_InitGreyRamp(T_LogPalette* palette);

// Draws entries i1..i2 (clamped to 0..255) into the image (32-bit): black above, each
// component a vertical line up from the baseline by its value, the entries' colours below.
void PALEDIT_DrawEntries(QImage* image, const T_LogPalette& palette, int i1, int i2);

// Mouse position to entry (x / 3 within 0..255) and value (255 - y within 0..255).
int PALEDIT_EntryAt(int x);
int PALEDIT_ValueAt(int y);

// Writes the value into the chosen components of one entry; false when the index or value lies
// outside 0..255 or nothing changed.
bool PALEDIT_SetEntry(T_LogPalette* palette, T_PaletteEditChannels channels, int index, int value);

// Sets the entries between two points along a straight line (integer steps, the same from
// either end); false when nothing changed.
bool PALEDIT_DrawLine(T_LogPalette* palette, T_PaletteEditChannels channels, int i1, int a, int i2, int b);

// The editor window's entry: edits *palette modally, true when the user kept the edit with OK.
using T_PaletteEditorEntry = bool (*)(T_LogPalette* palette);
void PALEDIT_SetEditorEntry(T_PaletteEditorEntry entry);
// Edits a copy of the palette in the editor window; true (and the palette changed) on OK.
// Without a window every edit is cancelled.
bool PALEDIT_EditPalette(T_LogPalette* palette);
