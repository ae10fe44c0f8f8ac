// Opening, moving through and closing the analysis input, and the direct analysis's reading of
// the file into the analysers' rings.
#include "analysis/input/analysis_input.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analyser.h"
#include "analysis/analysis_driver.h"
#include "analysis/input/analysis_input_hooks.h"
#include "analysis/input/input_file_lock.h"
#include "analysis/input/stream_open.h"
#include "config/audio_io_settings.h"
#include "config/config_hooks.h"
#include "config/export_gps_settings.h"
#include "config/fft_filter_settings.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/recorder_settings.h"
#include "config/sample_rates.h"
#include "config/side_files.h"
#include "config/user_config.h"
#include "dsp/chunk_info.h"
#include "dsp/sample_ring.h"
#include "dsp/spectrum_record.h"
#include "dsp/time_base.h"
#include "engine/audio_settings.h"
#include "engine/engine_hooks.h"
#include "engine/input_sources.h"
#include "engine/recorder.h"
#include "engine/sound_module.h"
#include "engine/sound_thread.h"
#include "media/file_analysis_dialog.h"
#include "media/inet_client.h"
#include "media/stream_log.h"
#include "media/stream_names.h"
#include "media/webstream.h"
#include "platform/instance_info.h"
#include "script/conditional_action_events.h"
#include "script/interpreter.h"
#include "util/error_history.h"
#include "util/qfile.h"
#include "util/small_dialogs.h"
#include "util/str_lib.h"
#include "util/text_utils.h"
#include "util/util_hooks.h"

int32_t EndHandled = 0;
int32_t MoreFileData = 0;
int32_t ReconnectCountdown = -1;
int32_t CloseWebStreamForm = 0;
int32_t ClosedAnalysisWasDirect = 0;
int32_t AnalysisInputStateWords[ANALYSIS_STATE_WORDS] = {};

const char* const kInputFileDialogFilter =
    "Wave files (*.wav)|*.WAV|Ogg / Vorbis audio file (*.ogg;*.ogx;*.oga)|*.ogg;*.ogx;*.oga|"
    "Headerless binary data (*.dat;*.raw)|*.dat;*.raw|Audio Text files (*.txt)|*.txt|"
    "Audio Playlists (*.m3u)|*.m3u|Patent-encumbered MP3 (*.mp3)|*.mp3|"
    "SETI 8-bit I/Q raw files (*.dat)|*.dat|Non-compressed stream logs (*.dat)|*.dat|"
    "VLF-RX streams with VT_BLOCKs (*.vlfrx)|*.vlfrx";

namespace {

constexpr int kInfoTextSize = 1024;
constexpr int kMaxFramesPerRead = 4096;
constexpr double kFillTimeLimitSeconds = 0.020;

T_InputFileChooser g_chooser = nullptr;
// The input whose early end was reported last: a play list in a loop reopens it again and
// again, and says so once.
std::string g_reportedEarlyEnd;

// The sound thread reads the input file, moves along the play list and reads the analysis
// input's record under its file-access lock: they are changed here only under it (and what the
// thread changes is read under it).
using InputFileLock = CSoundFileAccessLock;

void CloseInputFileUnderLock(const char* reason);

T_AnalyserChannelConfig& MainParamSet()
{
    return UConfig.Analyser[0].Channel[0];
}

bool HasExtension(const std::string& name)
{
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

bool EndsWithM3U(const std::string& name)
{
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".m3u") == 0;
}

void LoadHeaderlessParams()
{
    T_AudioFileParams& p = AudioFileParams;
    p.BytesPerSample = UConfig.WaveAnalysisRawDataType;
    p.DataTypeFlags = UConfig.WaveAnalysisRawTypeFlags;
    p.Channels = UConfig.WaveAnalysisRawNChannels;
    p.FileSampleRate = UConfig.WaveAnalysisRawFileSampleRate;
    p.FullScaleValue = UConfig.WaveAnalysisFullScaleSampleValue;
}

void GiveHeaderlessParamsToFile()
{
    const T_AudioFileParams& p = AudioFileParams;
    AnalysisInputFile.SetDataType(p.BytesPerSample, p.DataTypeFlags);
    const bool floating = (p.DataTypeFlags & AUDIO_DATA_FLOAT) != 0;
    AnalysisInputFile.SetFullScaleValue(floating && p.FullScaleValue != 0.0 ? p.FullScaleValue : 1.0);
    AnalysisInputFile.SetNrChannels(p.Channels);
    AnalysisInputFile.SetSampleRate(p.FileSampleRate);
}

// The kind an entry is opened as, and whether it is a stream.
int KindForOpen(const std::string& name, int tag, bool* stream)
{
    *stream = INET_IsURL(name.c_str());
    if (*stream && tag == 0) tag = AUDIO_FILE_TYPE_STREAM_UNKNOWN;
    return INET_GetFileTypeFromName(name.c_str(), tag);
}

// A line about the input on the status line (before, the name without its path, after), in
// view at once. A lifetime of 0 keeps it until the next open replaces it or a click on the
// status line dismisses it.
void ShowInputProblem(const std::string& name, const std::string& before, const std::string& after,
                      int32_t lifetimeMs)
{
    constexpr int kWidth = ANALYSIS_INPUT_STATUS_WIDTH;
    // The reason must stay readable: a long name gives way.
    const int room = std::clamp(kWidth - static_cast<int>(before.size() + after.size()), 12, kWidth);
    char shortName[kWidth + 1];
    UTL_ShortenText(shortName, QFILE_GetFileNameWithoutPath(name.c_str()), room, room);
    const std::string line = before + shortName + after;
    SOUND_ShowStatusMessage(ANALYSIS_INPUT_STATUS_SLOT, true, line.c_str());
    INPUT_SetStatusLifetime(ANALYSIS_INPUT_STATUS_SLOT, lifetimeMs);
}

// What the server sent before the open failed, for telling a wrong format from a wrong address.
void LogFirstReceivedBytes()
{
    constexpr int kKept = 4096;
    constexpr int kShown = 512;
    std::vector<uint8_t> bytes(kKept);
    const int received = AnalysisInputFile.GetFirstReceivedBytes(bytes.data(), kKept);
    if (received <= 0) return;
    const int shown = std::min(received, kShown);
    char line[128];
    std::snprintf(line, sizeof line, "Dump of the initial bytes below (%d bytes received, %d bytes displayed) :",
                  received, shown);
    WEBSTREAM_LogSeparator();
    WEBSTREAM_Log(9, line);
    WEBSTREAM_LogHexDump(bytes.data(), shown);
    WEBSTREAM_LogSeparator();
}

void ReportOpenFailure(const std::string& name, bool interactive, bool stream)
{
    std::string error = AnalysisInputFile.GetLastErrorText().substr(0, 80);
    ShowInputProblem(name, "Could not open ", " - " + error, 0);
    g_reportedEarlyEnd.clear();
    const std::string text = "Problem:\r\nCould not open \"" + name +
                             "\"\r for analysis. Possibly wrong file format ?\r\n (" + error + ")";
    if (interactive) UTL_ShowMessage(text.c_str(), "Telvoro");
    if (stream) {
        WEBSTREAM_Log(9, text.c_str());
        LogFirstReceivedBytes();
    }
}

// A local file (a stream goes through RunStreamOpening).
void OpenFileObject(T_InputOpening& o)
{
    char info[kInfoTextSize] = "";
    if (AnalysisInputFile.InOpen(o.Name.c_str(), o.Kind, o.OpenOptions, info, kInfoTextSize) != 0 &&
        AnalysisInputFile.RefuseRateBelow(AUDIO_LOWEST_INPUT_RATE) != 0) {
        DEBUG_EnterErrorHistory(5, 0, -1.0, "Opened %s for input", o.Name.c_str());
        o.Opened = true;
        o.Info = info;
        return;
    }
    const std::string error = AnalysisInputFile.GetLastErrorText();
    if (!error.empty()) DEBUG_EnterErrorHistory(20, 0, -1.0, "Could not open %s - %s", o.Name.c_str(), error.c_str());
}

// A file that ends before its header says plays what it holds; the user learns how much that
// is. Any other successful open takes the previous problem off the status line.
void ReportEarlyEnd(const std::string& name, const std::string& missing, bool interactive)
{
    if (missing.empty()) {
        SOUND_ShowStatusMessage(ANALYSIS_INPUT_STATUS_SLOT, false, nullptr);
        INPUT_SetStatusLifetime(ANALYSIS_INPUT_STATUS_SLOT, 0);
        return;
    }
    if (!interactive && name == g_reportedEarlyEnd) return;
    g_reportedEarlyEnd = name;
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_WARNING, 0, -1.0, "%s %s", name.c_str(), missing.c_str());
    ShowInputProblem(name, "", " " + missing, ANALYSIS_INPUT_NOTICE_MS);
}

