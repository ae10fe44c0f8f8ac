// The macro buttons and user menu items of the main window: their records, the built-in
// buttons, and their sections of the user file, [MACRO_BUTTONS] and [USER_MENU_ITEMS].
#pragma once

#include <cstdint>

#include "config/settings_rows.h"

constexpr int CFG_NUM_MACRO_BUTTONS = 16;
constexpr int CFG_NUM_USER_MENU_ITEMS = 6;

// Options bits of a macro definition.
// The caption is to be evaluated (again); set on every load and edit.
constexpr int32_t CFG_MACRO_CAPTION_DUE = 0x1;
// Evaluate and update the caption periodically.
constexpr int32_t CFG_MACRO_UPDATE_PERIODICALLY = 0x2;
// The hot key is active regardless of the keyboard focus.
constexpr int32_t CFG_MACRO_HOTKEY_ALWAYS = 0x8;

// The caption of a user menu item that the user has not defined; the quotes belong to the
// value, so that the expression evaluates to the text.
constexpr const char* CFG_USER_MENU_PLACEHOLDER =
    "\"user-defineable entry: use 'Options', 'Customize Menus'\"";

// One macro button or user menu item.
struct T_MacroDef {
    char Caption[256];   // string expression whose value is shown; at most 255 characters
    char Commands[256];  // interpreter command line run on a click; at most 255 characters
    int32_t Options;     // CFG_MACRO_... bits
    int32_t Hotkey;      // keyboard code of the hot key; 0 or less = none
};

// Both tables in one record, the buttons first, so that they lie next to each other.
struct T_MacroTables {
    T_MacroDef Buttons[CFG_NUM_MACRO_BUTTONS];
    T_MacroDef MenuItems[CFG_NUM_USER_MENU_ITEMS];
};
extern T_MacroTables MacroTables;

// Buttons 0..15 (shown to the user as 1..16) and user menu items 0..5.
inline T_MacroDef (&MacroButtonTable)[CFG_NUM_MACRO_BUTTONS] = MacroTables.Buttons;
inline T_MacroDef (&UserMenuItemTable)[CFG_NUM_USER_MENU_ITEMS] = MacroTables.MenuItems;

// The 16 built-in buttons: captions and commands from the built-in table, Options 3 and no
// hot key.
void InitDefaultMacroButtons();
// The user menu items before any file is loaded: all empty.
void CFG_SetUserMenuItemDefaults();

// The rows of [MACRO_BUTTONS] and [USER_MENU_ITEMS]: saving writes only the buttons with a
// caption or commands, all six menu items.
T_CFG_SectionList CFG_MacroSections();
