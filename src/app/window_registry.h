// The numbered child windows (1 the main window .. 18 the HTTP server window) and the forms
// made on demand: menus, the interpreter, the window-switching key and the saved layout address
// them by number. The core keeps the logic; the window layer installs, per form, what it can do
// with the form (a factory that makes it, and show, close, destroy, page and placement hooks).
// A form without a factory cannot be made in this version: its "show" does nothing and gives 0.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "config/config_store.h"

enum T_ChildForm : int {
    CHILD_MAIN_WINDOW,
    CHILD_SECOND_SPECTROGRAM,
    CHILD_WATCH,  // numbers 3 (page "TS_Grid") and 4 (page "TS_Plotter")
    CHILD_CIRCUIT,
    CHILD_FILTER_CONTROL,
    CHILD_TD_SCOPE,
    CHILD_COMMAND,
    CHILD_PERIODIC_ACTIONS,
    CHILD_PLAYLIST,
    CHILD_INPUT_MONITOR,
    CHILD_OUTPUT_MONITOR,
    CHILD_GENERATOR,
    CHILD_TERMINAL1,  // .. CHILD_TERMINAL1 + 3
    CHILD_TERMINAL4 = CHILD_TERMINAL1 + 3,
    CHILD_HTTP_SERVER,
    // Without a number.
    CHILD_CONFIG_DIALOG,
    CHILD_SR_CALIBRATOR,
    CHILD_HUM_FILTER,
    CHILD_TIME_SIGNAL_DECODER,
    CHILD_EXPORT,
    CHILD_GPS_RECEIVER,
    CHILD_AUDIO_IO_DLL,
    CHILD_SDR_IQ_PANEL,
    CHILD_PERSEUS_PANEL,
    CHILD_DEBUG,
    CHILD_STREAM_OUTPUT,
    CHILD_STREAM_SERVER,
    CHILD_NUM_FORMS
};

constexpr int APP_NUM_WINDOW_NUMBERS = 18;

// What the window layer can do with one form. Every hook may be empty.
struct T_ChildFormHooks {
    std::function<bool()> Create;  // the factory: makes the form; true when it exists then
    std::function<bool()> Exists;
    std::function<bool()> Visible;
    std::function<bool()> Active;     // the active window
    std::function<bool()> Minimized;
    std::function<void()> Show;       // the ordinary show
    std::function<void()> ShowNormal; // a minimised window back to its normal size
    std::function<void()> Focus;
    std::function<void()> Close;      // the ordinary close: hides it
    std::function<void()> Destroy;
    // Pages and controls by their names (the configuration dialog's "TS_FFT_Settings" with a
    // sub-page of its system pages, the watch window's "TS_Grid" and "TS_Plotter", ...).
    std::function<void(const std::string& page, const std::string& subPage)> ShowPage;
    std::function<std::string()> CurrentPage;
    std::function<void(const std::string& control)> FocusControl;
    // Drops down the list of a combo box by its name.
    std::function<void(const std::string& control)> DropDownControl;
    // The configuration dialog: the analyser (0 main, 1 second) and channel it edits.
    std::function<void(int analyser, int channel)> SetEditedChannel;
    // Placement and visibility into and from the form's record in the settings.
    std::function<void(T_WindowPosition* position)> SavePosition;
    std::function<void(const T_WindowPosition* position)> RestorePosition;
    // A form that can run as a modal set-up step (the calibrator): shows it modally and waits;
    // true when the user closed it with Ok.
    std::function<bool()> RunModal;
};

// Installs (or, with empty hooks, removes) a form's hooks.
void APP_SetChildFormHooks(T_ChildForm form, T_ChildFormHooks hooks);
const T_ChildFormHooks& APP_ChildFormHooks(T_ChildForm form);
// True when the form exists or can be made in this version.
bool APP_ChildFormAvailable(T_ChildForm form);
bool APP_ChildFormExists(T_ChildForm form);
bool APP_ChildFormVisible(T_ChildForm form);
// The form of a window number (3 and 4 both give the watch window), or CHILD_NUM_FORMS.
T_ChildForm APP_FormOfWindowNumber(int number);
// Closes and frees a form when it exists (the program's end).
void APP_DestroyChildForm(T_ChildForm form);
// The settings record of a form's placement, or null.
T_WindowPosition* APP_ChildFormPosition(T_ChildForm form);

// ShowWindowByNumber flags.
constexpr int APP_SHOW_RESTORE = 1;  // a minimised window back to normal size
constexpr int APP_SHOW_FOCUS = 2;

// Window state bits.
constexpr int APP_WINDOW_VISIBLE = 1;
constexpr int APP_WINDOW_ACTIVE = 2;

int ShowWindowByNumber(int number, int flags);
int CloseWindowByNumber(int number);
int GetWindowStateByNumber(int number);
// Switches to the next visible numbered window after `number` (0: after the active one).
int ActivateNextWindow(int number);
void SaveWindowStates();
void RestoreWindowStates();
void FreeClosedChildForms();

// The configuration dialog on an analyser (0 main, 1 second) and channel; 1 when it is visible.
int ShowConfigDialog(int analyser, int channel);
// ShowConfigDialog and, when it shows, one of its pages (and a sub-page of the system pages).
int ShowConfigDialogPage(int analyser, int channel, const char* page, const char* subPage = "");
// Bit 0 set: makes and shows the generator window; clear: closes and destroys it (false).
bool ShowGeneratorForm(int flags);
bool ShowPeriodicActionForm();
// The periodic-action window on one of its pages ("TS_Periodic", "TS_Schedule", ...).
bool ShowPeriodicActionPage(const char* page);
bool ShowSRCalibForm();
bool ShowHumCtrlForm();
bool ShowHttpServerForm();
bool ShowGPSReceiverForm();
bool ShowStreamOutputForm();
bool ShowStreamServerForm();
int ShowDCF77Form();
void CloseDCF77Form();
// The time-signal decoder window as its settings ask ([DCF77] Active): shown, or closed.
void ShowOrCloseDCF77Form();
// flag 0 selects the page "TS_FileContents".
int ShowExportForm(int flag);
// Channel 0..3; 1 when the terminal exists afterwards.
int ShowTerminalForm(int channel, int flags);
// The settings dialog of an existing terminal on a page (1 presets .. 6); 1 when there was one.
int ShowTerminalConfigPage(int channel, int page);
// Page 0 main, 1 options, other: as it is. The receiver's or plug-in's panel, else the
// configuration dialog on "TS_TrxControl".
int ShowInputDeviceControlPanel(int page);
bool ShowAudioIODLLControlForm(int mode);
// The digimode terminal made current last (0..3), or -1.
extern int32_t CurrentTerminal;

// At start-up: the second spectrogram, the time-domain scope and the time-signal decoder when
// they were open at the last exit.
void ShowStartupChildWindows();
// At shut-down: closes the monitor scopes, the FFT filter window, the generator, circuit, debug,
// terminal and stream windows; and the time-signal decoder with the export window.
void CloseChildForms();
void CloseTimeSignalDecoderAndExport();