void TakeInfoText(const char* info, bool stream, const std::string& name)
{
    if (stream && UConfig.SaveURLHistory != 0) CFG_AddToURLHistory(name.c_str());
    if (info[0] == '\0') return;
    if (stream) DEBUG_EnterErrorHistory(5, 0, -1.0, "Info: %s", info);
    T_ChunkInfo parsed;
    ChunkInfo_Init(&parsed);
    const char* cursor = info;
    ChunkInfo_ParseInfoText(&cursor, &parsed);
    if (parsed.PrecSamplingRate > 0.0) AudioFileParams.FileSampleRate = parsed.PrecSamplingRate;
    if (parsed.UnixTime > 0.0) {
        AudioFileParams.StartTime = static_cast<double>(parsed.UnixTime);
        AnalysisInputFile.SetStartTime(AudioFileParams.StartTime);
    }
}

void TakeFileParams(int mode, int flags, int kind)
{
    T_AudioFileParams& p = AudioFileParams;
    p.Mode = mode;
    const bool keep = (flags & ANALYSIS_OPEN_KEEP_PARAMS) != 0;
    if (!(keep && p.FileSampleRate > 0.0 && p.Channels > 0)) {
        p.FileSampleRate = AnalysisInputFile.GetSampleRate();
        // The nominal input rate: the engine's node rates already follow the file here.
        if (!(p.FileSampleRate > 0.0)) p.FileSampleRate = CFG_GetInputSampleRate();
        p.ProcessingSampleRate = p.FileSampleRate;
        p.Channels = AnalysisInputFile.GetNrChannels();
        AnalysisInputFile.GetDataType(&p.BytesPerSample, &p.DataTypeFlags);
        p.NumberOfSamples = AnalysisInputFile.GetParameterByID(AUDIO_PARAM_TOTAL_SAMPLES);
        p.FrequencyOffset = AnalysisInputFile.GetFrequencyOffset();
        p.StartTime = AnalysisInputFile.GetStartTime();
    }
    if (!keep) {
        p.SpeedIndex = UConfig.WaveAnalysisSp;
        p.ScrollMode = UConfig.WaveAnalysisScMode;
        p.EndlessLoop = UConfig.PlayInLoops;
    }
    p.QInverted = 0;
    p.IQ = (MainParamSet().ComplexFFT == CFG_FFT_COMPLEX_IQ || kind == AUDIO_FILE_TYPE_IQ8 ||
            (p.Channels >= 2 && p.FrequencyOffset != 0.0))
               ? 1
               : 0;
}

