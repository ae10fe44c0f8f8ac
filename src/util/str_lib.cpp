// The program's own functions on zero-terminated 8-bit texts.
#include "util/str_lib.h"

#include <cstdint>
#include <cstring>

namespace {

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// The -1 for any other character, the terminator included, is what ends the digit loop in
// STR_ParseHex.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char FoldToLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Works on the signed value whatever the platform's char is: byte E9 gives -23 and so sorts before
// every ASCII character in STR_CompareNoCase.
int32_t FoldToUpper(char c) {
    const int32_t v = static_cast<signed char>(c);
    return (v >= 'a' && v <= 'z') ? v - 32 : v;
}

bool MatchesAt(const char* text, const char* pattern, int32_t patternLength, bool foldCase) {
    for (int32_t i = 0; i < patternLength; ++i) {
        const char a = foldCase ? FoldToLower(text[i]) : text[i];
        const char b = foldCase ? FoldToLower(pattern[i]) : pattern[i];
        if (a != b) return false;  // also at the end of the text: pattern characters are not NUL
    }
    return true;
}

// Length of a search pattern, counted to one beyond the longest that can be found.
int32_t PatternLength(const char* pattern, int32_t maxLength) {
    // The extra character makes an overlong pattern fail: with maxLength 3, "abcdef" counts as 4,
    // more than the search has left at its start. INT32_MAX is passed unchanged because adding 1
    // would overflow.
    return STR_strnlen(pattern, maxLength < INT32_MAX ? maxLength + 1 : maxLength);
}

// Copies src to the join destination, '\' written as '/', while pos is before the limit.
void CopyPathPart(const char* src, char* destination, int32_t& pos, int32_t limit) {
    // Writes no terminator; pos carries on from one part to the next, and STR_JoinPath terminates
    // after the last one.
    for (; *src != 0 && pos < limit; ++src) destination[pos++] = *src == '\\' ? '/' : *src;
}

// Byte of a backslash escape that stands for one character, or -1.
int SimpleEscape(char c) {
    switch (c) {
        case '"':
            return '"';
        case '\\':
            return '\\';
        case '/':
            return '/';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return -1;
    }
}

// Null means that the character needs no escape and STR_WriteQuotedString copies it unchanged.
const char* QuotedEscape(char c) {
    switch (c) {
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        default:
            return nullptr;
    }
}

// Reads the quoted value behind the opening quote at p into [out, limit); returns the position
// where reading ended. The closing quote is looked for before the room: a value that exactly
// fills the destination still consumes its closing quote.
const char* ReadQuotedValue(const char* p, char*& out, char* limit, int32_t encoding) {
    while (*p != 0) {
        if (*p == '"') return p + 1;
        // Without room, reading stops at the first character not stored, and the caller's cursor
        // ends there instead of behind the closing quote.
        if (out >= limit) break;
        if (*p == '\\') {
            // p[1] can be read even when the backslash is the last character, since it is then the
            // terminator, which matches no escape.
            const int simple = SimpleEscape(p[1]);
            if (simple >= 0) {
                *out++ = static_cast<char>(simple);
                p += 2;
                continue;
            }
            if (p[1] == 'u') {
                p += 2;
                const uint32_t codePoint = STR_ParseHex(&p, 4);
                out += STR_CodePointsToText(&codePoint, 1, encoding, out,
                                            static_cast<int32_t>(limit - out));
                continue;
            }
            // The character behind the backslash is handled by the next pass as ordinary text, so
            // "\q" stores "q".
            ++p;  // unknown escape: the backslash is dropped
            continue;
        }
        if (static_cast<unsigned char>(*p) < 128) {
            *out++ = *p++;
            continue;
        }
        const int32_t length = STR_Utf8ByteLength(p, 1);
        if (length == 1) {
            *out++ = *p++;
            continue;
        }
        if (encoding != STR_ENCODING_UTF8) {  // not representable: dropped
            p += length;
            continue;
        }
        if (length > limit - out) return p + 1;
        std::memcpy(out, p, static_cast<size_t>(length));
        out += length;
        p += length;
    }
    return p;
}

}  // namespace

