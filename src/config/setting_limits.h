// The limits of the settings' numbers, named by what a number is. Each row takes its limits
// with .Limits(); loading clamps a value read from a file into them. Where the settings give
// no range of their own, a limit is what the code that uses the value can take without
// overflow (sizes, counts and times derived from it stay far inside 32 bits even when
// multiplied).
#pragma once

#include "config/settings_rows.h"

namespace cfg_limits {

constexpr T_CFG_Range Between(double min, double max)
{
    return T_CFG_Range{min, max, true};
}

// Bit masks, colours, switches and codes that the code only compares, masks or looks up with
// a check: any 32-bit value.
inline constexpr T_CFG_Range kAnyInteger = Between(-2147483648.0, 2147483647.0);
// A double without a narrower meaning: finite, and small enough to convert to a 64-bit integer.
inline constexpr T_CFG_Range kAnyNumber = Between(-1e15, 1e15);

inline constexpr T_CFG_Range kPercent = Between(0, 100);
inline constexpr T_CFG_Range kByte = Between(0, 255);
// A size or a distance on the screen, in pixels.
inline constexpr T_CFG_Range kPixels = Between(0, 16384);
// A window's edge or size on the desktop (-9999 and -1 mark a value that is not set).
inline constexpr T_CFG_Range kWindowCoordinate = Between(-32768, 32767);
// A frequency or a frequency offset in Hz (radio frequencies included).
inline constexpr T_CFG_Range kFrequency = Between(-1e12, 1e12);
// A nominal sample rate in samples per second (0 where "none" or "the input's" is meant).
inline constexpr T_CFG_Range kSampleRate = Between(0, 4000000);
inline constexpr T_CFG_Range kCalibratedRate = Between(0.0, 4000000.0);
// A level, gain or threshold in dB.
inline constexpr T_CFG_Range kDecibels = Between(-1000.0, 1000.0);
// A linear gain or amplitude factor.
inline constexpr T_CFG_Range kFactor = Between(-1e9, 1e9);
// Durations.
inline constexpr T_CFG_Range kMilliseconds = Between(0, 86400000);  // up to a day
inline constexpr T_CFG_Range kSeconds = Between(0.0, 1e9);
inline constexpr T_CFG_Range kSignedSeconds = Between(-1e9, 1e9);
// A node of the processing chain (T_CircuitNode), with the stereo-pair bit.
inline constexpr T_CFG_Range kCircuitNode = Between(0, 511);
inline constexpr T_CFG_Range kPortNumber = Between(0, 65535);
// A count of items, averages or steps that loops run through.
inline constexpr T_CFG_Range kCount = Between(0, 1000000);
// A file size in kilobytes or megabytes.
inline constexpr T_CFG_Range kFileSize = Between(0, 1048576);

}  // namespace cfg_limits
