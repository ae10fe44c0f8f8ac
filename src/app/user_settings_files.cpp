// User settings profiles and the recent list.
#include "app/user_settings_files.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/main_form.h"
#include "app/main_graph.h"
#include "app/colour_controls.h"
#include "app/frequency_fields.h"
#include "app/marker_frame_zoom.h"
#include "app/readout_cursors.h"
#include "app/window_registry.h"
#include "config/config_store.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/perseus_control.h"
#include "devices/sdr14_control.h"
#include "digimodes/terminal_requests.h"
#include "display/display_layout.h"
#include "display/display_arrangement.h"
#include "display/frequency_scale.h"
#include "display/main_form_display.h"
#include "display/reference_file.h"
#include "display/reference_spectrum.h"
#include "display/waterfall_state.h"
#include "engine/circuit_switching.h"
#include "engine/node_rates.h"
#include "engine/signal_generator.h"
#include "engine/sound_module.h"
#include "instruments/watch_list.h"
#include "platform/instance_info.h"
#include "script/conditional_action_events.h"
#include "script/timers_events.h"

namespace {

// Turns profile names into paths, loads and saves the user settings, and keeps the list of recent
// profiles. A load first replaces UConfig and then goes through the windows, display, controls,
// receivers and sound, so that each takes the new values. A save records the open windows first
// and then writes the file. The recent list lives in MConfig; loading a profile does not add it
// there, which is a separate call.
constexpr int SETTINGS_SECOND_SPECTROGRAM = 2;

// Joins a relative name to the folder and removes "." and ".." steps: "sub\a.usr" in "/data" gives
// "/data/sub/a.usr", and "../b.usr" gives "/b.usr". An absolute name, or any name when the folder
// is empty, keeps its place, but its backslashes are still turned.
std::string InFolder(const std::string& folder, const std::string& name)
{
    std::string path = name;
    for (char& c : path) {
        if (c == '\\') c = '/';  // profiles named on Windows
    }
    if (path.empty() || path[0] == '/' || folder.empty()) return path;
    return (std::filesystem::path(folder) / path).lexically_normal().string();
}

// A profile that shows the reference spectrum brings the file it was made with (a relative name
// is one in the data-files folder); a file that is gone leaves the spectrum loaded before.
void ReloadReferenceSpectrum()
{
    if (UConfig.SpectrumRef.Visible == 0 || UConfig.SpectrumRef.FileName[0] == '\0') return;
    const std::string path = InFolder(APP_DataFilesDirectory(), UConfig.SpectrumRef.FileName);
    std::error_code error;
    // The overload with an error code does not throw, so an unreadable path counts as no file.
    if (!std::filesystem::is_regular_file(path, error)) return;
    LoadSpectrumFromRefFile(path.c_str(), &ReferenceSpectrum);
}

// The receivers' panels show the profile's settings at their next refresh, and the ripple
// compensation files it names are read.
void ReapplyReceiverSettings()
{
    SDRIQ_PanelNeedsRefresh.store(true);
    PERSEUS_PanelNeedsRefresh.store(true);
    LoadReceiverCompensation();
}

}  // namespace

// For example "contest" becomes "contest.usr" in the data-files folder, while "contest.cfg" keeps
// its ending.
std::string APP_SettingsLoadPath(const std::string& name)
{
    std::string path = InFolder(APP_DataFilesDirectory(), name);
    // Only the file's own name counts: folders such as ~/.local hold dots.
    if (std::filesystem::path(path).filename().string().find('.') == std::string::npos) path += ".usr";
    return path;
}

std::string APP_SettingsSavePath(const std::string& name)
{
    // Unlike the load path, this adds no ending and uses another folder. To save and load the same
    // file under one name, pass a full path with its ending.
    return InFolder(InstanceInfo.StartDirectory, name);
}

