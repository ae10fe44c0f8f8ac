// Speed of the Ogg/Vorbis back end against the vorbis-tools in the same run: decoding a
// 10-minute 48 kHz stereo "oggenc -q 5" file to float chunks (against "oggdec -o /dev/null"),
// and encoding at quality 0.5 (against "oggenc -q 5"; also compare with 600 s of real time).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dsp/chunk_info.h"
#include "media/vorbis_file_io.h"

extern char** environ;

namespace {

constexpr int kRate = 48000;
constexpr int kSeconds = 600;

bool Run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
    pid_t pid = -1;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const std::string& Folder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/telvoro_vorbis_bench_XXXXXX";
        return std::string(mkdtemp(name) != nullptr ? name : "/tmp");
    }();
    return folder;
}

const std::string& WaveFile()
{
    static const std::string path = [] {
        const std::string p = Folder() + "/tone.wav";
        Run({"sox", "-n", "-r", std::to_string(kRate), "-c", "2", "-b", "16", p, "synth",
             std::to_string(kSeconds), "sine", "440", "sine", "1000", "vol", "0.5"});
        return p;
    }();
    return path;
}

const std::string& OggFile()
{
    static const std::string path = [] {
        const std::string p = Folder() + "/tone.ogg";
        Run({"oggenc", "-Q", "-q", "5", "-o", p, WaveFile()});
        return p;
    }();
    return path;
}

void BM_DecodeToFloatChunks(benchmark::State& state)
{
    std::vector<float> a(4096);
    std::vector<float> b(4096);
    OggFile();  // made before the timed part
    for (auto _ : state) {
        C_VorbisFileIO in;
        if (in.InOpen(OggFile().c_str(), 0) == 0) {
            state.SkipWithError("cannot open the oggenc file");
            break;
        }
        int64_t frames = 0;
        for (;;) {
            T_ChunkInfo ci;
            ChunkInfo_Init(&ci);
            const int n = in.ReadSamples(0, 4096, a.data(), b.data(), &ci);
            if (n <= 0) break;
            frames += n;
        }
        benchmark::DoNotOptimize(frames);
    }
}
BENCHMARK(BM_DecodeToFloatChunks)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OggdecToDevNull(benchmark::State& state)
{
    OggFile();  // made before the timed part
    for (auto _ : state) {
        if (!Run({"oggdec", "-Q", "-o", "/dev/null", OggFile()})) state.SkipWithError("oggdec failed");
    }
}
BENCHMARK(BM_OggdecToDevNull)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EncodeQuality05(benchmark::State& state)
{
    // 0.1 s holds whole periods of both tones: one chunk, computed before the timed part,
    // serves for all, so only the encoding is timed (as oggenc reads a finished file).
    constexpr int chunk = 4800;
    std::vector<float> data(2 * chunk);
    for (int i = 0; i < chunk; ++i) {
        const double t = static_cast<double>(i) / kRate;
        data[2 * i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * t));
        data[2 * i + 1] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000 * t));
    }
    for (auto _ : state) {
        C_VorbisFileIO out;
        const std::string path = Folder() + "/ours.ogg";
        if (out.OutOpen(path.c_str(), 0, 2, kRate, 0.5, 1700000000.0L) == 0) {
            state.SkipWithError("cannot create the output");
            break;
        }
        for (int64_t first = 0; first < int64_t{kRate} * kSeconds; first += chunk) {
            T_ChunkInfo ci;
            ChunkInfo_Init(&ci);
            ci.PrecSamplingRate = kRate;
            ci.NrOfSamplePoints = chunk;
            ci.ChannelsPerSample = 2;
            ci.UnixTime = 1700000000.0L + static_cast<long double>(first) / kRate;
            out.WriteSamples(data.data(), &ci, nullptr);
        }
        out.CloseFile("done");
    }
}
BENCHMARK(BM_EncodeQuality05)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OggencQuality5(benchmark::State& state)
{
    WaveFile();  // made before the timed part
    for (auto _ : state) {
        if (!Run({"oggenc", "-Q", "-q", "5", "-o", Folder() + "/theirs.ogg", WaveFile()})) {
            state.SkipWithError("oggenc failed");
        }
    }
}
BENCHMARK(BM_OggencQuality5)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
