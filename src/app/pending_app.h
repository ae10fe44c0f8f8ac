// Stand-ins for what parts of the main window that are not built yet decide: the command-line
// file count, the analysers' scale offsets, the conditional actions' one-shot events, the termination
// request, the settings caption, and the parts of the main window not built yet.
#pragma once

#include <cstdint>
#include <string>

#include "config/user_config.h"

#include "display/spectrum_record.h"

// The number of audio files named on the command line.
inline int32_t CmdLineAudioFileCount = 0;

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


// ===================== Parts of the main window that are not built yet =====================
// The main loop, start-up and shut-down call these in their places.

struct T_MainWindow;

// --- Command line (the parser and its pending requests) ---
constexpr int APP_CMDLINE_SLOTS = 8;
inline char CmdLineCommands[APP_CMDLINE_SLOTS][384] = {};  // queued interpreter commands
inline int32_t CmdLineCommandCount = 0;
inline int32_t CmdLineWaitPending = 0;   // "wait": the parse continues later
inline int32_t CmdLineQuitPending = 0;   // "quit": close when the analysed input has ended
inline int32_t CmdLineNoMenuRequest = 0;

// --- Analysis input from files and streams ---
inline bool IsAnalysingWithoutSoundThread()
{
    return false;
}
inline bool IsFileAnalysisPaused()
{
    return false;
}
inline void AnalyseWithoutSoundThread(T_MainWindow& /*form*/, int /*mode*/) {}
inline bool OpenAnalysisInput(T_MainWindow& /*form*/, int /*mode*/, bool /*playback*/)
{
    return false;
}
// A file, stream or serial-port input is analysed and has not ended.
inline bool IsAnalysisInputRunning()
{
    return false;
}
inline void ServeWebStreamRequests(T_MainWindow& /*form*/) {}
// The end of an analysed file or stream, the play-list caption and the reconnect countdown.
inline void HandleAnalysisInputEnd(T_MainWindow& /*form*/) {}
// The analysed file's position (seconds) and name; false when no input file is open.
inline bool GetAnalysisInputPosition(double* /*seconds*/, std::string* /*name*/)
{
    return false;
}
inline void CloseAnalysisInput(const char* /*reason*/) {}

// --- Recording ---
inline bool IsRecorderOutputOpen()
{
    return false;
}
// The recording's size (kB) and name; false when no output file or stream is open.
inline bool GetRecordingSize(int64_t* /*kilobytes*/, std::string* /*name*/)
{
    return false;
}
inline void StopRecording() {}

// --- Window procedure, hot keys and macros ---
inline bool APP_IsHotKeyDown(int32_t /*hotKey*/)
{
    return false;
}
inline void RunMacroForKey(T_MainWindow& /*form*/, int32_t /*hotKey*/) {}
inline void RefreshMacroButtons(T_MainWindow& /*form*/) {}

// --- Conditional actions ---
inline void RunConditionalActions(T_MainWindow& /*form*/) {}
inline int32_t InitEvent = 0;
inline int32_t TerminatingEvent = 0;
inline int32_t NewSpectrumEvent = 0;
inline int32_t NewStripEvent = 0;
inline int32_t RecordingStartedEvent = 0;
inline int32_t RecordingStoppedEvent = 0;

// --- Configuration changes, transceiver scope, frequency fields ---
inline void AdaptConfig(T_MainWindow& /*form*/) {}
inline void ProcessRigScopeSpectra(T_MainWindow& /*form*/) {}
inline void FollowRadioVfo(T_MainWindow& /*form*/) {}
inline void UpdateFreqScaleControls(T_MainWindow& /*form*/, int /*section*/, int /*push*/) {}
inline void RedrawCompassImage(T_MainWindow& /*form*/) {}
inline void ApplyCursorTextColours(T_MainWindow& /*form*/) {}

