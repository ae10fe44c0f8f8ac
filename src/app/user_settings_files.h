// User settings profiles (".usr" files, the format and keys of "SETTINGS.INI") and the list of
// the four profiles loaded last (machine settings [RECENT_FILES], newest first). Loading one is a
// complete switch of the user settings: everything that keeps a copy of them is told to take
// them again. A name is resolved against the data-files folder when loaded and against the
// folder the program was started from when saved; the program never changes its current
// directory. Main thread only.
#pragma once

#include <string>

#include "app/main_window.h"

// The full name a profile is loaded from: relative names in the data-files folder, ".usr" added
// when the file's own name has no '.'.
std::string APP_SettingsLoadPath(const std::string& name);
// The full name a profile is saved to: relative names in the start directory, as given.
std::string APP_SettingsSavePath(const std::string& name);

// Loads the user sections of the file and re-applies them; 1.
int SPECDISP_LoadSettings(T_MainWindow& form, const char* name);
// Records the open child windows and saves the user sections and the window layout; true when
// the file was written.
bool SPECDISP_SaveSettings(T_MainWindow& form, const char* name);
// Entry n (0..3) when it is not empty: loaded and made the current profile.
void SPECDISP_LoadRecentSettings(T_MainWindow& form, int n);
// A name not yet in the list becomes entry 0, the others move down and entry 3 is dropped; a
// name already listed stays where it is.
void SPECDISP_AddRecentSettingsFile(T_MainWindow& form, const char* name);
int SPECDISP_ClearRecentSettingsFiles();
// The captions of the File menu's four recent-file items.
std::string SPECDISP_RecentSettingsCaption(int n);
