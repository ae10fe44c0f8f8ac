// Loading a station list: a 60,000-line ";" list sorted by frequency should load within three
// times the time of reading its lines alone with QFILE_ReadLine, and the same list shuffled
// within ten times, timed on the same files in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display/frequency_list.h"
#include "support/test_support.h"
#include "util/qfile.h"

namespace {

constexpr int kStations = 60000;

// A broadcaster's line as the lists have it: kHz, times, days, country, station, language,
// target, remarks, call sign, activity and locator.
std::string StationLine(int i, std::mt19937& random)
{
    static const char* const kCountries[] = {"D", "G", "F", "USA", "CAN", "J", "AUS", "CHN"};
    static const char* const kNames[] = {"Deutsche Welle", "Radio Canada International", "BBC World Service",
                                         "Voice of America", "Radio Japan", "Radio Australia", "China Radio"};
    static const char* const kLanguages[] = {"E", "G", "F", "S", "J"};
    const double kHz = 150.0 + i * 0.5;  // 150 kHz .. 30 MHz in half-kHz steps
    const int start = static_cast<int>(random() % 24), stop = (start + 1 + static_cast<int>(random() % 4)) % 24;
    char line[256];
    std::snprintf(line, sizeof line, "%.1f;%02d00-%02d00;1234567;%s;%s;%s;Eu;relay %d;C%05d;Y;JO%02d\r\n", kHz,
                  start, stop, kCountries[random() % 8], kNames[random() % 7], kLanguages[random() % 5], i % 97, i,
                  static_cast<int>(random() % 100));
    return line;
}

// The two lists, written once per run: the same lines, in frequency order and shuffled.
class StationFiles {
public:
    StationFiles()
    {
        std::mt19937 random(53);
        std::vector<std::string> lines;
        lines.reserve(kStations);
        for (int i = 0; i < kStations; ++i) lines.push_back(StationLine(i, random));
        const std::string head = "kHz;Time(UTC);Days;ITU;Station;Lng;Target;Remarks;Call;Act;Locator\r\n";
        Write(sorted_, head, lines);
        std::shuffle(lines.begin(), lines.end(), random);
        Write(shuffled_, head, lines);
    }
    const std::string& sorted() const { return sorted_; }
    const std::string& shuffled() const { return shuffled_; }

private:
    static void Write(const std::string& path, const std::string& head, const std::vector<std::string>& lines)
    {
        std::string text = head;
        for (const std::string& line : lines) text += line;
        test_support::WriteFile(path, text);
    }
    test_support::TempDir dir_;
    std::string sorted_ = dir_.file("sorted.csv");
    std::string shuffled_ = dir_.file("shuffled.csv");
};

const StationFiles& Files()
{
    static const StationFiles files;
    return files;
}

}  // namespace

// The baseline: the lines of the sorted list read and nothing else done with them.
static void BM_ReadStationLinesOnly(benchmark::State& state)
{
    char line[256];
    auto file = std::make_unique<T_QFile>();  // large: not on the stack
    const std::string& path = Files().sorted();  // written before the clock runs
    for (auto _ : state) {
        if (QFILE_Open(file.get(), path.c_str(), QFILE_O_RDONLY) == 0) {
            state.SkipWithError("cannot open the list");
            return;
        }
        int lines = 0;
        while (QFILE_ReadLine(file.get(), line, sizeof line) >= 0) ++lines;
        QFILE_Close(file.get());
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * kStations);
}
BENCHMARK(BM_ReadStationLinesOnly)->Unit(benchmark::kMillisecond);

static void LoadList(benchmark::State& state, const std::string& path)
{
    for (auto _ : state) {
        if (FREQLIST_LoadFiles(path.c_str()) != kStations) {
            state.SkipWithError("the list did not load whole");
            break;
        }
    }
    FREQLIST_Free();
    state.SetItemsProcessed(state.iterations() * kStations);
}

static void BM_LoadSortedStationList(benchmark::State& state)
{
    LoadList(state, Files().sorted());
}
BENCHMARK(BM_LoadSortedStationList)->Unit(benchmark::kMillisecond);

static void BM_LoadShuffledStationList(benchmark::State& state)
{
    LoadList(state, Files().shuffled());
}
BENCHMARK(BM_LoadShuffledStationList)->Unit(benchmark::kMillisecond);
