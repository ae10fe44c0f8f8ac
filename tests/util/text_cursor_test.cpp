// Text cursors: skipping, matching, integer reading and line copying.
#include "util/text_cursor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace text_cursor_test {

namespace {

TEST(TextCursor, SkipSpacesStopsAtTheFirstOtherCharacter)
{
    const char* text = " \t x";
    const char* cursor = text;
    EXPECT_EQ(UTL_SkipSpaces(&cursor), 'x');
    EXPECT_EQ(cursor, text + 3);

    const char* blanks = "  ";
    cursor = blanks;
    EXPECT_EQ(UTL_SkipSpaces(&cursor), '\0');
    EXPECT_EQ(cursor, blanks + 2);

    // A line end is not a blank.
    const char* line = "\nx";
    cursor = line;
    EXPECT_EQ(UTL_SkipSpaces(&cursor), '\n');
    EXPECT_EQ(cursor, line);
}

TEST(TextCursor, CheckAndSkipTextMovesOnlyOnAMatch)
{
    const char* text = "  Key=1";
    const char* cursor = text;
    EXPECT_EQ(UTL_CheckAndSkipText(&cursor, "key"), 0);  // case matters
    EXPECT_EQ(cursor, text);                             // blanks not consumed either
    EXPECT_EQ(UTL_CheckAndSkipText(&cursor, "Key=2"), 0);
    EXPECT_EQ(cursor, text);
    EXPECT_EQ(UTL_CheckAndSkipText(&cursor, "Key"), 1);
    EXPECT_EQ(cursor, text + 5);
    EXPECT_EQ(UTL_CheckAndSkipText(&cursor, "=1"), 1);
    EXPECT_EQ(*cursor, '\0');
    // A text longer than what is left does not match.
    EXPECT_EQ(UTL_CheckAndSkipText(&cursor, "x"), 0);
}

struct IntCase {
    const char* text;
    int32_t maxDigits;
    int32_t expected;
    int consumed;
};

TEST(TextCursor, ParseIntReadsSignsHexAndDigitLimits)
{
    const IntCase cases[] = {
        {"  -0x1F", 4, -31, 7},
        {"0xff", 8, 255, 4},
        {"0xFF", 8, 255, 4},
        {"123456", 3, 123, 3},  // the cursor stays before the 4
        {"+42x", 5, 42, 3},
        {"\t 7", 2, 7, 3},
        {"-", 5, 0, 1},    // no digit: cursor behind the sign
        {"0x", 4, 0, 2},   // no digit: cursor behind the prefix
        {"0xg", 4, 0, 2},
        {"abc", 4, 0, 0},
        {"0X1F", 4, 0, 1},         // only a lower-case x makes a hexadecimal number
        {"12ab", 4, 12, 2},        // letters are no decimal digits
        {"4294967295", 10, -1, 10},  // too large: wraps to 32 bits
        {"007", 2, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const char* cursor = c.text;
        EXPECT_EQ(UTL_ParseInt(&cursor, c.maxDigits), c.expected);
        EXPECT_EQ(cursor - c.text, c.consumed);
    }
}

struct CopyLineCase {
    const char* source;
    int32_t size;
    const char* expected;
    int32_t consumed;
};

TEST(TextCursor, CopyLineStopsAtLineEndsAndRoom)
{
    const CopyLineCase cases[] = {
        {"abc\r\ndef", 10, "abc", 3},
        {"abc\ndef", 10, "abc", 3},
        {"abcdef", 4, "abc", 3},
        {"abc", 4, "abc", 3},
        {"", 5, "", 0},
        {"\nabc", 5, "", 0},
        {"line", 1, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(UTL_CopyLine(c.source, buffer, c.size), c.consumed);
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[c.size], '#');  // nothing written past the room
    }
}

TEST(TextCursor, CopyLineWithoutRoomWritesNothing)
{
    char buffer[2] = {'#', '#'};
    EXPECT_EQ(UTL_CopyLine("abc", buffer, 0), 0);
    EXPECT_EQ(buffer[0], '#');
}

TEST(TextCursor, SkipToEndOfString)
{
    const char* text = "abc def";
    const char* cursor = text;
    UTL_SkipToEndOfString(&cursor);
    EXPECT_EQ(cursor, text + 7);
}

}  // namespace

}  // namespace text_cursor_test
