// Error texts and the message output of the interpreter. Lines are formatted on the caller's
// stack and queued in a fixed ring (no heap memory, so the sound thread may call too); the
// main thread drains the ring into the command window's message list.
#include "script/messages.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "script/interpreter_clock.h"
#include "util/date_time.h"

char CLI_ErrorText[CLI_ERROR_TEXT_SIZE];

namespace {

const char* const kErrorTexts[] = {
    "CLI successful",              // 0
    "syntax error",                // -1
    "'%s' is unknown",             // -2 (with a name)
    "function failed",             // -3
    "command unknown",             // -4
    "argument missing",            // -5
    "component name missing",      // -6
    "component name unknown",      // -7
    "illegal argument value",      // -8
    "missing parenthesis",         // -9
    "missing braced array",        // -10
    "bad array index",             // -11
    "CLI variable not found",      // -12
    "out of CLI memory",           // -13
    "division by zero",            // -14
    "numeric overflow",            // -15
    "CLI type conflict",           // -16
    "string expected",             // -17
    "string too long",             // -18
    "exec failed",                 // -19
    "stackdepth exceeded",         // -20
    "bad format string",           // -21
    "bad frequency range",         // -22
    "file not open",               // -23
    "no destination for result",   // -24
    "communication failure",       // -25
    "illegal recursive call",      // -26
    "parameter is read-only",      // -27
    "remote access denied",        // -28
};
constexpr int kLowestKnownCode = -28;

char g_formattedError[80];

// The ring of waiting lines. Fixed storage: the output is called from threads that must not
// allocate.
struct MessageRing {
    std::mutex lock;
    char lines[CLI_MESSAGE_QUEUE_SIZE][CLI_MESSAGE_MAX_LENGTH + 1];
    int head = 0;   // oldest waiting line
    int count = 0;  // lines waiting
};

MessageRing g_ring;
std::atomic<int> g_windowReady{0};
std::atomic<int64_t> g_dropped{0};
T_CLI_MessageSink g_sink = nullptr;  // main thread only
void* g_sinkUser = nullptr;

// A line that repeats the one before it (a failing expression evaluated every tick) is shown
// once; its repeats are only counted, and one line with the count closes the episode when a
// different line comes or when no repeat came for kRepeatEpisodeGap_s.
constexpr double kRepeatEpisodeGap_s = 2.0;

struct RepeatEpisode {
    char body[CLI_MESSAGE_MAX_LENGTH + 1] = "";  // the line without its time of day
    int64_t repeats = 0;
    double lastRepeatTime = 0.0;
};

RepeatEpisode g_repeat;  // guarded by g_ring.lock

// Caller holds g_ring.lock.
void QueueLocked(const char* stamp, const char* body)
{
    if (g_ring.count >= CLI_MESSAGE_QUEUE_SIZE) {
        g_dropped.fetch_add(1);
        return;
    }
    const int index = (g_ring.head + g_ring.count) % CLI_MESSAGE_QUEUE_SIZE;
    std::snprintf(g_ring.lines[index], sizeof g_ring.lines[index], "%s%s", stamp, body);
    ++g_ring.count;
}

// Caller holds g_ring.lock. Writes the count of the episode that ends, if it had repeats.
void EndEpisodeLocked(double now)
{
    if (g_repeat.repeats > 0) {
        char stamp[16];
        UTL_FormatTimeOfDay(now, stamp, ':', sizeof stamp);
        char line[CLI_TIMED_MESSAGE_MAX_LENGTH + 1];
        std::snprintf(line, sizeof line, " The line \"%.200s\" was repeated %lld more times",
                      g_repeat.body, static_cast<long long>(g_repeat.repeats));
        QueueLocked(stamp, line);
    }
    g_repeat.body[0] = '\0';
    g_repeat.repeats = 0;
}

// stamp: "hh:mm:ss " or ""; body: the rest of the line.
void QueueLine(const char* stamp, const char* body)
{
    if (g_windowReady.load() == 0) return;  // nobody would see it
    const double now = CLI_GetCurrentUnixTime();
    std::lock_guard<std::mutex> guard(g_ring.lock);
    if (body[0] != '\0' && std::strcmp(body, g_repeat.body) == 0 &&
        now - g_repeat.lastRepeatTime < kRepeatEpisodeGap_s) {
        ++g_repeat.repeats;
        g_repeat.lastRepeatTime = now;
        return;
    }
    EndEpisodeLocked(now);
    std::snprintf(g_repeat.body, sizeof g_repeat.body, "%s", body);
    g_repeat.lastRepeatTime = now;
    QueueLocked(stamp, body);
}

// An episode whose line stopped repeating a while ago is closed with its count.
void EndQuietEpisode()
{
    const double now = CLI_GetCurrentUnixTime();
    std::lock_guard<std::mutex> guard(g_ring.lock);
    if (g_repeat.body[0] == '\0' || now - g_repeat.lastRepeatTime < kRepeatEpisodeGap_s) return;
    EndEpisodeLocked(now);
}

// Takes the oldest line into `line` (CLI_MESSAGE_MAX_LENGTH + 1 bytes); false when none.
bool TakeLine(char* line)
{
    std::lock_guard<std::mutex> guard(g_ring.lock);
    if (g_ring.count == 0) return false;
    std::memcpy(line, g_ring.lines[g_ring.head], sizeof g_ring.lines[g_ring.head]);
    g_ring.head = (g_ring.head + 1) % CLI_MESSAGE_QUEUE_SIZE;
    --g_ring.count;
    return true;
}

}  // namespace

