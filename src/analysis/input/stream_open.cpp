// The stream's connection, identification and open, and the worker that runs them for the main
// timer.
#include "analysis/input/stream_open.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "analysis/input/analysis_input.h"
#include "analysis/input/input_file_lock.h"
#include "dsp/time_base.h"
#include "engine/sound_module.h"
#include "engine/sound_thread.h"
#include "media/analysis_input_record.h"
#include "media/audio_file_types.h"
#include "media/inet_client.h"
#include "media/stream_blocks.h"
#include "media/stream_names.h"
#include "media/webstream.h"
#include "script/formatting.h"
#include "util/error_history.h"
#include "util/util_hooks.h"

namespace {

constexpr int kInfoTextSize = 1024;

void Note(T_InputOpening& o, T_InputOpening::NoteTarget target, int flags, const std::string& text)
{
    o.Notes.push_back({target, flags, text});
}

// What the network client says while it identifies a stream goes where the stream's other
// messages go; its errors are kept for the error history line.
void OnStreamClientEvent(void* user, T_INET_CLIENT* /*client*/, int category, const char* text,
                         long /*value*/)
{
    if (text == nullptr) return;
    auto& o = *static_cast<T_InputOpening*>(user);
    if (category == 1 || category == 9) o.Reason = text;
    Note(o, T_InputOpening::kClientMessage, category, text);
}

std::string Format(const char* format, const std::string& a, const std::string& b = "")
{
    char line[700];
    std::snprintf(line, sizeof line, format, a.c_str(), b.c_str());
    return line;
}

// What the first bytes of a stream tell about its samples.
struct T_DetectedFormat {
    const char* SampleType = "unknown";
    int Channels = 0;
    long Rate = 0;
};

// The block header at `at` (as many of its bytes as arrived) gives sample type, channels and rate.
void TakeVtBlock(const uint8_t* bytes, int received, int at, T_DetectedFormat* format)
{
    VT_BLOCK block{};
    std::memcpy(&block, bytes + at, static_cast<size_t>(std::min<int>(received - at, sizeof block)));
    format->SampleType = VORBIS_SampleTypeName(block.flags);
    format->Channels = static_cast<int>(block.chans);
    format->Rate = static_cast<long>(block.sample_rate);
}

// A stream that is not known by its first bytes may still carry blocks further on: an
// audio-message block header (the kind of uncompressed streams and their logs), else a bare
// VT_BLOCK header (the VLF-RX tools' streams).
void FindBlockHeader(T_InputOpening& o, const uint8_t* bytes, int received, T_DetectedFormat* format)
{
    const int k = o.Kind;
    if (received <= 15 || (k != AUDIO_FILE_TYPE_STREAM_UNKNOWN && k != AUDIO_FILE_TYPE_RAW &&
                           k != AUDIO_FILE_TYPE_STREAM_LOG && k != AUDIO_FILE_TYPE_VT_BLOCK)) {
        return;
    }
    const int sync = VORBIS_FindSyncHeader(bytes, received);
    if (sync >= 0) {
        o.Kind = AUDIO_FILE_TYPE_STREAM_LOG;
        if (sync + STREAM_SYNC_HEADER_SIZE > received) return;
        T_StreamSyncHeader header;
        std::memcpy(&header, bytes + sync, sizeof header);
        uint32_t magic = 0;
        std::memcpy(&magic, bytes + sync + sizeof header, sizeof magic);
        if (header.BlockType == 1 && (magic & 0xFFFF) == VT_BLOCK_MAGIC) {
            TakeVtBlock(bytes, received, sync + static_cast<int>(sizeof header), format);
        }
        return;
    }
    const int block = VORBIS_FindVtBlock(bytes, received);
    if (block < 0) return;
    o.Kind = AUDIO_FILE_TYPE_VT_BLOCK;
    TakeVtBlock(bytes, received, block, format);
}

void LogDetectedFormat(T_InputOpening& o, const uint8_t* bytes, int received)
{
    T_DetectedFormat format;
    FindBlockHeader(o, bytes, received, &format);
    if (o.Kind == AUDIO_FILE_TYPE_STREAM_UNKNOWN) {
        Note(o, T_InputOpening::kStreamLog, 8, "  Could not detect format from received bytes; dump below:");
        Note(o, T_InputOpening::kStreamLogDump, 0,
             std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(received)));
        return;
    }
    char line[200];
    std::snprintf(line, sizeof line, "  Format seems to be '%s', dtype=%s, chns=%d, SR=%ld .", INET_MimeTypeName(o.Kind),
                  format.SampleType, format.Channels, format.Rate);
    Note(o, T_InputOpening::kStreamLog, 8, line);
}

