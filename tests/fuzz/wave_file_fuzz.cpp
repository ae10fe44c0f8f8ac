// Fuzz target of the wave parser: arbitrary bytes as a ".wav" file, opened through the wave
// back end and the front end and read in every channel mode. An open either fails with an
// error text or gives a format that frames can be read in; reads never deliver more than
// asked, nor more frames than the file holds.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media/audio_file_io.h"
#include "media/wave_file.h"

namespace {

const std::string& TempPath() {
    static const std::string path = [] {
        char name[] = "/tmp/telvoro_wave_fuzz_XXXXXX.wav";
        const int fd = mkstemps(name, 4);
        if (fd < 0) abort();
        close(fd);
        static std::string kept = name;
        atexit([] { unlink(kept.c_str()); });
        return std::string(name);
    }();
    return path;
}

void WriteFile(const uint8_t* data, size_t size) {
    const int fd = open(TempPath().c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) abort();
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
}

void ReadThroughWaveBackEnd(int options) {
    static C_WaveIO wave;
    char info[64];
    if (!wave.InOpen(TempPath().c_str(), 2, info, sizeof info)) {
        if (wave.GetLastErrorText().empty() || wave.IsInputOpen()) abort();
        return;
    }
    if (strnlen(info, sizeof info) >= sizeof info) abort();
    const int channels = wave.GetNrChannels();
    if (channels < 1 || channels > 8) abort();
    if (wave.GetParameterByID(6) < channels * (wave.GetBitsPerSample() / 8)) abort();
    const int64_t total = wave.GetParameterByID(5);
    std::vector<float> first(64 + 2);
    std::vector<float> second(64 + 2);
    int64_t frames = 0;
    for (int i = 0; i < 1000; ++i) {
        const int n = wave.ReadSamples(options, 64, first.data(), second.data(), nullptr);
        if (n > 64) abort();
        if (n <= 0) break;
        frames += (options & 0x200) && channels > 1 ? n / 2 : n;
    }
    if (frames > total) abort();
    wave.CloseFile();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFile(data, size);
    for (int options : {0, 1, 3, 0x200, 0x201, 0x203}) ReadThroughWaveBackEnd(options);

    // The front end also parses the "inf1" text and looks for the ".aux" file it names.
    static auto file = std::make_unique<C_AnyAudioFileIO>();
    char info[1024];
    if (file->InOpen(TempPath().c_str(), 0, 0, info, sizeof info)) {
        std::vector<float> samples(256);
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        char text[84];
        for (int i = 0; i < 100; ++i) {
            const int n =
                file->ReadSamples(0, 256, samples.data(), nullptr, &ci, text, sizeof text);
            if (n > 256) abort();
            if (n <= 0) break;
        }
    }
    file->CloseFile();
    return 0;
}
