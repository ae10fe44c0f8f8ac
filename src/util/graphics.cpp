// Palette record, rotated text and font choice.
#include "util/graphics.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <cmath>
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


