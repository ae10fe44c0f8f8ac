// The stream log ring and its writer.
#include "media/stream_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dsp/time_base.h"
#include "util/date_time.h"
#include "util/error_history.h"
#include "util/str_lib.h"

T_StreamLogRing StreamLogRing;

void QueueStreamLogMessage(int flags, const char* format, ...)
{
    T_StreamLogRing& ring = StreamLogRing;
    const uint32_t index = ring.WriteCount.fetch_add(1, std::memory_order_acq_rel) % APP_STREAM_LOG_ENTRIES;
    T_StreamLogEntry& entry = ring.Entries[index];
    entry.Ready.store(0, std::memory_order_release);
    char text[APP_STREAM_LOG_TEXT + 32];
    size_t used = 0;
    if ((flags & APP_STREAM_LOG_TIME_OF_DAY) != 0) {
        UTL_FormatDateTime("hh:mm:ss.s ", TIM_GetCurrentUnixTime(), text, sizeof text);
        used = std::strlen(text);
        flags &= ~APP_STREAM_LOG_TIME_OF_DAY;
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + used, sizeof text - used, format, args);
    va_end(args);
    STR_CopyUtf8(entry.Text, sizeof entry.Text, text);
    entry.Flags = flags;
    entry.Ready.store(1, std::memory_order_release);
    if (flags == 1) DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "%s", entry.Text);
}

int APP_DrainStreamLog(const std::function<void(int flags, const char* text)>& consumer)
{
    T_StreamLogRing& ring = StreamLogRing;
    const uint32_t writeIndex = ring.WriteCount.load(std::memory_order_acquire) % APP_STREAM_LOG_ENTRIES;
    if (ring.ReadIndex >= APP_STREAM_LOG_ENTRIES) ring.ReadIndex = 0;
    int taken = 0;
    while (ring.ReadIndex != writeIndex) {
        T_StreamLogEntry& entry = ring.Entries[ring.ReadIndex];
        if (entry.Ready.load(std::memory_order_acquire) == 0) break;  // claimed, not filled yet
        if (consumer) consumer(entry.Flags, entry.Text);
        entry.Ready.store(0, std::memory_order_release);
        ring.ReadIndex = (ring.ReadIndex + 1) % APP_STREAM_LOG_ENTRIES;
        ++taken;
    }
    return taken;
}

void APP_ClearStreamLog()
{
    for (T_StreamLogEntry& entry : StreamLogRing.Entries) {
        entry.Ready.store(0);
        entry.Flags = 0;
        entry.Text[0] = '\0';
    }
    StreamLogRing.ReadIndex = StreamLogRing.WriteCount.load() % APP_STREAM_LOG_ENTRIES;
}
