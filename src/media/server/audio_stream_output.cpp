// The audio stream output: reads the user's stream-output configuration and opens the stream
// object that the output pump feeds with the recorder's signal; the connection log ring.
#include "media/server/audio_stream_output.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/audio_io_settings.h"
#include "config/recorder_settings.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "dsp/time_base.h"
#include "engine/recorder.h"
#include "media/vorbis_file_io.h"
#include "platform/instance_info.h"
#include "script/formatting.h"
#include "util/date_time.h"
#include "util/error_history.h"
#include "util/value_format.h"

// Opens and closes the shared SOUND_StreamOutputFile as a small text configuration asks, and
// collects log lines in a ring. STREAMOUT_Start loads the configuration, hands the settings to the
// object, opens it and raises SOUND_StreamOutputActive on success.
// STREAMOUT_StartOrWaitToReconnect wraps it and starts a countdown when it fails; STREAMOUT_Stop
// closes the object and cancels the countdown. Log lines arrive from STREAMOUT_Log or the object's
// callback and leave through STREAMOUT_ReadLogLine.
T_StreamOutLog StreamOutLog{};
// Null means that no window is shown; STREAMOUT_Start then installs no callback and logs a failed
// open itself.
void* STREAMOUT_VisibleWindow = nullptr;

namespace {

// The text after "keyword" and "=" (blanks around "=" allowed) when the line starts with the
// keyword; null otherwise.
const char* ValueOf(const char* line, const char* keyword)
{
    const size_t n = std::strlen(keyword);
    if (std::strncmp(line, keyword, n) != 0) return nullptr;
    const char* p = line + n;
    while (*p == ' ' || *p == '\t') ++p;
    // Requiring "=" here rejects longer words that merely begin with the keyword: "server = x"
    // yields "x", "servers=x" yields null.
    if (*p != '=') return nullptr;
    ++p;
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}


// Relative names in the settings refer to the program's start directory.
std::string FromStartDirectory(const char* name)
{
    // With the start directory "/opt/a", "s.cfg" becomes "/opt/a/s.cfg"; an absolute name stays as
    // it is.
    if (name[0] == '/' || InstanceInfo.StartDirectory.empty()) return name;
    return InstanceInfo.StartDirectory + "/" + name;
}

}  // namespace

// Overwrites only the fields whose keyword occurs, so the caller fills in the defaults beforehand.
// When a keyword is repeated, the last usable line wins. False means the file could not be opened;
// an empty file still gives true.
bool STREAMOUT_LoadConfig(const char* path, T_StreamOutConfig* config)
{
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    // Drops a UTF-8 byte order mark, which would otherwise keep the first line from matching its
    // keyword.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    size_t at = 0;
    while (at < text.size()) {
        // Either character ends a line, so CR LF produces an extra empty line, which matches no
        // keyword.
        const size_t end = text.find_first_of("\r\n", at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.size() > 255) line.resize(255);
        const char* value = nullptr;
        if ((value = ValueOf(line.c_str(), "server")) != nullptr) {
            std::snprintf(config->Server, sizeof config->Server, "%s", value);
        } else if ((value = ValueOf(line.c_str(), "password")) != nullptr) {
            std::snprintf(config->Password, sizeof config->Password, "%s", value);
        } else if ((value = ValueOf(line.c_str(), "quality")) != nullptr) {
            char* stop = nullptr;
            const double q = std::strtod(value, &stop);
            // When no number could be read, strtod leaves stop at value and the previous quality
            // stays.
            if (stop != value) config->Quality = q;
        } else if ((value = ValueOf(line.c_str(), "format")) != nullptr) {
            // Uncompressed blocks keep their 16-bit samples whatever the word says.
            int type = config->FileType;
            int sampleType = config->SampleType;
            VORBIS_ParseStreamFormat(&value, &type, &sampleType);
            config->FileType = type;
        }
    }
    return true;
}

void STREAMOUT_OnStreamMessage(void* /*user*/, int kind, const char* text, long /*value*/)
{
    if (text == nullptr) return;
    // Clearing bit 3 treats kinds 8, 9 and 10 like 0, 1 and 2; other kinds, such as 3, are not
    // logged.
    const int k = kind & ~8;
    if (k == 0 || k == 1 || k == 2) STREAMOUT_AddToRing(&StreamOutLog, text);
}

void STREAMOUT_Log(const char* text)
{
    STREAMOUT_OnStreamMessage(nullptr, 1, text, 0);
}

