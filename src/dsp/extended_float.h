// An 80-bit x87 extended-precision number stored as its ten little-endian bytes, for records
// whose byte layout is fixed (the chunk info). It reads and writes as long double, so callers
// use it like one; only the storage is fixed. On x86 the bytes are the long double itself; on
// other machines they are converted in software.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

// Software conversion between long double and the x87 extended format (sign, 15-bit biased
// exponent, 64-bit mantissa with explicit integer bit), for machines whose long double is not
// that format. Exposed so the tests can check it against the hardware on x86.
void ExtendedFloat_Encode(long double value, uint8_t bytes[10]);
long double ExtendedFloat_Decode(const uint8_t bytes[10]);

struct T_Float80 {
    uint8_t Bytes[10];

    T_Float80() = default;  // trivial: records holding it stay plain 256-byte blocks
    T_Float80(long double value) { Set(value); }  // NOLINT: used like a long double on purpose

    operator long double() const { return Get(); }  // NOLINT: used like a long double on purpose

    T_Float80& operator=(long double value)
    {
        Set(value);
        return *this;
    }
    T_Float80& operator+=(long double value)
    {
        Set(Get() + value);
        return *this;
    }
    T_Float80& operator-=(long double value)
    {
        Set(Get() - value);
        return *this;
    }

    long double Get() const
    {
#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
        long double value = 0.0L;  // the six padding bytes of a 16-byte long double stay 0
        std::memcpy(&value, Bytes, sizeof Bytes);
        return value;
#else
        return ExtendedFloat_Decode(Bytes);
#endif
    }

    void Set(long double value)
    {
#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
        std::memcpy(Bytes, &value, sizeof Bytes);
#else
        ExtendedFloat_Encode(value, Bytes);
#endif
    }
};

static_assert(sizeof(T_Float80) == 10 && alignof(T_Float80) == 1);
