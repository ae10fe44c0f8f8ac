// Shared between the NMEA parser and the fix module: the parser without the writers' lock.
#pragma once

#include <cstdint>

struct T_GPS_FIX;

// Parses one sentence into fix (no lock, no publishing); see GPS_ParseNmeaSentence.
int GPS_ParseSentenceUnlocked(char** cursor, T_GPS_FIX* fix, int32_t rolloverDays);