// ------------------------------------------------------------------------------------------
// Bounded copies and trimming

int32_t STR_strnlen(const char* text, int32_t n) {
    if (n <= 0) return n;
    if (text == nullptr) return 0;
    return static_cast<int32_t>(strnlen(text, static_cast<size_t>(n)));
}

// The text need not be terminated, as its length comes from the view. With size 4 and the bytes 61
// 62 C3 A9, n starts at 3, where A9 is a continuation byte, and steps back to 2, so the field
// holds "ab" without half a character.
void STR_CopyUtf8(char* field, int32_t size, std::string_view text) {
    if (field == nullptr || size <= 0) return;
    size_t n = text.size();
    if (n > static_cast<size_t>(size - 1)) {
        n = static_cast<size_t>(size - 1);
        // Step back over continuation bytes to the start of the character that was cut.
        while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
    }
    text.copy(field, n);
    field[n] = '\0';
}

void STR_SafeStrncpy(char* destination, const char* source, int32_t size) {
    if (destination == nullptr || size <= 0) return;
    // A null source acts as an empty text. With size 1 the limit is 0, which STR_strnlen returns
    // as it is, and just the terminator is written.
    const int32_t n = source == nullptr ? 0 : STR_strnlen(source, size - 1);
    // memcpy must not be given a null pointer even for zero bytes, hence the "" in place of a null
    // source. The two buffers must not overlap.
    std::memcpy(destination, source == nullptr ? "" : source, static_cast<size_t>(n));
    destination[n] = 0;
}

void STR_SafeStrncat(char* destination, const char* source, int32_t size) {
    if (destination == nullptr || source == nullptr || size <= 0) return;
    const int32_t have = STR_strnlen(destination, size);
    if (have >= size) return;  // no terminator within size: nothing can be appended
    // One byte is held back for the terminator. With size 8 and "abcde" in place, at most 8 - 1 -
    // 5 = 2 characters are added, so appending "xyz" gives "abcdexy".
    const int32_t add = STR_strnlen(source, size - 1 - have);
    std::memcpy(destination + have, source, static_cast<size_t>(add));
    destination[have + add] = 0;
}

int32_t STR_TrimTrailingChar(char* text, char character) {
    if (text == nullptr) return 0;
    // An empty text starts at -1, skips the loop and returns 0. Stopping at index 0 keeps a lone
    // "/" intact when slashes are trimmed: "///" becomes "/", and "ab//" becomes "ab" with result
    // 1.
    int32_t last = static_cast<int32_t>(std::strlen(text)) - 1;
    while (last > 0 && text[last] == character) text[last--] = 0;
    return last > 0 ? last : 0;
}

int32_t STR_Unquote(char* text, int32_t size) {
    if (text == nullptr) return 0;
    const int32_t length = STR_strnlen(text, size);
    // The minimum of 2 keeps a single quote character from serving as both the opening and the
    // closing one. A text of just two quotes passes and becomes empty.
    if (length < 2 || text[0] != '"' || text[length - 1] != '"') return 0;
    // Source and destination overlap by all but one character, which memmove allows and memcpy
    // does not.
    std::memmove(text, text + 1, static_cast<size_t>(length - 2));
    text[length - 2] = 0;
    return 1;
}

// ------------------------------------------------------------------------------------------
// Paths and searching

