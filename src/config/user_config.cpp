// The user configuration record: guard words, window-layout sections, the URL history, the
// user menu table and the order of the user sections.
#include "config/user_config.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "app/command_line.h"
#include "app/instance_info.h"
#include "app/pending_app.h"
#include "config/audio_io_settings.h"
#include "config/circuit_settings.h"
#include "config/color_df_settings.h"
#include "config/digimode_settings.h"
#include "config/macro_settings.h"
#include "config/ptt_vox_settings.h"
#include "config/receiver_settings.h"
#include "config/recorder_settings.h"
#include "config/section_io.h"
#include "config/sound_thread_settings.h"
#include "config/spectrum_buffer_settings.h"
#include "media/play_list.h"
#include "util/error_history.h"

T_UConfig UConfig{};
T_UserMenuEntry UserMenuTable[CFG_NUM_USER_MENU_ENTRIES]{};

// The guard words must be the record's first and last-but-one 32-bit words, so that a write
// past either end of the record's neighbours or of its last field is caught.
static_assert(offsetof(T_UConfig, GuardFirst) == 0);
static_assert(offsetof(T_UConfig, GuardLast) == sizeof(T_UConfig) - 2 * sizeof(int32_t));

namespace {

using cfg_io::CopyText;
using cfg_io::ReadDouble;
using cfg_io::ReadInt;
using cfg_io::ReadText;

constexpr int32_t kNotSet = -9999;

// ---- [MAIN_WINDOW] ----

void LoadMainWindow(const CIniFile& ini)
{
    const char* s = "MAIN_WINDOW";
    CFG_ReadWindowPosition(ini, s, &UConfig.MainWindow);
    ReadInt(ini, s, "ShowWindowsInTaskBar", &UConfig.ShowWindowsInTaskBar);
    ReadInt(ini, s, "MinimizeToSystemTray", &UConfig.MinimizeToSystemTray);
    ReadInt(ini, s, "BottomCtrls", &UConfig.BottomCtrls, 0);
    ReadInt(ini, s, "LeftCtrls", &UConfig.LeftCtrls, 1);
    ReadInt(ini, s, "LeftCtrlWidth", &UConfig.LeftCtrlWidth, -1);
    ReadInt(ini, s, "LeftCtrlVSplit", &UConfig.LeftCtrlVSplit, -1);
    ReadInt(ini, s, "HideBorderAndMenus", &UConfig.HideBorderAndMenus, 0);
    ReadInt(ini, s, "ContrastSliderUsage", &UConfig.ContrastSliderUsage, 0);
}

void SaveMainWindow(CIniFile& ini)
{
    const char* s = "MAIN_WINDOW";
    CFG_WriteWindowPosition(ini, s, &UConfig.MainWindow);
    CFG_WriteInteger(ini, s, "ShowWindowsInTaskBar", UConfig.ShowWindowsInTaskBar);
    CFG_WriteInteger(ini, s, "MinimizeToSystemTray", UConfig.MinimizeToSystemTray);
    CFG_WriteInteger(ini, s, "BottomCtrls", UConfig.BottomCtrls);
    CFG_WriteInteger(ini, s, "LeftCtrls", UConfig.LeftCtrls);
    CFG_WriteInteger(ini, s, "LeftCtrlWidth", UConfig.LeftCtrlWidth);
    CFG_WriteInteger(ini, s, "LeftCtrlVSplit", UConfig.LeftCtrlVSplit);
    CFG_WriteInteger(ini, s, "HideBorderAndMenus", UConfig.HideBorderAndMenus);
    CFG_WriteInteger(ini, s, "ContrastSliderUsage", UConfig.ContrastSliderUsage);
}

// ---- [CircuitForm], [GeneratorForm], [FilterControlForm] ----

void LoadCircuitForm(const CIniFile& ini)
{
    T_WindowPosition& pos = UConfig.CircuitForm;
    CFG_ReadWindowPosition(ini, "CircuitForm", &pos);
    // Each instance opens its circuit window a little apart from the others.
    const int32_t n = InstanceInfo.InstanceNr;
    if (pos.Left == kNotSet) pos.Left = 200 - 8 * n;
    if (pos.Top == kNotSet) pos.Top = 100 + 8 * n;
}

void LoadGeneratorForm(const CIniFile& ini)
{
    const char* s = "GeneratorForm";
    CFG_ReadWindowPosition(ini, s, &UConfig.GeneratorForm);
    ReadInt(ini, s, "FSliderMin", &UConfig.FSliderMin, 0);
    ReadInt(ini, s, "FSliderMax", &UConfig.FSliderMax, 5512);
}

void SaveGeneratorForm(CIniFile& ini)
{
    const char* s = "GeneratorForm";
    CFG_WriteWindowPosition(ini, s, &UConfig.GeneratorForm);
    CFG_WriteInteger(ini, s, "FSliderMin", UConfig.FSliderMin);
    CFG_WriteInteger(ini, s, "FSliderMax", UConfig.FSliderMax);
}

void LoadFilterControlForm(const CIniFile& ini)
{
    const char* s = "FilterControlForm";
    CFG_ReadWindowPosition(ini, s, &UConfig.FilterControlForm);
    ReadInt(ini, s, "FFP_VSplit", &UConfig.FFP_VSplit, -1);
    ReadInt(ini, s, "FftEditSel", &UConfig.FftEditSel, 0);
    ReadInt(ini, s, "FftLogScale", &UConfig.FftLogScale, 1);
    // The graph limits are written as doubles and read back as doubles, so that a limit
    // with a fraction survives.
    ReadDouble(ini, s, "FftGraphFmin", &UConfig.FftGraphFmin, 0.0);
    ReadDouble(ini, s, "FftGraphFmax", &UConfig.FftGraphFmax, 3000.0);
    ReadDouble(ini, s, "FftGraphAmplMin", &UConfig.FftGraphAmplMin, -100.0);
    ReadDouble(ini, s, "FftGraphAmplMax", &UConfig.FftGraphAmplMax, 0.0);
}

void SaveFilterControlForm(CIniFile& ini)
{
    const char* s = "FilterControlForm";
    CFG_WriteWindowPosition(ini, s, &UConfig.FilterControlForm);
    CFG_WriteInteger(ini, s, "FFP_VSplit", UConfig.FFP_VSplit);
    CFG_WriteInteger(ini, s, "FftEditSel", UConfig.FftEditSel);
    CFG_WriteInteger(ini, s, "FftLogScale", UConfig.FftLogScale);
    CFG_WriteDouble(ini, s, "FftGraphFmin", UConfig.FftGraphFmin);
    CFG_WriteDouble(ini, s, "FftGraphFmax", UConfig.FftGraphFmax);
    CFG_WriteDouble(ini, s, "FftGraphAmplMin", UConfig.FftGraphAmplMin);
    CFG_WriteDouble(ini, s, "FftGraphAmplMax", UConfig.FftGraphAmplMax);
}

// ---- [TerminalForm], [TerminalForm2] .. [TerminalForm4] ----

void LoadTerminalForms(const CIniFile& ini)
{
    for (int i = 0; i < CFG_NUM_TERMINAL_WINDOWS; ++i) {
        const std::string section = CFG_ChannelKeyName("TerminalForm", i);
        const char* s = section.c_str();
        T_TerminalWindowConfig& t = UConfig.TerminalForm[i];
        CFG_ReadWindowPosition(ini, s, &t.Position);
        ReadInt(ini, s, "TuWidth", &t.TuWidth, -1);
        ReadInt(ini, s, "TuHeight", &t.TuHeight, -1);
        ReadInt(ini, s, "TxHeight", &t.TxHeight, -1);
        ReadInt(ini, s, "AutoLineBreak", &t.AutoLineBreak, 0);
        ReadText(ini, s, "TxTextFilename", t.TxTextFilename, sizeof t.TxTextFilename, "test.txt");
        ReadText(ini, s, "RxTextFilename", t.RxTextFilename, sizeof t.RxTextFilename, "rcvd.txt");
    }
}

void SaveTerminalForms(CIniFile& ini)
{
    for (int i = 0; i < CFG_NUM_TERMINAL_WINDOWS; ++i) {
        const std::string section = CFG_ChannelKeyName("TerminalForm", i);
        const char* s = section.c_str();
        const T_TerminalWindowConfig& t = UConfig.TerminalForm[i];
        CFG_WriteWindowPosition(ini, s, &t.Position);
        CFG_WriteInteger(ini, s, "TuWidth", t.TuWidth);
        CFG_WriteInteger(ini, s, "TuHeight", t.TuHeight);
        CFG_WriteInteger(ini, s, "TxHeight", t.TxHeight);
        CFG_WriteInteger(ini, s, "AutoLineBreak", t.AutoLineBreak);
        CFG_WriteString(ini, s, "TxTextFilename", t.TxTextFilename);
        CFG_WriteString(ini, s, "RxTextFilename", t.RxTextFilename);
    }
}

// ---- windows with a selected page ----

void LoadPagedWindow(const CIniFile& ini, const char* s, T_WindowPosition* pos, int32_t* page)
{
    CFG_ReadWindowPosition(ini, s, pos);
    ReadInt(ini, s, "ActivePage", page, 0);
}

void SavePagedWindow(CIniFile& ini, const char* s, const T_WindowPosition& pos, int32_t page)
{
    CFG_WriteWindowPosition(ini, s, &pos);
    CFG_WriteInteger(ini, s, "ActivePage", page);
}

// ---- [SecondSpectrogram], [CommandForm] ----

void LoadSecondSpectrogram(const CIniFile& ini)
{
    CFG_ReadWindowPosition(ini, "SecondSpectrogram", &UConfig.SecondSpectrogram);
    ReadInt(ini, "SecondSpectrogram", "ControlsVisible", &UConfig.SecondSpectrogramControlsVisible,
            1);
}

void SaveSecondSpectrogram(CIniFile& ini)
{
    CFG_WriteWindowPosition(ini, "SecondSpectrogram", &UConfig.SecondSpectrogram);
    CFG_WriteInteger(ini, "SecondSpectrogram", "ControlsVisible",
                     UConfig.SecondSpectrogramControlsVisible);
}

void LoadCommandForm(const CIniFile& ini)
{
    const char* s = "CommandForm";
    CFG_ReadWindowPosition(ini, s, &UConfig.CommandForm);
    ReadInt(ini, s, "VSplit1", &UConfig.VSplit1, -1);
    ReadText(ini, s, "EditorFindText", UConfig.EditorFindText, sizeof UConfig.EditorFindText, "");
}

void SaveCommandForm(CIniFile& ini)
{
    const char* s = "CommandForm";
    CFG_WriteWindowPosition(ini, s, &UConfig.CommandForm);
    CFG_WriteInteger(ini, s, "VSplit1", UConfig.VSplit1);
    CFG_WriteString(ini, s, "EditorFindText", UConfig.EditorFindText);
}

// ---- [InputMonitor], [OutputMonitor] ----

const char* const kMonitorSections[2] = {"InputMonitor", "OutputMonitor"};

void LoadMonitor(const CIniFile& ini, int m)
{
    const char* s = kMonitorSections[m];
    T_MonitorScopesConfig& scopes = UConfig.MonitorScopes;
    CFG_ReadWindowPosition(ini, s, &scopes.Position[m]);
    scopes.YMagnify[m] = static_cast<float>(CFG_ReadDouble(ini, s, "YMagnify", 1.0));
    scopes.XMagnify[m] = static_cast<float>(CFG_ReadDouble(ini, s, "XMagnify", 1.0));
    ReadInt(ini, s, "Trigger", &scopes.Trigger[m], 1);
    ReadInt(ini, s, "Options", &scopes.Options[m], 0);
    ReadInt(ini, s, "BackgndColor", &scopes.BackgndColor[m], CFG_MONITOR_BACKGROUND_COLOR);
    ReadInt(ini, s, "GridColor", &scopes.GridColor[m], CFG_MONITOR_GRID_COLOR);
    ReadInt(ini, s, "CurveColor", &scopes.CurveColor[m], CFG_MONITOR_CURVE_COLOR);
    ReadInt(ini, s, "ClippedCurveColor", &scopes.ClippedCurveColor[m],
            CFG_MONITOR_CLIPPED_CURVE_COLOR);

    // A curve or grid in the background colour would be invisible: start again from the
    // standard colours.
    if (scopes.BackgndColor[m] == scopes.CurveColor[m] ||
        scopes.BackgndColor[m] == scopes.GridColor[m]) {
        scopes.BackgndColor[m] = CFG_MONITOR_BACKGROUND_COLOR;
        scopes.GridColor[m] = CFG_MONITOR_GRID_COLOR;
        scopes.CurveColor[m] = CFG_MONITOR_CURVE_COLOR;
        scopes.ClippedCurveColor[m] = CFG_MONITOR_CLIPPED_CURVE_COLOR;
    }
    T_WindowPosition& pos = scopes.Position[m];
    if (pos.Top == kNotSet) pos.Top = m == 0 ? 40 : 180;
    if (pos.Visible == kNotSet) pos.Visible = 0;
}

void SaveMonitor(CIniFile& ini, int m)
{
    const char* s = kMonitorSections[m];
    const T_MonitorScopesConfig& scopes = UConfig.MonitorScopes;
    CFG_WriteWindowPosition(ini, s, &scopes.Position[m]);
    CFG_WriteDouble(ini, s, "YMagnify", scopes.YMagnify[m]);
    CFG_WriteDouble(ini, s, "XMagnify", scopes.XMagnify[m]);
    CFG_WriteInteger(ini, s, "Trigger", scopes.Trigger[m]);
    CFG_WriteInteger(ini, s, "Options", scopes.Options[m]);
    CFG_WriteInteger(ini, s, "BackgndColor", scopes.BackgndColor[m]);
    CFG_WriteInteger(ini, s, "GridColor", scopes.GridColor[m]);
    CFG_WriteInteger(ini, s, "CurveColor", scopes.CurveColor[m]);
    CFG_WriteInteger(ini, s, "ClippedCurveColor", scopes.ClippedCurveColor[m]);
}

// ---- [Playlist] ----

void LoadPlaylist(const CIniFile& ini)
{
    const char* s = "Playlist";
    CFG_ReadWindowPosition(ini, s, &UConfig.Playlist);
    T_PLAYLIST& list = AudioPlayList;
    ReadText(ini, s, "PlaylistName", list.PlaylistName, 256);
    // Files named on the command line take the place of the saved list and of the file
    // analysed last.
    if (CmdLineAudioFileCount <= 0) {
        if (list.PlaylistName[0] != '\0') PLAYLIST_LoadFromFile(&list, list.PlaylistName, 0);
        const std::string analysed = CFG_ReadString(ini, s, "AnalysedFileName", "");
        if (!analysed.empty()) PLAYLIST_Add(&list, analysed.c_str(), 0, 2);
    }
}

void SavePlaylist(CIniFile& ini)
{
    const char* s = "Playlist";
    CFG_WriteWindowPosition(ini, s, &UConfig.Playlist);
    const T_PLAYLIST& list = AudioPlayList;
    CFG_WriteString(ini, s, "PlaylistName", list.PlaylistName);
    const int32_t current =
        list.CurrentIndex >= 0 && list.CurrentIndex < PLAYLIST_MAX_ENTRIES ? list.CurrentIndex : 0;
    CFG_WriteString(ini, s, "AnalysedFileName", list.Entries[current].Name);
}

bool EqualIgnoringAsciiCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const auto ca = static_cast<unsigned char>(*a);
        const auto cb = static_cast<unsigned char>(*b);
        const auto la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
        const auto lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
        if (la != lb) return false;
        if (ca == '\0') return true;
    }
}