int SPECDISP_LoadSettings(T_MainWindow& form, const char* name)
{
    // Stays raised during the whole load, so code called from here can tell that one is running.
    // It is a counter, not a flag, so that an inner load does not end the outer one's mark.
    ++form.SettingsLoadNesting;
    const std::string path = APP_SettingsLoadPath(name != nullptr ? name : "");
    // Everything below works from the new UConfig, so nothing that reads the settings may move
    // above this line.
    CFG_LoadConfig(path.c_str(), CFG_USER_SECTIONS);
    SOUND_VfoFrequency = UConfig.NcoFreqHz;
    WATCH_SettingsLoaded();

    SPECDISP_SetStatusMessage(12, "");
    // All 32 bits are set: every part that checks its own flag sees a change.
    ConfigChangeFlags = 0xFFFFFFFFu;
    CLI_SetEventFlags(1, 0xFFFF);
    InitEvent = 1;
    // The second spectrogram is closed here, before the other windows are restored, but shown only
    // further down, after scales and palettes have been renewed. The two tests on SpectrumActive
    // are opposites and must stay so.
    if (UConfig.Display[1].SpectrumActive <= 0) CloseWindowByNumber(SETTINGS_SECOND_SPECTROGRAM);
    RestoreWindowStates();
    ReloadReferenceSpectrum();
    DIGIMODE_SettingsLoaded();
    SOUND_ApplyCircuitSettings();
    GENERATOR_InitArbitraryWaveform();
    ResetZoomHistory(form);
    UpdateFreqScaleControls(form, form.SelectedDisplaySection, 0);
    SPECDISP_UpdateFrequencyScale(&MainFormDisplay, 1);
    ApplyCursorTextColours(form);
    RefreshPaletteControls(form);
    SPECDISP_SetWaterfallPalettes();
    RedrawCompassImage(form);
    SPECDISP_RequestWaterfallRestart(0);
    ReapplyReceiverSettings();
    if (UConfig.Display[1].SpectrumActive > 0) ShowWindowByNumber(SETTINGS_SECOND_SPECTROGRAM, 0);
    ShowOrCloseDCF77Form();
    // These last two calls only leave requests for the sound side; they come after the circuit
    // settings have been applied.
    SOUND_CalibratorRequest.store(1);
    SOUND_RequestInitAudioDevices();

    if (form.SettingsLoadNesting > 0) --form.SettingsLoadNesting;
    return 1;
}

bool SPECDISP_SaveSettings(T_MainWindow& /*form*/, const char* name)
{
    // Must precede the save, because the window layout is written to the same file.
    SaveWindowStates();
    const std::string path = APP_SettingsSavePath(name != nullptr ? name : "");
    return CFG_SaveConfig(path.c_str(), CFG_USER_SECTIONS | CFG_WINDOW_LAYOUT) == 1;
}

void SPECDISP_LoadRecentSettings(T_MainWindow& form, int n)
{
    if (n < 0 || n >= CFG_NUM_RECENT_FILES || MConfig.RecentFiles[n][0] == '\0') return;
    // A copy, so the name stays intact even if the list changes during the load.
    const std::string name = MConfig.RecentFiles[n];
    SPECDISP_LoadSettings(form, name.c_str());
    form.LastSettingsFile = name;
}

void SPECDISP_AddRecentSettingsFile(T_MainWindow& /*form*/, const char* name)
{
    if (name == nullptr) return;
    for (const auto& entry : MConfig.RecentFiles) {
        // The comparison is exact, including upper and lower case. An empty name equals an unused
        // slot and is therefore not added while there is one.
        if (std::strcmp(entry, name) == 0) return;
    }
    // Runs from the end so that each entry is copied before it is overwritten; the other direction
    // would fill the list with entry 0. With A, B, C, D in the list, adding E gives E, A, B, C.
    for (int i = CFG_NUM_RECENT_FILES - 1; i > 0; --i) {
        std::memcpy(MConfig.RecentFiles[i], MConfig.RecentFiles[i - 1], sizeof MConfig.RecentFiles[i]);
    }
    std::snprintf(MConfig.RecentFiles[0], sizeof MConfig.RecentFiles[0], "%s", name);
}

int SPECDISP_ClearRecentSettingsFiles()
{
    // A zero first byte is enough, since the entries are read as C strings and an empty one counts
    // as unused.
    for (auto& entry : MConfig.RecentFiles) entry[0] = '\0';
    return 0;
}

std::string SPECDISP_RecentSettingsCaption(int n)
{
    // An index outside the list gives an empty caption, just like an unused entry.
    return n >= 0 && n < CFG_NUM_RECENT_FILES ? std::string(MConfig.RecentFiles[n]) : std::string();
}
