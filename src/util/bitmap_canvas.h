// An off-screen bitmap with the drawing state of its canvas: pen, brush, font and text
// background stay set between calls, so one routine can set the colours and the next one draw
// with them. Pixels live in a QImage (32-bit RGB unless the owner asks for another format);
// colours are colour values (0x00BBGGRR) everywhere in this interface.
//
// Coordinates are pixels. Rectangles given as left, top, right, bottom exclude the right
// and bottom edges, as a canvas does; lines include both of their end points.
#pragma once

#include <QtGui/QFont>
#include <QtGui/QImage>

#include <cstdint>
#include <string>

// Pen styles.
inline constexpr int32_t CANVAS_PEN_SOLID = 0;
inline constexpr int32_t CANVAS_PEN_DOT = 1;

// Font style bits.
inline constexpr int32_t CANVAS_FONT_BOLD = 1;
inline constexpr int32_t CANVAS_FONT_ITALIC = 2;
inline constexpr int32_t CANVAS_FONT_UNDERLINE = 4;

// Resolution that turns a font size in points into pixels.
inline constexpr int32_t CANVAS_PIXELS_PER_INCH = 96;

struct TCanvasPen {
    uint32_t Color = 0x000000;
    int32_t Width = 1;
    int32_t Style = CANVAS_PEN_SOLID;
};

struct TCanvasFont {
    std::string Name = "Arial";  // a family the machine lacks falls back to the default face
    int32_t Size = 8;            // points
    int32_t PixelHeight = 0;     // above 0: the character height in pixels instead of Size
    int32_t Style = 0;           // CANVAS_FONT_... bits
    uint32_t Color = 0x000000;
};

class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int32_t width, int32_t height, QImage::Format format = QImage::Format_RGB32);

    int32_t Width() const { return Image.width(); }
    int32_t Height() const { return Image.height(); }

    // The colour value of a pixel; 0 outside the bitmap.
    uint32_t Pixel(int32_t x, int32_t y) const;
    void SetPixel(int32_t x, int32_t y, uint32_t color);

    // Fills with the brush colour.
    void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // A line with the pen, both ends included.
    void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // Copies a rectangle of this bitmap onto another place of it (areas may overlap).
    void CopyRect(int32_t dstLeft, int32_t dstTop, int32_t srcLeft, int32_t srcTop,
                  int32_t width, int32_t height);

    // Text with its cell's top left corner at (x, y), in the font colour; with an opaque
    // text background the cell is filled with the brush colour first.
    void TextOut(int32_t x, int32_t y, const char* text);
    // Text at (x, y) clipped to the rectangle; an opaque background fills the rectangle.
    void TextRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x,
                  int32_t y, const char* text);
    int32_t TextWidth(const char* text) const;
    int32_t TextHeight(const char* text) const;

    // The font as Qt draws it.
    QFont MakeQFont() const;

    QImage Image;
    TCanvasPen Pen;
    uint32_t BrushColor = 0xFFFFFF;
    TCanvasFont Font;
    bool TextTransparent = false;
};
