// Scanner helpers and literals: number prefixes, exponents, wrapping, SI multipliers and
// units, string literals in the escape modes, keyword and prefix tests, indices and
// balanced groups.
#include <cmath>
#include <string>

#include "script_test_support.h"

namespace scanner_test {

namespace {

using script_test::ScriptTest;

struct NumberCase {
    const char* text;
    uint32_t type;
    int32_t intValue;
    double doubleValue;
    const char* rest;
};

class NumberLiteralTest : public ScriptTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberLiteralTest, ReadsValueTypeAndStopsBehindTheLiteral)
{
    const NumberCase& c = GetParam();
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, c.text);
    T_CLI_Value v{};
    ASSERT_EQ(CLI_ParseNumber(context, &v), 0);
    EXPECT_EQ(v.iType, c.type) << c.text;
    if (c.type == CLI_TYPE_INT) {
        EXPECT_EQ(v.iValue, c.intValue) << c.text;
    }
    EXPECT_DOUBLE_EQ(v.dblValue, c.doubleValue) << c.text;
    EXPECT_STREQ(context->pszCursor, c.rest) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Literals, NumberLiteralTest,
    ::testing::Values(
        NumberCase{"$1F", CLI_TYPE_INT, 31, 0.0, ""},
        NumberCase{"0x1F", CLI_TYPE_INT, 31, 0.0, ""},
        NumberCase{"0X1F", CLI_TYPE_INT, 0, 0.0, "X1F"},
        NumberCase{"#12.5", CLI_TYPE_DOUBLE, 0, 12.5, ""},
        NumberCase{"-$10", CLI_TYPE_INT, -16, 0.0, ""},
        NumberCase{"%101", CLI_TYPE_INT, 5, 0.0, ""},
        NumberCase{"42", CLI_TYPE_INT, 42, 42.0, ""},
        NumberCase{"  -7)", CLI_TYPE_INT, -7, -7.0, ")"},
        NumberCase{"3000000000", CLI_TYPE_INT, -1294967296, -1294967296.0, ""},
        NumberCase{"3e9", CLI_TYPE_DOUBLE, 0, 3000000000.0, ""},
        NumberCase{"1.5e10", CLI_TYPE_DOUBLE, 0, 1.5e10, ""},
        NumberCase{"1e", CLI_TYPE_DOUBLE, 0, 1.0, ""},
        NumberCase{"2.5E-3", CLI_TYPE_DOUBLE, 0, 0.0025, ""},
        NumberCase{"1E+2x", CLI_TYPE_DOUBLE, 0, 100.0, "x"},
        NumberCase{"1.", CLI_TYPE_DOUBLE, 0, 1.0, ""},
        NumberCase{".5", CLI_TYPE_DOUBLE, 0, 0.5, ""},
        NumberCase{"0.1", CLI_TYPE_DOUBLE, 0, 0.1, ""},
        NumberCase{"12abc", CLI_TYPE_INT, 12, 12.0, "abc"},
        NumberCase{"- 5", CLI_TYPE_INT, 0, 0.0, "- 5"},
        NumberCase{"1e999", CLI_TYPE_DOUBLE, 0, HUGE_VAL, ""},
        NumberCase{"1e-999", CLI_TYPE_DOUBLE, 0, 0.0, ""}));

TEST_F(ScriptTest, WrappedIntegerPartOfADoubleStillWraps)
{
    // Integers beyond 32 bits need an exponent; a fraction alone keeps the wrapped part.
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, "3000000000.5");
    T_CLI_Value v{};
    CLI_ParseNumber(context, &v);
    EXPECT_DOUBLE_EQ(v.dblValue, -1294967296.0 + 0.5);
}

TEST_F(ScriptTest, ParseNumberWithoutValueIsArgumentMissing)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, "5");
    EXPECT_EQ(CLI_ParseNumber(context, nullptr), CLI_ERR_ARGUMENT_MISSING);
}

TEST_F(ScriptTest, IntegerReadersStopAtThePoint)
{
    const char* p = "12.7";
    int32_t n = 0;
    CLI_ParseInt(&p, &n);
    EXPECT_EQ(n, 12);
    EXPECT_STREQ(p, ".7");

    p = "-0x10 rest";
    CLI_ParseInt(&p, &n);
    EXPECT_EQ(n, -16);

    p = "12345678901";
    int64_t big = 0;
    CLI_ParseInt64(&p, &big);
    EXPECT_EQ(big, 12345678901LL);
    p = "$FFFFFFFFFF";
    CLI_ParseInt64(&p, &big);
    EXPECT_EQ(big, 0xFFFFFFFFFFLL);
}

