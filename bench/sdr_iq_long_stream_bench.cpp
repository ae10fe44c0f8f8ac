// The SDR-IQ streaming for a minute: the simulated receiver sends sample blocks over loopback TCP
// at the rate of bandwidth index 12 (66,666,667 / 340 = 196,078 complex samples per second) into
// the real receiver control, while this thread reads them as the sound thread does. Targets: no
// lost frame, and the control's worker threads (TCP, UDP, framing) together under 2 % of one core.
//
// Reported counters:
//   workers_cpu_pct   CPU time of the control's worker threads over wall time, in percent
//   busiest_worker_pct  the same for the busiest single worker
//   reader_cpu_pct    CPU time of the reading thread (this one, ReadSamples and the checks)
//   missing_pairs     pairs the simulator sent that the reader never got
//   phase_breaks      places where the tone's phase jumps (a block lost, doubled or torn)
//   lost_frames, parser_errors, fifo_overflow  the control's own loss counters
//   rate_kSps         pairs read per second of wall time
// The run lasts 60 s; TELVORO_STREAM_SECONDS shortens it for a trial.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devices/sdr14_control.h"
#include "support/sdr_iq_simulator.h"

namespace {

constexpr double kAdcClock = 66666667.0;
constexpr int kBandwidthIndex = 12;
constexpr double kRate = kAdcClock / 340;  // complex samples per second at index 12
constexpr int kBlockPairs = 2048;
// A fraction of a cycle per block: a lost block moves the tone's phase by a quarter turn.
constexpr double kToneBin = 100.25;
constexpr int kReadPairs = 4096;

int RunSeconds()
{
    const char* text = std::getenv("TELVORO_STREAM_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 60;
}

std::set<int> ThreadIds()
{
    std::set<int> ids;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return ids;
    while (const dirent* entry = readdir(dir)) {
        const int id = std::atoi(entry->d_name);
        if (id > 0) ids.insert(id);
    }
    closedir(dir);
    return ids;
}

// CPU seconds of a thread of this process, by its kernel id: the per-thread CPU clock that
// pthread_getcpuclockid hands out for a pthread_t, built from the id (the receiver's workers do
// not show their handles).
double ThreadCpuSeconds(int tid)
{
    constexpr clockid_t kSched = 2, kPerThread = 4;
    const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid)) << 3) | kSched | kPerThread;
    timespec t{};
    if (clock_gettime(clock, &t) != 0) return 0.0;
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double SelfCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Follows the tone from pair to pair: each pair turns by a fixed angle from the one before.
class ToneContinuity {
public:
    explicit ToneContinuity(double cyclesPerPair)
        : m_cos(std::cos(2 * M_PI * cyclesPerPair)), m_sin(std::sin(2 * M_PI * cyclesPerPair))
    {
    }
    void Check(const float* i, const float* q, int n)
    {
        for (int k = 0; k < n; ++k) {
            if (m_started) {
                // z[k] times the conjugate of z[k-1], over |z|^2: (cos, sin) of the step.
                const double re = i[k] * m_i + q[k] * m_q;
                const double im = q[k] * m_i - i[k] * m_q;
                const double power = m_i * m_i + m_q * m_q;
                if (power <= 0.0 || std::fabs(re / power - m_cos) > 0.02 || std::fabs(im / power - m_sin) > 0.02) ++Breaks;
            }
            m_i = i[k];
            m_q = q[k];
            m_started = true;
        }
    }
    int64_t Breaks = 0;

private:
    double m_cos, m_sin;
    double m_i = 0.0, m_q = 0.0;
    bool m_started = false;
};

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void BM_SdrIqStreamsForAMinute(benchmark::State& state)
{
    const int seconds = RunSeconds();
    for (auto _ : state) {
        test_support::SdrIqSimulator sim(kToneBin);
        sim.BlockPeriodUs.store(static_cast<int>(std::lround(1e6 * kBlockPairs / kRate)));
        const std::set<int> before = ThreadIds();
        CSDR14Ctrl ctrl;
        if (!ctrl.Open(2, sim.HostText().c_str(), kAdcClock) ||
            !WaitUntil([&] { return ctrl.ConnectionState() == 7; }, 5000)) {
            state.SkipWithError("the simulated receiver did not answer");
            return;
        }
        ctrl.SetBandwidth(kBandwidthIndex);
        if (!ctrl.Start(1, 0) || !WaitUntil([&] { return ctrl.RadioIsRunning(); }, 5000)) {
            state.SkipWithError("the simulated receiver did not start");
            return;
        }
        std::vector<int> workers;
        for (int id : ThreadIds()) {
            if (before.count(id) == 0) workers.push_back(id);
        }

        std::vector<float> i(kReadPairs), q(kReadPairs);
        ToneContinuity tone(kToneBin / kBlockPairs);
        int64_t pairsRead = 0;
        const auto read = [&](int flags) {
            const int n = ctrl.ReadSamples(i.data(), q.data(), kReadPairs, flags);
            if (n > 0) {
                tone.Check(i.data(), q.data(), n);
                pairsRead += n;
            }
            return n;
        };
        // Counted from an empty ring with nothing on the way: the simulator pauses, the reader
        // takes what came (the first read after the start discards it), then the count begins.
        sim.Silent.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        while (read(0) > 0) {
        }
        tone = ToneContinuity(kToneBin / kBlockPairs);
        pairsRead = 0;
        const int blocksAtStart = sim.BlocksSent();
        sim.Silent.store(false);

        std::vector<double> cpuStart;
        for (int id : workers) cpuStart.push_back(ThreadCpuSeconds(id));
        const double readerStart = SelfCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        const auto wallEnd = wallStart + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < wallEnd) {
            if (read(1) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        double workersCpu = 0.0, busiest = 0.0;
        for (size_t w = 0; w < workers.size(); ++w) {
            const double used = ThreadCpuSeconds(workers[w]) - cpuStart[w];
            workersCpu += used;
            busiest = std::max(busiest, used);
        }
        const double readerCpu = SelfCpuSeconds() - readerStart;
        const int64_t pairsInRun = pairsRead;

        // Whatever was sent is read before the counts are compared.
        sim.Silent.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int64_t sent = static_cast<int64_t>(sim.BlocksSent() - blocksAtStart) * kBlockPairs;
        WaitUntil([&] { return read(0) <= 0 && pairsRead >= sent; }, 3000);

        state.counters["workers"] = static_cast<double>(workers.size());
        state.counters["workers_cpu_pct"] = 100.0 * workersCpu / wall;
        state.counters["busiest_worker_pct"] = 100.0 * busiest / wall;
        state.counters["reader_cpu_pct"] = 100.0 * readerCpu / wall;
        state.counters["rate_kSps"] = 1e-3 * static_cast<double>(pairsInRun) / wall;
        state.counters["blocks_sent"] = sim.BlocksSent() - blocksAtStart;
        state.counters["missing_pairs"] = static_cast<double>(sent - pairsRead);
        state.counters["phase_breaks"] = static_cast<double>(tone.Breaks);
        state.counters["lost_frames"] = ctrl.LostFrames();
        state.counters["parser_errors"] = ctrl.ParserErrors();
        state.counters["fifo_overflow"] = ctrl.FirstErrorKind() == 5 ? 1 : 0;
        state.SetIterationTime(wall);
        ctrl.Stop();
        ctrl.Close();
    }
}
BENCHMARK(BM_SdrIqStreamsForAMinute)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