// The received audio goes into a log file whose name carries the time of the open.
void ChooseStreamLogFile(T_InputOpening& o)
{
    if (o.RecordStream) {
        char logName[256];
        CLI_ExpandDateTimeTags(o.StreamLogPattern.c_str(), logName, sizeof logName, TIM_GetCurrentUnixTime());
        Note(o, T_InputOpening::kSplash, 0, "Opening stream with logfile");
        Note(o, T_InputOpening::kErrorHistory, 5, Format("Opening stream, logfile %s .", logName));
        AnalysisInputFile.SetStreamLogFile(logName);
    } else {
        Note(o, T_InputOpening::kSplash, 0, "Opening stream without logfile");
        Note(o, T_InputOpening::kErrorHistory, 5, "Opening stream, without logfile .");
        AnalysisInputFile.SetStreamLogFile(nullptr);
    }
}

void OpenStreamObject(T_InputOpening& o)
{
    AnalysisInputFile.SetMessageCallback(OnAnalysisInputMessage, nullptr);
    ChooseStreamLogFile(o);
    Note(o, T_InputOpening::kErrorHistory, 5, Format("Trying to open stream %s ...", o.Name));
    char info[kInfoTextSize] = "";
    if (AnalysisInputFile.InOpen(o.Name.c_str(), o.Kind, o.OpenOptions, info, kInfoTextSize) != 0) {
        Note(o, T_InputOpening::kErrorHistory, 5, Format("Opened %s for input", o.Name));
        o.Opened = true;
        o.Info = info;
        return;
    }
    const std::string error = AnalysisInputFile.GetLastErrorText();
    if (error.empty()) return;
    Note(o, T_InputOpening::kErrorHistory, 20, Format("Could not open %s - %s", o.Name, error));
    Note(o, T_InputOpening::kStreamLog, 9, Format("Couldn't open '%s' : %s", o.Name, error));
}

// The worker of the open that the main timer finishes. The job is shared with the worker, which
// only writes Opening and then Finished; the rest is the main thread's.
struct T_StreamOpenJob {
    T_InputOpening Opening;
    T_StreamOpenDone Done = nullptr;
    int ModeBefore = 0;  // the analysis mode to go back to when the open fails
    bool Abandoned = false;
    std::atomic<bool> Finished{false};
};

std::shared_ptr<T_StreamOpenJob> s_job;
std::thread s_worker;

// An open asked for while another thread still opens the file object (an abandoned open's
// worker, or the sound thread re-opening a broken stream; a server that does not answer holds
// either up for seconds): the object is that thread's until it is done, so the main timer begins
// this one then. A later request replaces it.
struct T_PendingOpen {
    T_PLAYLIST* List = nullptr;
    int Mode = 0;
    int Flags = 0;
    T_StreamOpenDone Done;
    bool Interactive = false;
};
std::optional<T_PendingOpen> s_pending;
// The program may end with a worker still in its time-outs.
struct T_WorkerJoiner {
    ~T_WorkerJoiner()
    {
        if (s_worker.joinable()) s_worker.join();
    }
} s_workerJoiner;

// An abandoned open: what it said is shown, what it opened closed before the sound thread may
// read it.
void DismissOpening(const T_StreamOpenJob& job)
{
    {
        CSoundFileAccessLock lock;
        SOUND_InputFileOpening.store(0);
        AnalysisInputFile.CloseFile("open abandoned");
    }
    // An interactive open paused the sound thread for the file it was to read.
    if (job.Opening.Interactive) SOUND_PauseFlag.store(0);
    ShowOpeningNotes(job.Opening);
    UTL_HideStartupProgress();
}

