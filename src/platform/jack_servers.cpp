// Finding the JACK servers of this user by their sockets, as the JACK library names them:
// "<folder>/jack_<server>_<uid>_0". A client that is connecting listens for a moment on a
// socket of the same form under its own name; a server also has its driver's semaphore
// "<folder>/jack_sem.<uid>_<server>_system", which tells the two apart.
#include "platform/jack_servers.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// True when a server listens on the socket: a socket whose server was killed refuses. The
// connection is tried without blocking: a server that is going down may still listen without
// accepting, and a full queue would hold a blocking connect for good.
bool AcceptsConnections(const std::string& path)
{
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const bool listening = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
                           errno == EAGAIN || errno == EINPROGRESS;
    close(fd);
    return listening;
}

}  // namespace

std::string PLAT_DefaultJackServerName()
{
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    return name != nullptr && name[0] != '\0' ? name : "default";
}

std::vector<std::string> PLAT_FindRunningJackServers(const char* folder)
{
    std::vector<std::string> names;
    const std::string prefix = "jack_";
    const std::string suffix = "_" + std::to_string(getuid()) + "_0";
    std::error_code error;
    // Stepped with error codes: the folder changes while we read it (servers come and go).
    std::filesystem::directory_iterator it(folder != nullptr ? folder : "/dev/shm", error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const auto& entry = *it;
        const std::string file = entry.path().filename().string();
        if (file.size() <= prefix.size() + suffix.size() || file.compare(0, prefix.size(), prefix) != 0 ||
            file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        std::error_code typeError;
        if (!entry.is_socket(typeError)) continue;
        const std::string name = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
        const std::filesystem::path semaphore =
            entry.path().parent_path() / ("jack_sem." + std::to_string(getuid()) + "_" + name + "_system");
        std::error_code existsError;
        // Never connect to a connecting client's socket: that would take its server's call.
        if (!std::filesystem::exists(semaphore, existsError)) continue;
        if (AcceptsConnections(entry.path().string())) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}
