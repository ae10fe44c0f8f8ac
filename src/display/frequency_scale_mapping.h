// The frequency-scale image of the main window as the mouse sees it: which section and
// frequency lie under a pixel of Img_FreqScale1 (with the same mirroring and rotation as its
// painter). Interactive changes give a section its range through the arrangement's setter.
// Main thread only.
#pragma once

#include <cstdint>

#include "display/display_arrangement.h"  // SPECDISP_SetFrequencyRange
#include "display/main_form_display.h"

// The frequency (without the display offset) at pixel (x, y) of the scale image and the
// section under it (-1 outside every section). In the 4-pixel gap after a section, *inGap is 1,
// the section is that of the gap and the result is 0 Hz.
double SPECDISP_FreqScalePixelToFreq(const T_MainFormDisplay* mainForm, int32_t x, int32_t y, int* section,
                                     int* inGap);
// The same with the section's display frequency offset added (0 Hz in a gap or outside).
double SPECDISP_FreqScalePixelToDisplayFreq(const T_MainFormDisplay* mainForm, int32_t x, int32_t y,
                                            int* section);
// The pixel range of a section along the scale's frequency axis (start, size), for the image
// of the scale as it is now.
void SPECDISP_FreqScaleSectionPixels(const T_MainFormDisplay* mainForm, int section, int32_t* start,
                                     int32_t* size);

