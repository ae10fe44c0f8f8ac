// The spectrum display's painters: the waterfall must paint at least 20,000 lines per second
// at 1,920 pixels from 65,536-bin spectra on one core; a repaint of the spectrum graph at
// 1,920 x 400 (grids, labels, curve, peak hold) must take at most 5 ms; a spectrum of the 3-D
// history on a 1,920-pixel frequency axis must take at most three times a waterfall line of
// that width (the same spectra, the same run).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <cstring>
#include <random>

#include "config/user_config.h"
#include "display/display_averaging.h"
#include "display/palettes.h"
#include "display/spectrum_graph.h"
#include "display/spectrum_history_plot.h"
#include "display/waterfall_painter.h"
#include "util/units.h"

namespace {

constexpr int32_t kBins = 65536;
constexpr int32_t kWidth = 1920;

// Display 0 shows one section from 0 Hz to half of 48 kHz; analyser at 48 kHz, 131072 points.
void SetUpDisplay()
{
    CFG_ClearUserConfig();
    UConfig.SampleRate = 48000;
    UConfig.SampleRateDivisor = 1;
    T_AnalyserConfig& a = UConfig.Analyser[0];
    a.ConnectSpectrumTo = 1;
    for (T_AnalyserChannelConfig& c : a.Channel) {
        c.NrOfSamples = 2 * kBins;
        c.RateDivisor = 1;
        c.PhysicalUnit = UNIT_DBFS;
    }
    T_DisplayConfig& d = UConfig.Display[0];
    d.WaterLineWidth = 1;
    d.WaterScrollInterval = 0.1;
    d.PeakInterval = 2.0;
    d.AmplitudeGrid = 1;
    d.FrequencyGrid = 1;
    d.DrawingOptions = CFG_DRAW_PEAK_HOLD;
    d.SpectrumBgColor = 0xFFFFFF;
    d.SpectrumGridColor = 0x808080;
    d.PenWidth = 1;
    d.ScaleFontSize = d.SpectrumGridFontSize = d.WaterLabelFontSize = 8;
    std::strcpy(d.ScaleFontName, "DejaVu Sans");
    std::strcpy(d.SpectrumGridFontName, "DejaVu Sans");
    for (int s = 0; s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
        d.Section[s].FreqMin = 0.0;
        d.Section[s].FreqMax = 24000.0;
        d.Section[s].AmplMin = -120.0;
        d.Section[s].AmplMax = 0.0;
        d.Section[s].ColorPalContrast = 56;
        d.Section[s].ColorPalBrightness = 128;
        SPECDISP_InitPalette(s);
        SPECDISP_ApplyContrastBrightness(0, s);
    }
}

T_SPECTRUM* NoiseSpectrum(uint32_t seed)
{
    T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 1, kBins);
    s->dblBinWidth_Hz = 24000.0 / kBins;
    s->iScaleUnit = UNIT_DBFS;
    s->dblScaleFactor = 1.0;
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(-100.0f, 4.0f);
    float* v = SpectrumFloats(s);
    for (int32_t i = 0; i < kBins; ++i) v[i] = noise(random);
    v[kBins / 3] = -20.0f;
    return s;
}

}  // namespace

static void BM_WaterfallLine(benchmark::State& state)
{
    SetUpDisplay();
    QImage bitmap(kWidth, 1080, QImage::Format_RGB32);
    T_SPECTRUM* spectra[4] = {NoiseSpectrum(1), NoiseSpectrum(2), NoiseSpectrum(3), NoiseSpectrum(4)};
    int32_t line = 0;
    for (auto _ : state) {
        T_SPECTRUM* one[1] = {spectra[line & 3]};
        SPECDISP_DrawWaterfallLine(0, &UConfig.Display[0], &bitmap, line % 1080, one, 1, nullptr);
        ++line;
    }
    benchmark::DoNotOptimize(bitmap.constBits());
    state.SetItemsProcessed(state.iterations());  // lines
    for (T_SPECTRUM*& s : spectra) DeleteSpectrum(&s);
}
BENCHMARK(BM_WaterfallLine);

static void BM_SpectrumGraphRepaint(benchmark::State& state)
{
    SetUpDisplay();
    QImage bitmap(kWidth, 400, QImage::Format_RGB32);
    T_SPECTRUM* s = NoiseSpectrum(9);
    SPECDISP_ResetPeakHold();
    SPECDISP_UpdatePeakHold(0, s);
    for (auto _ : state) {
        SPECDISP_DrawSpectrumGraph(&MainFormDisplay, &bitmap, s, nullptr, nullptr, nullptr);
    }
    benchmark::DoNotOptimize(bitmap.constBits());
    DeleteSpectrum(&s);
    SPECDISP_FreeAveragingBuffers();
}
BENCHMARK(BM_SpectrumGraphRepaint)->Unit(benchmark::kMillisecond);

// The 3-D history laid out so that its frequency axis spans 1,920 pixels, its amplitude axis
// 400; each spectrum is drawn as bars in front of the history, one scroll step apart.
static void BM_HistoryPlotSpectrum(benchmark::State& state)
{
    SetUpDisplay();
    T_DisplayConfig& d = UConfig.Display[0];
    d.TDDisplayOptions = 0;
    std::strcpy(d.TDFontName, "DejaVu Sans");
    d.TDFontSize = 8;
    T_SpecPlot plot;
    SPECPLOT_Init(&plot);
    QImage target;
    // The frequency axis takes half of the width beyond the margins: a guess, then a few
    // corrections.
    int width = 2 * kWidth + 100;
    for (int round = 0; round < 8; ++round) {
        SPECPLOT_Scroll(&d, &plot, &target, QRect(0, 0, width, 1500), 1);
        const int axis = plot.FreqX2 - plot.FreqX1;
        if (axis == kWidth) break;
        width += 2 * (kWidth - axis) + (axis > kWidth ? 1 : -1) * (round & 1);
    }
    if (plot.FreqX2 - plot.FreqX1 != kWidth) {
        state.SkipWithError("no layout with a 1,920-pixel frequency axis");
        return;
    }
    T_SPECTRUM* spectra[4] = {NoiseSpectrum(1), NoiseSpectrum(2), NoiseSpectrum(3), NoiseSpectrum(4)};
    int32_t line = 0;
    for (auto _ : state) {
        plot.LineCounter = 1;  // as after one scroll step
        if (!SPECPLOT_DrawSpectrum(&d, &plot, spectra[line & 3], nullptr)) {
            state.SkipWithError("nothing drawn");
            break;
        }
        ++line;
    }
    benchmark::DoNotOptimize(plot.History.constBits());
    state.SetItemsProcessed(state.iterations());  // spectra
    state.counters["amplitude_axis_px"] = plot.StripHeight;
    for (T_SPECTRUM*& s : spectra) DeleteSpectrum(&s);
}
BENCHMARK(BM_HistoryPlotSpectrum);

// Text needs a GUI application. It lives in main's frame, so it is gone before the program's
// static objects and Qt's own are torn down: destroyed from an exit handler it found Qt half
// dismantled and crashed after the results were printed.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
