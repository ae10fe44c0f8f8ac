// The numbered child windows and the on-demand forms.
#include "app/window_registry.h"

#include <array>
#include <string>

#include "app/main_window.h"
#include "app/main_window_layout.h"
#include "config/digimode_settings.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/sound_device_plugins.h"

// The zero-based channel of the terminal last shown, or -1 for none. ShowTerminalForm sets it, so
// window number 16 makes it 2; ResetCurrentTerminal puts it back after terminals were closed or
// freed.
int32_t CurrentTerminal = -1;

namespace {

// One set of hooks per form, indexed by T_ChildForm. The registry reaches the windows only through
// these, and a set stays empty until APP_SetChildFormHooks fills it, so each hook is tested before
// it is called.
std::array<T_ChildFormHooks, CHILD_NUM_FORMS> g_forms;

// Does no range check: the form must be below CHILD_NUM_FORMS, the value that stands for "no
// form".
const T_ChildFormHooks& H(T_ChildForm form)
{
    return g_forms[form];
}

// An unset hook counts as the answer false, so a form that was never registered neither exists nor
// is visible. Calling an empty std::function would throw.
bool Call(const std::function<bool()>& hook)
{
    return hook && hook();
}

void Run(const std::function<void()>& hook)
{
    if (hook) hook();
}

// The form exists, made by its factory when it did not.
bool Ensure(T_ChildForm form)
{
    if (APP_ChildFormExists(form)) return true;
    // The factory's own success is not enough; the Exists hook must confirm it. The form is made
    // here but not shown, which stays with the caller.
    return Call(H(form).Create) && APP_ChildFormExists(form);
}

bool IsActive(T_ChildForm form)
{
    return APP_ChildFormExists(form) && Call(H(form).Active);
}

// Focus comes after showing and only on request. APP_SHOW_RESTORE has no effect here; the watch
// window's case in ShowWindowByNumber looks at it itself.
void Show(T_ChildForm form, int flags)
{
    Run(H(form).Show);
    if ((flags & APP_SHOW_FOCUS) != 0) Run(H(form).Focus);
}

void Close(T_ChildForm form)
{
    Run(H(form).Close);
}

// Tests for existence itself, so callers may use it on a form that was never made. Close has no
// such test and leaves it to the caller.
void Destroy(T_ChildForm form)
{
    if (APP_ChildFormExists(form)) Run(H(form).Destroy);
}

void ShowPage(T_ChildForm form, const char* page, const char* subPage = "")
{
    if (H(form).ShowPage) H(form).ShowPage(page, subPage);
}

// Stores a form's placement and whether it is open. A form that doesn't exist is marked as closed,
// but its stored place is kept for the next time it opens.
void SavePosition(T_ChildForm form)
{
    T_WindowPosition* position = APP_ChildFormPosition(form);
    if (position == nullptr) return;
    if (!APP_ChildFormExists(form)) {
        position->Visible = 0;
        return;
    }
    if (H(form).SavePosition) H(form).SavePosition(position);
    // Set after the hook has had the whole structure, so the visibility found here is what counts,
    // whatever the hook wrote.
    position->Visible = APP_ChildFormVisible(form) ? 1 : 0;
}

// Does nothing for a form that doesn't exist yet, which is why callers show the form first and
// place it afterwards.
void RestorePosition(T_ChildForm form)
{
    const T_WindowPosition* position = APP_ChildFormPosition(form);
    if (position != nullptr && APP_ChildFormExists(form) && H(form).RestorePosition) {
        H(form).RestorePosition(position);
    }
}

// After every close and every freeing the current terminal is terminal 1 again (or none).
void ResetCurrentTerminal()
{
    CurrentTerminal = APP_ChildFormExists(CHILD_TERMINAL1) ? 0 : -1;
}

}  // namespace

void APP_SetChildFormHooks(T_ChildForm form, T_ChildFormHooks hooks)
{
    // The whole set is replaced, so hooks missing from the new one are gone. A number out of range
    // is ignored.
    if (form >= 0 && form < CHILD_NUM_FORMS) g_forms[form] = std::move(hooks);
}

const T_ChildFormHooks& APP_ChildFormHooks(T_ChildForm form)
{
    return g_forms[form];
}