// Example streams for an empty history; the documentation domain stands in for a server.
const char* const kDefaultStreamUrls[] = {
    "http://stream.example.org:8000/vlf1",  "http://stream.example.org:8000/vlf2",
    "http://stream.example.org:8000/vlf3",  "http://stream.example.org:8000/vlf4",
    "http://stream.example.org:8000/vlf6",  "http://stream.example.org:8000/vlf9",
    "http://stream.example.org:8000/vlf15", "http://stream.example.org:8000/vlf21",
    "http://stream.example.org:8000/vlf35",
};

}  // namespace

void CFG_ClearUserConfig()
{
    std::memset(&UConfig, 0, sizeof UConfig);
    UConfig.GuardFirst = CFG_UCONFIG_GUARD_FIRST;
    UConfig.GuardLast = CFG_UCONFIG_GUARD_LAST;
}

int CheckIntegrity(char module, int line)
{
    if (UConfig.GuardFirst == CFG_UCONFIG_GUARD_FIRST &&
        UConfig.GuardLast == CFG_UCONFIG_GUARD_LAST) {
        return 1;
    }
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_SEVERE, 0, -1.0,
                            "PANIC: Integrity check failed, module '%c', line %d !", module, line);
    return 0;
}

void CFG_LoadWindowLayout(const CIniFile& ini)
{
    LoadMainWindow(ini);
    LoadCircuitForm(ini);
    LoadGeneratorForm(ini);
    LoadFilterControlForm(ini);
    LoadTerminalForms(ini);
    CFG_ReadWindowPosition(ini, "CONFIG_WINDOW", &UConfig.ConfigWindow);
    LoadPagedWindow(ini, "HTTP_SRV_WINDOW", &UConfig.HttpServerWindow,
                    &UConfig.HttpServerWindowActivePage);
    CFG_ReadWindowPosition(ini, "PaletteEditorForm", &UConfig.PaletteEditorForm);
    LoadPagedWindow(ini, "DebugForm", &UConfig.DebugForm, &UConfig.DebugFormActivePage);
    CFG_ReadWindowPosition(ini, "PeriodicActionForm", &UConfig.PeriodicActionForm);
    CFG_ReadWindowPosition(ini, "DCF77Form", &UConfig.DCF77Form);
    LoadSecondSpectrogram(ini);
    LoadCommandForm(ini);
    LoadMonitor(ini, 0);
    LoadMonitor(ini, 1);
    LoadPlaylist(ini);
}

