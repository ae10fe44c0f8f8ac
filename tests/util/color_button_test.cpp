// The colour button drawn offscreen: face and caption colours, the pressed offset, the greyed
// caption, and no repaint when a colour does not change.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "support/gui_application.h"
#include "util/ui/color_button.h"

namespace color_button_test {

namespace {

// The bounding box of the pixels of one colour, or an empty rectangle.
QRect PixelsOf(const QImage& image, QRgb colour)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

struct ButtonFixture : testing::Test {
    void SetUp() override
    {
        button.resize(120, 40);
        QFont font = button.font();
        font.setPixelSize(20);
        font.setBold(true);
        button.setFont(font);
        button.SetBackColor(0x0000FF);  // red, as a record colour
        button.SetForeColor(0xFF0000);  // blue
    }
    TColorButton button{"WWW"};
};

TEST_F(ButtonFixture, FaceAndCaptionTakeTheRecordColours)
{
    const QImage image = button.grab().toImage();
    EXPECT_EQ(image.pixel(60, 5) & 0xFFFFFF, 0xFF0000u);  // face: red
    const QRect caption = PixelsOf(image, qRgb(0, 0, 255));
    ASSERT_FALSE(caption.isEmpty());
    EXPECT_NEAR(caption.center().x(), 60, 4);  // centred
    EXPECT_NEAR(caption.center().y(), 20, 4);
}

// A caption that would hardly show on its face is drawn black or white instead.
TEST_F(ButtonFixture, ACaptionThatWouldNotShowOnItsFaceBecomesBlackOrWhite)
{
    const struct {
        int32_t back, fore;  // record colours (0x00BBGGRR)
        QRgb caption;
    } cases[] = {
        {0x800000, 0xFF0000, qRgb(255, 255, 255)},                     // blue on navy
        {0x800000, TColorButton::kSystemColour, qRgb(255, 255, 255)},  // the dark system text on navy
        {0xE0FFFF, 0xC0FFFF, qRgb(0, 0, 0)},                           // pale yellow on light yellow
        {0x0000FF, 0xFF0000, qRgb(0, 0, 255)},                         // blue on red reads: kept
    };
    for (const auto& c : cases) {
        button.SetBackColor(c.back);
        button.SetForeColor(c.fore);
        // Inside the face only: the frame has light and dark lines of its own.
        const QRect caption = PixelsOf(button.grab().toImage().copy(6, 6, 108, 28), c.caption);
        EXPECT_FALSE(caption.isEmpty()) << std::hex << c.back << " " << c.fore;
        EXPECT_NEAR(caption.center().x(), 54, 4) << std::hex << c.back << " " << c.fore;
    }
}

TEST_F(ButtonFixture, APressedCaptionMovesOnePixelRightAndDown)
{
    const QRect up = PixelsOf(button.grab().toImage(), qRgb(0, 0, 255));
    button.setDown(true);
    const QRect down = PixelsOf(button.grab().toImage(), qRgb(0, 0, 255));
    ASSERT_FALSE(up.isEmpty());
    EXPECT_EQ(down.topLeft(), up.topLeft() + QPoint(1, 1));
}

TEST_F(ButtonFixture, ADisabledCaptionIsGreyedOnTheFace)
{
    button.setEnabled(false);
    const QImage image = button.grab().toImage();
    EXPECT_EQ(image.pixel(60, 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_TRUE(PixelsOf(image, qRgb(0, 0, 255)).isEmpty());  // not in the caption colour
    const QColor grey = button.palette().color(QPalette::Disabled, QPalette::ButtonText);
    EXPECT_FALSE(PixelsOf(image, grey.rgb()).isEmpty());
}

TEST_F(ButtonFixture, OnlyAChangedColourRepaints)
{
    button.show();
    // Showing brings an expose or two; wait until the button has settled.
    for (int settled = 0, last = -1; settled < 3;) {
        QApplication::processEvents();
        settled = button.PaintCount() == last ? settled + 1 : 0;
        last = button.PaintCount();
    }
    const int before = button.PaintCount();
    button.SetBackColor(0x0000FF);
    button.SetForeColor(0xFF0000);
    QApplication::processEvents();
    EXPECT_EQ(button.PaintCount(), before);
    button.SetHoverColor(0x00FF00);  // a change repaints, but draws the same
    QApplication::processEvents();
    EXPECT_GT(button.PaintCount(), before);
    EXPECT_EQ(button.HoverColor(), 0x00FF00);
    EXPECT_EQ(button.grab().toImage().pixel(60, 5) & 0xFFFFFF, 0xFF0000u);
}

}  // namespace

}  // namespace color_button_test
