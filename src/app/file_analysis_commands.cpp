// File analysis commands, the play-list command interface, the web-stream window's connect
// requests and the streams connected at start, recording and the status line.
#include "app/file_analysis_commands.h"

#include "app/start_stop_menu.h"
#include "analysis/input/stream_open.h"
#include "app/window_registry.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/input/analysis_input.h"
#include "app/engine_link.h"
#include "app/main_window_services.h"
#include "app/sound_thread_start.h"
#include "config/audio_io_settings.h"
#include "config/config_page_rules.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/recorder_settings.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "dsp/chunk_info.h"
#include "dsp/time_base.h"
#include "engine/audio_settings.h"
#include "engine/recorder.h"
#include "engine/sound_module.h"
#include "engine/sound_thread.h"
#include "media/analysis_input_record.h"
#include "media/play_list.h"
#include "media/webstream.h"
#include "platform/instance_info.h"
#include "script/interpreter.h"
#include "util/debug_window.h"
#include "util/error_history.h"
#include "util/str_lib.h"

const char* const kImageSaveDialogFilter =
    "JPEG files (*.jpg)|*.jpg|PNG files (*.png)|*.png|Bitmaps (*.bmp)|*.bmp";

namespace {

bool g_recording = false;
// The sound thread ran until an analysis stopped it: once a direct analysis (which reads the file
// without the thread) is over, the thread runs again.
bool g_threadStoppedForAnalysis = false;
bool g_resumeAfterDirectAnalysis = false;

// Stops what reads the analysis input now, before the user chooses a new one.
void StopCurrentInput()
{
    AudioFileParams.Paused = 1;
    g_threadStoppedForAnalysis = EngineLink.ThreadExists() || g_resumeAfterDirectAnalysis;
    SOUND_TerminateAndDeleteThread();
    if (StreamOpenRunning() || IsAnalysisInputFileOpen()) CloseAnalysisInput();
}

// The user chooses first: a cancelled dialog leaves the running input and the sound thread as
// they were. Chosen files replace the play list once what reads it has stopped.
bool ReplaceInputByChosenFiles(const char* title)
{
    std::vector<std::string> names;
    int chosenFilter = 0;
    if (!ChooseInputFiles(title, &AudioPlayList, &names, &chosenFilter)) return false;
    StopCurrentInput();
    AddChosenInputFiles(&AudioPlayList, names, chosenFilter);
    AudioPlayList.CurrentIndex = 0;
    return true;
}

// The analysis of the opened entry begins, or the failure is shown. Through the processing
// chain the sound thread reads the file: it starts again.
void StartAnalysingEntry(bool opened, int mode)
{
    if (!opened) {
        SPECDISP_SetStatusMessage(4, "File-Open-error");
        return;
    }
    AnalyserPaused = 0;
    UConfig.Display[0].SpectrumActive = 1;
    ShownThreadExitCount = SOUND_PublishedComponentStates[SOUND_PUB_LOOP_EXITS].load();
    UpdateAudioSettings();
    // The chain reads the file on the sound thread, which stopped when the file was chosen.
    if (AudioFileParams.Mode == ANALYSIS_MODE_CHAIN && !SOUND_IsThreadRunning()) StartSoundThread();
    SPECDISP_SetStatusMessage(12, "");
    g_resumeAfterDirectAnalysis = mode == ANALYSIS_MODE_DIRECT && g_threadStoppedForAnalysis;
    if (mode == ANALYSIS_MODE_CHAIN) StartSoundThread();
}

// The opened entry plays through the sound thread.
void StartPlayingEntry(bool opened)
{
    if (!opened) return;
    UConfig.StartSoundInput = 1;
    UConfig.StartSoundOutput = 1;
    UpdateAudioSettings();
    StartSoundThread();
}

// The play list's current entry is opened and analysed, a stream once its worker has opened it
// (then is called with the outcome after the analysis began). False when it failed at once.
bool AnalyseCurrentEntry(int mode, bool interactive, const T_StreamOpenDone& then = nullptr)
{
    auto done = [then, mode](bool opened) {
        StartAnalysingEntry(opened, mode);
        if (then) then(opened);
    };
    return OpenAnalysisInputThen(&AudioPlayList, mode, ANALYSIS_OPEN_CONFIGURE_RINGS, done,
                                 interactive);
}

bool PlayCurrentEntry(bool interactive)
{
    AudioFileParams.Mode = ANALYSIS_MODE_PLAY;
    return OpenAnalysisInputThen(&AudioPlayList, ANALYSIS_MODE_PLAY, ANALYSIS_OPEN_CONFIGURE_RINGS,
                                 StartPlayingEntry, interactive);
}

}  // namespace

