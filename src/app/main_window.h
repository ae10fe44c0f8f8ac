// The main window's state as the core sees it: the members of TTelvoro that start-up, the main
// loop, the analysis driver, the waterfall update and the shut-down work on, the globals of the
// main unit, and the hooks through which the core acts on the window (captions, labels,
// repaints, closing). The window (app/ui/telvoro_form) owns one T_MainWindow and installs the
// hooks; tests drive the same functions without a window.
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>

#include "dsp/chunk_info.h"
#include "app/main_graph.h"
#include "app/compass_image.h"
#include "app/freq_scale_state.h"
#include "app/main_window_services.h"
#include "display/display_layout.h"
#include "dsp/spectrum_record.h"
#include "util/spectrum_event_log.h"

constexpr int APP_STARTUP_COUNTDOWN = 20;     // start-up phases 7..0 follow 20..8
constexpr int APP_TIMER_INTERVAL_MS = 10;     // the main timer
constexpr int APP_NUM_DISPLAY_REQUESTS = 19;  // DisplayUpdateRequests
constexpr int APP_NUM_MACRO_BUTTONS = 16;
constexpr int APP_NUM_CHANNELS = 4;  // analyser channels of the main analyser

// Status-message slots that the main loop writes.
constexpr int APP_SLOT_FILE_POSITION = 4;
constexpr int APP_SLOT_FILE_NAME = 5;
constexpr int APP_SLOT_LOGGED_SIZE = 6;
constexpr int APP_SLOT_LOGGED_NAME = 7;
constexpr int APP_SLOT_ANALYSER_PAUSED = 8;
constexpr int APP_SLOT_ACQUISITION = 10;
constexpr int APP_SLOT_NEXT_EVENT = 11;
constexpr int APP_SLOT_SOUND_THREAD = 12;
constexpr int APP_SLOT_SAVE_FAILURE = 13;

// The event log's file in the data-files directory.
constexpr const char* APP_EVENT_LOG_FILE = "SpecEventLog.txt";

// A frequency edit field of the main window as the core writes and reads it; the window shows
// what the core wrote after FreqControlsChanged, and copies the user's text and caret back.
struct T_FreqEdit {
    std::string Text;
    int32_t Caret = 0;       // character index the caret stands before
    int32_t Width = 120;     // the control's size in pixels, for the font
    int32_t Height = 22;
    int32_t FontHeight = 12;  // pixels
    int32_t Colour = 0;       // APP_FREQ_EDIT_...
};
constexpr int32_t APP_FREQ_EDIT_NORMAL = 0;
constexpr int32_t APP_FREQ_EDIT_TAKEN = 1;    // lime: the device took the frequency
constexpr int32_t APP_FREQ_EDIT_REFUSED = 2;  // light red (255, 191, 191)

// A file dialog as the File menu asks for one; the window fills in the chosen name.
struct T_FileDialogRequest {
    std::string Title;
    std::string InitialDirectory;
    std::string DefaultExtension;  // without the dot
    std::string FileName;          // proposed; the chosen one on return
    std::string Filter;            // "User Profiles (*.usr)|*.USR|INI Files (*.ini)|*.INI"
    bool MustExist = false;        // open dialogs: the file must exist
    int HelpContext = 0;
};

