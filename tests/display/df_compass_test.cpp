// The direction finder's compass drawn into an image: disc, ring axes, letters, pattern, null
// arrows; and the drag of a null arrow with the mouse.
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>

#include "config/color_df_settings.h"
#include "analysis/direction_finder.h"
#include "config/user_config.h"
#include "display/color_direction_finder.h"
#include "display/df_compass.h"
#include "display/display_test_support.h"
#include "util/colour_conversion.h"
#include "util/memory.h"

namespace df_compass_test {

namespace {

// An odd size gives one middle pixel with 100 pixels on either side of it. With the radius of 70
// the axes end at 1.2 * 70 = 84, so they run from pixel 16 to pixel 184. At and Point have the
// centre 100 written into them, so a new size means changing them too, along with the fixed pixel
// positions in the tests.
constexpr int kSize = 201;  // centre 100, 100; radius 70
constexpr QRgb kSilver = 0xFFC0C0C0;

// The compass code works on global settings, a global pattern table and a global drag state. The
// fixture brings them to a known state before a test and resets them afterwards, while the image
// belongs to the test alone.
class DfCompass : public testing::Test {
protected:
    // The order counts: the overrides follow CDF_InitSettings so that it cannot overwrite them,
    // and the pattern is built only once the nulling mode and the three null directions are in
    // place.
    void SetUp() override
    {
        UTL_Init();
        display_test::SetPlainDisplay();
        CDF_InitSettings();
        CDF_InitCompass();
        ColorDFConfig.ExtraColourSat = 1.0f;  // the disc's colours come from the floor alone
        ColorDFConfig.NullingCardioid = CDF_NULLING_TRIPLE;
        ColorDFConfig.NullDirection[0] = 0.0f;
        ColorDFConfig.NullDirection[1] = 90.0f;
        ColorDFConfig.NullDirection[2] = 200.0f;
        CDF_BuildNullingPattern();
        image_ = QImage(kSize, kSize, QImage::Format_RGB32);
        // White differs from the compass's silver background, so a pixel that is still white was
        // not painted.
        image_.fill(Qt::white);
    }
    void TearDown() override
    {
        // A test may stop at a failed ASSERT in the middle of a drag, so the drag is ended here
        // and not left to the test body.
        CDF_SetCompassDragging(false);
        CDF_InitSettings();
        CDF_InitCompass();
    }
    // The pixel at radius r in the direction of the azimuth (degrees).
    QRgb At(double r, double degrees) const
    {
        // Azimuths count clockwise from the top and image rows grow downwards, hence sine for x
        // and minus cosine for y. Radius 75 at 90 degrees gives pixel (175, 100).
        const double a = degrees * M_PI / 180.0;
        // The cast cuts the fraction off where Point rounds. Radius 77 at 20 degrees is y = 27.64,
        // which is row 27 here and row 28 in Point.
        return image_.pixel(static_cast<int>(100 + r * std::sin(a)), static_cast<int>(100 - r * std::cos(a)));
    }
    QPoint Point(double r, double degrees) const
    {
        const double a = degrees * M_PI / 180.0;
        return QPoint(static_cast<int>(std::lround(100 + r * std::sin(a))), static_cast<int>(std::lround(100 - r * std::cos(a))));
    }
    QImage image_;
};

TEST_F(DfCompass, DrawsDiscRingAxesLettersPatternAndArrows)
{
    CDF_DrawCompass(&image_, nullptr);
    const double radius = CDF_CompassRadius(kSize, kSize);
    // The sample positions below, some of them plain pixel numbers, hold only for this radius, so
    // the test stops if it differs.
    ASSERT_DOUBLE_EQ(radius, 70.0);
    EXPECT_EQ(image_.pixel(0, kSize - 1), kSilver);
    EXPECT_EQ(image_.pixel(kSize - 1, 100), kSilver) << "the axes end at 1.2 R";
    // Axes and diagonals in the ring (away from the arrows at 0 and 90 degrees).
    for (QPoint p : {QPoint(100, 176), QPoint(24, 100), QPoint(182, 100), QPoint(152, 48), QPoint(48, 152),
                     QPoint(48, 48), QPoint(152, 152)}) {
        // A Format_RGB32 pixel reads back with alpha 0xFF. The mask removes it here, while kSilver
        // carries it in its value.
        EXPECT_EQ(image_.pixel(p) & 0xFFFFFF, 0u) << p.x() << "," << p.y();
    }
    // Radius 77 lies in the ring between 70 and 84, and 20 degrees falls between the north axis
    // and the diagonal at 45, so the bare background must show.
    EXPECT_EQ(At(radius * 1.1, 20.0), kSilver);
    // The disc near its rim: the direction colour of each azimuth.
    for (double azimuth : {30.0, 150.0, 250.0}) {
        const QPoint p = Point(radius * 0.5, azimuth);
        // Turns the angle of atan2, counter-clockwise from east, into a clockwise azimuth in
        // tenths of a degree; 572.96 is 1800 / pi. It starts from the rounded pixel, not from the
        // nominal azimuth. For 250 degrees the pixel is (67, 112), atan2(-12, -33) gives -1600
        // tenths, and 900 + 1600 = 2500. An azimuth between 270 and 360 would come out negative.
        const int32_t tenths = 900 - static_cast<int32_t>(std::atan2(100 - p.y(), p.x() - 100) * 572.9577951308232);
        const QRgb expected = UTL_ColorRefToQRgb(static_cast<uint32_t>(
            CDF_AzimuthToColour(&UConfig.Display[0], UConfig.Display[0].Section[0].AmplMax, tenths, 0)));
        const QRgb got = image_.pixel(p);
        EXPECT_NEAR(qRed(got), qRed(expected), 8) << azimuth;
        EXPECT_NEAR(qGreen(got), qGreen(expected), 8) << azimuth;
        EXPECT_NEAR(qBlue(got), qBlue(expected), 8) << azimuth;
    }
    // The null arrows in their colours: dark red, green, blue.
    const QRgb arrows[3] = {qRgb(175, 0, 0), qRgb(0, 0x7F, 0), qRgb(0, 0, 0xCF)};
    const double directions[3] = {0.0, 90.0, 200.0};
    for (int j = 0; j < 3; ++j) {
        // Radius 75 at 0 and 90 degrees lies on the black north and east axes, so finding the
        // arrow colour there also shows that the arrows are drawn over the axes.
        EXPECT_EQ(At(radius + 5.0, directions[j]), arrows[j]) << j;
    }
    // The pattern: where the pattern is 1 (no null near), the polar plot reaches the rim.
    int best = 0;
    for (int k = 0; k < CDF_PATTERN_SIZE; ++k) {
        // The table has one entry per tenth of a degree, so index best stands for best * 0.1
        // degrees. Of several equal maxima the first is kept.
        if (ColorDFPattern[k] > ColorDFPattern[best]) best = k;
    }
    EXPECT_EQ(At(radius, best * 0.1) & 0xFFFFFF, 0u) << "pattern maximum at " << best * 0.1;
    // The letters: dark pixels right of the north axis at the top.
    int dark = 0;
    for (int y = 0; y < 12; ++y) {
        // The counted box ends at row 11 and the north axis starts at row 16, so the axis adds
        // nothing. Silver has a grey value of 192 and is not counted either.
        for (int x = 104; x < 114; ++x) dark += qGray(image_.pixel(x, y)) < 96;
    }
    EXPECT_GT(dark, 3) << "an N at the top";
}

TEST_F(DfCompass, DiscIsGreyAtTheCentreAndColouredTowardsTheRim)
{
    ColorDFConfig.ExtraColourSat = 0.0f;
    ColorDFConfig.NullingCardioid = CDF_NULLING_OFF;
    UConfig.Display[0].Section[0].ColorPalContrast = 127;
    UConfig.Display[0].Section[0].ColorPalBrightness = 127;
    CDF_DrawCompass(&image_, nullptr);
    // The largest minus the smallest channel is 0 for a pure grey and grows with the saturation,
    // whatever the hue.
    auto spread = [](QRgb c) { return std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}); };
    EXPECT_LE(spread(image_.pixel(100, 100)), 2);
    for (double azimuth : {20.0, 110.0, 230.0, 300.0}) EXPECT_GT(spread(At(65.0, azimuth)), 60) << azimuth;
    EXPECT_NE(At(65.0, 20.0), At(65.0, 230.0)) << "hue by direction";
}

