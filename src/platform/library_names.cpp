// The file names to try for a plug-in library named in a settings file written for Windows.
#include "platform/library_names.h"

#include <strings.h>

std::vector<std::string> PLAT_LibraryCandidatePaths(const char* configured, const std::string& folder)
{
    std::string path = configured != nullptr ? configured : "";
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    if (!path.empty() && path[0] != '/') {
        std::string base = folder;
        if (!base.empty() && base.back() != '/') base += '/';
        path = base + path;
    }
    std::vector<std::string> paths{path};
    const size_t n = path.size();
    if (n > 4 && strcasecmp(path.c_str() + n - 4, ".dll") == 0) {
        const std::string so = path.substr(0, n - 4) + ".so";
        paths.push_back(so);
        const size_t slash = so.rfind('/');
        const size_t at = slash == std::string::npos ? 0 : slash + 1;
        paths.push_back(so.substr(0, at) + "lib" + so.substr(at));
    }
    return paths;
}