// The parameters that the file's header does not tell: asked interactively, else taken as
// they stand. False when the user cancelled.
bool CompleteFileParams(const std::string& name, bool interactive, bool stream, int kind)
{
    if (AnalysisInputFile.AllParamsIncluded() != 0) return true;
    T_AudioFileParams& p = AudioFileParams;
    if (interactive) {
        const std::string caption = "File analysis - " + name;
        if (AFILEPROP_RunDialog(caption.c_str(), &p) != 1) {
            CloseInputFileUnderLock("params not ok");
            return false;
        }
    }
    AnalysisInputFile.SetSampleRate(p.FileSampleRate);
    AnalysisInputFile.SetFrequencyOffset(p.FrequencyOffset);
    AnalysisInputFile.SetStartTime(p.StartTime);
    AnalysisInputFile.SetDataType(p.BytesPerSample, p.DataTypeFlags);
    AnalysisInputFile.SetFullScaleValue(p.FullScaleValue != 0.0 ? p.FullScaleValue : 1.0);
    AnalysisInputFile.SetNrChannels(p.Channels);
    if (stream) {
        DEBUG_EnterErrorHistory(5, 0, -1.0, " %.9f samples/s", p.FileSampleRate);
        T_StreamInfo entry{};
        STR_SafeStrncpy(entry.Name, name.c_str(), sizeof entry.Name);
        entry.SampleRate = p.FileSampleRate;
        entry.Channels = p.Channels;
        entry.DeviceType = CFG_INPUT_STREAM;
        entry.IQInfo = p.IQ != 0 ? 2 : 0;
        CFG_UpdateStreamInfo(entry);
    }
    if (interactive) {
        UConfig.WaveAnalysisSp = p.SpeedIndex;
        UConfig.WaveAnalysisScMode = p.ScrollMode;
        UConfig.WaveAnalysisFullScaleSampleValue = p.FullScaleValue;
        if (kind == AUDIO_FILE_TYPE_RAW) {
            UConfig.WaveAnalysisRawDataType = p.BytesPerSample;
            UConfig.WaveAnalysisRawTypeFlags = p.DataTypeFlags;
            UConfig.WaveAnalysisRawNChannels = p.Channels;
            UConfig.WaveAnalysisRawFileSampleRate = p.FileSampleRate;
        }
    }
    return true;
}

// Two channels may be I and Q: asked when the file is opened by the user. False on Cancel.
bool AskAboutIQ(bool interactive)
{
    T_AudioFileParams& p = AudioFileParams;
    if (p.Channels != 2 || !interactive || MainParamSet().ComplexFFT == CFG_FFT_COMPLEX_IQ ||
        UConfig.ADC_Channels >= 2 || p.IQ != 0) {
        return true;
    }
    const int answer = YESNO_Ask("Audio file analysis..",
                                 "Set the FFT type to 'complex' because the file has two "
                                 "channels, may be I/Q-samples ?");
    if (answer == YESNO_CANCEL) return false;
    if (answer == YESNO_YES) p.IQ = 1;
    return true;
}

void ApplyRateAndBandwidth(int mode, int flags)
{
    T_AudioFileParams& p = AudioFileParams;
    if (p.IQ != 0) MainParamSet().ComplexFFT = CFG_FFT_COMPLEX_IQ;
    const double rate = mode == ANALYSIS_MODE_DIRECT ? p.FileSampleRate : p.ProcessingSampleRate;
    const int32_t rounded = static_cast<int32_t>(std::lround(rate));
    if (rounded != UConfig.SampleRate) {
        UConfig.SampleRate = rounded;
        SOUND_RequestUpdateAudioSettings();
        CfgDlgRefreshRequest = 1;  // an open configuration dialog shows the file's rate
    }
    UConfig.PlayInLoops = p.EndlessLoop;
    T_AnalyserChannelConfig& set = MainParamSet();
    if (p.LimitToAudioBandwidth != 0) {
        if (set.RateDivisor < 1) set.RateDivisor = 1;
        const double nyquist = rate / (2.0 * set.RateDivisor);
        T_DisplayChannelConfig& section = UConfig.Display[0].Section[0];
        if (set.ComplexFFT != CFG_FFT_COMPLEX_SHIFTED && set.ComplexFFT != CFG_FFT_COMPLEX_IQ &&
            section.FreqMax > nyquist) {
            section.FreqMin = 0.0;
            section.FreqMax = nyquist;
            INPUT_FrequencyRangeChanged();
        }
    }
    if ((flags & ANALYSIS_OPEN_CONFIGURE_RINGS) != 0) ConfigureAnalyserRings(true);
}

void SetLineIntervalAndStatus(const std::string& name)
{
    T_AudioFileParams& p = AudioFileParams;
    INPUT_NewInputTaken();
    ANALYSER_Get(0).AcquisitionPercent = 0;
    const T_AnalyserChannelConfig& set = MainParamSet();
    const double divisor = std::max(1, set.RateDivisor);
    const double rate = p.Mode == ANALYSIS_MODE_DIRECT ? p.FileSampleRate : p.ProcessingSampleRate;
    if (p.ScrollMode == CFG_FILE_ANALYSIS_SCROLL_HALF_OVERLAP && rate > 0.0) {
        FileAnalysisLineInterval = set.NrOfSamples * 0.5 / (rate / divisor);
    } else if (p.ScrollMode == CFG_FILE_ANALYSIS_SCROLL_WHOLE_FILE && rate > 0.0) {
        const double samples = static_cast<double>(p.NumberOfSamples) - set.NrOfSamples * divisor;
        const int capacity = INPUT_WaterfallLines();
        if (samples > 0.0 && capacity > 0) FileAnalysisLineInterval = samples / rate / capacity;
    }
    p.Paused = 0;
    SOUND_ShowStatusMessage(4, false, "Input file opened");
    SOUND_ShowStatusMessage(5, false, QFILE_GetFileNameWithoutPath(name.c_str()));
    if ((UConfig.Interpreter.MsgDisplay & CFG_MSG_FILE_ACTIONS) != 0) {
        CLI_PrintTimedMessage(5, 0, "Opened audio file for input: \"%s\"", name.c_str());
    }
    SOUND_InputKind.store(AnalysisInputFile.IsStream() != 0 ? SOUND_IO_STREAM : SOUND_IO_AUDIO_FILE);
    SOUND_InputEnabled.store(1);
    SOUND_FileFinished.store(0);
    SOUND_FinishedNoticeGiven.store(0);
    ANALYSER_Get(0).Paused = 0;
    EndHandled = 0;
}

