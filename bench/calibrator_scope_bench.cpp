// Speed of the calibrator scope: a spectrum of 16384 points drawn into 1000 columns, against a
// plain min/max pass over the same points (the drawing should stay within a few times of it,
// as consecutive points of one column are merged before anything is drawn); and one timer tick
// of the calibrator window with nothing new.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "references/freq_calibrator.h"
#include "references/ui/calibrator_scope.h"
#include "references/ui/calibrator_window.h"
#include "offscreen_bench_main.h"

namespace {

constexpr int kPoints = 16384;

std::unique_ptr<T_FREQ_CALIBRATOR> Spectrum()
{
    auto cal = std::make_unique<T_FREQ_CALIBRATOR>();
    cal->Algorithm = FREQCAL_ALGO_GOERTZEL;
    cal->UseFft = 1;
    cal->BinCount = kPoints;
    cal->BlockLength = 2 * kPoints;
    cal->BinSpacing = 0.01;
    for (int i = 0; i < kPoints; ++i) {
        const float m = static_cast<float>(kPoints * (0.5 + 0.4 * std::sin(i * 0.013)) * 1e-3);
        cal->Bins[i] = {m, 0.0f};
        cal->PrevBins[i] = {m * 0.5f, 0.0f};
    }
    return cal;
}

void BM_ScopeDraw16384PointsInto1000Columns(benchmark::State& state)
{
    auto cal = Spectrum();
    T_CalScope scope;
    QImage image(1040, 318, QImage::Format_RGB32);
    T_CalScopeInputs in;
    in.Cal = cal.get();
    for (auto _ : state) {
        scope.FullRedraw = true;
        benchmark::DoNotOptimize(CALSCOPE_Draw(&scope, &image, in));
    }
}
BENCHMARK(BM_ScopeDraw16384PointsInto1000Columns)->Unit(benchmark::kMicrosecond);

// The yardstick: every point's level and column, the smallest and largest level per column.
void BM_PlainMinMaxPass(benchmark::State& state)
{
    auto cal = Spectrum();
    std::vector<double> lo(1000), hi(1000);
    for (auto _ : state) {
        std::fill(lo.begin(), lo.end(), 1e300);
        std::fill(hi.begin(), hi.end(), -1e300);
        for (int i = 0; i < kPoints; ++i) {
            const double y = FREQCAL_GetPointValue(cal.get(), nullptr, i);
            const int c = std::min(999, i * 1000 / kPoints);
            lo[c] = std::min(lo[c], y);
            hi[c] = std::max(hi[c], y);
        }
        benchmark::DoNotOptimize(lo.data());
        benchmark::DoNotOptimize(hi.data());
    }
}
BENCHMARK(BM_PlainMinMaxPass)->Unit(benchmark::kMicrosecond);

void BM_WindowTickWithNothingNew(benchmark::State& state)
{
    TSRCalibForm form;
    form.show();
    QCoreApplication::processEvents();
    for (int i = 0; i < 4; ++i) form.Timer1Timer();
    for (auto _ : state) form.Timer1Timer();
}
BENCHMARK(BM_WindowTickWithNothingNew)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksOffscreen<QApplication>(argc, argv);
}
