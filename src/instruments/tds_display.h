// The time-domain scope's picture: the diagram built from the scope's settings, the shown sweep
// drawn as curves over time or as an X/Y figure (with image persistence and a trail of points),
// trigger-level marks, the hit test and readout of the mouse, zoom and scroll, dragging the
// scales and the time axis, and the overview strip of the display buffer. The window owns one
// T_TdsDisplay and forwards its events here. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "instruments/plot_curves.h"
#include "instruments/plot_records.h"
#include "util/bitmap_canvas.h"

inline constexpr double TDS_MAX_ZOOM_PERCENT = 2000.0;

// Hit-test areas and vertical thirds.
inline constexpr int32_t TDS_AREA_CURVES = 0;
inline constexpr int32_t TDS_AREA_TIME_AXIS = 1;
inline constexpr int32_t TDS_AREA_LEFT_SCALE = 2;
inline constexpr int32_t TDS_AREA_RIGHT_SCALE = 3;
inline constexpr int32_t TDS_AREA_CORNER = 4;
inline constexpr int32_t TDS_THIRD_NONE = 0;
inline constexpr int32_t TDS_THIRD_MIDDLE = 1;
inline constexpr int32_t TDS_THIRD_UPPER = 2;
inline constexpr int32_t TDS_THIRD_LOWER = 3;

// Overview mouse actions.
inline constexpr int32_t TDS_MOUSE_PRESS = 0;
inline constexpr int32_t TDS_MOUSE_MOVE = 1;
inline constexpr int32_t TDS_MOUSE_RELEASE = 2;

struct T_TdsDisplay {
    T_TdsDisplay() = default;
    ~T_TdsDisplay();
    T_TdsDisplay(const T_TdsDisplay&) = delete;
    T_TdsDisplay& operator=(const T_TdsDisplay&) = delete;

    T_PlotDiagram Diagram{};
    TBitmap Image;  // the plot image; the window gives it its size
    std::string FontName = "Arial";
    int32_t FontSize = 8;
    double LastPretriggerTime = 0.0;  // of the sweep last drawn: the time axis depends on it
    T_PlotPointBuffer Trail{};        // X/Y points still to be painted over
    double AutoMin[2] = {0.0, 0.0};   // auto-range targets per input
    double AutoMax[2] = {0.0, 0.0};
    // The selection rectangle (pixels).
    bool SelectionVisible = false;
    int32_t SelStartX = 0, SelStartY = 0, SelEndX = 0, SelEndY = 0;
    // The mouse press on the plot.
    bool Pressed = false;
    bool Moved = false;
    int32_t PressX = 0, PressY = 0, PressStart = 0, PressArea = 0, PressThird = 0;
    double PressMin = 0.0, PressMax = 0.0;
    int32_t OverviewDragOffset = -1;
    int32_t ZoomControlsRequest = 0;
    int32_t ChannelPageRequest = -1;  // a scale drag brings this input's page to the front
};

struct T_TdsHit {
    bool Valid = false;
    double Time = 0.0;
    double Value = 0.0;
    int32_t Area = TDS_AREA_CURVES;
    int32_t Third = TDS_THIRD_NONE;
};

// The enabled states and the zoom-out caption of the zoom and scroll controls.
struct T_TdsZoomControls {
    bool ZoomInMenu, ZoomInButton, ZoomOut, Reset, ScrollLeft, ScrollRight, ScrollToTrigger;
    std::string ZoomOutCaption;
};

void TDS_SetupDiagram(T_TdsDisplay* display);
// SetupDiagram, the auto-range targets taken from the limits, a redraw requested.
void TDS_RebuildDiagram(T_TdsDisplay* display);
void TDS_DrawPlot(T_TdsDisplay* display, int32_t sweep);
// Starts the image afresh: a rebuild and an immediate drawing of the front sweep.
void TDS_ClearPersistence(T_TdsDisplay* display);

T_TdsHit TDS_HitTest(const T_TdsDisplay* display, int32_t x, int32_t y);
// The status-bar text of the mouse at (x, y).
std::string TDS_CursorReadout(const T_TdsDisplay* display, int32_t x, int32_t y);

double TDS_SnapZoomPercent(double x);
int32_t TDS_AxisAreaToChannel(int32_t area);
void TDS_ZoomIn(T_TdsDisplay* display);
void TDS_ZoomOut(T_TdsDisplay* display);
void TDS_ResetZoom(T_TdsDisplay* display);
void TDS_ScrollLeft(T_TdsDisplay* display);
void TDS_ScrollRight(T_TdsDisplay* display);
void TDS_ScrollToTrigger(T_TdsDisplay* display);
T_TdsZoomControls TDS_ZoomControlStates(const T_TdsDisplay* display);

void TDS_PlotMouseDown(T_TdsDisplay* display, int32_t x, int32_t y);
// With the left button held: selection, time-axis scroll or scale drag by the press's area.
void TDS_PlotMouseMove(T_TdsDisplay* display, int32_t x, int32_t y, bool leftButton);
// True when the popup menu should open (a selection was made); its corners are then clamped.
bool TDS_PlotMouseUp(T_TdsDisplay* display);
// True when the wheel was used (zooming or scrolling by the wheel is switched on).
bool TDS_PlotMouseWheel(T_TdsDisplay* display, int32_t x, int32_t y, int32_t delta);

// The overview strip: the visible part of the display buffer and the pre-trigger mark.
void TDS_DrawOverview(TBitmap* strip);
void TDS_OverviewMouse(T_TdsDisplay* display, int32_t stripWidth, int32_t action, int32_t x);
