// The 16 macro buttons of the main window and the six user menu items as the core drives them:
// captions refreshed from their expressions, colours asked for by button[n].color, a click
// that runs a button's commands or opens its editor, and the values the editor shows and
// takes back. The window installs the view through which captions, colours and the editor
// reach the controls. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/main_window.h"
#include "config/macro_settings.h"

// What the core asks of the window's buttons and editor. Every hook may be empty.
struct T_MacroButtonView {
    std::function<void(int index, const std::string& caption)> SetCaption;
    // A Windows colour value 0x00BBGGRR, or -1 for the standard button face.
    std::function<void(int index, int32_t colour)> SetColour;
    // The editor, modal: mode 0 a macro button, 1 a user menu item; a null caption keeps the
    // mode's own. True after OK with the definition updated.
    std::function<bool(const char* caption, int mode, T_MacroDef* definition)> EditMacro;
};
void APP_SetMacroButtonView(T_MacroButtonView view);

// The colour each button shows now (as button[n].color asked for it), -1 at start.
extern int32_t MacroButtonColorShown[CFG_NUM_MACRO_BUTTONS];

// Captions of the buttons whose flags ask for it (bit 0 once, bit 1 always), then the colours
// that changed.
void UpdateMacroButtons(T_MainWindow& form);

constexpr int APP_MOUSE_LEFT = 0;
constexpr int APP_MOUSE_RIGHT = 1;
constexpr int APP_MOUSE_MIDDLE = 2;
// A mouse button went down on button index (0..15): runs its commands, or opens its editor
// for a right click, empty commands or commands that begin with REM.
void RunOrEditMacroButton(T_MainWindow& form, int mouseButton, int index);
// The index of a button control by its name: the digits after the letters, less one
// ("Btn_Macro12" gives 11); -1 without digits.
int MacroButtonIndexFromName(const char* name);
// The customise command of user popup entry index (0..5): its editor in mode 1 with the caption
// given; other indices do nothing.
void EditPopupUserItem(T_MainWindow& form, const char* caption, int index);

// The Options menu's "Customize menus" items: the editor of each user popup entry.
struct T_PopupUserItemEditor {
    const char* Name;           // the menu item
    const char* MenuCaption;
    const char* EditorCaption;
    int Index;                  // the entry, 0..5
};
extern const T_PopupUserItemEditor kPopupUserItemEditors[CFG_NUM_USER_MENU_ITEMS];

// What the editor's fields show of a definition and how they are taken back after OK.
struct T_MacroEditFields {
    std::string Caption;
    std::string Commands;
    std::string Hotkey;  // decimal, empty for none
    bool UpdatePeriodically = false;
    bool HotkeyAlwaysActive = false;
};
T_MacroEditFields MACRO_EditFields(const T_MacroDef& definition);
void MACRO_TakeEditFields(const T_MacroEditFields& fields, T_MacroDef* definition);
