// The user-defined entries of the Quick Settings menu and their editor's logic: ten entries,
// each a menu text, an info text and a user profile (".usr" settings file); saving the current
// settings as an entry's profile, importing a profile, and storing the table in its INI file.
// The dialog (script/ui/menu_def_form) shows the fields; the window layer installs it. Main
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/main_window.h"

// The entry last saved from the dialog; limited to 0..9 when the dialog opens.
extern int32_t UserMenuCurrentEntry;

// What the dialog's three edit fields hold.
struct T_UserMenuFields {
    std::string MenuText;
    std::string InfoText;
    std::string Filename;
};

T_UserMenuFields USERMENU_EntryFields(int index);
// Copies the fields into entry index (0..9), each cut to its field's size.
void USERMENU_StoreEntry(int index, const T_UserMenuFields& fields);

// The save dialog for an entry whose file-name field holds `filenameField`.
T_FileDialogRequest USERMENU_SaveRequest(const std::string& filenameField);
// The open dialog of Import.
T_FileDialogRequest USERMENU_ImportRequest();
// Save after the dialog: the entry (index) takes the fields, its file name becomes the chosen
// file relative to the data folder, the settings' [ABOUT] texts become the entry's, and the
// settings are written to the file. The fields' file name follows. True when written.
bool USERMENU_SaveProfile(T_MainWindow& form, int index, const std::string& chosenFile, T_UserMenuFields* fields);
// Import after the dialog: the profile is loaded and applied; the fields show its file name
// relative to the data folder and its [ABOUT] texts. The table is not changed.
void USERMENU_ImportProfile(T_MainWindow& form, const std::string& chosenFile, T_UserMenuFields* fields);
// Done: the fields go into the entry and the whole table into its INI file.
void USERMENU_Done(int index, const T_UserMenuFields& fields);

// "Load && Create user-def'd entries...": records the open windows, makes the entry of the
// current settings the current entry when there is one, and shows the dialog modally.
void QSMenu_UserDefinedClick(T_MainWindow& form);
// The window layer's dialog; empty: there is none (the menu item is then not available).
void USERMENU_SetDialog(std::function<void(T_MainWindow&)> dialog);
bool USERMENU_HasDialog();
