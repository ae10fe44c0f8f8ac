// The stream log ring and its writer.
#include "media/stream_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dsp/time_base.h"
#include "util/date_time.h"
#include "util/error_history.h"
#include "util/str_lib.h"

// Carries log lines from many writer threads to one reader through a fixed ring, using two running
// counters and a Ready mark per entry. A message is formatted and cut on the caller's stack before
// an entry is claimed, so slow formatting never holds up the ring. Both counters run on and may
// wrap at 2^32, because 256 divides that number and the entry index stays continuous.
T_StreamLogRing StreamLogRing;

void QueueStreamLogMessage(int flags, const char* format, ...)
{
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
    char cut[APP_STREAM_LOG_TEXT];
    STR_CopyUtf8(cut, sizeof cut, text);
    // The test follows the removal of the time-of-day bit, so flags 9 count as 1. It also precedes
    // the claim, so an error enters the history even when a full ring drops it.
    if (flags == 1) DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "%s", cut);

    T_StreamLogRing& ring = StreamLogRing;
    uint32_t claim = ring.WriteCount.load(std::memory_order_relaxed);
    // A failed exchange reloads claim, so fullness is tested again for the new number. With
    // ReadCount 44, claim 299 takes entry 43, while claim 300 is 256 ahead and is dropped.
    do {
        // The reader frees an entry before it counts it read, so a claim below ReadCount + 256
        // names an entry nobody is reading.
        if (claim - ring.ReadCount.load(std::memory_order_acquire) >= APP_STREAM_LOG_ENTRIES) return;
    } while (!ring.WriteCount.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel));
    T_StreamLogEntry& entry = ring.Entries[claim % APP_STREAM_LOG_ENTRIES];
    std::memcpy(entry.Text, cut, sizeof entry.Text);
    entry.Flags = flags;
    entry.Ready.store(1, std::memory_order_release);
}

int APP_DrainStreamLog(const std::function<void(int flags, const char* text)>& consumer)
{
    T_StreamLogRing& ring = StreamLogRing;
    // Messages claimed after this load wait for the next call, which bounds the loop even if the
    // consumer logs something itself. An empty consumer still uses up the entries and counts them.
    const uint32_t claimed = ring.WriteCount.load(std::memory_order_acquire);
    uint32_t read = ring.ReadCount.load(std::memory_order_relaxed);
    int taken = 0;
    while (read != claimed) {
        T_StreamLogEntry& entry = ring.Entries[read % APP_STREAM_LOG_ENTRIES];
        if (entry.Ready.load(std::memory_order_acquire) == 0) break;  // claimed, not filled yet
        if (consumer) consumer(entry.Flags, entry.Text);
        entry.Ready.store(0, std::memory_order_relaxed);
        ring.ReadCount.store(++read, std::memory_order_release);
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
    // Catching up with WriteCount, instead of zeroing both counters, makes the ring empty while
    // the next claim continues at its usual index.
    StreamLogRing.ReadCount.store(StreamLogRing.WriteCount.load());
}
