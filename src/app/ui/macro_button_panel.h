// The main window's 16 macro buttons as controls: their design captions and hint, the mouse-down
// that runs or edits a button (any mouse button, taken from the control's name), and the view
// through which the core sets captions and face colours and opens the editor.
#pragma once

#include <QObject>
#include <QWidget>

#include <functional>

#include "app/main_window.h"

class TColorButton;

// The window's handler of a mouse button going down on one of the buttons.
using T_MacroButtonMouseDown = std::function<void(QObject* sender, Qt::MouseButton button)>;

// buttons: Btn_Macro1 .. Btn_Macro16. The editor opens over `owner`.
void APPUI_InstallMacroButtons(QWidget* owner, TColorButton* const* buttons, T_MacroButtonMouseDown mouseDown);
void APPUI_RemoveMacroButtons();
// What a mouse button going down on a macro button does: the button's number from the
// sender's name ("Btn_Macro12" is index 11), then its commands or its editor.
void APPUI_MacroButtonMouseDown(T_MainWindow& core, QObject* sender, Qt::MouseButton button);