void CFG_SaveWindowLayout(CIniFile& ini)
{
    SaveMainWindow(ini);
    CFG_WriteWindowPosition(ini, "CircuitForm", &UConfig.CircuitForm);
    SaveGeneratorForm(ini);
    SaveFilterControlForm(ini);
    SaveTerminalForms(ini);
    CFG_WriteWindowPosition(ini, "CONFIG_WINDOW", &UConfig.ConfigWindow);
    SavePagedWindow(ini, "HTTP_SRV_WINDOW", UConfig.HttpServerWindow,
                    UConfig.HttpServerWindowActivePage);
    CFG_WriteWindowPosition(ini, "PaletteEditorForm", &UConfig.PaletteEditorForm);
    SavePagedWindow(ini, "DebugForm", UConfig.DebugForm, UConfig.DebugFormActivePage);
    CFG_WriteWindowPosition(ini, "PeriodicActionForm", &UConfig.PeriodicActionForm);
    CFG_WriteWindowPosition(ini, "DCF77Form", &UConfig.DCF77Form);
    SaveSecondSpectrogram(ini);
    SaveCommandForm(ini);
    SaveMonitor(ini, 0);
    SaveMonitor(ini, 1);
    SavePlaylist(ini);
}

void CFG_LoadUserSections(const CIniFile& ini)
{
    CFG_LoadSections(ini, CFG_AudioIoSections());
    CFG_LoadSections(ini, CFG_ReceiverSections());
    // Needs [SOUNDCARD] SampleRate of this load (the raw-file rate's read default).
    CFG_LoadSections(ini, CFG_RecorderSections());
    CFG_LoadSections(ini, CFG_SoundThreadSections());
    CFG_LoadSections(ini, CFG_DigimodeSections());
    CFG_LoadSections(ini, CFG_PttVoxSections());
    CFG_LoadSections(ini, CFG_SpectrumBufferSections());
    CFG_LoadSections(ini, CFG_AnalyserSections());
    CFG_LoadSections(ini, CFG_DisplaySections());
    CFG_LoadSections(ini, CFG_ColorDFSections());
    CFG_LoadSections(ini, CFG_TDScopeSections());
    CFG_LoadSections(ini, CFG_FreqMarkerSections());
    CFG_LoadSections(ini, CFG_ActionSections());
    CFG_LoadSections(ini, CFG_CircuitSections());
    CFG_LoadSections(ini, CFG_FftFilterSections());
    CFG_LoadSections(ini, CFG_SignalGeneratorSections());
    CFG_LoadSections(ini, CFG_BlackboxSections());
    CFG_LoadSections(ini, CFG_ExportGpsSections());
    CFG_LoadSections(ini, CFG_MacroSections());
    CFG_LoadSections(ini, CFG_WatchSections());
}

