// Colour palette files of the waterfall (".pal" in the data folder "palettes"): an INI text
// with the palette's header and its entries as eight hexadecimal digits each.
#pragma once

#include "util/graphics.h"

// Writes [ColorPaletteHeader] palVersion and palNumEntries and [Colors] Color0.. (as many as
// the palette counts, at most 256) key by key, so other keys of an existing file stay. 1 when
// the file was written; 0 without a name or palette, or when it could not be written.
int GRAF_SavePaletteFile(const char* fileName, const T_LogPalette* palette);

// Reads a palette file into the palette; entries the file does not name keep their values
// (callers clear the palette first). 0 when the file cannot be opened (palette unchanged).
int GRAF_LoadPaletteFile(const char* fileName, T_LogPalette* palette);
