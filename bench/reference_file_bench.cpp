// Loading a reference spectrum file: a 1,048,576-bin complex ".ref" should load within twice
// the time of merely reading its lines with QFILE_ReadLine and converting the numbers with
// strtod, timed on the same file in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "display/reference_file.h"
#include "dsp/spectrum_record.h"
#include "support/test_support.h"
#include "util/qfile.h"

namespace {

constexpr int32_t kBins = 1048576;

// The file, saved once per run by the program's own saver (CR LF lines, nine decimals).
class RefFile {
public:
    RefFile()
    {
        T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_COMPLEX, 2, kBins);
        float* v = SpectrumFloats(s);
        for (int32_t i = 0; i < kBins; ++i) {
            v[2 * i] = static_cast<float>(0.5 * std::cos(i * 0.001));
            v[2 * i + 1] = static_cast<float>(-0.25 * std::sin(i * 0.003));
        }
        s->dblUnixTime = 1.7e9;
        s->dblBinWidth_Hz = 0.045776367;
        s->dblScaleFactor = 1.0;
        saved_ = SaveSpectrumToRefFile(path_.c_str(), s);
        DeleteSpectrum(&s);
    }
    const char* path() const { return path_.c_str(); }
    bool saved() const { return saved_; }

private:
    test_support::TempDir dir_;
    std::string path_ = dir_.file("complex.ref");
    bool saved_ = false;
};

const RefFile& File()
{
    static const RefFile file;
    return file;
}

}  // namespace

// The baseline: every line read, every number on it converted.
static void BM_ReadLinesWithStrtod(benchmark::State& state)
{
    if (!File().saved()) {
        state.SkipWithError("the reference file could not be written");
        return;
    }
    char line[512];
    auto file = std::make_unique<T_QFile>();  // large: not on the stack
    for (auto _ : state) {
        if (QFILE_Open(file.get(), File().path(), QFILE_O_RDONLY) == 0) {
            state.SkipWithError("cannot open the file");
            return;
        }
        double sum = 0.0;
        int64_t lines = 0;
        while (QFILE_ReadLine(file.get(), line, sizeof line) >= 0) {
            ++lines;
            const char* p = line;
            char* end = nullptr;
            while (*p != '\0') {
                const double v = std::strtod(p, &end);
                if (end == p) {
                    ++p;  // a separator or a keyword's letter
                    continue;
                }
                sum += v;
                p = end;
            }
        }
        QFILE_Close(file.get());
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * kBins);
}
BENCHMARK(BM_ReadLinesWithStrtod)->Unit(benchmark::kMillisecond);

// The loader into a record of the file's shape (as a reference reloaded into its own record).
static void BM_LoadComplexRefFile(benchmark::State& state)
{
    if (!File().saved()) {
        state.SkipWithError("the reference file could not be written");
        return;
    }
    T_SPECTRUM* record = NewSpectrum(SPECTRUM_TYPE_COMPLEX, 2, kBins);
    for (auto _ : state) {
        if (!LoadSpectrumFromRefFile(File().path(), &record)) {
            state.SkipWithError("the loader failed");
            break;
        }
        benchmark::DoNotOptimize(SpectrumFloats(record));
    }
    if (record->iNrOfBins != kBins) state.SkipWithError("the record lost its shape");
    state.SetItemsProcessed(state.iterations() * kBins);
    DeleteSpectrum(&record);
}
BENCHMARK(BM_LoadComplexRefFile)->Unit(benchmark::kMillisecond);
