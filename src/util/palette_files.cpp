// Palette files: saved through the INI file class, read line by line with the buffered file
// object (a palette file is read at every start, and this reader is forgiving of hand edits).
#include "util/palette_files.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/ini_file.h"
#include "util/qfile.h"

namespace {

// Stores a palette as INI text and reads it back. Saving loads the existing file, replaces the
// palette's keys in it and writes it out again. Loading hands each line to ParseLine, which writes
// the values it recognises straight into the caller's palette. The packing in EntryValue and the
// unpacking in ParseLine mirror each other and must change together.
constexpr const char* kHeaderSection = "ColorPaletteHeader";
constexpr const char* kColorsSection = "Colors";
constexpr int kLineSize = 81;      // 80 characters; a longer line continues as the next
constexpr int kMaxLines = 65535;
constexpr int32_t kDefaultVersion = 768;

enum class Section { None, Header, Colors };

const char* SkipBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// Moves the cursor only on a full, case-sensitive match, so the caller can try one text after
// another from the same position.
bool SkipText(const char** cursor, const char* text)
{
    const size_t n = std::strlen(text);
    if (std::strncmp(*cursor, text, n) != 0) return false;
    *cursor += n;
    return true;
}

// Red is the lowest byte and the flags the highest: red 0x11, green 0x22, blue 0x33 and flags 0
// are saved as 00332211.
uint32_t EntryValue(const T_PaletteEntry& e)
{
    return (static_cast<uint32_t>(e.peFlags) << 24) | (static_cast<uint32_t>(e.peBlue) << 16) |
           (static_cast<uint32_t>(e.peGreen) << 8) | e.peRed;
}

// The section carries over from call to call, so lines must come in file order; those before the
// first heading are ignored.
void ParseLine(const char* line, Section* section, T_LogPalette* palette)
{
    const char* p = SkipBlanks(line);
    if (*p == '[') {
        p = SkipBlanks(p + 1);
        // The closing bracket is part of the match, so a longer name such as "Colors2]" counts as
        // an unknown section, whose lines are skipped.
        if (SkipText(&p, "ColorPaletteHeader]")) *section = Section::Header;
        else if (SkipText(&p, "Colors]")) *section = Section::Colors;
        else *section = Section::None;
        return;
    }
    if (*section == Section::Header) {
        if (SkipText(&p, "palVersion=")) {
            palette->palVersion = static_cast<uint16_t>(QFILE_ParseInt(&p, 5, 10, kDefaultVersion));
        } else if (SkipText(&p, "palNumEntries=")) {
            palette->palNumEntries =
                static_cast<uint16_t>(QFILE_ParseInt(&p, 5, 10, palette->palNumEntries));
        }
        return;
    }
    if (*section != Section::Colors || !SkipText(&p, "Color")) return;
    if (*p < '0' || *p > '9') return;  // "Colorx", or a sign
    const int32_t n = QFILE_ParseInt(&p, 3, 10, -1);
    // The index comes from the file; this check keeps the write below inside palPalEntry.
    if (n < 0 || n >= GRAF_PALETTE_ENTRIES) return;
    p = SkipBlanks(p);
    if (*p != '=') return;
    ++p;
    const uint32_t v = static_cast<uint32_t>(QFILE_ParseInt(&p, 8, 16, 0));
    T_PaletteEntry& e = palette->palPalEntry[n];
    e.peRed = static_cast<uint8_t>(v);
    e.peGreen = static_cast<uint8_t>(v >> 8);
    e.peBlue = static_cast<uint8_t>(v >> 16);
    e.peFlags = static_cast<uint8_t>(v >> 24);
}

}  // namespace

int GRAF_SavePaletteFile(const char* fileName, const T_LogPalette* palette)
{
    if (fileName == nullptr || *fileName == '\0' || palette == nullptr) return 0;
    CIniFile ini;
    if (!ini.LoadFromFile(fileName)) return 0;  // unreadable: rewriting would drop its keys
    ini.WriteInteger(kHeaderSection, "palVersion", palette->palVersion);
    ini.WriteInteger(kHeaderSection, "palNumEntries", palette->palNumEntries);
    for (int n = 0; n < palette->palNumEntries && n < GRAF_PALETTE_ENTRIES; ++n) {
        char key[24];
        char value[24];
        std::snprintf(key, sizeof key, "Color%d", n);
        std::snprintf(value, sizeof value, "%08X", static_cast<unsigned>(EntryValue(palette->palPalEntry[n])));
        ini.WriteString(kColorsSection, key, value);
    }
    return ini.SaveToFile(fileName) ? 1 : 0;
}

int GRAF_LoadPaletteFile(const char* fileName, T_LogPalette* palette)
{
    if (fileName == nullptr || palette == nullptr) return 0;
    auto file = std::make_unique<T_QFile>();  // 64 KiB buffer: not on the stack
    if (!QFILE_Open(file.get(), fileName, QFILE_O_RDONLY | QFILE_O_REGULAR_ONLY)) return 0;
    Section section = Section::None;
    char line[kLineSize];
    // An empty line returns 0 and reading goes on; only a negative result or the line limit ends
    // it.
    for (int lines = 0; lines < kMaxLines && QFILE_ReadLine(file.get(), line, sizeof line) >= 0; ++lines) {
        ParseLine(line, &section, palette);
    }
    QFILE_Close(file.get());
    return 1;
}
