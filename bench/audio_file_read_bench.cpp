// Speed of the wave reader: a one-hour 48 kHz stereo 16-bit wave file (691 MB) read into float
// chunks through the front end, as the sound thread reads a recording, against
// `sox in.wav -t f32 /dev/null` on the same file in the same run. The reader should be at
// least as fast as sox, which runs an effects chain besides the conversion; the aim is twice
// as fast. Both read the file from the page cache (it was just written).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "media/audio_file_io.h"
#include "sox_runner.h"

namespace {

constexpr int kRate = 48000;
constexpr int64_t kFrames = int64_t{kRate} * 3600;
constexpr int kChunkFrames = 4096;

// The test file, written once per run into a temporary folder that is removed at exit.
class BenchFile {
  public:
    BenchFile() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "telvoro_bench_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
        path_ = (dir_ / "hour.wav").string();
        auto out = std::make_unique<C_AnyAudioFileIO>();
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        ci.PrecSamplingRate = kRate;
        ci.ChannelsPerSample = 2;
        if (!out->OutOpen(path_.c_str(), 0, 0, 0, 16, 2, &ci, 0.0, ' ')) std::abort();
        std::vector<float> block(2 * 48000);
        for (size_t i = 0; i < block.size(); i += 2) {
            block[i] = static_cast<float>(0.5 * std::sin(0.0576 * static_cast<double>(i)));
            block[i + 1] = static_cast<float>(0.3 * std::cos(0.0123 * static_cast<double>(i)));
        }
        ci.NrOfSamplePoints = 48000;
        for (int64_t written = 0; written < kFrames; written += 48000) {
            if (out->WriteSamples(block.data(), &ci, nullptr) != 48000) std::abort();
        }
        out->CloseFile();
    }
    ~BenchFile() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& path() const { return path_; }

  private:
    std::filesystem::path dir_;
    std::string path_;
};

const BenchFile& File() {
    static BenchFile file;
    return file;
}

void BM_ReadWaveIntoFloatChunks(benchmark::State& state) {
    const std::string& path = File().path();
    std::vector<float> left(kChunkFrames);
    std::vector<float> right(kChunkFrames);
    int64_t frames = 0;
    for (auto _ : state) {
        auto in = std::make_unique<C_AnyAudioFileIO>();
        if (!in->InOpen(path.c_str(), 0, 0, nullptr, 0)) std::abort();
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        frames = 0;
        int n;
        while ((n = in->ReadSamples(0, kChunkFrames, left.data(), right.data(), &ci, nullptr, 0)) >
               0)
            frames += n;
        if (frames != kFrames) std::abort();
        benchmark::DoNotOptimize(left.data());
    }
    state.SetBytesProcessed(state.iterations() * kFrames * 4);
    state.counters["frames"] = static_cast<double>(frames);
}

void BM_SoxToFloatDevNull(benchmark::State& state) {
    if (!bench::TimeSox(state, {File().path(), "-t", "f32", "/dev/null"})) return;
    state.SetBytesProcessed(state.iterations() * kFrames * 4);
}

}  // namespace

BENCHMARK(BM_ReadWaveIntoFloatChunks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SoxToFloatDevNull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
