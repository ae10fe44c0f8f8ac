// The "3D Spectrum" display style: a pseudo-three-dimensional history in which each spectrum
// is a row of vertical bars along a slanted frequency axis and older spectra move back along a
// diagonal time axis; a vertical amplitude axis, the frequency axis and the time axis frame it.
// The plot keeps its own history bitmap and a one-pixel-wide colour strip for the bars; the
// frame copies the history into the target and draws the axes. Main thread only.
#pragma once

#include <cstdint>

#include <QImage>
#include <QRect>

#include "config/display_settings.h"
#include "dsp/spectrum_record.h"

class QPainter;

constexpr uint32_t SPECPLOT_GUARD = 0x31415926;
constexpr int SPECPLOT_TICK_TABLE_SIZE = 2048;

struct T_SpecPlot {
    QImage History;  // the plot area's picture
    QImage Strip;    // colour strip, 1 pixel wide, highest level at the top
    int StripHeight = 0;
    uint32_t Background = 0;  // QRgb
    int BitmapWidth = 0, BitmapHeight = 0;
    int CharWidth = 0, CharHeight = 0;
    bool Reversed = false;
    int FreqX1 = 0, FreqX2 = 0, FreqY1 = 0, FreqY2 = 0;
    int AmplXTop = 0, AmplYTop = 0, AmplXBottom = 0, AmplYBottom = 0;
    int TimeX1 = 0, TimeY1 = 0, TimeX2 = 0, TimeY2 = 0;
    int TimeAxisLength = 0;
    // Diagonal offset of the newest spectrum still to be drawn after a scroll.
    int LineCounter = 0;
    double LastTime = 0.0;
    uint8_t Ticks[SPECPLOT_TICK_TABLE_SIZE] = {};
    uint32_t Guard = SPECPLOT_GUARD;
};

// The main window's plot.
extern T_SpecPlot SpecPlot;

void SPECPLOT_Init(T_SpecPlot* plot);
void SPECPLOT_FreeBitmap(T_SpecPlot* plot);
void SPECPLOT_FreeColourStrip(T_SpecPlot* plot);
// Makes the layout and history for the rectangle's size and moves the history n lines back.
bool SPECPLOT_Scroll(const T_DisplayConfig* settings, T_SpecPlot* plot, QImage* target, QRect rect, int n);
// One spectrum as bars in front of the history (the second spectrum is not used).
bool SPECPLOT_DrawSpectrum(const T_DisplayConfig* settings, T_SpecPlot* plot, const T_SPECTRUM* spectrum,
                           const T_SPECTRUM* second);
void SPECPLOT_Clear(T_SpecPlot* plot);
// Copies the history into the target and draws the three axes.
bool SPECPLOT_DrawFrame(const T_DisplayConfig* settings, T_SpecPlot* plot, QImage* target, QRect rect);

// Tick steps for a span over an axis of `length` pixels with a minimum tick spacing and a label
// width (pixels): minor, medium and label step; the result is the number of label steps.
int SPECPLOT_ChooseTickSteps(double span, double length, double minSpacing, double labelWidth, double* minor,
                             double* medium, double* label);
// The steps of a time axis rounded to clock units for the time label mode (2 "hh:mm", 3
// "hh:mm:ss"); other modes leave them.
void SPECPLOT_RoundTimeSteps(int timeLabelMode, double* minor, double* medium, double* label);
// True when value is a whole multiple of step (within a thousandth); false for step 0.
bool SPECPLOT_IsMultiple(double value, double step);

// Draws one axis from (x1, y1) to (x2, y2) for values v1..v2 with ticks, labels and title;
// otherSide puts ticks and labels on the axis's other side. Marks tick rows (distance in y
// from the axis end) in the tick table when one is given.
void SPECPLOT_DrawAxis(QPainter& painter, int x1, int y1, int x2, int y2, double v1, double v2, bool otherSide,
                       int unit, const char* title, const T_DisplayConfig* settings, uint8_t* tickTable);