// Main thread: the outcome of the open, told to whoever began it. False for an abandoned one.
bool TakeFinishedJob()
{
    if (s_worker.joinable()) s_worker.join();
    const std::shared_ptr<T_StreamOpenJob> job = std::move(s_job);
    s_job.reset();
    if (job->Abandoned) {
        DismissOpening(*job);
        return false;
    }
    const bool opened = FinishInputOpening(job->Opening);
    if (!opened) {
        CSoundFileAccessLock lock;
        if (AudioFileParams.Mode == ANALYSIS_MODE_NONE) AudioFileParams.Mode = job->ModeBefore;
    }
    if (job->Done) job->Done(opened);
    return opened;
}

bool BeginOnWorker(T_PLAYLIST* list, int mode, int flags, T_StreamOpenDone done, bool interactive)
{
    auto job = std::make_shared<T_StreamOpenJob>();
    job->Done = std::move(done);
    T_InputOpening& o = job->Opening;
    o.Mode = mode;
    o.Flags = flags;
    o.Interactive = interactive;
    {
        CIdleInputFileLock lock;
        PrepareInputOpening(list, o);
        // Nothing analyses the input while it is being opened: the checks of a direct analysis
        // and of the end of the input would read the file object.
        job->ModeBefore = AudioFileParams.Mode;
        AudioFileParams.Mode = ANALYSIS_MODE_NONE;
        SOUND_InputFileOpening.store(SOUND_INPUT_OPENING_BY_WORKER);
    }
    if (NeedsStreamIdentification(o.Kind)) UTL_ShowStartupProgress("Initialising client");
    s_job = job;
    try {
        s_worker = std::thread([job] {
            RunStreamOpening(job->Opening);
            job->Finished.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        // No worker: the open runs here, as it would have to wait anyway.
        RunStreamOpening(job->Opening);
        job->Finished.store(true, std::memory_order_release);
        return TakeFinishedJob();
    }
    return true;
}

// Whether another thread still opens the file object. The sound thread's re-open is abandoned:
// the new open replaces what it would open.
bool InputFileBusy()
{
    if (s_job != nullptr && !s_job->Finished.load(std::memory_order_acquire)) return true;
    CSoundFileAccessLock lock;
    return WithdrawSoundThreadReopen();
}

// Main thread, no worker running: opens the list's current entry, a stream on a worker.
bool BeginOpen(T_PLAYLIST* list, int mode, int flags, T_StreamOpenDone done, bool interactive)
{
    if (list != nullptr && IsStreamEntry(list)) {
        if (interactive) PauseInputForInteractiveOpen();
        return BeginOnWorker(list, mode, flags, std::move(done), interactive);
    }
    const bool opened = OpenAnalysisInput(list, mode, flags, interactive);
    if (done) done(opened);
    return opened;
}

}  // namespace

bool NeedsStreamIdentification(int kind)
{
    return kind == AUDIO_FILE_TYPE_M3U || kind == AUDIO_FILE_TYPE_STREAM_UNKNOWN;
}

void IdentifyStream(T_InputOpening& o)
{
    o.Identified = false;
    Note(o, T_InputOpening::kStreamLog, 8, Format("Trying to detect format of '%s'...", o.Name));
    // The client's record holds its send queue (half a megabyte): never on the stack.
    auto client = std::make_unique<T_INET_CLIENT>();
    INET_InitClient(client.get(), OnStreamClientEvent, &o);
    if (OpenAndRead(client.get(), o.Name.c_str(), 2000, INET_OPEN_HEADER_ONLY, nullptr, 0) < 0) {
        const std::string line = Format("Web client couldn't open '%s'.", o.Name);
        Note(o, T_InputOpening::kStreamLog, 1, line);
        Note(o, T_InputOpening::kErrorHistory, 20, line + " (" + o.Reason + ")");
        INET_CloseClient(client.get(), "open failed");
        return;
    }
    const int served = INET_FileTypeFromMimeType(client->ContentType, 0);
    if (served != 0) o.Kind = served;
    uint8_t bytes[1025];
    const int received =
        std::max(0, INET_Receive(client.get(), 3000, INET_RECV_WAIT_ALL, bytes, 1024, nullptr));
    bytes[received] = '\0';
    INET_CloseClient(client.get(), "after analysing the format");
    if (received < 65) {
        Note(o, T_InputOpening::kStreamLog, 9, "Didn't receive enough bytes to detect the stream format .");
        o.Identified = true;
        return;
    }
    Note(o, T_InputOpening::kStreamLog, 8, Format("Analysing first %s bytes from remote server ..", std::to_string(received)));
    if (o.Kind == AUDIO_FILE_TYPE_M3U) {
        Note(o, T_InputOpening::kStreamLog, 8, Format(" '%s' is just an M3U redirector .", o.Name));
        // Whatever the server sends is followed only when it names an http resource: never a
        // local file or another scheme.
        std::string target;
        if (!ResolveM3URedirector(reinterpret_cast<const char*>(bytes), received, &target)) {
            Note(o, T_InputOpening::kStreamLog, 9,
                 Format(" The first line from '%s' is no http URL; it is not followed .", o.Name));
            return;
        }
        Note(o, T_InputOpening::kStreamLog, 8, Format(" The 'true' audio resource is '%s' .", target));
        o.Name = target;
        o.Kind = INET_GetFileTypeFromName(target.c_str(), AUDIO_FILE_TYPE_STREAM_UNKNOWN);
    } else {
        o.Kind = INET_SniffStreamType(bytes, received, o.Kind);
        LogDetectedFormat(o, bytes, received);
    }
    o.Identified = true;
    Note(o, T_InputOpening::kSplash, 0, "Trying to open stream");
}

void RunStreamOpening(T_InputOpening& o)
{
    if (NeedsStreamIdentification(o.Kind)) IdentifyStream(o);
    if (o.Identified) OpenStreamObject(o);
}

void ShowOpeningNotes(const T_InputOpening& o)
{
    for (const T_InputOpening::Note& n : o.Notes) {
        switch (n.Target) {
            case T_InputOpening::kClientMessage: OnStreamClientMessage(n.Flags, n.Text.c_str()); break;
            case T_InputOpening::kStreamLog: WEBSTREAM_Log(n.Flags, n.Text.c_str()); break;
            case T_InputOpening::kStreamLogDump:
                WEBSTREAM_LogHexDump(reinterpret_cast<const uint8_t*>(n.Text.data()), static_cast<int>(n.Text.size()));
                break;
            case T_InputOpening::kErrorHistory: DEBUG_EnterErrorHistory(n.Flags, 0, -1.0, "%s", n.Text.c_str()); break;
            case T_InputOpening::kSplash: UTL_ShowStartupProgress(n.Text.c_str()); break;
        }
    }
}

bool IsStreamEntry(const T_PLAYLIST* list)
{
    if (list == nullptr || list->Count < 1) return false;
    CSoundFileAccessLock lock;
    const int index = std::clamp(list->CurrentIndex, 0, std::min(list->Count, PLAYLIST_MAX_ENTRIES) - 1);
    return INET_IsURL(list->Entries[index].Name);
}

bool OpenAnalysisInputThen(T_PLAYLIST* list, int mode, int flags, T_StreamOpenDone done,
                           bool interactive)
{
    if (InputFileBusy()) {
        if (s_job != nullptr) s_job->Abandoned = true;
        s_pending = T_PendingOpen{list, mode, flags, std::move(done), interactive};
        return true;
    }
    WaitForStreamOpen();  // a worker that is done: its outcome is dismissed without a wait
    return BeginOpen(list, mode, flags, std::move(done), interactive);
}

bool StreamOpenRunning()
{
    return s_job != nullptr || s_pending.has_value();
}

void ServiceStreamOpen()
{
    if (s_job != nullptr) {
        if (!s_job->Finished.load(std::memory_order_acquire)) return;
        TakeFinishedJob();
    }
    if (!s_pending || SOUND_InputFileOpening.load() == SOUND_INPUT_REOPENING) return;
    T_PendingOpen next = std::move(*s_pending);
    s_pending.reset();
    BeginOpen(next.List, next.Mode, next.Flags, std::move(next.Done), next.Interactive);
}

void AbandonStreamOpen()
{
    s_pending.reset();
    if (s_job != nullptr) s_job->Abandoned = true;
}

void WaitForStreamOpen()
{
    s_pending.reset();
    if (s_job == nullptr) return;
    s_job->Abandoned = true;
    TakeFinishedJob();
}
