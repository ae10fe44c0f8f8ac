// Stand-ins for what the main window and its start-up decide until they exist: the data-files
// directory, the running instance's record, the latest spectra, the analysers' scale offsets,
// the conditional actions' one-shot events, the termination request, the settings caption,
// the shut-down progress display, the splash window, the captions, message boxes, the display
// state that the analysis input resets, the analysis driver, the main timer's interval, the
// sound thread's start, the stream log and the periodic-action window.
#pragma once

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "display/spectrum_record.h"
#include "util/debug_log.h"
#include "util/error_history.h"

// The data-files directory: the folder against which relative file names are resolved. The
// program never changes its current directory (it is shared by all threads), so names are
// joined to this folder instead.

// Any thread may ask for it, so it is kept under a lock and handed out as a copy.
struct T_DataFilesDirectory {
    std::mutex lock;
    std::string path;
};

inline T_DataFilesDirectory& APP_DataFilesDirectoryStorage()
{
    static T_DataFilesDirectory directory;
    return directory;
}

inline void APP_SetDataFilesDirectory(const std::string& directory)
{
    T_DataFilesDirectory& d = APP_DataFilesDirectoryStorage();
    const std::lock_guard<std::mutex> hold(d.lock);
    d.path = directory;
}

// The folder set by APP_SetDataFilesDirectory; until one is set, the current directory at the
// first call.
inline std::string APP_DataFilesDirectory()
{
    T_DataFilesDirectory& d = APP_DataFilesDirectoryStorage();
    const std::lock_guard<std::mutex> hold(d.lock);
    if (d.path.empty()) {
        char buffer[4096];
        d.path = getcwd(buffer, sizeof buffer) != nullptr ? buffer : ".";
    }
    return d.path;
}

// The running instance: its number, the desktop area that windows are kept within, whether
// the main window has been constructed or is closing, and the title from the command line.
struct T_InstanceInfo {
    int32_t InstanceNr;  // 0..39
    // The union of all monitors' rectangles in screen pixels, right and bottom inclusive.
    int32_t DesktopLeft;
    int32_t DesktopRight;
    int32_t DesktopTop;
    int32_t DesktopBottom;
    int32_t MainFormConstructed = 0;
    int32_t Closing = 0;
    char WindowTitle[256] = "";
};

inline T_InstanceInfo InstanceInfo{0, 0, 1279, 0, 767, 0, 0, ""};

// The latest complete spectrum of each analyser channel (analyser 0 channels 0..3, then
// analyser 1).
inline T_SPECTRUM* CurrentSpectra[8] = {};

// The scale offset (dB) that the main window keeps for each analyser (the display's user dB
// offset) and passes on into the spectra it makes.
inline double AnalyserScaleOffsets[2] = {0.0, 0.0};

// What the running conditional-action pass sees of its one-shot events (1 = happened since
// the previous pass), and the outcome of the line before the current one.
inline int32_t InitEventSeen = 0;
inline int32_t TerminatingEventSeen = 0;
inline int32_t ReplayStartedEventSeen = 0;
// The conditional actions' event that an analysis input was (re)started: raised when an input
// is opened and by the sound thread when a looped input file starts again.
inline std::atomic<int32_t> ReplayStartedEvent{0};
inline int32_t NewSpectrumEventSeen = 0;
inline int32_t NewStripEventSeen = 0;
inline int32_t ElseFlag = 0;
inline int32_t ContinuationFlag = 0;

// Set by the script's "terminate"; the main timer then closes the program.
inline int32_t MainWindowTerminateRequest = 0;

// The name of the loaded settings that the main window shows in its settings caption (at most
// 20 characters). Code outside the window sets the text and the request; the main timer shows
// the text and clears the request.
inline std::string MainWindowSettingsCaption;
inline int32_t MainWindowSettingsCaptionRequest = 0;

// Shows one shut-down step on the main window and the splash window; neither exists yet.
inline void ShowCloseProgress(const char* /*step*/) {}

// The main window's caption and the application's (task-bar) title as the command line and
// the interpreter set them, and whether a script has set the caption in this run (the
// command-line title then no longer overrides it).
inline std::string MainWindowCaption;
inline std::string ApplicationTitle;
inline int32_t CaptionSetByScript = 0;

// The splash window's texts (null keeps a text) and its hiding; there is no splash window yet.
inline void SplashScreen_SetText(const char* /*headline*/, const char* /*text*/) {}
inline void SplashScreen_Hide() {}

// Closes the main window (the shut-down runs from there); there is no main window yet, so the
// request is only recorded.
inline int32_t MainWindowCloseRequests = 0;
inline void CloseMainWindow()
{
    ++MainWindowCloseRequests;
}

// Shows or hides the main window's menus and border.
inline int32_t MainWindowMenusHidden = 0;
inline void ShowMenusAndBorder(bool show)
{
    MainWindowMenusHidden = show ? 0 : 1;
}

// A message box of the main window; without windows the text goes to the error history.
inline void APP_ShowMessageBox(const char* text, const char* caption)
{
    DEBUG_EnterErrorHistory(20, 0, -1.0, "%s: %s", caption != nullptr ? caption : "", text);
}

// The main window refreshes its frequency edit fields (it has none yet).
inline void UpdateFreqScaleControls() {}

// The spectrum history buffer that the main window opens at start-up; the waterfall reads its
// records back. Null until it exists.
class CSpectrumBuffer;
inline CSpectrumBuffer* MainSpectrumBuffer = nullptr;

// The main window's marker-frame shape over graph, scale or waterfall; there is no window yet.
struct T_MainFormDisplay;
struct T_MARKER_RANGE;
inline void ShowMarkerFrame(T_MainFormDisplay* /*mainForm*/, T_MARKER_RANGE* /*range*/,
                            int /*mode*/)
{
}

// The main window's display state that the analysis input resets: the analyser pause flag,
// the waterfall's time-scroll offset, the analysis driver's fill progress and the sample index
// at which the driver reads the main waterfall's next block from the file.
inline int32_t AnalyserPaused = 0;
inline int32_t TimeScrollOffset = 0;
inline int32_t AcquisitionPercent = 0;
inline uint64_t MainWaterfallReadIndex = 0;

// Restarts the averaging of the analysers' spectra (the analysis driver's).
inline void RestartAveraging() {}

// The analysis driver: makes spectra from the rings (mode 1: straight from the analysis input
// file). Not built yet: it makes none.
inline int RunSpectrumAnalysis(int /*mode*/, int /*maxSpectra*/)
{
    return 0;
}

// The main timer's interval in milliseconds (10 unless file analysis lowers it).
inline int32_t MainTimerIntervalMs = 10;

// Whether the running analysis was started with an arbitrary time stamp for its first sample
// (the "Start with arbitrary timestamp" command); the sound thread then keeps the clock out.
inline int32_t AnalysisArbitraryTimeStamp = 0;

// The sound thread's start (creates it when none exists) and the count of its loop exits that
// the status line has shown.
inline int32_t StartSoundThreadCalls = 0;
inline void StartSoundThread()
{
    ++StartSoundThreadCalls;
}
inline int32_t ShownThreadExitCount = 0;

// One line for the stream log that the main timer shows (any thread); there is no stream log
// yet, so the line goes to the debug log.
inline void QueueStreamLogMessage(int /*flags*/, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
inline void QueueStreamLogMessage(int /*flags*/, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    UTL_WriteLog("%s", text);
}

// The periodic-action window on one of its pages (0 periodic, 1 scheduled actions).
inline int32_t PeriodicActionFormPage = -1;
inline void ShowPeriodicActionForm(int page)
{
    PeriodicActionFormPage = page;
}