int OutputKindForDevice()
{
    if (UConfig.ProdDACactive != 0) return SOUND_IO_DA_SERVER;
    if (UConfig.SendAudioViaCopydata != 0 || (UConfig.AudioViaIPOptions & CFG_AUDIO_VIA_IP_SENDING) != 0) {
        return SOUND_IO_AUDIO_MSG;
    }
    switch (CFG_GetInputDeviceType(MConfig.AudioOutputDeviceOrDriver)) {
        case CFG_INPUT_NONE: return SOUND_IO_OFF;
        case CFG_INPUT_SERIAL_PORT: return SOUND_IO_COM_PORT;
        case -4: return SOUND_IO_AUDIOIO;
        default: break;
    }
    return SOUND_IO_DAC;
}

void PrepareChainOrDirect(int mode)
{
    if (mode == ANALYSIS_MODE_CHAIN || mode == ANALYSIS_MODE_PLAY) {
        if ((UConfig.FftFilters.Filter[0].FftFilterOptions & CFG_FFTF_IQ_INPUT) != 0) {
            UConfig.DigitalFilterBypass = (UConfig.StartDigitalFilter & 1) != 0 ? 0 : 3;
        } else {
            UConfig.DigitalFilterBypass |= (~UConfig.StartDigitalFilter) & 3;
        }
        if (mode == ANALYSIS_MODE_PLAY) {
            InputFileLock lock;
            SOUND_OutputKind.store(OutputKindForDevice());
        }
    } else {
        {
            InputFileLock lock;
            AudioFileParams.Mode = ANALYSIS_MODE_DIRECT;
        }
        INPUT_DirectAnalysisBegins();
    }
}

}  // namespace

// ---------------------------------------------------------------- choosing files

int InputFileFilterForKind(int kind)
{
    switch (kind) {
        case AUDIO_FILE_TYPE_RAW: return 3;
        case AUDIO_FILE_TYPE_OGG: return 2;
        case AUDIO_FILE_TYPE_TEXT: return 4;
        case AUDIO_FILE_TYPE_PLUGIN:
        case AUDIO_FILE_TYPE_MP3: return 6;
        case AUDIO_FILE_TYPE_IQ8: return 7;
        case AUDIO_FILE_TYPE_STREAM_LOG: return 8;
        case AUDIO_FILE_TYPE_VT_BLOCK: return 9;
        case AUDIO_FILE_TYPE_M3U: return 5;
        default: return 1;
    }
}

const char* InputFileFilterPattern(int filterIndex)
{
    switch (filterIndex) {
        case 2: return "*.ogg";
        case 3:
        case 7:
        case 8: return "*.dat";
        case 4: return "*.txt";
        case 5: return "*.m3u";
        case 9: return "*.vlfrx";
        default: return "*.wav";
    }
}

void AddChosenInputFiles(T_PLAYLIST* list, const std::vector<std::string>& names, int filterIndex)
{
    static constexpr int kKindOfFilter[9] = {2, 3, 1, 4, 0, 0, 6, 7, 0};
    const int kind = filterIndex >= 1 && filterIndex <= 9 ? kKindOfFilter[filterIndex - 1] : 0;
    PLAYLIST_Clear(list);
    int taken = 0;
    for (const std::string& name : names) {
        if (taken++ >= PLAYLIST_MAX_ENTRIES) break;
        if (EndsWithM3U(name)) {
            PLAYLIST_LoadFromFile(list, name.c_str(), PLAYLIST_LOAD_APPEND);
        } else if (HasExtension(name)) {
            PLAYLIST_Add(list, name.c_str(), kind, PLAYLIST_ADD_OR_SELECT);
        }
    }
}

void SetInputFileChooser(T_InputFileChooser chooser)
{
    g_chooser = chooser;
}

bool ChooseInputFiles(const char* title, const T_PLAYLIST* list, std::vector<std::string>* names,
                      int* chosenFilter)
{
    if (g_chooser == nullptr || list == nullptr || names == nullptr || chosenFilter == nullptr) return false;
    const char* first = list->Entries[0].Name;
    int kind = list->Entries[0].Tag;
    if (kind == 0) kind = INET_GetFileTypeFromName(first, 0);
    const int filterIndex = InputFileFilterForKind(kind);
    const char* initial = INET_IsURL(first) || first[0] == '\0' ? InputFileFilterPattern(filterIndex)
                                                               : first;
    names->clear();
    *chosenFilter = filterIndex;
    return g_chooser(title, kInputFileDialogFilter, filterIndex, initial, names, chosenFilter) &&
           !names->empty();
}

bool SelectInputFiles(const char* title, T_PLAYLIST* list)
{
    std::vector<std::string> names;
    int chosenFilter = 0;
    if (!ChooseInputFiles(title, list, &names, &chosenFilter)) return false;
    AddChosenInputFiles(list, names, chosenFilter);
    return true;
}

// ---------------------------------------------------------------- opening and closing

