// Text cursors shared by the readers of the program's text files.
#include "util/text_cursor.h"

#include <cstring>

namespace {

// Moves a caller's pointer through a text, one token at a time, and copies single lines.
// SkipBlanks comes first in the skipping, matching and number functions, so callers need not skip
// blanks between tokens. Line ends are not blanks, so these functions do not cross into the next
// line.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

const char* SkipBlanks(const char* p)
{
    while (IsBlank(*p)) ++p;
    return p;
}

// Value of a digit in the given radix, or -1.
int DigitValue(char c, int radix)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (radix == 16) {
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

char UTL_SkipSpaces(const char** cursor)
{
    if (cursor == nullptr || *cursor == nullptr) return 0;
    *cursor = SkipBlanks(*cursor);
    return **cursor;
}

int UTL_CheckAndSkipText(const char** cursor, const char* text)
{
    if (cursor == nullptr || *cursor == nullptr || text == nullptr) return 0;
    const char* p = SkipBlanks(*cursor);
    const size_t length = std::strlen(text);
    // The cursor is not written before this point, so after a mismatch another keyword can be
    // tried from the same place.
    if (std::strncmp(p, text, length) != 0) return 0;
    *cursor = p + length;
    return 1;
}

int32_t UTL_ParseInt(const char** cursor, int32_t maxDigits)
{
    if (cursor == nullptr || *cursor == nullptr) return 0;
    const char* p = SkipBlanks(*cursor);
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = (*p == '-');
        ++p;
    }
    int radix = 10;
    // The prefix needs a lower-case 'x'; "0X1F" is read as decimal 0 and leaves the cursor at the
    // 'X'.
    if (p[0] == '0' && p[1] == 'x') {
        radix = 16;
        p += 2;
    }
    // Unsigned arithmetic so that too many digits wrap instead of overflowing.
    uint32_t value = 0;
    // Sign and prefix do not count towards maxDigits. With a limit of 2, "1234" gives 12 and the
    // cursor stays at '3'.
    for (int32_t n = 0; n < maxDigits; ++n) {
        const int digit = DigitValue(*p, radix);
        if (digit < 0) break;
        value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(digit);
        ++p;
    }
    *cursor = p;
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

int32_t UTL_CopyLine(const char* source, char* destination, int32_t size)
{
    int32_t n = 0;
    if (destination == nullptr || size <= 0) return 0;
    if (source != nullptr) {
        // The room is tested before the source is read, and one byte is kept for the terminator. A
        // result of size - 1 can mean that the line goes on.
        while (n < size - 1 && source[n] != '\0' && source[n] != '\r' && source[n] != '\n') {
            destination[n] = source[n];
            ++n;
        }
    }
    destination[n] = '\0';
    return n;
}

void UTL_SkipToEndOfString(const char** cursor)
{
    if (cursor == nullptr || *cursor == nullptr) return;
    *cursor += std::strlen(*cursor);
}
