// Rotated text and the contrasting text colour.
#include "util/graphics_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "support/gui_application.h"

namespace graphics_text_test {

namespace {

// InkBox looks for exactly this value, so pixels blended with the background at the edge of a
// glyph do not count as ink.
constexpr uint32_t kInk = 0x0000FF;

// The three colour bytes are added up. 0x0000FE gives 254 and still gets white text, 0x0000FF
// gives 255 and gets black, and 0x7F7F01 reaches the same 255 as 127 + 127 + 1, which shows that
// all three bytes count.
TEST(GrafContrastTextColor, BlackAboveASumOf254)
{
    struct Case {
        uint32_t color, expected;
    } cases[] = {{0x000080, 0xFFFFFF}, {0x0000FF, 0x000000}, {0x0000FE, 0xFFFFFF},
                 {0x7F7F01, 0x000000}, {0x000000, 0xFFFFFF}, {0xFFFFFF, 0x000000}};
    for (const Case& c : cases) {
        EXPECT_EQ(GRAF_ContrastTextColor(c.color), c.expected) << std::hex << c.color;
    }
}

// The bounding box of the ink pixels.
struct Box {
    // The edges start inverted so that the first ink pixel sets all four. Without any ink, left
    // stays greater than right.
    int32_t left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};

Box InkBox(const TBitmap& bitmap)
{
    Box box;
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            if (bitmap.Pixel(x, y) != kInk) continue;
            box.left = std::min(box.left, x), box.right = std::max(box.right, x);
            box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

// White ground and transparent text leave the glyphs as the only change to the bitmap, which is
// what InkBox relies on.
TBitmap Canvas()
{
    TBitmap bitmap(200, 200);
    bitmap.Image.fill(Qt::white);
    bitmap.Font.Name = "DejaVu Sans";
    bitmap.Font.Size = 10;
    bitmap.Font.Color = kInk;
    bitmap.TextTransparent = true;
    return bitmap;
}

// The text starts at (100, 150) and runs towards smaller y. Its unrotated width therefore limits
// the extent in y, and its height limits the extent in x.
TEST(GrafTextOutRotated, NinetyDegreesReadsUpwardsRightOfX)
{
    TBitmap bitmap = Canvas();
    GRAF_TextOutRotated(&bitmap, "WWWWWW", nullptr, 100, 150, 90.0);
    const Box box = InkBox(bitmap);
    const int32_t width = bitmap.TextWidth("WWWWWW");
    const int32_t height = bitmap.TextHeight("W");
    EXPECT_GE(box.left, 100);
    EXPECT_LE(box.right, 100 + height);
    EXPECT_LE(box.bottom, 150);
    EXPECT_GE(box.top, 150 - width);
    EXPECT_GT(box.bottom - box.top, box.right - box.left);  // runs along y
}

TEST(GrafTextOutRotated, LineFeedStartsTheNextLineOneHeightToTheRight)
{
    TBitmap one = Canvas();
    GRAF_TextOutRotated(&one, "II", nullptr, 50, 150, 90.0);
    TBitmap two = Canvas();
    GRAF_TextOutRotated(&two, "\n\rII", nullptr, 50, 150, 90.0);
    const Box a = InkBox(one);
    const Box b = InkBox(two);
    // At 90 degrees the next line lies to the right instead of below, so the line feed shows up as
    // a shift in x. The equal tops show that neither control character moves the text along its
    // own line.
    EXPECT_EQ(b.left - a.left, one.TextHeight("I"));
    EXPECT_EQ(b.top, a.top);
}

TEST(GrafTextOutRotated, UnrotatedWithAFontDescriptionAndOpaqueBackground)
{
    TBitmap bitmap = Canvas();
    bitmap.TextTransparent = false;
    bitmap.BrushColor = 0x00FF00;
    T_GRAF_FontDescription font{};
    std::strcpy(font.szFaceName, "DejaVu Sans");
    // A negative height follows the Windows font convention and gives the character height itself,
    // here 20 pixels.
    font.iHeight = -20;
    GRAF_TextOutRotated(&bitmap, "H\tH", &font, 10, 10, 0.0);
    const Box box = InkBox(bitmap);
    EXPECT_GE(box.left, 10);
    EXPECT_GE(box.top, 10);
    EXPECT_LE(box.bottom, 10 + 30);
    EXPECT_GT(box.bottom - box.top, 10);  // the 20-pixel font, not the canvas's 10 points
    EXPECT_EQ(bitmap.Pixel(10, 10), 0x00FF00u);  // the cell is filled
    EXPECT_EQ(bitmap.Pixel(9, 10), 0xFFFFFFu);
}

}  // namespace

}  // namespace graphics_text_test
