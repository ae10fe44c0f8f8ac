// Capture speed of the sound-card device: a file PCM over ALSA's null device (unpaced) read
// into float chunks, 48 kS/s stereo 16-bit, against arecord on the same PCM in the same run.
// The "audio_s" rate is seconds of audio per second: the real-time factor.
#include <benchmark/benchmark.h>
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "devices/sound_device.h"
#include "util/memory.h"
#include "quiet_process.h"

extern char** environ;

namespace {

constexpr int kRate = 48000;
constexpr int kSeconds = 10;
constexpr int kChunk = 4096;

using bench::RunQuietly;

// The PCM "bench" of a configuration of our own, reading ten seconds of sox-made noise.
class FilePcm {
public:
    FilePcm()
    {
        char pattern[] = "/tmp/telvoro-alsa-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        dir_ = pattern;
        const std::string raw = dir_ + "/noise.raw";
        if (!RunQuietly({"sox", "-n", "-r", std::to_string(kRate), "-c", "2", "-b", "16", "-e", "signed-integer", "-t", "raw",
                  raw, "synth", std::to_string(kSeconds), "whitenoise"})) {
            return;
        }
        const std::string config = dir_ + "/asound.conf";
        FILE* f = std::fopen(config.c_str(), "w");
        if (f == nullptr) return;
        std::fprintf(f, "pcm.bench { type file slave.pcm { type null } format \"raw\" file \"/dev/null\" infile \"%s\" }\n",
                     raw.c_str());
        std::fclose(f);
        setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
        snd_config_update_free_global();
        ok_ = true;
    }
    ~FilePcm()
    {
        if (dir_.empty()) return;
        unlink((dir_ + "/noise.raw").c_str());
        unlink((dir_ + "/asound.conf").c_str());
        rmdir(dir_.c_str());
    }
    bool ok() const { return ok_; }

private:
    std::string dir_;
    bool ok_ = false;
};

FilePcm& Pcm()
{
    static FilePcm pcm;
    return pcm;
}

void BM_FilePcmCaptureToFloatChunks(benchmark::State& state)
{
    UTL_Init();
    if (!Pcm().ok()) {
        state.SkipWithError("sox or the ALSA configuration failed");
        return;
    }
    std::vector<float> left(kChunk);
    std::vector<float> right(kChunk);
    float* arrays[4] = {left.data(), right.data(), nullptr, nullptr};
    int64_t frames = 0;
    for (auto _ : state) {
        CSound sound;
        if (sound.InOpen("bench", "", "", "", kRate, 16, 2, kChunk, 0, 0) != 0) {
            state.SkipWithError(sound.InputErrorText);
            return;
        }
        for (int done = 0; done < kRate * kSeconds; done += kChunk) {
            if (sound.InRead(arrays, 2, kChunk, 5000, nullptr, nullptr) != kChunk) {
                state.SkipWithError("read failed");
                return;
            }
            benchmark::DoNotOptimize(left.data());
            frames += kChunk;
        }
        sound.InClose();
    }
    state.counters["audio_s"] = benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FilePcmCaptureToFloatChunks)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same audio through arecord, written nowhere.
void BM_ArecordOnTheSamePcm(benchmark::State& state)
{
    if (!Pcm().ok()) {
        state.SkipWithError("sox or the ALSA configuration failed");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        if (!RunQuietly({"arecord", "-q", "-D", "bench", "-f", "S16_LE", "-r", std::to_string(kRate), "-c", "2", "-t", "raw",
                  "-s", std::to_string(kRate * kSeconds), "/dev/null"})) {
            state.SkipWithError("arecord is missing or failed");
            return;
        }
        frames += static_cast<int64_t>(kRate) * kSeconds;
    }
    state.counters["audio_s"] = benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArecordOnTheSamePcm)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
