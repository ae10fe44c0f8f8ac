// What the painters of the main window's spectrum display keep of the main window: the six
// frequency axes of its sections, the waterfall's off-screen bitmaps, the frequency-scale
// image, the two display cursors, the graph-repaint block, the marked range, the passband mark
// being dragged and the placement of the frequency-marker glyphs. The main window fills and
// shows them; the painters work on this record only, so that they run without a window.
#pragma once

#include <cstdint>

#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "config/freq_marker_settings.h"
#include "display/display_arrangement.h"
#include "display/display_layout.h"

class QImage;
struct T_SPECTRUM;

struct T_DisplayCursor {
    double Amplitude;
    double Frequency;  // Hz
    double Time;       // Unix seconds
};

// Where one frequency-marker glyph is shown (centre, image coordinates of the scale).
struct T_MarkerGlyph {
    int32_t Visible;
    int32_t CentreX;
    int32_t CentreY;
    int32_t Colour;         // Windows colour of the glyph's white pixels
    char Hint[256];         // the marker's name
};

struct T_MainFormDisplay {
    T_SPECDISP_FREQ_AXIS FreqAxis[CFG_NUM_DISPLAY_SECTIONS];
    QImage* WaterfallBitmaps[2];      // off-screen; null = the waterfall image serves for both
    int32_t CurrentWaterfallBitmap;   // 0 or 1
    QImage* WaterfallImage;           // the waterfall image's own bitmap
    QImage* FreqScaleImage;           // Img_FreqScale1
    T_DisplayCursor Cursors[2];
    T_SPECTRUM* CursorSpectra[2];     // the spectra under the two cursors; null = none
    int32_t BlockGraphRepaints;       // the graph is not repainted while above 0
    T_MARKER_RANGE MarkerRange;
    int32_t SelectedPassbandMark;     // filter x 256 + mark being dragged, -1 = none
    T_MarkerGlyph Glyphs[CFG_NUM_ANALYSER_CHANNELS][CFG_NUM_FREQ_MARKERS];
    // The display panel (Grp_Spectra) and what is arranged in it.
    int32_t PanelWidth;
    int32_t PanelHeight;
    QImage* SpectrumPlotImage;        // Img_SpectrumPlot
    const QImage* MarkerGlyphImage;   // the frequency markers' glyph picture; null = none
    int32_t FreqScaleSize;            // the frequency scale's thickness when last arranged
    int32_t CurrentSection;           // the section whose range was set last
    int32_t Arranged;                 // 1 once Arrangement holds the panel's arrangement
    T_DISPLAY_ARRANGEMENT Arrangement;
};

extern T_MainFormDisplay MainFormDisplay;