// What the core asks of the window. Every hook may be empty (no window: nothing happens).
struct T_MainWindowHooks {
    std::function<void()> Repaint;                     // repaint the whole window now
    std::function<void(const std::string&)> SetCaption;
    std::function<void(const std::string&)> SetStatusLine;  // ProgressButton's caption
    std::function<void(const std::string&)> SetTimeNowLabel;   // Lab_TimeNow
    std::function<void(const std::string&)> SetTimeViewLabel;  // Lab_TimeView
    std::function<void(const std::string&)> SetMacroButtonCaption0;  // Btn_Macro1
    std::function<void()> ClearMacroButtonCaptions;
    std::function<void()> Close;        // close the main window (runs the shut-down)
    std::function<void()> Beep;         // the system's default beep
    std::function<void()> FormResize;
    // Places graph, scale and waterfall inside Grp_Spectra as the display arranged them.
    std::function<void()> PlaceSpectrumImages;
    std::function<void(bool)> ShowMenusAndBorder;
    std::function<void()> ImagesChanged;  // the core drew into its bitmaps
    // A question with Yes, No and Cancel; returns 1 for Yes, 4 for No, 2 otherwise.
    std::function<int(const char* caption, const char* text)> AskYesNoCancel;
    // The window's place (the corner of its frame) and size (of its client area), as the windowing
    // system takes them back; of its normal state while it is maximised or minimised.
    std::function<void(int32_t* left, int32_t* top, int32_t* width, int32_t* height)> GetWindowRect;
    std::function<void(int32_t left, int32_t top, int32_t width, int32_t height)> SetWindowRect;
    // The sizes of Img_SpectrumPlot and Img_Waterfall in pixels.
    std::function<void(int* width, int* height)> GetWaterfallSize;
    std::function<void(int* width, int* height)> GetGraphSize;
    // True while the main window is the active window (hot keys are then the window's).
    std::function<bool()> IsActiveWindow;
    // A message box with an OK button.
    std::function<void(const char* caption, const char* text)> MessageBox;
    // The recorder's icon (an index of the image list, -1 = unchanged) and hint.
    std::function<void(int image, const char* hint)> ShowRecorderIcon;
    std::function<void(const std::string&)> SetColorGroupCaption;  // Grp_Color
    std::function<void()> UpdateTimeScrollBar;                       // TBR_Time
    std::function<bool()> IsBottomPanelVisible;                      // BottomControls
    // Hides MovingCursorText when the mouse is outside Grp_Spectra.
    std::function<void()> HideMovingCursorTextOutside;
    std::function<void()> HideMovingCursorText;
    // Refreshes the play-list window's caption and list while it is visible.
    std::function<void()> RefreshPlayListWindow;
    // Shows the about box modally, unless one is shown already.
    std::function<void()> ShowAboutBox;
    // Open and save dialogs; false when cancelled. A save dialog asks before it replaces a file.
    std::function<bool(T_FileDialogRequest& request)> OpenDialog;
    std::function<bool(T_FileDialogRequest& request)> SaveDialog;
    // The window procedure's parts: installed at start-up phase 6; a macro button given the
    // focus; the info text in the menu bar's corner; the notification-area icon; hiding and
    // restoring the main window.
    std::function<void()> InstallWindowProcedure;
    std::function<void(int button)> FocusMacroButton;
    std::function<void(const std::string&)> ShowCaptionInfo;
    std::function<void(bool show)> ShowTrayIcon;
    std::function<void()> HideMainWindow;
    std::function<void()> RestoreMainWindow;
    // Hides the bottom control bar (the spectrum area is laid out again).
    std::function<void()> HideBottomPanel;
    // Shows a page of the control panel PC_Controls by its name ("TS_Freq", "TS_Compass").
    std::function<void(const std::string& page)> ShowControlPage;
    // The frequency fields, their labels or the "Freq" page's caption changed.
    std::function<void()> FreqControlsChanged;
    // The left control panel (with its splitter) and the bottom control bar shown or hidden, the
    // left panel's visibility, and the overview's zoom buttons' enabled states.
    std::function<void(bool show)> ShowLeftControls;
    std::function<bool()> IsLeftControlsVisible;
    std::function<void(bool show)> ShowBottomPanel;
    std::function<void(bool zoomIn, bool zoomOut)> EnableOverviewZoomButtons;
    // The colour controls (ColourControls) changed.
    std::function<void()> ColourControlsChanged;
    // The cursor box, the text beside the pointer or the marker shape (PointerView) changed.
    std::function<void()> PointerControlsChanged;
    // Pnl_Controls is shown; the marker-frame popup opens at the pointer.
    std::function<bool()> IsControlPanelVisible;
    std::function<void()> PopupMarkerFrame;
    std::function<void()> CompassImageChanged;  // Img_CDF_Compass's bitmap was redrawn
};

// The clock of the main loop: UTC Unix seconds and a performance counter with its frequency.
// Tests replace both to run the loop tick by tick.
struct T_MainClock {
    std::function<double()> NowUtc;
    std::function<int64_t()> Counter;
    int64_t CounterFrequency = 1000000000;
};

// A displayed range remembered before a zoom into a marked range.
constexpr int APP_ZOOM_HISTORY_SIZE = 4;
struct T_ZoomHistoryEntry {
    double FreqMin, FreqMax;  // Hz, the first display channel
    double AmplMin, AmplMax;  // display section 0
};

