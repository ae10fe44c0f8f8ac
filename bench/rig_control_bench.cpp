// The transceiver control's speed: frame assembly plus decoding of a 1-MB CI-V stream must stay
// within 5x a plain scan of the same bytes for 0xFD (compare the two runs' times in the same
// run of the program); scheduled line actions must run
// within 2 ms of their due time at the 99th percentile (counter "p99_ms", beside a thread that
// sleeps to the same due times as the baseline); idle CI-V workers and the action timer
// together must use under 0.5 % of a core (counter "core_percent", beside an idle process and
// a thread that only wakes every 50 ms, as the radio port's worker must).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pty.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/civ_frames.h"
#include "devices/rig_control.h"
#include "devices/serial_ports.h"
#include "dsp/time_base.h"

namespace {

// ---- a CI-V stream as an IC-7300 at 0x94 sends it while polled, with its scope on ----

void Frame(std::vector<uint8_t>& out, std::initializer_list<uint8_t> body)
{
    out.insert(out.end(), {0xFE, 0xFE, 0xE0, 0x94});
    out.insert(out.end(), body);
    out.push_back(0xFD);
}

std::vector<uint8_t> RadioStream(size_t bytes)
{
    std::vector<uint8_t> s;
    s.reserve(bytes + 256);
    uint8_t step = 0;
    while (s.size() < bytes) {
        Frame(s, {0x03, 0x00, static_cast<uint8_t>(0x40 + (step & 0x0F)), 0x07, 0x14, 0x00});
        Frame(s, {0x04, 0x01, 0x01});
        Frame(s, {0x15, 0x02, 0x01, static_cast<uint8_t>(step & 0x99)});
        Frame(s, {0x1A, 0x03, 0x00, 0x35});
        // A scope waveform fragment of 50 points.
        s.insert(s.end(), {0xFE, 0xFE, 0xE0, 0x94, 0x27, 0x00, 0x00, 0x02, 0x11});
        for (int i = 0; i < 50; ++i) s.push_back(static_cast<uint8_t>((i * 7 + step) % 0xA0));
        s.push_back(0xFD);
        ++step;
    }
    s.resize(bytes);
    return s;
}

const std::vector<uint8_t>& RecordedStream()
{
    static const std::vector<uint8_t> stream = RadioStream(1 << 20);
    return stream;
}

int Discard(T_RigControl*, int, const uint8_t*, int count, int, int* error, int* ms)
{
    *error = 0;
    *ms = 0;
    return count;
}

// The baseline: how many frame ends a plain scan finds.
void BM_PlainScanForEndOfMessage(benchmark::State& state)
{
    const std::vector<uint8_t>& s = RecordedStream();
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::count(s.begin(), s.end(), CIV_END_OF_MESSAGE));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_PlainScanForEndOfMessage)->Unit(benchmark::kMillisecond);

