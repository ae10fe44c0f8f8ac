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
#include "util/graphics.h"

namespace {

// Draws text at any angle in runs between control characters and chooses black or white text for a
// coloured background. The canvas overload opens a painter on the bitmap's image, gives it the
// canvas's font, colours and background mode, and calls the painter overload with a null
// description so that the font just set stays. The painter overload keeps two positions, the start
// of the current line and the place of the next run, and moves both with the sine and cosine of
// the angle. Each run is drawn in its own translated and rotated coordinate system.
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

// A font of a description for a painter: the family (first 31 characters) with the program's
// fallback, the character height in pixels.
QFont FontOfDescription(const T_GRAF_FontDescription& d)
{
    const std::string face(d.szFaceName, strnlen(d.szFaceName, 31));
    QFont font = GRAF_MakeFont(face.c_str(), 8, d.iStyle);
    // A height of 0 leaves the 8 point size asked for above. The sign is dropped, so -12 and 12
    // both give 12 pixels.
    if (d.iHeight != 0) font.setPixelSize(std::abs(d.iHeight));
    return font;
}

// Rounds to the nearest integer with halves going up: 2.5 gives 3 and -2.5 gives -2.
int32_t Round(double value)
{
    return static_cast<int32_t>(std::floor(value + 0.5));
}

}  // namespace

void GRAF_TextOutRotated(QPainter* painter, const char* text,
                         const T_GRAF_FontDescription* description, int32_t x, int32_t y,
                         double angle)
{
    if (painter == nullptr || text == nullptr) return;
    // Paired with the restore at the end, so the caller's painter gets its own font back.
    painter->save();
    if (description != nullptr) painter->setFont(FontOfDescription(*description));
    const QFontMetrics metrics(painter->font());
    const double radians = angle * 0.01745328888888889;
    const double s = std::sin(radians);
    const double c = std::cos(radians);
    const int32_t tabUnit = 8 * std::max(4, metrics.horizontalAdvance(QStringLiteral("M")));
    const int32_t height = metrics.height();
    int32_t lineX = x;
    int32_t lineY = y;
    int32_t curX = x;
    int32_t curY = y;
    const char* p = text;
    while (*p != '\0') {
        std::string segment;
        // The cast makes UTF-8 bytes above 127 count as printable; as a signed char they would be
        // negative and end the run.
        while (*p != '\0' && static_cast<unsigned char>(*p) >= 32 && segment.size() < 255) {
            segment += *p++;
        }
        int32_t width = 0;
        if (!segment.empty()) {
            const QString run = QString::fromUtf8(segment.c_str());
            width = metrics.horizontalAdvance(run);
            painter->save();
            painter->translate(curX, curY);
            // QPainter turns clockwise for positive angles because y grows downwards, hence the
            // minus for a counter-clockwise angle.
            painter->rotate(-angle);
            if (painter->backgroundMode() == Qt::OpaqueMode) {
                painter->fillRect(QRect(0, 0, width, height), painter->background());
            }
            // drawText takes the baseline, so going down by the ascent puts the top left corner of
            // the run at the translated origin.
            painter->drawText(QPoint(0, metrics.ascent()), run);
            painter->restore();
        }
        const char stop = *p;
        if (stop == '\0') break;
        if (static_cast<unsigned char>(stop) >= 32) continue;  // a run of 255 characters
        ++p;
        if (stop == '\t') {
            const int32_t t = (width / tabUnit + 1) * tabUnit;
            curX = lineX + Round(t * c);
            curY = lineY - Round(t * s);
        } else if (stop == '\n') {
            if (*p == '\r') ++p;
            // Steps at a right angle to the writing direction: at 0 degrees the next line lies one
            // height below, at 90 degrees one height to the right with y unchanged.
            lineX += Round(height * s);
            lineY += Round(height * c);
            curX = lineX;
            curY = lineY;
        }
    }
    painter->restore();
}

void GRAF_TextOutRotated(TBitmap* canvas, const char* text,
                         const T_GRAF_FontDescription* description, int32_t x, int32_t y,
                         double angle)
{
    if (canvas == nullptr || text == nullptr || canvas->Image.isNull()) return;
    QPainter painter(&canvas->Image);
    painter.setFont(FontOf(*canvas, description));
    painter.setPen(QColor::fromRgb(UTL_ColorRefToQRgb(canvas->Font.Color)));
    painter.setBackgroundMode(canvas->TextTransparent ? Qt::TransparentMode : Qt::OpaqueMode);
    painter.setBackground(QColor::fromRgb(UTL_ColorRefToQRgb(canvas->BrushColor)));
    GRAF_TextOutRotated(&painter, text, nullptr, x, y, angle);
}

uint32_t GRAF_ContrastTextColor(uint32_t color)
{
    // Pure red 0x0000FF sums to 255 and gets black text; a sum of 254 still gets white.
    const uint32_t sum = (color & 0xFF) + ((color >> 8) & 0xFF) + ((color >> 16) & 0xFF);
    return sum > 254 ? 0x000000 : 0xFFFFFF;
}
