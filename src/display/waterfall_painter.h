// The waterfall painter: one line of colours per spectrum for every section of a display,
// written straight into the bitmap's scan lines for the known pixel formats, the amplitude
// bar's pixels, the off-screen bitmaps, scrolling and erasing. The time grid, labels and texts
// drawn onto the lines are in waterfall_annotations.h. Main thread only.
//
// Bitmap pixel depths and their QImage formats: 8 Format_Indexed8 (palette index), 15
// Format_RGB555, 16 Format_RGB16, 24 Format_BGR888 (bytes blue, green, red), 32 Format_RGB32;
// any other format is written pixel by pixel (depth 0).
#pragma once

#include <QImage>

#include <cstdint>

#include "config/display_settings.h"
#include "display/display_layout.h"
#include "display/main_form_display.h"
#include "display/waterfall_state.h"
#include "dsp/spectrum_record.h"

// The pixel depth the painter uses for an image (8, 15, 16, 24, 32, or 0 for pixel-wise).
int SPECDISP_BitmapDepth(const QImage* bitmap);
// The image format of a depth: 8 indexed, 15 and 16 the 15-bit format, 24, else 32-bit.
QImage::Format SPECDISP_FormatOfDepth(int depth);

// Paints line n of every section. spectra: the channels' spectra (count of them, the first
// serving sections without their own); correlogram: the correlogram's spectrum or null. Does
// nothing without a bitmap. The record's WaterLineWidth is corrected into 1..2.
void SPECDISP_DrawWaterfallLine(int display, T_DisplayConfig* record, QImage* bitmap, int32_t n,
                                T_SPECTRUM* const* spectra, int count,
                                const T_SPECTRUM* correlogram);

// The automatic level offset of a section for a spectrum (0 when the section's level control
// is off), smoothed from line to line.
double SPECDISP_GetAutoLevelOffset(const T_DisplayConfig* record, int section,
                                   const T_SPECTRUM* spectrum);

// Amplitude bar: the colour (Windows value) of one pixel of section 5 from the spectrum's two
// input level pairs, and the pixel of a level (a fraction of full scale).
int32_t SPECDISP_GetAmplBarPixelColour(const T_SPECTRUM* spectrum,
                                       const T_SPECDISP_LAYOUT* layout, int32_t pixel);
int32_t SPECDISP_AmplBarLevelToPixel(const T_SPECDISP_LAYOUT* layout, double level);

// SPECDISP_CreateDisplayBitmap flags bit: the bitmap is filled with WaterBadColor.
constexpr int SPECDISP_BITMAP_FILL_BAD_COLOUR = 0x2;
// Sets up the bitmap for a depth and size (flags: SPECDISP_BITMAP_...). 1, or 0 when it could
// not be set up.
int SPECDISP_CreateDisplayBitmap(QImage* bitmap, int depth, int32_t width, int32_t height,
                                 int flags);
// The depth given to the last bitmap set up.
extern int32_t SpecDispBitmapDepth;

// Scrolls the main waterfall by n lines from the current off-screen bitmap into the other
// one (or within the waterfall image), then moves the marked range's frame or asks for it.
void SPECDISP_ScrollWaterfall(T_MainFormDisplay* mainForm, int32_t n);
// Copies the whole selected off-screen bitmap onto the other one.
void SPECDISP_CopyWaterfallBitmap(T_MainFormDisplay* mainForm, int source);

// Fills the part beyond line n with WaterBadColor.
void SPECDISP_EraseWaterfallRest(int display, const T_DisplayConfig* record,
                                 const T_WATERFALL_STATE* state, QImage* bitmap, int32_t n);