void STREAMOUT_AddToRing(T_StreamOutLog* ring, const char* text)
{
    const int next = (ring->WriteIndex + 1) % STREAMOUT_LOG_LINES;
    // Equal indexes mean an empty ring, so one slot always stays unused and at most
    // STREAMOUT_LOG_LINES - 1 lines are held.
    if (next == ring->ReadIndex) return;  // full: the newest line is the one dropped
    std::snprintf(ring->Lines[ring->WriteIndex], sizeof ring->Lines[0], "%s", text);
    ring->WriteIndex = next;
}

bool STREAMOUT_ReadFromRing(T_StreamOutLog* ring, char* buffer, int size)
{
    // A size of 0 or less leaves the line in the ring for a later call.
    if (ring->ReadIndex == ring->WriteIndex || size <= 0) return false;
    // A line longer than the buffer is cut, and its rest is lost because ReadIndex moves on
    // regardless.
    std::snprintf(buffer, static_cast<size_t>(size), "%s", ring->Lines[ring->ReadIndex]);
    ring->ReadIndex = (ring->ReadIndex + 1) % STREAMOUT_LOG_LINES;
    return true;
}

bool STREAMOUT_ReadLogLine(char* buffer, int size)
{
    return STREAMOUT_ReadFromRing(&StreamOutLog, buffer, size);
}

// Returns 1 when the stream is open, 0 when the configuration cannot be read, and otherwise the
// result of OutOpen.
int STREAMOUT_Start()
{
    // Cleared before the object is touched and set again only after a successful open, so each
    // failure path leaves it at 0.
    SOUND_StreamOutputActive.store(0);
    // Stays set when the start fails; STREAMOUT_Stop is what clears it here.
    UConfig.StreamOptions |= CFG_STREAM_OUTPUT_RUNNING;
    char stamp[40];
    UTL_FormatDateTime("YYYY-MM-DD hh:mm:ss.s ", TIM_GetCurrentUnixTime(), stamp, sizeof stamp);
    char line[600];
    std::snprintf(line, sizeof line, "%s Starting stream output; loading config from %s", stamp,
                  UConfig.OutputStreamConfig);
    STREAMOUT_Log(line);
    T_StreamOutConfig config{};
    // Defaults for whatever the file leaves out. The loader never changes SampleType, so 6 always
    // reaches the object.
    config.FileType = 3;
    config.SampleType = 6;
    config.Quality = 0.5;
    const int channels = SOUND_GetRecorderChannelCount();
    const int options = (UConfig.StreamOptions & CFG_STREAM_OUTPUT_TIMESTAMPS) != 0 ? VORBIS_OPT_TIMESTAMPS : 0;
    const std::string path = FromStartDirectory(UConfig.OutputStreamConfig);
    if (!STREAMOUT_LoadConfig(path.c_str(), &config)) {
        std::snprintf(line, sizeof line, "Audio Stream config not found (%s).", UConfig.OutputStreamConfig);
        STREAMOUT_Log(line);
        DEBUG_EnterErrorHistory(20, 0, -1.0, "%s", line);
        return 0;
    }
    C_VorbisFileIO& out = SOUND_StreamOutputFile;
    // Only a visible window collects the object's messages.
    out.SetMessageCallback(STREAMOUT_VisibleWindow != nullptr ? STREAMOUT_OnStreamMessage : nullptr,
                           STREAMOUT_VisibleWindow);
    out.SetPassword(config.Password);
    out.SetParameterByID(1, config.FileType);
    out.SetParameterByID(21, config.SampleType);
    if ((UConfig.StreamOptions & CFG_STREAM_RECORD_OUTPUT) != 0) {
        char name[256];
        CLI_ExpandDateTimeTags(UConfig.OutputAudioLog, name, sizeof name, TIM_GetCurrentUnixTime());
        out.SetStreamLogFile(name);
    } else {
        // Null is passed explicitly because the object is reused between starts and could still
        // hold an earlier log file name.
        out.SetStreamLogFile(nullptr);
    }
    // Only a non-empty name without "://" counts as a file relative to the start directory. An
    // empty server stays empty; prefixing it would turn it into the directory itself.
    const std::string destination = config.Server[0] != '\0' && std::strstr(config.Server, "://") == nullptr
                                        ? FromStartDirectory(config.Server)
                                        : std::string(config.Server);
    const int result = out.OutOpen(destination.c_str(), options, channels, CFG_GetOutputSampleRate(), config.Quality,
                                   static_cast<long double>(TIM_GetCurrentUnixTime()));
    if (result == 1) {
        // The preparation comes before the active flag, so the flag is never seen set while it is
        // still pending.
        SOUND_PrepareWaveFileOutput(0);
        SOUND_StreamOutputActive.store(1);
    } else if (STREAMOUT_VisibleWindow == nullptr) {
        // A visible window got the object's own report through the callback already.
        STREAMOUT_Log(out.GetLastErrorText().c_str());
    }
    return result;
}

