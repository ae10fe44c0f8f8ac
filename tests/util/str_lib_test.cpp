// The string library: bounded copies, paths, searching, numbers, cursors and quoted string
// values.
#include "util/str_lib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace str_lib_test {

namespace {

// ------------------------------------------------------------------------------------------
// Bounded copies and trimming

TEST(StrLibTest, StrnlenAndSafeCopies) {
    // The result never exceeds the limit, so a text without a terminator inside it is not read
    // further. A negative limit comes back unchanged.
    EXPECT_EQ(STR_strnlen("abcdef", 4), 4);
    EXPECT_EQ(STR_strnlen("ab", 4), 2);
    EXPECT_EQ(STR_strnlen("ab", 0), 0);
    EXPECT_EQ(STR_strnlen("ab", -3), -3);

    char buf[6];
    std::memset(buf, '#', sizeof buf);
    STR_SafeStrncpy(buf, "abcde", 6);  // size - 1 characters: whole
    EXPECT_STREQ(buf, "abcde");
    STR_SafeStrncpy(buf, "abcdef", 6);  // size characters: cut and terminated
    EXPECT_STREQ(buf, "abcde");
    // With size 0 there is no room even for a terminator, so the buffer must keep its old content.
    STR_SafeStrncpy(buf, "x", 0);
    EXPECT_STREQ(buf, "abcde");

    STR_SafeStrncpy(buf, "ab", 6);
    STR_SafeStrncat(buf, "cd", 6);  // fits
    EXPECT_STREQ(buf, "abcd");
    // The size is that of the whole buffer, not of the room left: with "abcd" in six bytes only
    // 'e' fits at index 4, and the terminator takes index 5.
    STR_SafeStrncat(buf, "efgh", 6);  // cut before position size - 1
    EXPECT_STREQ(buf, "abcde");
    STR_SafeStrncat(buf, "z", 6);  // full
    EXPECT_STREQ(buf, "abcde");
    // There is no terminator within the three bytes, so the append must stop its search at size
    // and write nothing. The comparison takes a length for the same reason.
    char unterminated[3] = {'a', 'b', 'c'};
    STR_SafeStrncat(unterminated, "x", 3);  // destination fills size: nothing
    EXPECT_EQ(std::string(unterminated, 3), "abc");
}

TEST(StrLibTest, TrimTrailingCharAndUnquote) {
    struct Case {
        const char* text;
        char c;
        const char* left;
        int32_t index;
    };
    // The index is that of the last character left. The first character is never removed, so "   "
    // keeps one space and "x" stays whole; an empty text also gives 0.
    for (const Case& c :
         {Case{"ab  ", ' ', "ab", 1}, Case{"   ", ' ', " ", 0}, Case{"", ' ', "", 0},
          Case{"x", 'x', "x", 0}, Case{"a,b,,", ',', "a,b", 2}}) {
        // The functions change the text in place, so each literal is copied into writable memory
        // first.
        std::string s = c.text;
        s.push_back('\0');
        EXPECT_EQ(STR_TrimTrailingChar(s.data(), c.c), c.index) << c.text;
        EXPECT_STREQ(s.c_str(), c.left) << c.text;
    }
    struct Quote {
        const char* text;
        int32_t size;
        int32_t result;
        const char* after;
    };
    // Quotes are removed only as a pair, and the closing one must lie within size. In "abc" with
    // its quotes it stands at index 4, so size 4 changes nothing, while in the last row the quote
    // at index 3 is still seen and ends the text at "ab".
    for (const Quote& q : {Quote{"\"abc\"", 10, 1, "abc"}, Quote{"\"\"", 10, 1, ""},
                           Quote{"\"", 10, 0, "\""}, Quote{"\"abc", 10, 0, "\"abc"},
                           Quote{"\"abc\"", 4, 0, "\"abc\""}, Quote{"\"ab\"x\"", 4, 1, "ab"}}) {
        std::string s = q.text;
        s.push_back('\0');
        EXPECT_EQ(STR_Unquote(s.data(), q.size), q.result) << q.text;
        EXPECT_STREQ(s.c_str(), q.after) << q.text;
    }
}

// ------------------------------------------------------------------------------------------
// Paths and searching

TEST(StrLibTest, JoinPath) {
    struct Case {
        const char* dir;
        const char* name;
        int32_t size;
        const char* joined;
        int32_t result;
    };
    // Backslashes become slashes and exactly one separator stands at the joint, whatever either
    // side brings; ".." is kept as it is. The result is the length, made negative once the text
    // reaches size - 2 characters, even if nothing was lost: ten characters in size 12 give -10.
    // In size 6 the directory is cut to four characters, and the separator makes five.
    const Case cases[] = {
        {"data/sub", "x.txt", 64, "data/sub/x.txt", 14},
        {"data\\", "\\x.txt", 64, "data/x.txt", 10},
        {"data", "/x.txt", 64, "data/x.txt", 10},
        {"data/", "x.txt", 64, "data/x.txt", 10},
        {"", "x.txt", 64, "/x.txt", 6},
        {"c:\\a\\b", "..\\c/d.ini", 64, "c:/a/b/../c/d.ini", 17},
        {"data", "x.txt", 12, "data/x.txt", -10},  // reaches the limit size - 2
        {"data", "x.txt", 8, "data/x", -6},
        {"directory", "x", 6, "dire/", -5},  // the separator still fits behind a cut
        {"data", "x", 3, "d/", -2},
    };
    for (const Case& c : cases) {
        char buf[80];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(STR_JoinPath(c.dir, c.name, buf, c.size), c.result) << c.dir << " " << c.name;
        EXPECT_STREQ(buf, c.joined) << c.dir << " " << c.name;
        // The buffer is larger than the largest size used, so the byte at index size exists and
        // must still hold the fill character.
        EXPECT_EQ(buf[c.size], '#') << "wrote past size";
    }
    char small[3] = {'#', '#', '#'};
    // Size 2 is too small for any join, so the result is 0 and the buffer is not touched.
    EXPECT_EQ(STR_JoinPath("a", "b", small, 2), 0);
    EXPECT_EQ(small[0], '#');
}

TEST(StrLibTest, FindSubstring) {
    // The result points into the searched text, so the text needs one variable: two equal literals
    // need not share an address.
    const char* text = "xxabcxx";
    EXPECT_EQ(STR_FindSubstring(text, "ABC", 255, STR_FIND_IGNORE_CASE), text + 2);
    EXPECT_EQ(STR_FindSubstring(text, "ABC", 255, 0), nullptr);
    // The whole match must lie within the maximum. Here "abc" starts at index 3 and ends after six
    // characters, so 4 is too few and the 6 used below is just enough.
    EXPECT_EQ(STR_FindSubstring("xxxabc", "abc", 4, 0), nullptr);
    const char* t2 = "xxxabc";
    EXPECT_EQ(STR_FindSubstring(t2, "abc", 6, 0), t2 + 3);
    EXPECT_EQ(STR_FindSubstring(t2, "", 6, 0), nullptr);
    EXPECT_EQ(STR_FindSubstring(nullptr, "a", 6, 0), nullptr);
    EXPECT_EQ(STR_FindSubstring(t2, nullptr, 6, 0), nullptr);
    EXPECT_EQ(STR_FindSubstring(t2, "x", 0, 0), nullptr);
    // Limited to the text's length: 0 stands for 255.
    EXPECT_EQ(STR_FindSubstring(t2, "abc", 0, STR_FIND_LIMIT_TO_LENGTH), t2 + 3);
    // Five characters would cut off the last letter of the match.
    EXPECT_EQ(STR_FindSubstring(t2, "abc", 5, STR_FIND_LIMIT_TO_LENGTH), nullptr);
    // A pattern longer than the maximum is never found.
    EXPECT_EQ(STR_FindSubstring("abcdef", "abcd", 3, 0), nullptr);
    // Bytes above 127 are not folded.
    EXPECT_EQ(STR_FindSubstring("\xc3\xa9", "\xc3\x89", 9, STR_FIND_IGNORE_CASE), nullptr);

    // The End variant returns the position just behind the match: "abc" starts at 2 and "Bc" at 3,
    // and both end at 5.
    EXPECT_EQ(STR_FindSubstringEnd(text, "abc", 255, 0), text + 5);
    EXPECT_EQ(STR_FindSubstringEnd(text, "Bc", 255, STR_FIND_IGNORE_CASE | 2), text + 5);
    EXPECT_EQ(STR_FindSubstringEnd(text, "zz", 255, 0), nullptr);
}

TEST(StrLibTest, CompareNoCase) {
    EXPECT_EQ(STR_CompareNoCase("Hello", "hELLO", 0), 0);
    // The result is the difference of the first unequal characters after folding to upper case,
    // here -1. The last argument limits the number of characters compared, with 0 for no limit, so
    // 2 compares only "ab".
    EXPECT_EQ(STR_CompareNoCase("abc", "abd", 0), 'C' - 'D');
    EXPECT_EQ(STR_CompareNoCase("abc", "abd", 2), 0);
    // The end of the shorter text counts as 0, which leaves the other side's letter as the result,
    // negative or positive.
    EXPECT_EQ(STR_CompareNoCase("ab", "abc", 0), -'C');
    EXPECT_EQ(STR_CompareNoCase("abc", "ab", 0), 'C');
    // Above 127: unchanged, as signed characters.
    EXPECT_EQ(STR_CompareNoCase("\xe9", "a", 0), static_cast<signed char>('\xe9') - 'A');
    // These two are 32 apart, just like the two cases of a letter, so folding by that bit alone
    // would make them equal.
    EXPECT_EQ(STR_CompareNoCase("[", "{", 0), '[' - '{');  // only letters fold
}

TEST(StrLibTest, NameOfValue) {
    // The null name ends the table, so its value 2 is never matched. Of two names with the same
    // value the first one is returned.
    static const T_NameAndValue kTable[] = {{"zero", 0}, {"one", 1}, {"uno", 1}, {nullptr, 2}};
    EXPECT_STREQ(STR_NameOfValue(kTable, 1), "one");
    EXPECT_STREQ(STR_NameOfValue(kTable, 0), "zero");
    EXPECT_EQ(STR_NameOfValue(kTable, 2), nullptr);
    EXPECT_EQ(STR_NameOfValue(nullptr, 0), nullptr);
}

// ------------------------------------------------------------------------------------------
// Numbers and addresses

TEST(StrLibTest, ParseDecimal) {
    struct Case {
        const char* text;
        int32_t consumed;
        int32_t value;
    };
    // The count includes leading spaces and the sign: "  42x" uses four characters. Only spaces
    // are skipped, so a tab stops the parse at once. The smallest int32_t is included because its
    // magnitude does not fit a positive int32_t.
    for (const Case& c :
         {Case{"-", 1, 0}, Case{"  42x", 4, 42}, Case{"\t42", 0, 0}, Case{" -17", 4, -17},
          Case{"+5", 2, 5}, Case{"", 0, 0}, Case{"-2147483648", 11, INT32_MIN}}) {
        // The value is written even when nothing is consumed; 99 would remain otherwise.
        int32_t value = 99;
        EXPECT_EQ(STR_ParseDecimal(c.text, &value), c.consumed) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(STR_AtoI(c.text), c.value) << c.text;
    }
    EXPECT_EQ(STR_ParseDecimal(nullptr, nullptr), 0);

    const char* p = "x";
    // The default is returned only if nothing was consumed, and the cursor then stays where it
    // was.
    EXPECT_EQ(STR_ParseIntAt(&p, 7), 7);
    EXPECT_STREQ(p, "x");
    p = " 12,3";
    EXPECT_EQ(STR_ParseIntAt(&p, 7), 12);
    EXPECT_STREQ(p, ",3");
    p = "-x";
    EXPECT_EQ(STR_ParseIntAt(&p, 7), 0);  // the sign alone counts as consumed
    EXPECT_STREQ(p, "x");
}

TEST(StrLibTest, ParseIPv4) {
    struct Case {
        const char* text;
        int32_t count;
        uint8_t bytes[4];
        const char* rest;
    };
    // The count is the number of parts read, at most four. A dot behind a part is consumed even if
    // no number follows, so "10.0.x" stops at "x" and "1.2.3.4.5" leaves "5". 300 is 256 + 44 and
    // is stored as 44.
    const Case cases[] = {
        {"192.168.1.20", 4, {192, 168, 1, 20}, ""},
        {"10.0", 2, {10, 0, 0, 0}, ""},
        {"10.0.x", 2, {10, 0, 0, 0}, "x"},
        {"1.2.3.4.5", 4, {1, 2, 3, 4}, "5"},
        {"300.1", 2, {44, 1, 0, 0}, ""},  // low eight bits
        {"abc", 0, {0, 0, 0, 0}, "abc"},
        {"8.8.8.8/24", 4, {8, 8, 8, 8}, "/24"},
    };
    for (const Case& c : cases) {
        // The array starts as zeros, so places that a short address does not reach compare equal
        // to the zeros in the table.
        uint8_t bytes[4] = {};
        const char* p = c.text;
        EXPECT_EQ(STR_ParseIPv4(&p, bytes), c.count) << c.text;
        EXPECT_EQ(std::memcmp(bytes, c.bytes, 4), 0) << c.text;
        EXPECT_STREQ(p, c.rest) << c.text;
    }
}

TEST(StrLibTest, ParseHexAndByteToHex) {
    const char* p = "1aF9zz";
    // Both letter cases are accepted and the first character that is no hex digit ends the number.
    // The second argument limits the digits, so the next text gives 0x12 and leaves "345".
    EXPECT_EQ(STR_ParseHex(&p, 8), 0x1AF9u);
    EXPECT_STREQ(p, "zz");
    p = "12345";
    EXPECT_EQ(STR_ParseHex(&p, 2), 0x12u);
    EXPECT_STREQ(p, "345");
    p = "ffffffff";
    EXPECT_EQ(STR_ParseHex(&p, 8), 0xFFFFFFFFu);

    // Two digits and the terminator; small values keep their leading zero and the letters are
    // upper case.
    char hex[3];
    STR_ByteToHex(hex, 0x0A);
    EXPECT_STREQ(hex, "0A");
    STR_ByteToHex(hex, 0xFF);
    EXPECT_STREQ(hex, "FF");
}

// ------------------------------------------------------------------------------------------
// Cursor operations

TEST(StrLibTest, CursorOperations) {
    const char* p = " \t\r\n x";
    // The return value is the character the cursor now stands on. It is not consumed, so the
    // STR_TakeChar calls can still test it.
    EXPECT_EQ(STR_SkipWhiteSpace(&p), 'x');
    EXPECT_EQ(STR_TakeChar(&p, 'y'), 0);
    EXPECT_EQ(STR_TakeChar(&p, 'x'), 1);
    EXPECT_EQ(STR_SkipWhiteSpace(&p), 0);
    EXPECT_EQ(STR_TakeChar(&p, 0), 0);  // never behind the terminator

    p = "---+";
    EXPECT_EQ(STR_SkipRun(&p, '-'), 3);
    EXPECT_STREQ(p, "+");
    EXPECT_EQ(STR_SkipRun(&p, '-'), 0);

    p = "key=value";
    // The count includes the character sought, and the cursor ends behind it.
    EXPECT_EQ(STR_SkipPastChar(&p, '='), 4);
    EXPECT_STREQ(p, "value");
    // Kept apart from the cursor so that the test can see that a failed search did not move it.
    const char* stop = "key\tx=1";
    p = stop;
    EXPECT_EQ(STR_SkipPastChar(&p, '='), 0);  // a tab comes first
    EXPECT_EQ(p, stop);
    p = "ab\tc";
    EXPECT_EQ(STR_SkipPastChar(&p, '\t'), 3);  // unless it is what is sought
    EXPECT_STREQ(p, "c");
    p = "abc";
    EXPECT_EQ(STR_SkipPastChar(&p, 0), 0);
    EXPECT_STREQ(p, "abc");

    p = "abc";
    EXPECT_EQ(STR_SkipToEnd(&p), 3);
    EXPECT_EQ(*p, 0);

    p = " \tGET /";
    // White space before the text is skipped only if the text matches. After a mismatch the cursor
    // is back at the start; a match counts both blanks and the three letters, 5 in all.
    EXPECT_EQ(STR_SkipText(&p, "POST"), 0);
    EXPECT_STREQ(p, " \tGET /");
    EXPECT_EQ(STR_SkipText(&p, "GET"), 5);
    EXPECT_STREQ(p, " /");

    struct Ident {
        const char* text;
        int32_t length;
    };
    for (const Ident& c : {Ident{"_a1 b", 3}, Ident{"name=", 4}, Ident{"1abc", 0}, Ident{"", 0},
                           Ident{"\xc3\xa9t", 0}}) {
        const char* q = c.text;
        // Besides returning the length the call moves the cursor by it. A digit may follow but not
        // begin an identifier, and a byte above 127 does not begin one either.
        EXPECT_EQ(STR_IdentifierLength(&q), c.length) << c.text;
        EXPECT_EQ(q, c.text + c.length) << c.text;
    }
}

// ------------------------------------------------------------------------------------------
// Quoted string values

TEST(StrLibTest, WriteQuotedStringEscapesAndStaysInside) {
    char buf[32];
    char* w = buf;
    // The second argument points one past the buffer. The cursor ends on the terminator, so
    // further output can be appended there.
    STR_WriteQuotedString(&w, buf + sizeof buf, "a\tb\n\"c\"\\\r");
    EXPECT_STREQ(buf, "\"a\\tb\\n\\\"c\\\"\\\\\\r\"");
    EXPECT_EQ(w, buf + std::strlen(buf));

    // Cut: the closing quote always fits, the terminator where room is left.
    for (int32_t size = 0; size < 12; ++size) {
        char out[16];
        std::memset(out, '#', sizeof out);
        char* cursor = out;
        STR_WriteQuotedString(&cursor, out + size, "ab\"cdefgh");
        EXPECT_LE(cursor - out, size);
        EXPECT_EQ(out[size], '#') << size;
        // Below three bytes no quoted value is written and the cursor stays at the start; from
        // three on both quotes are present.
        if (size >= 3) {
            EXPECT_EQ(out[0], '"');
            EXPECT_EQ(cursor[-1], '"') << size;
        } else {
            EXPECT_EQ(cursor, out);
        }
        // If the output fills the range to its end there is no byte left for a terminator, so it
        // is checked only when the cursor stops earlier.
        if (cursor < out + size) {
            EXPECT_EQ(*cursor, 0);
        }
    }
}

TEST(StrLibTest, QuotedValueRoundTripInUtf8) {
    const char* original = "tab\there \"quoted\" back\\slash\r\nline \xc3\xa9\xe2\x82\xac end";
    char written[128];
    char* w = written;
    STR_WriteQuotedString(&w, written + sizeof written, original);
    char read[128];
    const char* p = written;
    // The returned count is that of the decoded bytes, so every escape has to shrink back to one
    // character.
    EXPECT_EQ(STR_ReadStringValue(&p, read, sizeof read, STR_ENCODING_UTF8),
              static_cast<int32_t>(std::strlen(original)));
    EXPECT_STREQ(read, original);
    // The reader consumed the closing quote and stopped exactly where the writer had stopped.
    EXPECT_EQ(p, w);
}

TEST(StrLibTest, ReadStringValueEscapesAndEncodings) {
    struct Case {
        const char* text;
        int32_t encoding;
        int32_t size;
        // A std::string and not a char pointer, because the UTF-32 row contains zero bytes that
        // would end a C string.
        std::string stored;
        const char* rest;
    };
    using std::string;
    // The size includes the terminator, so size 4 stores three characters. An unquoted identifier
    // that is too long is still consumed whole, up to the comma, whereas a quoted text that is cut
    // leaves its remainder to the caller. A missing closing quote ends the value at the end of the
    // text, and a digit starts no value, so nothing is consumed.
    const Case cases[] = {
        {"\"\\u20AC\"", STR_ENCODING_WINDOWS1252, 16, "\x80", ""},
        {"\"\xe2\x82\xac!\"", STR_ENCODING_WINDOWS1252, 16, "!", ""},  // dropped
        {"\"\\u20ac\"", STR_ENCODING_UTF8, 16, "\xe2\x82\xac", ""},
        {"\"\\u00e9\"", STR_ENCODING_CP437, 16, "\x82", ""},
        {"\"\\u0041\"", STR_ENCODING_UTF32LE, 16, string("A\0\0\0", 4), ""},
        {"\"\\b\\f\\/\\q\"", STR_ENCODING_UTF8, 16, "\b\f/q", ""},
        {"\"\xe9t\xe9\"", STR_ENCODING_WINDOWS1252, 16, "\xe9t\xe9", ""},  // single bytes kept
        {" \r\n ident_1 rest", STR_ENCODING_UTF8, 16, "ident_1", " rest"},
        {"longidentifier,", STR_ENCODING_UTF8, 5, "long", ","},
        {"\"abcdef\" x", STR_ENCODING_UTF8, 4, "abc", "def\" x"},
        {"\"abc\" x", STR_ENCODING_UTF8, 4, "abc", " x"},  // exactly full: quote consumed
        {"\"ab\xe2\x82\xac\"", STR_ENCODING_UTF8, 5, "ab", "\x82\xac\""},  // does not fit
        {"\"open", STR_ENCODING_UTF8, 16, "open", ""},
        {"\"trail\\", STR_ENCODING_UTF8, 16, "trail", ""},
        {"123", STR_ENCODING_UTF8, 16, "", "123"},
    };
    for (const Case& c : cases) {
        char out[32];
        std::memset(out, '#', sizeof out);
        const char* p = c.text;
        const int32_t n = STR_ReadStringValue(&p, out, c.size, c.encoding);
        EXPECT_EQ(n, static_cast<int32_t>(c.stored.size())) << c.text;
        // Compared by length for the sake of embedded zero bytes; the two checks of out cover the
        // terminator behind the value and the first byte past size.
        EXPECT_EQ(string(out, static_cast<size_t>(n)), c.stored) << c.text;
        EXPECT_EQ(out[n], 0) << c.text;
        EXPECT_STREQ(p, c.rest) << c.text;
        EXPECT_EQ(out[c.size], '#') << c.text;
    }
    char one[1] = {'#'};
    const char* p = "\"abc\"";
    // One byte has room for the terminator alone, so the stored length is 0; size 0 gives the same
    // result.
    EXPECT_EQ(STR_ReadStringValue(&p, one, 1, STR_ENCODING_UTF8), 0);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(STR_ReadStringValue(&p, one, 0, STR_ENCODING_UTF8), 0);
}

}  // namespace

}  // namespace str_lib_test
