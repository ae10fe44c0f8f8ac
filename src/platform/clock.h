// Clocks of the operating system: wall-clock time in UTC and a monotonic counter.
#pragma once

#include <cstdint>

// Current UTC time of the system clock as Unix seconds (fractions included).
double PLAT_GetRealtimeSeconds();

// Nanoseconds of the monotonic clock; only differences are meaningful.
int64_t PLAT_GetMonotonicNanoseconds();
