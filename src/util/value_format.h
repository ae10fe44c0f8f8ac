// Compact number formatting: a number in a field of fixed width, and a number with an SI
// multiplier letter and a unit ("1.23457 MHz"). The decimal separator is always '.',
// whatever the locale.
#pragma once

#include <cstdint>

// Flag bits of UTL_FormatValueWithUnit and UTL_FormatValueWithUnitText.
constexpr int32_t UTL_FMT_WIDTH_MASK = 0x0F;         // width of the number in characters
constexpr int32_t UTL_FMT_BLANK_BEFORE_UNIT = 0x100;  // a blank between number and multiplier
constexpr int32_t UTL_FMT_STRIP_ZEROS = 0x200;        // drop trailing zeros of the fraction

// Writes a number in a field of `width` characters, as many decimals as fit (a negative
// value writes '-' first and leaves width - 1 for the rest). At most size - 1 characters
// and a terminator are written; a number too long for the room is cut.
void UTL_FormatFloatToWidth(double value, char* output, int32_t width, int32_t size);

// Writes the value with an SI multiplier letter and the name of the unit code. `room` is
// the size of the output buffer (bytes, terminator included); nothing is written past it.
// The multiplier and the unit are left out when fewer than 4 bytes remain after the
// number. Code 19 shows seconds as "s", "min" or "hrs"; decibel codes (8..15), degrees,
// percent and code -1 are never scaled.
void UTL_FormatValueWithUnit(char* output, int32_t room, int32_t flags, int32_t code,
                             double value);

// The same with the unit text given directly (null = no unit); always scaled.
void UTL_FormatValueWithUnitText(char* output, int32_t room, int32_t flags,
                                 const char* unitText, double value);
