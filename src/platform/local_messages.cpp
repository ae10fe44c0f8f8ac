// Local messages over Unix-domain datagram sockets, with the sender's credentials checked.
#include "platform/local_messages.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/runtime_folder.h"

namespace {

bool MakeAddress(const std::string& path, sockaddr_un* address)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size());
    return true;
}

}  // namespace

std::string PLAT_LocalMessagePath(const char* name)
{
    const std::string folder = PLAT_GetRuntimeFolder();
    if (folder.empty() || name == nullptr || *name == '\0') return "";
    const std::string path = folder + "/" + name;
    sockaddr_un probe {};
    return MakeAddress(path, &probe) ? path : "";
}

int PLAT_SendLocalMessage(const char* name, uint32_t code, const void* data, int length)
{
    if (length < 0 || (length > 0 && data == nullptr)) return -EINVAL;
    if (length > PLAT_LOCAL_MESSAGE_MAX_DATA) return -EMSGSIZE;
    sockaddr_un address {};
    if (!MakeAddress(PLAT_LocalMessagePath(name), &address)) return -ENOENT;
    uint8_t packet[4 + PLAT_LOCAL_MESSAGE_MAX_DATA];
    for (int i = 0; i < 4; ++i) packet[i] = static_cast<uint8_t>(code >> (8 * i));
    if (length > 0) std::memcpy(packet + 4, data, static_cast<size_t>(length));
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    const ssize_t sent = sendto(fd, packet, static_cast<size_t>(4 + length), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = sent < 0 ? errno : 0;
    close(fd);
    return -error;
}

CLocalMessageSocket::~CLocalMessageSocket()
{
    Close();
}

bool CLocalMessageSocket::Open(const char* name)
{
    Close();
    const std::string path = PLAT_LocalMessagePath(name);
    sockaddr_un address {};
    if (!MakeAddress(path, &address)) return false;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const int on = 1;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path.c_str());
    if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return false;
    }
    chmod(path.c_str(), 0600);
    fd_ = fd;
    path_ = path;
    return true;
}

void CLocalMessageSocket::Close()
{
    if (fd_ < 0) return;
    close(fd_);
    unlink(path_.c_str());
    fd_ = -1;
    path_.clear();
}

int CLocalMessageSocket::Receive(T_LocalMessage* message)
{
    if (fd_ < 0 || message == nullptr) return 0;
    for (;;) {
        uint8_t packet[4 + PLAT_LOCAL_MESSAGE_MAX_DATA + 1];
        iovec part {packet, sizeof packet};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr header {};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(fd_, &header, MSG_DONTWAIT);
        if (n < 0) return 0;
        const ucred* sender = nullptr;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                sender = reinterpret_cast<const ucred*>(CMSG_DATA(c));
            }
        }
        const bool tooLong = (header.msg_flags & MSG_TRUNC) != 0 ||
                             n > 4 + PLAT_LOCAL_MESSAGE_MAX_DATA;
        if (sender == nullptr || sender->uid != getuid() || n < 4 || tooLong) {
            ++rejected_;
            continue;
        }
        message->Code = static_cast<uint32_t>(packet[0]) | (static_cast<uint32_t>(packet[1]) << 8) |
                        (static_cast<uint32_t>(packet[2]) << 16) |
                        (static_cast<uint32_t>(packet[3]) << 24);
        message->Length = static_cast<int32_t>(n - 4);
        std::memcpy(message->Data, packet + 4, static_cast<size_t>(n - 4));
        message->SenderPid = sender->pid;
        return 1;
    }
}
