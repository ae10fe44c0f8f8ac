// Audio-message blocks over a Unix-domain sequenced-packet socket, same user only.
#include "media/audio_message_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Carries one block per connection: the sender connects, sends the block as a single packet and
// waits for a 32-bit answer, after which both ends close. The receiver must be opened before Serve
// does anything; Serve then moves connections through a pending list, from accepted, to block
// received, to answered. An answer of 0 also stands for failure, so a sender can't tell a refusal
// from a missing receiver. The time limit below serves both sides: the sender waiting for its
// answer, and the receiver waiting for a block after accepting.
constexpr int kAnswerWaitMs = 2000;  // a receiver answers within 500 ms of waiting for room

bool MakeAddress(const std::string& path, sockaddr_un* address)
{
    // The path must leave room for its terminating zero, which the memset supplies: with a
    // 108-byte sun_path, 107 characters fit.
    if (path.size() >= sizeof address->sun_path) return false;
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, path.c_str(), path.size());
    return true;
}

// Takes over fd and closes it, so the caller must drop its entry afterwards. The flags keep a
// vanished sender from raising SIGPIPE and a full socket from blocking the timer.
void Answer(int fd, int32_t value)
{
    send(fd, &value, sizeof value, MSG_NOSIGNAL | MSG_DONTWAIT);
    close(fd);
}

}  // namespace

CAudioMessageReceiver::~CAudioMessageReceiver()
{
    Close();
}

bool CAudioMessageReceiver::Open(const std::string& folder, const std::string& name)
{
    Close();
    sockaddr_un address;
    const std::string path = folder + "/" + name;
    if (!MakeAddress(path, &address)) return false;
    m_listen = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listen < 0) return false;
    unlink(path.c_str());  // left behind by an ended process
    // The mode is set before listen because connections are refused until then.
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        chmod(path.c_str(), 0600) != 0 || listen(m_listen, 8) != 0) {
        close(m_listen);
        m_listen = -1;
        return false;
    }
    m_path = path;
    return true;
}

void CAudioMessageReceiver::Close()
{
    // Waiting senders get 0 now instead of sitting out their time limit.
    for (Pending& p : m_pending) Answer(p.Fd, 0);
    m_pending.clear();
    if (m_listen >= 0) {
        close(m_listen);
        unlink(m_path.c_str());
    }
    m_listen = -1;
}

void CAudioMessageReceiver::Serve(T_AUDIO_MSG_BUFFER* buffer, int64_t nowMs)
{
    if (m_listen < 0) return;
    for (;;) {
        const int fd = accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        ucred cred{};
        socklen_t len = sizeof cred;
        // The kernel recorded these credentials when the peer connected; a refused sender sees the
        // close and returns 0.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
            ++m_refused;
            close(fd);
            continue;
        }
        // ArrivedMs first holds the accept time and is reset once the block arrives.
        m_pending.push_back({fd, {}, nowMs, false});
    }
    for (size_t k = 0; k < m_pending.size();) {
        Pending& p = m_pending[k];
        bool done = false;
        if (!p.HaveBlock) {
            // One spare byte exposes an oversized packet, which recv would otherwise cut to the
            // limit unnoticed.
            p.Block.resize(AUDIOMSG_MAX_BLOCK + 1);
            const ssize_t n = recv(p.Fd, p.Block.data(), p.Block.size(), MSG_DONTWAIT);
            if (n > 0) {
                p.Block.resize(static_cast<size_t>(n));
                p.HaveBlock = true;
                p.ArrivedMs = nowMs;
                if (n > AUDIOMSG_MAX_BLOCK) {
                    Answer(p.Fd, 0);  // longer than any block
                    done = true;
                }
            } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                close(p.Fd);
                done = true;
            } else if (nowMs - p.ArrivedMs > kAnswerWaitMs) {
                close(p.Fd);  // connected, but no block came
                done = true;
            } else {
                p.Block.clear();
            }
        }
        if (!done && p.HaveBlock) {
            // Counts from the block's arrival: received at 1000 and offered again at 1100, it
            // passes 100. AUDIOMSG_RETRY_LATER keeps the entry for the next tick.
            const int waited = static_cast<int>(nowMs - p.ArrivedMs);
            const int result = buffer != nullptr
                                   ? AUDIOMSG_OnCopyData(buffer, p.Block.data(), static_cast<int>(p.Block.size()), waited)
                                   : 0;
            if (result != AUDIOMSG_RETRY_LATER) {
                Answer(p.Fd, result);
                done = true;
            }
        }
        if (done) {
            // The next entry moves into slot k, so k must not advance.
            m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            ++k;
        }
    }
}

int AUDIOMSG_SendBlock(const std::string& folder, const std::string& name, const void* block, int size)
{
    sockaddr_un address;
    if (!MakeAddress(folder + "/" + name, &address) || size <= 0 || size > AUDIOMSG_MAX_BLOCK) return 0;
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    int32_t answer = 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, block, static_cast<size_t>(size), MSG_NOSIGNAL) == size) {
        pollfd pfd{fd, POLLIN, 0};
        // A timeout leaves answer at 0; a close without an answer, or a short one, resets it.
        if (poll(&pfd, 1, kAnswerWaitMs) == 1 && recv(fd, &answer, sizeof answer, 0) != sizeof answer) {
            answer = 0;
        }
    }
    close(fd);
    return answer;
}

int AUDIOMSG_SendViaLocalSocket(T_AUDIO_MSG_BUFFER* buffer, const std::string& folder,
                                const std::string& name, int bits)
{
    const int length = AUDIOMSG_ConvertForSending(buffer, bits);
    if (length <= 0) return 0;
    return AUDIOMSG_SendBlock(folder, name, &buffer->Header, length);
}

std::string AUDIOMSG_FindEndpoint(const std::string& folder, const std::string& className, const std::string& ownName)
{
    if (className.empty()) return "";
    std::string found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The length test comes first so that the subtractions of 6 (the length of "_audio") can't
        // wrap below zero.
        if (name == ownName || name.size() < className.size() + 6 || name.compare(0, className.size(), className) != 0 ||
            name.compare(name.size() - 6, 6, "_audio") != 0 || !entry.is_socket(error)) {
            continue;
        }
        // For class "Rx", "Rx12_audio" leaves "12" and "Rx_audio" leaves nothing, and both pass;
        // "RxB_audio" is skipped.
        const std::string digits = name.substr(className.size(), name.size() - 6 - className.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        // Directory order is unspecified, so the smallest name wins, compared as text:
        // "Rx10_audio" comes before "Rx2_audio".
        if (found.empty() || name < found) found = name;
    }
    return found;
}