bool APP_ChildFormExists(T_ChildForm form)
{
    return form >= 0 && form < CHILD_NUM_FORMS && Call(g_forms[form].Exists);
}

bool APP_ChildFormVisible(T_ChildForm form)
{
    return APP_ChildFormExists(form) && Call(g_forms[form].Visible);
}

// Tells whether the form could be shown, without making it: it has a factory or is there already.
bool APP_ChildFormAvailable(T_ChildForm form)
{
    return form >= 0 && form < CHILD_NUM_FORMS && (g_forms[form].Create || APP_ChildFormExists(form));
}

T_ChildForm APP_FormOfWindowNumber(int number)
{
    // Indexed by the window number, with entry 0 as a filler because numbers start at 1. Numbers 3
    // and 4 are two pages of the one watch window, so number and form can't be converted back and
    // forth freely.
    static constexpr T_ChildForm kForms[APP_NUM_WINDOW_NUMBERS + 1] = {
        CHILD_NUM_FORMS,         CHILD_MAIN_WINDOW,      CHILD_SECOND_SPECTROGRAM, CHILD_WATCH,
        CHILD_WATCH,             CHILD_CIRCUIT,          CHILD_FILTER_CONTROL,     CHILD_TD_SCOPE,
        CHILD_COMMAND,           CHILD_PERIODIC_ACTIONS, CHILD_PLAYLIST,           CHILD_INPUT_MONITOR,
        CHILD_OUTPUT_MONITOR,    CHILD_GENERATOR,        CHILD_TERMINAL1,          T_ChildForm(CHILD_TERMINAL1 + 1),
        T_ChildForm(CHILD_TERMINAL1 + 2), CHILD_TERMINAL4, CHILD_HTTP_SERVER,
    };
    // The answer for an unknown number fails the range check in APP_ChildFormExists, so it acts
    // like a form that isn't there; it must not be used as an index.
    return number >= 1 && number <= APP_NUM_WINDOW_NUMBERS ? kForms[number] : CHILD_NUM_FORMS;
}

// Returns a pointer into UConfig, so what a caller writes through it changes the settings at once.
// Forms without a stored placement give null.
T_WindowPosition* APP_ChildFormPosition(T_ChildForm form)
{
    switch (form) {
    case CHILD_MAIN_WINDOW: return &UConfig.MainWindow;
    case CHILD_SECOND_SPECTROGRAM: return &UConfig.SecondSpectrogram;
    case CHILD_WATCH: return &UConfig.Watch.Position;
    case CHILD_CIRCUIT: return &UConfig.CircuitForm;
    case CHILD_FILTER_CONTROL: return &UConfig.FilterControlForm;
    case CHILD_TD_SCOPE: return &UConfig.TDScopeWindow;
    case CHILD_COMMAND: return &UConfig.CommandForm;
    case CHILD_PERIODIC_ACTIONS: return &UConfig.PeriodicActionForm;
    case CHILD_PLAYLIST: return &UConfig.Playlist;
    case CHILD_INPUT_MONITOR: return &UConfig.MonitorScopes.Position[0];
    case CHILD_OUTPUT_MONITOR: return &UConfig.MonitorScopes.Position[1];
    case CHILD_GENERATOR: return &UConfig.GeneratorForm;
    case CHILD_HTTP_SERVER: return &UConfig.HttpServerWindow;
    case CHILD_CONFIG_DIALOG: return &UConfig.ConfigWindow;
    case CHILD_TIME_SIGNAL_DECODER: return &UConfig.DCF77Form;
    // Both receiver panels share one stored placement, so moving one moves the other the next time
    // it opens.
    case CHILD_SDR_IQ_PANEL:
    case CHILD_PERSEUS_PANEL: return &UConfig.ReceiverPanelPosition;
    case CHILD_DEBUG: return &UConfig.DebugForm;
    default:
        // Relies on the four terminal enumerators being consecutive: CHILD_TERMINAL1 + 2 uses
        // TerminalForm[2].
        if (form >= CHILD_TERMINAL1 && form <= CHILD_TERMINAL4) {
            return &UConfig.TerminalForm[form - CHILD_TERMINAL1].Position;
        }
        return nullptr;
    }
}

