// The user configuration: the one record of everything the user sets, with its guard words,
// the window layout and its sections, the stream URL history, the user menu table and the
// order in which the user sections are loaded and saved.
#pragma once

#include <cstdint>

#include "config/analyser_settings.h"
#include "config/config_store.h"
#include "config/display_settings.h"
#include "platform/ini_file.h"

constexpr int32_t CFG_UCONFIG_GUARD_FIRST = 1234;
constexpr int32_t CFG_UCONFIG_GUARD_LAST = 4321;

constexpr int CFG_NUM_TERMINAL_WINDOWS = 4;
constexpr int CFG_URL_HISTORY_LENGTH = 10;
constexpr int CFG_NUM_USER_MENU_ENTRIES = 10;

// Colours of the monitor scopes after a reset (Windows colour values).
constexpr int32_t CFG_MONITOR_BACKGROUND_COLOR = 0;       // black
constexpr int32_t CFG_MONITOR_GRID_COLOR = 8421504;       // grey
constexpr int32_t CFG_MONITOR_CURVE_COLOR = 65280;        // green
constexpr int32_t CFG_MONITOR_CLIPPED_CURVE_COLOR = 255;  // red

// One digimode terminal window.
struct T_TerminalWindowConfig {
    T_WindowPosition Position;
    int32_t TuWidth;  // tuning pane, -1 = automatic
    int32_t TuHeight;
    int32_t TxHeight;  // transmit pane
    int32_t AutoLineBreak;
    char TxTextFilename[1024];  // text to send
    char RxTextFilename[1024];  // received text
};

// The input monitor scope (index 0) and the output monitor scope (index 1).
struct T_MonitorScopesConfig {
    T_WindowPosition Position[2];
    float XMagnify[2];
    float YMagnify[2];
    int32_t Trigger[2];
    int32_t Options[2];
    int32_t BackgndColor[2];
    int32_t GridColor[2];
    int32_t CurveColor[2];
    int32_t ClippedCurveColor[2];
};

// The groups marked "filled later" are settings whose sections are not part of this record
// yet; each keeps its place in the record's order.
struct T_UConfig {
    int32_t GuardFirst;  // CFG_UCONFIG_GUARD_FIRST

    // Filled later: [GENERAL] UseRelativePaths.
    T_WindowPosition MainWindow;  // [MAIN_WINDOW]
    // Filled later: [GENERAL] LockWindows, UseMousewheelToZoomOrScroll, EnableDDE.
    int32_t ShowWindowsInTaskBar;
    int32_t MinimizeToSystemTray;
    int32_t HideBorderAndMenus;

    // The stream group of [WEB_STREAMS]. Filled later: AnalysedStream, StreamFormat and
    // SaveURLHistory before the history; StreamOptions, OutputStreamReconnTime,
    // OutputStreamConfig, InputAudioLog, OutputAudioLog, AudioStreamServerPort,
    // AudioStreamServerProtocol, AudioStreamServerFormatAndCompression, DataTypeFlags and
    // SizeOfDataType after it.
    char URLHistory[CFG_URL_HISTORY_LENGTH][256];  // oldest first
    // Filled later: [GENERAL] FrequencyListFile.

    // The main window's control panel.
    int32_t BottomCtrls;
    int32_t LeftCtrls;       // 1 = control panel at the left side
    int32_t LeftCtrlWidth;   // pixels, -1 = automatic
    int32_t LeftCtrlVSplit;  // -1 = automatic
    int32_t ContrastSliderUsage;

    // Filled later: [GENERAL] group B (PlainFreqInputFields, FreqInputFieldsMinMax,
    // FreqInputFieldsNumDecimalPlaces, RigControlFlags, CATMonitorFlags).

    // Window layout.
    T_WindowPosition CircuitForm;
    T_WindowPosition GeneratorForm;
    int32_t FSliderMin;  // Hz, frequency range of the generator window's sliders
    int32_t FSliderMax;
    T_WindowPosition FilterControlForm;
    int32_t FFP_VSplit;
    int32_t FftEditSel;
    int32_t FftLogScale;
    double FftGraphFmin;  // Hz
    double FftGraphFmax;
    double FftGraphAmplMin;  // dB
    double FftGraphAmplMax;
    T_TerminalWindowConfig TerminalForm[CFG_NUM_TERMINAL_WINDOWS];
    T_WindowPosition ConfigWindow;  // [CONFIG_WINDOW]
    T_WindowPosition PaletteEditorForm;
    T_WindowPosition DebugForm;
    int32_t DebugFormActivePage;
    T_WindowPosition PeriodicActionForm;
    T_WindowPosition DCF77Form;
    // Filled later: the SDR panel's position, kept in [SDR] with the receiver settings.
    T_WindowPosition HttpServerWindow;  // [HTTP_SRV_WINDOW]
    int32_t HttpServerWindowActivePage;

