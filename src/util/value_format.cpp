// Number formatting with field widths, SI multiplier letters and unit names.
// Numbers are written with std::to_chars, which ignores the locale, so a German desktop
// still gets '.' as the decimal separator.
#include "util/value_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "util/bounded_text.h"
#include "util/units.h"

namespace {

// More decimals than this are never written; a double holds no more.
constexpr int kMaxDecimals = 60;

// Number of digits before the point of a non-negative value.
int IntegerDigits(double value)
{
    if (value > 1.0 && std::isfinite(value)) return 1 + static_cast<int>(std::log10(value));
    return 1;
}

// Writes value like printf's "%*.*f": right-aligned in `width`, with `decimals`
// decimals, always in the C locale's form.
void PutFixed(BoundedText& out, double value, int width, int decimals)
{
    if (decimals < 0) decimals = 0;
    if (decimals > kMaxDecimals) decimals = kMaxDecimals;
    char text[400];  // 309 integer digits, the point and kMaxDecimals decimals
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    const size_t length = (result.ec == std::errc()) ? static_cast<size_t>(result.ptr - text) : 0;
    for (int pad = width - static_cast<int>(length); pad > 0; --pad) out.Put(' ');
    out.Put(text, length);
}

// Removes trailing zeros of a fraction, then a trailing point. Digits before the point
// stay: 1000 must not become 1.
void StripTrailingZeros(BoundedText& out, int32_t numberStart)
{
    const char* text = out.Text();
    const char* point = std::strchr(text + numberStart, '.');
    if (point == nullptr) return;
    int32_t length = out.Length();
    while (length > numberStart + 1 && text[length - 1] == '0') --length;
    if (length > numberStart && text[length - 1] == '.') --length;
    out.Truncate(length);
}

char MultiplierLetter(int exponent)
{
    switch (exponent) {
        case -15: return 'f';
        case -12: return 'p';
        case -9: return 'n';
        case -6: return 'u';
        case -3: return 'm';
        case 3: return 'k';
        case 6: return 'M';
        case 9: return 'G';
        case 12: return 'T';
        default: return '\0';
    }
}

// Codes whose values are shown as they are, never with a multiplier.
bool IsUnscaledCode(int32_t code)
{
    return (code >= 8 && code <= 15) || code == UNIT_DEGREE || code == UNIT_PERCENT ||
           code == UNIT_HIDDEN_UNSCALED;
}

void FormatWithUnit(char* output, int32_t room, int32_t flags, const char* unit,
                    bool scale, double value)
{
    BoundedText out(output, room);
    if (out.Room() <= 0) return;
    const int width = flags & UTL_FMT_WIDTH_MASK;

    if (value < 0.0) {
        out.Put('-');
        value = -value;
    }
    int exponent = 0;
    if (scale && value > 1e-16) {
        while (value < 1.0 && exponent > -15) {
            value *= 1000.0;
            exponent -= 3;
        }
        while (value > 1000.0 && exponent < 12) {
            value *= 0.001;
            exponent += 3;
        }
    }

    const int32_t numberStart = out.Length();
    PutFixed(out, value, width, width - 1 - IntegerDigits(value));
    if (flags & UTL_FMT_STRIP_ZEROS) StripTrailingZeros(out, numberStart);

    if (out.Room() < 4) return;
    if (flags & UTL_FMT_BLANK_BEFORE_UNIT) out.Put(' ');
    const char letter = MultiplierLetter(exponent);
    if (letter != '\0') out.Put(letter);
    const size_t unitLength = std::strlen(unit);
    if (unitLength < static_cast<size_t>(out.Room())) out.Put(unit, unitLength);
}

}  // namespace

void UTL_FormatFloatToWidth(double value, char* output, int32_t width, int32_t size)
{
    BoundedText out(output, size);
    if (value < 0.0) {
        out.Put('-');
        value = -value;
        --width;
    }
    if (width < 0) width = 0;
    const int digits = IntegerDigits(value);
    const int decimals = (digits < width) ? width - digits - 1 : 0;
    PutFixed(out, value, width, decimals);
}

void UTL_FormatValueWithUnit(char* output, int32_t room, int32_t flags, int32_t code,
                             double value)
{
    const char* unit = UTL_UnitName(code, 0);
    if (code == UNIT_TIME_HMS) {
        // Long times read better in minutes or hours than in kiloseconds.
        if (std::fabs(value) >= 3600.0) {
            value /= 3600.0;
            unit = "hrs";
        } else if (std::fabs(value) > 60.0) {
            value /= 60.0;
            unit = "min";
        }
    }
    FormatWithUnit(output, room, flags, unit, !IsUnscaledCode(code), value);
}

void UTL_FormatValueWithUnitText(char* output, int32_t room, int32_t flags,
                                 const char* unitText, double value)
{
    FormatWithUnit(output, room, flags, unitText ? unitText : "", true, value);
}
