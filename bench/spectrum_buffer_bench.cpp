// The spectrum buffer with its file: appending a 4,096-bin record (copy into the memory ring
// and write into the circular file) must take at most 20 us; reopening a full 1 GiB buffer
// file (header, index sample and the walk through every record) at most 2 s. The file lives
// in the system's temporary folder; the reopen figure is taken with the file in the page
// cache, as after a restart of the program on a running machine.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "display/spectrum_buffer.h"

namespace {

constexpr int32_t kBins = 4096;
constexpr uint32_t kGiB = 1024u * 1024u * 1024u;

std::string BenchFile(const char* name) {
    return (std::filesystem::temp_directory_path() /
            (std::string(name) + "-" + std::to_string(getpid()) + ".bin"))
        .string();
}

T_SPECTRUM* Record() {
    T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 0, kBins);
    float* f = SpectrumFloats(s);
    for (int32_t i = 0; i < kBins; ++i) f[i] = static_cast<float>(i % 97) - 120.0f;
    return s;
}

}  // namespace

static void BM_AppendSpectrumWithFile(benchmark::State& state) {
    const std::string path = BenchFile("telvoro-append");
    const auto maxFile = static_cast<uint32_t>(state.range(0)) * 1024u * 1024u;
    {
        CSpectrumBuffer buffer;
        buffer.Init(64u * 1024u * 1024u, path.c_str(), SPECTRUM_TYPE_REAL, kBins, maxFile, true);
        T_SPECTRUM* s = Record();
        double time = 1.7e9;
        for (auto _ : state) {
            s->dblUnixTime = (time += 0.1);
            buffer.AppendSpectrum(s);
        }
        DeleteSpectrum(&s);
        if (buffer.GetErrorText()[0] != '\0') state.SkipWithError(buffer.GetErrorText());
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_AppendSpectrumWithFile)->Arg(128)->Arg(1024)->Unit(benchmark::kMicrosecond);

static void BM_ReopenFullGiBFile(benchmark::State& state) {
    const std::string path = BenchFile("telvoro-reopen");
    {
        // One and a half times round the circle, so that the walk crosses the write position.
        CSpectrumBuffer buffer;
        buffer.Init(0, path.c_str(), SPECTRUM_TYPE_REAL, kBins, kGiB, true);
        T_SPECTRUM* s = Record();
        const int64_t records = 3 * static_cast<int64_t>(kGiB / s->iBlockSize) / 2;
        for (int64_t n = 0; n < records; ++n) {
            s->dblUnixTime = 1.7e9 + static_cast<double>(n) * 0.1;
            buffer.AppendSpectrum(s);
        }
        DeleteSpectrum(&s);
    }
    for (auto _ : state) {
        CSpectrumBuffer buffer;
        buffer.Init(0, path.c_str(), SPECTRUM_TYPE_REAL, kBins, kGiB, false);
        benchmark::DoNotOptimize(buffer.GetLastAppendedIndex());
        state.PauseTiming();
        buffer.FreeAll();
        state.ResumeTiming();
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReopenFullGiBFile)->Unit(benchmark::kMillisecond)->Iterations(5);