int32_t STR_JoinPath(const char* directory, const char* name, char* destination, int32_t size) {
    if (destination == nullptr || size <= 2) return 0;
    if (directory == nullptr) directory = "";
    if (name == nullptr) name = "";
    // Two bytes are reserved, one for a '/' added after a directory that reached the limit and one
    // for the terminator.
    const int32_t limit = size - 2;
    int32_t pos = 0;
    CopyPathPart(directory, destination, pos, limit);
    // Testing for '/' is enough here because CopyPathPart has already converted every '\'. The
    // name is still unconverted, so it is tested with IsSeparator.
    const bool endsWithSeparator = pos > 0 && destination[pos - 1] == '/';
    if (!endsWithSeparator && !IsSeparator(name[0])) {
        destination[pos++] = '/';  // pos <= limit, so this still lies before size - 1
    } else if (endsWithSeparator && IsSeparator(name[0])) {
        // Both sides bring a separator, so the one of the name is dropped. Further separators at
        // the start of the name are copied.
        ++name;
    }
    CopyPathPart(name, destination, pos, limit);
    destination[pos] = 0;
    // Reaching the limit is what makes the result negative, so a path of exactly size - 2
    // characters is negated as well. With size 10, "data\" and "\a.txt" give "data/a.t" and -8.
    return pos >= limit ? -pos : pos;
}

const char* STR_FindSubstring(const char* text, const char* pattern, int32_t maxLength,
                              int32_t flags) {
    if ((flags & STR_FIND_LIMIT_TO_LENGTH) && text != nullptr) {
        // The limit now counts real characters, at most 255 when the caller gave none. Without
        // this flag a maxLength <= 0 finds nothing.
        maxLength = STR_strnlen(text, maxLength > 0 ? maxLength : 255);
    }
    if (text == nullptr || pattern == nullptr || maxLength <= 0) return nullptr;
    const int32_t patternLength = PatternLength(pattern, maxLength);
    if (patternLength == 0) return nullptr;
    const bool foldCase = (flags & STR_FIND_IGNORE_CASE) != 0;
    // left counts the characters still inside the limit, so a match cannot extend past it. In
    // "hello", "lo" is found with maxLength 5, but with 4 the search ends at the second 'l', where
    // left is 1.
    for (int32_t left = maxLength; *text != 0 && left >= patternLength; ++text, --left) {
        if (MatchesAt(text, pattern, patternLength, foldCase)) return text;
    }
    return nullptr;
}

const char* STR_FindSubstringEnd(const char* text, const char* pattern, int32_t maxLength,
                                 int32_t flags) {
    const char* found =
        STR_FindSubstring(text, pattern, maxLength, flags & ~STR_FIND_LIMIT_TO_LENGTH);
    // A found pattern fits into maxLength, so the bounded count is its full length. This holds
    // because the flag that would replace maxLength inside the search was removed from the call.
    return found == nullptr ? nullptr : found + PatternLength(pattern, maxLength);
}

// Folding to upper case decides the order of the characters between 'Z' and 'a': '_' (95) sorts
// behind every letter, since 'a' is compared as 65. Null texts compare as empty ones.
int32_t STR_CompareNoCase(const char* a, const char* b, int32_t n) {
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    for (int32_t i = 0; n <= 0 || i < n; ++i) {
        const int32_t ca = FoldToUpper(a[i]);
        const int32_t cb = FoldToUpper(b[i]);
        // Equal characters that are 0 mean both texts ended together, and the difference is 0. If
        // one text ends first, its 0 differs from the other's character, so neither is read past
        // its end.
        if (ca != cb || ca == 0) return ca - cb;
    }
    return 0;
}

// The search relies on the entry with the null name to stop. When several entries share a value,
// the earliest one wins.
const char* STR_NameOfValue(const T_NameAndValue* table, int32_t value) {
    if (table == nullptr) return nullptr;
    for (; table->name != nullptr; ++table) {
        if (table->value == value) return table->name;
    }
    return nullptr;
}

// ------------------------------------------------------------------------------------------
// Numbers and addresses

int32_t STR_ParseDecimal(const char* text, int32_t* value) {
    if (value != nullptr) *value = 0;
    if (text == nullptr) return 0;
    const char* p = text;
    while (*p == ' ') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    uint32_t v = 0;  // unsigned: too many digits wrap instead of overflowing
    for (; IsDecimalDigit(*p); ++p) v = v * 10u + static_cast<uint32_t>(*p - '0');
    // Negating the unsigned value also gives the smallest int32_t without signed overflow:
    // "-2147483648" is read correctly, while "4294967295" wraps to -1.
    if (value != nullptr) *value = static_cast<int32_t>(negative ? 0u - v : v);
    // Spaces and a sign count as consumed even when no digit follows, so a result above 0 does not
    // prove that a number was read. "  -12x" gives 5 and the value -12.
    return static_cast<int32_t>(p - text);
}

