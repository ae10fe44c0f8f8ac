// Colour palettes of the spectrum displays: six user palettes per display (one per section,
// loaded from palette files and edited in the palette editor), the effective palettes made
// from them with the section's contrast and brightness, the two-channel colour rule, the
// amplitude-to-index scale, and the colour legend (palette strip with an amplitude scale).
// Main thread only.
#pragma once

#include <cstdint>

#include "config/display_settings.h"
#include "util/graphics.h"

class QImage;
class QRect;

constexpr int SPECDISP_EFFECTIVE_SLOTS = 3;

// User palette p = display x 6 + section.
extern T_LogPalette SpecDispUserPalettes[CFG_NUM_DISPLAYS * CFG_NUM_DISPLAY_SECTIONS];
extern T_LogPalette SpecDispEffectivePalettes[CFG_NUM_DISPLAYS][SPECDISP_EFFECTIVE_SLOTS];

// The built-in palette: black through blue, purple, red, orange and yellow to white.
void SPECDISP_GetDefaultPalette(T_LogPalette* palette);

// User palette p := version 0x300, 256 entries, the default palette.
void SPECDISP_InitPalette(int p);

// The effective palette of a display and slot; without ChnIndividualContrast slots 0 and 1
// both mean slot 0; any other display or slot gives display 1, slot 2.
T_LogPalette* SPECDISP_GetPalette(int display, int slot);

// The slot of a section: the section itself with ChnIndividualContrast or for sections above
// 3, else 0. A display outside 0..2 counts as 0, a section outside 0..5 as 0.
int SPECDISP_GetPaletteIndex(int display, int section);

// Builds the effective palette of a section from its slot's user palette with the slot's
// contrast and brightness (an unchanged copy for a direction-finding channel).
void SPECDISP_ApplyContrastBrightness(int display, int section);

// An effective palette from a user palette: entry i is the user entry shift + gain x i / 256
// (limited to 0..255).
void SPECDISP_ScalePalette(const T_LogPalette& user, int32_t gain, int32_t shift, T_LogPalette* target);

// Contrast gain and brightness shift of the effective palettes: index i shows user entry
// shift + gain x i / 256.
void SPECDISP_ContrastBrightnessGain(int32_t contrast, int32_t brightness, int32_t* gain,
                                     int32_t* shift);

// Amplitude -> palette index of a section (amplitude range of display 0): index =
// truncate(amplitude x factor + base), limited to 0..255 by the callers. Both 0 for an empty
// range.
void SPECDISP_GetPaletteScale(int section, float* factor, float* base);

// Colour of two channels' amplitudes a and b: hue from their balance, intensity from their mean.
void SPECDISP_DualChannelColour(double a, double b, double min, double max,
                                const T_LogPalette* palette, int32_t brightness,
                                int32_t contrast, int32_t saturation, int32_t* red,
                                int32_t* green, int32_t* blue);

// The palette strip of a section into the rectangle of the target (null = the whole target).
void SPECDISP_DrawPaletteStrip(int display, int section, const T_LogPalette* palette,
                               int phaseMode, int32_t drawingOptions, int32_t brightness,
                               int32_t contrast, int32_t saturation, QImage* target,
                               const QRect* rect);
// The amplitude scale under the strip; nothing on a target narrower than 21 pixels or for an
// empty range.
void SPECDISP_DrawColourScale(int display, int section, int phaseMode, QImage* target,
                              const QRect* rect);
// Strip and scale into a whole image.
void SPECDISP_DrawColourLegend(QImage* image, int display, int section);