struct SuffixCase {
    const char* text;
    int found;
    double factor;
    int32_t unit;
    const char* rest;
};

class UnitSuffixTest : public ScriptTest, public ::testing::WithParamInterface<SuffixCase> {};

TEST_P(UnitSuffixTest, ReadsMultiplierOrUnit)
{
    const SuffixCase& c = GetParam();
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, c.text);
    double factor = 0.0;
    int32_t unit = 0;
    EXPECT_EQ(CLI_ParseUnitSuffix(context, &factor, &unit), c.found) << c.text;
    EXPECT_DOUBLE_EQ(factor, c.factor) << c.text;
    EXPECT_EQ(unit, c.unit) << c.text;
    EXPECT_STREQ(context->pszCursor, c.rest) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Suffixes, UnitSuffixTest,
    ::testing::Values(SuffixCase{"k", 1, 1e3, -1, ""},
                      SuffixCase{" MHz", 1, 1e6, -1, ""},
                      SuffixCase{" ms+1", 1, 1e-3, -1, "+1"},
                      SuffixCase{" min", 1, 1e-3, -1, ""},  // a multiplier takes any letters
                      SuffixCase{"T", 1, 1e12, -1, ""},
                      SuffixCase{"G", 1, 1e9, -1, ""},
                      SuffixCase{"u", 1, 1e-6, -1, ""},
                      SuffixCase{"n", 1, 1e-9, -1, ""},
                      SuffixCase{"p", 1, 1e-12, -1, ""},
                      SuffixCase{" sec", 1, 1.0, 18, ""},
                      SuffixCase{"s)", 1, 1.0, 18, ")"},
                      SuffixCase{" dB", 1, 1.0, 8, ""},
                      SuffixCase{"Hz", 1, 1.0, 17, ""},
                      SuffixCase{"A", 1, 1.0, 6, ""},
                      SuffixCase{"V", 1, 1.0, 3, ""},
                      SuffixCase{"W", 1, 1.0, 4, ""},
                      SuffixCase{" dBm", 0, 1.0, -1, " dBm"},  // a letter after "dB": no unit
                      SuffixCase{"x", 0, 1.0, -1, "x"},
                      SuffixCase{"", 0, 1.0, -1, ""}));

TEST_F(ScriptTest, EditFieldsReadUnitsOtherKindsDoNot)
{
    EXPECT_DOUBLE_EQ(CLI_EvalNumericText(CLI_KIND_EDIT_FIELD, "10k", 5.0), 10000.0);
    EXPECT_DOUBLE_EQ(CLI_EvalNumericText(CLI_KIND_EDIT_FIELD, "1.5 MHz", 5.0), 1500000.0);
    EXPECT_DOUBLE_EQ(CLI_EvalNumericText(CLI_KIND_EDIT_FIELD, "5 ms", 5.0), 0.005);
    EXPECT_DOUBLE_EQ(CLI_EvalNumericText(CLI_KIND_EDIT_FIELD, "5 sec", 1.0), 5.0);
    EXPECT_DOUBLE_EQ(CLI_EvalNumericText(CLI_KIND_EDIT_FIELD, "100[Hz]", 1.0), 100.0);
    CLI_GetContext(CLI_KIND_DISPLAY, "")->iUnitSuffixes = 0;
    EXPECT_DOUBLE_EQ(CLI_EvalNumericText(CLI_KIND_DISPLAY, "2k", 5.0), 5.0);
}

struct StringCase {
    const char* text;
    int mode;
    const char* expected;
};

class StringLiteralTest : public ScriptTest, public ::testing::WithParamInterface<StringCase> {};