void CFG_SaveUserSections(CIniFile& ini)
{
    CFG_SaveSections(ini, CFG_AudioIoSections());
    CFG_SaveSections(ini, CFG_ReceiverSections());
    CFG_SaveSections(ini, CFG_RecorderSections());
    CFG_SaveSections(ini, CFG_SoundThreadSections());
    CFG_SaveSections(ini, CFG_DigimodeSections());
    CFG_SaveSections(ini, CFG_PttVoxSections());
    CFG_SaveSections(ini, CFG_SpectrumBufferSections());
    CFG_SaveSections(ini, CFG_AnalyserSections());
    CFG_SaveSections(ini, CFG_DisplaySections());
    CFG_SaveSections(ini, CFG_ColorDFSections());
    CFG_SaveSections(ini, CFG_TDScopeSections());
    CFG_SaveSections(ini, CFG_FreqMarkerSections());
    CFG_SaveSections(ini, CFG_ActionSections());
    CFG_SaveSections(ini, CFG_CircuitSections());
    CFG_SaveSections(ini, CFG_FftFilterSections());
    CFG_SaveSections(ini, CFG_SignalGeneratorSections());
    CFG_SaveSections(ini, CFG_BlackboxSections());
    CFG_SaveSections(ini, CFG_ExportGpsSections());
    CFG_SaveSections(ini, CFG_MacroSections());
    CFG_SaveSections(ini, CFG_WatchSections());
}