// --- Display navigation, marker frames, palettes, cursors ---
inline int32_t AnalyserPaused = 0;
inline void JumpToRequestedTime(T_MainWindow& /*form*/) {}
inline void UpdateTimeScrollControls(T_MainWindow& /*form*/) {}
inline void ShowReplayMarkerFrame(T_MainWindow& /*form*/) {}
inline void ResetZoomHistory(T_MainWindow& /*form*/) {}
inline void UpdateFrequencyMarkers(T_MainWindow& /*form*/) {}
inline void RefreshPaletteControls(T_MainWindow& /*form*/) {}
inline void ApplyPaletteChange(T_MainWindow& /*form*/, int /*display*/) {}
inline void CountDownCursorReadout(T_MainWindow& /*form*/) {}

// --- Child windows ---
inline void FreeClosedChildForms(T_MainWindow& /*form*/) {}
inline void SaveWindowStates(T_MainWindow& /*form*/) {}
inline void RestoreChildWindows(T_MainWindow& /*form*/) {}

// --- Start-up phases ---
// Installs the window procedure, the application's message hook and the tray handler.
inline void InstallMessageHandlers(T_MainWindow& /*form*/) {}
// Shows the second spectrogram, the time-domain scope and the time-signal decoder when they
// were open at the last exit.
inline void ShowStartupChildWindows(T_MainWindow& /*form*/) {}
// Streams, the stream server and the play list's entry configured to start with the program.
inline void StartConfiguredStreams(T_MainWindow& /*form*/) {}

// --- Shut-down ---
// Set when a colour palette was edited; the shut-down saves the palette then.
inline int32_t PaletteModified = 0;
// Closes the monitor scopes, the FFT filter window, the stream windows, the generator, circuit,
// debug and terminal windows.
inline void CloseChildForms(T_MainWindow& /*form*/) {}
// Closes the time-signal decoder window and the export window when they exist.
inline void CloseTimeSignalDecoderAndExport() {}

// --- Marker frame ---
// True when a marked range on the waterfall is active and not being dragged.
inline bool MarkerFrameOnWaterfallActive()
{
    return false;
}

// --- Analysis of files without the sound thread, readout cursor ---
// Fills the rings from the analysed file up to the sample index; false when it cannot.
inline bool FillRingsFromFile(T_MainWindow& /*form*/, uint64_t /*upToIndex*/)
{
    return false;
}
// An analysed file, stream or serial port that has ended: the next play-list entry, a restart of
// the list, or the input closed.
inline void HandleAnalysedFileEnd(T_MainWindow& /*form*/) {}
inline void UpdateReadoutCursor(T_MainWindow& /*form*/, int /*mode*/) {}

// --- What the engine and the display read of the main window's file analysis ---
// Whether an audio file is open for analysis, the analysis input state (1 = analysing), the
// flag that the sound input comes from a file, stream or serial port, the input's own sample
// rate and the line interval (seconds) that the file analysis gives the waterfall.
inline bool AnalysisInputFileOpen = false;
inline int32_t AnalysisInputState = 0;
inline int32_t InputFromFileStreamOrSerial = 0;
inline double AnalysisInputSampleRate = 0.0;
inline double FileAnalysisLineInterval = 0.0;
// The analysed file's rate and start time, and whether it was started with an arbitrary time
// stamp.
inline double AnalysisFileSampleRate = 0.0;
inline double AnalysisFileStartTime = 0.0;
inline int32_t AnalysisArbitraryTimeStamp = 0;

// The frequency edit fields as the display refreshes them.
inline void UpdateFreqScaleControls() {}

// The marker-frame shape over graph, scale or waterfall.
struct T_MainFormDisplay;
struct T_MARKER_RANGE;
inline void ShowMarkerFrame(T_MainFormDisplay* /*mainForm*/, T_MARKER_RANGE* /*range*/, int /*mode*/) {}

// Drives the analysis of play-list entries (1 play, 2 stop, 10 playing?, 11 current index).
struct T_PLAYLIST;
inline int PlaylistCommand(T_PLAYLIST* /*list*/, int /*command*/, int /*value*/)
{
    return 0;
}

// The conditional actions' input-file-restarted flag; raised by the sound thread, served by
// the main timer.
inline int32_t InputFileRestartedFlag = 0;
