// The ten-byte extended-precision field: the software conversion (used where long double is
// not the x87 format) must give the same bytes and values as the hardware format.
#include "dsp/extended_float.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace extended_float_test {

namespace {

// Encodes values to ten bytes in software and compares them with the bytes of the processor's own
// long double, then decodes the hardware bytes back to the value. Where long double is not the x87
// format there is nothing to compare with and that test is skipped. The arithmetic test of
// T_Float80 runs on every platform.
TEST(ExtendedFloat, SoftwareEncodingMatchesTheHardwareFormat)
{
#if !((defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64)
    GTEST_SKIP() << "needs x87 long double to compare with";
#else
    const long double values[] = {0.0L,
                                  -0.0L,
                                  1.0L,
                                  -2.5L,
                                  1700000000.123456789L,
                                  1e-300L,
                                  3.5e4000L,
                                  std::numeric_limits<long double>::denorm_min(),
                                  std::numeric_limits<long double>::min() / 3,
                                  std::numeric_limits<long double>::max(),
                                  std::numeric_limits<long double>::infinity(),
                                  -std::numeric_limits<long double>::infinity()};
    for (long double v : values) {
        uint8_t soft[10];
        uint8_t hard[10];
        ExtendedFloat_Encode(v, soft);
        // Only the first ten bytes hold the number; the rest of a long double is padding with no
        // defined content.
        std::memcpy(hard, &v, 10);
        // Comparing bytes tells -0 from 0, which the value comparison below treats as equal.
        EXPECT_EQ(0, std::memcmp(soft, hard, 10)) << static_cast<double>(v);
        EXPECT_EQ(ExtendedFloat_Decode(hard), v) << static_cast<double>(v);
    }
    uint8_t nan[10];
    ExtendedFloat_Encode(std::numeric_limits<long double>::quiet_NaN(), nan);
    // A NaN never equals itself, so it is tested by kind and kept out of the table above.
    EXPECT_TRUE(std::isnan(ExtendedFloat_Decode(nan)));
#endif
}

TEST(ExtendedFloat, BehavesLikeALongDouble)
{
    T_Float80 t{};
    EXPECT_EQ(static_cast<long double>(t), 0.0L);
    t = 10.0L;
    t += 0.5L;
    t -= 2.0L;
    // All the operands and 8.5 are exact in binary, so strict equality holds.
    EXPECT_EQ(static_cast<long double>(t), 8.5L);
    EXPECT_TRUE(t > 8.0L);
}

}  // namespace

}  // namespace extended_float_test
