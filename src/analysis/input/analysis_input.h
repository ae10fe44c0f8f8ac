// Recorded audio as analysis input: choosing files into the play list, opening the current
// play-list entry (wave, raw and text files; network streams once a stream client exists),
// the file's analysis parameters, moving on through the play list, closing, and the direct
// analysis that reads a file on the main thread straight into the analysers' sample rings
// without the sound thread. Main thread only, except the message callback; what the sound thread
// shares (the file, the play list, the analysis input's record) is changed under its file lock.
// What the user sees of it (status line, splash texts, messages, the waterfall's labels) goes
// through the hooks of the layers above (analysis_input_hooks.h); the window reads the rest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/input_sources.h"
#include "engine/sound_module.h"
#include "media/analysis_input_record.h"
#include "media/audio_file_io.h"
#include "media/play_list.h"

struct T_InputOpening;

// Flags of OpenAnalysisInput.
constexpr int32_t ANALYSIS_OPEN_CONFIGURE_RINGS = 1;
constexpr int32_t ANALYSIS_OPEN_KEEP_PARAMS = 2;  // a play list moves on

// The status slot in which the analysis input says why a file could not be opened, or that a
// file ends before its header says; forced into view. Slot 4 keeps its short state text.
constexpr int ANALYSIS_INPUT_STATUS_SLOT = 9;
// The characters a slot of the status line shows.
constexpr int ANALYSIS_INPUT_STATUS_WIDTH = 80;
// How long the notice of a file that ends early stays on the status line.
constexpr int32_t ANALYSIS_INPUT_NOTICE_MS = 30000;

extern int32_t EndHandled;        // the main loop has dealt with the current end of input
extern int32_t MoreFileData;      // the last direct read got samples
extern int32_t ReconnectCountdown;  // main-loop cycles until a stream reconnect; -1 idle
extern int32_t CloseWebStreamForm;
// Whether the analysis closed last read its file directly, without the sound thread: a start of
// audio processing then ends that analysis before it starts the thread.
extern int32_t ClosedAnalysisWasDirect;
// The main window's analysis-input state words; word 11 is set when a script's "play" starts an
// analysis without playback.
constexpr int ANALYSIS_STATE_WORDS = 16;
constexpr int ANALYSIS_STATE_SCRIPT_ANALYSE_ONLY = 11;
extern int32_t AnalysisInputStateWords[ANALYSIS_STATE_WORDS];

// --- Choosing files ---

// Puts the files chosen in the open dialog into the play list (its previous entries go): an
// ".m3u" list is appended entry by entry, any other file added with the kind of the chosen
// filter (filter 1 wave, 2 Ogg, 3 headerless, 4 text, 7 SETI I/Q, 8 stream log; else the name
// decides). Names without an extension are skipped. At most 1,000 names are taken.
void AddChosenInputFiles(T_PLAYLIST* list, const std::vector<std::string>& names,
                         int filterIndex);
// The open dialog's filter (1-based) for a file kind, and the pattern preset for it.
int InputFileFilterForKind(int kind);
const char* InputFileFilterPattern(int filterIndex);
extern const char* const kInputFileDialogFilter;

// The open dialog of the main window: files chosen into the play list; true when any were.
using T_InputFileChooser = bool (*)(const char* title, const char* filter, int filterIndex,
                                    const char* initialName, std::vector<std::string>* names,
                                    int* chosenFilter);
void SetInputFileChooser(T_InputFileChooser chooser);
// Asks the chooser for files, the list's first entry preset; true when any were chosen. The
// list itself is left as it is (AddChosenInputFiles puts the names into it).
bool ChooseInputFiles(const char* title, const T_PLAYLIST* list, std::vector<std::string>* names,
                      int* chosenFilter);
bool SelectInputFiles(const char* title, T_PLAYLIST* list);

// --- Opening and closing ---

// Opens the list's current entry and waits for it, a stream's connection included (the main
// timer's callers use OpenAnalysisInputThen, stream_open.h).
bool OpenAnalysisInput(T_PLAYLIST* list, int mode, int flags, bool interactive);
// What an open that the user asked for does first: the sound thread and the analysis paused
// until the new input is taken.
void PauseInputForInteractiveOpen();
// The two ends of an open, for the worker that opens a stream between them: the entry's name and
// kind taken and the file object prepared (the file lock held); the outcome taken, the analysis
// set up or the failure reported (main thread, the worker done; the file object is handed back
// to the other threads). True when the input is open.
void PrepareInputOpening(T_PLAYLIST* list, T_InputOpening& o);
bool FinishInputOpening(T_InputOpening& o);
void CloseAnalysisInput();
void CloseAnalysisInputFile(const char* reason);
// Moving on through the play list: the next entry (0 at the list's end), or the list from its
// first entry when it plays in loops. 1 when the entry is open, or, for a stream, when its open
// runs on a worker: whenFailed is then called by the main timer if the stream cannot be opened
// (an entry that fails at once returns 0 instead).
using T_MoveOnFailed = void (*)();
int PlayNextListEntry(T_PLAYLIST* list, int mode, T_MoveOnFailed whenFailed);
int RestartPlayList(T_MoveOnFailed whenFailed);
// An input that has reported its end: the next play-list entry, else the list from its start
// when it plays in loops, else the input closed. True when it closed.
bool AdvancePlayListOrClose();
// The same as the analysis reads it, after each read of blocks: only an analysed file, stream or
// serial port that is enabled and has reported its end moves on.
void HandleAnalysedInputEnd();
// The list's position and duration (seconds) from the open input file.
void UpdatePlayListPosition(T_PLAYLIST* list);

// True while a file, stream or serial port is analysed and its end has not been dealt with.
bool IsAnalysisInputRunning();
// The analysis input file's position (seconds) and name, read under the sound thread's file
// lock (the thread reads the file, and may open the play list's next entry meanwhile); false
// when no input file is open.
bool GetAnalysisInputPosition(double* seconds, std::string* name);
// The play list's current index, and whether the input file is open, read under the same lock:
// the sound thread moves the index on, closes the file and opens the next.
int GetPlayListIndex(const T_PLAYLIST* list);
bool IsAnalysisInputFileOpen();

// The first line of an M3U redirector's text when it is an http (or https) URL: the only
// address a redirector may send us to. False otherwise.
bool ResolveM3URedirector(const char* text, int length, std::string* url);

// --- The direct analysis ---

void ConfigureAnalyserRings(bool force);
int FillRingsFromFile(uint64_t startIndex, int needed, int blocks);

// --- Messages ---

void OnStreamClientMessage(int flags, const char* text);
void OnAnalysisInputMessage(void* user, int flags, const char* text, long value);