// The worker's path: 1024-byte reads into the assembly, every frame decoded and logged.
void BM_AssembleAndDecodeCivStream(benchmark::State& state)
{
    const std::vector<uint8_t>& s = RecordedStream();
    auto rig = std::make_unique<T_RigControl>();
    const int options[2] = {0, 0};
    RigCtrl_Init(rig.get(), Discard, 2, options);
    rig->RadioAddress = 0x94;
    rig->ModelId = 0x94;
    rig->RigControlFlags = RIGCTRL_FLAG_USE_SCOPE;
    for (auto _ : state) {
        for (size_t i = 0; i < s.size(); i += 1024) {
            RigCtrl_OnReceivedBytes(rig.get(), 0, s.data() + i, static_cast<int>(std::min<size_t>(1024, s.size() - i)));
        }
        benchmark::DoNotOptimize(rig->VfoFrequency);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_AssembleAndDecodeCivStream)->Unit(benchmark::kMillisecond);

// ---- scheduled actions ----

std::mutex LateLock;
std::vector<double> Late;  // seconds past due, in the order the lines switched
std::vector<double> Due;

int RecordLateness(int /*line*/, int on)
{
    const double now = TIM_GetCurrentUnixTime();
    std::lock_guard<std::mutex> lock(LateLock);
    if (on != 0 && Late.size() < Due.size()) Late.push_back(now - Due[Late.size()]);
    return 1;
}

double Percentile99(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

constexpr int kActions = 200;
constexpr double kSpacing = 0.013;  // not a multiple of the tick, so due times fall anywhere in it

// Baseline: a thread that sleeps to each due time and looks at the clock, as well as a
// sleeping thread can do on this machine under its present load.
void BM_SleepToDueTimesBaseline(benchmark::State& state)
{
    std::vector<double> late;
    for (auto _ : state) {
        late.clear();
        const double start = TIM_GetCurrentUnixTime() + 0.05;
        for (int i = 0; i < kActions; ++i) {
            const double due = start + i * kSpacing;
            const double wait = due - TIM_GetCurrentUnixTime();
            if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
            late.push_back(TIM_GetCurrentUnixTime() - due);
        }
    }
    state.counters["p99_ms"] = Percentile99(late) * 1e3;
}
BENCHMARK(BM_SleepToDueTimesBaseline)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Actions scheduled ahead in batches of at most 20 (the slots), run by the 100-Hz timer.
void BM_ScheduledActionLateness(benchmark::State& state)
{
    MConfig.PttLineNr = SERIAL_LINE_RTS;
    SERIAL_SetLineDriver(RecordLateness);
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> lock(LateLock);
            Late.clear();
            Due.clear();
        }
        const double start = TIM_GetCurrentUnixTime() + 0.05;
        for (int i = 0; i < kActions; ++i) {
            const double due = start + i * kSpacing;
            {
                std::lock_guard<std::mutex> lock(LateLock);
                Due.push_back(due);
            }
            while (SERIAL_ScheduleAction(SERIAL_ACTION_PTT_ON, due) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (SERIAL_IsActionPending()) SERIAL_StartActionTimer();
        }
        while (SERIAL_CountWaitingActions() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    SERIAL_StopTimer();
    SERIAL_SetLineDriver(nullptr);
    std::lock_guard<std::mutex> lock(LateLock);
    state.counters["p99_ms"] = Percentile99(Late) * 1e3;
    state.counters["actions"] = static_cast<double>(Late.size());
}
BENCHMARK(BM_ScheduledActionLateness)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- idle cost ----

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The share of one core the process uses over two seconds of wall time.
double CorePercentOverTwoSeconds()
{
    const double cpu0 = ProcessCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    return 100.0 * (ProcessCpuSeconds() - cpu0) / wall;
}

void BM_IdleProcessBaseline(benchmark::State& state)
{
    double percent = 0.0;
    for (auto _ : state) percent = CorePercentOverTwoSeconds();
    state.counters["core_percent"] = percent;
}
BENCHMARK(BM_IdleProcessBaseline)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What one thread that wakes every 50 ms costs here and nothing else: the radio port's worker
// must wake that often for the poll machine, so this is the floor of the figure below.
void BM_FiftyMsWakeBaseline(benchmark::State& state)
{
    double percent = 0.0;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::thread waker([&stop] {
            while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
        percent = CorePercentOverTwoSeconds();
        stop.store(true);
        waker.join();
    }
    state.counters["core_percent"] = percent;
}
BENCHMARK(BM_FiftyMsWakeBaseline)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The transceiver and both client ports open on pseudo-terminals whose far ends stay silent
// (the radio is switched off), the action timer running.
void BM_IdleWorkersAndTimer(benchmark::State& state)
{
    int masters[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
        int slave = -1;
        char name[256] = "";
        if (openpty(&masters[i], &slave, name, nullptr, nullptr) != 0) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        close(slave);
        T_SerialPortConfig& p = MConfig.SerialPorts[i];
        p = T_SerialPortConfig{};
        const std::string port = name;
        if (port.size() >= sizeof p.FullPortName) {
            state.SkipWithError("pseudo-terminal name too long");
            return;
        }
        std::memcpy(p.FullPortName, port.c_str(), port.size() + 1);
        p.Baudrate = 19200;
        p.SerialDataBits = 8;
    }
    MConfig.CtrlProtocol = 1;
    MConfig.RadioAddress = 0x94;
    MConfig.MasterAddress = 0xE0;
    SERIAL_Init();
    SERIAL_OpenPorts();
    SERIAL_StartTimer(100);
    double percent = 0.0;
    for (auto _ : state) percent = CorePercentOverTwoSeconds();
    SERIAL_Exit();
    for (int fd : masters) close(fd);
    state.counters["core_percent"] = percent;
}
BENCHMARK(BM_IdleWorkersAndTimer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
