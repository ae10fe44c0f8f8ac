// Long float arrays as number-array text: the exact text of known arrays, decoding rules,
// values at the floor of -1e20, full-size arrays, and buffers too small for the text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "config/config_store.h"

namespace number_array_text_test {

namespace {

constexpr int kResponsePoints = 131073;

std::string Encode(const std::vector<float>& values, int size = 4096, int* encoded = nullptr)
{
    std::vector<char> text(static_cast<size_t>(size) + 16, '#');
    const int n = CFG_EncodeFloatArray(values.data(), static_cast<int>(values.size()), 6, text.data(), size);
    if (encoded != nullptr) *encoded = n;
    // Nothing is written past the size given.
    for (size_t i = static_cast<size_t>(size); i < text.size(); ++i) EXPECT_EQ('#', text[i]);
    return std::string(text.data());
}

// Six significant digits of the largest value: every value is within half a step of the
// scale (`step`), or of its own sixth digit where the test gives no step.
void ExpectClose(float expected, float actual, double step = 0)
{
    if (expected == CFG_FLOAT_ARRAY_FLOOR_VALUE) {
        EXPECT_EQ(expected, actual);
    } else {
        // Half a step, the float's own rounding, and the rounding of the written 0.4999.
        const double tolerance = step > 0 ? step * 0.5 + std::fabs(expected) * 1.2e-7 : std::fabs(expected) * 2e-6;
        EXPECT_NEAR(expected, actual, tolerance + 1e-30);
    }
}

TEST(NumberArrayEncode, KnownTexts)
{
    struct Case {
        std::vector<float> values;
        const char* text;
    };
    const Case cases[] = {
        {{1.5f, 1.5f, 1.5f, -0.25f}, "e-6,1500000*3,-250000"},
        {{0, 0, 0, 0, 0}, "e0,0*5"},
        {{0.25f}, "e-6,250000"},
        {{0.001f, 0.002f}, "e-8,100000,200000"},
        {{123456.0f, -1.0f}, "e-1,1234560,-10"},
        {{}, "e0,"},
        // The floor takes no part in the scale and has a mark of its own.
        {{-1e30f, 2.0f, -1e20f}, "e-6,-9223372036854775808,2000000,-9223372036854775808"},
        {{-1e30f, -1e30f}, "e0,-9223372036854775808*2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, Encode(c.values));
    }
}

TEST(NumberArrayEncode, ValuesWithoutAMeaningAreWrittenSafely)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ("e-6,1000000,0,9223372036854775807,-9223372036854775808",
              Encode({1.0f, nan, inf, -inf}));
    EXPECT_EQ("e0,9223372036854775807,-9223372036854775808", Encode({inf, -inf}));
}

TEST(NumberArrayDecode, KnownTexts)
{
    struct Case {
        const char* text;
        int maxCount;
        std::vector<float> expected;  // the filled values; the rest stay 99
    };
    const Case cases[] = {
        {"e-3,5,7*2", 4, {0.005f, 0.007f, 0.007f}},
        {"e-6,1500000*3,-250000", 8, {1.5f, 1.5f, 1.5f, -0.25f}},
        {"1,2,e1,3,e-1,4", 8, {1, 2, 30, 0.4f}},     // the scale starts at 1 and may change
        {"e+2,1", 8, {100}},
        {"7*5", 3, {7, 7, 7}},                       // never past the maximum count
        {"e0,1,2,3,4", 2, {1, 2}},
        {"e0,1*0,2", 8, {2}},                        // a count of 0 stores nothing
        {"e0,1,x,2", 8, {1}},                        // another character ends reading
        {"e0,1;2", 8, {1}},
        {"e0,1,", 8, {1}},
        {"e0,1 ,2", 8, {1}},
        {"e0,-,1", 8, {}},                           // a sign without digits
        {"e0,1*,2", 8, {}},                          // a count without digits
        {"e,1", 8, {}},
        {"abc", 8, {}},
        {"", 8, {}},
        {"e123456789,1", 8, {}},                     // the ninth exponent digit ends reading
        // 20 digits are read (limited to 64 bits), the 21st ends reading
        {"e0,123456789012345678901,5", 8, {9223372036854775807.0f}},
        {"e0,2*123456789", 8, {2, 2, 2, 2, 2, 2, 2, 2}},
        // the floor mark, and any integer that the scale takes to -1e20 or below
        {"e-6,-9223372036854775808,1", 8, {-1e30f, 1e-6f}},
        {"e-6,-99999999999999999999", 8, {-1e30f}},  // too large for 64 bits: the floor
        {"e15,-100000", 8, {-1e30f}},
        {"e15,-99999", 8, {-9.9999e19f}},
        // the mark of a 32-bit writer is an ordinary number here
        {"e-6,-2147483648", 8, {-2147.483648f}},
        // far beyond float: infinite, or the floor when negative
        {"e99999999,1,-1,0", 8, {std::numeric_limits<float>::infinity(), -1e30f, 0}},
        {"e-99999999,1", 8, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<float> values(10, 99.0f);
        const int n = CFG_DecodeFloatArray(c.text, values.data(), c.maxCount);
        ASSERT_EQ(static_cast<int>(c.expected.size()), n);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            if (std::isinf(c.expected[i])) {
                EXPECT_EQ(c.expected[i], values[i]);
            } else {
                ExpectClose(c.expected[i], values[i]);
            }
        }
        for (size_t i = c.expected.size(); i < values.size(); ++i) EXPECT_EQ(99.0f, values[i]);
    }
}

TEST(NumberArrayDecode, NullArgumentsFillNothing)
{
    float v[2] = {1, 2};
    EXPECT_EQ(0, CFG_DecodeFloatArray(nullptr, v, 2));
    EXPECT_EQ(0, CFG_DecodeFloatArray("1", nullptr, 2));
    EXPECT_EQ(0, CFG_DecodeFloatArray("1", v, 0));
    EXPECT_EQ(0, CFG_DecodeFloatArray("1", v, -5));
    EXPECT_EQ(1.0f, v[0]);
}

TEST(NumberArrayRoundTrip, FloorValuesBetweenOrdinaryOnes)
{
    const std::vector<float> values = {-1e30f, 0.5f, -3.25f, -1e30f, -1e30f, 1e-3f, 12.0f, -1e25f, 7.0f};
    const std::string text = Encode(values);
    std::vector<float> decoded(values.size(), 0.0f);
    ASSERT_EQ(static_cast<int>(values.size()),
              CFG_DecodeFloatArray(text.c_str(), decoded.data(), static_cast<int>(decoded.size())));
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectClose(values[i] <= CFG_FLOAT_ARRAY_FLOOR ? CFG_FLOAT_ARRAY_FLOOR_VALUE : values[i], decoded[i], 1e-5);
    }
}

TEST(NumberArrayRoundTrip, FullResponseThroughALargeEnoughBuffer)
{
    std::vector<float> values(kResponsePoints);
    for (int i = 0; i < kResponsePoints; ++i) {
        // a smooth curve with flat runs and floor stretches, as filter responses have
        values[i] = (i % 1000 < 100) ? -1e30f : (i % 1000 < 300 ? 1.0f : std::sin(i * 0.001f) * 0.75f);
    }
    const int size = kResponsePoints * 24;
    std::vector<char> text(static_cast<size_t>(size));
    ASSERT_EQ(kResponsePoints, CFG_EncodeFloatArray(values.data(), kResponsePoints, 6, text.data(), size));
    std::vector<float> decoded(kResponsePoints, 99.0f);
    ASSERT_EQ(kResponsePoints, CFG_DecodeFloatArray(text.data(), decoded.data(), kResponsePoints));
    for (int i = 0; i < kResponsePoints; ++i) {
        SCOPED_TRACE(i);
        ExpectClose(values[i] <= CFG_FLOAT_ARRAY_FLOOR ? CFG_FLOAT_ARRAY_FLOOR_VALUE : values[i], decoded[i], 1e-6);
    }
    EXPECT_EQ(CFG_FLOAT_ARRAY_FLOOR_VALUE, decoded[50]);
    EXPECT_EQ(1.0f, decoded[250]);
}

TEST(NumberArrayEncode, StopsBeforeTheBufferEnds)
{
    std::vector<float> values;
    for (int i = 0; i < 100; ++i) values.push_back(static_cast<float>(i) + 0.5f);
    for (int size : {1, 5, 10, 20, 40, 64, 100, 333}) {
        SCOPED_TRACE(size);
        int encoded = -1;
        const std::string text = Encode(values, size, &encoded);
        EXPECT_LT(static_cast<int>(text.size()), size);
        EXPECT_GE(encoded, 0);
        EXPECT_LT(encoded, 100);
        std::vector<float> decoded(100, -7.0f);
        // The text holds exactly the values the encoder reports, and they read back.
        EXPECT_EQ(encoded, CFG_DecodeFloatArray(text.c_str(), decoded.data(), 100));
        for (int i = 0; i < encoded; ++i) ExpectClose(values[i], decoded[i], 1e-5);
    }
    // A group is not started with fewer than 10 bytes of room left.
    int encoded = 0;
    const std::string text = Encode({1.0f, 2.0f, 3.0f}, 20, &encoded);
    EXPECT_EQ("e-6,1000000", text);
    EXPECT_EQ(1, encoded);
}

TEST(NumberArrayEncode, NoOutputForNoBuffer)
{
    const float v[1] = {1.0f};
    EXPECT_EQ(0, CFG_EncodeFloatArray(v, 1, 6, nullptr, 100));
    char text[4] = "xyz";
    EXPECT_EQ(0, CFG_EncodeFloatArray(v, 1, 6, text, 0));
    EXPECT_STREQ("xyz", text);
}

}  // namespace

}  // namespace number_array_text_test
