// The export step after a spectrum: 40 columns written to two files should cost at most 1.5
// times evaluating the 40 expressions alone, and an FFT-export line of 1,024 bins at most 1.3
// times formatting that line alone (FFTFILT_SpectrumToText). Each pair runs in the same program.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/user_config.h"
#include "media/server/fft_filter_export_line.h"
#include "dsp/spectrum_record.h"
#include "media/server/export.h"
#include "platform/instance_info.h"
#include "script/interpreter.h"
#include "util/memory.h"

namespace {

// A scratch data folder for the export files, removed with what the benchmark wrote there.
class ScratchFolder {
  public:
    // Remembers the current data folder before switching to the new one, so that the destructor
    // can put it back.
    ScratchFolder()
    {
        // This has to be a writable array because mkdtemp replaces the six X characters in place
        // with the name it chose.
        char pattern[] = "/tmp/telvoro-export-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr) path_ = pattern;
        saved_ = APP_DataFilesDirectory();
        APP_SetDataFilesDirectory(path_);
    }
    ~ScratchFolder()
    {
        EXPORT_Init();
        // The files go first because rmdir removes only an empty folder. A benchmark writes only
        // some of these names; unlink simply fails for the others and the result is ignored.
        for (const char* name : {"one.txt", "two.txt", "fft.txt"}) unlink((path_ + "/" + name).c_str());
        rmdir(path_.c_str());
        APP_SetDataFilesDirectory(saved_);
    }

  private:
    std::string path_;
    std::string saved_;
};

// Clears the whole export configuration, so callers must set Active or the FFT export fields after
// this call, not before.
void SetUpColumns()
{
    CLI_Init();
    EXPORT_Init();
    std::memset(&UConfig.Export, 0, sizeof UConfig.Export);
    T_ExportConfig& e = UConfig.Export;
    e.NrOfColumns = CFG_MAX_EXPORT_COLUMNS;
    e.SeparatorChr = 9;
    std::snprintf(e.FileName, sizeof e.FileName, "one.txt");
    std::snprintf(e.FileName2, sizeof e.FileName2, "two.txt");
    for (int i = 0; i < CFG_MAX_EXPORT_COLUMNS; ++i) {
        T_ExportColumn& c = e.Columns[i];
        std::snprintf(c.Title, sizeof c.Title, "Col%d", i);
        // The index makes each expression different: column 2 gets "sqrt(2.5 * 3) + sin(2)", about
        // 2.739 + 0.909 = 3.648.
        std::snprintf(c.Exprs, sizeof c.Exprs, "sqrt(%d.5 * 3) + sin(%d)", i, i);
        std::snprintf(c.Format, sizeof c.Format, "###0.000");
    }
}

// The caller owns the result and releases it with DeleteSpectrum.
T_SPECTRUM* MakeSpectrum(int bins)
{
    T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 0, bins);
    s->dblBinWidth_Hz = 5.0;
    s->dblUnixTime = 1.7e9;
    // The levels start right behind the header; the cast to char* makes the offset count in bytes.
    float* levels = reinterpret_cast<float*>(reinterpret_cast<char*>(s) + SPECTRUM_HEADER_SIZE);
    // A ramp from -100 to -11 that repeats after 90 bins: bin 95 gets -100 + 5 = -95.
    for (int i = 0; i < bins; ++i) levels[i] = -100.0f + static_cast<float>(i % 90);
    return s;
}

}  // namespace

static void BM_Export40ColumnsTwoFiles(benchmark::State& state)
{
    ScratchFolder folder;
    SetUpColumns();
    UConfig.Export.Active = CFG_EXPORT_FILE1_ACTIVE | CFG_EXPORT_FILE2_ACTIVE;
    for (auto _ : state) EXPORT_OnNewSpectrum();
}
BENCHMARK(BM_Export40ColumnsTwoFiles)->Unit(benchmark::kMicrosecond);

// The baseline for the two-file run: same columns, but Active stays 0 and only the evaluation is
// called.
static void BM_Evaluate40ColumnsAlone(benchmark::State& state)
{
    SetUpColumns();
    for (auto _ : state) EXPORT_EvaluateColumns();
}
BENCHMARK(BM_Evaluate40ColumnsAlone)->Unit(benchmark::kMicrosecond);

static void BM_FftExportLine1024Bins(benchmark::State& state)
{
    ScratchFolder folder;
    SetUpColumns();
    T_ExportConfig& e = UConfig.Export;
    e.FftExportOptions = CFG_FFT_EXPORT_ACTIVE;
    e.FftExportSeparator = 9;
    e.FftExportMaxNrBins = 1024;
    // The quotes are part of the stored text, unlike in the two column file names.
    std::snprintf(e.FftExportFileName, sizeof e.FftExportFileName, "\"fft.txt\"");
    T_SPECTRUM* spectrum = MakeSpectrum(1024);
    for (auto _ : state) benchmark::DoNotOptimize(EXPORT_WriteFftExport(spectrum, nullptr));
    DeleteSpectrum(&spectrum);
}
BENCHMARK(BM_FftExportLine1024Bins)->Unit(benchmark::kMicrosecond);

static void BM_SpectrumToText1024Bins(benchmark::State& state)
{
    T_SPECTRUM* spectrum = MakeSpectrum(1024);
    for (auto _ : state) {
        char* text = nullptr;
        // Tab and 1024 match the separator and bin limit of the FFT export run, so both handle the
        // same line. The text is freed in each round, and that time counts too.
        benchmark::DoNotOptimize(FFTFILT_SpectrumToText(0, spectrum, nullptr, 0, '\t', 1024, 0.0, "", &text, nullptr));
        UTL_free(text);
    }
    DeleteSpectrum(&spectrum);
}
BENCHMARK(BM_SpectrumToText1024Bins)->Unit(benchmark::kMicrosecond);
