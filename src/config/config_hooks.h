// What the settings ask of the components above them, through hooks that the program installs
// at start (app/layer_hooks.cpp): the digimode engine's choice of a bit encoding, the
// receivers' fixed rate tables and the rate an input plug-in reports, the display's geometry
// for the presets that fit a section to the FFT bins, and the play list's part of the
// [Playlist] section. Until a hook is installed its call does nothing: a rate or a size reads
// as 0, a plug-in reports the nominal rate, an encoding left open stays open.
#pragma once

#include <cstdint>

class CIniFile;

struct T_ConfigHooks {
    // The bit encoding that suits a code set (and modulation) when none was chosen.
    int32_t (*GuessBitEncoding)(int32_t codesetNr, int32_t modulation);
    // The Perseus output rate of a rate index at an A/D clock (Hz), and the SDR-IQ's.
    double (*PerseusSampleRate)(double adcClockHz, int32_t rateIndex);
    double (*SdrIqSampleRate)(int32_t rateIndex);
    // The input rate that the sound device's plug-in host reports for a nominal rate.
    double (*PluginInputSampleRate)(double nominalRate);
    // The size in pixels of a display section along its frequency axis, as the display lays
    // out its image now.
    int32_t (*DisplaySectionPixels)(int display, int section);
    // The play list's keys of the [Playlist] section (the window position stays here).
    void (*LoadPlaylist)(const CIniFile& ini, const char* section);
    void (*SavePlaylist)(CIniFile& ini, const char* section);
    // The configuration dialog, while it exists: its FFT information text, and all its
    // controls, refreshed from the records (each does nothing while the dialog is hidden).
    void (*DialogShowFftInfo)();
    void (*DialogUpdateControls)();
    // The station-list file picker of the configuration dialog's windows (installed with them):
    // 1 when the user chose lists (then [GENERAL] FrequencyListFile holds them, loaded), else 0.
    int (*SelectFrequencyListFiles)(const char* currentList);
};

extern T_ConfigHooks CFG_Hooks;

// Raised when the input's sample rate changed under the configuration dialog (an audio file
// opened for analysis); the dialog's timer then shows the records again.
extern int32_t CfgDlgRefreshRequest;

inline void CFGDLG_ShowFftInfoWhenVisible()
{
    if (CFG_Hooks.DialogShowFftInfo != nullptr) CFG_Hooks.DialogShowFftInfo();
}

inline void CFGDLG_UpdateControlsWhenVisible()
{
    if (CFG_Hooks.DialogUpdateControls != nullptr) CFG_Hooks.DialogUpdateControls();
}

// The station-list picker for the menus outside the dialog; 0 while no window layer runs.
inline int CFGDLG_SelectFrequencyListFiles(const char* currentList)
{
    if (CFG_Hooks.SelectFrequencyListFiles == nullptr) return 0;
    return CFG_Hooks.SelectFrequencyListFiles(currentList);
}

inline double CFG_PerseusSampleRate(double adcClockHz, int32_t rateIndex)
{
    if (CFG_Hooks.PerseusSampleRate == nullptr) return 0.0;
    return CFG_Hooks.PerseusSampleRate(adcClockHz, rateIndex);
}

inline double CFG_SdrIqSampleRate(int32_t rateIndex)
{
    return CFG_Hooks.SdrIqSampleRate != nullptr ? CFG_Hooks.SdrIqSampleRate(rateIndex) : 0.0;
}

inline double CFG_PluginInputSampleRate(double nominalRate)
{
    return CFG_Hooks.PluginInputSampleRate != nullptr ? CFG_Hooks.PluginInputSampleRate(nominalRate)
                                                      : nominalRate;
}

inline int32_t CFG_DisplaySectionPixels(int display, int section)
{
    if (CFG_Hooks.DisplaySectionPixels == nullptr) return 0;
    return CFG_Hooks.DisplaySectionPixels(display, section);
}