int ShowWindowByNumber(int number, int flags)
{
    switch (number) {
    case 1:
    case 2:
    case 6:
    case 7:
    case 8: {
        const T_ChildForm form = APP_FormOfWindowNumber(number);
        if (!Ensure(form)) return 0;
        Show(form, flags);
        return 1;
    }
    // A minimised watch window is brought to normal size only with APP_SHOW_RESTORE. The page is
    // picked by number after that, and the focus comes last.
    case 3:
    case 4:
        if (!Ensure(CHILD_WATCH)) return 0;
        Run(H(CHILD_WATCH).Show);
        if ((flags & APP_SHOW_RESTORE) != 0 && Call(H(CHILD_WATCH).Minimized)) Run(H(CHILD_WATCH).ShowNormal);
        ShowPage(CHILD_WATCH, number == 3 ? "TS_Grid" : "TS_Plotter");
        if ((flags & APP_SHOW_FOCUS) != 0) Run(H(CHILD_WATCH).Focus);
        return 1;
    case 5:
        if (!Ensure(CHILD_CIRCUIT)) return 0;
        Run(H(CHILD_CIRCUIT).Show);
        // The circuit window takes its stored place each time it is shown by number, even if it
        // was open elsewhere.
        RestorePosition(CHILD_CIRCUIT);
        if ((flags & APP_SHOW_FOCUS) != 0) Run(H(CHILD_CIRCUIT).Focus);
        return 1;
    case 9:
        if (!ShowPeriodicActionForm()) return 0;
        if ((flags & APP_SHOW_FOCUS) != 0) Run(H(CHILD_PERIODIC_ACTIONS).Focus);
        return 1;
    case 10:
        // The flags play no part for the playlist, and the result tells whether it really became
        // visible, not just whether it was made.
        if (!Ensure(CHILD_PLAYLIST)) return 0;
        Run(H(CHILD_PLAYLIST).Show);
        return APP_ChildFormVisible(CHILD_PLAYLIST) ? 1 : 0;
    case 11:
    case 12: {
        const T_ChildForm form = APP_FormOfWindowNumber(number);
        if (!Ensure(form)) return 0;
        const bool visible = APP_ChildFormVisible(form);
        if (!visible) Run(H(form).Show);
        // The input monitor takes its settings again also when it was visible already.
        if (number == 11 || !visible) RestorePosition(form);
        return 1;
    }
    // The flags are passed on because ShowGeneratorForm closes the generator when bit 0 is clear.
    case 13: return ShowGeneratorForm(flags) ? 1 : 0;
    case 14:
    // The terminal channel is the number less 14, so 14 to 17 give channels 0 to 3.
    case 15:
    case 16:
    case 17: return ShowTerminalForm(number - 14, flags);
    case 18: return ShowHttpServerForm() ? 1 : 0;
    default: return 0;
    }
}

// What the result means depends on the window: some cases give 0 when there was nothing to close,
// while 5, 8 and the terminals give 1 regardless. Numbers 1, 11 and 12 have no case and are not
// closed here.
int CloseWindowByNumber(int number)
{
    switch (number) {
    case 2:
        if (!APP_ChildFormExists(CHILD_SECOND_SPECTROGRAM)) return 0;
        Close(CHILD_SECOND_SPECTROGRAM);
        return 1;
    case 3:
    case 4:
    case 6:
    case 7: {
        const T_ChildForm form = APP_FormOfWindowNumber(number);
        if (!APP_ChildFormVisible(form)) return 0;
        Close(form);
        return 1;
    }
    case 5:
        // Only a visible circuit window is closed and freed; a hidden one is kept.
        if (APP_ChildFormVisible(CHILD_CIRCUIT)) {
            Close(CHILD_CIRCUIT);
            Destroy(CHILD_CIRCUIT);
        }
        return 1;
    case 8:
        if (APP_ChildFormVisible(CHILD_COMMAND)) Close(CHILD_COMMAND);
        return 1;
    case 9:
    case 10:
    case 18: {
        const T_ChildForm form = APP_FormOfWindowNumber(number);
        if (!APP_ChildFormExists(form)) return 0;
        Close(form);
        return 1;
    }
    case 13: ShowGeneratorForm(0); return 0;
    case 14:
    case 15:
    case 16:
    case 17: {
        const T_ChildForm form = APP_FormOfWindowNumber(number);
        // An existing terminal is freed even when hidden, and closed first if it is visible.
        if (APP_ChildFormExists(form)) {
            if (APP_ChildFormVisible(form)) Close(form);
            Destroy(form);
        }
        ResetCurrentTerminal();
        return 1;
    }
    default: return 0;
    }
}

