// The frequency-scale image of the main window as the mouse sees it: which section and
// frequency lie under a pixel of Img_FreqScale1 (with the same mirroring and rotation as its
// painter), and the one setter through which interactive changes give a section a new
// frequency range. Main thread only.
#pragma once

#include <cstdint>

#include "display/display_arrangement.h"  // SPECDISP_RANGE_LIMIT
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

// Sets the range of a section of display 0: sorts the two values, keeps a span of at least 10
// FFT bins and, with SPECDISP_RANGE_LIMIT, keeps it within the section's possible range. A
// change asks for scale, graph, frequency controls and waterfall to follow.
void SPECDISP_SetFrequencyRange(T_MainFormDisplay* mainForm, int section, double low, double high, int flags);
