// The private run-time folder of this user.
#include "platform/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// Chooses the user's run-time folder, taking the environment's only if it passes the privacy test
// and otherwise making or adopting one under /tmp, whose owner and type are checked before its
// mode is changed.
bool PLAT_IsPrivateFolder(const std::string& path)
{
    struct stat info {};
    if (path.empty() || lstat(path.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

std::string PLAT_GetRuntimeFolder()
{
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && xdg[0] == '/' && PLAT_IsPrivateFolder(xdg)) return xdg;

    const std::string folder = "/tmp/telvoro-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        return std::string();  // someone else's folder or a link: never use it
    }
    // An own folder left at 0755 has the bits 055 set for others and is narrowed to 0700.
    if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) return std::string();
    return folder;
}