void AnalyseInputFiles(int mode)
{
    if (!ReplaceInputByChosenFiles("Analyse Input from audio file(s)")) return;
    AnalyseCurrentEntry(mode, true);
}

void AnalyseAndPlayWAV()
{
    if (!ReplaceInputByChosenFiles("Analyse and Play audio file(s)")) return;
    PlayCurrentEntry(true);
}

bool AnalysePlayListEntry(int playMode)
{
    StopCurrentInput();
    if (playMode == ANALYSIS_MODE_PLAY) return PlayCurrentEntry(false);
    return AnalyseCurrentEntry(ANALYSIS_MODE_DIRECT, false, [playMode](bool opened) {
        if (opened && playMode == ANALYSIS_MODE_DIRECT) {
            AnalysisInputStateWords[ANALYSIS_STATE_SCRIPT_ANALYSE_ONLY] = 1;
        }
    });
}

void AnalyseAndPlayURL()
{
    AudioFileParams.Paused = 1;
    SOUND_TerminateAndDeleteThread();
    CloseAnalysisInput();
    WEBSTREAM_ShowForm();
}

void ResumeSoundThreadAfterDirectAnalysis(T_MainWindow& form)
{
    if (!g_resumeAfterDirectAnalysis || AudioFileParams.Mode != ANALYSIS_MODE_NONE || StreamOpenRunning()) return;
    g_resumeAfterDirectAnalysis = false;
    if (EngineLink.ThreadExists()) return;
    // As "Start Sound Thread" does; an analyser the user paused stays paused.
    const int32_t paused = AnalyserPaused;
    Menu_StartSoundThdClick(form);
    AnalyserPaused = paused;
}

void ShowInputStreamPanel()
{
    WEBSTREAM_ShowForm();
}

void StopFileAnalysis()
{
    AnalyserPaused = 1;
    CloseAnalysisInput();
}

namespace {

// The list whose entry the play command opens: one open runs at a time.
T_PLAYLIST* s_listToPlay = nullptr;

void StartPlayingList(bool opened)
{
    T_PLAYLIST* list = s_listToPlay;
    if (!opened || list == nullptr) return;
    UConfig.StartSoundInput = 1;
    UConfig.StartSoundOutput = 1;
    list->Playing = 1;
    UpdatePlayListPosition(list);
    if (!SOUND_IsThreadRunning()) {
        UpdateAudioSettings();
        StartSoundThread();
    }
}

}  // namespace

int PlaylistCommand(T_PLAYLIST* list, int command, int value)
{
    if (list == nullptr) return 0;
    switch (command) {
        case PLAYLIST_CMD_PLAY: {
            {
                CSoundFileAccessLock lock;  // the sound thread may be moving along the list
                list->CurrentIndex = value;
            }
            s_listToPlay = list;
            // A stream is still being opened: it plays when the main timer has its outcome.
            return OpenAnalysisInputThen(list, ANALYSIS_MODE_PLAY, ANALYSIS_OPEN_CONFIGURE_RINGS,
                                         StartPlayingList)
                       ? 1
                       : 0;
        }
        case PLAYLIST_CMD_STOP:
            CloseAnalysisInput();
            list->Playing = 0;
            SOUND_InputEnabled.store(0);
            EndHandled = 1;
            return 0;
        case PLAYLIST_CMD_IS_PLAYING:
            list->Playing = (IsAnalysisInputRunning() && EndHandled == 0) ? 1 : 0;
            return list->Playing;
        case PLAYLIST_CMD_CURRENT_INDEX:
            return GetPlayListIndex(list);
        default:
            return 0;
    }
}

namespace {

// The outcome of the stream-input request's open.
void TakeRequestedStream(bool opened)
{
    if (opened) {
        UConfig.StartSoundInput = 1;
        UConfig.StartSoundOutput = 1;
        STR_SafeStrncpy(MConfig.AudioInputDeviceOrDriver, UConfig.AnalysedStream,
                        sizeof MConfig.AudioInputDeviceOrDriver);
        UpdateAudioSettings();
        if (!SOUND_IsThreadRunning()) StartSoundThread();
        if (CloseWebStreamForm != 0) WEBSTREAM_CloseWindow();
        CloseWebStreamForm = 0;
        ReconnectCountdown = 0;
    } else if ((UConfig.StreamOptions & CFG_STREAM_RECONNECT_INPUT) != 0) {
        WEBSTREAM_Log(1, "Will try again to connect in ~ 10 seconds...");
        ReconnectCountdown = 10000 / std::max(1, MainTimerIntervalMs);
    }
}

}  // namespace

