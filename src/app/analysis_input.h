// Recorded audio as analysis input: choosing files into the play list, opening the current
// play-list entry (wave, raw and text files; network streams once a stream client exists),
// the file's analysis parameters, moving on through the play list, closing, and the direct
// analysis that reads a file on the main thread straight into the analysers' sample rings
// without the sound thread. Main thread only, except the message callback.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/audio_file_io.h"
#include "media/play_list.h"

// Analysis modes (Mode of AudioFileParams and of OpenAnalysisInput).
constexpr int32_t ANALYSIS_MODE_NONE = 0;
constexpr int32_t ANALYSIS_MODE_DIRECT = 1;  // without the sound thread, as fast as it goes
constexpr int32_t ANALYSIS_MODE_CHAIN = 2;   // through the processing chain, no playback
constexpr int32_t ANALYSIS_MODE_PLAY = 3;    // through the processing chain with playback

// Flags of OpenAnalysisInput.
constexpr int32_t ANALYSIS_OPEN_CONFIGURE_RINGS = 1;
constexpr int32_t ANALYSIS_OPEN_KEEP_PARAMS = 2;  // a play list moves on

// The analysed file's parameters, edited by the "Audio file analysis" dialog.
struct T_AudioFileParams {
    int32_t Mode;                  // ANALYSIS_MODE_...
    int32_t Paused;                // an interactive open runs, or the user paused
    double FileSampleRate;         // Hz
    double ProcessingSampleRate;   // Hz
    int32_t Channels;
    int32_t IQ;                    // the two channels are I and Q
    int32_t QInverted;             // the pairs are I and -Q
    int32_t BytesPerSample;        // of headerless files
    int32_t DataTypeFlags;         // AUDIO_DATA_...
    double FullScaleValue;
    int64_t NumberOfSamples;
    double FrequencyOffset;        // Hz
    double StartTime;              // Unix seconds of the first sample
    int32_t SpeedIndex;            // CFG_FILE_ANALYSIS_SPEED_...
    int32_t ScrollMode;            // CFG_FILE_ANALYSIS_SCROLL_...
    int32_t LimitToAudioBandwidth;
    int32_t EndlessLoop;
};

extern T_AudioFileParams AudioFileParams;
// The file object of the analysis input (shared with the sound thread, which reads it in
// modes 2 and 3).
extern C_AnyAudioFileIO& AnalysisInputFile;

extern int32_t EndHandled;        // the main loop has dealt with the current end of input
extern int32_t MoreFileData;      // the last direct read got samples
extern int32_t ReconnectCountdown;  // main-loop cycles until a stream reconnect; -1 idle
extern int32_t CloseWebStreamForm;
extern double FileAnalysisLineInterval;  // seconds per waterfall line while a file is analysed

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
bool SelectInputFiles(const char* title, T_PLAYLIST* list);

// --- Opening and closing ---

bool OpenAnalysisInput(T_PLAYLIST* list, int mode, int flags, bool interactive);
void CloseAnalysisInput();
void CloseAnalysisInputFile(const char* reason);
int PlayNextListEntry(T_PLAYLIST* list, int mode);
int RestartPlayList();
// An input that has reported its end: the next play-list entry, else the list from its start
// when it plays in loops, else the input closed. True when it closed.
bool AdvancePlayListOrClose();
// The list's position and duration (seconds) from the open input file.
void UpdatePlayListPosition(T_PLAYLIST* list);
void ServiceWebStreamRequests();

// True while a file, stream or serial port is analysed and its end has not been dealt with.
bool IsAnalysisInputRunning();
// True while the sound module's input is an audio file, a stream or a serial port.
bool IsInputFromFileStreamOrSerial();

// The first line of an M3U redirector's text when it is an http (or https) URL: the only
// address a redirector may send us to. False otherwise.
bool ResolveM3URedirector(const char* text, int length, std::string* url);

// --- The direct analysis ---

void ConfigureAnalyserRings(bool force);
int FillRingsFromFile(uint64_t startIndex, int needed, int blocks);
void AnalyseWithoutSoundThread();

// --- Messages ---

void OnStreamClientMessage(int flags, const char* text);
void OnAnalysisInputMessage(void* user, int flags, const char* text, long value);
