// The data of the external SDR program link's message as the other program writes it: the
// message name, NUL, wParam (u32 little-endian) and lParam (i32 little-endian).
#pragma once

#include <cstdint>
#include <string>

namespace test_support {

inline std::string LinkMessage(const char* name, uint32_t wParam, int32_t lParam)
{
    std::string m(name);
    m.push_back('\0');
    for (int i = 0; i < 4; ++i) m.push_back(static_cast<char>((wParam >> (8 * i)) & 0xFF));
    for (int i = 0; i < 4; ++i) m.push_back(static_cast<char>((static_cast<uint32_t>(lParam) >> (8 * i)) & 0xFF));
    return m;
}

}  // namespace test_support