void ServiceWebStreamRequests()
{
    // A new connection waits until the one being made is done; a stop abandons it.
    if (WEBSTREAM_ConnectRequest == 1 && StreamOpenRunning()) return;
    const int request = WEBSTREAM_ConnectRequest;
    WEBSTREAM_ConnectRequest = 0;
    if (request == 1) {
        {
            CSoundFileAccessLock lock;
            PLAYLIST_Clear(&AudioPlayList);
            PLAYLIST_Add(&AudioPlayList, UConfig.AnalysedStream, UConfig.StreamFormat,
                         PLAYLIST_ADD_APPEND);
            AudioFileParams.Mode = ANALYSIS_MODE_PLAY;
        }
        OpenAnalysisInputThen(&AudioPlayList, ANALYSIS_MODE_PLAY, ANALYSIS_OPEN_CONFIGURE_RINGS,
                              TakeRequestedStream);
    } else if (request == 2) {
        AnalyserPaused = 1;
        CloseAnalysisInput();
    }
}

void StartConfiguredStreams(T_MainWindow& /*form*/)
{
    const bool streamDevice = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver) == CFG_INPUT_STREAM;
    if (streamDevice) {
        STR_SafeStrncpy(UConfig.AnalysedStream, MConfig.AudioInputDeviceOrDriver, sizeof UConfig.AnalysedStream);
    }
    if (streamDevice || (UConfig.StreamOptions & CFG_STREAM_CONNECT_INPUT_AT_START) != 0) {
        WEBSTREAM_ConnectRequest = 1;
        // The window shows a connection's progress; once the stream runs it goes unless kept.
        if ((UConfig.StreamOptions & CFG_STREAM_KEEP_WINDOW_OPEN) == 0) CloseWebStreamForm = 1;
    }
    if (UConfig.Playlist.Visible != 1) return;
    const int index = GetPlayListIndex(&AudioPlayList);
    if (index >= 0 && index < AudioPlayList.Count && index < PLAYLIST_MAX_ENTRIES &&
        AudioPlayList.Entries[index].Name[0] != '\0') {
        PlaylistCommand(&AudioPlayList, PLAYLIST_CMD_PLAY, index);
    }
}

bool IsRecording()
{
    return g_recording && SOUND_RecorderFile.IsOutputOpen() != 0;
}

int StartRecording(const char* fileNamePattern, int openMode)
{
    if (IsRecording()) StopRecording();
    T_ChunkInfo chunkInfo;
    ChunkInfo_Init(&chunkInfo);
    SOUND_SetChunkInfoPosition(&chunkInfo);
    chunkInfo.TotalSampleCounter = 0;
    chunkInfo.UnixTime = TIM_GetCurrentUnixTime();
    chunkInfo.PrecSamplingRate = SOUND_PrepareWaveFileOutput(1);
    chunkInfo.RadioFrequency = SOUND_GetRecorderRadioFrequency();
    if (SOUND_GetRecorderSourceNode() == NODE_FFT_INPUT) SOUND_StoreNodeChunkInfo(NODE_FFT_INPUT, &chunkInfo);
    int flags = 0;
    if (UConfig.InfoInHeader != 0) flags |= AUDIO_OUT_INF1;
    if (UConfig.TimestampsMandatory != 0) flags |= AUDIO_OUT_TIME_STAMPS;
    if (UConfig.WriteAuxFile != 0) flags |= AUDIO_OUT_AUX_FILE;
    char expanded[256];
    CLI_ExpandDateTimeTags(fileNamePattern != nullptr ? fileNamePattern : "", expanded, sizeof expanded,
                           TIM_GetCurrentUnixTime());
    // A relative name belongs to the data-files folder, as the settings dialog shows it.
    const std::string full = expanded[0] == '\0' || expanded[0] == '/' ? std::string(expanded)
                                                                       : CFG_FullFileName(expanded, APP_DataFilesDirectory());
    const char* name = full.c_str();
    // Only the columns a script named; the recorder adds none of its own.
    SOUND_RecorderFile.SetAuxDataHeader(SOUND_RecorderAuxColumns[0] != '\0' ? SOUND_RecorderAuxColumns : nullptr);
    const char separator = static_cast<char>(UConfig.Gps.ExportColumnSeparator);
    if (SOUND_RecorderFile.OutOpen(name, 0, openMode, flags, UConfig.WaveSaveBitsPerSample,
                                   SOUND_GetRecorderChannelCount(), &chunkInfo,
                                   static_cast<double>(UConfig.Gps.PosEmitInterval),
                                   separator != 0 ? separator : ' ') == 0) {
        return 0;
    }
    if ((UConfig.RecorderFlags & CFG_RECORDER_TRIGGERED) != 0) SOUND_BeginRecording();
    g_recording = true;
    if ((UConfig.Interpreter.MsgDisplay & CFG_MSG_FILE_ACTIONS) != 0) {
        CLI_PrintTimedMessage(1, 0, "Started recording to wave file \"%s\"", name);
    }
    DEBUG_EnterErrorHistory(5, 0, -1.0, "Started recording %s, %lg S/sec", name,
                            SOUND_RecorderFile.GetSampleRate());
    return 1;
}

