// Number and time formatting. The numeric pictures follow the usual spreadsheet-style rules:
// '0' a digit always shown, '#' a digit shown when significant, '.' the decimal point
// (dropped when no decimal digit follows), ',' thousands grouping, "E+" / "E-" exponent
// notation, text in quotes and any other character copied, up to three sections
// (positive;negative;zero). Digits come from std::to_chars, so the locale plays no part.
#include "script/formatting.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/bounded_text.h"
#include "util/date_time.h"

namespace {

constexpr int kMaxDecimals = 60;     // decimal digits actually computed
constexpr int kMaxScientificIntegerDigits = 20;
constexpr const char* kDefaultPicture = "##0.#";

bool IsPlaceholder(char c)
{
    return c == '0' || c == '#';
}

bool IsExponentAt(const char* p, const char* end)
{
    return (p + 1 < end) && (p[0] == 'E' || p[0] == 'e') && (p[1] == '+' || p[1] == '-');
}

// What a picture section asks for.
struct PictureLayout {
    int integerPlaceholders = 0;
    int forcedIntegerDigits = 0;  // from the first '0' of the integer part on
    int decimalPlaceholders = 0;
    int forcedDecimals = 0;       // up to the last '0' after the point
    bool grouping = false;
    bool scientific = false;
    int exponentDigits = 0;
};

// Scans one section [begin, end) without writing.
PictureLayout Analyse(const char* begin, const char* end)
{
    PictureLayout layout;
    bool afterPoint = false;
    bool seenIntegerZero = false;
    for (const char* p = begin; p < end; ++p) {
        const char c = *p;
        if (c == '"' || c == '\'') {
            const char* close = static_cast<const char*>(std::memchr(p + 1, c, end - p - 1));
            p = close != nullptr ? close : end - 1;
        } else if (IsExponentAt(p, end)) {
            layout.scientific = true;
            for (p += 2; p < end && *p == '0'; ++p) ++layout.exponentDigits;
            --p;
        } else if (IsPlaceholder(c)) {
            if (afterPoint) {
                ++layout.decimalPlaceholders;
                if (c == '0') layout.forcedDecimals = layout.decimalPlaceholders;
            } else {
                ++layout.integerPlaceholders;
                if (c == '0') seenIntegerZero = true;
                if (seenIntegerZero) ++layout.forcedIntegerDigits;
            }
        } else if (c == '.' && !afterPoint) {
            afterPoint = true;
        } else if (c == ',' && !afterPoint) {
            layout.grouping = true;
        }
    }
    return layout;
}

// Digits of a non-negative value: integer digits (no leading zeros, may be empty) and
// exactly `decimals` decimal digits.
struct Digits {
    char integer[400];
    int integerLength = 0;
    char fraction[kMaxDecimals + 1];
    int fractionLength = 0;
    int exponent = 0;  // scientific only
};

// The value's first 15 significant decimal digits (as many as a double holds reliably) and
// the power of ten of the first one. Rounding then works on these decimal digits, so that
// 2.25 shows as 2.3 and 0.15 as 0.2, as a reader of the picture expects.
constexpr int kSignificantDigits = 15;

struct Significand {
    char digits[kSignificantDigits];
    int firstPower = 0;  // value = 0.d1d2... x 10^(firstPower + 1)
};

Significand SignificandOf(double x)
{
    Significand s;
    char text[40];
    const auto r = std::to_chars(text, text + sizeof text - 1, x, std::chars_format::scientific,
                                 kSignificantDigits - 1);
    *r.ptr = '\0';
    int n = 0;
    const char* p = text;
    for (; *p != '\0' && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9' && n < kSignificantDigits) s.digits[n++] = *p;
    }
    while (n < kSignificantDigits) s.digits[n++] = '0';
    s.firstPower = (*p == 'e') ? std::atoi(p + 1) : 0;
    return s;
}

// Digit k of the significand counted from its first digit; zeros beyond it.
char DigitAt(const Significand& s, int k)
{
    return (k >= 0 && k < kSignificantDigits) ? s.digits[k] : '0';
}

// Rounds the digit run up by one unit in its last place; returns true on a carry out.
bool RoundUp(char* run, int length)
{
    for (int i = length - 1; i >= 0; --i) {
        if (run[i] != '9') {
            ++run[i];
            return false;
        }
        run[i] = '0';
    }
    return true;
}

// Splits `kept` digits (integerCount of them before the point) into d, dropping leading
// zeros of the integer part.
void StoreDigits(const char* kept, int integerCount, int decimals, Digits& d)
{
    int first = 0;
    while (first < integerCount && kept[first] == '0') ++first;
    d.integerLength = 0;
    for (int i = first; i < integerCount && d.integerLength < static_cast<int>(sizeof d.integer) - 1; ++i) {
        d.integer[d.integerLength++] = kept[i];
    }
    d.fractionLength = 0;
    for (int i = 0; i < decimals && d.fractionLength < kMaxDecimals; ++i) {
        d.fraction[d.fractionLength++] = kept[integerCount + i];
    }
}

// The value with `decimals` decimal digits, rounded half away from zero.
void FixedDigits(double x, int decimals, Digits& d)
{
    char kept[400 + kMaxDecimals + 2];
    if (x == 0.0) {
        std::memset(kept, '0', static_cast<std::size_t>(decimals));
        StoreDigits(kept, 0, decimals, d);
        return;
    }
    const Significand s = SignificandOf(x);
    const int pointPosition = s.firstPower + 1;  // digits before the point
    const int integerCount = pointPosition > 0 ? pointPosition : 0;
    int n = 0;
    kept[n++] = '0';  // room for a carry
    for (int k = pointPosition - integerCount; k < pointPosition + decimals; ++k) {
        kept[n++] = DigitAt(s, k);
    }
    if (DigitAt(s, pointPosition + decimals) >= '5') RoundUp(kept, n);
    StoreDigits(kept, integerCount + 1, decimals, d);
}

// Mantissa with `integerDigits` digits before the point, `decimals` after it, and the power
// of ten that goes with it.
void ScientificDigits(double x, int integerDigits, int decimals, Digits& d)
{
    if (integerDigits > kMaxScientificIntegerDigits) integerDigits = kMaxScientificIntegerDigits;
    char kept[kMaxScientificIntegerDigits + kMaxDecimals + 1];
    const int total = integerDigits + decimals;
    if (x == 0.0) {
        std::memset(kept, '0', static_cast<std::size_t>(total));
        d.integerLength = 0;
        for (int i = 0; i < integerDigits; ++i) d.integer[d.integerLength++] = '0';
        d.fractionLength = 0;
        for (int i = 0; i < decimals; ++i) d.fraction[d.fractionLength++] = '0';
        d.exponent = 0;
        return;
    }
    const Significand s = SignificandOf(x);
    int power = s.firstPower;
    for (int k = 0; k < total; ++k) kept[k] = DigitAt(s, k);
    if (DigitAt(s, total) >= '5' && RoundUp(kept, total)) {
        kept[0] = '1';  // 9.99 became 10.0: one more power of ten
        ++power;
    }
    d.integerLength = 0;
    for (int i = 0; i < integerDigits; ++i) d.integer[d.integerLength++] = kept[i];
    d.fractionLength = 0;
    for (int i = 0; i < decimals; ++i) d.fraction[d.fractionLength++] = kept[integerDigits + i];
    d.exponent = power - (integerDigits - 1);
}

bool AllZero(const Digits& d)
{
    for (int i = 0; i < d.integerLength; ++i) {
        if (d.integer[i] != '0') return false;
    }
    for (int i = 0; i < d.fractionLength; ++i) {
        if (d.fraction[i] != '0') return false;
    }
    return true;
}

// Writes the section [begin, end) for the absolute value; `minus` puts a '-' before the
// number's first digit.
void WriteSection(const char* begin, const char* end, double magnitude, bool minus,
                  BoundedText& out)
{
    const PictureLayout layout = Analyse(begin, end);
    Digits d;
    const int decimals = layout.decimalPlaceholders < kMaxDecimals ? layout.decimalPlaceholders
                                                                   : kMaxDecimals;
    if (layout.scientific) {
        ScientificDigits(magnitude, layout.integerPlaceholders > 0 ? layout.integerPlaceholders : 1,
                         decimals, d);
    } else {
        FixedDigits(magnitude, decimals, d);
    }
    if (AllZero(d)) minus = false;

    // Integer digits, padded with zeros to the forced count.
    char integer[420];
    int integerLength = 0;
    for (int i = d.integerLength; i < layout.forcedIntegerDigits && integerLength < 20; ++i) {
        integer[integerLength++] = '0';
    }
    std::memcpy(integer + integerLength, d.integer, static_cast<std::size_t>(d.integerLength));
    integerLength += d.integerLength;

    // Decimal digits shown: up to the last significant one, at least the forced count.
    int shownDecimals = d.fractionLength;
    while (shownDecimals > layout.forcedDecimals && d.fraction[shownDecimals - 1] == '0') {
        --shownDecimals;
    }

    bool afterPoint = false;
    bool signWritten = !minus;
    int placeholderIndex = 0;  // integer placeholders met so far
    int decimalIndex = 0;
    auto writeSign = [&]() {
        if (!signWritten) out.Put('-');
        signWritten = true;
    };
    auto putIntegerDigit = [&](int digitIndex) {
        out.Put(integer[digitIndex]);
        const int remaining = integerLength - 1 - digitIndex;
        if (layout.grouping && remaining > 0 && remaining % 3 == 0) out.Put(',');
    };

    for (const char* p = begin; p < end; ++p) {
        const char c = *p;
        if (c == '"' || c == '\'') {
            const char* close = static_cast<const char*>(std::memchr(p + 1, c, end - p - 1));
            const char* stop = close != nullptr ? close : end;
            out.Put(p + 1, static_cast<std::size_t>(stop - p - 1));
            p = close != nullptr ? close : end - 1;
        } else if (IsExponentAt(p, end)) {
            out.Put(c);
            const bool alwaysSign = p[1] == '+';
            if (d.exponent < 0 || alwaysSign) out.Put(d.exponent < 0 ? '-' : '+');
            char digits[16];
            std::snprintf(digits, sizeof digits, "%0*d",
                          layout.exponentDigits > 0 ? (layout.exponentDigits < 6 ? layout.exponentDigits : 6) : 1,
                          d.exponent < 0 ? -d.exponent : d.exponent);
            out.Put(digits);
            for (p += 2; p < end && *p == '0'; ++p) {
            }
            --p;
        } else if (IsPlaceholder(c) && !afterPoint) {
            writeSign();
            const int first = integerLength - layout.integerPlaceholders + placeholderIndex;
            if (placeholderIndex == 0) {
                for (int i = 0; i < first; ++i) putIntegerDigit(i);  // digits beyond the picture
            }
            if (first >= 0) putIntegerDigit(first);
            ++placeholderIndex;
        } else if (c == '.' && !afterPoint) {
            afterPoint = true;
            if (layout.integerPlaceholders == 0 && integerLength > 0) {
                writeSign();
                for (int i = 0; i < integerLength; ++i) putIntegerDigit(i);
            }
            if (shownDecimals > 0) {
                writeSign();
                out.Put('.');
            }
        } else if (IsPlaceholder(c) && afterPoint) {
            if (decimalIndex < shownDecimals) out.Put(d.fraction[decimalIndex]);
            ++decimalIndex;
        } else if (c == ',' && !afterPoint) {
            // grouping is written with the digits
        } else {
            out.Put(c);
        }
    }
}

// Splits the picture into its sections and writes x by the right one.
void FormatPicture(const char* picture, double x, BoundedText& out)
{
    if (std::isnan(x)) {
        out.Put("NAN");
        return;
    }
    if (std::isinf(x)) {
        out.Put(x < 0 ? "-INF" : "INF");
        return;
    }
    const char* sections[3][2] = {};
    int count = 0;
    const char* start = picture;
    char quote = 0;
    for (const char* p = picture;; ++p) {
        if (quote != 0) {
            if (*p == quote) quote = 0;
            if (*p != '\0') continue;
        }
        if (*p == '"' || *p == '\'') {
            quote = *p;
            continue;
        }
        if (*p == ';' || *p == '\0') {
            if (count < 3) {
                sections[count][0] = start;
                sections[count][1] = p;
                ++count;
            }
            start = p + 1;
            if (*p == '\0') break;
        }
    }
    const double magnitude = std::fabs(x);
    int chosen = 0;
    bool minus = x < 0.0;
    if (x < 0.0 && count >= 2 && sections[1][1] > sections[1][0]) {
        chosen = 1;
        minus = false;
    }
    if (count >= 3 && sections[2][1] > sections[2][0]) {
        // The zero section applies when the value shows as zero in the first section.
        const PictureLayout first = Analyse(sections[0][0], sections[0][1]);
        Digits d;
        FixedDigits(magnitude, first.decimalPlaceholders < kMaxDecimals ? first.decimalPlaceholders : kMaxDecimals, d);
        if (AllZero(d)) {
            chosen = 2;
            minus = false;
        }
    }
    WriteSection(sections[chosen][0], sections[chosen][1], magnitude, minus, out);
}

}  // namespace

