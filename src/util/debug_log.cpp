// The debug log. Each line is one write() of the whole line to a descriptor opened in append
// mode, so lines from different threads never interleave, every line is in the kernel's hands
// as soon as the call returns (a crash right after loses nothing), and no thread waits longer
// than one small write.
#include "util/debug_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/clock.h"
#include "util/memory.h"

std::atomic<int32_t> UseOutputDebugString{0};

namespace {

constexpr int kMaxLines = 2001;  // the "Logfile created" line included
constexpr size_t kLineSize = 1024;

std::mutex g_logLock;
char g_logPath[256];              // empty = log closed
std::atomic<bool> g_logOpen{false};
int g_logFd = -1;
std::atomic<int32_t> g_linesWritten{0};

void WriteAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
}

// Appends one finished line (without line end) to the file; called with the log lock held.
void AppendToFile(const char* line, size_t length)
{
    if (g_logFd < 0) {
        g_logFd = ::open(g_logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (g_logFd < 0) return;  // this line is lost; the next one tries again
    }
    char buffer[kLineSize + 1];
    std::memcpy(buffer, line, length);
    buffer[length] = '\n';
    WriteAll(g_logFd, buffer, length + 1);
    g_linesWritten.fetch_add(1);
}

void CopyToDebugger(const char* line, size_t length)
{
    char buffer[kLineSize + 1];
    std::memcpy(buffer, line, length);
    buffer[length] = '\n';
    WriteAll(STDERR_FILENO, buffer, length + 1);
}

void UtcFields(double unixTime, tm* fields, int* millis)
{
    const double whole = std::floor(unixTime);
    const time_t seconds = static_cast<time_t>(whole);
    gmtime_r(&seconds, fields);
    *millis = static_cast<int>((unixTime - whole) * 1000.0);
}

}  // namespace

bool UTL_IsLogOpen()
{
    return g_logOpen.load(std::memory_order_acquire);
}

void UTL_StartLogFile(const char* path)
{
    if (path == nullptr) return;
    const auto first = static_cast<unsigned char>(path[0]);
    if (first == 0 || first > 127) return;

    tm now{};
    int millis = 0;
    UtcFields(PLAT_GetRealtimeSeconds(), &now, &millis);
    char line[kLineSize];
    const int length =
        std::snprintf(line, sizeof(line), "Logfile created on %04d-%02d-%02d %02d:%02d:%02d UTC",
                      now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min,
                      now.tm_sec);

    std::lock_guard<std::mutex> guard(g_logLock);
    if (g_logFd >= 0) ::close(g_logFd);
    g_logFd = -1;
    std::snprintf(g_logPath, sizeof(g_logPath), "%s", path);
    ::unlink(g_logPath);
    g_logOpen.store(true, std::memory_order_release);
    if (g_linesWritten.load() < kMaxLines) AppendToFile(line, static_cast<size_t>(length));
}

void UTL_CloseLogFile()
{
    std::lock_guard<std::mutex> guard(g_logLock);
    if (g_logFd >= 0) ::close(g_logFd);
    g_logFd = -1;
}

void UTL_WriteLog(const char* format, ...)
{
    if (!UTL_IsInitialised()) return;
    const bool toDebugger = UseOutputDebugString.load() != 0;
    const bool toFile = UTL_IsLogOpen() && g_linesWritten.load() < kMaxLines;
    if (!toDebugger && !toFile) return;

    tm now{};
    int millis = 0;
    UtcFields(PLAT_GetRealtimeSeconds(), &now, &millis);
    char line[kLineSize];
    int length = std::snprintf(line, sizeof(line), "%02d:%02d:%02d.%01d ", now.tm_hour, now.tm_min,
                               now.tm_sec, millis / 100);
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + length, sizeof(line) - static_cast<size_t>(length), format, args);
    va_end(args);
    const size_t total = std::strlen(line);

    std::lock_guard<std::mutex> guard(g_logLock);
    if (toDebugger) CopyToDebugger(line, total);
    // The counter is checked again under the lock so that racing threads stop at the limit.
    if (toFile && g_linesWritten.load() < kMaxLines) AppendToFile(line, total);
}
