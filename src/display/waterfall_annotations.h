// Annotations drawn onto the newest waterfall lines: the time grid with its labels
// (optionally with the GPS position), texts stored in the spectrum buffer at a frequency, red
// circles at a frequency, and coloured dots of plotter channels on the amplitude bar; and the
// sorted list of waterfall texts. Main thread only; nothing is drawn on 8-bit bitmaps.
#pragma once

#include <cstdint>

#include "config/display_settings.h"
#include "display/waterfall_state.h"
#include "dsp/spectrum_record.h"

class QImage;
class QPainter;

constexpr int SPECDISP_MAX_WATERFALL_TEXTS = 64;
extern T_SpectrumTextMessage SpecDispWaterfallTexts[SPECDISP_MAX_WATERFALL_TEXTS];
extern int32_t SpecDispWaterfallTextCount;

// Font style set of the painters: bit 0 bold, bit 1 italic, bit 2 underline, bit 3 strike-out.
constexpr int32_t SPECDISP_FS_BOLD = 1;
constexpr int32_t SPECDISP_FS_ITALIC = 2;
constexpr int32_t SPECDISP_FS_UNDERLINE = 4;
constexpr int32_t SPECDISP_FS_STRIKEOUT = 8;

// Seconds between two time-grid lines.
double SPECDISP_GetTimeGridSpacing(int display);

int SPECDISP_DrawWaterfallText(int display, const T_DisplayConfig* record,
                               T_WATERFALL_STATE* state, QImage* bitmap, int32_t n,
                               const T_SpectrumTextMessage* text);
int SPECDISP_DrawWaterfallCircle(int display, const T_DisplayConfig* record,
                                 T_WATERFALL_STATE* state, QImage* bitmap, int32_t n, double f,
                                 int mode);

// Selects the waterfall-text font (the text record's fields first, the display's for empty
// ones) and text background on the painter; returns the text height.
int32_t SPECDISP_SetWaterfallTextFont(const T_DisplayConfig* record,
                                      const T_SpectrumTextMessage* text, QPainter* canvas);
int32_t SPECDISP_FontStyleFromBits(int32_t bits);
int32_t SPECDISP_FontStyleToBits(int32_t styles);

void SPECDISP_SetTimeGridPen(const T_DisplayConfig* record, QPainter* canvas, int style);
// The time of a line: the spectrum's time stamp, or the value of TimeGridSource evaluated with
// the spectrum as the interpreter's spectrum and its time as x (0 on an error).
double SPECDISP_GetLineTime(int callerKind, const T_DisplayConfig* record,
                            const T_SPECTRUM* spectrum);
// The label of a time-grid line (at most 80 characters).
void SPECDISP_FormatTimeLabel(double t, const T_DisplayConfig* record,
                              const T_SPECTRUM* spectrum, char* text, int size = 81);
int32_t SPECDISP_DrawTimeGridLine(const T_DisplayConfig* record, QImage* bitmap, int32_t n,
                                  const T_SPECTRUM* spectrum, double t);

void SPECDISP_DrawWatchChannels(const T_DisplayConfig* record, QImage* bitmap, int32_t n,
                                int32_t x, int32_t y, int32_t barSize, double t);

// The sorted list of waterfall texts (ascending time).
int SPECDISP_FindWaterfallTextSlot(double t);
int SPECDISP_InsertWaterfallText(const T_SpectrumTextMessage* record);
T_SpectrumTextMessage* SPECDISP_FindWaterfallText(double t);
T_SpectrumTextMessage* SPECDISP_NextWaterfallText(const T_SpectrumTextMessage* record);
