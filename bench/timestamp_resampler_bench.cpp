// The timestamp-synchronised resampler on 192 kS/s stereo, entered and read chunk by chunk
// as the processing chain does, from a sound card whose clock runs slightly off (its chunks
// are stamped at 191,998.7 S/s) to exactly 192 kS/s on the time grid. Target: at least 30
// times faster than real time on one core. "x_realtime" is the seconds of input handled per
// second of processing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/timestamp_resampler.h"

namespace {

constexpr double kInputRate = 191998.7;
constexpr double kOutputRate = 192000.0;
constexpr int kChunk = 4096;

std::vector<float> Tone(double frequency, int n) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<float>(
            0.5 * std::sin(2.0 * 3.141592653589793 * frequency * i / kInputRate));
    return v;
}

}  // namespace

static void BM_TimestampResamplerStereo192k(benchmark::State& state) {
    auto r = std::make_unique<T_Resampler>();
    RESAMPLER_Init(r.get(), kOutputRate, 2, kChunk);
    const std::vector<float> left = Tone(1000.0, kChunk);
    const std::vector<float> right = Tone(3000.0, kChunk);
    std::vector<float> outLeft(2 * kChunk);
    std::vector<float> outRight(2 * kChunk);
    long double time = 1.7e9L;
    for (auto _ : state) {
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        ci.PrecSamplingRate = kInputRate;
        ci.NrOfSamplePoints = kChunk;
        ci.UnixTime = time;
        ci.SampleCapacity = 2 * kChunk;
        time += kChunk / static_cast<long double>(kInputRate);
        if (RESAMPLER_EnterSamples(r.get(), left.data(), right.data(), &ci) == 1) {
            const int maxCount = kChunk + kChunk / 8;
            benchmark::DoNotOptimize(
                RESAMPLER_ReadSamples(r.get(), outLeft.data(), outRight.data(), maxCount, &ci));
        }
    }
    RESAMPLER_Free(r.get());
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kChunk / kInputRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TimestampResamplerStereo192k);
