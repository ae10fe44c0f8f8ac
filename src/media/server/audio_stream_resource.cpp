// The live audio stream resource and the stream server's log.
#include "media/server/audio_stream_resource.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "media/server/audio_stream_server.h"
#include "media/server/http_connections.h"
#include "media/server/http_server.h"

// The write index names the slot the next line goes into and the count says how many slots hold
// text. Until the ring is full the oldest line is slot 0; afterwards it is the slot at the write
// index, so with 500 lines and index 3 a reader starts at slot 3 and ends at slot 2.
STREAMSRV_LOG_LINE STREAMSRV_LogRing[STREAMSRV_LOG_LINES];
uint16_t STREAMSRV_LogWriteIndex = 0;
int32_t STREAMSRV_LogLineCount = 0;

namespace {

constexpr uint32_t STREAM_RAM_SIZE = 65536;
constexpr int MAX_LISTENERS_WALKED = 100;

}  // namespace

// Resets only the index and the count; the old text stays in the slots, so a reader must go by the
// count.
void STREAMSRV_ClearLog()
{
    STREAMSRV_LogWriteIndex = 0;
    STREAMSRV_LogLineCount = 0;
}

void STREAMSRV_Log(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const double now = HTTPSRV_Now();
    const auto seconds = static_cast<time_t>(now);
    tm t{};
    gmtime_r(&seconds, &t);
    // The cast cuts instead of rounding, so a fraction of .97 gives 9 and the tenths keep to one
    // digit.
    const int tenths = static_cast<int>((now - static_cast<double>(seconds)) * 10.0);
    STREAMSRV_LOG_LINE& line = STREAMSRV_LogRing[STREAMSRV_LogWriteIndex];
    const int n = std::snprintf(line.Text, sizeof line.Text, "%04d-%02d-%02d %02d:%02d:%02d.%d ", t.tm_year + 1900,
                                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, tenths);
    // The stamp takes 22 characters for a four-digit year, which leaves 1024 - 22 - 1 = 1001 for
    // the text; a longer text loses its end.
    const size_t room = sizeof line.Text - static_cast<size_t>(n) - 1;
    const size_t length = strnlen(text, room);
    std::memcpy(line.Text + n, text, length);
    line.Text[static_cast<size_t>(n) + length] = '\0';
    line.Reserved = 0;
    STREAMSRV_LogWriteIndex = static_cast<uint16_t>((STREAMSRV_LogWriteIndex + 1) % STREAMSRV_LOG_LINES);
    if (STREAMSRV_LogLineCount < STREAMSRV_LOG_LINES) ++STREAMSRV_LogLineCount;
}

// The feeder writes straight into the RAM file's free area and moves the listener's position on;
// the commit then adds just the bytes it wrote. The activity time is renewed only when pages were
// added.
bool HTTPAPP_RefillAudioStream(T_HTTP_CONNECTION* c)
{
    HTTPSRV_RamFileCompact(c);
    uint8_t* area = nullptr;
    uint32_t room = 0;
    if (HTTPSRV_RamFileGetFreeArea(c, &area, &room) != 0 && room > 1) {
        const int n = STREAMSRV_FeederReadBufferedPages(&c->dwStreamPosition, area, room - 1);
        if (n > 0 && HTTPSRV_RamFileCommit(c, static_cast<uint32_t>(n)) != 0) {
            c->dblLastActivity = HTTPSRV_Now();
        }
    }
    // The stream stays open while the feeder has nothing new.
    return true;
}

int HTTPAPP_OpenAudioStream(T_HTTP_CONNECTION* c, int event)
{
    char peer[32];
    HTTPSRV_GetPeerText(c, peer, sizeof peer);
    if (event == 6) {
        STREAMSRV_Log("Disconnected from %s, %llu Byte sent", peer, static_cast<unsigned long long>(c->u64BytesSent));
        return 0;
    }
    // Allocated before the connection is changed, so a refusal leaves its streaming fields as they
    // were.
    if (HTTPSRV_RamFileAlloc(c, STREAM_RAM_SIZE) == 0) return HTTP_STATUS_UNAVAILABLE;
    c->iRamFile = 1;
    c->iStreaming = 1;
    c->pRefill = HTTPAPP_RefillAudioStream;
    c->iContentKind = HTTP_KIND_OGG;
    uint8_t* area = nullptr;
    uint32_t room = 0;
    int delivered = 0;
    if (HTTPSRV_RamFileGetFreeArea(c, &area, &room) != 0 && room > 1) {
        // Puts the headers first in the RAM file and sets the position from which the refill goes
        // on. Having none yet is no error: the connection still opens.
        delivered = STREAMSRV_FeederGetStreamHeaders(&c->dwStreamPosition, area, room - 1);
    }
    char line[160];
    if (delivered > 0 && HTTPSRV_RamFileCommit(c, static_cast<uint32_t>(delivered)) != 0) {
        std::snprintf(line, sizeof line, "Connected by %s, initial headers ok, %d samples/sec", peer,
                      static_cast<int>(std::lround(STREAMSRV_FeederSampleRate())));
    } else {
        std::snprintf(line, sizeof line, "Connected by %s, initial headers n/a, pse wait", peer);
    }
    STREAMSRV_Log("%s", line);
    HTTPSRV_Log(128, "AudioStreamServer: %s", line);
    c->iLogResponseHeader = 1;
    c->iNotifyOnClose = 1;
    return 1;
}

// The index n counts all connections, not only listeners: when the first is an ordinary page and
// the second a listener, n = 0 gives false and n = 1 gives true. The count mode leaves the
// connection null.
bool HTTPAPP_GetStreamClientInfo(int n, int* count, T_HTTP_CONNECTION** connection)
{
    int listeners = 0;
    int walked = 0;
    T_HTTP_CONNECTION* found = nullptr;
    for (T_HTTP_CONNECTION* c = HTTPSRV_FirstConnection(); c != nullptr && walked < MAX_LISTENERS_WALKED;
         c = HTTPSRV_NextConnection(c), ++walked) {
        // Other answers stream too (long exports): only the audio refill marks a listener.
        const bool listener = c->iRamFile != 0 && c->iStreaming != 0 && c->pRefill == HTTPAPP_RefillAudioStream;
        if (n < 0) {
            if (listener) ++listeners;
        } else if (walked == n) {
            if (listener) {
                listeners = 1;
                found = c;
            }
            break;
        }
    }
    if (count != nullptr) *count = listeners;
    if (connection != nullptr) *connection = found;
    return listeners > 0;
}

int HTTPAPP_GetPagesWaiting(const T_HTTP_CONNECTION* c)
{
    return c != nullptr ? STREAMSRV_FeederGetNumPagesWaiting(c->dwStreamPosition) : 0;
}