void STREAMOUT_Stop()
{
    if (SOUND_StreamOutputFile.IsOutputOpen()) SOUND_StreamOutputFile.CloseFile("to stop client");
    SOUND_StreamOutputFile.FreeContext();
    // Any negative value means no countdown; STREAMOUT_StatusText reports a wait from 0 upwards.
    SOUND_StreamOutputReconnectCountdown = -1;
    UConfig.StreamOptions &= ~CFG_STREAM_OUTPUT_RUNNING;
}

int STREAMOUT_StartOrWaitToReconnect()
{
    UConfig.StreamOptions |= CFG_STREAM_OUTPUT_RUNNING;
    const int result = STREAMOUT_Start();
    // A missing configuration file also lands here, so it leads to the countdown just as a failed
    // connection does.
    if (result != 1) {
        SOUND_StreamOutputFile.SetParameterByID(10, 1);
        SOUND_StreamOutputReconnectCountdown = UConfig.OutputStreamReconnTime;
    }
    return result;
}

void STREAMOUT_StartIfConfigured()
{
    if ((UConfig.StreamOptions & CFG_STREAM_START_OUTPUT_AT_START) != 0) STREAMOUT_StartOrWaitToReconnect();
}

std::string STREAMOUT_FramesText(uint64_t frames)
{
    char text[64];
    UTL_FormatValueWithUnitText(text, sizeof text, UTL_FMT_BLANK_BEFORE_UNIT, "Samples", static_cast<double>(frames));
    return text;
}

// Sets highlight only when the server or the triggered recorder occupies the buffer, and returns
// at once in these cases. The pointer must not be null.
std::string STREAMOUT_StatusText(int sendWaitMs, bool* highlight)
{
    *highlight = true;
    if ((UConfig.StreamOptions & CFG_STREAM_SERVER_RUNNING) != 0) return "wave/stream buffer occupied by SERVER";
    if ((UConfig.RecorderFlags & CFG_RECORDER_TRIGGERED) != 0) return "wave/stream buffer occupied by RECORDER";
    *highlight = false;
    const C_VorbisFileIO& out = SOUND_StreamOutputFile;
    char text[200];
    // A running countdown takes precedence over the state the object reports.
    if (SOUND_StreamOutputReconnectCountdown >= 0) {
        std::snprintf(text, sizeof text, "Connection lost; waiting %d seconds until re-connect",
                      SOUND_StreamOutputReconnectCountdown);
    } else {
        const int state = out.GetStreamState();
        switch (state) {
            case 0: std::snprintf(text, sizeof text, "--passive--"); break;
            case 1: std::snprintf(text, sizeof text, "%ld samples received", static_cast<long>(out.GetParameterByID(4))); break;
            case 2: {
                // Rounded up in units of 1024 bits: 100000 bit/s gives 97.66 and shows as 98.
                const int kbits = static_cast<int>(std::ceil(out.GetBitRate() / 1024.0));
                int n = std::snprintf(text, sizeof text, "%s sent, %d kBit/sec", STREAMOUT_FramesText(out.GetSamplesSent()).c_str(), kbits);
                // snprintf returns the length it needed, so n below the buffer size proves the
                // text was not cut and text + n is its terminating NUL.
                if (sendWaitMs > 0 && n > 0 && n < static_cast<int>(sizeof text)) {
                    std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "; blocked %d ms ", sendWaitMs);
                }
                break;
            }
            case 3: std::snprintf(text, sizeof text, "waiting for connection"); break;
            case 4: std::snprintf(text, sizeof text, "connection failed/lost"); break;
            case 5: std::snprintf(text, sizeof text, "waiting for timestamp"); break;
            case 6: std::snprintf(text, sizeof text, "recording"); break;
            default: std::snprintf(text, sizeof text, "unknown state (%d)", state); break;
        }
    }
    std::string status = text;
    const int64_t stamps = out.GetParameterByID(20);
    // Appended whatever the state, so the count also shows during the wait for a reconnect.
    if (stamps > 0) status += ", " + std::to_string(stamps) + " tstamps";
    return status;
}