TEST_P(StringLiteralTest, EscapesFollowTheStringMode)
{
    const StringCase& c = GetParam();
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, c.text);
    context->iStringMode = c.mode;
    char buffer[64];
    const int length = CLI_ParseStringLiteral(context, buffer, 63);
    EXPECT_EQ(std::string(buffer), c.expected) << c.text;
    EXPECT_EQ(length, static_cast<int>(std::string(c.expected).size()));
    EXPECT_STREQ(context->pszCursor, "") << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, StringLiteralTest,
    ::testing::Values(StringCase{R"("a\nb")", 1, "a\nb"},
                      StringCase{R"("a\nb")", 2, "a\\nb"},
                      StringCase{R"("a\nb")", 0, "a\\nb"},
                      StringCase{R"("t\tr\r")", 1, "t\tr\r"},
                      StringCase{R"("say \"hi\"")", 2, "say \"hi\""},
                      StringCase{R"("say \"hi\"")", 1, "say \"hi\""},
                      StringCase{R"("c:\\dir")", 2, "c:\\dir"},
                      StringCase{R"("c:\x")", 1, "c:\\x"},
                      StringCase{R"(  "plain")", 2, "plain"}));

TEST_F(ScriptTest, StringLiteralFailures)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, "abc");
    char buffer[16];
    EXPECT_EQ(CLI_ParseStringLiteral(context, buffer, 15), CLI_ERR_STRING_EXPECTED);

    context = CLI_GetContext(CLI_KIND_DISPLAY, "\"unterminated");
    EXPECT_EQ(CLI_ParseStringLiteral(context, buffer, 15), CLI_ERR_STRING_EXPECTED);
    EXPECT_STREQ(buffer, "unterminated");
    EXPECT_STREQ(context->pszCursor, "");

    // Only n characters are stored; the rest is skipped up to the closing quote.
    context = CLI_GetContext(CLI_KIND_DISPLAY, "\"abcdefgh\"+1");
    EXPECT_EQ(CLI_ParseStringLiteral(context, buffer, 3), 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_STREQ(context->pszCursor, "+1");
}

TEST_F(ScriptTest, KeywordAndPrefixTests)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, "spa");
    EXPECT_EQ(CLI_CheckKeyword(context, "sp"), 0);
    EXPECT_EQ(CLI_CheckKeyword(context, "spa"), 1);

    context = CLI_GetContext(CLI_KIND_DISPLAY, " freq");
    EXPECT_EQ(CLI_CheckPrefix(context, "fr"), 1);
    EXPECT_STREQ(context->pszCursor, "eq");

    context = CLI_GetContext(CLI_KIND_DISPLAY, "float x");
    EXPECT_EQ(CLI_CheckKeywordList(context, "int,float,string"), 1);
    EXPECT_EQ(CLI_CheckKeywordList(context, "int,float,string"), -1);

    context = CLI_GetContext(CLI_KIND_DISPLAY, "\xA0 \xA0x");
    EXPECT_EQ(CLI_SkipSpaces(context), 'x');

    context = CLI_GetContext(CLI_KIND_DISPLAY, "  rf:7.1M");
    EXPECT_EQ(CLI_CheckRfPrefix(context), 1);
    EXPECT_STREQ(context->pszCursor, "7.1M");
    EXPECT_EQ(CLI_CheckRfPrefix(context), 0);

    char word[16];
    context = CLI_GetContext(CLI_KIND_DISPLAY, " \"quoted name\" rest");
    EXPECT_EQ(CLI_ParseStringOrIdentifier(context, word, 15), 11);
    EXPECT_STREQ(word, "quoted name");
    context = CLI_GetContext(CLI_KIND_DISPLAY, " plain_word rest");
    EXPECT_EQ(CLI_ParseStringOrIdentifier(context, word, 15), 10);
    EXPECT_STREQ(word, "plain_word");
}

TEST_F(ScriptTest, AssignmentSigns)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, " = 5");
    EXPECT_EQ(CLI_CheckAssignment(context), 1);
    context = CLI_GetContext(CLI_KIND_DISPLAY, ":= 5");
    EXPECT_EQ(CLI_CheckAssignment(context), 1);
    context = CLI_GetContext(CLI_KIND_DISPLAY, "== 5");
    EXPECT_EQ(CLI_CheckAssignment(context), 0);
}

TEST_F(ScriptTest, IdentifiersAndWords)
{
    char buffer[8];
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, "abc_1 x");
    EXPECT_EQ(CLI_ParseIdentifier(context, buffer, 7), 5);
    EXPECT_STREQ(buffer, "abc_1");
    context = CLI_GetContext(CLI_KIND_DISPLAY, "1abc");
    EXPECT_EQ(CLI_ParseIdentifier(context, buffer, 7), 0);
    context = CLI_GetContext(CLI_KIND_DISPLAY, "ab12_c");
    EXPECT_EQ(CLI_ParseAlnumWord(context, buffer, 7), 4);
    EXPECT_STREQ(buffer, "ab12");
}

