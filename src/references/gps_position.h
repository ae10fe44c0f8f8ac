// Positions as text: a coordinate pair in 1/100 arc-second (360,000 per degree, latitude
// positive north, longitude positive east) written in one of seven formats (one of them the
// Maidenhead locator), and read back from what a user types.
#pragma once

#include <cstdint>

// Format codes (the low four bits of the format byte; 7..15 write as code 0).
inline constexpr int GPS_POS_DMS_TENTHS = 0;  // dd°mm'ss.s"
inline constexpr int GPS_POS_DMS = 1;         // dd°mm'ss"
inline constexpr int GPS_POS_DM_2 = 2;        // dd°mm.mm
inline constexpr int GPS_POS_DM_1 = 3;        // dd°mm.m
inline constexpr int GPS_POS_DEG_3 = 4;       // dd.ddd
inline constexpr int GPS_POS_DEG_5 = 5;       // dd.ddddd
inline constexpr int GPS_POS_MAIDENHEAD = 6;
inline constexpr int GPS_POSITION_TEXT_SIZE = 32;  // room every format fits into

// The names of the formats 0..6 as a choice list shows them.
extern const char* const GPS_PositionFormatNames[7];

// Splits |value| (1/100 arc-second, rounded to the nearest tenth of a second) into degrees,
// minutes, seconds and tenths. Every output may be null.
void GPS_SplitPosition(int value, int* degrees, int* minutes, int* seconds, int* tenths);

// Writes the position in the format (low four bits); dest holds at least 32 characters. The
// degree sign is written in UTF-8.
void GPS_FormatPosition(char* dest, unsigned char format, int lat, int lon);

// Reads a position from text from *startIndex on (0 for null; not written back): hemisphere
// letters before or after the numbers, degrees with minutes and seconds, or a Maidenhead
// locator. Stores what it found (1/100 arc-second) and returns how many coordinates (0..2);
// a coordinate not found leaves its output unchanged.
int GPS_ParsePosition(const char* text, int* startIndex, int* lat, int* lon);
