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

namespace {

QFont FontOfDescription(const T_FontDescription& d)
{
    char face[32];
    std::strncpy(face, d.szFaceName, sizeof face - 1);
    face[sizeof face - 1] = '\0';
    QFont font = GRAF_MakeFont(face, 8, d.iStyleBits);
    if (d.iHeight != 0) font.setPixelSize(std::abs(d.iHeight));
    return font;
}

int RoundOffset(double v)
{
    return static_cast<int>(v + (v >= 0 ? 0.5 : -0.5));
}

}  // namespace

void GRAF_TextOutRotated(QPainter* canvas, const char* text, const T_FontDescription* font, int x,
                         int y, double angle)
{
    if (canvas == nullptr || text == nullptr) return;
    canvas->save();
    if (font != nullptr) canvas->setFont(FontOfDescription(*font));
    const QFontMetrics metrics(canvas->font());
    const double radians = angle * 0.01745328888888889;
    const double s = std::sin(radians);
    const double c = std::cos(radians);
    const int tabUnit = 8 * std::max(4, metrics.horizontalAdvance(QLatin1Char('M')));

    int lineX = x, lineY = y, curX = x, curY = y;
    const char* p = text;
    while (*p != '\0') {
        std::string segment;
        while (*p != '\0' && static_cast<unsigned char>(*p) >= 32 && segment.size() < 255) {
            segment += *p++;
        }
        int width = 0;
        const int height = metrics.height();
        if (!segment.empty()) {
            const QString q = QString::fromUtf8(segment.c_str());
            width = metrics.horizontalAdvance(q);
            canvas->save();
            canvas->translate(curX, curY);
            canvas->rotate(-angle);
            if (canvas->backgroundMode() == Qt::OpaqueMode) {
                canvas->fillRect(QRect(0, 0, width, height), canvas->background());
            }
            canvas->drawText(QPoint(0, metrics.ascent()), q);
            canvas->restore();
        }
        if (*p == '\0') break;
        const char stop = *p++;
        if (stop == '\t') {
            const int t = (width / tabUnit + 1) * tabUnit;
            curX = lineX + RoundOffset(t * c);
            curY = lineY - RoundOffset(t * s);
        } else if (stop == '\n') {
            if (*p == '\r') ++p;
            lineX += RoundOffset(height * s);
            lineY += RoundOffset(height * c);
            curX = lineX;
            curY = lineY;
        }
    }
    canvas->restore();
}
