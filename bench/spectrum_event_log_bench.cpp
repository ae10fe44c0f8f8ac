// Speed of the spectrum event log: loading a file of many notes (written in time order, as
// the log saves them) and stepping through them. Targets: 10,000 notes load in under 20 ms;
// one look-up among them takes under 100 us.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "util/spectrum_event_log.h"

namespace {

constexpr double kStart = 1709294400.0;  // 2024-03-01

// Owns a saved event log for as long as a benchmark runs: the constructor writes it into a fresh
// temporary folder and aborts the process if that fails, and the destructor deletes the folder.
class EventFile {
public:
    explicit EventFile(int events)
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "telvoro-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable string, and dir_ can only be
        // taken from it afterwards.
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
        path_ = dir_ + "/SpecEventLog.txt";
        CSpecEventLog log;
        for (int i = 0; i < events; ++i) {
            // Notes lie 37.5 s apart in rising time, so note 2 is at kStart + 75.
            log.AddEvent(kStart + 37.5 * i, 1000.0 + i, i % 4, "a note\r\nwith two lines");
        }
        if (log.SaveToFile(path_.c_str()) != 1) std::abort();
    }
    ~EventFile()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
};

void BM_LoadEventLog(benchmark::State& state)
{
    const EventFile file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CSpecEventLog log;
        if (log.LoadFromFile(file.path().c_str()) != 1) state.SkipWithError("cannot read");
        benchmark::DoNotOptimize(log.IsModified());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadEventLog)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_NearestEvent(benchmark::State& state)
{
    const int events = static_cast<int>(state.range(0));
    const EventFile file(events);
    CSpecEventLog log;
    log.LoadFromFile(file.path().c_str());
    char text[1999];
    double time = 0.0;
    int i = 0;
    for (auto _ : state) {
        // Each look-up asks for 10 s after a note and 27.5 s before the next, so there is no tie;
        // the index wraps to 0 after the last note.
        const double wanted = kStart + 37.5 * (i++ % events) + 10.0;
        benchmark::DoNotOptimize(
            log.GetNearestEvent(wanted, &time, nullptr, nullptr, text, sizeof text));
    }
}
BENCHMARK(BM_NearestEvent)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