int StopRecording()
{
    char name[256] = "";
    SOUND_RecorderFile.GetFileName(name, sizeof name);
    // What the chain handed to the recorder since the last tick belongs in the file too.
    if (SOUND_RecorderFile.IsOutputOpen() != 0) SOUND_DrainWaveSaveBuffer();
    const long kilobytes = static_cast<long>(SOUND_RecorderFile.GetParameterByID(AUDIO_PARAM_KILOBYTES));
    const bool wasOpen = SOUND_RecorderFile.IsOutputOpen() != 0;
    SOUND_RecorderFile.CloseFile("stop logging");
    g_recording = false;
    // An untriggered recording stops taking samples with its file.
    if ((UConfig.RecorderFlags & CFG_RECORDER_TRIGGERED) == 0) SOUND_WaveSaveInputFlag.store(0);
    if (wasOpen) {
        if ((UConfig.Interpreter.MsgDisplay & CFG_MSG_FILE_ACTIONS) != 0) {
            CLI_PrintTimedMessage(1, 0, "Closed file \"%s\" after recording", name);
        }
        DEBUG_EnterErrorHistory(5, 0, -1.0, "Finished recording, %ld kByte written to %s", kilobytes,
                                name);
        SPECDISP_SetStatusMessage(6, "Stopped logging");
        SPECDISP_SetStatusMessage(7, name);
        SpecDispStatusLifetimeMs[6] = 5000;
        SpecDispStatusLifetimeMs[7] = 5000;
    }
    return 1;
}

void ProgressButtonClick(int shownSlot)
{
    switch (shownSlot) {
        case 3:
            if (UConfig.PeriodicActions.TimerActive != 0) {
                ShowPeriodicActionPage("TS_Periodic");
            } else if (UConfig.PeriodicActions.ScheduleActive != 0) {
                ShowPeriodicActionPage("TS_Schedule");
            }
            SPECDISP_SetStatusMessage(3, "");
            SpecDispCurrentStatusSlot = 0;
            break;
        case 4:
            if (IsAnalysisInputFileOpen()) {
                AnalyserPaused = 1;
                CloseAnalysisInput();
            }
            break;
        case 6:
            if (IsRecording()) StopRecording();
            break;
        case 8:
            AnalyserPaused = 0;
            SPECDISP_SetStatusMessage(8, "");
            SpecDispCurrentStatusSlot = 0;
            break;
        case 12:
            SPECDISP_SetStatusMessage(12, "");
            SpecDispCurrentStatusSlot = 0;
            ShownThreadExitCount = SOUND_PublishedComponentStates[SOUND_PUB_LOOP_EXITS].load();
            DEBUG_ShowWindow(1);
            break;
        default:
            SPECDISP_SetStatusMessage(shownSlot, "");
            break;
    }
}

T_ImageSaveProposal PrepareImageSaveDialog(const char* what, const char* proposedName)
{
    T_ImageSaveProposal proposal;
    proposal.Title = std::string("Save ") + (what != nullptr ? what : "") +
                     " as File (BMP, PNG, or JPG)";
    proposal.DefaultExtension = "jpg";
    proposal.FileName = proposedName != nullptr ? proposedName : "";
    const size_t dot = proposal.FileName.rfind('.');
    if (dot == std::string::npos) return proposal;
    std::string extension = proposal.FileName.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".png" || extension == ".jpg" || extension == ".bmp") {
        proposal.DefaultExtension = extension.substr(1);
        proposal.FileName.erase(dot);
    }
    return proposal;
}
