// Colour values (red in the low byte) to QRgb and back.
#include "util/colour_conversion.h"

#include <gtest/gtest.h>

namespace colour_conversion_test {

namespace {

TEST(ColourConversion, ByteOrderBothWays)
{
    struct Case {
        uint32_t colorRef;
        QRgb rgb;
    } cases[] = {{0x0000FF, 0xFFFF0000}, {0x00FF00, 0xFF00FF00}, {0xFF0000, 0xFF0000FF},
                 {0x123456, 0xFF563412}, {0x000000, 0xFF000000}, {0xFFFFFF, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        EXPECT_EQ(UTL_ColorRefToQRgb(c.colorRef), c.rgb) << std::hex << c.colorRef;
        EXPECT_EQ(UTL_QRgbToColorRef(c.rgb), c.colorRef) << std::hex << c.rgb;
    }
}

TEST(ColourConversion, TopByteAndAlphaAreDropped)
{
    EXPECT_EQ(UTL_ColorRefToQRgb(0x7F123456), 0xFF563412u);
    EXPECT_EQ(UTL_QRgbToColorRef(0x10563412), 0x123456u);
}

}  // namespace

}  // namespace colour_conversion_test
