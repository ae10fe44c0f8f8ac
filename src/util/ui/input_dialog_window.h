// The one-line input dialog as a QInputDialog; the main window installs it with
// WIN_SetInputDialog.
#pragma once

int WIN_ShowInputDialog(const char* caption, const char* label1, const char* label2, char* text, int size);
