// The user configuration record: guard words, window-layout sections, the URL history, the
// user menu table and the order of the user sections.
#include "config/user_config.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "config/audio_io_settings.h"
#include "config/circuit_settings.h"
#include "config/color_df_settings.h"
#include "config/config_hooks.h"
#include "config/digimode_settings.h"
#include "config/macro_settings.h"
#include "config/ptt_vox_settings.h"
#include "config/receiver_settings.h"
#include "config/recorder_settings.h"
#include "config/section_io.h"
#include "config/setting_limits.h"
#include "config/settings_rows.h"
#include "config/sound_thread_settings.h"
#include "config/spectrum_buffer_settings.h"
#include "platform/instance_info.h"
#include "util/error_history.h"

T_UConfig UConfig{};
T_UserMenuEntry UserMenuTable[CFG_NUM_USER_MENU_ENTRIES]{};

// The guard words must be the record's first and last-but-one 32-bit words, so that a write
// past either end of the record's neighbours or of its last field is caught.
static_assert(offsetof(T_UConfig, GuardFirst) == 0);
static_assert(offsetof(T_UConfig, GuardLast) == sizeof(T_UConfig) - 2 * sizeof(int32_t));

namespace {

using namespace cfg_rows;
using namespace cfg_limits;
using cfg_io::CopyText;

constexpr int32_t kNotSet = -9999;

constexpr T_UConfig& u = UConfig;

// ---- [MAIN_WINDOW] ----

constexpr auto kMainWindowRows = Rows(
    Window(u.MainWindow),
    Int("ShowWindowsInTaskBar", u.ShowWindowsInTaskBar).Limits(kAnyInteger),
    Int("MinimizeToSystemTray", u.MinimizeToSystemTray).Limits(kAnyInteger),
    Int("BottomCtrls", u.BottomCtrls).Limits(kAnyInteger).ReadDefault(0),
    Int("LeftCtrls", u.LeftCtrls).Limits(kAnyInteger).ReadDefault(1),
    Int("LeftCtrlWidth", u.LeftCtrlWidth).Limits(kWindowCoordinate).ReadDefault(-1),
    Int("LeftCtrlVSplit", u.LeftCtrlVSplit).Limits(kWindowCoordinate).ReadDefault(-1),
    Int("HideBorderAndMenus", u.HideBorderAndMenus).Limits(kAnyInteger).ReadDefault(0),
    Int("ContrastSliderUsage", u.ContrastSliderUsage).Limits(kAnyInteger).ReadDefault(0));

// ---- [CircuitForm], [GeneratorForm], [FilterControlForm] ----

// Each instance opens its circuit window a little apart from the others.
void PlaceCircuitForm(const CIniFile&, const char*, T_WindowPosition& pos)
{
    const int32_t n = InstanceInfo.InstanceNr;
    if (pos.Left == kNotSet) pos.Left = 200 - 8 * n;
    if (pos.Top == kNotSet) pos.Top = 100 + 8 * n;
}

constexpr auto kCircuitFormRows =
    Rows(Window(u.CircuitForm), Step<PlaceCircuitForm, nullptr>(u.CircuitForm));

constexpr auto kGeneratorFormRows = Rows(Window(u.GeneratorForm),
                                         Int("FSliderMin", u.FSliderMin)
                                             .Limits(Between(-100000000, 100000000)).ReadDefault(0),
                                         Int("FSliderMax", u.FSliderMax)
                                             .Limits(Between(-100000000, 100000000))
                                             .ReadDefault(5512));

// The graph limits are written as doubles and read back as doubles, so that a limit with a
// fraction survives.
constexpr auto kFilterControlFormRows = Rows(
    Window(u.FilterControlForm),
    Int("FFP_VSplit", u.FFP_VSplit).Limits(kWindowCoordinate).ReadDefault(-1),
    Int("FftEditSel", u.FftEditSel).Limits(kAnyInteger).ReadDefault(0),
    Int("FftLogScale", u.FftLogScale).Limits(kAnyInteger).ReadDefault(1),
    Double("FftGraphFmin", u.FftGraphFmin).Limits(kFrequency).ReadDefault(0.0),
    Double("FftGraphFmax", u.FftGraphFmax).Limits(kFrequency).ReadDefault(3000.0),
    Double("FftGraphAmplMin", u.FftGraphAmplMin).Limits(kDecibels).ReadDefault(-100.0),
    Double("FftGraphAmplMax", u.FftGraphAmplMax).Limits(kDecibels).ReadDefault(0.0));

// ---- [TerminalForm], [TerminalForm2] .. [TerminalForm4] ----

constexpr auto TerminalRows(T_TerminalWindowConfig& t)
{
    return Rows(Window(t.Position),
                Int("TuWidth", t.TuWidth).Limits(kWindowCoordinate).ReadDefault(-1),
                Int("TuHeight", t.TuHeight).Limits(kWindowCoordinate).ReadDefault(-1),
                Int("TxHeight", t.TxHeight).Limits(kWindowCoordinate).ReadDefault(-1),
                Int("AutoLineBreak", t.AutoLineBreak).Limits(kAnyInteger).ReadDefault(0),
                Text("TxTextFilename", t.TxTextFilename).ReadDefault("test.txt"),
                Text("RxTextFilename", t.RxTextFilename).ReadDefault("rcvd.txt"));
}

constexpr auto kTerminalRows =
    Instances<CFG_NUM_TERMINAL_WINDOWS>([](int i) { return TerminalRows(u.TerminalForm[i]); });

// ---- windows with a position only, or with a selected page ----

constexpr auto kConfigWindowRows = Rows(Window(u.ConfigWindow));
constexpr auto kHttpServerWindowRows =
    Rows(Window(u.HttpServerWindow),
         Int("ActivePage", u.HttpServerWindowActivePage).Limits(kAnyInteger).ReadDefault(0));
constexpr auto kPaletteEditorFormRows = Rows(Window(u.PaletteEditorForm));
constexpr auto kDebugFormRows =
    Rows(Window(u.DebugForm), Int("ActivePage", u.DebugFormActivePage).Limits(kAnyInteger)
                                  .ReadDefault(0));
constexpr auto kPeriodicActionFormRows = Rows(Window(u.PeriodicActionForm));
constexpr auto kDcf77FormRows = Rows(Window(u.DCF77Form));

// ---- [SecondSpectrogram], [CommandForm] ----

constexpr auto kSecondSpectrogramRows =
    Rows(Window(u.SecondSpectrogram),
         Int("ControlsVisible", u.SecondSpectrogramControlsVisible).Limits(kAnyInteger)
             .ReadDefault(1));

constexpr auto kCommandFormRows = Rows(Window(u.CommandForm),
                                       Int("VSplit1", u.VSplit1).Limits(kWindowCoordinate)
                                           .ReadDefault(-1),
                                       Text("EditorFindText", u.EditorFindText).ReadDefault(""));

// ---- [InputMonitor], [OutputMonitor] ----

// A curve or grid in the background colour would be invisible: start again from the
// standard colours. A window never placed opens below the previous one, hidden.
void CheckMonitor(const CIniFile&, const char*, T_MonitorScopesConfig& scopes, int32_t m)
{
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

constexpr auto MonitorRows(T_MonitorScopesConfig& scopes, int m)
{
    return Rows(Window(scopes.Position[m]),
                Float("YMagnify", scopes.YMagnify[m]).Limits(kFactor).ReadDefault(1.0),
                Float("XMagnify", scopes.XMagnify[m]).Limits(kFactor).ReadDefault(1.0),
                Int("Trigger", scopes.Trigger[m]).Limits(kAnyInteger).ReadDefault(1),
                Int("Options", scopes.Options[m]).Limits(kAnyInteger).ReadDefault(0),
                Int("BackgndColor", scopes.BackgndColor[m]).Limits(kAnyInteger)
                    .ReadDefault(CFG_MONITOR_BACKGROUND_COLOR)
                    .Default(CFG_MONITOR_BACKGROUND_COLOR),
                Int("GridColor", scopes.GridColor[m]).Limits(kAnyInteger)
                    .ReadDefault(CFG_MONITOR_GRID_COLOR).Default(CFG_MONITOR_GRID_COLOR),
                Int("CurveColor", scopes.CurveColor[m]).Limits(kAnyInteger)
                    .ReadDefault(CFG_MONITOR_CURVE_COLOR).Default(CFG_MONITOR_CURVE_COLOR),
                Int("ClippedCurveColor", scopes.ClippedCurveColor[m]).Limits(kAnyInteger)
                    .ReadDefault(CFG_MONITOR_CLIPPED_CURVE_COLOR)
                    .Default(CFG_MONITOR_CLIPPED_CURVE_COLOR),
                Step<CheckMonitor, nullptr>(scopes, m));
}

constexpr auto kInputMonitorRows = MonitorRows(u.MonitorScopes, 0);
constexpr auto kOutputMonitorRows = MonitorRows(u.MonitorScopes, 1);

// ---- [Playlist] ----

// The play list lives above the settings: it reads and writes its own keys of the section,
// after the window position.
void LoadPlaylistKeys(const CIniFile& ini, const char* s, T_UConfig&)
{
    if (CFG_Hooks.LoadPlaylist != nullptr) CFG_Hooks.LoadPlaylist(ini, s);
}

void SavePlaylistKeys(CIniFile& ini, const char* s, const T_UConfig&)
{
    if (CFG_Hooks.SavePlaylist != nullptr) CFG_Hooks.SavePlaylist(ini, s);
}

constexpr auto kPlaylistRows =
    Rows(Window(u.Playlist), Step<LoadPlaylistKeys, SavePlaylistKeys>(u));

constexpr auto LayoutSections()
{
    std::array<T_CFG_Section, 16 + CFG_NUM_TERMINAL_WINDOWS - 1> all{};
    std::size_t i = 0;
    all[i++] = {"MAIN_WINDOW", -1, kMainWindowRows};
    all[i++] = {"CircuitForm", -1, kCircuitFormRows};
    all[i++] = {"GeneratorForm", -1, kGeneratorFormRows};
    all[i++] = {"FilterControlForm", -1, kFilterControlFormRows};
    for (const T_CFG_Section& terminal : ChannelSections("TerminalForm", kTerminalRows)) {
        all[i++] = terminal;
    }
    all[i++] = {"CONFIG_WINDOW", -1, kConfigWindowRows};
    all[i++] = {"HTTP_SRV_WINDOW", -1, kHttpServerWindowRows};
    all[i++] = {"PaletteEditorForm", -1, kPaletteEditorFormRows};
    all[i++] = {"DebugForm", -1, kDebugFormRows};
    all[i++] = {"PeriodicActionForm", -1, kPeriodicActionFormRows};
    all[i++] = {"DCF77Form", -1, kDcf77FormRows};
    all[i++] = {"SecondSpectrogram", -1, kSecondSpectrogramRows};
    all[i++] = {"CommandForm", -1, kCommandFormRows};
    all[i++] = {"InputMonitor", -1, kInputMonitorRows};
    all[i++] = {"OutputMonitor", -1, kOutputMonitorRows};
    all[i++] = {"Playlist", -1, kPlaylistRows};
    if (i != all.size()) CFG_RowMisuse("the window layout's sections are miscounted");
    return all;
}

constexpr auto kLayoutSections = LayoutSections();

// ---- the user sections, in their file order ----

constexpr T_CFG_SectionList (*const kUserSectionLists[])() = {
    CFG_AudioIoSections,
    CFG_ReceiverSections,
    // Needs [SOUNDCARD] SampleRate of this load (the raw-file rate's read default).
    CFG_RecorderSections,
    CFG_SoundThreadSections,
    CFG_DigimodeSections,
    CFG_PttVoxSections,
    CFG_SpectrumBufferSections,
    // Before the displays: each [FFT_OUTPUT] holds its display's dB reference.
    CFG_AnalyserSections,
    CFG_DisplaySections,
    CFG_ColorDFSections,
    CFG_TDScopeSections,
    CFG_FreqMarkerSections,
    CFG_ActionSections,
    CFG_CircuitSections,
    CFG_FftFilterSections,
    CFG_SignalGeneratorSections,
    CFG_BlackboxSections,
    CFG_ExportGpsSections,
    CFG_MacroSections,
    CFG_WatchSections,
};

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
    CFG_LoadSections(ini, kLayoutSections);
}

void CFG_SaveWindowLayout(CIniFile& ini)
{
    CFG_SaveSections(ini, kLayoutSections);
}

T_CFG_SectionList CFG_WindowLayoutSections()
{
    return kLayoutSections;
}

void CFG_SetWindowLayoutDefaults()
{
    CFG_SetSectionDefaults(kLayoutSections);
    CFG_ResetWindowPosition(&u.GeneratorForm);
    CFG_ResetWindowPosition(&u.FilterControlForm);
    CFG_ResetWindowPosition(&u.ConfigWindow);
    CFG_ResetWindowPosition(&u.ReceiverPanelPosition);
}

void CFG_LoadUserSections(const CIniFile& ini)
{
    for (const auto sections : kUserSectionLists) CFG_LoadSections(ini, sections());
}

void CFG_SaveUserSections(CIniFile& ini)
{
    for (const auto sections : kUserSectionLists) CFG_SaveSections(ini, sections());
}

std::vector<T_CFG_SectionList> CFG_UserSectionLists()
{
    std::vector<T_CFG_SectionList> lists;
    for (const auto sections : kUserSectionLists) lists.push_back(sections());
    return lists;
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
