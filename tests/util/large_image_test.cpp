// Images in large pages behave as plain QImages: size, format and line length, pixels that
// are written and read back, copies that share until one of them is written, and the plain
// image wherever large pages do not apply.
#include "util/large_image.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "util/large_pages.h"

namespace large_image_test {

namespace {

TEST(LargeImageTest, ALargeImageHoldsItsPixelsAndCopiesDetachOnWrite)
{
    constexpr int kWidth = 1025;
    constexpr int kHeight = 1030;  // a little over 2 large pages of 32-bit pixels
    QImage image = UTL_MakeLargeImage(kWidth, kHeight, QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), kWidth);
    EXPECT_EQ(image.height(), kHeight);
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.bytesPerLine(), kWidth * 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.constBits()) % UTL_LARGE_PAGE_BYTES, 0u);

    image.fill(Qt::black);
    {
        QPainter painter(&image);
        painter.fillRect(10, 1000, 5, 30, QColor(0, 255, 0));
    }
    image.setPixel(kWidth - 1, kHeight - 1, qRgb(1, 2, 3));
    EXPECT_EQ(image.pixel(12, 1029), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(kWidth - 1, kHeight - 1), qRgb(1, 2, 3));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));

    QImage copy = image;
    EXPECT_EQ(copy.constBits(), image.constBits());
    copy.setPixel(0, 0, qRgb(9, 9, 9));
    EXPECT_NE(copy.constBits(), image.constBits());
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(copy.pixel(0, 0), qRgb(9, 9, 9));
    EXPECT_EQ(copy.pixel(kWidth - 1, kHeight - 1), qRgb(1, 2, 3));

    // The pixels outlive the name they were made under.
    QImage kept = image;
    image = QImage();
    EXPECT_EQ(kept.pixel(12, 1029), qRgb(0, 255, 0));
}

TEST(LargeImageTest, WhereLargePagesDoNotApplyItIsThePlainImage)
{
    struct Case {
        int width, height;
        QImage::Format format;
    };
    const Case cases[] = {
        {100, 100, QImage::Format_RGB32},     // under one large page
        {2000, 2000, QImage::Format_RGB888},  // not 32-bit
        {2000, 2000, QImage::Format_Indexed8},
        {0, 5000, QImage::Format_RGB32},
        {5000, -1, QImage::Format_ARGB32},
    };
    for (const Case& c : cases) {
        const QImage made = UTL_MakeLargeImage(c.width, c.height, c.format);
        const QImage plain(c.width, c.height, c.format);
        EXPECT_EQ(made.isNull(), plain.isNull()) << c.width << "x" << c.height;
        EXPECT_EQ(made.size(), plain.size()) << c.width << "x" << c.height;
        EXPECT_EQ(made.format(), plain.format()) << c.width << "x" << c.height;
        EXPECT_EQ(made.bytesPerLine(), plain.bytesPerLine()) << c.width << "x" << c.height;
    }
}

}  // namespace

}  // namespace large_image_test