int GetWindowStateByNumber(int number)
{
    // Numbers 2, 11 and 12 report 0 even while visible, which keeps ActivateNextWindow from
    // stopping at them.
    if (number < 1 || number > APP_NUM_WINDOW_NUMBERS || number == 2 || number == 11 || number == 12) return 0;
    const T_ChildForm form = APP_FormOfWindowNumber(number);
    if (!APP_ChildFormVisible(form)) return 0;
    int state = APP_WINDOW_VISIBLE;
    if (IsActive(form)) {
        if (form != CHILD_WATCH) {
            state |= APP_WINDOW_ACTIVE;
        } else {
            // Numbers 3 and 4 are both visible while the watch window is open, so the current page
            // decides which of them is the active one.
            const std::string page = H(form).CurrentPage ? H(form).CurrentPage() : std::string();
            if (page == (number == 3 ? "TS_Grid" : "TS_Plotter")) state |= APP_WINDOW_ACTIVE;
        }
    }
    return state;
}

int ActivateNextWindow(int number)
{
    int n = number;
    // A number of 0 means to start from the active window; when none is active the search starts
    // from window 1.
    if (n == 0) {
        n = 1;
        for (int i = 0; i <= APP_NUM_WINDOW_NUMBERS; ++i) {
            if ((GetWindowStateByNumber(i) & APP_WINDOW_ACTIVE) != 0) {
                n = i;
                break;
            }
        }
    }
    int state = 0;
    // One try more than there are windows lets the search come round to where it began, so a
    // single visible window finds itself. Number 0 is part of the circle but has no state and is
    // passed over.
    for (int tries = 0; tries < APP_NUM_WINDOW_NUMBERS + 1; ++tries) {
        n = (n + 1) % (APP_NUM_WINDOW_NUMBERS + 1);
        state = GetWindowStateByNumber(n);
        if ((state & APP_WINDOW_VISIBLE) != 0) return ShowWindowByNumber(n, APP_SHOW_RESTORE | APP_SHOW_FOCUS);
    }
    return state;
}

void SaveWindowStates()
{
    if (T_MainWindow* main = APP_MainWindow()) SaveMainWindowLayout(*main);
    static constexpr T_ChildForm kOrder[] = {
        CHILD_CIRCUIT,     CHILD_CONFIG_DIALOG, CHILD_INPUT_MONITOR, CHILD_OUTPUT_MONITOR,
        CHILD_GENERATOR,   CHILD_FILTER_CONTROL, CHILD_TERMINAL1,    T_ChildForm(CHILD_TERMINAL1 + 1),
        T_ChildForm(CHILD_TERMINAL1 + 2), CHILD_TERMINAL4, CHILD_COMMAND, CHILD_TD_SCOPE,
        CHILD_SECOND_SPECTROGRAM, CHILD_PERIODIC_ACTIONS, CHILD_PLAYLIST, CHILD_HTTP_SERVER, CHILD_DEBUG,
    };
    for (T_ChildForm form : kOrder) {
        // The configuration dialog and the debug window keep their place only, not whether they
        // were open.
        if (form == CHILD_CONFIG_DIALOG || form == CHILD_DEBUG) {
            T_WindowPosition* position = APP_ChildFormPosition(form);
            if (APP_ChildFormExists(form) && H(form).SavePosition) {
                // The hook gets the whole structure and may change Visible, so the old value is
                // held and put back. The position needs no null test, as both forms have a case in
                // APP_ChildFormPosition.
                const int32_t visible = position->Visible;
                H(form).SavePosition(position);
                position->Visible = visible;
            }
            continue;
        }
        SavePosition(form);
    }
}

