// The file menu's commands for analysing audio files and streams, the play-list command
// interface through which the play-list window and the main timer drive the analysis, the
// recorder's start and stop, the status line's click, and the preparation of the image save
// dialog. The window's menu items call these; the file dialogs come through the input-file
// chooser of the analysis input. Main thread only.
#pragma once

#include <string>

#include "media/play_list.h"

struct T_MainWindow;

// Commands of PlaylistCommand.
constexpr int PLAYLIST_CMD_PLAY = 1;
constexpr int PLAYLIST_CMD_STOP = 2;
constexpr int PLAYLIST_CMD_IS_PLAYING = 10;
constexpr int PLAYLIST_CMD_CURRENT_INDEX = 11;

// "Analyse audio file[s] (without DSP and playback)" (mode 1) and "... (with DSP, no
// playback)" (mode 2).
void AnalyseInputFiles(int mode);
// "Analyse and play file[s] (with DSP and playback)".
void AnalyseAndPlayWAV();
// "Analyse and play stream / URL": stops what runs and shows the web-stream window.
void AnalyseAndPlayURL();
// The play list's current entry as the analysis input: play mode 3 (ANALYSIS_MODE_PLAY) through
// the sound thread with playback, any other directly without it. False when it cannot be opened;
// a stream is opened on a worker and its analysis starts when the main timer has it (true
// meanwhile).
bool AnalysePlayListEntry(int playMode);
// Main timer: a direct analysis that stopped the running sound thread is over (its end, a stop,
// a failed open): the thread runs again, as "Start Sound Thread" starts it.
void ResumeSoundThreadAfterDirectAnalysis(T_MainWindow& form);
// "Show webstream control panel".
void ShowInputStreamPanel();
// "Stop file analysis".
void StopFileAnalysis();

// Play (1, value = the entry), stop (2), "is playing" (10), current index (11).
int PlaylistCommand(T_PLAYLIST* list, int command, int value);
// Main timer: the web-stream window's request, a connection to the configured stream or its end.
void ServiceWebStreamRequests();
// Start-up: the stream the settings name as input or ask to connect at start is requested, and
// the play list that was open at the last exit plays on at its current entry.
void StartConfiguredStreams(T_MainWindow& form);

// Opens the recorder's output (the name may hold date and time tags). 1 when recording.
int StartRecording(const char* fileNamePattern, int openMode);
// Closes it; always 1.
int StopRecording();
// True while the recorder's file is open.
bool IsRecording();

// The status line button shows a slot (the forced one, else the rotating one, see
// APP_StatusLineSlot); a click acts on it.
void ProgressButtonClick(int shownSlot);

// What the image save dialog proposes for a name: its default extension ("png", "jpg" or
// "bmp" by the name's own extension, else "jpg") and the file name (without that extension
// when it is one of the three). The title is "Save " + what + " as File (BMP, PNG, or JPG)".
struct T_ImageSaveProposal {
    std::string Title;
    std::string DefaultExtension;
    std::string FileName;
};
T_ImageSaveProposal PrepareImageSaveDialog(const char* what, const char* proposedName);
extern const char* const kImageSaveDialogFilter;
