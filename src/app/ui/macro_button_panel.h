// The main window's 16 macro buttons as controls: their design captions and hint, the mouse-down
// that runs or edits a button (any mouse button, taken from the control's name), and the view
// through which the core sets captions and colours and opens the editor.
#pragma once

#include <QPushButton>
#include <QWidget>

#include "app/main_window.h"

// buttons: Btn_Macro1 .. Btn_Macro16. The editor opens over `owner`.
void APPUI_InstallMacroButtons(QWidget* owner, QPushButton* const* buttons, T_MainWindow& core);
void APPUI_RemoveMacroButtons();
