// Stand-in for the spectrum record until the spectrum display exists: the header fields the
// interpreter reads and the validity test.
#pragma once

#include <cstdint>

struct T_SPECTRUM {
    int32_t iHeaderSize;  // 168
    uint32_t dwMagic;     // 0x31415926
    int32_t iBlockSize;
    uint8_t reserved[4];
    double dblUnixTime;   // time of the spectrum, Unix seconds (UTC)
};

inline bool IsValidSpectrum(const T_SPECTRUM* spectrum)
{
    return spectrum != nullptr && spectrum->dwMagic == 0x31415926u &&
           spectrum->iHeaderSize == 168;
}