TEST_F(DfCompass, DrawsIntoTheRectangleOnly)
{
    // The box covers columns 20 to 120 and rows 30 to 110, so x = 121 below is the first column
    // outside it.
    const QRect box(20, 30, 101, 81);
    CDF_DrawCompass(&image_, &box);
    EXPECT_EQ(image_.pixel(10, 10), qRgb(255, 255, 255));
    EXPECT_EQ(image_.pixel(121, 60), qRgb(255, 255, 255));
    EXPECT_EQ(image_.pixel(box.left(), box.bottom()), kSilver);
}

TEST_F(DfCompass, DraggingFromTheRingMovesTheNearestNull)
{
    CDF_DrawCompass(&image_, nullptr);
    const double radius = CDF_CompassRadius(kSize, kSize);
    // Dragging must be switched on before the first mouse move, because that move picks the null.
    // The moves after it turn the null that was picked.
    CDF_SetCompassDragging(true);
    const QPoint start = Point(radius + 4.0, 86.0);  // near null 2 at 90 degrees
    CDF_CompassMouseMove(&image_, start.x(), start.y());
    // The index counts from 0, so null 2 is index 1. The start point is 4 degrees from it, but 86
    // and 114 degrees from the other two.
    ASSERT_EQ(CDF_CompassDrag.NullIndex, 1);
    // Radius 56 is inside the disc. Once picked in the ring, a null keeps following the pointer
    // there, although a drag cannot begin at such a point.
    const QPoint end = Point(radius * 0.8, 45.0);
    CDF_CompassMouseMove(&image_, end.x(), end.y());
    EXPECT_NEAR(ColorDFConfig.NullDirection[1], 45.0, 1.0);
    EXPECT_EQ(ColorDFConfig.NullDirection[0], 0.0f);
    EXPECT_EQ(ColorDFConfig.NullDirection[2], 200.0f);
    // The text is the azimuth padded to three digits, followed by the degree sign as its two UTF-8
    // bytes.
    EXPECT_EQ(CDF_CompassText(), "045\xC2\xB0");
    // Entry 450 is 45.0 degrees, the new direction of the null. A value near 0 there shows that
    // the mouse move rebuilt the table.
    EXPECT_LT(ColorDFPattern[450], 0.01f) << "the pattern follows the null";
    EXPECT_EQ(At(radius + 5.0, ColorDFConfig.NullDirection[1]), qRgb(0, 0x7F, 0)) << "the arrow was redrawn";
    CDF_SetCompassDragging(false);
    EXPECT_EQ(CDF_CompassDrag.NullIndex, -1);
}