const char* CLI_ErrorCodeToString(const T_CLI_Context* context, int code)
{
    if (code == CLI_ERR_UNKNOWN_NAME) {
        if (context != nullptr && static_cast<unsigned char>(context->szUnknownName[0]) > ' ') {
            std::snprintf(g_formattedError, sizeof g_formattedError, "'%s' is unknown",
                          context->szUnknownName);
            return g_formattedError;
        }
        return "function unknown";
    }
    if (code <= 0 && code >= kLowestKnownCode) return kErrorTexts[-code];
    std::snprintf(g_formattedError, sizeof g_formattedError, "unknown CLI error code %d", code);
    return g_formattedError;
}

void CLI_PrintMessage(int /*kind*/, int /*level*/, const char* format, ...)
{
    if (format == nullptr) return;
    char line[CLI_MESSAGE_MAX_LENGTH + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    QueueLine("", line);
}

void CLI_PrintTimedMessage(int /*kind*/, int /*level*/, const char* format, ...)
{
    if (format == nullptr) return;
    char line[CLI_TIMED_MESSAGE_MAX_LENGTH + 1];
    char stamp[16];
    UTL_FormatTimeOfDay(CLI_GetCurrentUnixTime(), stamp, ':', sizeof stamp - 1);
    std::size_t length = std::strlen(stamp);
    stamp[length++] = ' ';
    stamp[length] = '\0';
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line - length, format, args);
    va_end(args);
    QueueLine(stamp, line);
}

void CLI_SetMessageSink(T_CLI_MessageSink sink, void* user)
{
    g_sink = sink;
    g_sinkUser = user;
}

void CLI_SetMessageWindowReady(int ready)
{
    g_windowReady.store(ready != 0 ? 1 : 0);
    std::lock_guard<std::mutex> guard(g_ring.lock);
    g_repeat = RepeatEpisode{};  // a new window starts without an episode
}

int CLI_DrainMessages()
{
    static char line[CLI_MESSAGE_MAX_LENGTH + 1];  // main thread only
    EndQuietEpisode();
    int taken = 0;
    while (TakeLine(line)) {
        ++taken;
        if (g_sink != nullptr) g_sink(g_sinkUser, line);
    }
    return taken;
}

bool CLI_FetchQueuedMessage(std::string* line)
{
    EndQuietEpisode();
    char text[CLI_MESSAGE_MAX_LENGTH + 1];
    if (!TakeLine(text)) return false;
    if (line != nullptr) *line = text;
    return true;
}

int64_t CLI_GetDroppedMessageCount()
{
    return g_dropped.load();
}
