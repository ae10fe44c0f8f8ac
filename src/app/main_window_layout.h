// The main window's place and size, kept in the settings ([MAIN_WINDOW]) from one run to the
// next: stored when the program closes, applied (kept on the desktop) while it starts, before
// the window first shows.
#pragma once

struct T_MainWindow;

// Stores the window's left, top, width and height into UConfig.MainWindow.
void SaveMainWindowLayout(T_MainWindow& form);

// A stored value that is not set (-9999) takes the window's current one; the rectangle is kept on
// the desktop (CFG_ClampWindowRect) and given to the window.
void RestoreMainWindowLayout(T_MainWindow& form);
