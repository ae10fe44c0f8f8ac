// 16-bit CRC over byte strings.
#include "util/crc16.h"

#include <array>

namespace {

// Entry i is i shifted left by 8 and divided through the polynomial (non-reflected).
constexpr std::array<uint16_t, 256> MakeCrcTable()
{
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i << 8;
        for (int bit = 0; bit < 8; ++bit) r = (r & 0x8000u) ? (r << 1) ^ 0x1021u : (r << 1);
        table[i] = static_cast<uint16_t>(r & 0xFFFFu);
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0x1021);

}  // namespace

int32_t UTL_CRC16(const void* data, size_t length)
{
    uint32_t crc = 0x4846;
    if (data == nullptr) return static_cast<int32_t>(crc);
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) {
        const uint32_t t = kCrcTable[crc >> 8];
        crc = ((crc << 8) ^ t ^ bytes[i]) & 0xFFFFu;
    }
    return static_cast<int32_t>(crc);
}
