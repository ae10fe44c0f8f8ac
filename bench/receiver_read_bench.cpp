// How the sound thread takes I/Q from the two receivers: ReadSamples of the SDR-IQ (fed over
// loopback by the simulated receiver, 16-bit pairs) and of the Perseus (fed by the test driver
// library from its own thread, 24-bit pairs), each against a plain loop turning the same
// integers into float I and Q arrays, in the same run. Target: ReadSamples within 2x its loop.
//
// Each timed iteration is one all-or-nothing read of kPairs pairs, timed by hand: the receivers
// stream while the benchmark reads, and a read that finds too little waiting is not timed but
// retried a little later.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devices/perseus_control.h"
#include "devices/sdr14_control.h"
#include "support/perseus_driver_folder.h"
#include "support/sdr_iq_simulator.h"

namespace {

constexpr int kPairs = 4096;

template <typename Read>
void TimeReads(benchmark::State& state, Read read)
{
    std::vector<float> i(kPairs), q(kPairs);
    for (auto _ : state) {
        for (;;) {
            const auto start = std::chrono::steady_clock::now();
            const int got = read(i.data(), q.data());
            const auto end = std::chrono::steady_clock::now();
            if (got == kPairs) {
                state.SetIterationTime(std::chrono::duration<double>(end - start).count());
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        benchmark::DoNotOptimize(i.data());
        benchmark::DoNotOptimize(q.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPairs);
}

// --- SDR-IQ ---

bool WaitFor(bool (*done)(CSDR14Ctrl&), CSDR14Ctrl& ctrl)
{
    for (int k = 0; k < 500 && !done(ctrl); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done(ctrl);
}

void BM_SdrIqReadSamples(benchmark::State& state)
{
    test_support::SdrIqSimulator sim{100};
    CSDR14Ctrl ctrl;
    if (!ctrl.Open(2, sim.HostText().c_str(), 66666667.0) ||
        !WaitFor([](CSDR14Ctrl& c) { return c.ConnectionState() == 7; }, ctrl)) {
        state.SkipWithError("the simulated receiver did not answer");
        return;
    }
    ctrl.SetBandwidth(12);
    sim.Flood.store(true);  // blocks as fast as the link takes them, so the reader never waits long
    if (!ctrl.Start(1, 0) || !WaitFor([](CSDR14Ctrl& c) { return c.RadioIsRunning(); }, ctrl)) {
        state.SkipWithError("the simulated receiver did not start");
        return;
    }
    TimeReads(state, [&](float* i, float* q) { return ctrl.ReadSamples(i, q, kPairs, 1); });
    ctrl.Stop();
    ctrl.Close();
}
// The simulated receiver delivers about 250,000 pairs a second, some 60 reads, while each read
// takes microseconds: left to itself the library would wait for half a second of timed reads,
// nearly an hour. A fixed count of reads, some ten seconds of streaming, gives a steady figure.
BENCHMARK(BM_SdrIqReadSamples)->UseManualTime()->Iterations(600);

void BM_Int16PairsToFloat(benchmark::State& state)
{
    std::vector<int16_t> pairs(2 * kPairs);
    for (int k = 0; k < kPairs; ++k) {
        pairs[2 * k] = static_cast<int16_t>(std::lround(16000.0 * std::cos(0.3 * k)));
        pairs[2 * k + 1] = static_cast<int16_t>(std::lround(16000.0 * std::sin(0.3 * k)));
    }
    TimeReads(state, [&](float* i, float* q) {
        for (int k = 0; k < kPairs; ++k) {
            i[k] = pairs[2 * k] * (1.0f / 32768.0f);
            q[k] = pairs[2 * k + 1] * (1.0f / 32768.0f);
        }
        benchmark::DoNotOptimize(pairs.data());
        return kPairs;
    });
}
BENCHMARK(BM_Int16PairsToFloat)->UseManualTime();

// --- Perseus ---

void BM_PerseusReadSamples(benchmark::State& state)
{
    // The test driver library in a folder of its own, with the bitstream of the first rate; its
    // stream a tone, endless, with a short pause between blocks.
    test_support::PerseusDriverFolder folder(TELVORO_PERSEUS_DRIVER, {"perseus125k24v21"});
    CPerseusCtrl ctrl;
    ctrl.SetDLLFolder(folder.Path().c_str());
    ctrl.SetSampleRateIndex(0);
    if (!folder.SetStream(0.01, 1 << 22, -1, 100) || !ctrl.Open() || !ctrl.StartInput()) {
        state.SkipWithError(ctrl.GetLastErrorText());
        return;
    }
    TimeReads(state, [&](float* i, float* q) { return ctrl.ReadSamples(i, q, kPairs, 1); });
    ctrl.StopInput();
    ctrl.Close();
}
BENCHMARK(BM_PerseusReadSamples)->UseManualTime();

int32_t Int24(const uint8_t* p)
{
    const uint32_t u = p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
    return static_cast<int32_t>(u << 8) >> 8;
}

void BM_Int24PairsToFloat(benchmark::State& state)
{
    std::vector<uint8_t> bytes(6 * kPairs);
    for (int k = 0; k < kPairs; ++k) {
        for (int part = 0; part < 2; ++part) {
            const auto v = static_cast<int32_t>(std::lround(4194304.0 * (part == 0 ? std::cos(0.3 * k) : std::sin(0.3 * k))));
            std::memcpy(&bytes[6 * k + 3 * part], &v, 3);
        }
    }
    TimeReads(state, [&](float* i, float* q) {
        for (int k = 0; k < kPairs; ++k) {
            i[k] = static_cast<float>(Int24(&bytes[6 * k])) * (1.0f / 32768.0f);
            q[k] = static_cast<float>(Int24(&bytes[6 * k + 3])) * (1.0f / 32768.0f);
        }
        benchmark::DoNotOptimize(bytes.data());
        return kPairs;
    });
}
BENCHMARK(BM_Int24PairsToFloat)->UseManualTime();

}  // namespace
