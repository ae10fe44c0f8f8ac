// Unix-domain datagram sockets with the sender's credentials checked on every message.
#include "platform/local_messages.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace {

constexpr int kCodeBytes = 4;
static_assert(sizeof(sockaddr_un::sun_path) == LMSG_MAX_NAME, "a socket name fits its field");

bool MakeAddress(const std::string& path, sockaddr_un* address)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The name the sender's socket is bound to; empty for an unbound or abstract socket.
void CopySenderName(const sockaddr_un& from, socklen_t length, char* name)
{
    name[0] = '\0';
    const socklen_t pathStart = offsetof(sockaddr_un, sun_path);
    if (length <= pathStart || from.sun_family != AF_UNIX || from.sun_path[0] == '\0') return;
    const size_t n = strnlen(from.sun_path, std::min<size_t>(length - pathStart, LMSG_MAX_NAME - 1));
    std::memcpy(name, from.sun_path, n);
    name[n] = '\0';
}

// Code and data as one datagram, sent from fd.
uint32_t SendFrom(int fd, const std::string& path, const char* code, const char* data, int length)
{
    if (length > LMSG_MAX_DATA) return LMSG_REFUSED_TOO_LONG;
    if (length < 0 || (length > 0 && data == nullptr)) length = 0;
    sockaddr_un address{};
    if (!MakeAddress(path, &address)) return 0;
    char buffer[kCodeBytes + LMSG_MAX_DATA];
    std::memset(buffer, 0, kCodeBytes);
    if (code != nullptr) {
        // A code that begins with 0 (a query, an answer) is four bytes by definition; any other
        // ends at its first 0.
        std::memcpy(buffer, code, code[0] == '\0' ? kCodeBytes : strnlen(code, kCodeBytes));
    }
    if (length > 0) std::memcpy(buffer + kCodeBytes, data, static_cast<size_t>(length));
    const ssize_t sent = sendto(fd, buffer, static_cast<size_t>(kCodeBytes + length), MSG_DONTWAIT,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return sent == kCodeBytes + length ? 1u : 0u;
}

// The sender's credentials attached by the kernel, or null when none came.
const ucred* FindCredentials(msghdr* header)
{
    for (cmsghdr* c = CMSG_FIRSTHDR(header); c != nullptr; c = CMSG_NXTHDR(header, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
            c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            return reinterpret_cast<const ucred*>(CMSG_DATA(c));
        }
    }
    return nullptr;
}

}  // namespace

CLocalMessageEndpoint::~CLocalMessageEndpoint()
{
    Close();
}

bool CLocalMessageEndpoint::Open(const std::string& folder, const std::string& name)
{
    Close();
    const std::string path = LMSG_JoinPath(folder, name);
    sockaddr_un address{};
    if (name.empty() || !MakeAddress(path, &address)) return false;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        close(fd);
        return false;
    }
    // The instance number is ours (the instance lock says so); a socket file of that name was
    // left by an instance that ended without closing.
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) unlink(path.c_str());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return false;
    }
    chmod(path.c_str(), 0600);
    m_fd = fd;
    m_path = path;
    return true;
}

void CLocalMessageEndpoint::Close()
{
    if (m_fd < 0) return;
    close(m_fd);
    m_fd = -1;
    unlink(m_path.c_str());
    m_path.clear();
}

int CLocalMessageEndpoint::Receive(T_LocalMessage* message)
{
    if (m_fd < 0 || message == nullptr) return 0;
    for (;;) {
        char buffer[kCodeBytes + LMSG_MAX_DATA + 1];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec io{buffer, sizeof buffer};
        sockaddr_un from{};
        msghdr header{};
        header.msg_name = &from;
        header.msg_namelen = sizeof from;
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(m_fd, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0) return 0;  // nothing waits (or the socket failed: nothing to take either)
        const ucred* sender = FindCredentials(&header);
        const bool fits = n >= kCodeBytes && n <= kCodeBytes + LMSG_MAX_DATA &&
                          (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
        if (sender == nullptr || sender->uid != geteuid() || !fits) {
            ++m_refused;
            continue;
        }
        std::memcpy(message->Code, buffer, kCodeBytes);
        message->Length = static_cast<int32_t>(n - kCodeBytes);
        std::memcpy(message->Data, buffer + kCodeBytes, static_cast<size_t>(message->Length));
        message->Data[message->Length] = '\0';
        message->SenderPid = sender->pid;
        CopySenderName(from, header.msg_namelen, message->SenderName);
        return 1;
    }
}

uint32_t CLocalMessageEndpoint::SendTo(const std::string& path, const char* code, const char* data,
                                       int length)
{
    if (length > LMSG_MAX_DATA) return LMSG_REFUSED_TOO_LONG;
    if (m_fd < 0) return 0;
    return SendFrom(m_fd, path, code, data, length);
}

bool CLocalMessageEndpoint::WaitReadable(int timeoutMs) const
{
    if (m_fd < 0) return false;
    pollfd watched{m_fd, POLLIN, 0};
    return poll(&watched, 1, timeoutMs < 0 ? 0 : timeoutMs) > 0 && (watched.revents & POLLIN) != 0;
}

std::string LMSG_JoinPath(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

uint32_t LMSG_Send(const std::string& folder, const std::string& name, const char* code,
                   const char* data, int length)
{
    return LMSG_SendToPath(LMSG_JoinPath(folder, name), code, data, length);
}

uint32_t LMSG_SendToPath(const std::string& path, const char* code, const char* data, int length)
{
    if (length > LMSG_MAX_DATA) return LMSG_REFUSED_TOO_LONG;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    const uint32_t result = SendFrom(fd, path, code, data, length);
    close(fd);
    return result;
}

bool LMSG_IsListening(const std::string& path)
{
    sockaddr_un address{};
    if (!MakeAddress(path, &address)) return false;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Connecting a datagram socket only checks that someone is bound there.
    const bool listening =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return listening;
}

namespace {

// The bound Unix sockets under folder by inode, from the kernel's table.
std::map<unsigned long, std::string> SocketsIn(const std::string& folder)
{
    std::map<unsigned long, std::string> sockets;
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line);  // the column titles
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, refs, protocol, flags, type, state, path;
        unsigned long inode = 0;
        if (!(fields >> slot >> refs >> protocol >> flags >> type >> state >> inode >> path)) continue;
        if (path.compare(0, prefix.size(), prefix) == 0) sockets[inode] = path;
    }
    return sockets;
}

}  // namespace

std::string LMSG_FindSocketOfProcess(const std::string& folder, pid_t pid)
{
    if (pid <= 0) return {};
    const std::map<unsigned long, std::string> sockets = SocketsIn(folder);
    if (sockets.empty()) return {};
    const std::string fdFolder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(fdFolder.c_str());
    if (dir == nullptr) return {};
    std::string found;
    while (const dirent* entry = readdir(dir)) {
        char target[64];
        const std::string link = fdFolder + "/" + entry->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        unsigned long inode = 0;
        if (std::sscanf(target, "socket:[%lu]", &inode) != 1) continue;
        const auto hit = sockets.find(inode);
        if (hit != sockets.end()) {
            found = hit->second;
            break;
        }
    }
    closedir(dir);
    return found;
}
