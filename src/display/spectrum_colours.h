// One waterfall line's colours: the reduction of a spectrum's bins to the pixels of a display
// section and the mapping of each pixel's amplitude to a palette colour, for real, complex,
// two-channel, direction-finding and reassigned spectra. Main thread only.
#pragma once

#include <cstdint>

#include "config/display_settings.h"
#include "dsp/spectrum_record.h"

// One pixel of a line buffer: blue, green, red and the palette index (0..255).
struct T_RGBpixel {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t index;
};
static_assert(sizeof(T_RGBpixel) == 4);

// Fills count pixels of a section from the spectrum, by its data type; levelOffset is added
// to real spectra's values when the section's automatic level control is on. A type without
// converter, or a converter that fails, makes every pixel blue (index 0). secondChannel: the
// second channel's spectrum for the two-channel colour display, or null.
bool SPECDISP_SpectrumToPixelColours(int display, const T_SPECTRUM* spectrum,
                                     const T_SPECTRUM* secondChannel,
                                     const T_DisplayConfig* record, double levelOffset,
                                     int section, T_RGBpixel* pixels, int32_t count);

bool SPECDISP_RealToPixelColours(int display, const T_SPECTRUM* spectrum,
                                 const T_DisplayConfig* record, double levelOffset, int section,
                                 T_RGBpixel* pixels, int32_t count);
bool SPECDISP_ComplexToPixelColours(int display, const T_SPECTRUM* spectrum,
                                    const T_DisplayConfig* record, int section,
                                    T_RGBpixel* pixels, int32_t count);
// Two channels by the two-channel colour rule (palette 0 of the display's user palettes).
int SPECDISP_DualToPixelColours(int display, const T_SPECTRUM* spectrumA,
                                const T_SPECTRUM* spectrumB, const T_DisplayConfig* record,
                                double levelOffset, int section, T_RGBpixel* pixels,
                                int32_t count);