bool ResolveM3URedirector(const char* text, int length, std::string* url)
{
    if (text == nullptr || length <= 0) return false;
    int end = 0;
    while (end < length && text[end] != '\r' && text[end] != '\n' && text[end] != '\0') ++end;
    std::string first(text, static_cast<size_t>(end));
    while (!first.empty() && (first.back() == ' ' || first.back() == '\t')) first.pop_back();
    const size_t start = first.find_first_not_of(" \t");
    if (start == std::string::npos) return false;
    first.erase(0, start);
    const bool http = strncasecmp(first.c_str(), "http://", 7) == 0 ||
                      strncasecmp(first.c_str(), "https://", 8) == 0;
    if (!http || first.size() <= 8 || first.find_first_of(" \t\"") != std::string::npos) {
        return false;
    }
    *url = first;
    return true;
}

void PrepareInputOpening(T_PLAYLIST* list, T_InputOpening& o)
{
    SOUND_ReopenAbandoned.store(0);  // the new input may be re-opened when it breaks
    if (list->Count < 1) list->Count = 1;
    PLAYLIST_CheckIndex(list);
    o.Name = list->Entries[list->CurrentIndex].Name;
    o.Kind = KindForOpen(o.Name, list->Entries[list->CurrentIndex].Tag, &o.Stream);
    if (o.Stream) UTL_ShowStartupProgress("Trying to detect type");
    AnalysisInputFile.SetParameterByID(AUDIO_PARAM_FILE_TYPE, o.Kind);
    if ((o.Flags & ANALYSIS_OPEN_KEEP_PARAMS) == 0) LoadHeaderlessParams();
    if (o.Kind == AUDIO_FILE_TYPE_RAW) GiveHeaderlessParamsToFile();
    o.OpenOptions = 1 | (SOUND_GetFileInputPacing() == 2 ? 8 : 0);
    o.RecordStream = (UConfig.StreamOptions & CFG_STREAM_RECORD_INPUT) != 0;
    o.StreamLogPattern = UConfig.InputAudioLog;
}

namespace {

// The file lock held: the opened file's parameters taken, or the failure reported. False when
// the input is not open.
bool TakeOpeningUnderLock(T_InputOpening& o, std::string* missing)
{
    ShowOpeningNotes(o);
    UTL_HideStartupProgress();
    bool opened = o.Opened;
    if (opened) {
        TakeInfoText(o.Info.c_str(), o.Stream, o.Name);
        const double position = AnalysisInputFile.GetCurrentPositionInSeconds();
        TIM_ResetTimeOffset(position < 999.999 ? TIM_GetCurrentUnixTime() : position);
    } else {
        ReportOpenFailure(o.Name, o.Interactive, o.Stream);
    }
    if (opened) {
        TakeFileParams(o.Mode, o.Flags, o.Kind);
        opened = CompleteFileParams(o.Name, o.Interactive, o.Stream, o.Kind) && AskAboutIQ(o.Interactive);
        if (!opened) AnalysisInputFile.CloseFile("params not ok");
    }
    if (opened) *missing = AnalysisInputFile.DescribeMissingData();
    return opened;
}

// After the file lock: the analysis set up for the opened input, or the failure shown.
bool CompleteOpening(const T_InputOpening& o, bool opened, const std::string& missing)
{
    if (opened) {
        ApplyRateAndBandwidth(o.Mode, o.Flags);
        ReportEarlyEnd(o.Name, missing, o.Interactive);
        SetLineIntervalAndStatus(o.Name);
        PrepareChainOrDirect(o.Mode);
        ReplayStartedEvent.store(1);
        if (o.Stream) {
            char line[600];
            std::snprintf(line, sizeof line, "Waiting for samples from %s .", o.Name.c_str());
            WEBSTREAM_Log(8, line);
        }
    } else {
        SOUND_ShowStatusMessage(4, false, "File-Open-error");
        if (o.Stream) {
            char line[600];
            std::snprintf(line, sizeof line, "Cannot read samples from %s .", o.Name.c_str());
            WEBSTREAM_Log(1, line);
        }
    }
    SOUND_PauseFlag.store(0);
    return opened;
}

}  // namespace

bool FinishInputOpening(T_InputOpening& o)
{
    bool opened = false;
    std::string missing;  // what a file that ends early lacks
    {
        // The worker's file object is handed back under the same lock that takes its outcome:
        // the sound thread's re-open never comes in between.
        CIdleInputFileLock lock;
        SOUND_InputFileOpening.store(0);
        opened = TakeOpeningUnderLock(o, &missing);
    }
    return CompleteOpening(o, opened, missing);
}

void PauseInputForInteractiveOpen()
{
    // The sound thread acknowledges the pause by leaving its pass; at most the 100 ms a pass may
    // take are waited for.
    if (SOUND_PauseFlag.exchange(1) == 0) SOUND_WaitUntilThreadIdle(100);
    AudioFileParams.Paused = 1;
    FileAnalysisLineInterval = UConfig.Display[0].WaterScrollInterval;
}

bool OpenAnalysisInput(T_PLAYLIST* list, int mode, int flags, bool interactive)
{
    if (list == nullptr) return false;
    WaitForStreamOpen();  // a stream still being opened on a worker holds the file object
    if (interactive) PauseInputForInteractiveOpen();
    T_InputOpening o;
    o.Mode = mode;
    o.Flags = flags;
    o.Interactive = interactive;
    bool opened = false;
    std::string missing;
    {
        CIdleInputFileLock lock;
        PrepareInputOpening(list, o);
        if (NeedsStreamIdentification(o.Kind)) UTL_ShowStartupProgress("Initialising client");
        if (o.Stream) {
            RunStreamOpening(o);
        } else {
            if (NeedsStreamIdentification(o.Kind)) IdentifyStream(o);
            if (o.Identified) OpenFileObject(o);
        }
        opened = TakeOpeningUnderLock(o, &missing);
    }
    return CompleteOpening(o, opened, missing);
}

