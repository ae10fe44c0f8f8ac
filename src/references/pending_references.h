// Stand-ins for the GPS receiver's display options and position formatting until the
// references subsystem exists.
#pragma once

#include <cstdint>
#include <cstdio>

// The GPS display options: bit 4 shows the position on the waterfall's time labels, the low
// four bits choose the position format.
inline int32_t GpsDisplayOptions = 0;

// A position given in 1/100 arc-seconds as text. Until the decoder exists: decimal degrees.
inline void GPS_FormatPosition(char* output, int size, int /*format*/, int32_t latitude,
                               int32_t longitude)
{
    std::snprintf(output, static_cast<size_t>(size), "%.5f %.5f", latitude / 360000.0,
                  longitude / 360000.0);
}
