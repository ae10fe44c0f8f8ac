// Speed of the plotter's history and drawing: appending rows to the memory-mapped plot file
// against a plain memcpy of the same bytes, drawing eight curves of a million points into 1,920
// pixel columns against a plain min/max pass over the same cells, and a full 1,920-pixel redraw
// of eight watch channels from the ring.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/user_config.h"
#include "config/watch_settings.h"
#include "instruments/graph_renderer.h"
#include "instruments/plot_buffer.h"
#include "instruments/plot_curves.h"
#include "instruments/plot_diagram.h"
#include "instruments/plotter_display.h"
#include "instruments/watch_list.h"
#include "offscreen_bench_main.h"

namespace {

std::string ScratchPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// Rows of eight channels appended to a mapped file of 100,000 rows: no system call per row.
void BM_AppendRowsToMappedFile(benchmark::State& state)
{
    const std::string path = ScratchPath("telvoro_plot_bench.plt");
    std::filesystem::remove(path);
    T_PlotBuffer b;
    PLOT_InitBuffer(&b);
    if (!PLOT_OpenFile(&b, path.c_str(), 100000, 8, true)) {
        state.SkipWithError("plot file");
        return;
    }
    T_PlotSample s{};
    for (auto _ : state) {
        s.dblTime += 1.0;
        PLOT_AppendSample(&b, &s);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * b.iRowStride);
    PLOT_CloseFile(&b);
    std::filesystem::remove(path);
}
BENCHMARK(BM_AppendRowsToMappedFile);

// The yardstick: memcpy of one row's bytes into a ring of the same size in memory.
void BM_MemcpyRowsYardstick(benchmark::State& state)
{
    const size_t stride = 8 + 32 * 8;
    std::vector<uint8_t> ring(stride * 100000);
    T_PlotSample s{};
    size_t row = 0;
    for (auto _ : state) {
        s.dblTime += 1.0;
        std::memcpy(ring.data() + row * stride, &s, stride);
        row = (row + 1) % 100000;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stride));
}
BENCHMARK(BM_MemcpyRowsYardstick);

struct CurveData {
    CurveData()
    {
        array.Resize(8, 1000000);
        T_PlotSample s{};
        for (int p = 0; p < 1000000; ++p) {
            for (int c = 0; c < 8; ++c) {
                const double v = ((int64_t{p} * 7919 + c * 104729) % 2001) / 10.0 - 100.0;
                s.Channels[c] = {1, 0, v - 1.0, v + 1.0, v};
            }
            array.PutSample(&s, p, 8);
        }
    }
    CPlotSampleArray array;
};

CurveData& Curves()
{
    static CurveData data;
    return data;
}

// Eight curves of a million points into 1,920 columns (several samples share a column).
void BM_DrawCurvesMillionPoints(benchmark::State& state)
{
    CurveData& data = Curves();
    TBitmap bitmap(1924, 400);
    T_PlotDiagram d;
    PLOT_InitDiagram(&d, nullptr, 8);
    d.iLegendPosition = PLOT_LEGEND_NONE;
    d.iChannelCount = 8;
    for (int s = 0; s < 8; ++s) d.Scale[s].iVisible = 0;
    PLOT_LayoutDiagram(&bitmap, &d);
    d.dblPixelsPerSample = (d.iCurveRight - d.iCurveLeft + 1) / 1000000.0;
    for (auto _ : state) {
        PLOT_RestartCurves(&d);
        PLOT_DrawCurves(&bitmap, &d, &data.array, 1000000, 0, 0, 0.0);
    }
    // Each channel draws one vertical line per column.
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 8 * 1920,
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawCurvesMillionPoints)->Unit(benchmark::kMillisecond);

// The yardstick: a plain min/max pass over the same eight channels' cells, per column.
void BM_MinMaxPassYardstick(benchmark::State& state)
{
    CurveData& data = Curves();
    std::vector<double> lo(8 * 1920), hi(8 * 1920);
    for (auto _ : state) {
        std::fill(lo.begin(), lo.end(), 1e300);
        std::fill(hi.begin(), hi.end(), -1e300);
        for (int c = 0; c < 8; ++c) {
            for (int p = 0; p < 1000000; ++p) {
                const T_PlotChannelSample* cell = data.array.Cell(p, c);
                const int x = static_cast<int>(p * 0.00192);
                lo[c * 1920 + x] = std::min({lo[c * 1920 + x], cell->dblMin, cell->dblAvg});
                hi[c * 1920 + x] = std::max({hi[c * 1920 + x], cell->dblMax, cell->dblAvg});
            }
        }
        benchmark::DoNotOptimize(lo.data());
        benchmark::DoNotOptimize(hi.data());
    }
}
BENCHMARK(BM_MinMaxPassYardstick)->Unit(benchmark::kMillisecond);

// A full redraw of the plotter, 1,920 columns of eight channels from a full ring.
void BM_PlotterRedraw1920(benchmark::State& state)
{
    CFG_SetWatchDefaults();
    UConfig.Watch.GridColor = 0xCFCFCF;
    UConfig.Watch.LabelColor = 0xFFFFFF;
    PLOT_InitDiagram(&WatchDiagram, nullptr, 8);
    WatchDiagram.iChannelCount = 8;
    WatchDiagram.iGridStyle = 3;
    PLOT_InitBuffer(&WatchPlotBuffer);
    WatchPlotBuffer.Header.dwChannels = 8;
    PLOT_AllocRamBuffer(&WatchPlotBuffer, 4000);
    T_PlotSample s{};
    for (int i = 0; i < 4000; ++i) {
        s.dblTime = 1700000000.0 + i;
        for (int c = 0; c < 8; ++c) {
            const double v = ((i * 37 + c * 11) % 200) - 100.0;
            s.Channels[c] = {1, 0, v - 5, v + 5, v};
        }
        PLOT_AppendSample(&WatchPlotBuffer, &s);
    }
    TBitmap bitmap(2000, 600);
    for (auto _ : state) WATCH_DrawPlot(&bitmap, false);
    WATCH_ClosePlotFile();
}
BENCHMARK(BM_PlotterRedraw1920)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksOffscreen<QGuiApplication>(argc, argv);
}
