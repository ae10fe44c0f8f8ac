// The error history ring. Its lock guards the ring, the indices and the date state only; it is
// never held while the debug log is written, and nothing here allocates.
#include "util/error_history.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "util/date_time.h"
#include "util/debug_log.h"
#include "util/util_hooks.h"

std::atomic<int32_t> DEBUG_OpenWindowRequest{0};

namespace {

constexpr int kRingThreshold = 0;  // entries below this level reach only the debug log

struct ErrorHistory {
    std::mutex lock;
    T_ErrorHistoryEntry ring[DEBUG_ERROR_HISTORY_SIZE];
    int writeIndex = 0;
    int readIndex = 0;
    int64_t lastDayNumber = 0;
};

ErrorHistory g_history;

// Writes the time prefix ("YYYY-MM-DD hh:mm:ss " on a new day, else "hh:mm:ss ").
size_t FormatPrefix(double time, char* out, int32_t size)
{
    const auto day = static_cast<int64_t>(time / 86400.0);
    bool newDay;
    {
        std::lock_guard<std::mutex> guard(g_history.lock);
        newDay = day != g_history.lastDayNumber;
        g_history.lastDayNumber = day;
    }
    UTL_FormatDateTime(newDay ? "YYYY-MM-DD hh:mm:ss " : "hh:mm:ss ", time, out, size);
    return std::strlen(out);
}

void EnterIntoRing(int level, const char* entry)
{
    std::lock_guard<std::mutex> guard(g_history.lock);
    const int next = (g_history.writeIndex + 1) % DEBUG_ERROR_HISTORY_SIZE;
    if (next == g_history.readIndex) return;  // full: the older unread entries stay
    T_ErrorHistoryEntry& slot = g_history.ring[g_history.writeIndex];
    slot.iLevel = level;
    std::snprintf(slot.sz511Text, sizeof(slot.sz511Text), "%s", entry);
    g_history.writeIndex = next;
}

}  // namespace

void DEBUG_EnterErrorHistory(int level, int /*reserved*/, double time, const char* format, ...)
{
    if (level < kRingThreshold && !UTL_IsLogOpen()) return;
    if (time == -1.0) time = UTL_GetProgramTime();

    char entry[DEBUG_ERROR_HISTORY_TEXT_SIZE];
    size_t prefixLength = 0;
    if (time > 0.0) prefixLength = FormatPrefix(time, entry, sizeof(entry));
    va_list args;
    va_start(args, format);
    std::vsnprintf(entry + prefixLength, sizeof(entry) - prefixLength, format, args);
    va_end(args);
    const char* text = entry + prefixLength;

    if (level >= kRingThreshold) {
        if (UseOutputDebugString.load() != 0) {
            char line[DEBUG_ERROR_HISTORY_TEXT_SIZE + 1];
            const int n = std::snprintf(line, sizeof(line), "%s\n", entry);
            if (n > 0) {
                [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, line, static_cast<size_t>(n));
            }
        }
        EnterIntoRing(level, entry);
    }
    // The log line carries the log's own time prefix instead of the entry's.
    if (text[0] != '\0' && UTL_IsLogOpen()) UTL_WriteLog("%s", text);
    if (UTL_AutoOpenErrorWindow() && level >= DEBUG_LEVEL_ERROR) {
        DEBUG_OpenWindowRequest.store(1);
    }
}

int DEBUG_ReadErrorHistory(T_ErrorHistoryEntry* entry)
{
    std::lock_guard<std::mutex> guard(g_history.lock);
    if (g_history.readIndex == g_history.writeIndex) return 0;
    if (entry != nullptr) *entry = g_history.ring[g_history.readIndex];
    g_history.readIndex = (g_history.readIndex + 1) % DEBUG_ERROR_HISTORY_SIZE;
    return 1;
}

void DEBUG_BreakHook() {}
