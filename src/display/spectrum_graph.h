// The spectrum graph painter: per display section the newest spectrum as a curve over a
// background with band shading, grids and labels, with a second curve, peak hold, the
// long-term average, the reference spectrum, markers and two cursors; the FFT filter's
// plug-in may draw at five points. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "config/display_settings.h"
#include "display/display_layout.h"
#include "display/main_form_display.h"
#include "dsp/spectrum_record.h"

class QImage;

// The drawing information handed to the FFT filter plug-in's drawing hook; little-endian,
// refilled per section. Bitmap and device-context handles have no meaning here and stay 0.
struct T_SPECDISP_DRAW_INFO {
    int32_t iStructSize;  // 184
    int32_t iBitmapHandle;
    int32_t iCanvasHandle;
    int32_t iWidth;
    int32_t iHeight;
    int32_t iSection;
    int32_t iLeft, iTop, iRight, iBottom;  // the section's rectangle
    int32_t iVerticalAxis;                 // 1 when SpectrumOrient is not 0
    int32_t iAmplUnit;
    double dblFreqMin;
    double dblFreqMax;
    double dblAmplMin;
    double dblAmplMax;
    uint8_t Reserved80[64];
    int32_t iPenColors[8];
    int32_t iBgColor;
    int32_t iGridColor;
};
static_assert(sizeof(T_SPECDISP_DRAW_INFO) == 184);
static_assert(offsetof(T_SPECDISP_DRAW_INFO, iSection) == 20);
static_assert(offsetof(T_SPECDISP_DRAW_INFO, iLeft) == 24);
static_assert(offsetof(T_SPECDISP_DRAW_INFO, iVerticalAxis) == 40);
static_assert(offsetof(T_SPECDISP_DRAW_INFO, dblFreqMin) == 48);
static_assert(offsetof(T_SPECDISP_DRAW_INFO, dblAmplMax) == 72);
static_assert(offsetof(T_SPECDISP_DRAW_INFO, iPenColors) == 144);
static_assert(offsetof(T_SPECDISP_DRAW_INFO, iBgColor) == 176);
static_assert(offsetof(T_SPECDISP_DRAW_INFO, iGridColor) == 180);

// PlotSpectrum flags are the DrawingOptions bits: 0 min/max envelope, 1 filled, 2 coarse.

// Paints the whole graph of display 0 and clears request flag 11.
void SPECDISP_DrawSpectrumGraph(T_MainFormDisplay* mainForm, QImage* bitmap,
                                const T_SPECTRUM* channel1, const T_SPECTRUM* channel1Second,
                                const T_SPECTRUM* channel2, const T_SPECTRUM* channel2Second);

// One curve into one section: from the spectrum, or from a raw value array (values at index
// bin x stride) when one is given. The amplitude offset is added to every value.
void SPECDISP_PlotSpectrum(QImage* bitmap, int32_t penColour, const T_DisplayConfig* record,
                           const T_SPECDISP_FREQ_AXIS* axis, int section, int strip,
                           int32_t flags, int autoRange, const float* rawValues,
                           const T_SPECTRUM* spectrum, int32_t rawStride, double amplitudeOffset,
                           int32_t valueCount);

void SPECDISP_CallFilterDrawHook(T_MainFormDisplay* mainForm, int filter,
                                 const T_SPECDISP_DRAW_INFO* info, int phase);
void SPECDISP_DrawCross(QImage* bitmap, int32_t x, int32_t y, int32_t r, int32_t colour);
// A colour n steps lighter, or darker when it is too light for that.
int32_t SPECDISP_ShadeColour(int32_t colour, int n);
// Clears the image to white and writes the text centred.
void SPECDISP_ShowCentredText(QImage* image, const char* text);
