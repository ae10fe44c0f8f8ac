// Text-cursor parsers shared by the readers of the program's text files: blanks, characters,
// keywords, integers, decimal numbers and quoted strings.
#include <cstring>

#include "util/qfile.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// Value of a hexadecimal digit, -1 for any other character.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The terminator is not a blank, so the loop ends there at the latest. The text must be
// zero-terminated.
const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) ++p;
    return p;
}

// Both decimal readers share this; T is double or long double.
template <typename T>
T ParseDecimalNumber(const char** cursor, T defaultValue) {
    if (cursor == nullptr || *cursor == nullptr) return defaultValue;
    const char* p = SkipBlanks(*cursor);
    bool negative = false;
    // The sign is consumed either way, but only '-' sets the flag.
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    T value = 0;
    bool haveDigit = false;
    for (; IsDecimalDigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        haveDigit = true;
    }
    if (*p == '.') {
        ++p;
        // Each fraction digit is added with a weight a tenth of the one before: "12.25" goes 12,
        // 12.2, 12.25. The weights are rounded products, so the last bits may differ from a
        // correctly rounded conversion.
        T weight = static_cast<T>(0.1L);
        for (; IsDecimalDigit(*p); ++p) {
            value += weight * (*p - '0');
            weight *= static_cast<T>(0.1L);
        }
    }
    *cursor = p;
    // The cursor has already moved here: ".5" gives the default, with the cursor behind the 5.
    if (!haveDigit) return defaultValue;
    return negative ? -value : value;
}

}  // namespace

int32_t QFILE_SkipSpaces(const char** cursor) {
    if (cursor == nullptr || *cursor == nullptr) return 0;
    const char* p = SkipBlanks(*cursor);
    const auto n = static_cast<int32_t>(p - *cursor);
    *cursor = p;
    return n;
}

int32_t QFILE_SkipChar(const char** cursor, char character) {
    if (cursor == nullptr || *cursor == nullptr) return 0;
    const char* p = SkipBlanks(*cursor);
    // Character 0 must be refused, or a match on the terminator would put the cursor behind the
    // end of the text.
    if (*p != character || character == 0) return 0;
    *cursor = p + 1;
    return 1;
}

int32_t QFILE_SkipKeyword(const char** cursor, const char* keyword) {
    if (cursor == nullptr || *cursor == nullptr || keyword == nullptr) return 0;
    const char* p = SkipBlanks(*cursor);
    const size_t n = std::strlen(keyword);
    // This is a prefix test without a word boundary: keyword "in" also accepts "index" and leaves
    // "dex".
    if (std::strncmp(p, keyword, n) != 0) return 0;
    *cursor = p + n;
    return 1;
}

int32_t QFILE_FindKeyword(const char** cursor, const char* keywordList) {
    if (cursor == nullptr || *cursor == nullptr || **cursor == 0 || keywordList == nullptr) {
        return -1;
    }
    int32_t index = 0;
    // A failed try leaves the cursor alone, so every keyword starts from the same place. The first
    // match wins, so a keyword that begins with another one must stand before it: with "in" ahead
    // of "index", the text "index" gives the index of "in".
    for (const char* keyword = keywordList; *keyword != 0;
         keyword += std::strlen(keyword) + 1, ++index) {
        if (QFILE_SkipKeyword(cursor, keyword)) return index;
    }
    return -1;
}

int32_t QFILE_ParseInt(const char** cursor, int32_t maxDigits, int32_t radix,
                       int32_t defaultValue) {
    if (cursor == nullptr || *cursor == nullptr) return defaultValue;
    const char* p = SkipBlanks(*cursor);
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    // The prefix does not count towards maxDigits. "0x" with no hexadecimal digit behind it
    // returns the default, with the cursor behind the 'x'.
    if (p[0] == '0' && p[1] == 'x') {
        radix = 16;
        p += 2;
    }
    // Unsigned arithmetic: too many digits wrap instead of overflowing.
    uint32_t value = 0;
    int32_t digits = 0;
    // The limit allows fields without separators: with maxDigits 4, "20240131" gives 2024 and
    // leaves "0131".
    for (; digits < maxDigits; ++digits, ++p) {
        int d = radix == 16 ? HexDigitValue(*p) : (IsDecimalDigit(*p) ? *p - '0' : -1);
        if (d < 0) break;
        value = value * (radix == 16 ? 16u : 10u) + static_cast<uint32_t>(d);
    }
    *cursor = p;
    if (digits == 0) return defaultValue;
    // Negating as unsigned also covers the smallest value: "-2147483648" comes out right without
    // signed overflow. "0xFFFFFFFF" gives -1.
    return static_cast<int32_t>(negative ? 0u - value : value);
}

double QFILE_ParseDouble(const char** cursor, double defaultValue) {
    return ParseDecimalNumber<double>(cursor, defaultValue);
}

long double QFILE_ParseLongDouble(const char** cursor, long double defaultValue) {
    return ParseDecimalNumber<long double>(cursor, defaultValue);
}

int32_t QFILE_ParseQuotedString(const char** cursor, char* destination, int32_t maxLength) {
    if (cursor == nullptr || *cursor == nullptr || destination == nullptr) return 0;
    const char* p = SkipBlanks(*cursor);
    if (*p != '"') return 0;
    ++p;
    int32_t stored = 0;
    for (; *p != 0 && *p != '"'; ++p) {
        // Characters beyond maxLength are dropped but still walked over, so the cursor gets behind
        // the closing quote even when the text is cut.
        if (stored < maxLength) destination[stored++] = *p;
    }
    destination[stored] = 0;
    if (*p == '"') ++p;
    *cursor = p;
    return 1;
}

void QFILE_CopyToLineEnd(const char** cursor, char* destination, int32_t size) {
    if (cursor == nullptr || *cursor == nullptr) {
        if (destination != nullptr && size > 0) destination[0] = 0;
        return;
    }
    const char* p = *cursor;
    int32_t stored = 0;
    // Compared as unsigned bytes: UTF-8 characters are text, not control characters.
    for (; static_cast<unsigned char>(*p) >= 32; ++p) {
        // One byte is kept for the terminator: size 4 stores "hel" of "hello". A null destination
        // just skips the text.
        if (destination != nullptr && stored < size - 1) destination[stored++] = *p;
    }
    if (destination != nullptr && size > 0) destination[stored] = 0;
    // Step over the tab or line end that stopped the copy, never over the terminator.
    *cursor = *p != 0 ? p + 1 : p;
}
