// The program's folder and the XDG folders of the user.
#include "platform/program_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

bool IsFolder(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link to a folder counts as one.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An unset variable and an empty one look the same to the callers.
std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string HomeBased(const char* variable, const char* belowHome)
{
    std::string folder = Environment(variable);
    if (!folder.empty()) return folder;
    const std::string home = Environment("HOME");
    return home.empty() ? "" : home + belowHome;
}

}  // namespace

std::string PLAT_GetProgramDirectory()
{
    char path[4096];
    // readlink adds no terminator, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string program(path, static_cast<size_t>(n));
    const size_t slash = program.rfind('/');
    if (slash == std::string::npos) return ".";
    // "/opt/app/prog" gives "/opt/app"; "/prog" keeps its slash and gives "/".
    return slash == 0 ? "/" : program.substr(0, slash);
}

bool PLAT_IsDirectoryWritable(const std::string& folder)
{
    // Creating a file needs search permission on the folder as well as write permission.
    return IsFolder(folder) && access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string PLAT_GetConfigHome()
{
    return HomeBased("XDG_CONFIG_HOME", "/.config");
}

std::string PLAT_GetDataHome()
{
    return HomeBased("XDG_DATA_HOME", "/.local/share");
}

bool PLAT_CreateFolders(const std::string& folder)
{
    if (folder.empty()) return false;
    // The search starts behind a leading slash: "/a/b" makes "/a" first, then, with no slash left,
    // the whole path.
    for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    // EEXIST is also what mkdir reports for a plain file of that name, so the result is checked
    // here.
    return IsFolder(folder);
}
