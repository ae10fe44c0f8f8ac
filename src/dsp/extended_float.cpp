// Software conversion between long double and the ten-byte x87 extended format, for machines
// whose long double is something else (binary128 or plain double).
#include "dsp/extended_float.h"

#include <cmath>

namespace {

constexpr int kExponentBias = 16383;
constexpr int kMaxExponentField = 0x7FFF;

void StoreFields(uint8_t bytes[10], uint64_t mantissa, unsigned signAndExponent)
{
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(mantissa >> (8 * i));
    bytes[8] = static_cast<uint8_t>(signAndExponent & 0xFF);
    bytes[9] = static_cast<uint8_t>(signAndExponent >> 8);
}

}  // namespace

void ExtendedFloat_Encode(long double value, uint8_t bytes[10])
{
    const unsigned sign = std::signbit(value) ? 0x8000u : 0u;
    if (std::isnan(value)) {
        StoreFields(bytes, 0xC000000000000000ULL, sign | kMaxExponentField);  // quiet NaN
        return;
    }
    if (std::isinf(value)) {
        StoreFields(bytes, 0x8000000000000000ULL, sign | kMaxExponentField);
        return;
    }
    if (value == 0.0L) {
        StoreFields(bytes, 0, sign);
        return;
    }
    int exponent = 0;
    const long double fraction = std::frexp(std::fabs(value), &exponent);  // 0.5 <= fraction < 1
    int field = exponent - 1 + kExponentBias;
    int shift = 64;  // the explicit integer bit lands on bit 63
    if (field <= 0) {  // too small for a normal number: a denormal with exponent field 0
        shift += field - 1;
        field = 0;
    }
    if (field >= kMaxExponentField) {  // beyond the format's range
        StoreFields(bytes, 0x8000000000000000ULL, sign | kMaxExponentField);
        return;
    }
    const long double scaled = shift > 0 ? std::ldexp(fraction, shift) : 0.0L;
    StoreFields(bytes, static_cast<uint64_t>(scaled), sign | static_cast<unsigned>(field));
}

long double ExtendedFloat_Decode(const uint8_t bytes[10])
{
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i) mantissa |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    const unsigned signAndExponent = bytes[8] | (static_cast<unsigned>(bytes[9]) << 8);
    const bool negative = (signAndExponent & 0x8000u) != 0;
    const int field = static_cast<int>(signAndExponent & kMaxExponentField);
    long double value;
    if (field == kMaxExponentField) {
        value = (mantissa << 1) == 0 ? HUGE_VALL : NAN;
    } else {
        // A denormal (field 0) has the same scale as field 1.
        const int exponent = (field == 0 ? 1 : field) - kExponentBias - 63;
        value = std::ldexp(static_cast<long double>(mantissa), exponent);
    }
    return negative ? -value : value;
}
