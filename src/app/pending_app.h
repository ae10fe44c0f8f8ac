// Stand-ins for what the main window and its start-up decide until they exist: the data-files
// directory, the running instance's record, the command-line file count, the latest spectra,
// the analysers' scale offsets, the conditional actions' one-shot events, the termination
// request, the settings caption and the shut-down progress display.
#pragma once

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include <cstdint>
#include <mutex>
#include <string>

#include "display/spectrum_record.h"
#include "util/debug_log.h"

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

// The running instance: its number and the desktop area that windows are kept within.
struct T_InstanceInfo {
    int32_t InstanceNr;  // 0..39
    // The union of all monitors' rectangles in screen pixels, right and bottom inclusive.
    int32_t DesktopLeft;
    int32_t DesktopRight;
    int32_t DesktopTop;
    int32_t DesktopBottom;
};

inline T_InstanceInfo InstanceInfo{0, 0, 1279, 0, 767};

// The number of audio files named on the command line.
inline int32_t CmdLineAudioFileCount = 0;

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

// The main window's file-analysis state: whether an audio file is open for analysis, the
// analysis input state (1 = analysing), the flag that the sound input comes from a file,
// stream or serial port, the input's own sample rate and the line interval (seconds) that the
// file analysis gives the waterfall.
inline bool AnalysisInputFileOpen = false;
inline int32_t AnalysisInputState = 0;
inline int32_t InputFromFileStreamOrSerial = 0;
inline double AnalysisInputSampleRate = 0.0;
inline double FileAnalysisLineInterval = 0.0;

// Set while the program closes; the display then takes no more status messages.
inline int32_t MainWindowClosing = 0;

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

// Drives the analysis of play-list entries (1 play, 2 stop, 10 playing?, 11 current index).
// Nothing can be played before the main window exists.
struct T_PLAYLIST;
inline int PlaylistCommand(T_PLAYLIST* /*list*/, int /*command*/, int /*value*/)
{
    return 0;
}

// The analysis of an audio file or stream (its state: 0 none; 1, 2 and above 3 analysis
// without an output device), the analysed file's rate and start time, and whether it was
// started with an arbitrary time stamp. No analysis input exists yet.
inline double AnalysisFileSampleRate = 0.0;
inline double AnalysisFileStartTime = 0.0;
inline int32_t AnalysisArbitraryTimeStamp = 0;

// Set while the main window closes the program.
inline int32_t InstanceClosing = 0;

// One line for the stream log that the main timer shows; there is no stream log window yet,
// so the line goes to the debug log.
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

// The splash window's texts; there is no splash window yet.
inline void SplashScreen_SetText(const char* /*headline*/, const char* /*text*/) {}

// The conditional actions' input-file-restarted flag; raised by the sound thread, served by
// the main timer.
inline int32_t InputFileRestartedFlag = 0;