int32_t STR_AtoI(const char* text) {
    int32_t value = 0;
    STR_ParseDecimal(text, &value);
    return value;
}

int32_t STR_ParseIntAt(const char** cursor, int32_t defaultValue) {
    if (cursor == nullptr || *cursor == nullptr) return defaultValue;
    int32_t value = 0;
    const int32_t consumed = STR_ParseDecimal(*cursor, &value);
    // The default applies when the cursor is at neither a space, a sign nor a digit. For " x" the
    // result is 0 and the cursor moves to the 'x'.
    if (consumed == 0) return defaultValue;
    *cursor += consumed;
    return value;
}

int32_t STR_ParseIPv4(const char** cursor, uint8_t bytes[4]) {
    if (cursor == nullptr || *cursor == nullptr) return 0;
    const char* p = *cursor;
    int32_t numbers = 0;
    while (numbers < 4 && IsDecimalDigit(*p)) {
        uint32_t v = 0;
        for (; IsDecimalDigit(*p); ++p) v = v * 10u + static_cast<uint32_t>(*p - '0');
        if (bytes != nullptr) bytes[numbers] = static_cast<uint8_t>(v & 0xFF);
        ++numbers;
        if (*p == '.') ++p;
    }
    *cursor = p;
    return numbers;
}

uint32_t STR_ParseHex(const char** cursor, int32_t maxDigits) {
    if (cursor == nullptr || *cursor == nullptr) return 0;
    const char* p = *cursor;
    uint32_t value = 0;
    // The digit limit lets a number be followed directly by text that looks like hex: with
    // maxDigits 4, "20ACBE" gives 0x20AC and the cursor stays at 'B'. Beyond eight digits the
    // upper ones are shifted out.
    for (int32_t digits = 0; digits < maxDigits && HexDigitValue(*p) >= 0; ++digits, ++p) {
        value = value * 16u + static_cast<uint32_t>(HexDigitValue(*p));
    }
    *cursor = p;
    return value;
}

void STR_ByteToHex(char* destination, uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (destination == nullptr) return;
    destination[0] = kDigits[byte >> 4];
    destination[1] = kDigits[byte & 0x0F];
    destination[2] = 0;
}

// ------------------------------------------------------------------------------------------
// Cursor operations

char STR_SkipWhiteSpace(const char** cursor) {
    if (cursor == nullptr || *cursor == nullptr) return 0;
    const char* p = *cursor;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    *cursor = p;
    return *p;
}

// A character of 0 is refused, because consuming it would move the cursor behind the terminator.
int32_t STR_TakeChar(const char** cursor, char character) {
    if (cursor == nullptr || *cursor == nullptr || character == 0) return 0;
    if (**cursor != character) return 0;
    ++*cursor;
    return 1;
}

int32_t STR_SkipRun(const char** cursor, char character) {
    // Asking for 0 would match the terminator and let the loop run on behind the text.
    if (cursor == nullptr || *cursor == nullptr || character == 0) return 0;
    int32_t n = 0;
    while (**cursor == character) {
        ++*cursor;
        ++n;
    }
    return n;
}

int32_t STR_SkipPastChar(const char** cursor, char character) {
    // The terminator is never passed, also when it is the character asked for.
    if (cursor == nullptr || *cursor == nullptr || character == 0) return 0;
    const char* p = *cursor;
    // The character sought is tested before the stopping characters, so a line feed or tab can
    // itself be the target. In "a,b" a search for ',' returns 2 and leaves the cursor at 'b'.
    for (; *p != character; ++p) {
        if (*p == 0 || *p == '\n' || *p == '\r' || *p == '\t') return 0;
    }
    const auto n = static_cast<int32_t>(p + 1 - *cursor);
    *cursor = p + 1;
    return n;
}