namespace {

void CloseInputFileUnderLock(const char* reason)
{
    // An object another thread is opening is closed by it: a worker's open when the main timer
    // dismisses it, the sound thread's re-open by the sound thread once it has its lock again.
    if (WithdrawSoundThreadReopen() || InputFileBeingOpened()) return;
    if (AnalysisInputFile.IsInputOpen() != 0) {
        char name[256];
        AnalysisInputFile.GetFileName(name, sizeof name);
        DEBUG_EnterErrorHistory(5, 0, -1.0, "Closing %s, %ld samples read", name,
                                static_cast<long>(AnalysisInputFile.GetTotalSampleCount()));
        if ((UConfig.WaveAnalysisOptions & CFG_FILE_ANALYSIS_DEBUG) != 0) {
            T_SpectrumTextMessage text{};
            text.iTextCapacity = SPECTRUM_TEXT_CAPACITY;
            text.iSection = SPECTRUM_TEXT_ALL_SECTIONS;
            text.iTextColor = -1;  // the waterfall label's font and colour
            text.iRotation = -1;
            text.dblUnixTime = 0.0;  // now
            std::snprintf(text.szText, sizeof text.szText, "Closing %s", name);
            INPUT_InsertWaterfallText(&text);
        }
    }
    AnalysisInputFile.CloseFile(reason);
}

}  // namespace

void CloseAnalysisInputFile(const char* reason)
{
    WaitForStreamOpen();  // what a stream's worker opens is closed with the rest
    CIdleInputFileLock lock;
    CloseInputFileUnderLock(reason);
}

void CloseAnalysisInput()
{
    bool wasRunning = false;
    // A stream still being opened is not waited for: the main timer closes it once its worker
    // is done, and until then the worker alone touches the file object (the close below leaves
    // it alone, as it leaves the sound thread's re-open).
    AbandonStreamOpen();
    {
        InputFileLock lock;
        if (IsInputFromFileStreamOrSerial()) wasRunning = SOUND_InputEnabled.exchange(0) != 0;
        if (AudioFileParams.Mode != ANALYSIS_MODE_NONE) {
            ClosedAnalysisWasDirect = AudioFileParams.Mode == ANALYSIS_MODE_DIRECT ? 1 : 0;
        }
        AudioFileParams.Mode = ANALYSIS_MODE_NONE;
        if (AudioFileParams.SpeedIndex > 1) SOUND_RequestWaterfallRestart();
        CloseInputFileUnderLock(nullptr);
    }
    g_reportedEarlyEnd.clear();
    if (wasRunning) {
        SOUND_ShowStatusMessage(4, false, "File analysis done");
        SOUND_ShowStatusMessage(5, false, "");
        if ((UConfig.Interpreter.MsgDisplay & CFG_MSG_FILE_ACTIONS) != 0) {
            CLI_PrintTimedMessage(5, 0, "Closed audio input file.");
        }
    }
}

namespace {

// The entry the play list moved on to as the analysis input: a stream is opened on a worker (the
// outcome comes with a later tick of the main timer, and whenFailed is called then if it cannot be
// opened), anything else at once. 0 when it could not be opened at once.
int OpenMovedOnEntry(T_PLAYLIST* list, int mode, int flags, bool updateSettings,
                     T_MoveOnFailed whenFailed)
{
    if (!IsStreamEntry(list)) {
        if (!OpenAnalysisInput(list, mode, flags, false)) return 0;
        if (updateSettings) UpdateAudioSettings();
        return 1;
    }
    // Without a worker thread the open runs here, and its failure is returned like a file's.
    auto deferred = std::make_shared<bool>(false);
    auto done = [deferred, updateSettings, whenFailed](bool opened) {
        if (opened && updateSettings) UpdateAudioSettings();
        if (!opened && *deferred && whenFailed != nullptr) whenFailed();
    };
    const bool started = OpenAnalysisInputThen(list, mode, flags, done);
    *deferred = true;
    return started ? 1 : 0;
}

// The end of the play list for the main loop: the input is closed and its end dealt with.
void CloseAtTheListsEnd()
{
    CloseAnalysisInput();
    EndHandled = 1;
}

// The stream the list moved on to could not be opened: as for an entry that fails at once, the
// list starts again when it plays in loops, else it ends.
void RestartOrEndAfterFailedEntry()
{
    if (UConfig.PlayInLoops != 0 && RestartPlayList(CloseAtTheListsEnd) != 0) return;
    CloseAtTheListsEnd();
}

// The end of the play list for the direct analysis: what the file reader and the analysis do
// when no entry is left to read.
void EndDirectAnalysis()
{
    MoreFileData = 0;
    CloseAnalysisInputFile(nullptr);
    if (AudioFileParams.SpeedIndex >= 2) SOUND_RequestWaterfallRestart();
    if (AudioFileParams.EndlessLoop == 0) CloseAnalysisInput();
}

void RestartDirectlyAfterFailedEntry()
{
    MoreFileData = RestartPlayList(EndDirectAnalysis);
    if (MoreFileData == 0) EndDirectAnalysis();
}

// The direct analysis has read its entry to the end: the next one, else the list from its start.
// 1 when there is more to read (or a stream to read is being opened).
int MoveOnDirectly()
{
    const bool next = AudioPlayList.CurrentIndex + 1 < AudioPlayList.Count;
    if (next &&
        PlayNextListEntry(&AudioPlayList, ANALYSIS_MODE_DIRECT, RestartDirectlyAfterFailedEntry) != 0) {
        return 1;
    }
    return RestartPlayList(EndDirectAnalysis);
}

}  // namespace