int CLI_GetFormatKind(const char* format)
{
    if (format == nullptr || format[0] == '\0') return CLI_FORMAT_NONE;
    if (std::strncmp(format, "str(", 4) == 0) return CLI_FORMAT_STRING;
    const char c = format[0];
    if ((c >= '0' && c <= '9') || c == '#' || c == '+' || c == '.') return CLI_FORMAT_NUMERIC;
    if (std::strchr("DMYhms", c) != nullptr) return CLI_FORMAT_DATETIME;
    return CLI_FORMAT_NONE;
}

int CLI_FormatNumber(const char* format, double x, char* buffer, int n)
{
    if (buffer == nullptr || n <= 1) return CLI_ERR_STRING_TOO_LONG;
    BoundedText out(buffer, n + 1);
    const int kind = CLI_GetFormatKind(format);
    if (kind == CLI_FORMAT_DATETIME) {
        UTL_FormatDateTime(format, x, buffer, n + 1);
        return static_cast<int>(std::strlen(buffer));
    }
    if (kind == CLI_FORMAT_NUMERIC && format[0] == '+') {
        out.Put(x < 0.0 ? '-' : '+');
        FormatPicture(format + 1, std::fabs(x), out);
    } else {
        FormatPicture(kind == CLI_FORMAT_NUMERIC ? format : kDefaultPicture, x, out);
    }
    return out.Length();
}

