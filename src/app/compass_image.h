// The direction finder's compass on the control panel's "RDF" page (Img_CDF_Compass): its
// bitmap, redrawn after display and palette changes, and the mouse on it, where a plain click
// opens the direction finder's settings.
#pragma once

#include <QImage>

#include <cstdint>

struct T_MainWindow;

struct T_CompassImage {
    int32_t Width = 0;  // of Img_CDF_Compass as the window laid it out; 0 = no window
    int32_t Height = 0;
    QImage Bitmap;  // Img_CDF_Compass's bitmap
    int32_t CompassPressed = 0;
    int32_t CompassMoved = 0;  // the mouse moved while pressed
};

// Gives the bitmap the image's current size and draws the compass (no bearing) into it.
void RedrawCompassImage(T_MainWindow& form);

// The page the control panel opens with: the compass while the main analyser's first channel
// finds directions, else the frequency fields.
void ShowStartControlPage(T_MainWindow& form);

// The mouse on Img_CDF_Compass (x, y in the image's pixels).
void Img_CDF_CompassMouseDown(T_MainWindow& form);
void Img_CDF_CompassMouseMove(T_MainWindow& form, int32_t x, int32_t y);
void Img_CDF_CompassMouseUp(T_MainWindow& form);