    // Filled later: the watch window, its lists and plotter ([WatchWindow] and the
    // sections that follow it).

    T_WindowPosition SecondSpectrogram;
    int32_t SecondSpectrogramControlsVisible;
    // Filled later: the time-domain scope window's position, kept in [TDScope].
    T_WindowPosition CommandForm;
    int32_t VSplit1;
    char EditorFindText[256];
    T_MonitorScopesConfig MonitorScopes;  // [InputMonitor], [OutputMonitor]
    T_WindowPosition Playlist;

    // Filled later: the audio block ([GENERAL] DebugFlags; the user parts of [SOUNDCARD],
    // [AUDIO_VIA_IP], [AUDIO_FILE_IO]; [SDR], [SDR_IQ], [PERSEUS], [SR_CALIBRATOR],
    // [FO_CALIBRATOR]; [SOUND_THREAD]).
    // Filled later: the [CIRCUIT] trigger fields and [COUNTER_TIMER].
    // Filled later: the four black boxes, [CIRCUIT_BLACKBOX0] to [CIRCUIT_BLACKBOX3].

    T_AnalyserConfig Analyser[CFG_NUM_ANALYSERS];  // [FFT_INPUT], [FFT_OUTPUT] (+ "2")
    T_DisplayConfig Display[CFG_NUM_DISPLAYS];     // [DISPLAY], [DISPLAY2]

    // Filled later: [SPECTRUM_BUFFER], [SPECTRUM_REF], [TDScope] and [TDScope_Chn0..1].
    // Filled later: [WAVE_ANALYSIS], [WAVE_SAVE], [SpectrumPlayer], [DCF77], [PTT_VOX].
    // Filled later: the [CIRCUIT] monitors, gains and mixer, [SIGNAL_GENERATOR] and the
    // start flags of [SOUND_THREAD].
    // Filled later: the two FFT filters, [FILTER], [FILTER0], [FILTER1].
    // Filled later: [CAPTURE], [SCHEDULE], [SCHEDULE0..49], [CONDITIONAL_ACTIONS].
    // Filled later: [WatchListAndPlotter].
    // Filled later: [EXPORT_FORMAT], [EXPORT_ACTIONS], [EXPORT], the user part of
    // [GPS_RECEIVER], [INTERPRETER].

    // [ABOUT]: the name and description of the current settings (read and written by the
    // configuration store's user header).
    char MenuText[65];   // at most 63 characters
    char InfoText[263];  // at most 254 characters

    // Filled later: [FREQ_MARKERS].

    // Kept at an 8-byte boundary so that it is always the record's last-but-one word.
    alignas(8) int32_t GuardLast;  // CFG_UCONFIG_GUARD_LAST
    int32_t Reserved;
};

extern T_UConfig UConfig;

// One entry of the user-defined Quick Settings menu.
struct T_UserMenuEntry {
    char MenuText[65];   // at most 64 characters
    char InfoText[256];  // at most 255
    char Filename[256];  // the ".usr" settings file that the entry loads, at most 255
};

extern T_UserMenuEntry UserMenuTable[CFG_NUM_USER_MENU_ENTRIES];

// Zeroes the whole record and writes both guard words.
void CFG_ClearUserConfig();

// Checks the guard words of UConfig; when one was overwritten, reports "PANIC: Integrity
// check failed, module '<module>', line <line> !" in the error history. Returns 1 when
// both are intact, else 0.
int CheckIntegrity(char module, int line);

// Reads and writes the window-layout sections, [MAIN_WINDOW] to [Playlist].
void CFG_LoadWindowLayout(const CIniFile& ini);
void CFG_SaveWindowLayout(CIniFile& ini);

// Reads and writes the user sections from [SOUNDCARD] on, in their file order.
void CFG_LoadUserSections(const CIniFile& ini);
void CFG_SaveUserSections(CIniFile& ini);

// Completes and limits a window rectangle to the desktop work area (-9999 = not set).
// current: the window's present geometry (Left, Top, Width, Height), or null when there is
// no window; the caller moves and sizes the window to the result.
void CFG_ClampWindowRect(int32_t* left, int32_t* top, int32_t* width, int32_t* height,
                         const T_WindowPosition* current);
// Moves a point (a dialog's top-left corner) into the desktop work area.
void CFG_ClampPointToScreen(int32_t* x, int32_t* y);

// Adds a stream URL to the history unless it is there; a full history drops its oldest.
void CFG_AddToURLHistory(const char* url);
// Adds the built-in example stream URLs.
void CFG_AddDefaultURLsToHistory();

// Index 0..9 of the user menu entry whose MenuText equals the current settings' MenuText
// (ASCII case ignored); -1 when none.
int CFG_FindUserMenuEntry();

// The stereo pair (left + 256) when right is the node after left, else left.
int32_t CFG_CombineStereoNode(int32_t left, int32_t right);