int CLI_FormatNumberDecimalChar(const char* format, char decimalChar, double x, char* buffer,
                                int n)
{
    const int length = CLI_FormatNumber(format, x, buffer, n);
    if (length >= 0) CLI_ReplaceDecimalChar(buffer, decimalChar);
    return length;
}

void CLI_ReplaceDecimalChar(char* text, char character)
{
    if (text == nullptr) return;
    for (char* p = text; *p != '\0'; ++p) {
        if (*p == '.' || *p == ',') {
            *p = character;
            return;
        }
        if (*p < '0' || *p > '9') return;
    }
}

int CLI_ValueToText(const T_CLI_Value* value, char* buffer, int n)
{
    if (buffer == nullptr || n <= 7) return 0;
    buffer[0] = '\0';
    if (value == nullptr) {
        std::snprintf(buffer, static_cast<std::size_t>(n) + 1, "NULL");
    } else if (value->iType == CLI_TYPE_INT) {
        std::snprintf(buffer, static_cast<std::size_t>(n) + 1, "%d", value->iValue);
    } else if (value->iType == CLI_TYPE_DOUBLE) {
        const int length = CLI_FormatNumber("####0.###", value->dblValue, buffer, n);
        return length > 0 ? length : 0;
    } else if (value->iType == CLI_TYPE_STRING && value->pszString != nullptr) {
        std::snprintf(buffer, static_cast<std::size_t>(n) + 1, "%s", value->pszString);
    }
    return static_cast<int>(std::strlen(buffer));
}