int PlayNextListEntry(T_PLAYLIST* list, int mode, T_MoveOnFailed whenFailed)
{
    WaitForStreamOpen();  // the file object is the worker's until then
    {
        CIdleInputFileLock lock;
        CloseInputFileUnderLock("to play next file from list");
        PLAYLIST_CheckIndex(list);
        if (list->CurrentIndex + 1 >= list->Count) return 0;
        ++list->CurrentIndex;
    }
    const int flags = mode == ANALYSIS_MODE_DIRECT ? ANALYSIS_OPEN_KEEP_PARAMS : 0;
    return OpenMovedOnEntry(list, mode, flags, true, whenFailed);
}

bool AdvancePlayListOrClose()
{
    // The end that an input reported before a stream's open began is that input's, not the
    // stream's: the stream being opened is not moved on from.
    if (StreamOpenRunning()) return false;
    if (PlayNextListEntry(&AudioPlayList, AudioFileParams.Mode, RestartOrEndAfterFailedEntry) != 0) {
        SOUND_FileFinished.store(0);
        return false;
    }
    if (UConfig.PlayInLoops != 0 && RestartPlayList(CloseAtTheListsEnd) != 0) return false;
    CloseAnalysisInput();
    return true;
}

void HandleAnalysedInputEnd()
{
    if (!IsInputFromFileStreamOrSerial() || SOUND_InputEnabled.load() == 0 || SOUND_FileFinished.load() == 0) return;
    AdvancePlayListOrClose();
}

namespace {

const bool g_inputEndStepRegistered = (ANALYSIS_SetInputEndStep(HandleAnalysedInputEnd), true);

}  // namespace

void UpdatePlayListPosition(T_PLAYLIST* list)
{
    if (StreamOpenRunning()) return;
    InputFileLock lock;
    if (InputFileBeingOpened()) return;
    const double rate = std::max(1.0, AnalysisInputFile.GetSampleRate());
    list->Position = static_cast<int32_t>(AnalysisInputFile.GetParameterByID(AUDIO_PARAM_CURRENT_INDEX) / rate);
    list->Duration = static_cast<int32_t>(AnalysisInputFile.GetParameterByID(AUDIO_PARAM_TOTAL_SAMPLES) / rate);
}

int RestartPlayList(T_MoveOnFailed whenFailed)
{
    if (AudioFileParams.EndlessLoop == 0 || AudioFileParams.Mode == ANALYSIS_MODE_NONE) return 0;
    {
        InputFileLock lock;
        AudioPlayList.CurrentIndex = 0;
        PLAYLIST_CheckIndex(&AudioPlayList);
    }
    return OpenMovedOnEntry(&AudioPlayList, AudioFileParams.Mode, ANALYSIS_OPEN_KEEP_PARAMS, false,
                            whenFailed);
}

bool GetAnalysisInputPosition(double* seconds, std::string* name)
{
    if (StreamOpenRunning()) return false;
    InputFileLock lock;
    if (InputFileBeingOpened() || AnalysisInputFile.IsInputOpen() == 0) return false;
    double rate = AnalysisInputFile.GetSampleRate();
    if (rate < 1.0) rate = std::max(1.0, CFG_GetInputSampleRate());
    *seconds = static_cast<double>(AnalysisInputFile.GetParameterByID(AUDIO_PARAM_CURRENT_INDEX)) / rate;
    char buffer[512];
    AnalysisInputFile.GetFileName(buffer, sizeof buffer);
    *name = buffer;
    return true;
}

int GetPlayListIndex(const T_PLAYLIST* list)
{
    InputFileLock lock;
    return list->CurrentIndex;
}

bool IsAnalysisInputFileOpen()
{
    if (StreamOpenRunning()) return false;
    InputFileLock lock;
    return !InputFileBeingOpened() && AnalysisInputFile.IsInputOpen() != 0;
}

bool IsAnalysisInputRunning()
{
    if (!IsInputFromFileStreamOrSerial() || SOUND_InputEnabled.load() == 0) return false;
    if (AudioFileParams.Mode == ANALYSIS_MODE_DIRECT) return AnalysisInputFile.IsInputOpen() != 0;
    return SOUND_FileFinished.load() == 0;
}

// ---------------------------------------------------------------- the direct analysis

void ConfigureAnalyserRings(bool force)
{
    for (int channel = 0; channel < 5; ++channel) {
        if (channel == 4 && UConfig.Analyser[1].ConnectSpectrumTo <= 0 && !force) continue;
        int channels = 1;
        int length = 0;
        double rate = 0.0;
        int decimation = 1;
        double nco = 0.0;
        int sources[2] = {0, 0};
        // While a file is analysed without playback the engine gives the file's rate.
        SOUND_GetBigBufferParams(channel, &channels, &length, &rate, &decimation, &nco, sources);
        std::atomic<T_BigBuf*>& ring = BigBuffers[channel];
        const bool tooSmall =
            ring.load() == nullptr || BIGBUF_GetCapacity(ring.load()) < static_cast<uint32_t>(length);
        if (!force && !tooSmall) continue;
        const int analyser = channel == 4 ? 1 : 0;
        const T_AnalyserConfig& a = UConfig.Analyser[analyser];
        const int complexType = a.Channel[channel == 4 ? 0 : channel].ComplexFFT;
        const int sampleType = complexType == CFG_FFT_COMPLEX_IQ       ? BIGBUF_TYPE_IQ
                               : complexType == CFG_FFT_COMPLEX_SHIFTED ? BIGBUF_TYPE_MIXED
                                                                        : BIGBUF_TYPE_REAL;
        const double sweep = (a.LoSweepMode & CFG_LO_SWEEP_ON) != 0 ? a.LoSweepRate : 0.0;
        if (BIGBUF_Configure(&ring, sources[0], sources[1], rate, decimation, nco, sweep, sampleType,
                             channels, length) != 0) {
            BIGBUF_ResetChunkInfos(ring.load());
        }
    }
}

