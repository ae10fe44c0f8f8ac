// Helpers of the fuzz targets: a check that names the broken rule before the target stops,
// scratch files removed at exit, and whole-file writing and reading.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define Check(condition)                                                                      \
    do {                                                                                      \
        if (!(condition)) {                                                                   \
            std::fprintf(stderr, "%s:%d: %s does not hold\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (false)

namespace fuzz_support {

inline std::vector<std::string>& MadePaths()
{
    static std::vector<std::string> paths;
    return paths;
}

inline void Forget(const std::string& path)
{
    if (MadePaths().empty()) {
        std::atexit([] {
            // Newest first: the files made in a folder go before the folder.
            const std::vector<std::string>& made = MadePaths();
            for (auto path = made.rbegin(); path != made.rend(); ++path) {
                if (unlink(path->c_str()) != 0) rmdir(path->c_str());
            }
        });
    }
    MadePaths().push_back(path);
}

// A new empty file "/tmp/telvoro_<stem>_XXXXXX<suffix>", removed at exit.
inline std::string ScratchFile(const char* stem, const char* suffix = "")
{
    std::string name = std::string("/tmp/telvoro_") + stem + "_XXXXXX" + suffix;
    const int fd = mkstemps(name.data(), static_cast<int>(std::strlen(suffix)));
    if (fd < 0) std::abort();
    close(fd);
    Forget(name);
    return name;
}

// A new empty folder, removed at exit (after the files named in it with ScratchFileIn).
inline std::string ScratchFolder(const char* stem)
{
    std::string name = std::string("/tmp/telvoro_") + stem + "_XXXXXX";
    if (mkdtemp(name.data()) == nullptr) std::abort();
    Forget(name);
    return name;
}

// The name of a file in a scratch folder, removed at exit.
inline std::string ScratchFileIn(const std::string& folder, const char* name)
{
    const std::string path = folder + "/" + name;
    Forget(path);
    return path;
}

inline void WriteBytes(const std::string& path, const uint8_t* data, size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::abort();
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
}

inline std::string ReadBytes(const std::string& path)
{
    std::string bytes;
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) std::abort();
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return bytes;
}

}  // namespace fuzz_support
