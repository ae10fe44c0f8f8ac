// The main window's resize: the display is arranged for the new panel size and the caption
// shows the size for a second.
#pragma once

struct T_MainWindow;

// The spectrum panel Grp_Spectra now has this size in pixels.
void APP_FormResize(T_MainWindow& form, int panelWidth, int panelHeight);