namespace {

// The update counter of the position that the analysed file's samples last carried.
int32_t g_fileGpsSequence = 0;

// A file recorded with a GPS receiver carries its track: each new position goes to the
// direction-finding program as the live position would.
void SendTrackPointOfChunk(const T_ChunkInfo& chunkInfo)
{
    if ((UConfig.Gps.Options & CFG_GPS_SEND_TRACK_POINTS) == 0) return;
    // Update count 0: no position came with the recording here, only the file's own data.
    const int32_t sequence = chunkInfo.GpsSequence;
    if (sequence == 0 || sequence == g_fileGpsSequence || !(chunkInfo.GpsLatitude > CHUNK_INFO_NO_LATITUDE)) return;
    g_fileGpsSequence = sequence;
    INPUT_SendTrackPoint(chunkInfo.GpsLatitude, chunkInfo.GpsLongitude, chunkInfo.GpsHeightASL, chunkInfo.GpsSpeedKmh);
}

}  // namespace

int FillRingsFromFile(uint64_t startIndex, int needed, int blocks)
{
    T_BigBuf* ring0 = BigBuffers[0].load();
    if (ring0 == nullptr || needed <= 0) return 0;
    const bool iq = MainParamSet().ComplexFFT == CFG_FFT_COMPLEX_IQ;
    const int fileChannels = std::clamp(AnalysisInputFile.GetNrChannels(), 1, 4);
    const bool secondRing = !iq && fileChannels > 1 && UConfig.Analyser[0].ConnectSpectrumCh2To > 0;
    T_BigBuf* ring1 = secondRing ? BigBuffers[1].load() : nullptr;
    const int valuesPerPoint = iq ? 2 : 1;
    BIGBUF_EnsureCapacity(ring0, static_cast<uint32_t>(needed));
    const auto started = std::chrono::steady_clock::now();
    // Called once per FFT, on the main thread only: the read buffers are made once.
    static std::vector<float> first(kMaxFramesPerRead * 2);
    static std::vector<float> second(kMaxFramesPerRead);
    for (;;) {
        T_BigBufStatus status{};
        if (BIGBUF_GetStatus(ring0, &status) != 1) return 0;
        const uint64_t after = status.WriteCounter > startIndex ? status.WriteCounter - startIndex : 0;
        if (after / static_cast<uint64_t>(valuesPerPoint) >= static_cast<uint64_t>(needed)) return 1;
        const int frames = std::min(std::max(1, blocks), kMaxFramesPerRead);
        T_ChunkInfo chunkInfo;
        ChunkInfo_Init(&chunkInfo);
        // A row text the sound thread handed over while it played is older than this read's.
        SOUND_TakeAnalysisAuxText();
        // In I/Q mode the file object counts values, two per point.
        const int n = AnalysisInputFile.IsInputOpen() != 0
                          ? AnalysisInputFile.ReadSamples(iq ? AUDIO_READ_IQ : 0, frames * valuesPerPoint,
                                                          first.data(), second.data(), &chunkInfo,
                                                          SOUND_AnalysisAuxText, sizeof SOUND_AnalysisAuxText)
                          : 0;
        if (n <= 0) {
            MoreFileData = MoveOnDirectly();
            if (MoreFileData == 0) {
                CloseAnalysisInputFile(nullptr);
                return 0;
            }
            // A stream is being opened next: the worker alone touches the file object until a
            // later tick of the main timer takes it, and the analysis goes on from there.
            if (StreamOpenRunning()) return 0;
            continue;
        }
        MoreFileData = 1;
        const double rate = std::max(1.0, AnalysisInputFile.GetSampleRate());
        chunkInfo.NrOfSamplePoints = n / valuesPerPoint;
        chunkInfo.ChannelsPerSample = valuesPerPoint;
        if (!(chunkInfo.PrecSamplingRate > 0.0)) chunkInfo.PrecSamplingRate = rate;
        UpdatePlayListPosition(&AudioPlayList);
        SendTrackPointOfChunk(chunkInfo);
        if (iq) {
            if (AudioFileParams.QInverted != 0) {
                for (int i = 1; i < n; i += 2) first[static_cast<size_t>(i)] = -first[static_cast<size_t>(i)];
            }
            BIGBUF_WriteSamples(ring0, BIGBUF_PART_INTERLEAVED, first.data(), n, &chunkInfo);
        } else {
            BIGBUF_WriteSamples(ring0, BIGBUF_PART_FIRST, first.data(), n, &chunkInfo);
            if (ring1 != nullptr) BIGBUF_WriteSamples(ring1, BIGBUF_PART_FIRST, second.data(), n, &chunkInfo);
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (elapsed >= kFillTimeLimitSeconds || AnalysisInputFile.IsInputOpen() == 0 ||
            AudioFileParams.Paused != 0 || n < frames * valuesPerPoint) {
            T_BigBufStatus now{};
            BIGBUF_GetStatus(ring0, &now);
            const uint64_t have = now.WriteCounter > startIndex ? now.WriteCounter - startIndex : 0;
            return have / static_cast<uint64_t>(valuesPerPoint) >= static_cast<uint64_t>(needed) ? 1 : 0;
        }
    }
}

// ---------------------------------------------------------------- messages

void OnStreamClientMessage(int flags, const char* text)
{
    if (text == nullptr) return;
    UTL_ShowStartupProgress(text);
    WEBSTREAM_Log(flags, text);
    if (flags == 1 || flags == 9) DEBUG_EnterErrorHistory(20, 0, -1.0, "%s", text);
}

void OnAnalysisInputMessage(void* /*user*/, int flags, const char* text, long /*value*/)
{
    if (text == nullptr) return;
    const int kind = flags & ~APP_STREAM_LOG_TIME_OF_DAY;
    if (kind < 0 || kind > 2) return;
    QueueStreamLogMessage(flags, "%s", text);
    if (kind == 1) DEBUG_EnterErrorHistory(20, 0, -1.0, "%s", text);
}
