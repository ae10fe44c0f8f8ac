// Number and time formatting: numeric pictures, date/time patterns, values as text, the
// decimal character and date/time tags in file-name patterns; numbers keep '.' under a
// German locale.
#include <cmath>
#include <limits>
#include <string>

#include "script_test_support.h"
#include "support/german_locale.h"

namespace formatting_test {

namespace {

using script_test::Evaluate;
using script_test::ScriptTest;

// One row: the picture, the number and the exact text expected. The expected length is taken from
// the text, so it needs no column.
struct PictureCase {
    const char* format;
    double value;
    const char* expected;
};

class PictureTest : public ScriptTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PictureTest, Formats)
{
    const PictureCase& c = GetParam();
    char buffer[128];
    // The limit counts characters without the terminator, hence 127 for a buffer of 128.
    const int length = CLI_FormatNumber(c.format, c.value, buffer, 127);
    EXPECT_STREQ(buffer, c.expected) << c.format << " " << c.value;
    EXPECT_EQ(length, static_cast<int>(std::string(c.expected).size()));
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureTest,
    ::testing::Values(PictureCase{"+#0.0", 1.5, "+1.5"},
                      PictureCase{"+#0.0", -1.5, "-1.5"},
                      PictureCase{"+#0.0", 0.0, "+0.0"},
                      PictureCase{"####0.###", 3.14159, "3.142"},
                      PictureCase{"####0.###", 2.0, "2"},
                      PictureCase{"####0.###", -0.5, "-0.5"},
                      PictureCase{"##0.#", 0.0, "0"},
                      PictureCase{"##0.#", 2.25, "2.3"},   // halves round away from zero
                      PictureCase{"##0.#", 0.15, "0.2"},
                      PictureCase{"##0.#", -0.04, "0"},    // no "-0"
                      PictureCase{"#0.00", 3.141592653589793, "3.14"},
                      PictureCase{"0.0", 99.96, "100.0"},
                      PictureCase{"0000", 42.0, "0042"},
                      PictureCase{"##", 123456.0, "123456"},
                      PictureCase{"#,##0.00", 1234567.891, "1,234,567.89"},
                      PictureCase{"#,##0", -1000.0, "-1,000"},
                      PictureCase{"#.##", 0.5, ".5"},
                      PictureCase{"0.00E+00", 12345.0, "1.23E+04"},
                      PictureCase{"0.00E+00", 0.000123, "1.23E-04"},
                      PictureCase{"0.0e-0", 12345.0, "1.2e4"},
                      PictureCase{"0.0E+0", 9.96, "1.0E+1"},
                      PictureCase{"#0.0 dB", -3.25, "-3.3 dB"},
                      PictureCase{"0.0\" V\"", 2.0, "2.0 V"},
                      PictureCase{"\"T=\"0.0", 2.0, "2"},  // not a picture: "##0.#"
                      PictureCase{"0.0;(0.0);zero", -2.0, "(2.0)"},
                      PictureCase{"0.0;(0.0);zero", 0.0, "zero"},
                      PictureCase{"0.0;(0.0);zero", 3.0, "3.0"},
                      PictureCase{"YYYY-MM-DD", 0.0, "1970-01-01"},
                      PictureCase{"hh:mm:ss", 3661.0, "01:01:01"},
                      PictureCase{"", 12.34, "12.3"},      // no format: "##0.#"
                      PictureCase{"abc", 12.34, "12.3"},
                      PictureCase{"str(x)", 12.34, "12.3"},
                      PictureCase{"0.0", std::numeric_limits<double>::quiet_NaN(), "NAN"},
                      PictureCase{"0.0", -HUGE_VAL, "-INF"}));

TEST_F(ScriptTest, FormatNumberLimits)
{
    char buffer[512];
    // A limit of 1 is refused with an error code, while the limit of 4 further down cuts the text
    // and returns the length that is left.
    EXPECT_EQ(CLI_FormatNumber("0", 1.0, buffer, 1), CLI_ERR_STRING_TOO_LONG);
    // 1e300 is a 1 followed by 300 places, so the full number takes 301 characters.
    EXPECT_EQ(CLI_FormatNumber("0", 1e300, buffer, 400), 301);
    EXPECT_EQ(buffer[0], '1');
    EXPECT_EQ(CLI_FormatNumber("0.00", 123456.0, buffer, 4), 4);  // cut to n characters
    EXPECT_STREQ(buffer, "1234");
    // The picture asks for 100 decimals; the check demands only more than 60 characters, not an
    // exact count.
    const std::string manyDecimals = "0." + std::string(100, '0');
    EXPECT_GT(CLI_FormatNumber(manyDecimals.c_str(), 1.0 / 3.0, buffer, 200), 60);
    // Many digit places before an exponent are bounded, not written past a buffer.
    const std::string manyPlaces = std::string(200, '#') + "0.0E+00";
    EXPECT_GT(CLI_FormatNumber(manyPlaces.c_str(), 123.456, buffer, 400), 0);
}

TEST_F(ScriptTest, FormatKinds)
{
    // The kind follows from how the format begins: str( for text, a digit place, sign or point for
    // numbers, a date or time letter for times. A null pointer counts as no format, like the empty
    // string.
    EXPECT_EQ(CLI_GetFormatKind("str(\"x\")"), CLI_FORMAT_STRING);
    EXPECT_EQ(CLI_GetFormatKind("#0"), CLI_FORMAT_NUMERIC);
    EXPECT_EQ(CLI_GetFormatKind("+0"), CLI_FORMAT_NUMERIC);
    EXPECT_EQ(CLI_GetFormatKind(".0"), CLI_FORMAT_NUMERIC);
    EXPECT_EQ(CLI_GetFormatKind("hh:mm"), CLI_FORMAT_DATETIME);
    EXPECT_EQ(CLI_GetFormatKind("Y"), CLI_FORMAT_DATETIME);
    EXPECT_EQ(CLI_GetFormatKind("x"), CLI_FORMAT_NONE);
    EXPECT_EQ(CLI_GetFormatKind(""), CLI_FORMAT_NONE);
    EXPECT_EQ(CLI_GetFormatKind(nullptr), CLI_FORMAT_NONE);
}

TEST_F(ScriptTest, DecimalCharacterReplacement)
{
    char text[16] = "12.5";
    CLI_ReplaceDecimalChar(text, ';');
    EXPECT_STREQ(text, "12;5");
    // A text that starts with a minus sign or, as below, with a blank is left unchanged, point
    // included.
    char negative[16] = "-12.5";
    CLI_ReplaceDecimalChar(negative, ';');
    EXPECT_STREQ(negative, "-12.5");
    char blank[16] = " 12.5";
    CLI_ReplaceDecimalChar(blank, ';');
    EXPECT_STREQ(blank, " 12.5");
    char buffer[32];
    // This call formats and replaces in one step, here with a comma.
    CLI_FormatNumberDecimalChar("#0.0", ',', 2.5, buffer, 31);
    EXPECT_STREQ(buffer, "2,5");
}

TEST_F(ScriptTest, ValuesAsText)
{
    char buffer[64];
    T_CLI_Value v{};
    CLI_SetInt(&v, -12);
    EXPECT_EQ(CLI_ValueToText(&v, buffer, 63), 3);
    EXPECT_STREQ(buffer, "-12");
    // Without a picture of its own a double gets at most three decimals here: 0.6666... becomes
    // 0.667.
    CLI_SetDouble(&v, 2.0 / 3.0);
    CLI_ValueToText(&v, buffer, 63);
    EXPECT_STREQ(buffer, "0.667");
    CLI_SetString(&v, "text");
    CLI_ValueToText(&v, buffer, 63);
    EXPECT_STREQ(buffer, "text");
    EXPECT_EQ(CLI_ValueToText(nullptr, buffer, 63), 4);
    EXPECT_STREQ(buffer, "NULL");
    // The marker shows that a limit of 7 leaves the buffer untouched, without even a terminator,
    // although "text" has only 4 characters and would fit.
    buffer[0] = 'z';
    EXPECT_EQ(CLI_ValueToText(&v, buffer, 7), 0);
    EXPECT_EQ(buffer[0], 'z');
    CLI_FreeValue(&v);
    // A freed value can still be passed on: it gives an empty text of length 0.
    EXPECT_EQ(CLI_ValueToText(&v, buffer, 63), 0);
    EXPECT_STREQ(buffer, "");
}

TEST_F(ScriptTest, DateTimeTagsInFileNames)
{
    const double march5 = 1709640000.0;  // 2024-03-05 12:00:00 UTC
    char buffer[64];
    CLI_ExpandDateTimeTags("rec_<YYYYMMDD>.wav", buffer, sizeof buffer, march5);
    EXPECT_STREQ(buffer, "rec_20240305.wav");
    // Each tag is expanded separately and the text around it is kept, so the h after <hh> stays a
    // plain letter.
    CLI_ExpandDateTimeTags("<YYYY>-<MM>/<hh>h", buffer, sizeof buffer, march5);
    EXPECT_STREQ(buffer, "2024-03/12h");
    // A < without a closing > is ordinary text.
    CLI_ExpandDateTimeTags("a<b", buffer, sizeof buffer, march5);
    EXPECT_STREQ(buffer, "a<b");
    // The size includes the terminator, so 10 leaves room for 9 characters.
    CLI_ExpandDateTimeTags("<YYYY-MM-DD hh:mm:ss>", buffer, 10, march5);
    EXPECT_STREQ(buffer, "<YYYY-MM-");  // a pattern that does not fit is cut, not expanded
    // From here on the buffer just holds the unexpanded pattern with its terminator, with at most
    // one byte to spare. "<YYYY-MM-DD>" needs 12 + 1 bytes of the 14, and its result is shorter
    // still, so it must be expanded in full.
    CLI_ExpandDateTimeTags("<YYYY-MM-DD>", buffer, 14, march5);
    EXPECT_STREQ(buffer, "2024-03-05");
    CLI_ExpandDateTimeTags("x<YYYYMMDDhhmmss>", buffer, 19, march5);
    EXPECT_STREQ(buffer, "x20240305120000");
    CLI_ExpandDateTimeTags("ab<YYYYMMDD>", buffer, 14, march5);
    EXPECT_STREQ(buffer, "ab20240305");
    CLI_ExpandDateTimeTags("abcdefgh<YYYY>", buffer, 15, march5);
    EXPECT_STREQ(buffer, "abcdefgh2024");
    CLI_ExpandDateTimeTags("abcdefgh<YYYYMMDD>", buffer, 19, march5);
    EXPECT_STREQ(buffer, "abcdefgh20240305");
}

TEST_F(ScriptTest, AppendString)
{
    char buffer[8] = "ab";
    // The third argument limits the characters taken from the source, the last one is the size of
    // the whole buffer.
    CLI_AppendString(buffer, "cdefghij", 3, sizeof buffer);
    EXPECT_STREQ(buffer, "abcde");
    // Five characters are in place and the terminator needs one of the 8 bytes, so only "xy" fits
    // although 10 would be allowed.
    CLI_AppendString(buffer, "xyz", 10, sizeof buffer);
    EXPECT_STREQ(buffer, "abcdexy");
}

TEST_F(ScriptTest, NumbersKeepThePointUnderAGermanLocale)
{
    // A German locale writes the decimal point as a comma, which would change both printing and
    // parsing in the C library. All results are first copied into locals and the locale is
    // restored before the first check, so no check runs under it.
    TELVORO_USE_GERMAN_NUMERIC_LOCALE();
    char buffer[32];
    CLI_FormatNumber("#0.00", 2.5, buffer, 31);
    const std::string formatted = buffer;
    const double parsed = Evaluate("2.5*2").d;
    const std::string listed = Evaluate("infix2rpn(1.5)").s;
    char text[64];
    CLI_EvaluateToText("1/4", text, sizeof text);
    const std::string asText = text;
    // The suffix k multiplies by 1000. A parser that stopped at the point would not reach it.
    const double edited = CLI_EvalEditText("1.5k", 0.0);
    test_support::RestoreNumericLocale();
    EXPECT_EQ(formatted, "2.50");
    EXPECT_DOUBLE_EQ(parsed, 5.0);
    EXPECT_EQ(listed, "1.5d");
    EXPECT_EQ(asText, "0.25");
    EXPECT_DOUBLE_EQ(edited, 1500.0);
}

}  // namespace

}  // namespace formatting_test
