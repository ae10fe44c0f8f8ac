// Stand-ins for the parts of the spectrum display that are not built yet: the spectrum player
// and replay window, the buffer overview and the 3-D history plot.
#pragma once

#include <cstdint>
#include <vector>

#include <QImage>

#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "dsp/chunk_info.h"
#include "dsp/spectrum_record.h"
#include "util/graphics.h"

// --- What the main window starts, serves and ends of the display parts not built yet ---

class CSpectrumBuffer;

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

// The palette editor window: edits a copy of one palette modally and gives true when the user
// kept the edit with OK. Not built yet: without an editor that tests install, every edit is
// cancelled.
inline bool (*PaletteEditorStandIn)(T_LogPalette* palette) = nullptr;
inline bool PALEDIT_EditPalette(T_LogPalette* palette)
{
    return PaletteEditorStandIn != nullptr && PaletteEditorStandIn(palette);
}
