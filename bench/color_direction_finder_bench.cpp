// The colour direction finder's speed, each beside its yardstick in the same run:
// - processing 65,536 bins of two channels within 3x of a plain loop that computes |A|^2, |B|^2
//   and atan2 per bin;
// - the peak colours of a 1,920-pixel waterfall line within 2x of the colours of a real spectrum
//   at the same width;
// - a 300 x 300 compass in under 5 ms.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "analysis/direction_finder.h"
#include "config/color_df_settings.h"
#include "config/user_config.h"
#include "display/color_direction_finder.h"
#include "display/df_compass.h"
#include "display/palettes.h"
#include "display/spectrum_colours.h"
#include "util/memory.h"
#include "util/units.h"

namespace {

constexpr int32_t kBins = 65536;
constexpr int32_t kWidth = 1920;

void SetUp()
{
    UTL_Init();
    CFG_ClearUserConfig();
    CDF_InitSettings();
    T_AnalyserChannelConfig& c = UConfig.Analyser[0].Channel[0];
    c.NrOfSamples = 2 * kBins;
    c.NeedPhaseInfo = CFG_OUTPUT_DIRECTION_FINDER;
    c.PhysicalUnit = UNIT_DBFS;
    c.Average = 1;
    // Section 0 from 0 Hz to half of 48 kHz, full contrast.
    T_DisplayChannelConfig& section = UConfig.Display[0].Section[0];
    section.FreqMin = 0.0;
    section.FreqMax = 24000.0;
    section.AmplMin = -120.0;
    section.AmplMax = 0.0;
    section.ColorPalContrast = section.ColorPalBrightness = 127;
    SPECDISP_InitPalette(0);
    SPECDISP_ApplyContrastBrightness(0, 0);
}

std::vector<float> RandomBins(unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> v(2 * kBins);
    for (float& x : v) x = value(random);
    return v;
}

void BM_CdfProcessFftOutput(benchmark::State& state)
{
    SetUp();
    const std::vector<float> a = RandomBins(1), b = RandomBins(2);
    T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_RDF, 1, kBins);
    for (auto _ : state) {
        CDF_ProcessFftOutput(&s, 0, kBins, a.data(), b.data(), 48000.0, nullptr, 0.0, 0.0,
                             &UConfig.Analyser[0].Channel[0]);
        benchmark::DoNotOptimize(s);
    }
    DeleteSpectrum(&s);
    state.SetItemsProcessed(state.iterations() * kBins);
}
BENCHMARK(BM_CdfProcessFftOutput);

// The yardstick: powers and the angle of the cross product per bin.
void BM_PlainPowerAndAtan2(benchmark::State& state)
{
    const std::vector<float> a = RandomBins(1), b = RandomBins(2);
    std::vector<float> out(3 * kBins);
    for (auto _ : state) {
        for (int32_t i = 0; i < kBins; ++i) {
            const float ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
            out[3 * i] = ar * ar + ai * ai;
            out[3 * i + 1] = br * br + bi * bi;
            out[3 * i + 2] = std::atan2(ai * br - ar * bi, ar * br + ai * bi);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBins);
}
BENCHMARK(BM_PlainPowerAndAtan2);

T_SPECTRUM* RdfSpectrum()
{
    T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_RDF, 1, kBins);
    s->dblBinWidth_Hz = 24000.0 / kBins;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> level(-120.0f, 0.0f);
    for (int32_t i = 0; i < kBins; ++i) {
        SpectrumRdfBins(s)[i] = T_RdfBin{level(random), static_cast<int16_t>(random() % 3600),
                                         static_cast<int16_t>(random() % 900)};
    }
    return s;
}

void BM_CdfPeakColoursForPixels(benchmark::State& state)
{
    SetUp();
    T_SPECTRUM* s = RdfSpectrum();
    std::vector<uint8_t> pixels(4 * kWidth);
    for (auto _ : state) {
        CDF_PeakColoursForPixels(0, s, &UConfig.Display[0], 0, pixels.data(), kWidth);
        benchmark::DoNotOptimize(pixels.data());
    }
    DeleteSpectrum(&s);
}
BENCHMARK(BM_CdfPeakColoursForPixels);

// The yardstick: the colours of a real spectrum of as many bins at the same width.
void BM_RealSpectrumToPixelColours(benchmark::State& state)
{
    SetUp();
    T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 1, kBins);
    s->dblBinWidth_Hz = 24000.0 / kBins;
    s->iScaleUnit = UNIT_DBFS;
    s->dblScaleFactor = 1.0;
    std::mt19937 random(4);
    std::uniform_real_distribution<float> level(-120.0f, 0.0f);
    for (int32_t i = 0; i < kBins; ++i) SpectrumFloats(s)[i] = level(random);
    std::vector<T_RGBpixel> pixels(kWidth);
    for (auto _ : state) {
        SPECDISP_SpectrumToPixelColours(0, s, nullptr, &UConfig.Display[0], 0.0, 0, pixels.data(), kWidth);
        benchmark::DoNotOptimize(pixels.data());
    }
    DeleteSpectrum(&s);
}
BENCHMARK(BM_RealSpectrumToPixelColours);

void BM_Compass300(benchmark::State& state)
{
    SetUp();
    ColorDFConfig.NullingCardioid = CDF_NULLING_DUAL;
    ColorDFConfig.NullDirection[1] = 90.0f;
    CDF_BuildNullingPattern();
    QImage image(300, 300, QImage::Format_RGB32);
    for (auto _ : state) {
        CDF_DrawCompass(&image, nullptr);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_Compass300)->Unit(benchmark::kMillisecond);

}  // namespace

// Text needs a GUI application, alive in main's frame (see display_painters_bench.cpp).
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
