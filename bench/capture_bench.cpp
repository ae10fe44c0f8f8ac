// A 10-minute 48 kHz mono wave file analysed in the fast mode (FFT of 2,048 points) into
// 10,000 spectra of 1,025 bins, shown in a display panel whose waterfall holds all 10,000
// lines, so each line is painted once, while the file is analysed; then `capture` composes the
// display and writes it as PNG. Against `sox in.wav -n spectrogram -x 10000 -y 1025 -o out.png`
// on the same file in the same run; the goal is to be faster than sox.
//
// Counters: analysis_s (analysis with the live painting), capture_s (the capture command:
// composing and writing), compose_s and png_s (the two parts of it, timed once more apart).
// Each run starts in a fresh data folder, so its first iteration is a first start with an
// empty wisdom file while the planner thread measures: first_s is that iteration (analysis
// and capture), planned_s the mean of the others, and wisdom_holds_plan whether the wisdom
// file written at the end holds the analyser's measured plan.
#include <benchmark/benchmark.h>

#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/layer_hooks.h"
#include "app/capture_script.h"
#include "display/display_arrangement.h"
#include "display/main_form_display.h"
#include "display/screen_capture.h"
#include "dsp/fft_plan_cache.h"
#include "file_analysis_window.h"
#include "platform/instance_info.h"
#include "script/interpreter_context.h"
#include "script/statements.h"
#include "sox_runner.h"
#include "util/image_files.h"

namespace {

using namespace bench_analysis;

// The display panel: the waterfall alone, 1,025 pixels across and 10,000 lines down, below a
// frequency scale of 24 pixels; lines are written from the bottom up without scrolling.
void ArrangeTallPanel()
{
    T_DisplayConfig& d = UConfig.Display[0];
    d.SpectrumStyleNPos = CFG_STYLE_WATERFALL_ONLY;
    d.SpectrumOrient = 0;
    d.FreqScaleFixedSize = 24;
    d.WaterScrollEnabled = 0;
    MainFormDisplay.PanelWidth = kFrequencyPixels + 2;
    MainFormDisplay.PanelHeight = kLines + 24 + 2;
    SPECDISP_ArrangeDisplay(2);
    SPECDISP_RestartWaterfall(&WaterfallStates[0]);
}

int RunCapture(const std::string& file)
{
    const std::string line = "capture(\"" + file + "\")";
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, line.c_str());
    const int error = CLI_ExecuteLine(context);
    CLI_ReleaseContext(context);
    return error;
}

void BM_AnalyseAndCapturePng(benchmark::State& state)
{
    const std::string png = Folder().file("capture.png");
    Window& window = TheWindow();
    SPECDISP_RegisterCaptureHandler();
    InstanceInfo.StartDirectory = Folder().path();
    double analysis = 0.0, capture = 0.0, compose = 0.0, writing = 0.0, first = 0.0, later = 0.0;
    int32_t spectra = 0;
    int64_t iteration = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ArrangeTallPanel();
        state.ResumeTiming();
        const double before = analysis + capture;
        if (!TimedAnalysis(state, window, &analysis, &spectra)) return;
        auto t0 = std::chrono::steady_clock::now();
        if (RunCapture(png) != 0) {
            state.SkipWithError("capture failed");
            return;
        }
        capture += Seconds(t0);
        (iteration++ == 0 ? first : later) += analysis + capture - before;
        state.PauseTiming();
        QImage composed;
        t0 = std::chrono::steady_clock::now();
        SPECDISP_ComposeCapture(&UConfig.ScreenCapture, &composed);
        compose += Seconds(t0);
        t0 = std::chrono::steady_clock::now();
        IMG_SaveBitmap(Folder().file("again.png").c_str(), composed, 80);
        writing += Seconds(t0);
        state.ResumeTiming();
    }
    // A copy of the picture for a person to look at, when asked for.
    if (const char* keep = std::getenv("TELVORO_CAPTURE_COPY"); keep != nullptr) {
        std::error_code ec;
        std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing, ec);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["analysis_s"] = analysis / n;
    state.counters["capture_s"] = capture / n;
    state.counters["compose_s"] = compose / n;
    state.counters["png_s"] = writing / n;
    state.counters["first_s"] = first;
    if (iteration > 1) state.counters["planned_s"] = later / static_cast<double>(iteration - 1);
    state.counters["spectra"] = spectra;
    const std::string wisdom = Folder().file(FFTPLAN_WISDOM_FILE_NAME);
    FFTPLAN_ForgetWisdom();  // only what the planner thread wrote into the file counts
    FFTPLAN_LoadWisdom(wisdom);
    state.counters["wisdom_holds_plan"] = FFTPLAN_HasFloatWisdom(T_FftPlanKind::Real, 11) ? 1 : 0;
    state.counters["lines"] = WaterfallStates[0].Lines;
}
BENCHMARK(BM_AnalyseAndCapturePng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SoxSpectrogramPng(benchmark::State& state)
{
    bench::TimeSox(state, {Folder().wave(), "-n", "spectrogram", "-x", "10000", "-y", "1025", "-o",
                           Folder().file("sox.png")});
}
BENCHMARK(BM_SoxSpectrogramPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