void RestoreWindowStates()
{
    // number, form, and whether "open" also takes the stored placement.
    const auto openOrClose = [](int number, T_ChildForm form) {
        // Exactly 1 opens and 0 closes; any other value, such as -1, leaves the window as it is.
        // The form must have a stored placement, since the pointer is used unchecked.
        const int32_t v = APP_ChildFormPosition(form)->Visible;
        if (v == 1) {
            ShowWindowByNumber(number, APP_SHOW_RESTORE);
            RestorePosition(form);
        } else if (v == 0) {
            CloseWindowByNumber(number);
        }
    };
    openOrClose(5, CHILD_CIRCUIT);
    // The watch window has two numbers but one form, so it is handled once, through number 4. Here
    // any positive value opens it, not just 1.
    const int32_t watch = APP_ChildFormPosition(CHILD_WATCH)->Visible;
    if (watch > 0) {
        ShowWindowByNumber(4, APP_SHOW_RESTORE);
        RestorePosition(CHILD_WATCH);
    } else if (watch == 0) {
        CloseWindowByNumber(4);
    }
    for (const auto& [number, form] : {std::pair{11, CHILD_INPUT_MONITOR}, std::pair{12, CHILD_OUTPUT_MONITOR}}) {
        // For the two monitors any nonzero value opens, negative ones included, so openOrClose
        // would not do the same.
        if (APP_ChildFormPosition(form)->Visible != 0) {
            ShowWindowByNumber(number, APP_SHOW_RESTORE);
            RestorePosition(form);
        } else {
            CloseWindowByNumber(number);
        }
    }
    openOrClose(13, CHILD_GENERATOR);
    openOrClose(6, CHILD_FILTER_CONTROL);
    for (int channel = 0; channel < CFG_NUM_TERMINAL_WINDOWS; ++channel) {
        openOrClose(14 + channel, T_ChildForm(CHILD_TERMINAL1 + channel));
    }
    openOrClose(8, CHILD_COMMAND);
    openOrClose(7, CHILD_TD_SCOPE);
    openOrClose(2, CHILD_SECOND_SPECTROGRAM);
    openOrClose(9, CHILD_PERIODIC_ACTIONS);
    // The playlist is opened when it was open before, but never closed here.
    if (APP_ChildFormPosition(CHILD_PLAYLIST)->Visible == 1) {
        ShowWindowByNumber(10, 0);
        RestorePosition(CHILD_PLAYLIST);
    }
    openOrClose(18, CHILD_HTTP_SERVER);
    // The decoder is not opened at this point; it just takes its place if it exists already.
    RestorePosition(CHILD_TIME_SIGNAL_DECODER);
}

void APP_DestroyChildForm(T_ChildForm form)
{
    Destroy(form);
}

void FreeClosedChildForms()
{
    // Frees forms that exist but are hidden; a visible one is left alone.
    const auto freeHidden = [](T_ChildForm form) {
        if (APP_ChildFormExists(form) && !APP_ChildFormVisible(form)) Destroy(form);
    };
    freeHidden(CHILD_CONFIG_DIALOG);
    freeHidden(CHILD_GENERATOR);
    for (int channel = 0; channel < CFG_NUM_TERMINAL_WINDOWS; ++channel) {
        // The terminal of a channel that runs is kept while hidden.
        if (DigiModeSettings[channel].Active <= 0) freeHidden(T_ChildForm(CHILD_TERMINAL1 + channel));
    }
    // Must follow the loop, which may have freed the terminal that CurrentTerminal stood for.
    ResetCurrentTerminal();
    for (T_ChildForm form : {CHILD_SR_CALIBRATOR, CHILD_HUM_FILTER, CHILD_HTTP_SERVER, CHILD_GPS_RECEIVER,
                             CHILD_AUDIO_IO_DLL, CHILD_SDR_IQ_PANEL, CHILD_PERSEUS_PANEL}) {
        freeHidden(form);
    }
}

int ShowConfigDialog(int analyser, int channel)
{
    if (!Ensure(CHILD_CONFIG_DIALOG)) return 0;
    // The channel is set before the dialog is shown, so it comes up with the right one. The hook
    // is optional.
    if (H(CHILD_CONFIG_DIALOG).SetEditedChannel) H(CHILD_CONFIG_DIALOG).SetEditedChannel(analyser, channel);
    Run(H(CHILD_CONFIG_DIALOG).Show);
    return APP_ChildFormVisible(CHILD_CONFIG_DIALOG) ? 1 : 0;
}

