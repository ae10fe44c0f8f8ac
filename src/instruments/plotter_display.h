// The watch window's long-term plot: drawn from the plot buffer into the plot bitmap one row
// per pixel column, scrolled back through the stored history, read out under the mouse (time
// and value, a tracked channel, or the gradient between two points), and saved as an image.
// The window shows the bitmap and the texts; everything here works without it. Main thread.
#pragma once

#include <cstdint>

#include "util/bitmap_canvas.h"

// Cursor modes ("CursorMode").
inline constexpr int32_t WATCH_CURSOR_OFF = 0;
inline constexpr int32_t WATCH_CURSOR_NORMAL = 1;
inline constexpr int32_t WATCH_CURSOR_TRACKING = 2;
inline constexpr int32_t WATCH_CURSOR_GRADIENT = 3;

// The plot bitmap that the window shows (null before the window was first shown); the image
// capture saves it.
extern TBitmap* WatchPlotBitmap;

// Draws the whole diagram from the plot buffer into the bitmap (the scroll flag has no
// further effect). Nothing when the buffer is closed or the curve area is narrower than 10.
void WATCH_DrawPlot(TBitmap* bitmap, bool scroll);
// The ring row shown at the left edge of the curve area.
int32_t WATCH_FirstVisibleRow();

struct T_WatchScrollBarState {
    int32_t iBarPosition;  // 100 - scroll position
    bool bEnabled;         // more rows than pixel columns
    int32_t iPageSize;
    bool bPresentUnderlined;  // "present" underlined, else "past"
    bool bLabelsChanged;      // the position changed since the last call
};
// Limits the scroll position to 0..100 and gives the time scroll bar's state.
T_WatchScrollBarState WATCH_TimeScrollBarState();
// The bar moved to a position (0 oldest .. 100 present); true when the view changed.
bool WATCH_SetScrollFromBar(int32_t barPosition);

// Hit test and readout for a mouse position in the plot; the texts go to WatchFormState's cursor
// field and title readout. Redraws through the window's hook when a cursor line changed.
void WATCH_ShowCursorReadout(int32_t x, int32_t y, bool button);

// Saves the plot bitmap as an image file (24-bit pixels; JPEG quality 0..100). 0, or -3 when
// the bitmap was never shown or the file cannot be written.
int32_t WATCH_CaptureToFile(const char* fileName, int32_t quality);
