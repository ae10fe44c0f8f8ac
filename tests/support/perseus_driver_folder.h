// A driver folder for the Perseus control: the tests' driver library in it under the real
// driver's name, beside the FPGA bitstreams asked for. The library's test functions, found on a
// handle of this folder's own (which also keeps the library and its settings loaded while the
// control loads and unloads it), steer the stream it delivers.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <system_error>

namespace test_support {

class PerseusDriverFolder {
public:
    PerseusDriverFolder(const std::string& library, std::initializer_list<const char*> bitstreams)
    {
        char pattern[] = "/tmp/telvoro_perseus_folder_XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        m_folder = pattern;
        std::error_code ignored;
        std::filesystem::create_symlink(library, m_folder / "libperseususb.so", ignored);
        for (const char* name : bitstreams) std::ofstream(m_folder / name) << "bitstream";
        m_module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~PerseusDriverFolder()
    {
        if (m_module != nullptr) dlclose(m_module);
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
    }
    PerseusDriverFolder(const PerseusDriverFolder&) = delete;
    PerseusDriverFolder& operator=(const PerseusDriverFolder&) = delete;

    std::string Path() const { return m_folder.string(); }

    // The library's settings back to its defaults, then its stream: a tone of the cycles per
    // sample and amplitude, the blocks to send (-1: no end) and the pause after each block.
    bool SetStream(double cyclesPerSample, int32_t amplitude, int32_t blocks, int32_t pauseUs)
    {
        using Reset = void (*)();
        using Stream = void (*)(double, int32_t, int32_t, int32_t);
        if (m_module == nullptr) return false;
        auto reset = reinterpret_cast<Reset>(dlsym(m_module, "PerseusTest_Reset"));
        auto stream = reinterpret_cast<Stream>(dlsym(m_module, "PerseusTest_SetStream"));
        if (reset == nullptr || stream == nullptr) return false;
        reset();
        stream(cyclesPerSample, amplitude, blocks, pauseUs);
        return true;
    }

private:
    std::filesystem::path m_folder;
    void* m_module = nullptr;
};

}  // namespace test_support