int ShowConfigDialogPage(int analyser, int channel, const char* page, const char* subPage)
{
    if (ShowConfigDialog(analyser, channel) == 0) return 0;
    ShowPage(CHILD_CONFIG_DIALOG, page, subPage);
    return 1;
}

bool ShowGeneratorForm(int flags)
{
    // Bit 0 chooses between opening and closing. When it is clear the form is closed and also
    // freed, and the result is false, so false alone doesn't mean a failure.
    if ((flags & 1) == 0) {
        if (APP_ChildFormExists(CHILD_GENERATOR)) {
            Close(CHILD_GENERATOR);
            Destroy(CHILD_GENERATOR);
        }
        return false;
    }
    if (!Ensure(CHILD_GENERATOR)) return false;
    Run(H(CHILD_GENERATOR).Show);
    return APP_ChildFormVisible(CHILD_GENERATOR);
}

namespace {

// Makes the form if needed and shows it; true only when it is visible afterwards, so a form that
// was made but did not appear gives false.
bool ShowOnDemand(T_ChildForm form)
{
    if (!Ensure(form)) return false;
    Run(H(form).Show);
    return APP_ChildFormVisible(form);
}

}  // namespace

bool ShowPeriodicActionForm()
{
    return ShowOnDemand(CHILD_PERIODIC_ACTIONS);
}

bool ShowPeriodicActionPage(const char* page)
{
    if (!ShowPeriodicActionForm()) return false;
    ShowPage(CHILD_PERIODIC_ACTIONS, page);
    return true;
}

bool ShowSRCalibForm()
{
    return ShowOnDemand(CHILD_SR_CALIBRATOR);
}

bool ShowHumCtrlForm()
{
    return ShowOnDemand(CHILD_HUM_FILTER);
}

bool ShowHttpServerForm()
{
    if (!ShowOnDemand(CHILD_HTTP_SERVER)) return false;
    RestorePosition(CHILD_HTTP_SERVER);
    // Asked again, since the placement is restored after showing and the answer should describe
    // the final state.
    return APP_ChildFormVisible(CHILD_HTTP_SERVER);
}

bool ShowGPSReceiverForm()
{
    return ShowOnDemand(CHILD_GPS_RECEIVER);
}

bool ShowStreamOutputForm()
{
    return ShowOnDemand(CHILD_STREAM_OUTPUT);
}

bool ShowStreamServerForm()
{
    return ShowOnDemand(CHILD_STREAM_SERVER);
}

int ShowDCF77Form()
{
    // The result is dropped on purpose: it is enough that the decoder exists, visible or not.
    ShowOnDemand(CHILD_TIME_SIGNAL_DECODER);
    return APP_ChildFormExists(CHILD_TIME_SIGNAL_DECODER) ? 1 : 0;
}

void CloseDCF77Form()
{
    if (!APP_ChildFormExists(CHILD_TIME_SIGNAL_DECODER)) return;
    Close(CHILD_TIME_SIGNAL_DECODER);
    Destroy(CHILD_TIME_SIGNAL_DECODER);
}

void ShowOrCloseDCF77Form()
{
    if (UConfig.DCF77Active > 0) {
        ShowDCF77Form();
    } else {
        CloseDCF77Form();
    }
}

int ShowExportForm(int flag)
{
    // A form that exists but did not become visible still counts as success; 0 means that it could
    // not be made.
    if (!ShowOnDemand(CHILD_EXPORT) && !APP_ChildFormExists(CHILD_EXPORT)) return 0;
    if (flag == 0) ShowPage(CHILD_EXPORT, "TS_FileContents");
    return 1;
}

int ShowTerminalForm(int channel, int flags)
{
    if (channel < 0 || channel >= CFG_NUM_TERMINAL_WINDOWS) return 0;
    const T_ChildForm form = T_ChildForm(CHILD_TERMINAL1 + channel);
    if (APP_ChildFormExists(form)) {
        // A terminal that exists is shown only when one of the two flags is given. Without them
        // the call merely makes it the current terminal, while a new one is shown whatever the
        // flags say.
        if ((flags & (APP_SHOW_RESTORE | APP_SHOW_FOCUS)) != 0) Show(form, flags);
    } else {
        if (!Ensure(form)) return 0;
        Run(H(form).Show);
    }
    CurrentTerminal = channel;
    return 1;
}

