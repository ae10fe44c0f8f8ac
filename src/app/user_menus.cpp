// The user-defined Quick Settings entries and the logic of their editor.
#include "app/user_menus.h"

#include <algorithm>

#include "app/user_settings_files.h"
#include "app/window_registry.h"
#include "config/data_folders.h"
#include "config/side_files.h"
#include "config/user_config.h"
#include "util/str_lib.h"

// Keeps the user-defined menu entries in step with the dialog's fields, the profile files and the
// current settings. The dialog reads an entry with USERMENU_EntryFields, asks for a file through
// one of the two request functions, and then saves or imports a profile. Saving changes the table
// in memory; USERMENU_Done is the step that writes the table to disk.
int32_t UserMenuCurrentEntry = 0;

namespace {

// Empty until USERMENU_SetDialog installs a dialog.
std::function<void(T_MainWindow&)> g_dialog;

constexpr const char* kProfileFilter = "User Profiles (*.usr)|*.USR";

bool ValidIndex(int index)
{
    return index >= 0 && index < CFG_NUM_USER_MENU_ENTRIES;
}

}  // namespace

T_UserMenuFields USERMENU_EntryFields(int index)
{
    // An index outside the table gives three empty texts.
    if (!ValidIndex(index)) return {};
    const T_UserMenuEntry& e = UserMenuTable[index];
    return {e.MenuText, e.InfoText, e.Filename};
}

void USERMENU_StoreEntry(int index, const T_UserMenuFields& fields)
{
    if (!ValidIndex(index)) return;
    T_UserMenuEntry& e = UserMenuTable[index];
    STR_SafeStrncpy(e.MenuText, fields.MenuText.c_str(), sizeof e.MenuText);
    STR_SafeStrncpy(e.InfoText, fields.InfoText.c_str(), sizeof e.InfoText);
    STR_SafeStrncpy(e.Filename, fields.Filename.c_str(), sizeof e.Filename);
}

T_FileDialogRequest USERMENU_SaveRequest(const std::string& filenameField)
{
    T_FileDialogRequest request;
    request.Title = "Save modified user profile on disk";
    request.DefaultExtension = "usr";
    // The field holds a name relative to the data folder (or a full one).
    const std::string name = filenameField.empty() ? "configurations/unnamed.usr" : filenameField;
    // An empty field becomes "configurations/unnamed.usr" in the data folder, while "/tmp/a.usr"
    // stays as it is. The parts are simply joined, so the folder text must end in '/'. Because of
    // the default above, name is never empty and front() is valid.
    request.FileName = name.front() == '/' ? name : CFG_GetDataSubfolder("") + name;
    request.Filter = kProfileFilter;
    request.InitialDirectory = CFG_GetDataSubfolder("configurations");
    request.HelpContext = 1800;
    return request;
}

T_FileDialogRequest USERMENU_ImportRequest()
{
    T_FileDialogRequest request;
    request.Title = "Select user profile for import from disk";
    request.DefaultExtension = "usr";
    request.FileName = "*.usr";
    request.Filter = kProfileFilter;
    request.InitialDirectory = CFG_GetDataSubfolder("configurations");
    request.MustExist = true;
    request.HelpContext = 1800;
    return request;
}

bool USERMENU_SaveProfile(T_MainWindow& form, int index, const std::string& chosenFile, T_UserMenuFields* fields)
{
    if (!ValidIndex(index)) return false;
    // Set before the entry is stored, so that the table and the dialog's field hold the same name.
    fields->Filename = CFG_GetDataFilePath(chosenFile);
    USERMENU_StoreEntry(index, *fields);
    const T_UserMenuEntry& e = UserMenuTable[index];
    // The texts must be in UConfig before the save below, which writes the user settings. They
    // come from the table entry and so are already cut to its field sizes.
    STR_SafeStrncpy(UConfig.MenuText, e.MenuText, 64);  // the settings keep at most 63 characters
    STR_SafeStrncpy(UConfig.InfoText, e.InfoText, 255);
    // Expects a full path: a relative one would be resolved against the start directory, not the
    // data folder.
    return SPECDISP_SaveSettings(form, chosenFile.c_str());
}

void USERMENU_ImportProfile(T_MainWindow& form, const std::string& chosenFile, T_UserMenuFields* fields)
{
    // Must come first, because the texts read below are those of the loaded profile.
    SPECDISP_LoadSettings(form, chosenFile.c_str());
    fields->Filename = CFG_GetDataFilePath(chosenFile);
    fields->MenuText = UConfig.MenuText;
    fields->InfoText = UConfig.InfoText;
}

void USERMENU_Done(int index, const T_UserMenuFields& fields)
{
    // A bad index stores nothing, but the table is still written.
    USERMENU_StoreEntry(index, fields);
    CFG_SaveUserMenus();
}

void QSMenu_UserDefinedClick(T_MainWindow& form)
{
    SaveWindowStates();
    const int current = CFG_FindUserMenuEntry();
    // When no entry matches the current settings, the entry used last stays selected.
    if (current >= 0) UserMenuCurrentEntry = current;
    // Calling an empty std::function would throw, hence the test.
    if (g_dialog) g_dialog(form);
}

void USERMENU_SetDialog(std::function<void(T_MainWindow&)> dialog)
{
    g_dialog = std::move(dialog);
}

bool USERMENU_HasDialog()
{
    return static_cast<bool>(g_dialog);
}
