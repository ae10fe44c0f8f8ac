// The calibrator scope: what the sample-rate calibrator currently sees, drawn into an image.
// For the reference-frequency algorithms its spectrum points around the reference with the
// found peaks; for the GPS algorithms the pulse detector's chosen channel, the reconstructed
// pulse and the detector's figures. It keeps the view (data units), the zoom and redraw flags,
// the off-screen bitmap that slowly fades and the marked area of the mouse; everything is read
// through the calibrator's scope accessors. Main thread only.
#pragma once

#include <QImage>
#include <QPoint>

#include <cstdint>
#include <string>

struct T_FREQ_CALIBRATOR;
struct T_PeriodicPatternRemover;

// Colours as the scope draws them (0xRRGGBB).
inline constexpr uint32_t CALSCOPE_PREV_TRACE = 0xC08000;
inline constexpr uint32_t CALSCOPE_TRACE = 0xFFF080;
inline constexpr uint32_t CALSCOPE_PULSE = 0x7FFF7F;
inline constexpr uint32_t CALSCOPE_INTERPOLATED = 0xFF7F00;
inline constexpr uint32_t CALSCOPE_GRID = 0x808080;

// A value of a point that is missing: the trace starts a new segment after it.
inline constexpr double CALSCOPE_MISSING = -1e20;

struct T_CalScope {
    // The view in data units.
    double xmin = 0.0, xmax = 0.0, ymin = -145.0, ymax = 0.0;
    bool ResetZoom = true;
    bool FullRedraw = true;
    bool RedrawRequest = false;
    // The plot area (pixels) and the last image size.
    int PlotWidth = 0, PlotHeight = 0;
    int LastWidth = -1, LastHeight = -1;
    QImage Bitmap;  // off-screen, 32 bits per pixel; made by the first drawing
    // The data ranges and units of the last drawing (zoom and scroll stay inside them).
    double DataXmin = 0.0, DataXmax = 0.0, DataYmin = 0.0, DataYmax = 0.0;
    int XUnit = -1, YUnit = -1;
    // Mouse: where the button went down, where it is, the marked area in data units.
    QPoint DownPixel, CurrentPixel;
    bool MarkerVisible = false;
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
};

// What the drawing needs besides the calibrator: its settings and the pulse remover.
struct T_CalScopeInputs {
    const T_FREQ_CALIBRATOR* Cal = nullptr;
    double MinRefAmpl = -80.0;      // dB, the green level line and the peaks' colour
    int32_t Options = 0;            // CFG_SRCAL_SCOPE_... bits
    bool SubtractPulse = false;     // the remover runs on the input
    T_PeriodicPatternRemover* Remover = nullptr;
};

// Coordinate conversions over the view and the plot area.
int CALSCOPE_YToRow(const T_CalScope& s, double y);
int CALSCOPE_XToColumn(const T_CalScope& s, double x);
double CALSCOPE_ColumnToX(const T_CalScope& s, int column);
double CALSCOPE_RowToY(const T_CalScope& s, int row);

// Draws into the image (its size gives the plot area) and clears the redraw request. Returns
// false when there was nothing to draw (no points, or an empty data range).
bool CALSCOPE_Draw(T_CalScope* s, QImage* image, const T_CalScopeInputs& in);

// Mouse: down remembers the pixel and starts the marked area; move with the button held shows
// the marker (true when it is to be shown); up ends the marked area when the marker is visible,
// orders and clamps it to the data ranges. The window pops its menu up after every mouse-up.
void CALSCOPE_MouseDown(T_CalScope* s, QPoint pixel);
bool CALSCOPE_MouseMove(T_CalScope* s, QPoint pixel, bool leftButtonHeld);
void CALSCOPE_MouseUp(T_CalScope* s, QPoint pixel);
// The marker rectangle in pixels (from the marked area once ordered, else the mouse pixels).
QRect CALSCOPE_MarkerRect(const T_CalScope& s);

// Menu actions; each requests a redraw.
void CALSCOPE_ZoomIn(T_CalScope* s);
void CALSCOPE_ZoomOut(T_CalScope* s);
void CALSCOPE_ResetZoom(T_CalScope* s);
void CALSCOPE_ScrollLeft(T_CalScope* s);
void CALSCOPE_ScrollRight(T_CalScope* s);
// Toggles the slow-fade bit of *options; switching it off clears the bitmap at the next drawing.
void CALSCOPE_ToggleSlowFade(T_CalScope* s, int32_t* options);

// The menu item that shows the marked area ("Marked: x=..").
std::string CALSCOPE_MarkedAreaText(const T_CalScope& s);
