// The text-cursor parsers of the buffered file module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "util/qfile.h"

namespace qfile_parsers_test {

namespace {

TEST(QFileParsersTest, ParseIntCases) {
    struct Case {
        const char* text;
        int32_t maxDigits;
        int32_t radix;
        int32_t expected;
        int32_t consumed;
    };
    const Case cases[] = {
        {"0x1f", 8, 10, 31, 4},  // the prefix selects radix 16 whatever the argument
        {"0x1F", 8, 10, 31, 4},
        {"  -12abc", 8, 10, -12, 5},  // stops at the a
        {"abc", 8, 10, -99, 0},       // default, cursor stays at the a
        {"  abc", 8, 10, -99, 2},     // blanks are consumed all the same
        {"ff", 8, 16, 255, 2},        // radix 16 without prefix
        {"fF9g", 8, 16, 0xFF9, 3},
        {"ff", 8, 10, -99, 0},   // decimal does not take letters
        {"0X1f", 8, 16, 0, 1},   // only a lower-case x makes a prefix
        {"-", 8, 10, -99, 1},    // cursor behind the sign
        {"+0x", 8, 10, -99, 3},  // and behind the prefix
        {"123456", 3, 10, 123, 3},
        {"42", 0, 10, -99, 0},
        {"\t+7", 8, 7, 7, 3},  // any other radix is decimal
        {"-2147483648", 10, 10, INT32_MIN, 11},
        {"99999999999", 11, 10, static_cast<int32_t>(99999999999LL & 0xFFFFFFFF), 11},
    };
    for (const Case& c : cases) {
        const char* p = c.text;
        EXPECT_EQ(QFILE_ParseInt(&p, c.maxDigits, c.radix, -99), c.expected) << c.text;
        EXPECT_EQ(p - c.text, c.consumed) << c.text;
    }
}

TEST(QFileParsersTest, ParseDoubleCases) {
    struct Case {
        const char* text;
        double expected;
        int32_t consumed;
    };
    const Case cases[] = {
        {"-3.25", -3.25, 5}, {"7e3", 7.0, 1}, {".5", -1.0, 2},      {" +12.", 12.0, 5},
        {"abc", -1.0, 0},    {"-", -1.0, 1},  {"0.125x", 0.125, 5}, {"\t 100", 100.0, 5},
    };
    for (const Case& c : cases) {
        const char* p = c.text;
        EXPECT_DOUBLE_EQ(QFILE_ParseDouble(&p, -1.0), c.expected) << c.text;
        EXPECT_EQ(p - c.text, c.consumed) << c.text;
    }
}

TEST(QFileParsersTest, ParseLongDoubleKeepsTheFractionOfUnixSeconds) {
    const char* text = "1700000000.123456789";
    const char* p = text;
    const long double v = QFILE_ParseLongDouble(&p, -1.0L);
    EXPECT_EQ(*p, 0);
    // A double cannot hold this to a microsecond; extended precision holds it far better.
    EXPECT_NEAR(static_cast<double>((v - 1700000000.0L) * 1e9L), 123456789.0, 5.0);
    const char* q = ".5";
    EXPECT_EQ(QFILE_ParseLongDouble(&q, -2.0L), -2.0L);
}

TEST(QFileParsersTest, SkipSpacesCharAndKeyword) {
    const char* text = " \t x = yes";
    const char* p = text;
    EXPECT_EQ(QFILE_SkipChar(&p, '='), 0);
    EXPECT_EQ(p, text);  // blanks not consumed on a miss
    EXPECT_EQ(QFILE_SkipSpaces(&p), 3);
    EXPECT_EQ(QFILE_SkipSpaces(&p), 0);
    EXPECT_EQ(QFILE_SkipChar(&p, 'x'), 1);
    EXPECT_EQ(QFILE_SkipKeyword(&p, "=  yes"), 0);
    EXPECT_EQ(QFILE_SkipChar(&p, '='), 1);
    EXPECT_EQ(QFILE_SkipKeyword(&p, "Yes"), 0);  // case-sensitive
    EXPECT_EQ(QFILE_SkipKeyword(&p, "yes"), 1);
    EXPECT_EQ(*p, 0);
    EXPECT_EQ(QFILE_SkipChar(&p, 0), 0);  // the terminator is never consumed
    EXPECT_EQ(*p, 0);
}

TEST(QFileParsersTest, FindKeywordReturnsTheIndexOfTheFirstMatch) {
    static const char kList[] = "begin\0end\0en\0\0";
    struct Case {
        const char* text;
        int32_t expected;
        const char* rest;
    };
    const Case cases[] = {
        {"  end;", 1, ";"},   {"begin", 0, ""}, {"en", 2, ""},
        {"stop", -1, "stop"}, {"", -1, ""},     {"  ", -1, "  "},
    };
    for (const Case& c : cases) {
        const char* p = c.text;
        EXPECT_EQ(QFILE_FindKeyword(&p, kList), c.expected) << c.text;
        EXPECT_STREQ(p, c.rest) << c.text;
    }
    const char* p = "end";
    EXPECT_EQ(QFILE_FindKeyword(&p, nullptr), -1);
    EXPECT_EQ(QFILE_FindKeyword(nullptr, kList), -1);
}

TEST(QFileParsersTest, ParseQuotedString) {
    char dest[8];
    const char* p = "  \"a b\\\" rest";
    EXPECT_EQ(QFILE_ParseQuotedString(&p, dest, 7), 1);
    EXPECT_STREQ(dest, "a b\\");  // no escapes: the backslash is a character
    EXPECT_STREQ(p, " rest");

    p = "\"0123456789\"x";  // longer than maxLength: the rest is consumed, not stored
    EXPECT_EQ(QFILE_ParseQuotedString(&p, dest, 5), 1);
    EXPECT_STREQ(dest, "01234");
    EXPECT_STREQ(p, "x");

    p = "\"open";  // no closing quote
    EXPECT_EQ(QFILE_ParseQuotedString(&p, dest, 7), 1);
    EXPECT_STREQ(dest, "open");
    EXPECT_EQ(*p, 0);

    const char* text = "  bare";
    p = text;
    EXPECT_EQ(QFILE_ParseQuotedString(&p, dest, 7), 0);
    EXPECT_EQ(p, text);
    p = "\"x\"";
    EXPECT_EQ(QFILE_ParseQuotedString(&p, nullptr, 7), 0);
}

TEST(QFileParsersTest, CopyToLineEnd) {
    char dest[6];
    const char* p = "name\tvalue";
    QFILE_CopyToLineEnd(&p, dest, sizeof dest);
    EXPECT_STREQ(dest, "name");
    EXPECT_STREQ(p, "value");  // behind the tab

    p = "a long line\r\nnext";
    QFILE_CopyToLineEnd(&p, dest, sizeof dest);
    EXPECT_STREQ(dest, "a lon");
    EXPECT_STREQ(p, "\nnext");

    p = "Gr\xc3\xbc\xc3\x9f";  // UTF-8 bytes are text, not control characters
    QFILE_CopyToLineEnd(&p, dest, sizeof dest);
    EXPECT_STREQ(dest, "Gr\xc3\xbc\xc3");
    EXPECT_EQ(*p, 0);

    const char* text = "end";
    p = text;
    QFILE_CopyToLineEnd(&p, dest, sizeof dest);
    EXPECT_EQ(p, text + 3);  // stays on the terminator instead of running past it

    char untouched = 'z';
    p = "abc";
    QFILE_CopyToLineEnd(&p, &untouched, 0);
    EXPECT_EQ(untouched, 'z');
    EXPECT_EQ(*p, 0);
}

}  // namespace

}  // namespace qfile_parsers_test
