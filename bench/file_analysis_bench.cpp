// File analysis into a waterfall picture: a 10-minute 48 kHz mono wave file analysed without
// the sound thread (fast mode, straight into the analyser's rings) with an FFT of 2,048
// points into the spectrum buffer, about 10,000 waterfall lines, then the 10,000-line
// waterfall drawn from the buffer into an image and written as PNG. Against
// `sox in.wav -n spectrogram -x 10000 -y 1025 -o out.png` on the same file in the same run;
// the goal is to be at least as fast as sox.
//
// Our waterfall runs down the image (time vertical, 1,025 frequency pixels across); sox draws
// time across. Both pictures hold 10,000 x 1,025 pixels of spectrogram.
#include <benchmark/benchmark.h>
#include <QImageWriter>

#include <chrono>
#include <string>

#include "app/waterfall_update.h"
#include "display/waterfall_state.h"
#include "file_analysis_window.h"
#include "sox_runner.h"

namespace {

using namespace bench_analysis;

// The waterfall repainted from the buffer into an image of all its lines, in the batches the
// main loop draws per tick; the lines drawn.
int DrawWaterfallFromBuffer(Window& window, int lines)
{
    window.SetExportWaterfall(lines);
    SPECDISP_RestartWaterfall(&WaterfallStates[0]);
    int drawn = 0;
    while (WaterfallStates[0].NewStripIndex >= 0) {
        const int before = WaterfallStates[0].NewStripIndex;
        if (!RedrawWaterfallFromBuffer(window.form)) break;
        const int after = WaterfallStates[0].NewStripIndex;
        drawn += (after < 0 ? lines : after) - before;
    }
    return drawn;
}

// Argument: the quality given to the PNG writer, -1 for Qt's default (its zlib level 6 and
// adaptive row filters make it the largest part of the time); 80 is zlib level 1.
void BM_AnalyseFileIntoWaterfallPng(benchmark::State& state)
{
    const std::string png = Folder().file("telvoro.png");
    Window& window = TheWindow();
    double analysis = 0.0;
    double drawing = 0.0;
    double writing = 0.0;
    int32_t spectra = 0;
    int drawn = 0;
    for (auto _ : state) {
        if (!TimedAnalysis(state, window, &analysis, &spectra)) return;
        auto t0 = std::chrono::steady_clock::now();
        drawn = DrawWaterfallFromBuffer(window, kLines);
        drawing += Seconds(t0);
        t0 = std::chrono::steady_clock::now();
        QImageWriter writer(QString::fromStdString(png), "png");
        writer.setQuality(static_cast<int>(state.range(0)));
        if (!writer.write(window.form.WaterfallImage)) {
            state.SkipWithError("the PNG was not written");
            return;
        }
        writing += Seconds(t0);
        state.PauseTiming();
        window.SetLiveWaterfall();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["analysis_s"] = analysis / n;
    state.counters["draw_s"] = drawing / n;
    state.counters["png_s"] = writing / n;
    state.counters["spectra"] = spectra;
    state.counters["lines"] = drawn;
}
BENCHMARK(BM_AnalyseFileIntoWaterfallPng)
    ->ArgName("png_quality")
    ->Arg(-1)
    ->Arg(80)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_SoxSpectrogramPng(benchmark::State& state)
{
    bench::TimeSox(state, {Folder().wave(), "-n", "spectrogram", "-x", "10000", "-y", "1025", "-o",
                           Folder().file("sox.png")});
}
BENCHMARK(BM_SoxSpectrogramPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
