// The measuring child process and its requests over a socket pair.
#include "dsp/fft_measuring_child.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Wisdom texts are a few kilobytes; a length far above that is a broken stream.
constexpr uint32_t kMaxWisdomBytes = 64u << 20;

// False at the end of the stream or on an error.
bool ReadExactly(int fd, void* data, size_t bytes)
{
    auto* at = static_cast<char*>(data);
    while (bytes > 0) {
        const ssize_t got = read(fd, at, bytes);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        bytes -= static_cast<size_t>(got);
    }
    return true;
}

// A peer that has ended gives an error here, not SIGPIPE.
bool WriteExactly(int fd, const void* data, size_t bytes)
{
    const auto* at = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t wrote = send(fd, at, bytes, MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        at += wrote;
        bytes -= static_cast<size_t>(wrote);
    }
    return true;
}

bool ReadText(int fd, uint32_t bytes, std::string* text)
{
    if (bytes > kMaxWisdomBytes) return false;
    text->assign(bytes, '\0');
    return ReadExactly(fd, text->data(), bytes);
}

// The child's whole life: answers requests until the parent closes its end.
[[noreturn]] void ServeRequests(int fd, T_FftMeasureFunction measure)
{
    for (;;) {
        T_FftMeasureRequest request{};
        std::string wisdom;
        if (!ReadExactly(fd, &request, sizeof request) || !ReadText(fd, request.wisdomBytes, &wisdom)) _exit(0);
        std::string after;
        const bool planned = measure(request, wisdom, &after);
        if (!planned) after.clear();
        const T_FftMeasureAnswerHeader header{planned ? 1u : 0u, static_cast<uint32_t>(after.size())};
        if (!WriteExactly(fd, &header, sizeof header) || !WriteExactly(fd, after.data(), after.size())) _exit(0);
    }
}

}  // namespace

CFftMeasuringChild::~CFftMeasuringChild()
{
    End();
}

bool CFftMeasuringChild::Start(T_FftMeasureFunction measure)
{
    if (pid_ > 0) return true;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // Only the forking thread exists here. The child lets go of the parent's files and
        // sockets before anything else (a port of a restarted program stays free), ends with
        // that thread, and ends without running the parent's exit handlers.
        constexpr int kSocketFd = 3;
        if (fds[1] != kSocketFd && dup2(fds[1], kSocketFd) != kSocketFd) _exit(1);
        close_range(kSocketFd + 1, ~0U, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        // The trials take a core for a minute or more on a fresh data folder: they only make
        // later spectra cheaper, so they never compete with the analysis they serve. Lowered
        // only now: a child that lost the processor at the lowest priority while it still held
        // the parent's descriptors kept them for seconds on a busy machine.
        setpriority(PRIO_PROCESS, 0, kMeasuringNiceness);
        ServeRequests(kSocketFd, measure);
    }
    close(fds[1]);
    pid_ = pid;
    socket_ = fds[0];
    return true;
}

T_FftMeasureOutcome CFftMeasuringChild::Measure(const T_FftMeasureRequest& request, const std::string& wisdom,
                                                std::string* answer)
{
    answer->clear();
    if (socket_ < 0) return T_FftMeasureOutcome::Gone;
    T_FftMeasureRequest header = request;
    header.wisdomBytes = static_cast<uint32_t>(wisdom.size());
    header.reserved = 0;
    if (!WriteExactly(socket_, &header, sizeof header) || !WriteExactly(socket_, wisdom.data(), wisdom.size())) {
        return T_FftMeasureOutcome::Gone;
    }
    T_FftMeasureAnswerHeader reply{};
    if (!ReadExactly(socket_, &reply, sizeof reply) || !ReadText(socket_, reply.wisdomBytes, answer)) {
        answer->clear();
        return T_FftMeasureOutcome::Gone;
    }
    return reply.planned != 0 ? T_FftMeasureOutcome::Planned : T_FftMeasureOutcome::NoPlan;
}

void CFftMeasuringChild::End()
{
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    if (pid_ <= 0) return;
    // A trial cannot be interrupted, but its process can be ended.
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
}
