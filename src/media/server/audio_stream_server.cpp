// The audio stream server: opens the feeder that the output pump fills with the recorder's
// signal and that "_audiostream.ogg" serves, and the TCP listening socket beside it.
#include "media/server/audio_stream_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "config/audio_io_settings.h"
#include "config/recorder_settings.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "dsp/time_base.h"
#include "engine/recorder.h"
#include "media/server/audio_stream_resource.h"
#include "media/server/http_connection.h"
#include "media/server/http_connections.h"
#include "media/server/http_server.h"
#include "media/stream_blocks.h"
#include "media/vorbis_file_io.h"
#include "script/formatting.h"
#include "util/date_time.h"
#include "util/socket_module.h"
#include "util/value_format.h"

namespace {

using T_ListenerCallback = void (*)(void* user, int kind, const char* text, long value);

constexpr int kClientSlots = 10;
constexpr uint32_t kPagesPerRound = 64 * 1024;  // bytes taken from the feeder per client and tick

// A listener on the raw TCP port: it gets the stream's header pages, then the feeder's pages
// from the newest one on, as the HTTP listeners of the stream do; or, while the port serves the
// ring, the ring's blocks from the next one written on.
struct T_TcpClient {
    // Below 0 marks the slot as free; the loops over the clients go by this alone.
    int Socket = -1;
    // Fixed when the client is accepted, and decides whether Ring or the pair HeadersSent and
    // StreamPosition says where the client is.
    bool FromRing = false;
    T_AudioViaTcpReader Ring;
    bool HeadersSent = false;
    uint32_t StreamPosition = 0;
    std::string Unsent;  // taken from the feeder, not yet accepted by the socket
    uint64_t BytesSent = 0;
    double AcceptTime = 0.0;  // Unix seconds
    char Peer[48] = "";
};

// Set only once listen() has succeeded, so 0 or more means the server is running.
int g_listenSocket = -1;
T_TcpClient g_clients[kClientSlots];
T_ListenerCallback g_listenerCallback = nullptr;
void* g_listenerUser = nullptr;  // the window that was visible when the listener started
bool g_servesRing = false;       // the raw TCP clients read the audio-via-TCP ring

// Tells the listener's callback only, as kind 1; without a callback the failure shows just in the
// return value of the start. The callers pass the error code before they close the socket, because
// close() may change errno.
void ReportListenerFailure(const char* what, int code)
{
    char stamp[40];
    UTL_FormatDateTime("hh:mm:ss.s ", TIM_GetCurrentUnixTime(), stamp, sizeof stamp);
    char text[300];
    std::snprintf(text, sizeof text, "%s%s : %s", stamp, what, WSOCK_ErrorCodeToString(code));
    if (g_listenerCallback != nullptr) g_listenerCallback(g_listenerUser, 1, text, 0);
}

// Does nothing for a free slot, so it can be called for every slot. The peer text and byte count
// outlive the closing, which the log line needs; they are reset when the slot is taken again.
void CloseClient(T_TcpClient& client, const char* why)
{
    if (client.Socket < 0) return;
    close(client.Socket);
    client.Socket = -1;
    STREAMSRV_Log("Disconnected from %s (%s), %llu Byte sent", client.Peer, why,
                  static_cast<unsigned long long>(client.BytesSent));
}

// Takes every connection that is waiting, not one for each tick. The listening socket is
// non-blocking, so accept4 fails once the queue is empty, and that ends the loop.
void AcceptClients()
{
    for (;;) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int s = accept4(g_listenSocket, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (s < 0) return;
        char text[32] = "?";
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        T_TcpClient* slot = nullptr;
        for (T_TcpClient& c : g_clients) {
            if (c.Socket < 0) {
                slot = &c;
                break;
            }
        }
        // The connection is accepted and then closed, so that it leaves the queue and the peer
        // sees an end instead of waiting for a free slot.
        if (slot == nullptr) {
            close(s);
            STREAMSRV_Log("Refused %s: all %d client slots in use", text, kClientSlots);
            continue;
        }
        *slot = T_TcpClient{};
        slot->Socket = s;
        slot->FromRing = g_servesRing;
        // Taken now, so that the client starts with the next block written and not with older
        // audio in the ring.
        if (g_servesRing) slot->Ring = AudioViaTCP_NewReader();
        slot->AcceptTime = TIM_GetCurrentUnixTime();
        std::snprintf(slot->Peer, sizeof slot->Peer, "%s:%d", text, ntohs(peer.sin_port));
        STREAMSRV_Log("Connected by %s (raw TCP)", slot->Peer);
    }
}

// Moves what the feeder holds for the client towards its socket; false when the client left.
bool ServeClient(T_TcpClient& client)
{
    char probe = 0;
    // Peeking tells a closed connection from a quiet one without waiting: 0 means the peer has
    // ended its side, EAGAIN that it is connected but has sent nothing. Other errors count as
    // gone.
    const ssize_t got = recv(client.Socket, &probe, 1, MSG_DONTWAIT | MSG_PEEK);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    // Whatever a client sends is read and thrown away. Left unread, it would keep the probe above
    // 0 and hide the end of the connection behind it.
    if (got > 0) {
        char discard[512];
        while (recv(client.Socket, discard, sizeof discard, MSG_DONTWAIT) > 0) {
        }
    }
    // New data is fetched only when the last portion has gone out completely. A slow client
    // therefore holds about one portion here, and its backlog stays in the feeder or the ring,
    // where it can be overtaken.
    if (client.Unsent.empty()) {
        // One buffer shared by all clients, so this function must stay on one thread. Its bytes
        // are copied to Unsent before the next client is served.
        static std::vector<uint8_t> area(kPagesPerRound);
        uint8_t* bytes = area.data();
        int n = 0;
        if (client.FromRing) {
            // Whole blocks only, so that a client the ring overtakes loses whole blocks.
            uint64_t behind = 0;
            AudioViaTCP_ReadRing(&client.Ring, &client.Unsent, kPagesPerRound, &behind);
            if (behind > 0) {
                STREAMSRV_Log("%s fell %llu Byte behind; continues with the newest block", client.Peer,
                              static_cast<unsigned long long>(behind));
            }
        } else if (!client.HeadersSent) {
            // The headers must reach the client before any page, since an Ogg/Vorbis decoder
            // cannot start without them. The call also sets StreamPosition, which the page reads
            // of later ticks go on from.
            n = STREAMSRV_FeederGetStreamHeaders(&client.StreamPosition, bytes, kPagesPerRound);
            client.HeadersSent = n > 0;  // no headers yet: asked again on the next tick
        } else {
            n = STREAMSRV_FeederReadBufferedPages(&client.StreamPosition, bytes, kPagesPerRound);
        }
        if (n > 0) client.Unsent.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    }
    while (!client.Unsent.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
        // would by default end the whole program.
        const ssize_t sent = send(client.Socket, client.Unsent.data(), client.Unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // A full send buffer or an interrupted call is no reason to drop the client: the rest
        // stays in Unsent for the next tick. Any other error reports the client as gone.
        if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        client.BytesSent += static_cast<uint64_t>(sent);
        // A partial send is normal: of 1000 bytes the socket may take 600, and the remaining 400
        // move to the front for the next round.
        client.Unsent.erase(0, static_cast<size_t>(sent));
    }
    return true;
}

}  // namespace

void* STREAMSRV_VisibleWindow = nullptr;
T_StreamOutLog StreamSrvEventLog{};

// The user pointer is the window that was visible when the callback was set, so messages meant for
// a window since hidden or replaced are dropped here.
void STREAMSRV_OnStreamMessage(void* user, int kind, const char* text, long /*value*/)
{
    if (text == nullptr || user == nullptr || user != STREAMSRV_VisibleWindow) return;
    // Bit 8 is ignored when the kind is judged: 9 counts as 1 and is logged, while 12 becomes 4
    // and is dropped.
    const int k = kind & ~8;
    if (k == 0 || k == 1 || k == 2) STREAMOUT_AddToRing(&StreamSrvEventLog, text);
}

namespace {

// What the raw TCP port serves from now on, said in the audio-stream log: the ring when the
// server's format is an uncompressed one and the processed output fills the ring, else the
// feeder's Ogg/Vorbis stream.
void ChooseWhatTcpClientsGet()
{
    const int format = UConfig.AudioStreamServerFormatAndCompression;
    const bool uncompressed = format == CFG_STREAM_FORMAT_UNCOMPRESSED ||
                              format == CFG_STREAM_FORMAT_WITH_INFO_HEADERS || format == CFG_STREAM_FORMAT_VT_BLOCKS;
    const bool filled = (UConfig.AudioViaIPOptions & CFG_AUDIO_VIA_IP_SEND_TCP) != 0;
    // Both conditions are needed: an uncompressed format alone would leave the clients at a ring
    // that the output does not write to.
    g_servesRing = uncompressed && filled;
    // Called in either case. Format 0 stops the writing to the ring, and each call starts a new
    // generation, so that blocks of an earlier format do not reach new clients.
    AudioViaTCP_SetRingFormat(g_servesRing ? format : 0, UConfig.DataTypeFlags, UConfig.SizeOfDataType);
    if (g_servesRing) {
        const uint32_t type = AudioViaTCP_SampleTypeFor(format, UConfig.DataTypeFlags, UConfig.SizeOfDataType);
        STREAMSRV_Log("Raw TCP clients get the processed output, format %d, %s samples", format,
                      VORBIS_SampleTypeName(type));
    } else if (uncompressed) {
        STREAMSRV_Log("Raw TCP clients get the Ogg/Vorbis stream: the output does not fill the audio-via-TCP ring");
    } else {
        STREAMSRV_Log("Raw TCP clients get the Ogg/Vorbis stream");
    }
}

}  // namespace

// A restart is a full stop followed by a new start: clients of the old listener are disconnected.
// Each failure path closes the new socket and leaves the server not running.
int AudioViaTCP_StartListener(int port, T_ListenerCallback callback)
{
    // Comes first because it closes the old socket, whose number would be lost when g_listenSocket
    // is set below.
    AudioViaTCP_StopServer();
    g_listenerCallback = callback;
    // Remembered once for this run. If the window is hidden and another one is shown later,
    // messages with this pointer no longer match it.
    g_listenerUser = STREAMSRV_VisibleWindow;
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) {
        ReportListenerFailure("Could not create listen socket", WSOCK_ErrnoToCode(errno));
        return 0;
    }
    // Connections the last run closed linger in TIME_WAIT; they must not keep a new start off
    // the port (a port another listener holds is still refused).
    const int reuse = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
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
    // Must come before the first client is accepted, because each client copies g_servesRing at
    // that moment.
    ChooseWhatTcpClientsGet();
    char host[256] = "";
    WSOCK_GetOwnHostName(host, sizeof host);
    char text[400];
    std::snprintf(text, sizeof text, "Started Audio-via-TCP Server on %s:%d", host, port);
    if (callback != nullptr) callback(g_listenerUser, 0, text, 0);
    return 1;
}

