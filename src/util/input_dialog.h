// The modal one-line input dialog with a caption and two labels that components below the
// windows ask with. The window layer installs the dialog; without one every input is cancelled.
#pragma once

// Shows the dialog with the text; 1 on OK with at most 80 characters of the entry in `text`
// (and never more than size - 1), 0 when cancelled (the text unchanged).
using T_InputDialog = int (*)(const char* caption, const char* label1, const char* label2, char* text, int size);

// Null removes the dialog.
void WIN_SetInputDialog(T_InputDialog dialog);
int WIN_RunInputDialog(const char* caption, const char* label1, const char* label2, char* text, int size);
