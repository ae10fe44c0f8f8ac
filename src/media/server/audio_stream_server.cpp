// The audio stream server: opens the feeder that the output pump fills with the recorder's
// signal and that "_audiostream.ogg" serves, and the TCP listening socket beside it.
#include "media/server/audio_stream_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "config/audio_io_settings.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "dsp/time_base.h"
#include "engine/recorder.h"
#include "media/server/audio_stream_resource.h"
#include "media/vorbis_file_io.h"
#include "script/formatting.h"
#include "util/date_time.h"
#include "util/socket_module.h"

namespace {

using T_ListenerCallback = void (*)(void* user, int kind, const char* text, long value);

constexpr int kClientSlots = 10;
int g_listenSocket = -1;
int g_clientSockets[kClientSlots];
T_ListenerCallback g_listenerCallback = nullptr;

void ReportListenerFailure(const char* what, int code)
{
    char stamp[40];
    UTL_FormatDateTime("hh:mm:ss.s ", TIM_GetCurrentUnixTime(), stamp, sizeof stamp);
    char text[300];
    std::snprintf(text, sizeof text, "%s%s : %s", stamp, what, WSOCK_ErrorCodeToString(code));
    if (g_listenerCallback != nullptr) g_listenerCallback(nullptr, 1, text, 0);
}

}  // namespace

void STREAMSRV_OnStreamMessage(void* /*user*/, int /*kind*/, const char* /*text*/, long /*value*/)
{
    // The server's window collects these while it is shown; without it they are not kept.
}

int AudioViaTCP_StartListener(int port, T_ListenerCallback callback)
{
    AudioViaTCP_StopServer();
    for (int& s : g_clientSockets) s = -1;
    g_listenerCallback = callback;
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        ReportListenerFailure("Could not create listen socket", WSOCK_ErrnoToCode(errno));
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ReportListenerFailure("bind() error", WSOCK_ErrnoToCode(errno));
        close(s);
        return 0;
    }
    if (listen(s, 5) != 0) {
        ReportListenerFailure("listen() error", WSOCK_ErrnoToCode(errno));
        close(s);
        return 0;
    }
    g_listenSocket = s;
    char host[256] = "";
    WSOCK_GetOwnHostName(host, sizeof host);
    char text[400];
    std::snprintf(text, sizeof text, "Started Audio-via-TCP Server on %s:%d", host, port);
    if (callback != nullptr) callback(nullptr, 0, text, 0);
    return 1;
}

bool AudioViaTCP_IsServerRunning()
{
    return g_listenSocket >= 0;
}

void AudioViaTCP_StopServer()
{
    for (int& s : g_clientSockets) {
        if (s >= 0) close(s);
        s = -1;
    }
    if (g_listenSocket >= 0) close(g_listenSocket);
    g_listenSocket = -1;
}

int STREAMSRV_Start()
{
    SOUND_StreamOutputActive.store(0);
    UConfig.StreamOptions |= CFG_STREAM_SERVER_RUNNING;
    const int channels = SOUND_GetRecorderChannelCount();
    const int options = (UConfig.StreamOptions & CFG_STREAM_OUTPUT_TIMESTAMPS) != 0 ? VORBIS_OPT_TIMESTAMPS : 0;
    C_VorbisFileIO& feeder = SOUND_StreamServerFeeder;
    feeder.SetMessageCallback(nullptr, nullptr);  // no window collects the messages
    if ((UConfig.StreamOptions & CFG_STREAM_RECORD_OUTPUT) != 0) {
        char name[256];
        CLI_ExpandDateTimeTags(UConfig.OutputAudioLog, name, sizeof name, TIM_GetCurrentUnixTime());
        feeder.SetStreamLogFile(name);
    } else {
        feeder.SetStreamLogFile(nullptr);
    }
    if (feeder.OutOpen(nullptr, options, channels, CFG_GetOutputSampleRate(), 0.5,
                       static_cast<long double>(TIM_GetCurrentUnixTime())) != 1) {
        STREAMSRV_Log("Failed to open audio stream ouput server");
        return 0;
    }
    STREAMSRV_Log("Opened output stream 'feeder' for the server");
    const int result = AudioViaTCP_StartListener(UConfig.AudioStreamServerPort, STREAMSRV_OnStreamMessage);
    if (result == 1) {
        SOUND_PrepareWaveFileOutput(0);
        SOUND_StreamOutputActive.store(1);
    }
    return result;
}

void STREAMSRV_Stop()
{
    AudioViaTCP_StopServer();
    if (SOUND_StreamServerFeeder.IsOutputOpen()) SOUND_StreamServerFeeder.CloseFile("to stop server");
    SOUND_StreamServerFeeder.FreeContext();
}

int STREAMSRV_FeederGetStreamHeaders(uint32_t* streamPosition, uint8_t* area, uint32_t room)
{
    int64_t page = 0;
    const int n = SOUND_StreamServerFeeder.GetStreamHeaders(area, static_cast<int>(room), &page);
    // The listener goes on with the page after the newest one written.
    if (streamPosition != nullptr) *streamPosition = static_cast<uint32_t>(page + 1);
    return n;
}

int STREAMSRV_FeederReadBufferedPages(uint32_t* streamPosition, uint8_t* area, uint32_t room)
{
    if (streamPosition == nullptr) return 0;
    int64_t page = *streamPosition;
    const int n = SOUND_StreamServerFeeder.ReadBufferedPages(area, static_cast<int>(room), &page);
    *streamPosition = static_cast<uint32_t>(page);
    return n;
}

int STREAMSRV_FeederGetNumPagesWaiting(uint32_t streamPosition)
{
    return SOUND_StreamServerFeeder.GetNumPagesWaiting(streamPosition);
}

double STREAMSRV_FeederSampleRate()
{
    return SOUND_StreamServerFeeder.IsOutputOpen() ? SOUND_StreamServerFeeder.GetSampleRate() : 0.0;
}
