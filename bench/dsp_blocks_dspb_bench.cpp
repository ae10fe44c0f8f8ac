// Speed of the counter and the Goertzel filter bank at 48 kS/s. "x_realtime" is the seconds of
// audio handled per second of processing: the counter must reach at least 50.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/chunk_info.h"
#include "dsp/frequency_counter.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kChunk = 4096;

std::vector<float> Tone(double frequency, int n)
{
    std::vector<float> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        values[static_cast<size_t>(i)] =
            static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * frequency * i / kRate));
    }
    return values;
}

void ReportRealTime(benchmark::State& state, int samplesPerIteration)
{
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * samplesPerIteration / kRate, benchmark::Counter::kIsRate);
}

}  // namespace

// The counter on both channels, 1 kHz and 1.5 kHz, 10 ms gate.
static void BM_CounterTwoChannels(benchmark::State& state)
{
    auto counter = std::make_unique<T_CounterTimer>();
    COUNTER_Init(counter.get(), COUNTER_MODE_FREQUENCY, 0, 0.0, 10.0, 10.0, 0.0, 1);
    const std::vector<float> a = Tone(1000.0, kChunk);
    const std::vector<float> b = Tone(1500.0, kChunk);
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.PrecSamplingRate = kRate;
    ci.SampleValueRange = 1.0;
    ci.NrOfSamplePoints = kChunk;
    for (auto _ : state) {
        benchmark::DoNotOptimize(COUNTER_ProcessSamples(counter.get(), a.data(), b.data(), &ci));
    }
    benchmark::DoNotOptimize(COUNTER_GetFrequency(counter.get(), 0));
    ReportRealTime(state, kChunk);
}
BENCHMARK(BM_CounterTwoChannels);