int32_t STR_SkipToEnd(const char** cursor) {
    if (cursor == nullptr || *cursor == nullptr) return 0;
    const auto n = static_cast<int32_t>(std::strlen(*cursor));
    *cursor += n;
    return n;
}

int32_t STR_SkipText(const char** cursor, const char* text) {
    if (cursor == nullptr || *cursor == nullptr || text == nullptr) return 0;
    const char* p = *cursor;
    while (*p == ' ' || *p == '\t') ++p;
    const size_t n = std::strlen(text);
    // strncmp stops at the first difference, so a text shorter than n is not read past its
    // terminator. An empty text matches at once, and the result is then the number of blanks
    // skipped.
    if (std::strncmp(p, text, n) != 0) return 0;
    p += n;
    const auto consumed = static_cast<int32_t>(p - *cursor);
    *cursor = p;
    return consumed;
}

// Moves the cursor as well as measuring; a caller that needs the identifier must keep the start
// position, as STR_ReadStringValue does. For "x1=3" it returns 2 and leaves the cursor at '='.
int32_t STR_IdentifierLength(const char** cursor) {
    if (cursor == nullptr || *cursor == nullptr) return 0;
    const char* p = *cursor;
    if (!IsLetter(*p) && *p != '_') return 0;
    while (IsLetter(*p) || IsDecimalDigit(*p) || *p == '_') ++p;
    const auto n = static_cast<int32_t>(p - *cursor);
    *cursor = p;
    return n;
}

// ------------------------------------------------------------------------------------------
// Quoted string values

void STR_WriteQuotedString(char** writeCursor, char* end, const char* text) {
    if (writeCursor == nullptr || *writeCursor == nullptr || end == nullptr) return;
    char* out = *writeCursor;
    // With fewer than three bytes the cursor stays put and at most a terminator is written there.
    if (end - out >= 3) {
        *out++ = '"';
        // Two bytes stay free for an escape's second byte or the closing quote.
        for (; text != nullptr && *text != 0 && end - out > 2; ++text) {
            // At least three bytes are free here, so even a two-byte escape leaves one for the
            // closing quote. With 6 bytes in all and the text ab"c, the output is "ab\"" with its
            // quotes: all 6 bytes are used, and 'c' and the terminator are left out.
            const char* escape = QuotedEscape(*text);
            if (escape != nullptr) {
                *out++ = escape[0];
                *out++ = escape[1];
            } else {
                *out++ = *text;
            }
        }
        *out++ = '"';
        *writeCursor = out;
    }
    // When the closing quote took the last byte, the result has no terminator, and its end is
    // known just from the cursor.
    if (out < end) *out = 0;
}

int32_t STR_ReadStringValue(const char** cursor, char* destination, int32_t size,
                            int32_t encoding) {
    if (cursor == nullptr || *cursor == nullptr || destination == nullptr || size <= 0) {
        return 0;
    }
    char* out = destination;
    // The byte at limit is kept for the terminator, so out may reach it but not pass it.
    char* const limit = destination + size - 1;
    const char* p = *cursor;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (*p == '"') {
        p = ReadQuotedValue(p + 1, out, limit, encoding);
    } else {
        const char* start = p;
        const int32_t length = STR_IdentifierLength(&p);
        // A long identifier is cut in the destination while the cursor still passes all of it. If
        // no identifier starts here, the length is 0 and the result is an empty text.
        const int32_t stored = length < size - 1 ? length : size - 1;
        std::memcpy(out, start, static_cast<size_t>(stored));
        out += stored;
    }
    *out = 0;
    *cursor = p;
    // An empty quoted string and a missing value both return 0; the cursor differs, as it has
    // passed the quotes in the first case and just white space in the second.
    return static_cast<int32_t>(out - destination);
}
