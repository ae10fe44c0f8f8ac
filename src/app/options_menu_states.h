// The "Options" menu as it opens: the calibrator, audio-file-server, SDR and GPS check marks, the
// GPS receiver's status caption, and the captions and enabled states of the two device control
// items that follow the kinds of the input and output devices; and those items' clicks (the
// system's volume controls for a sound card, a receiver's or plug-in's panel otherwise). Main
// thread only.
#pragma once

#include <string>

#include "app/main_window.h"
#include "app/popup_menus.h"

// The captions, check marks and enabled states of the Options menu's items.
T_PopupState MI_OptionsClick(const T_MainWindow& form);

// The device control items; what they started (false: nothing).
bool Menu_AudioInputControlClick(T_MainWindow& form);
bool Menu_AudioOutputControlClick(T_MainWindow& form);

// The items that open the receiver panel, the calibrator, the HTTP server and the GPS window.
void MI_SDR_ConfigClick(T_MainWindow& form);
void Menu_SRcalibClick(T_MainWindow& form);
void MI_HTTP_ServerClick(T_MainWindow& form);
void MI_GPS_RxClick(T_MainWindow& form);
