// The band-limited sample-rate converter at its highest quality on 192 kS/s mono, and
// libresample (the same method, its high quality) on the same data in the same run. Targets:
// at least 10 times faster than real time, and at most 1.2 times libresample's time.
// "x_realtime" is the seconds of input handled per second of processing; "vs_libresample"
// (BM_RateConverterVsLibresample) is our time divided by libresample's, both timed on the
// same data in the same iterations. The argument is the factor (output / input rate) x 1e5.
#include <benchmark/benchmark.h>
#include <libresample.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "config/audio_io_settings.h"
#include "dsp/rate_converter.h"

namespace {

constexpr double kRate = 192000.0;
constexpr int kChunk = 4096;

const std::vector<float>& Input() {
    static const std::vector<float> values = [] {
        std::vector<float> v(static_cast<size_t>(kRate));  // one second
        uint32_t seed = 1;
        for (size_t i = 0; i < v.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double noise =
                static_cast<double>(seed >> 8) / static_cast<double>(1u << 23) - 1.0;
            v[i] = static_cast<float>(
                0.3 * std::sin(2.0 * 3.141592653589793 * 1234.5 * static_cast<double>(i) / kRate) +
                0.1 * noise);
        }
        return v;
    }();
    return values;
}

double FactorOf(const benchmark::State& state) {
    return static_cast<double>(state.range(0)) / 1e5;
}

// One second of input through our converter in chunks, as the chain feeds it.
void RunOurs(T_ResampleState* s, double factor, std::vector<float>& out) {
    const std::vector<float>& in = Input();
    size_t pos = 0;
    while (pos < in.size()) {
        int used = 0;
        const int n = static_cast<int>(std::min<size_t>(kChunk, in.size() - pos));
        const int produced = RESAMPLE_Process(s, factor, in.data() + pos, n, &used, out.data(),
                                              static_cast<int>(out.size()));
        benchmark::DoNotOptimize(produced);
        pos += static_cast<size_t>(used);
    }
}

void RunLibresample(void* h, double factor, std::vector<float>& out) {
    const std::vector<float>& in = Input();
    size_t pos = 0;
    while (pos < in.size()) {
        int used = 0;
        const int n = static_cast<int>(std::min<size_t>(kChunk, in.size() - pos));
        const int produced = resample_process(h, factor, const_cast<float*>(in.data() + pos), n, 0,
                                              &used, out.data(), static_cast<int>(out.size()));
        benchmark::DoNotOptimize(produced);
        pos += static_cast<size_t>(used);
    }
}

void ReportRealTime(benchmark::State& state) {
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Input().size() / kRate,
                           benchmark::Counter::kIsRate);
}

}  // namespace

static void BM_RateConverterHigh(benchmark::State& state) {
    const double factor = FactorOf(state);
    T_ResampleState* s = RESAMPLE_Open(CFG_RESAMPLE_QUALITY_HIGH, factor * 0.95, factor * 1.05);
    std::vector<float> out(static_cast<size_t>(kChunk * factor * 1.1) + 16);
    for (auto _ : state) RunOurs(s, factor, out);
    RESAMPLE_Close(s);
    ReportRealTime(state);
}
BENCHMARK(BM_RateConverterHigh)
    ->Arg(100000)
    ->Arg(108844)
    ->Arg(91875)
    ->Unit(benchmark::kMillisecond);

static void BM_LibresampleHigh(benchmark::State& state) {
    const double factor = FactorOf(state);
    void* h = resample_open(1, factor * 0.95, factor * 1.05);
    std::vector<float> out(static_cast<size_t>(kChunk * factor * 1.1) + 16);
    for (auto _ : state) RunLibresample(h, factor, out);
    resample_close(h);
    ReportRealTime(state);
}
BENCHMARK(BM_LibresampleHigh)->Arg(100000)->Arg(108844)->Arg(91875)->Unit(benchmark::kMillisecond);

// Both converters in every iteration, alternating, so that both see the same machine load.
static void BM_RateConverterVsLibresample(benchmark::State& state) {
    const double factor = FactorOf(state);
    T_ResampleState* s = RESAMPLE_Open(CFG_RESAMPLE_QUALITY_HIGH, factor * 0.95, factor * 1.05);
    void* h = resample_open(1, factor * 0.95, factor * 1.05);
    std::vector<float> out(static_cast<size_t>(kChunk * factor * 1.1) + 16);
    double ours = 0.0;
    double theirs = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        RunOurs(s, factor, out);
        const auto t1 = std::chrono::steady_clock::now();
        RunLibresample(h, factor, out);
        const auto t2 = std::chrono::steady_clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    RESAMPLE_Close(s);
    resample_close(h);
    state.counters["vs_libresample"] = theirs > 0.0 ? ours / theirs : 0.0;
}
BENCHMARK(BM_RateConverterVsLibresample)
    ->Arg(100000)
    ->Arg(108844)
    ->Arg(91875)
    ->Unit(benchmark::kMillisecond);
