// Everything drawn along a frequency axis: the ticks, grid lines and labels of a section's
// frequency axis (the frequency-scale image, and the frequency grid of the spectrum graph and
// the waterfall), station ticks and labels of the frequency lists, the passbands of the two FFT
// filters, the markers of the digimode channels, the amplitude bar's scale and the placement
// of the frequency-marker glyphs. Labels register their rectangles in the click-area lists.
// Main thread only; nothing is drawn on 8-bit bitmaps.
#pragma once

#include <cstdint>

#include "config/display_settings.h"
#include "display/display_layout.h"
#include "display/main_form_display.h"

class QImage;
class QPainter;

// Label pictures by label step: "###0", "####0.0", "###0.00", "##0.000", "#0.0000".
const char* SPECDISP_LabelPicture(double labelStep);
// A value formatted by one of those pictures.
void SPECDISP_FormatByPicture(const char* picture, double value, char* text, int size);

// How the frequency scale is drawn: on the frequency-scale image, or as the frequency grid in
// the spectrum graph or the waterfall.
struct T_SPECDISP_SCALE_STYLE {
    bool InGraph = false;     // grid lines in a graph or waterfall: only the labelled lines
    bool Labels = false;      // the frequencies at the labelled lines
    bool Markers = false;     // in a graph: frequency markers remove or move grid lines
    int32_t GridOptions = 0;  // CFG_FREQ_GRID_... (FreqGridStyle)
    int32_t Background = -1;  // Windows colour; -1 = transparent
    int32_t Foreground = 0;   // colour of ticks, grid lines and labels
    // TickLow >= 0 limits the ticks to the rows (on a vertical axis, the columns counted from
    // the right edge) TickLow..TickHigh; -1 draws them whole; below -1 draws none.
    int32_t TickLow = -1;
    int32_t TickHigh = -1;
};

// Ticks, grid lines and labels of section s, strip k.
void SPECDISP_DrawFrequencyScale(int display, const T_DisplayConfig* record,
                                 const T_SPECDISP_FREQ_AXIS* axis, int section, int strip,
                                 QImage* bitmap, const T_SPECDISP_SCALE_STYLE& style);
void SPECDISP_DrawFreqListMarkers(int display, const T_DisplayConfig* record,
                                  const T_SPECDISP_FREQ_AXIS* axis, int section, int strip,
                                  QImage* bitmap, int inGraph);
void SPECDISP_DrawPassbandMarkers(int display, const T_DisplayConfig* record,
                                  const T_SPECDISP_FREQ_AXIS* axis, int section, int strip,
                                  int filter, QImage* bitmap);
void SPECDISP_DrawMarkers(int display, const T_DisplayConfig* record,
                          const T_SPECDISP_FREQ_AXIS* axis, int section, int strip,
                          QImage* bitmap, int inGraph);
void SPECDISP_DrawAmplitudeBar(int display, const T_DisplayConfig* record, QImage* bitmap,
                               int strip, int labels, int32_t background, int32_t foreground);

// Repaints the whole frequency-scale image of the main window.
void SPECDISP_UpdateFrequencyScale(T_MainFormDisplay* mainForm, int request);
// Positions the frequency-marker glyphs on the frequency scale.
void SPECDISP_PlaceMarkerImages(T_MainFormDisplay* mainForm, int force);
// The thickness the frequency scale needs (pixels).
int SPECDISP_GetFreqScaleSize(T_MainFormDisplay* mainForm);

// The scale font (ScaleFontName at ScaleFontSize of display 0).
void SPECDISP_SetScaleFont(QPainter* canvas);
// background >= 0: opaque text on it and a brush of it; < 0 transparent text. Grid option
// CFG_FREQ_GRID_DOTTED: dotted grid lines.
void SPECDISP_SetScaleBackground(QPainter* canvas, int gridOptions, int32_t foreground,
                                 int32_t background);
// How an audio frequency f shows on a section that shows the radio's scope spectrum:
// f x factor + offset; factor 1, offset 0 for other sections.
void SPECDISP_GetRadioScopeOffset(int display, int section, double* factor, double* offset,
                                  int* extra);
void SPECDISP_ReplacePixelColour(QImage* bitmap, int32_t oldColour, int32_t newColour);
// Clamps p and q into the range between a and b (in either order).
void SPECDISP_ClampPair(int32_t a, int32_t b, int32_t* p, int32_t* q);
