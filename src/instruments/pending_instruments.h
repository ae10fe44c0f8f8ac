// Stand-ins for the watch window's plotter channels until they exist: no channel has samples.
#pragma once

#include <cstdint>

// The watch window's plotter channels: colour, range and the sample at a time. Not built yet:
// no channel has samples.
inline bool WATCH_GetChannelRange(int /*channel*/, double* /*min*/, double* /*max*/,
                                  int32_t* /*colour*/)
{
    return false;
}
inline bool WATCH_GetSampleAtTime(int /*channel*/, double /*unixTime*/, double* /*value*/)
{
    return false;
}
