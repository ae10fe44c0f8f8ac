// Number formatting with widths, SI multiplier letters and units.
#include "util/value_format.h"

#include "support/german_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace value_format_test {

namespace {

// The room is passed on separately from the real buffer size, so tests can shorten it. It must be
// 1 to 64: with 0 nothing is written, and the returned string would be built from an uninitialized
// buffer.
std::string WithUnit(int32_t room, int32_t flags, int32_t code, double value)
{
    char text[64];
    UTL_FormatValueWithUnit(text, room, flags, code, value);
    return text;
}

std::string WithUnitText(int32_t room, int32_t flags, const char* unit, double value)
{
    char text[64];
    UTL_FormatValueWithUnitText(text, room, flags, unit, value);
    return text;
}

std::string ToWidth(double value, int32_t width)
{
    char text[64];
    // Passes the whole buffer as room, so only the width shapes the result.
    UTL_FormatFloatToWidth(value, text, width, sizeof text);
    return text;
}

struct UnitCase {
    int32_t room;
    // The low bits set the number width, point included and minus sign extra: 263 is 256 + 7 and
    // gives "1.23457" or "-1.50000". Adding 256 puts a blank before the unit, adding 512 strips
    // trailing zeros.
    int32_t flags;
    int32_t code;
    double value;
    const char* expected;
};

// Code 19 turns long times into minutes or hours by magnitude: 90 / 60 = 1.5 min, -5400 / 3600 =
// -1.5 hrs. Shorter times are scaled like code 18.
const UnitCase kUnitCases[] = {
    {20, 263, 17, 1234567.8, "1.23457 MHz"},
    {20, 263, 17, 999.9, "999.900 Hz"},
    {20, 263, 17, 1000.0, "1000.00 Hz"},  // 1,000 itself stays unscaled
    {20, 263, 18, 0.0025, "2.50000 ms"},
    {20, 775, 17, 999.9, "999.9 Hz"},  // trailing zeros stripped
    {20, 775, 17, 0.001, "1 mHz"},     // ... and then the point
    {20, 516, 17, 1000.0, "1000Hz"},   // no fraction: the integer digits stay
    {20, 263, 19, 7200.0, "2.00000 hrs"},
    {20, 263, 19, -5400.0, "-1.50000 hrs"},
    {20, 263, 19, 90.0, "1.50000 min"},
    {20, 263, 19, 45.0, "45.0000 s"},
    {20, 263, 19, 0.002, "2.00000 ms"},
    {20, 263, 9, -123.4, "-123.400 dB"},  // decibels are never scaled
    {20, 263, 12, 0.001, "0.00100 dBm"},
    {20, 263, 2, 1500.0, "1500.00 %"},
    {20, 263, 16, 1500.0, "1500.00 \xC2\xB0"},
    {20, 263, -1, 1500.0, "1500.00 "},  // code -1: no unit and no multiplier
    {20, 263, -2, 1500.0, "1.50000 k"},
    {40, 262, 17, 1500.0, "1.5000 kHz"},
    {40, 262, 17, 14.2e6, "14.200 MHz"},
    {40, 262, 17, 0.0, "0.0000 Hz"},
    {20, 7, 17, 1500.0, "1.50000kHz"},      // no blank without bit 8
    {20, 263, 17, 1e-17, "0.00000 Hz"},     // too small to scale
    {20, 263, 17, 5e15, "5000.00 THz"},     // tera is the largest multiplier
    {20, 263, 18, 2e-16, "0.20000 fs"},     // femto the smallest
    {20, 5, 20, 48000.0, "48.00kS/s"},
    {20, 260, 18, 1.5e-6, "1.50 us"},
};

TEST(ValueFormat, WritesNumbersWithMultiplierAndUnit)
{
    for (const auto& c : kUnitCases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(WithUnit(c.room, c.flags, c.code, c.value), c.expected);
    }
}

TEST(ValueFormat, LeavesMultiplierAndUnitOutWhenRoomIsShort)
{
    // "999.900" takes 7 bytes; the multiplier and unit need 4 more (terminator included).
    EXPECT_EQ(WithUnit(10, 263, 17, 999.9), "999.900");
    // 7 bytes of number, a blank, "Hz" and the terminator make exactly 11. With one byte less the
    // blank goes as well.
    EXPECT_EQ(WithUnit(11, 263, 17, 999.9), "999.900 Hz");
    // The unit is left out when it alone does not fit.
    EXPECT_EQ(WithUnit(11, 263, 17, 1234567.8), "1.23457 M");
    // The room counts bytes: the micro sign takes two.
    EXPECT_EQ(WithUnit(14, 263, 11, -3.5), "-3.50000 ");
    // The number with its blank takes 9 bytes, the unit 5 and the terminator 1, so 15 is the
    // smallest room that holds everything.
    EXPECT_EQ(WithUnit(15, 263, 11, -3.5), "-3.50000 dB\xC2\xB5V");
}

TEST(ValueFormat, NeverWritesPastTheRoom)
{
    // 1e300 written out has about 300 digits, far more than the buffer holds, and code 11 is not
    // scaled down.
    const double values[] = {0.0, -1.0, 999.9, 1234567.8, -1e300, 1e300, 1e-300, 3.25e-7};
    for (int32_t room = 0; room <= 24; ++room) {
        for (double value : values) {
            for (int32_t flags : {0, 7, 263, 775, 15 + 256 + 512}) {
                char text[64];
                std::memset(text, '#', sizeof text);
                UTL_FormatValueWithUnit(text, room, flags, 11, value);
                EXPECT_EQ(text[room], '#') << room << " " << value << " " << flags;
                // Room 0 leaves even the terminator out, so strlen would run over the '#' bytes
                // and past the buffer.
                if (room > 0) {
                    EXPECT_LT(std::strlen(text), static_cast<size_t>(room));
                }
                std::memset(text, '#', sizeof text);
                UTL_FormatFloatToWidth(value, text, 15, room);
                EXPECT_EQ(text[room], '#') << room << " " << value;
            }
        }
    }
}

TEST(ValueFormat, UnitTextIsAlwaysScaled)
{
    // 123.456 at width 4 would end in a bare point, so the point is dropped and a blank fills the
    // width.
    EXPECT_EQ(WithUnitText(15, 0x104, "Samples", 123456.0), " 123 kSamples");
    // As a text, "dB" takes a multiplier, unlike the decibel codes.
    EXPECT_EQ(WithUnitText(20, 263, "dB", 0.5), "500.000 mdB");
    EXPECT_EQ(WithUnitText(20, 263, nullptr, 0.5), "500.000 m");
    // k means 1000 here, not 1024.
    EXPECT_EQ(WithUnitText(20, 263, "Byte", -2048.0), "-2.04800 kByte");
}

TEST(ValueFormat, FloatToWidth)
{
    const struct {
        double value;
        // A minimum, with sign and point counted: 12345.6 is padded to " 12346", while 1234567
        // keeps its 7 digits. The decimals are chosen before rounding, so 99.99 at width 4 gets
        // one decimal and grows to "100.0".
        int32_t width;
        const char* expected;
    } cases[] = {
        {3.14159, 6, "3.1416"},   {-3.14159, 6, "-3.142"}, {12345.6, 6, " 12346"},
        {1234567.0, 6, "1234567"}, {0.0, 5, "0.000"},       {0.5, 1, "0"},
        {99.99, 4, "100.0"},       {7.0, 0, "7"},           {-7.0, 0, "-7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(ToWidth(c.value, c.width), c.expected);
    }
}

TEST(ValueFormat, DecimalPointIgnoresTheLocale)
{
    TELVORO_USE_GERMAN_NUMERIC_LOCALE();
    // Both texts must be made while the German locale, with its decimal comma, is active. They are
    // compared only after the locale is restored.
    const std::string withUnit = WithUnit(20, 263, 17, 1234567.8);
    const std::string toWidth = ToWidth(3.14159, 6);
    test_support::RestoreNumericLocale();
    EXPECT_EQ(withUnit, "1.23457 MHz");
    EXPECT_EQ(toWidth, "3.1416");
}

}  // namespace

}  // namespace value_format_test
