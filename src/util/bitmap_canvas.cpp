// The off-screen bitmap and its canvas state, drawn through QPainter.
#include "util/bitmap_canvas.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPen>
#include <QtGui/QColor>

#include <algorithm>
#include <cstdlib>

#include "util/colour_conversion.h"

namespace {

QColor ToQColor(uint32_t color)
{
    return QColor::fromRgb(UTL_ColorRefToQRgb(color));
}

// A horizontal or vertical line with the pen: solid lines are filled as a band of the pen's
// width, dotted lines pixel by pixel (every second one), so that the pixels are the same on
// every platform.
void StraightLine(TBitmap& bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const int32_t width = std::max<int32_t>(1, bitmap.Pen.Width);
    const QRgb rgb = UTL_ColorRefToQRgb(bitmap.Pen.Color);
    const bool horizontal = (y0 == y1);
    const int32_t from = horizontal ? std::min(x0, x1) : std::min(y0, y1);
    const int32_t to = horizontal ? std::max(x0, x1) : std::max(y0, y1);
    const int32_t across = horizontal ? y0 : x0;
    const int32_t first = across - (width - 1) / 2;
    QImage& image = bitmap.Image;
    const bool dotted = (bitmap.Pen.Style == CANVAS_PEN_DOT);
    for (int32_t a = first; a < first + width; ++a) {
        for (int32_t i = from; i <= to; ++i) {
            if (dotted && ((i - from) & 1) != 0) continue;
            const int32_t x = horizontal ? i : a;
            const int32_t y = horizontal ? a : i;
            if (x >= 0 && y >= 0 && x < image.width() && y < image.height()) {
                image.setPixel(x, y, rgb);
            }
        }
    }
}

}  // namespace

TBitmap::TBitmap(int32_t width, int32_t height, QImage::Format format)
    : Image(std::max<int32_t>(0, width), std::max<int32_t>(0, height), format)
{
    Image.fill(Qt::white);
}

uint32_t TBitmap::Pixel(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
    return UTL_QRgbToColorRef(Image.pixel(x, y));
}

void TBitmap::SetPixel(int32_t x, int32_t y, uint32_t color)
{
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
    Image.setPixel(x, y, UTL_ColorRefToQRgb(color));
}

void TBitmap::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (Image.isNull() || right <= left || bottom <= top) return;
    QPainter painter(&Image);
    painter.fillRect(QRect(left, top, right - left, bottom - top), ToQColor(BrushColor));
}

void TBitmap::Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (Image.isNull()) return;
    if (x0 == x1 || y0 == y1) {
        StraightLine(*this, x0, y0, x1, y1);
        return;
    }
    QPainter painter(&Image);
    QPen pen(ToQColor(Pen.Color));
    pen.setWidth(std::max<int32_t>(1, Pen.Width));
    pen.setStyle(Pen.Style == CANVAS_PEN_DOT ? Qt::DotLine : Qt::SolidLine);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    painter.drawLine(x0, y0, x1, y1);
}

void TBitmap::CopyRect(int32_t dstLeft, int32_t dstTop, int32_t srcLeft, int32_t srcTop,
                       int32_t width, int32_t height)
{
    if (Image.isNull() || width <= 0 || height <= 0) return;
    // A copy of the source first: source and destination may overlap.
    const QImage source = Image.copy(srcLeft, srcTop, width, height);
    QPainter painter(&Image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(dstLeft, dstTop, source);
}

QFont TBitmap::MakeQFont() const
{
    QFont font(QString::fromUtf8(Font.Name.c_str()));
    int32_t pixels = Font.PixelHeight;
    if (pixels <= 0) pixels = (std::abs(Font.Size) * CANVAS_PIXELS_PER_INCH + 36) / 72;
    font.setPixelSize(std::max<int32_t>(1, pixels));
    font.setBold((Font.Style & CANVAS_FONT_BOLD) != 0);
    font.setItalic((Font.Style & CANVAS_FONT_ITALIC) != 0);
    font.setUnderline((Font.Style & CANVAS_FONT_UNDERLINE) != 0);
    // Antialiased glyphs would put colours into the image that no palette knows of.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

void TBitmap::TextOut(int32_t x, int32_t y, const char* text)
{
    if (Image.isNull() || text == nullptr || text[0] == '\0') return;
    const int32_t width = TextWidth(text);
    const int32_t height = TextHeight(text);
    TextRect(x, y, x + width, y + height, x, y, text);
}

void TBitmap::TextRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x,
                       int32_t y, const char* text)
{
    if (Image.isNull() || right <= left || bottom <= top) return;
    QPainter painter(&Image);
    const QRect clip(left, top, right - left, bottom - top);
    painter.setClipRect(clip);
    if (!TextTransparent) painter.fillRect(clip, ToQColor(BrushColor));
    if (text == nullptr || text[0] == '\0') return;
    const QFont font = MakeQFont();
    painter.setFont(font);
    painter.setPen(ToQColor(Font.Color));
    const QFontMetrics metrics(font);
    painter.drawText(QPoint(x, y + metrics.ascent()), QString::fromUtf8(text));
}

int32_t TBitmap::TextWidth(const char* text) const
{
    if (text == nullptr) return 0;
    return QFontMetrics(MakeQFont()).horizontalAdvance(QString::fromUtf8(text));
}

int32_t TBitmap::TextHeight(const char* /*text*/) const
{
    return QFontMetrics(MakeQFont()).height();
}
