// Long float arrays (filter responses of 131,073 points) as one INI value: a power of ten for
// the whole array, then each value as an integer multiple of it, runs of equal integers
// written once with a repeat count.
//
// Values at or below -1e20 mean "nothing here" to the curves that use them. They take no part
// in the scale and are written as the smallest 64-bit integer, which no ordinary value can
// produce (the scale keeps every other integer below 10^8 in size); the reader turns that
// integer, and any integer that the scale takes to -1e20 or below, into exactly -1e30.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "config/config_store.h"

namespace {

constexpr int64_t kFloorMark = std::numeric_limits<int64_t>::min();
constexpr int64_t kLargest = std::numeric_limits<int64_t>::max();
constexpr double kTwoTo63 = 9223372036854775808.0;

// Exact powers of ten; beyond 10^22 doubles are no longer exact.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

double PowerOfTen(int64_t exponent)
{
    if (exponent >= 0 && exponent <= 22) return kExactPowersOfTen[exponent];
    return std::pow(10.0, static_cast<double>(exponent));
}

// The integer that stands for v at the given scale. NaN has no meaning in a curve and is
// written as 0; infinities and other values outside the 64-bit range are limited to it.
int64_t ScaledInteger(float v, double scale)
{
    if (v <= CFG_FLOAT_ARRAY_FLOOR) return kFloorMark;
    if (std::isnan(v)) return 0;
    const double q = std::floor(static_cast<double>(v) / scale + 0.4999);
    if (q >= kTwoTo63) return kLargest;
    if (q <= -kTwoTo63) return kFloorMark + 1;
    return static_cast<int64_t>(q);
}

// Exponent of the scale: `digits` significant digits for the largest magnitude.
int ScaleExponent(const float* values, int count, int digits)
{
    float largest = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float v = values[i];
        if (v > CFG_FLOAT_ARRAY_FLOOR && std::isfinite(v)) largest = std::max(largest, std::fabs(v));
    }
    if (largest == 0.0f) return 0;
    const float l = std::log10(largest);
    const int magnitude = static_cast<int>(l >= 0.0f ? std::floor(l) : std::ceil(l));
    // Callers pass 6; a wild value must not take the scale out of the double range.
    digits = std::clamp(digits, 0, 20);
    return magnitude - digits;
}

// Reads up to maxDigits decimal digits into *magnitude, saturating at limit. False when there
// is no digit.
bool ReadDigits(const char** cursor, int maxDigits, uint64_t limit, uint64_t* magnitude)
{
    const char* p = *cursor;
    uint64_t value = 0;
    int count = 0;
    while (count < maxDigits && *p >= '0' && *p <= '9') {
        const auto digit = static_cast<uint64_t>(*p - '0');
        value = (value > (limit - digit) / 10) ? limit : value * 10 + digit;
        ++p;
        ++count;
    }
    if (count == 0) return false;
    *cursor = p;
    *magnitude = value;
    return true;
}

// A signed integer of at most maxDigits digits, limited to the 64-bit range.
bool ReadSigned(const char** cursor, int maxDigits, int64_t* value)
{
    const char* p = *cursor;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    uint64_t magnitude = 0;
    const uint64_t limit = negative ? static_cast<uint64_t>(kLargest) + 1 : static_cast<uint64_t>(kLargest);
    if (!ReadDigits(&p, maxDigits, limit, &magnitude)) return false;
    *cursor = p;
    if (negative) {
        *value = magnitude > static_cast<uint64_t>(kLargest) ? kFloorMark : -static_cast<int64_t>(magnitude);
    } else {
        *value = static_cast<int64_t>(magnitude);
    }
    return true;
}

float DecodedValue(int64_t n, int64_t exponent)
{
    if (n == 0) return 0.0f;
    if (n == kFloorMark) return CFG_FLOAT_ARRAY_FLOOR_VALUE;
    // Dividing by an exact power of ten rounds once, so "e-3,5" gives the float nearest 0.005.
    const double v = exponent >= 0 ? static_cast<double>(n) * PowerOfTen(exponent)
                                   : static_cast<double>(n) / PowerOfTen(-exponent);
    // Compared as a float, as the writer compares: -1e20 itself is at the floor.
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    if (v > kFloatMax) return std::numeric_limits<float>::infinity();
    if (v < -kFloatMax) return CFG_FLOAT_ARRAY_FLOOR_VALUE;
    const auto f = static_cast<float>(v);
    return f <= CFG_FLOAT_ARRAY_FLOOR ? CFG_FLOAT_ARRAY_FLOOR_VALUE : f;
}

// Appends one group ("," before all but the first, the integer, "*k" for a run) when it fits
// with room to spare; false when it does not.
bool AppendGroup(char** out, const char* end, bool first, int64_t n, int run)
{
    char group[48];
    char* g = group;
    if (!first) *g++ = ',';
    g = std::to_chars(g, group + sizeof group, n).ptr;
    if (run > 1) {
        *g++ = '*';
        g = std::to_chars(g, group + sizeof group, run).ptr;
    }
    const auto length = static_cast<size_t>(g - group);
    const auto room = static_cast<size_t>(end - *out);  // the terminator's byte included
    if (room < 10 || length + 1 > room) return false;
    std::memcpy(*out, group, length);
    *out += length;
    return true;
}

}  // namespace

int CFG_EncodeFloatArray(const float* values, int count, int digits, char* text, int size)
{
    if (text == nullptr || size <= 0) return 0;
    text[0] = '\0';
    if (values == nullptr || count < 0) count = 0;

    const int exponent = ScaleExponent(values, count, digits);
    const double scale = PowerOfTen(exponent);

    char* out = text;
    const char* end = text + size;
    char head[16] = "e";
    char* h = std::to_chars(head + 1, head + sizeof head, exponent).ptr;
    *h++ = ',';
    const auto headLength = static_cast<size_t>(h - head);
    if (headLength + 1 > static_cast<size_t>(size)) return 0;
    std::memcpy(out, head, headLength);
    out += headLength;

    int encoded = 0;
    int i = 0;
    int64_t n = count > 0 ? ScaledInteger(values[0], scale) : 0;
    while (i < count) {
        int j = i + 1;
        int64_t next = 0;
        while (j < count) {
            next = ScaledInteger(values[j], scale);
            if (next != n) break;
            ++j;
        }
        if (!AppendGroup(&out, end, i == 0, n, j - i)) break;
        encoded += j - i;
        i = j;
        n = next;
    }
    *out = '\0';
    return encoded;
}

int CFG_DecodeFloatArray(const char* text, float* values, int maxCount)
{
    if (text == nullptr || values == nullptr || maxCount <= 0) return 0;
    const char* p = text;
    int64_t exponent = 0;
    int filled = 0;
    while (filled < maxCount) {
        if (*p == 'e') {
            ++p;
            if (!ReadSigned(&p, 8, &exponent)) break;
        } else if (*p == '-' || (*p >= '0' && *p <= '9')) {
            int64_t n = 0;
            if (!ReadSigned(&p, 20, &n)) break;
            uint64_t repeat = 1;
            if (*p == '*') {
                ++p;
                if (!ReadDigits(&p, 8, 99999999, &repeat)) break;
            }
            const float v = DecodedValue(n, exponent);
            const auto copies = static_cast<int>(std::min<uint64_t>(repeat, static_cast<uint64_t>(maxCount - filled)));
            for (int k = 0; k < copies; ++k) values[filled++] = v;
        } else {
            break;
        }
        if (*p != ',') break;
        ++p;
    }
    return filled;
}
