// The "Quick Settings" menu: ready-made set-ups applied in one click (a preset of the settings
// plus what each item sets on top), the factory reset, the reassigned-spectrogram modes and ten
// user entries that load settings files named in the user menu file. Questions go through the
// small dialogs. Main thread only.
#pragma once

#include <string>

#include "app/main_window.h"

// One user entry as the menu shows it.
struct T_UserQuickSettingsItem {
    std::string Caption;
    std::string Hint;
    bool Enabled = false;
    bool Checked = false;
};

// The menu opens: the ten user entries.
void MI_QSetClick(T_UserQuickSettingsItem items[10]);
// The "Reassigned Spectrograms" submenu opens: which of its three items is checked (-1 none).
int ReassignedSpectrograms1Click();

// The questions the items ask: 1 yes, 4 no, 2 cancel; the chosen rate or 0; 1 with f, 0 cancel.
int AskSampleRateChange(T_MainWindow& form);
int SelectSoundcardSampleRate(int rate);
int AskAudioCenterFreq(T_MainWindow& form, double* frequency, int helpContext);

// Runs a preset item by its menu item name ("MI_MusicalNotes", "QSMenu_FactorySettings",
// "QSMenu_User3", ...); false for a name the menu does not have.
bool APP_RunQuickSettingsItem(T_MainWindow& form, const std::string& itemName);
// An entry of the menu for the window: item name and caption, in menu order; an empty name is a
// separator, a name beginning with '>' opens a submenu of that caption and "<" ends it.
struct T_QuickSettingsMenuItem {
    const char* Name;
    const char* Caption;
};
extern const T_QuickSettingsMenuItem kQuickSettingsMenu[];
extern const int kQuickSettingsMenuSize;
// Items whose action this version cannot carry out (their window or receiver is missing).
bool APP_QuickSettingsItemAvailable(const std::string& itemName);
// Loads user entry 0..9's settings file and puts it on the recent list.
void LoadUserQuickSettings(T_MainWindow& form, int index);
