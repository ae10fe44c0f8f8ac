// The low-latency driver wrapper on a JACK dummy server (48 kS/s, periods of 1,024 frames, two
// channels each way): the CPU time JACK's process thread spends per second of audio (the
// conversions into and out of the Int32LSB buffers and the user callback), and the time from
// a period's arrival (JACK calling us) to the user callback (median, 99th percentile, worst).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "devices/asio_wrap.h"
#include "devices/asio_wrap_jack_server.h"

namespace {

constexpr int kPeriods = 250;  // about 5.3 s of audio

struct Measure {
    std::atomic<int> periods{0};
    int64_t firstCpuNs = 0;
    int64_t lastCpuNs = 0;
    std::vector<double> delaysUs = std::vector<double>(kPeriods);
};

int64_t ThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// What the sound device does at least: takes the inputs and fills the outputs.
void Callback(T_AsioWrapDriver* driver, long index, void* user)
{
    auto* m = static_cast<Measure*>(user);
    if (index < 0) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double delayUs =
        (static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec) - driver->SystemTime) / 1000.0;
    const int inputs = static_cast<int>(driver->NumInputChannels);
    for (int c = inputs; c < driver->NumBuffers && c - inputs < inputs; ++c) {
        std::memcpy(driver->BufferInfos[c].Buffers[index], driver->BufferInfos[c - inputs].Buffers[index],
                    static_cast<size_t>(driver->BufferSize) * sizeof(int32_t));
    }
    const int n = m->periods.load(std::memory_order_relaxed);
    if (n >= kPeriods) return;
    const int64_t cpu = ThreadCpuNs();
    if (n == 0) m->firstCpuNs = cpu;
    m->lastCpuNs = cpu;
    m->delaysUs[static_cast<size_t>(n)] = delayUs;
    m->periods.store(n + 1, std::memory_order_release);
}

void BM_JackDummyPeriods(benchmark::State& state)
{
    test_support::JackTestServer server;
    if (server.Failed()) {
        state.SkipWithError(("no JACK server: " + server.Why()).c_str());
        return;
    }
    AsioWrap_Init();
    for (auto _ : state) {
        Measure measure;
        T_AsioWrapFormat format{};
        AsioWrap_InitFormat(&format, 2, 48000.0, 32);
        const std::string name = "A: " + server.Name();
        if (AsioWrap_OpenDriver(name.c_str(), &format, Callback, &measure) != 0 ||
            AsioWrap_SetRunning(0, 1) != 1) {
            state.SkipWithError(AsioWrap_GetLastErrorText());
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        while (measure.periods.load(std::memory_order_acquire) < kPeriods &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        AsioWrap_SetRunning(0, 0);
        const long frames = AsioWrap_GetDriver(0)->BufferSize;
        AsioWrap_CloseDriver(0);
        const int periods = measure.periods.load();
        if (periods < 2) {
            state.SkipWithError("the server delivered no periods");
            break;
        }
        // CPU between the first and the last measured period, per second of that audio.
        const double audioSeconds = static_cast<double>(periods - 1) * static_cast<double>(frames) / 48000.0;
        const double cpuSeconds = static_cast<double>(measure.lastCpuNs - measure.firstCpuNs) * 1e-9;
        std::vector<double> delays(measure.delaysUs.begin(), measure.delaysUs.begin() + periods);
        std::sort(delays.begin(), delays.end());
        state.SetIterationTime(audioSeconds);
        state.counters["cpu_percent_of_core"] = 100.0 * cpuSeconds / audioSeconds;
        state.counters["period_to_callback_p50_us"] = delays[delays.size() / 2];
        state.counters["period_to_callback_p99_us"] = delays[delays.size() * 99 / 100];
        state.counters["period_to_callback_max_us"] = delays.back();
        state.counters["periods"] = periods;
    }
    AsioWrap_Exit();
}
BENCHMARK(BM_JackDummyPeriods)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
