// The "Options" menu's items that open the configuration dialog on one of its pages (and the
// same pages from the display popups), and the click on the colour-palette group that steps the
// selected display section. Main thread only.
#pragma once

#include "app/main_window.h"

struct T_OptionsPageItem {
    const char* Name;      // the menu item
    const char* Caption;
    bool SelectedChannel;  // edits the selected display section's channel, else channel 0
    const char* Page;      // of PC_Config
    const char* SubPage;   // of PC_System, or ""
    const char* Focus;     // a control that gets the focus afterwards, or ""
};
extern const T_OptionsPageItem kOptionsPageItems[19];

// Opens the configuration dialog for the item (analyser 0) on its page; false when the dialog
// could not be shown. "Radio &Direction Finder" first shows the control panel's "RDF" page.
bool APP_OpenOptionsPage(T_MainWindow& form, const char* itemName);
// The click on the palette group: with separate channel sections and individual contrast, the
// next of the six sections is selected.
void Grp_ColorClick(T_MainWindow& form);

// The items' handlers under their menu items' names: each opens its page as above.
void Menu_SetupAudioClick(T_MainWindow& form);
void Menu_SetupFFTClick(T_MainWindow& form);
void Menu_SetupSpectrumDisplayClick(T_MainWindow& form);
void MI_SpecDispP2Click(T_MainWindow& form);
void MI_SpecDispP3Click(T_MainWindow& form);
void MI_SpecDispP4Click(T_MainWindow& form);
void Menu_SetupCDFClick(T_MainWindow& form);
void Menu_SetupWaveFileClick(T_MainWindow& form);
void Menu_MarkerSettingsClick(T_MainWindow& form);
void Menu_FreqRespCalibClick(T_MainWindow& form);
void Menu_PopSpectrumRefClick(T_MainWindow& form);
void MI_ConfigureRigControlClick(T_MainWindow& form);
void MI_SysAmplCalibClick(T_MainWindow& form);
void Menu_MemorySettingsClick(T_MainWindow& form);
void Menu_SetupInterfaceClick(T_MainWindow& form);
void Menu_AudioFileServerClick(T_MainWindow& form);
void Menu_TimezoneSettingsClick(T_MainWindow& form);
void MI_GeoLocClick(T_MainWindow& form);
void MI_SettingsSystemMiscClick(T_MainWindow& form);
// "FFT settings ..." of the spectrum, waterfall and frequency-scale popups (SG_, WF_ and
// FS_Menu_FFTsettings): as "&FFT settings".
void WF_Menu_FFTsettingsClick(T_MainWindow& form);
