// Palette record, rotated text and font choice.
#include "util/graphics.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <QImage>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

void GRAF_InitPalette(T_LogPalette* palette)
{
    if (palette == nullptr) return;
    std::memset(palette, 0, sizeof *palette);
    palette->palVersion = GRAF_PALETTE_VERSION;
    palette->palNumEntries = GRAF_PALETTE_ENTRIES;
}

QFont GRAF_MakeFont(const char* family, int32_t pointSize, int32_t styleBits)
{
    QString name = QString::fromUtf8(family != nullptr ? family : "");
    if (name.isEmpty() || !QFontDatabase::hasFamily(name)) {
        name = QString::fromLatin1(GRAF_FALLBACK_FONT_FAMILY);
    }
    QFont font(name);
    font.setPointSize(pointSize >= 1 ? pointSize : 8);
    font.setBold((styleBits & GRAF_FONT_BOLD) != 0);
    font.setItalic((styleBits & GRAF_FONT_ITALIC) != 0);
    font.setUnderline((styleBits & GRAF_FONT_UNDERLINE) != 0);
    // Integer metrics, so that text sizes and positions do not depend on the screen's scaling.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}



namespace {

struct NamedColour {
    uint32_t color;
    const char* name;
};

constexpr NamedColour kColourNames[] = {
    {0x000000, "Black"},  {0x000080, "DkRed"},   {0x0000FF, "Red"},     {0x008000, "DkGreen"},
    {0x00FF00, "Green"},  {0x00FFFF, "Yellow"},  {0x800000, "DkBlue"},  {0x800080, "Purple"},
    {0x808080, "Gray"},   {0x8080FF, "LtRed"},   {0x80FF80, "LtGreen"}, {0xC0C0C0, "LtGray"},
    {0xFF0000, "Blue"},   {0xFF00FF, "Fuchsia"}, {0xFF8080, "LtBlue"},  {0xFF80FF, "Pink"},
    {0xFFFF00, "Cyan"},   {0xFFFFFF, "White"},
};

char g_colourName[16];

// One channel a step towards its target, stopping there.
uint8_t FadeChannel(int v, int target, int divisor)
{
    if (v > target) {
        v -= (v - target) / divisor + 1;
        if (v < target) v = target;
    } else if (v < target) {
        v += (target - v) / divisor + 1;
        if (v > target) v = target;
    }
    return static_cast<uint8_t>(v);
}

}  // namespace

const char* GRAF_ColorToName(uint32_t color)
{
    for (const NamedColour& c : kColourNames) {
        if (c.color == color) return c.name;
    }
    uint8_t r = 0, g = 0, b = 0;
    GRAF_SplitRGB(color, &r, &g, &b);
    std::snprintf(g_colourName, sizeof g_colourName, "#%02X%02X%02X", r, g, b);
    return g_colourName;
}

void GRAF_SplitRGB(uint32_t color, uint8_t* red, uint8_t* green, uint8_t* blue)
{
    if (red != nullptr) *red = static_cast<uint8_t>(color);
    if (green != nullptr) *green = static_cast<uint8_t>(color >> 8);
    if (blue != nullptr) *blue = static_cast<uint8_t>(color >> 16);
}

int32_t GRAF_CharsFittingWidth(const QFontMetrics& metrics, const char* text, int32_t width)
{
    if (text == nullptr) return 0;
    const QString all = QString::fromUtf8(text);
    const int32_t length = static_cast<int32_t>(all.size());
    if (length <= 1) return 0;
    int32_t n = length;
    int32_t tolerance = 0;
    for (int iteration = 0; iteration < 10; ++iteration) {
        const int32_t measured = metrics.boundingRect(all.left(n)).width();
        if (measured < 1) return 0;
        if (iteration == 0) {
            const double mean = static_cast<double>(measured) / n;
            tolerance = static_cast<int32_t>(mean / 2 + 0.5);
            n = static_cast<int32_t>(width / mean + 0.5);
        } else if (measured < width - tolerance) {
            ++n;
        } else if (measured > width + tolerance) {
            --n;
        } else {
            return n;
        }
        if (n >= length) return length;
        if (n <= 0) return 0;
    }
    return n > 0 ? n - 1 : 0;
}

void GRAF_FadeBitmap(QImage* bitmap, int32_t divisor, uint8_t red, uint8_t green, uint8_t blue)
{
    if (bitmap == nullptr || bitmap->isNull()) return;
    if (divisor < 1) divisor = 1;
    const QImage::Format format = bitmap->format();
    const bool is32 = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                      format == QImage::Format_ARGB32_Premultiplied;
    const bool is24 = format == QImage::Format_RGB888;
    if (!is32 && !is24) return;
    // Memory order of the channels: blue, green, red (, filler) for 32 bits; red, green, blue
    // for 24 bits.
    const int step = is32 ? 4 : 3;
    const int targets[3] = {is32 ? blue : red, green, is32 ? red : blue};
    for (int y = 0; y < bitmap->height(); ++y) {
        uint8_t* p = bitmap->scanLine(y);
        for (int x = 0; x < bitmap->width(); ++x, p += step) {
            for (int c = 0; c < 3; ++c) p[c] = FadeChannel(p[c], targets[c], divisor);
        }
    }
}
