// Fuzz target of the position parser (text a user types): it reads only inside the text,
// finds at most two coordinates, and what it writes back as text fits the format's room.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "references/gps_position.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    int lat = 0x12345678, lon = 0x12345678;
    int start = size > 0 ? data[0] % 8 : 0;
    const int found = GPS_ParsePosition(text.c_str(), &start, &lat, &lon);
    if (found < 0 || found > 2) abort();
    if (found == 0 && (lat != 0x12345678 || lon != 0x12345678)) abort();
    for (int format = 0; format < 16; ++format) {
        char out[GPS_POSITION_TEXT_SIZE + 1];
        out[GPS_POSITION_TEXT_SIZE] = 'X';
        GPS_FormatPosition(out, static_cast<unsigned char>(format), lat % (90 * 360000), lon % (180 * 360000));
        if (out[GPS_POSITION_TEXT_SIZE] != 'X' || strnlen(out, GPS_POSITION_TEXT_SIZE) >= GPS_POSITION_TEXT_SIZE) abort();
    }
    return 0;
}