void CLI_AppendString(char* buffer, const char* text, int n, int size)
{
    if (buffer == nullptr || text == nullptr || size <= 0) return;
    std::size_t length = std::strlen(buffer);
    for (int i = 0; i < n && text[i] != '\0' && length + 1 < static_cast<std::size_t>(size); ++i) {
        buffer[length++] = text[i];
    }
    buffer[length] = '\0';
}

void CLI_ExpandDateTimeTags(const char* pattern, char* buffer, int size, double unixTime)
{
    if (buffer == nullptr || size <= 0) return;
    buffer[0] = '\0';
    if (pattern == nullptr) return;
    if (static_cast<int>(std::strlen(pattern)) >= size) {
        std::snprintf(buffer, static_cast<std::size_t>(size), "%s", pattern);
        return;
    }
    BoundedText out(buffer, size);
    for (const char* p = pattern; *p != '\0';) {
        const char* close = (*p == '<') ? std::strchr(p + 1, '>') : nullptr;
        if (close == nullptr) {
            out.Put(*p++);
            continue;
        }
        char tag[256];
        std::size_t tagLength = static_cast<std::size_t>(close - p - 1);
        if (tagLength >= sizeof tag) tagLength = sizeof tag - 1;
        std::memcpy(tag, p + 1, tagLength);
        tag[tagLength] = '\0';
        char expanded[512];
        UTL_FormatDateTime(tag, unixTime, expanded, sizeof expanded);
        out.Put(expanded);
        p = close + 1;
    }
}