struct T_MainWindow {
    T_MainWindow() = default;
    T_MainWindow(const T_MainWindow&) = delete;
    T_MainWindow& operator=(const T_MainWindow&) = delete;
    // The display's record points at this window's bitmaps once it is linked: whichever way the
    // window goes (a closed form, a test's local window), the links go with it.
    ~T_MainWindow();

    T_MainWindowHooks Hooks;
    T_MainClock Clock;

    // Start-up and main loop.
    int32_t InitCountdown = APP_STARTUP_COUNTDOWN;
    double TimeNowUtc = 0.0;
    int32_t HotKeyLatch[APP_NUM_MACRO_BUTTONS] = {};
    int32_t ResizePending = 0;
    int32_t CaptionRestoreTime_ms = 0;
    std::string SavedCaption;
    int32_t LastGpsUpdateCount = 0;
    int32_t ShownEventSeconds = -1;
    int32_t ShownRecorderState = -1;
    int32_t LastInputRate = 0;
    int32_t AnalyserCrc = 0;
    int32_t DisplayCrc = 0;
    int32_t RateSnapshot = 0;
    int32_t DivisorSnapshot = 0;
    // What the audio chain was last set up for, and the analyser and display checksum that
    // AdaptConfig last applied (0: the first call always applies).
    int32_t InputDeviceTypeSnapshot = 0;
    int32_t ChunkSizeSnapshot = 0;
    int32_t AdaptConfigChecksum = 0;
    int32_t LastRigVfoCount = 0;
    int32_t RigScopeReadIndex = -2;  // read position (-2: start at the newest) in the rig control's ring of scope spectra
    double PreviewRequestTime = -1.0;
    int32_t FreqScaleClickCountdown = 0;
    int32_t ExitWithoutSaving = 0;
    // The exit was asked for without the user at the window (the command line's "quit", a
    // termination signal): it is not confirmed first.
    int32_t ExitWithoutAsking = 0;
    // A termination signal asked for the close: the program must end by itself, so nothing on
    // the way out may wait for a click.
    int32_t ClosingOnSignal = 0;
    int32_t SelectedDisplaySection = 0;
    int32_t GraphHoldTimeMs = 0;

    // The settings profile last loaded or saved through the File menu or the recent list, and
    // the nesting of settings loads (the main loop's automatic adaption waits meanwhile).
    std::string LastSettingsFile;
    int32_t SettingsLoadNesting = 0;

    // Where the mouse was when a display popup opened, and how often an undefined user entry
    // of the popups was shown.
    double ClickFreq = 0.0;     // Hz
    double ClickTime = 0.0;     // Unix seconds of the waterfall line
    double ClickAzimuth = 0.0;  // degrees
    int32_t PlaceholderShowCount = 0;

    // The "Freq" page of the control panel.
    T_FreqEdit Ed_VFO;
    T_FreqEdit Ed_DispFc;
    T_FreqEdit Ed_DispSpan;
    std::string Lab_fc_or_f1 = "fc";
    std::string Lab_sp_or_f2 = "sp";
    std::string TS_FreqCaption = "Freq";

    // Bookkeeping of the loop's steps.
    int64_t LastUtcSecond = -1;        // the whole UTC second of the time label
    int32_t ConditionalActionsMs = 0;  // accumulator of the conditional actions' period
    int32_t ShownSection = -1;         // the section whose colour controls are shown
    int32_t ShownAcquisition = -2;     // AcquisitionPercent as last shown
    int64_t ShownFileSeconds = -1;     // position of the analysed file as last shown
    int64_t ShownLoggedKb = -1;        // size of the recording as last shown
    int32_t LastBufferCapacity = -1;
    int32_t LastStartDigitalFilter = -1;
    int32_t LastDigitalFilterBypass = -1;
    double LastDigimodeFrequency[4] = {};
    double LastCalibratedInputRate = 0.0;
    int32_t FlushSubCounter = 0;       // optional passes, 0..79
    int32_t FlushCounter = 0;          // periodic buffer-file flushes
    int32_t OverloadQuestionOpen = 0;
    int32_t RateQuestionAsked = 0;
    std::string StatusLine;  // what ProgressButton shows
    int32_t StatusTextWidth = 80;  // characters of the status line
    int32_t StatusShownSlot = 0;        // the slot the rotation showed last
    int32_t CpuUsagePercent = 0;
    int32_t SaveFailuresAtStart = 0;  // failed saves reported before this window started
    int32_t SaveFailuresShown = 0;    // failed saves shown to the user so far
    std::string Caption;     // the window caption