int ShowTerminalConfigPage(int channel, int page)
{
    if (channel < 0 || channel >= CFG_NUM_TERMINAL_WINDOWS) return 0;
    const T_ChildForm form = T_ChildForm(CHILD_TERMINAL1 + channel);
    // Unlike ShowTerminalForm, this doesn't make a missing terminal.
    if (!APP_ChildFormExists(form)) return 0;
    // The ShowPage hook takes text, so the number is handed over as its digits: page 2 becomes
    // "2".
    ShowPage(form, std::to_string(page).c_str());
    return 1;
}

int ShowInputDeviceControlPanel(int page)
{
    // The configured input device decides what opens: one of the two receiver panels, a library's
    // own panel, or a page of the configuration dialog when the device has none.
    const int32_t kind = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver);
    if (kind == CFG_INPUT_PERSEUS || kind == CFG_INPUT_SDR_IQ) {
        const T_ChildForm form = kind == CFG_INPUT_PERSEUS ? CHILD_PERSEUS_PANEL : CHILD_SDR_IQ_PANEL;
        if (!ShowOnDemand(form)) return 0;
        const char* first = kind == CFG_INPUT_PERSEUS ? "VFO" : "main";
        // Page 0 is the panel's first page, which has a different name in each panel, and 1 is
        // "cfg". With any other number the panel keeps the page it shows.
        if (page == 0 || page == 1) ShowPage(form, page == 0 ? first : "cfg");
        return 1;
    }
    // A library device (an ExtIO receiver's driver): its own panel, through the sound device.
    if (kind == CFG_INPUT_DLL) return AIO_DllShowControlPanel(true) ? 1 : 0;
    return ShowConfigDialogPage(0, 0, "TS_TrxControl");
}

bool ShowAudioIODLLControlForm(int /*mode*/)
{
    // Both receiver panels are freed before the library's form opens, so they are gone even if
    // that form can't be made.
    Destroy(CHILD_SDR_IQ_PANEL);
    Destroy(CHILD_PERSEUS_PANEL);
    return ShowOnDemand(CHILD_AUDIO_IO_DLL);
}

void ShowStartupChildWindows()
{
    // With flags of 0 the windows are shown without asking for the focus.
    if (UConfig.SecondSpectrogram.Visible == 1) ShowWindowByNumber(2, 0);
    if (UConfig.TDScopeWindow.Visible == 1) ShowWindowByNumber(7, 0);
    if (UConfig.DCF77Form.Visible == 1) ShowDCF77Form();
}

void CloseChildForms()
{
    // These four are closed but not freed, unlike the forms in the second loop.
    for (T_ChildForm form : {CHILD_INPUT_MONITOR, CHILD_OUTPUT_MONITOR, CHILD_FILTER_CONTROL, CHILD_DEBUG}) {
        if (APP_ChildFormVisible(form)) Close(form);
    }
    ShowGeneratorForm(0);
    for (T_ChildForm form : {CHILD_STREAM_OUTPUT, CHILD_STREAM_SERVER, CHILD_CIRCUIT, CHILD_TERMINAL1,
                             T_ChildForm(CHILD_TERMINAL1 + 1), T_ChildForm(CHILD_TERMINAL1 + 2), CHILD_TERMINAL4}) {
        if (APP_ChildFormVisible(form)) Close(form);
        // Outside the test above, so that hidden forms are freed too. ResetCurrentTerminal follows
        // once all four terminals have been dealt with.
        Destroy(form);
    }
    ResetCurrentTerminal();
}

void CloseTimeSignalDecoderAndExport()
{
    CloseDCF77Form();
    // The export form is closed only when visible but freed either way, while CloseDCF77Form
    // closes the decoder whenever it exists.
    if (APP_ChildFormVisible(CHILD_EXPORT)) Close(CHILD_EXPORT);
    Destroy(CHILD_EXPORT);
}
