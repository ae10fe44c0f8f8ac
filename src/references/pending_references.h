// Stand-ins for the time, frequency and position references that are not built yet: the GPS
// fix and the sample-rate calibrator's clock comparison, as far as the main loop reads them.
#pragma once

#include <cstdint>

// The current GPS fix.
struct T_GPS_FIX {
    int32_t TimeAndDateValid;  // 1 when the fix carries a valid time and date
    int32_t UpdateCount;       // grows with every new fix
    double LatDeg;
    double LonDeg;
    double MASL;
    double Vel_kmh;
    double SystemMinusGpsTime;  // seconds
};

// No GPS receiver yet: never a valid fix.
inline void GPS_GetFix(T_GPS_FIX* fix)
{
    if (fix != nullptr) *fix = T_GPS_FIX{};
}

// The sample-rate calibrator's system-minus-reference time difference (seconds) and the age of
// its reference (seconds). No calibrator yet: no difference, a reference of unknown age.
inline double SRCAL_GetSystemMinusReferenceTime()
{
    return 0.0;
}
inline double SRCAL_GetReferenceAge()
{
    return 1e9;
}

// Resets the NMEA decoder for the receiver port kind. No decoder yet.
inline void GPS_Init(int /*portKind*/) {}

// Whether the time-signal decoder window exists and is visible. No window yet.
inline bool IsTimeSignalDecoderVisible()
{
    return false;
}
