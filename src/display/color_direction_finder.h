// The colours of the direction finder (analysis/direction_finder.h makes its records): the
// waterfall paints the bins with hue by azimuth, saturation by elevation and brightness by
// level, and the compass uses the same mapping. Main thread only.
#pragma once

#include <cstdint>

#include "config/display_settings.h"
#include "dsp/spectrum_record.h"

// Colour 0x00BBGGRR of a level, an azimuth and an elevation value (both in 0.1 degree).
int32_t CDF_AzimuthToColour(const T_DisplayConfig* record, double level, int32_t azimuthTenths,
                            int32_t elevationTenths);

// The colours of one waterfall line of a direction-finding record: pixel bytes blue, green,
// red, 0. False (pixels untouched) for any other kind of record.
bool CDF_PeakColoursForPixels(int display, const T_SPECTRUM* spectrum, const T_DisplayConfig* record,
                              int section, uint8_t* pixels, int32_t count);

// --- Shared with the compass ---

// The brightness and contrast of the first display turned into a level-to-brightness map,
// worked out once per line or image rather than once per pixel.
struct T_CDF_ColourScale {
    double Gain;
    double Offset;
    const T_DisplayConfig* Record;
};
T_CDF_ColourScale CDF_PrepareColourScale(const T_DisplayConfig* record);
int32_t CDF_ScaledColour(const T_CDF_ColourScale& scale, double level, int32_t azimuthTenths,
                         int32_t elevationTenths);
