// 16-bit CRC over byte strings.
#include "util/crc16.h"

#include <array>

namespace {

// Each byte step is crc = crc * x^8 + byte (mod the polynomial), so a run of bytes can be
// taken at once: every byte of the run, and the register's two bytes, are multiplied by their
// own power of x^8 through a table, and the products are added (xor). The products do not
// depend on each other, which lets the processor look them up side by side; this is what
// keeps the check over the whole user configuration, which runs twice a second, cheap.
constexpr int kSliceBytes = 16;
// Table m holds i * x^(8 m) mod the polynomial, for m = 2 .. kSliceBytes + 1.
constexpr int kTables = kSliceBytes + 2;

using CrcTables = std::array<std::array<uint16_t, 256>, kTables>;

constexpr CrcTables MakeCrcTables()
{
    CrcTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        t[0][i] = static_cast<uint16_t>(i);
        t[1][i] = static_cast<uint16_t>(i << 8);
        // i shifted left by 8 and divided through the polynomial 0x1021 (non-reflected).
        uint32_t r = i << 8;
        for (int bit = 0; bit < 8; ++bit) r = (r & 0x8000u) ? (r << 1) ^ 0x1021u : (r << 1);
        t[2][i] = static_cast<uint16_t>(r & 0xFFFFu);
    }
    for (int m = 3; m < kTables; ++m) {
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t previous = t[m - 1][i];
            t[m][i] = static_cast<uint16_t>(((previous << 8) ^ t[2][previous >> 8]) & 0xFFFFu);
        }
    }
    return t;
}

constexpr CrcTables kCrcTables = MakeCrcTables();
static_assert(kCrcTables[2][1] == 0x1021);

uint32_t OneByte(uint32_t crc, uint8_t byte)
{
    return ((crc << 8) ^ kCrcTables[2][crc >> 8] ^ byte) & 0xFFFFu;
}

// kSliceBytes bytes at once: the register times x^(8 kSliceBytes) plus byte j times
// x^(8 (kSliceBytes - 1 - j)).
uint32_t OneSlice(uint32_t crc, const uint8_t* b)
{
    uint32_t r = kCrcTables[kSliceBytes + 1][crc >> 8] ^ kCrcTables[kSliceBytes][crc & 0xFFu];
    for (int j = 0; j < kSliceBytes; ++j) r ^= kCrcTables[kSliceBytes - 1 - j][b[j]];
    return r;
}

}  // namespace

int32_t UTL_CRC16(const void* data, size_t length)
{
    uint32_t crc = 0x4846;
    if (data == nullptr) return static_cast<int32_t>(crc);
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t i = 0;
    for (; i + kSliceBytes <= length; i += kSliceBytes) crc = OneSlice(crc, bytes + i);
    for (; i < length; ++i) crc = OneByte(crc, bytes[i]);
    return static_cast<int32_t>(crc);
}
