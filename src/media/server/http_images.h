// The images the HTTP server makes when they are asked for: a capture of the spectrum display
// ("_spectru?.jpg" or ".bmp"), the colour legend ("_watercolours.jpg" or ".bmp", drawn anew at
// the size, contrast and brightness the query gives) and the direction finder's compass
// ("_rdfcircle.jpg" or ".bmp"). Each is saved under the request's file path in the page
// folder, from where the server core then serves it. Main thread only.
#pragma once

#include "media/server/http_connection.h"

class QImage;

// The main window's pictures that the legend and the compass start from; null while there is
// no main window (then no existing picture is saved).
struct T_HttpImageHooks {
    const QImage* (*LegendPicture)();
    const QImage* (*CompassPicture)();
};
extern T_HttpImageHooks HTTPIMG_Hooks;

// Whether the file name (without folder) is one of the images above, without regard to case;
// the '?' of "_spectru?" stands for any one character.
bool HTTPIMG_IsImageName(const char* name);

// Answers a request for one of the images (event 2), or notes that a capture's connection
// closed (event 6). The result follows the application's contract: 1 (or 0) = the core serves
// the file path.
int HTTPIMG_OnRequest(T_HTTP_CONNECTION* connection, const char* name, int event);

// The capture slots: the current one (0..9) and the connections being served it. For tests.
int HTTPIMG_CurrentCaptureSlot();
void HTTPIMG_ResetCaptureSlots();
