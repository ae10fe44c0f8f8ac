// The direction finder's compass: a disc in the direction colours, the nulling pattern as a
// polar plot, the compass letters and the null arrows, drawn into an image; and the mouse on
// it, which reads out the azimuth under the pointer and drags a null arrow. Main thread only.
#pragma once

#include <cstdint>
#include <string>

class QImage;
class QRect;

// Dragging: set by the window's mouse-down and cleared by its mouse-up; the previous move's
// state; the null being dragged (0..2) or -1.
struct T_CDF_CompassDrag {
    int32_t Dragging;
    int32_t WasDragging;
    int32_t NullIndex;
};
extern T_CDF_CompassDrag CDF_CompassDrag;

void CDF_InitCompass();
void CDF_SetCompassDragging(bool dragging);

// 0.35 x the smaller of width - 1 and height - 1.
double CDF_CompassRadius(int32_t width, int32_t height);

// Draws the compass into the rectangle of the target (null: the whole target).
void CDF_DrawCompass(QImage* target, const QRect* rectangle);

// The pointer at x, y of the compass bitmap: read-out, and the drag of a null arrow.
void CDF_CompassMouseMove(QImage* bitmap, int32_t x, int32_t y);

// Azimuth in degrees (0..360, north up, clockwise) of a point of a bitmap of that size.
double CDF_MouseAzimuth(int32_t width, int32_t height, int32_t x, int32_t y);

// Writes the text at the top left of the bitmap (black on silver); the text shown last.
void CDF_ShowCompassText(QImage* bitmap, const std::string& text);
const std::string& CDF_CompassText();
