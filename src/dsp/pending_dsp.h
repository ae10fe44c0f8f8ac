// Stand-ins for the time base until the DSP building blocks exist: the program's clock
// is the system clock for now.
#pragma once

#include "platform/clock.h"

// The program's clock: the current UTC time as Unix seconds.
inline double TIM_GetCurrentUnixTime()
{
    return PLAT_GetRealtimeSeconds();
}