void CFG_ClampWindowRect(int32_t* left, int32_t* top, int32_t* width, int32_t* height,
                         const T_WindowPosition* current)
{
    const T_InstanceInfo& w = InstanceInfo;
    const int32_t n = w.InstanceNr;
    int32_t a = *left;
    int32_t c = *top;
    int32_t b = *width;
    int32_t d = *height;
    if (current != nullptr) {
        if (a == kNotSet) a = current->Left;
        if (b < 20) b = std::max(current->Width, 20);
        if (c == kNotSet) c = current->Top;
        if (d < 20) d = std::max(current->Height, 20);
    }
    if (b != kNotSet) {
        b = std::max(std::min(b, w.DesktopRight - w.DesktopLeft), 20);
        if (a == kNotSet) a = 100 + 8 * n;
        if (a + b - 1 < w.DesktopLeft + 20) a = w.DesktopLeft + 21 - b;
        if (a > w.DesktopRight - 20) a = w.DesktopRight - 20;
        *left = a;
        *width = b;
    }
    if (d != kNotSet) {
        d = std::max(std::min(d, w.DesktopBottom - w.DesktopTop), 20);
        if (c == kNotSet) c = 200 - 8 * n;
        c = std::max(c, w.DesktopTop - 29);
        c = std::min(c, w.DesktopBottom - 10);
        *top = c;
        *height = d;
    }
}

