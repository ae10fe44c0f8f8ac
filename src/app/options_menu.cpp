// The "Options" menu's settings pages.
#include "app/options_menu.h"

#include <cstring>

#include "app/window_registry.h"
#include "config/user_config.h"
#include "display/display_layout.h"

const T_OptionsPageItem kOptionsPageItems[19] = {
    {"Menu_SetupAudio", "&Audio settings,  I/O device selection", false, "TS_AudioSettings", "", ""},
    {"Menu_SetupFFT", "&FFT settings", false, "TS_FFT_Settings", "", ""},
    {"Menu_SetupSpectrumDisplay", "&Spectrum display settings", true, "TS_Spectrum1", "", ""},
    {"MI_SpecDispP2", " ... part 2: Ampl-Range, Freq.-Axis, etc", true, "TS_Spectrum2", "", ""},
    {"MI_SpecDispP3", " ... part 3: Colours, Fonts, Trigger", false, "TS_Spectrum3", "", ""},
    {"MI_SpecDispP4", " ... part 4: 3D spectrum, Correlogram", false, "TS_Spectrum4", "", ""},
    {"Menu_SetupCDF", "Radio &Direction Finder", false, "TS_CDF", "", ""},
    {"Menu_SetupWaveFile", "&Wave file settings", false, "TS_WaveFile", "", ""},
    {"Menu_MarkerSettings", "Frequency &marker settings", false, "Ts_Markers", "", ""},
    {"Menu_FreqRespCalib", "&Reference spectrum", false, "TS_FreqResp", "", ""},
    {"Menu_PopSpectrumRef", "Spectrum reference ...", true, "TS_FreqResp", "", ""},
    {"MI_ConfigureRigControl", "Rig control / CAT / CI-V / Client COM ports", false, "TS_TrxControl", "", ""},
    {"MI_SysAmplCalib", "Amplitude Calibration", false, "TS_System", "TS_AdcInput", ""},
    {"Menu_MemorySettings", "Memory and spectrum file buffers", false, "TS_Memory", "", ""},
    {"Menu_SetupInterface", "Tx/Rx &interface settings", false, "TS_TrxControl", "", ""},
    {"Menu_AudioFileServer", "Audio file server settings", false, "TS_AudioServer", "", ""},
    {"Menu_TimezoneSettings", "Timezone, Time source, Timer calibration", false, "TS_System", "TS2_Timezone", ""},
    {"MI_GeoLoc", "Geographic location (for RDF  && logging)", false, "TS_System", "TS2_Timezone", "Ed_CurrPos"},
    {"MI_SettingsSystemMisc", "Miscellaneous ...", false, "TS_System", "TS_SysMisc", ""},
};

bool APP_OpenOptionsPage(T_MainWindow& form, const char* itemName)
{
    const T_OptionsPageItem* item = nullptr;
    for (const T_OptionsPageItem& candidate : kOptionsPageItems) {
        if (std::strcmp(candidate.Name, itemName) == 0) item = &candidate;
    }
    if (item == nullptr) return false;
    if (std::strcmp(item->Name, "Menu_SetupCDF") == 0 && form.Hooks.ShowControlPage) {
        form.Hooks.ShowControlPage("TS_Compass");
    }
    const int channel = item->SelectedChannel ? form.SelectedDisplaySection : 0;
    if (ShowConfigDialogPage(0, channel, item->Page, item->SubPage) == 0) return false;
    if (item->Focus[0] != '\0' && APP_ChildFormHooks(CHILD_CONFIG_DIALOG).FocusControl) {
        APP_ChildFormHooks(CHILD_CONFIG_DIALOG).FocusControl(item->Focus);
    }
    return true;
}

void Grp_ColorClick(T_MainWindow& form)
{
    if (SPECDISP_ShowsSeparateChannels(0) && UConfig.Display[0].ChnIndividualContrast != 0) {
        form.SelectedDisplaySection = (form.SelectedDisplaySection + 1) % 6;
    }
}

void Menu_SetupAudioClick(T_MainWindow& form) { APP_OpenOptionsPage(form, "Menu_SetupAudio"); }
void Menu_SetupFFTClick(T_MainWindow& form) { APP_OpenOptionsPage(form, "Menu_SetupFFT"); }
void Menu_SetupSpectrumDisplayClick(T_MainWindow& form) { APP_OpenOptionsPage(form, "Menu_SetupSpectrumDisplay"); }
void MI_SpecDispP2Click(T_MainWindow& form) { APP_OpenOptionsPage(form, "MI_SpecDispP2"); }
void MI_SpecDispP3Click(T_MainWindow& form) { APP_OpenOptionsPage(form, "MI_SpecDispP3"); }
void MI_SpecDispP4Click(T_MainWindow& form) { APP_OpenOptionsPage(form, "MI_SpecDispP4"); }
void Menu_SetupCDFClick(T_MainWindow& form) { APP_OpenOptionsPage(form, "Menu_SetupCDF"); }
void Menu_SetupWaveFileClick(T_MainWindow& form) { APP_OpenOptionsPage(form, "Menu_SetupWaveFile"); }
void Menu_MarkerSettingsClick(T_MainWindow& form) { APP_OpenOptionsPage(form, "Menu_MarkerSettings"); }
void Menu_FreqRespCalibClick(T_MainWindow& form) { APP_OpenOptionsPage(form, "Menu_FreqRespCalib"); }
void Menu_PopSpectrumRefClick(T_MainWindow& form) { APP_OpenOptionsPage(form, "Menu_PopSpectrumRef"); }
void MI_ConfigureRigControlClick(T_MainWindow& form) { APP_OpenOptionsPage(form, "MI_ConfigureRigControl"); }
void MI_SysAmplCalibClick(T_MainWindow& form) { APP_OpenOptionsPage(form, "MI_SysAmplCalib"); }
void Menu_MemorySettingsClick(T_MainWindow& form) { APP_OpenOptionsPage(form, "Menu_MemorySettings"); }
void Menu_SetupInterfaceClick(T_MainWindow& form) { APP_OpenOptionsPage(form, "Menu_SetupInterface"); }
void Menu_AudioFileServerClick(T_MainWindow& form) { APP_OpenOptionsPage(form, "Menu_AudioFileServer"); }
void Menu_TimezoneSettingsClick(T_MainWindow& form) { APP_OpenOptionsPage(form, "Menu_TimezoneSettings"); }
void MI_GeoLocClick(T_MainWindow& form) { APP_OpenOptionsPage(form, "MI_GeoLoc"); }
void MI_SettingsSystemMiscClick(T_MainWindow& form) { APP_OpenOptionsPage(form, "MI_SettingsSystemMisc"); }
void WF_Menu_FFTsettingsClick(T_MainWindow& form) { APP_OpenOptionsPage(form, "Menu_SetupFFT"); }