    // Start-up.
    std::string MachineConfigFile = "MCONFIG.INI";
    std::string UserConfigFile = "SETTINGS.INI";
    std::string CommandLineUserConfigFile;  // u= or a .usr argument
    int32_t StoredGraphHeight = 0;
    int32_t StoredScaleHeight = 0;
    int32_t StoredWaterfallHeight = 0;
    int32_t FormCreated = 0;
    int32_t FormClosed = 0;

    // Analysis: the analysers keep their own state (analysis/analyser.h); the window keeps when
    // it last drew the graph, and its place in the main analyser's feed (the lines it took to
    // draw, and those it skipped).
    double LastGraphTime = 0.0;
    // The graph waits for its turn while the waterfall takes every new line: what it shows (Unix
    // seconds of its spectrum), and the channels of the analyser's last pass.
    double GraphSpectrumTime = 0.0;
    int32_t GraphChannels = 1;
    T_SpectrumFeedReader GraphFeed{0, 0, 0};

    // Waterfall.
    // The two off-screen bitmaps; MainFormDisplay.CurrentWaterfallBitmap tells which is shown.
    QImage WaterfallBitmaps[2];
    QImage WaterfallImage;     // Img_Waterfall's bitmap
    QImage SpectrumPlotImage;  // Img_SpectrumPlot's bitmap
    QImage TimescaleImage;     // Img_Timescale's bitmap
    QImage FreqScaleImage;     // Img_FreqScale1's bitmap
    QImage ColorLegendImage;   // Img_ColorLegend's bitmap
    int32_t RedrawLinesPerCall = 10;
    uint64_t LastDrawnBufferIndex = 0;
    int32_t LastDrawnLine = 0;
    double LastUserDbOffsetTime = -1e300;

    // A drag on the buffer overview (of the overview itself, or of its view marker: then the
    // marker's right edge lies TimeScaleMarkerGrab pixels right of the mouse), and its zoom
    // buttons' enabled states.
    bool TimeScaleDragging = false;
    bool TimeScaleDraggingMarker = false;
    int32_t TimeScaleLastX = 0;
    int32_t TimeScaleMarkerGrab = 0;
    bool OverviewZoomInEnabled = true;
    bool OverviewZoomOutEnabled = false;
    // The ranges that zooms into a marked range left, the newest at ZoomHistoryCount - 1.
    T_ZoomHistoryEntry ZoomHistory[APP_ZOOM_HISTORY_SIZE] = {};
    int ZoomHistoryCount = 0;
    // The frame that shows the replayed range on the waterfall while the player plays.
    T_MARKER_RANGE ReplayMarkerRange{};
    // A press on the frequency scale.
    T_FreqScaleMouse FreqScale;

    // Img_CDF_Compass on the "RDF" page.
    T_CompassImage Compass;
};

// Globals of the main unit.
extern int32_t MainLoopCycle;
extern int32_t TimerCallCount;
extern uint8_t MainLoopActive;
extern int32_t GuiBusyCount;
extern CSpecEventLog SpecEventLog;

// Points the display's record of the main window (MainFormDisplay) at this window's bitmaps.
void APP_LinkDisplay(T_MainWindow& form);
// The window is going away: the display's record and InstanceInfo no longer point at it.
void APP_ForgetMainWindow(T_MainWindow& form);

// Raises GuiBusyCount by one; lowers it, never below 0.
void APP_RaiseGuiBusy();
void APP_LowerGuiBusy();

// The main window while one exists (InstanceInfo.MainWindow), else null.
T_MainWindow* APP_MainWindow();
// Shows the text in the main window's status line.
void APP_SetStatusLine(T_MainWindow& form, const std::string& text);

// The main window's clock, as T_MainClock gives it.
double APP_NowUtc(const T_MainWindow& form);
int64_t APP_Counter(const T_MainWindow& form);