void CFG_ClampPointToScreen(int32_t* x, int32_t* y)
{
    const T_InstanceInfo& w = InstanceInfo;
    *x = std::min(std::max(*x, w.DesktopLeft), w.DesktopRight - 24);
    *y = std::min(std::max(*y, w.DesktopTop), w.DesktopBottom - 12);
}

void CFG_AddToURLHistory(const char* url)
{
    if (url == nullptr) return;
    char entry[sizeof UConfig.URLHistory[0]];
    CopyText(entry, sizeof entry, url);  // compare in the form that is kept
    for (const auto& stored : UConfig.URLHistory) {
        if (std::strcmp(stored, entry) == 0) return;
    }
    for (auto& stored : UConfig.URLHistory) {
        if (stored[0] == '\0') {
            std::memcpy(stored, entry, sizeof entry);
            return;
        }
    }
    std::memmove(UConfig.URLHistory[0], UConfig.URLHistory[1],
                 sizeof UConfig.URLHistory - sizeof UConfig.URLHistory[0]);
    std::memcpy(UConfig.URLHistory[CFG_URL_HISTORY_LENGTH - 1], entry, sizeof entry);
}

void CFG_AddDefaultURLsToHistory()
{
    for (const char* url : kDefaultStreamUrls) CFG_AddToURLHistory(url);
}

int CFG_FindUserMenuEntry()
{
    for (int i = 0; i < CFG_NUM_USER_MENU_ENTRIES; ++i) {
        const auto first = static_cast<unsigned char>(UserMenuTable[i].MenuText[0]);
        if (first >= 1 && first <= 127 &&
            EqualIgnoringAsciiCase(UserMenuTable[i].MenuText, UConfig.MenuText)) {
            return i;
        }
    }
    return -1;
}

int32_t CFG_CombineStereoNode(int32_t left, int32_t right)
{
    return right == left + 1 ? left + 256 : left;
}
