// Speed of the terminal's tuning scope: eight traces of 4096 points each drawn into a 400 x 200
// picture, against the yardstick of QPainter::drawPolyline drawing the same eight lines into the
// same picture (the scope should stay within three times the yardstick).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "config/digimode_settings.h"
#include "digimodes/digimode_records.h"
#include "digimodes/tuning_scope.h"
#include "offscreen_bench_main.h"

namespace {

constexpr int kTraces = 8;
constexpr int kWidth = 400;
constexpr int kHeight = 200;

float Value(int point, int trace) { return static_cast<float>(std::sin(point * 0.05 + trace)); }

// A modem buffer holding a complete set of eight traces, as a decoder leaves it.
struct ScopeBuffer {
    ScopeBuffer()
    {
        settings.ScopeHorzPixelPerDiv = 10;
        settings.ScopeHorzSecPerDiv = 0.01;
        settings.ScopeUpdateTime = 500;
        settings.symbol_rate = 31.25;
        buffer->ScopeSampleRate = 1000.0f;
        buffer->ScopeChannels = kTraces;
        for (int k = 0; k < kTraces; ++k) {
            buffer->ScopeLower[k] = -1.0f;
            buffer->ScopeUpper[k] = 1.0f;
        }
        for (int i = 0; i < DIGIM_SCOPE_SAMPLES; ++i) {
            for (int k = 0; k < kTraces; ++k) buffer->Scope[i].Values[k] = Value(i, k);
        }
    }
    void MakeComplete()
    {
        buffer->ScopeState = DIGIM_SCOPESTATE_TRACES;
        buffer->ScopeCount = DIGIM_SCOPE_SAMPLES;
        buffer->ScopeRequested = DIGIM_SCOPE_SAMPLES;
    }
    std::unique_ptr<t_DigM_ModemBuffer> buffer = std::make_unique<t_DigM_ModemBuffer>();
    t_DigM_Settings settings{};
    std::recursive_mutex lock;
};

void BM_DrawTuningScope8Traces4096Points(benchmark::State& state)
{
    ScopeBuffer scope;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        state.PauseTiming();
        scope.MakeComplete();
        state.ResumeTiming();
        if (!DrawTuningScope(image, *scope.buffer, scope.settings, scope.lock, 1000.0)) {
            state.SkipWithError("nothing drawn");
            break;
        }
    }
}
BENCHMARK(BM_DrawTuningScope8Traces4096Points)->Unit(benchmark::kMicrosecond);

// The yardstick: the same eight lines, each in its eighth of the height, across the width.
void BM_DrawPolylineOfTheSameLines(benchmark::State& state)
{
    std::vector<QPolygonF> lines(kTraces);
    const double band = static_cast<double>(kHeight) / kTraces;
    for (int k = 0; k < kTraces; ++k) {
        for (int i = 0; i < DIGIM_SCOPE_SAMPLES; ++i) {
            const double x = i * static_cast<double>(kWidth) / DIGIM_SCOPE_SAMPLES;
            const double y = band * k + band * 0.5 * (1.0 - Value(i, k));
            lines[k].append(QPointF(x, y));
        }
    }
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setPen(Qt::green);
        for (const QPolygonF& line : lines) painter.drawPolyline(line);
    }
}
BENCHMARK(BM_DrawPolylineOfTheSameLines)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksOffscreen<QGuiApplication>(argc, argv);
}
