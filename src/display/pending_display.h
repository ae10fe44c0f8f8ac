// Stand-ins for the parts of the spectrum display that are not built yet: the colour direction
// finder, the spectrum player and replay window, the buffer overview and the 3-D history plot.
#pragma once

#include <cstdint>
#include <vector>

#include <QImage>

#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "dsp/chunk_info.h"
#include "dsp/spectrum_record.h"
#include "util/graphics.h"

// The colour direction finder's processing of two antenna channels' complex bins into a
// direction-finding spectrum. Not built yet: it makes nothing.
inline bool CDF_ProcessFftOutput(T_SPECTRUM** /*spectrum*/, int /*flags*/, int32_t /*bins*/,
                                 const float* /*channelA*/, const float* /*channelB*/,
                                 double /*sampleRate*/, const T_ChunkInfo* /*chunkInfo*/,
                                 double /*scaleOffset*/, double /*bin0Frequency*/,
                                 const T_AnalyserChannelConfig* /*parameterSet*/)
{
    return false;
}

// The colour direction finder's colours of a waterfall line. Not built yet: it fails, so the
// waterfall paints the section in its "no converter" colour.
inline bool CDF_PeakColoursForPixels(int /*display*/, const T_SPECTRUM* /*spectrum*/,
                                     const T_DisplayConfig* /*record*/, int /*section*/,
                                     uint8_t* /*rgbPixels*/, int32_t /*count*/)
{
    return false;
}

// The colour of a level and azimuth of the colour direction finder. Not built yet: grey by
// level only.
inline int32_t CDF_AzimuthToColour(const T_DisplayConfig* /*record*/, double /*level*/,
                                   int32_t /*azimuthTenths*/, int /*flags*/)
{
    return 0x808080;
}

// The colour direction finder's initialisation of its settings, run once before the
// configuration is loaded. Not built yet: the settings keep what the configuration gives them.
inline void CDF_InitSettings() {}

// --- What the main window starts, serves and ends of the display parts not built yet ---

class CSpectrumBuffer;

// The colour direction finder's compass and its calibration table.
inline void CDF_InitCompass() {}
inline void CDF_Exit() {}

// Checks the analyser settings for replay and shows the replay window; non-zero when it shows.
// Not built yet: it never shows.
inline int ShowSpectrumReplayWindow()
{
    return 0;
}

// Closes the spectrum replay window.
inline void CloseSpectrumReplayWindow() {}

// The "3D Spectrum" style's history plot: lines scrolled but not drawn yet, the scroll, one
// spectrum and the frame. Draws nothing yet.
inline int SPECPLOT_PendingScrolls = 0;
inline void SPECPLOT_Scroll(QImage* /*bitmap*/, int /*lines*/) {}
inline void SPECPLOT_DrawSpectrum(QImage* /*bitmap*/, const T_SPECTRUM* /*a*/, const T_SPECTRUM* /*b*/) {}
inline void SPECPLOT_DrawFrame(QImage* /*bitmap*/) {}

// The buffer overview strip under the waterfall: not built yet.
class CSpectrumBufferPreview {
public:
    CSpectrumBufferPreview() = default;
    virtual ~CSpectrumBufferPreview() = default;
    void Init(CSpectrumBuffer* /*buffer*/) {}
    // Redraws for a resized image (none given: the one it has); the waterfall lines it marks.
    void SetImage() {}
    void SetVisibleLines(int /*lines*/) {}
    void UpdateMarker() {}
    void PrepareUpdate(int /*mode*/) {}
    bool NeedsDrawing() const { return false; }
    void Draw(int /*maxColumns*/) {}
    void SetScrollOffset(int offset) { scrollOffset_ = offset < 0 ? 0 : offset; }
    int GetScrollOffset() const { return scrollOffset_; }
    // Spectra per pixel column, 1 to 1000.
    void SetZoom(int zoom) { zoom_ = zoom < 1 ? 1 : (zoom > 1000 ? 1000 : zoom); }
    int GetZoom() const { return zoom_; }
    // Moves the view by dx pixel columns (towards older spectra for a positive dx).
    void ShiftViewToPixel(int dx) { SetScrollOffset(scrollOffset_ + dx * zoom_); }

private:
    int scrollOffset_ = 0;
    int zoom_ = 1;
};
// The main window's buffer overview (one object of the main window's unit).
extern CSpectrumBufferPreview SpectrumBufferPreview;

// The colour direction finder's compass into the rectangle left, top, right, bottom of a
// painter's target. Not built yet: the box stays as it is.
class QPainter;
inline void CDF_DrawCompass(QPainter* /*painter*/, int32_t /*left*/, int32_t /*top*/, int32_t /*right*/,
                            int32_t /*bottom*/)
{
}

// The read-out of the compass point under the mouse (x, y in the compass bitmap). Not built
// yet: nothing is shown.
inline void CDF_CompassMouseMove(QImage* /*bitmap*/, int32_t /*x*/, int32_t /*y*/) {}
// The palette editor window: edits a copy of one palette modally and gives true when the user
// kept the edit with OK. Not built yet: without an editor that tests install, every edit is
// cancelled.
inline bool (*PaletteEditorStandIn)(T_LogPalette* palette) = nullptr;
inline bool PALEDIT_EditPalette(T_LogPalette* palette)
{
    return PaletteEditorStandIn != nullptr && PaletteEditorStandIn(palette);
}
