// Fuzz target of the stream-information cache's loader: arbitrary bytes as
// "audio_stream_info_cache.txt". Whatever it reads, the file it writes must read back into
// the same file.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "config/side_files.h"
#include "platform/instance_info.h"

namespace {

const std::string& CachePath()
{
    static const std::string path = [] {
        char name[] = "/tmp/telvoro_stream_cache_fuzz_XXXXXX";
        if (mkdtemp(name) == nullptr) abort();
        static std::string kept = name;
        atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(kept, ec);
        });
        APP_SetDataFilesDirectory(name);
        const std::string folder = std::string(name) + "/configurations";
        if (mkdir(folder.c_str(), 0700) != 0) abort();
        return folder + "/audio_stream_info_cache.txt";
    }();
    return path;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = CachePath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CFG_LoadStreamInfoCache();
    if (CFG_SaveStreamInfoCache() != 1) abort();
    const std::string first = ReadFile(path);
    CFG_LoadStreamInfoCache();
    if (CFG_SaveStreamInfoCache() != 1) abort();
    if (ReadFile(path) != first) abort();
    return 0;
}
