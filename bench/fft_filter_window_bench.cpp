// Speed of the filter window's graph: a Points stroke across the whole curve of an I/Q filter of
// the largest FFT size with the apply it triggers, against the apply alone (the stroke is to
// stay within twice that); a redraw of a 1,920 x 600 graph (target under 20 ms); and a timer
// tick of the window when nothing changed (target under 1 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTimer>

#include <cstdlib>

#include "config/user_config.h"
#include "engine/fft_filter_graph.h"
#include "engine/fft_filter_graph_editor.h"
#include "engine/fft_filter_setup.h"
#include "engine/ui/filter_control_window.h"

namespace {

constexpr double kRate = 48000.0;

// The largest filter: 131,072 points of an I/Q filter, shown over its whole band.
void Prepare()
{
    UConfig.SampleRate = static_cast<int32_t>(kRate);
    UConfig.SampleRateDivisor = 1;
    for (T_FftFilterConfig& s : UConfig.FftFilters.Filter) {
        s.FilterFftSize = 131072;
        s.FftFilterType = CFG_FFTF_TYPE_CUSTOM;
        s.FftFilterOptions = CFG_FFTF_IQ_INPUT;
        s.FftFilterResponse[0] = '\0';
        s.FftFilterPlugin[0] = '\0';
        s.FftSame4All = 0;
        s.GraphMinLevel = -100.0;
        s.GraphMaxLevel = 0.0;
        s.DecimateOutputSRateBy = 1;
    }
    UConfig.FftGraphFmin = -kRate / 2;
    UConfig.FftGraphFmax = kRate / 2;
    UConfig.FftLogScale = 1;
    FFTFILT_ApplyConfig();
}

void BM_ApplyAlone(benchmark::State& state)
{
    Prepare();
    for (auto _ : state) FFTFILT_ApplyFilterSettings(0);
}
BENCHMARK(BM_ApplyAlone)->Unit(benchmark::kMillisecond);

void BM_PointsStrokeAcrossTheCurve(benchmark::State& state)
{
    Prepare();
    CFftGraphEditor editor;
    const T_FftGraphImage image{1920, 600, 30};
    bool up = false;
    for (auto _ : state) {
        const int y = up ? 100 : 400;
        editor.HandleMouse(0, FFTGE_TARGET_RESPONSE, {0, y, FFTGE_MOUSE_DOWN, true, false}, image);
        editor.HandleMouse(0, FFTGE_TARGET_RESPONSE, {1919, 600 - y, FFTGE_MOUSE_MOVE, true, false}, image);
        editor.HandleMouse(0, FFTGE_TARGET_RESPONSE, {1919, 600 - y, FFTGE_MOUSE_UP, false, false}, image);
        up = !up;
    }
}
BENCHMARK(BM_PointsStrokeAcrossTheCurve)->Unit(benchmark::kMillisecond);

void BM_GraphRedraw1920x600(benchmark::State& state)
{
    Prepare();
    QImage image(1920, 600, QImage::Format_RGB32);
    for (auto _ : state) {
        FFTFILT_DrawResponseGraph(&image, 0);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_GraphRedraw1920x600)->Unit(benchmark::kMillisecond);

void BM_TimerTickWithNothingChanged(benchmark::State& state)
{
    Prepare();
    TFilterControlForm form;
    form.Timer1->stop();
    form.resize(1000, 700);
    form.show();
    QCoreApplication::processEvents();
    for (int i = 0; i < 4; ++i) form.Timer1Timer();
    for (auto _ : state) form.Timer1Timer();
}
BENCHMARK(BM_TimerTickWithNothingChanged)->Unit(benchmark::kMicrosecond);

}  // namespace

// The window needs an application; it lives in main's frame (see display_painters_bench).
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FFTFILT_CloseAll();
    return 0;
}
