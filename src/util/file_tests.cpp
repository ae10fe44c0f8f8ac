// Existence tests through stat and glob, and stripping the directory from a name.
#include "util/file_tests.h"

#include <glob.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

namespace {

std::string WithSlashes(const char* path)
{
    std::string name(path);
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    return name;
}

int KindOf(const std::string& name)
{
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) return 0;
    return S_ISDIR(info.st_mode) ? 1 : 2;
}

// The first name that the pattern matches; empty when none does.
std::string FirstMatch(const std::string& pattern)
{
    glob_t found{};
    std::string first;
    if (::glob(pattern.c_str(), GLOB_NOSORT, nullptr, &found) == 0 && found.gl_pathc > 0) {
        first = found.gl_pathv[0];
    }
    ::globfree(&found);
    return first;
}

}  // namespace

int WIN_FileExists(const char* path)
{
    if (path == nullptr || path[0] == '\0') return 0;
    const std::string name = WithSlashes(path);
    if (name.find_first_of("*?[") == std::string::npos) return KindOf(name);
    const std::string match = FirstMatch(name);
    return match.empty() ? 0 : KindOf(match);
}

int WIN_CheckPathExists(const char* path)
{
    const int kind = WIN_FileExists(path);
    if (kind != 0 || path == nullptr) return kind;
    std::string name = WithSlashes(path);
    if (name.size() > 254) name.resize(254);
    const size_t separator = name.rfind('/');
    if (separator == std::string::npos) return 0;
    // The root folder is the directory part of "/name".
    const std::string folder = separator == 0 ? std::string("/") : name.substr(0, separator);
    return KindOf(folder) == 1 ? 1 : 0;
}

int WIN_StripPath(char* fileName)
{
    if (fileName == nullptr) return 0;
    char* separator = nullptr;
    for (char* p = fileName; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') separator = p;
    }
    if (separator == nullptr) return 0;
    // Bytes from 128 up begin UTF-8 names ("Über.wav"): only blanks and control characters
    // refuse.
    const auto first = static_cast<unsigned char>(separator[1]);
    if (first <= ' ' || first == 127) return 0;
    std::memmove(fileName, separator + 1, std::strlen(separator + 1) + 1);
    return 1;
}
