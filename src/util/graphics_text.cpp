// Rotated text and the contrasting text colour.
#include "util/graphics_text.h"

#include <QtGui/QColor>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/colour_conversion.h"

namespace {

QFont FontOf(const TBitmap& canvas, const T_GRAF_FontDescription* description)
{
    if (description == nullptr) return canvas.MakeQFont();
    TBitmap probe;
    probe.Font.Name.assign(description->szFaceName,
                           strnlen(description->szFaceName, 31));
    probe.Font.PixelHeight = std::max(1, std::abs(description->iHeight));
    probe.Font.Style = description->iStyle;
    return probe.MakeQFont();
}

// One run of printable text at (x, y) turned by the angle; returns its size.
QSize DrawSegment(TBitmap& canvas, const QFont& font, const std::string& segment, int32_t x,
                  int32_t y, double angle)
{
    const QFontMetrics metrics(font);
    const QString text = QString::fromUtf8(segment.c_str());
    const QSize size(metrics.horizontalAdvance(text), metrics.height());
    QPainter painter(&canvas.Image);
    painter.translate(x, y);
    painter.rotate(-angle);
    if (!canvas.TextTransparent) {
        painter.fillRect(QRect(QPoint(0, 0), size),
                         QColor::fromRgb(UTL_ColorRefToQRgb(canvas.BrushColor)));
    }
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(UTL_ColorRefToQRgb(canvas.Font.Color)));
    painter.drawText(QPoint(0, metrics.ascent()), text);
    return size;
}

int32_t Round(double value)
{
    return static_cast<int32_t>(std::floor(value + 0.5));
}

}  // namespace

void GRAF_TextOutRotated(TBitmap* canvas, const char* text,
                         const T_GRAF_FontDescription* description, int32_t x, int32_t y,
                         double angle)
{
    if (canvas == nullptr || text == nullptr || canvas->Image.isNull()) return;
    const double radians = angle * 0.01745328888888889;
    const double s = std::sin(radians);
    const double c = std::cos(radians);
    const QFont font = FontOf(*canvas, description);
    const QFontMetrics metrics(font);
    const int32_t tabUnit = 8 * std::max(4, metrics.horizontalAdvance(QStringLiteral("M")));
    int32_t lineX = x;
    int32_t lineY = y;
    int32_t curX = x;
    int32_t curY = y;
    const char* p = text;
    while (*p != '\0') {
        std::string segment;
        while (*p != '\0' && static_cast<unsigned char>(*p) >= 32 && segment.size() < 255) {
            segment += *p++;
        }
        QSize size(0, metrics.height());
        if (!segment.empty()) size = DrawSegment(*canvas, font, segment, curX, curY, angle);
        const char stop = *p;
        if (stop == '\0') break;
        if (static_cast<unsigned char>(stop) >= 32) continue;  // a segment of 255 characters
        ++p;
        if (stop == '\t') {
            const int32_t t = (size.width() / tabUnit + 1) * tabUnit;
            curX = lineX + Round(t * c);
            curY = lineY - Round(t * s);
        } else if (stop == '\n') {
            if (*p == '\r') ++p;
            lineX += Round(size.height() * s);
            lineY += Round(size.height() * c);
            curX = lineX;
            curY = lineY;
        }
    }
}

uint32_t GRAF_ContrastTextColor(uint32_t color)
{
    const uint32_t sum = (color & 0xFF) + ((color >> 8) & 0xFF) + ((color >> 16) & 0xFF);
    return sum > 254 ? 0x000000 : 0xFFFFFF;
}
