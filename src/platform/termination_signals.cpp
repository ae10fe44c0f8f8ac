// The handler does only what is safe in a signal handler: it reads the monotonic clock, stores
// two atomics and writes one byte to a non-blocking pipe.
#include "platform/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<int> g_signal{0};
std::atomic<int64_t> g_firstSignalNs{0};  // when the signal that is being served came, 0 = none
static_assert(std::atomic<int64_t>::is_always_lock_free, "the signal handler needs a lock-free clock");

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int64_t MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void OnTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    const int64_t now = MonotonicNs();
    const int64_t first = g_firstSignalNs.load();
    if (first != 0 && now - first < static_cast<int64_t>(PLAT_TERMINATION_REPEAT_SECONDS * 1e9)) {
        // The normal close did not end the process in time: end it now, as the signal would.
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigaction(signalNumber, &standard, nullptr);
        raise(signalNumber);
        _exit(128 + signalNumber);
    }
    g_firstSignalNs.store(now);
    g_signal.store(signalNumber);
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

bool PLAT_InstallTerminationSignals()
{
    if (g_pipe[0] >= 0) return true;
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (const int s : kSignals) sigaddset(&action.sa_mask, s);  // one handler at a time
    action.sa_flags = SA_RESTART;
    bool ok = true;
    for (const int s : kSignals) ok = sigaction(s, &action, nullptr) == 0 && ok;
    return ok;
}

int PLAT_TerminationSignalFd()
{
    return g_pipe[0];
}

int PLAT_TakeTerminationSignal()
{
    if (g_pipe[0] < 0) return 0;
    char bytes[16];
    while (read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    return g_signal.exchange(0);
}