TEST_F(ScriptTest, IndexInBrackets)
{
    int index = 0;
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, "[17]");
    EXPECT_EQ(CLI_ParseIndex(context, &index, 1, 16), CLI_ERR_BAD_INDEX);
    context = CLI_GetContext(CLI_KIND_DISPLAY, "[3");
    EXPECT_EQ(CLI_ParseIndex(context, &index, 1, 16), CLI_ERR_BAD_INDEX);
    context = CLI_GetContext(CLI_KIND_DISPLAY, "[1+2]x");
    EXPECT_EQ(CLI_ParseIndex(context, &index, 1, 16), 0);
    EXPECT_EQ(index, 3);
    EXPECT_STREQ(context->pszCursor, "x");
    context = CLI_GetContext(CLI_KIND_DISPLAY, "x");
    EXPECT_EQ(CLI_ParseIndex(context, &index, 1, 16), 0);
    EXPECT_EQ(index, 1);
}

TEST_F(ScriptTest, TypeSuffix)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, ": string)");
    EXPECT_EQ(CLI_ParseTypeSuffix(context, CLI_TYPE_DOUBLE), CLI_TYPE_STRING);
    context = CLI_GetContext(CLI_KIND_DISPLAY, ":foo");
    EXPECT_EQ(CLI_ParseTypeSuffix(context, CLI_TYPE_DOUBLE), CLI_TYPE_DOUBLE);
    EXPECT_STREQ(context->pszCursor, ":foo");
}

TEST_F(ScriptTest, BalancedLengths)
{
    EXPECT_EQ(CLI_ScanBalancedLength("[abc] + 3"), 9);  // runs past its "]" to the end
    EXPECT_EQ(CLI_ScanBalancedLength("a)b"), 1);
    EXPECT_EQ(CLI_ScanBalancedLength("(a)b)c"), 4);
    EXPECT_EQ(CLI_ScanBalancedLength("\")\")x"), 3);
    EXPECT_EQ(CLI_ScanBalancedLength("ab\xC3\xA4"), 2);
    EXPECT_EQ(CLI_ScanBalancedLength(nullptr), 0);

    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, " \t[x]) rest");
    EXPECT_EQ(CLI_SkipBracketGroup(context), 1);
    EXPECT_STREQ(context->pszCursor, ") rest");
}

TEST_F(ScriptTest, ValueByFormat)
{
    double x = 1.0;
    const char* p = "12.5;";
    EXPECT_EQ(CLI_ParseValueByFormat(&p, "", &x), 0);
    EXPECT_DOUBLE_EQ(x, 12.5);
    EXPECT_STREQ(p, ";");
    p = "7";
    EXPECT_EQ(CLI_ParseValueByFormat(&p, "#0.0", &x), 0);
    EXPECT_DOUBLE_EQ(x, 7.0);
    p = "2024-03-05 12:00:00";
    EXPECT_EQ(CLI_ParseValueByFormat(&p, "YYYY-MM-DD hh:mm:ss", &x), 0);
    EXPECT_DOUBLE_EQ(x, 1709640000.0);
    p = "5";
    EXPECT_EQ(CLI_ParseValueByFormat(&p, "xyz", &x), CLI_ERR_BAD_FORMAT);
    EXPECT_DOUBLE_EQ(x, 0.0);
}

TEST_F(ScriptTest, SmallTextHelpers)
{
    char text[] = "a\tb\r\nc";
    CLI_BlankControlChars(text, 4);
    EXPECT_STREQ(text, "a b \nc");
    EXPECT_EQ(CLI_StrLenN("abcdef", 4), 4);
    EXPECT_EQ(CLI_StrLenN(nullptr, 4), 0);
    EXPECT_EQ(CLI_IsNotIdentChar('_'), 0);
    EXPECT_EQ(CLI_IsNotIdentChar('.'), 1);

    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, " ,  x");
    EXPECT_EQ(CLI_SkipComma(context), 1);
    EXPECT_STREQ(context->pszCursor, "x");
    context = CLI_GetContext(CLI_KIND_DISPLAY, "  x");
    EXPECT_EQ(CLI_SkipComma(context), 0);
    EXPECT_STREQ(context->pszCursor, "x");
    EXPECT_EQ(CLI_PeekChar(context, 'x'), 1);
}

}  // namespace

}  // namespace scanner_test