bool AudioViaTCP_IsServerRunning()
{
    return g_listenSocket >= 0;
}

// Also called by each start, so it must work when nothing is running: free slots are skipped, the
// socket is closed only if there is one, and the ring gets format 0, which makes the sound thread
// return before it converts anything.
void AudioViaTCP_StopServer()
{
    for (T_TcpClient& c : g_clients) CloseClient(c, "server stopped");
    if (g_listenSocket >= 0) close(g_listenSocket);
    g_listenSocket = -1;
    g_servesRing = false;
    AudioViaTCP_SetRingFormat(0, 0, 0);
}

// Accepting comes before serving, so a new client is offered its first data in the same tick. A
// client that has left or failed frees its slot here and can be replaced from the next tick on.
void AudioViaTCP_Serve()
{
    if (g_listenSocket < 0) return;
    AcceptClients();
    for (T_TcpClient& c : g_clients) {
        if (c.Socket >= 0 && !ServeClient(c)) CloseClient(c, "connection closed");
    }
}

int AudioViaTCP_GetClientCount()
{
    int n = 0;
    for (const T_TcpClient& c : g_clients) n += c.Socket >= 0 ? 1 : 0;
    return n;
}

// Opens the feeder first and the listener second, since the clients are served from what the
// feeder holds. The active flag is cleared at the start and set again only when both steps have
// succeeded, so it stays 0 after any failure.
int STREAMSRV_Start()
{
    SOUND_StreamOutputActive.store(0);
    UConfig.StreamOptions |= CFG_STREAM_SERVER_RUNNING;
    const int channels = SOUND_GetRecorderChannelCount();
    const int options = (UConfig.StreamOptions & CFG_STREAM_OUTPUT_TIMESTAMPS) != 0 ? VORBIS_OPT_TIMESTAMPS : 0;
    C_VorbisFileIO& feeder = SOUND_StreamServerFeeder;
    // Only a visible window collects the feeder's messages.
    feeder.SetMessageCallback(STREAMSRV_VisibleWindow != nullptr ? STREAMSRV_OnStreamMessage : nullptr,
                              STREAMSRV_VisibleWindow);
    // With the record option on, the date and time tags in the file name are filled in with the
    // time of this start, so each start can get a file of its own.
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

// Differs from the plain start only after a failure: it sets the feeder's parameter 10 and loads
// the countdown, which the status line then shows as a lost connection.
int STREAMSRV_StartOrMarkLost()
{
    UConfig.StreamOptions |= CFG_STREAM_SERVER_RUNNING;
    const int result = STREAMSRV_Start();
    if (result != 1) {
        SOUND_StreamServerFeeder.SetParameterByID(10, 1);
        SOUND_StreamOutputReconnectCountdown = UConfig.OutputStreamReconnTime;
    }
    return result;
}

// Uses the plain start, so a failure at program start begins no countdown.
void STREAMSRV_StartIfConfigured()
{
    if ((UConfig.StreamOptions & CFG_STREAM_START_SERVER_AT_START) != 0) STREAMSRV_Start();
}

// The clients go first because serving them reads the feeder. The feeder is closed only if its
// output is open, but its context is freed in either case.
void STREAMSRV_Stop()
{
    AudioViaTCP_StopServer();
    if (SOUND_StreamServerFeeder.IsOutputOpen()) SOUND_StreamServerFeeder.CloseFile("to stop server");
    SOUND_StreamServerFeeder.FreeContext();
}

// Hands out the headers and places the listener at the live end of the stream: if the newest page
// is 41, the position becomes 42, and the pages before it are not sent. A null position is allowed
// and just not set.
int STREAMSRV_FeederGetStreamHeaders(uint32_t* streamPosition, uint8_t* area, uint32_t room)
{
    int64_t page = 0;
    const int n = SOUND_StreamServerFeeder.GetStreamHeaders(area, static_cast<int>(room), &page);
    // The listener goes on with the page after the newest one written.
    if (streamPosition != nullptr) *streamPosition = static_cast<uint32_t>(page + 1);
    return n;
}

// The position is both input and output: the feeder reads from that page on and returns where to
// go on next time. Without a position nothing is read.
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

// Gives 0 while the feeder's output is closed, so callers need no check of their own.
double STREAMSRV_FeederSampleRate()
{
    return SOUND_StreamServerFeeder.IsOutputOpen() ? SOUND_StreamServerFeeder.GetSampleRate() : 0.0;
}

int STREAMSRV_GetListenerCount()
{
    int http = 0;
    HTTPAPP_GetStreamClientInfo(-1, &http, nullptr);
    return http + AudioViaTCP_GetClientCount();
}

// The order sets the priority: the stream output hides the recorder, the recorder hides the
// countdown, and only then does the feeder's own state count. The first three are all shown
// highlighted.
std::string STREAMSRV_StatusText(bool* highlight)
{
    *highlight = true;
    if ((UConfig.StreamOptions & CFG_STREAM_OUTPUT_RUNNING) != 0) return "wave/stream buffer occupied by stream OUTPUT (client)";
    if ((UConfig.RecorderFlags & CFG_RECORDER_TRIGGERED) != 0) return "wave/stream buffer occupied by RECORDER";
    char text[200];
    // A negative countdown means that none is running; 0 still shows the waiting text.
    if (SOUND_StreamOutputReconnectCountdown >= 0) {
        std::snprintf(text, sizeof text, "Connection lost; waiting %d seconds until re-connect",
                      SOUND_StreamOutputReconnectCountdown);
        return text;
    }
    const C_VorbisFileIO& feeder = SOUND_StreamServerFeeder;
    const int state = feeder.GetStreamState();
    *highlight = state == 4 || state < 0 || state > 6;
    switch (state) {
        case 0: return "--passive--";
        case 1: std::snprintf(text, sizeof text, "%ld samples received", static_cast<long>(feeder.GetParameterByID(4))); break;
        // The timestamp count is added behind the first part only when that part fitted. snprintf
        // returns the length it needed, so with 200 or more the offset would lie outside the
        // buffer. A negative count of timestamps is left out.
        case 2: {
            int n = std::snprintf(text, sizeof text, "%s buffered, %d client(s), ",
                                  STREAMOUT_FramesText(feeder.GetSamplesSent()).c_str(), STREAMSRV_GetListenerCount());
            const int64_t stamps = feeder.GetParameterByID(20);
            if (stamps >= 0 && n > 0 && n < static_cast<int>(sizeof text)) {
                std::snprintf(text + n, sizeof text - static_cast<size_t>(n), " %d timestamp(s), ", static_cast<int>(stamps));
            }
            break;
        }
        case 3: return "waiting for connection";
        case 4: return "connection failed/lost";
        case 5: return "waiting for timestamp";
        case 6: return "recording";
        default: std::snprintf(text, sizeof text, "unknown state (%d)", state); break;
    }
    return text;
}

// The head line and each listener's entry are built in the same line buffer, so each is added to
// the text before the buffer is used again.
std::string STREAMSRV_StatisticsText(double now)
{
    char stamp[40];
    UTL_FormatDateTime("YYYY-MM-DD hh:mm:ss.s", now, stamp, sizeof stamp);
    char line[400];
    std::snprintf(line, sizeof line, "%s : %d client(s) connected.\n", stamp, STREAMSRV_GetListenerCount());
    std::string text = line;
    const auto addListener = [&](const char* peer, uint64_t bytes, double since, int pagesWaiting) {
        char sent[64];
        char age[64];
        UTL_FormatValueWithUnitText(sent, sizeof sent, UTL_FMT_BLANK_BEFORE_UNIT, "Byte", static_cast<double>(bytes));
        // The age is the time given by the caller minus the accept time, so both must be Unix
        // seconds.
        UTL_FormatValueWithUnit(age, sizeof age, UTL_FMT_BLANK_BEFORE_UNIT, 19, now - since);
        std::snprintf(line, sizeof line, "%s : %s in %s\n  %d page(s) waiting for transmission\n", peer, sent, age,
                      pagesWaiting);
        text += line;
    };
    int walked = 0;
    for (T_HTTP_CONNECTION* c = HTTPSRV_FirstConnection(); c != nullptr && walked < 1000;
         c = HTTPSRV_NextConnection(c), ++walked) {
        if (c->iRamFile == 0 || c->iStreaming == 0) continue;
        char peer[48];
        HTTPSRV_GetPeerText(c, peer, sizeof peer);
        addListener(peer, c->u64BytesSent, c->dblAcceptTime, HTTPAPP_GetPagesWaiting(c));
    }
    for (const T_TcpClient& c : g_clients) {
        if (c.Socket >= 0) {
            // The number waiting depends on the client's source: whole ring blocks for one, feeder
            // pages for the other, though the text says pages for both.
            const int waiting = c.FromRing ? AudioViaTCP_BlocksWaiting(c.Ring)
                                           : STREAMSRV_FeederGetNumPagesWaiting(c.StreamPosition);
            addListener(c.Peer, c.BytesSent, c.AcceptTime, waiting);
        }
    }
    return text;
}
