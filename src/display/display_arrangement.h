// Where the spectrum graph, the frequency scale and the waterfall stand inside the main
// window's display panel (Grp_Spectra), placed by this program rather than by a layout
// manager, and the limits that keep the displayed frequency and amplitude ranges within what
// the analysers deliver.
#pragma once

#include <cstdint>

#include "config/display_settings.h"

// The arrangement of the three images, computed from the settings and the panel's size.
struct T_DISPLAY_ARRANGEMENT {
    bool GraphVisible;
    bool WaterfallVisible;
    bool ScaleVisible;
    int32_t Orientation;  // copy of SpectrumOrient: 1 = vertical frequency axis
    int32_t GraphSize;    // SpecGraphArea limited to 20 .. panel - 20
    int32_t ScaleThickness;  // 0 when the scale is hidden
    int32_t GraphLeft, GraphTop, GraphWidth, GraphHeight;
    int32_t ScaleLeft, ScaleTop, ScaleWidth, ScaleHeight;
    int32_t WaterfallLeft, WaterfallTop, WaterfallWidth, WaterfallHeight;
};

// The size in pixels of each display's waterfall image (display 0 the main window's, 1 the
// second spectrogram's), as last arranged.
extern int32_t DisplayImageWidth[CFG_NUM_DISPLAYS];
extern int32_t DisplayImageHeight[CFG_NUM_DISPLAYS];

// Computes the arrangement for a panel of a x b pixels with a frequency scale of the given
// thickness (limited to 20..200). Returns 1.
int SPECDISP_CalcDisplayArrangement(const T_DisplayConfig* record, int32_t a, int32_t b,
                                    int32_t scaleSize, T_DISPLAY_ARRANGEMENT* out);

// Applies the arrangement of display 0 to the main window's images (MainFormDisplay): the
// panel's size comes from there, the bitmaps are sized and filled, the off-screen waterfall
// bitmaps re-created (request bit 1: filled with WaterBadColor), the waterfall's capacity set,
// request 18 cleared and request 9 raised; then the window places its images. Nothing happens
// while the panel is narrower or lower than 16 pixels.
void SPECDISP_ArrangeDisplay(int request);

// Keeps every shown section's range of display 0 inside the frequencies its analyser channel
// delivers; true when a range changed (bit 4 of ConfigChangeFlags is then set).
bool SPECDISP_LimitFrequencyRanges();

// Sets the frequency range of a section of display 0 (swapped when fmin > fmax). Option bit 0
// keeps it at least ten FFT bins wide and inside the frequencies the section can show. The
// section becomes the current one; the scale is rearranged when its thickness changed and
// redrawn, the range fields refreshed and, unless DrawingOptions keeps it, the waterfall
// restarted. `request` is passed to the scale's redraw.
constexpr int SPECDISP_RANGE_LIMIT = 1;
void SPECDISP_SetFrequencyRange(int section, double fmin, double fmax, int options, int request);

// The frequency at pixel (x, y) of the frequency-scale image of display 0: *section receives
// the section hit (0 by default); a click in the 4-pixel gap behind a section gives 0 with
// *inGap = 1; 0 when no section is hit. The second form adds the display's frequency offset.
double SPECDISP_FreqScalePixelToFreq(int32_t x, int32_t y, int* section, int* inGap);
double SPECDISP_FreqScalePixelToDisplayFreq(int32_t x, int32_t y, int* section, int* inGap);

// On an 8-bit screen the off-screen waterfall bitmaps get the effective palettes of slots 0
// and 1 and the waterfall image's bitmap that of slot 0. Returns the screen's bits per pixel.
int SPECDISP_SetWaterfallPalettes();

// Clamps the value into low..high.
void SPECDISP_ClampDouble(double* value, double low, double high);

// Sets the amplitude range of a section of display 0 within the limits of its unit; equal
// values give the whole range. A change restarts the waterfall and raises request 13.
void SPECDISP_SetAmplitudeRange(int section, double min, double max);

// The FFT parameter set that the settings dialog edits for a channel: 1 for channel 1, else 0.
int SPECDISP_GetFftParamSetOfChannel(int channel);

// "Terminal %d" with n + 1, in a static buffer.
const char* SPECDISP_GetTerminalName(int n);