TEST_F(DfCompass, DragFromInsideTheDiscMovesNothing)
{
    CDF_DrawCompass(&image_, nullptr);
    CDF_SetCompassDragging(true);
    // The point lies exactly on the azimuth of null 2, so its radius alone keeps the null from
    // being picked.
    const QPoint start = Point(30.0, 90.0);
    CDF_CompassMouseMove(&image_, start.x(), start.y());
    EXPECT_EQ(CDF_CompassDrag.NullIndex, -1);
    const QPoint end = Point(30.0, 45.0);
    CDF_CompassMouseMove(&image_, end.x(), end.y());
    EXPECT_EQ(ColorDFConfig.NullDirection[1], 90.0f);
    EXPECT_EQ(CDF_CompassText(), "045\xC2\xB0") << "the read-out still follows the pointer";
}

TEST_F(DfCompass, ReadOutBlanksFarFromTheDisc)
{
    CDF_DrawCompass(&image_, nullptr);
    // The point is about 139 pixels from the centre, roughly twice the radius. The read-out then
    // holds eight spaces and not an empty string, and the second move shows that the azimuth comes
    // back.
    CDF_CompassMouseMove(&image_, 2, 2);
    EXPECT_EQ(CDF_CompassText(), "        ");
    const QPoint p = Point(20.0, 180.0);
    CDF_CompassMouseMove(&image_, p.x(), p.y());
    EXPECT_EQ(CDF_CompassText(), "180\xC2\xB0");
}

}  // namespace

}  // namespace df_compass_test
