// Speed of the time-domain scope and the monitor scopes: one acquisition tick of 9 x 4096
// values per ring from two inputs in phase mode against the ring reads of the same values
// alone (target: within 3x), drawing a 200,000-point sweep on 1,000 pixels against the
// renderer's curves alone (target: within 1.5x), and a monitor trace of 1,024 samples into
// 800 x 300 pixels (target: under 1 ms).
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "config/user_config.h"
#include "dsp/chunk_info.h"
#include "dsp/sample_ring.h"
#include "instruments/monitor_scope.h"
#include "instruments/plot_curves.h"
#include "instruments/tds_acquisition.h"
#include "instruments/tds_display.h"
#include "util/memory.h"
#include "offscreen_bench_main.h"

namespace {

// Values taken from each ring in one tick: 9 passes of 4,096 make 36,864.
constexpr int kValues = TDS_READ_PASSES * TDS_READ_CHUNK;

// Two mixed rings holding more than one tick's worth of complex values.
void PrepareRings()
{
    UTL_Init();
    // Clears every hook, then sets the two rates to the 48,000 S/s that the chunks below are
    // stamped with, so that configured and delivered rates agree.
    TDS_Hooks = {};
    TDS_Hooks.ChainSampleRate = [] { return 48000.0; };
    TDS_Hooks.CalibratedNodeSampleRate = [](int) { return 48000.0; };
    CFG_SetTDScopeDefaults(&UConfig.TDScope);
    T_TDScopeConfig& c = UConfig.TDScope;
    c.Mode = CFG_TDS_MODE_PHASE;
    c.NrOfChannels = 2;
    c.DispPhaseRange = 720.0;
    c.DispBufSamples = 4096;
    TDS_UpdateSources(true);
    std::vector<float> tone(48000);
    for (size_t k = 0; k < tone.size(); ++k) tone[k] = static_cast<float>(std::sin(2.0 * M_PI * 651.0 * k / 48000.0));
    // Both rings get the same samples with the same time stamp, so the two inputs cover the same
    // stretch of time.
    for (int ring = 5; ring <= 6; ++ring) {
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        ci.PrecSamplingRate = 48000.0;
        ci.SampleValueRange = 1.0;
        ci.NrOfSamplePoints = static_cast<int>(tone.size());
        ci.UnixTime = 1.7e9L;
        ci.ValidityFlags = CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_VALID_DATE;
        BIGBUF_WriteSamples(BigBuffers[ring].load(), BIGBUF_PART_FIRST, tone.data(), static_cast<int>(tone.size()), &ci);
    }
}

// Index from which exactly one tick of values is left to read. PrepareRings must have run first:
// with fewer than kValues written, the unsigned subtraction would wrap. Ring 5 stands for both, as
// both are written alike.
uint64_t StartOfLastTick()
{
    T_BigBufStatus s{};
    BIGBUF_GetStatus(BigBuffers[5].load(), &s);
    return s.WriteCounter - kValues;
}

void BM_TdsAcquirePhaseTwoInputs(benchmark::State& state)
{
    PrepareRings();
    const uint64_t start = StartOfLastTick();
    for (auto _ : state) {
        // Put back before each tick, because nothing writes to the rings during the loop and every
        // round must find the same full tick waiting.
        TdsAcq.ReadIndex = start;
        benchmark::DoNotOptimize(TDS_Acquire());
    }
    state.SetItemsProcessed(state.iterations() * 2 * kValues);
}
BENCHMARK(BM_TdsAcquirePhaseTwoInputs);

void BM_RingReadsAlone(benchmark::State& state)
{
    PrepareRings();
    const uint64_t start = StartOfLastTick();
    std::vector<float> values(TDS_READ_CHUNK);
    T_ChunkInfo ci{};
    for (auto _ : state) {
        uint64_t index = start;
        for (int pass = 0; pass < TDS_READ_PASSES; ++pass) {
            for (int ring = 5; ring <= 6; ++ring) {
                // The read gets a pointer to a copy, so whatever it does to the index, both rings
                // are read from the same place and each pass moves on by exactly one chunk.
                uint64_t copy = index;
                benchmark::DoNotOptimize(
                    BIGBUF_ReadSamples(BigBuffers[ring].load(), 0, TDS_READ_CHUNK, &copy, &ci, values.data()));
            }
            index += TDS_READ_CHUNK;
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * kValues);
}
BENCHMARK(BM_RingReadsAlone);

// A display of 1,000 curve pixels showing a 200,000-point sweep.
struct SweepDisplay {
    // Sizes the picture in two steps, since the plot width is known only after a set-up. The first
    // set-up at 1,000 pixels shows how much the margins take, and the second picture is wider by
    // that amount: a plot of 940 would give a picture of 1,060 and, with unchanged margins, a plot
    // of 1,000.
    SweepDisplay()
    {
        UTL_Init();
        CFG_SetTDScopeDefaults(&UConfig.TDScope);
        UConfig.TDScope.DispBufSamples = TDS_MAX_BUFFER_LENGTH;
        display.Image = TBitmap(1000, 400);
        TDS_SetupDiagram(&display);
        display.Image = TBitmap(1000 + (1000 - TdsAcq.PlotWidth), 400);
        TDS_SetupDiagram(&display);
        // Fits the whole sweep into the plot: 100 * 1,000 / 200,000 gives 0.5 percent, or 200
        // points to a pixel. The diagram is then set up again with this scale.
        UConfig.TDScope.HorzScalePercent = 100.0 * TdsAcq.PlotWidth / TDS_MAX_BUFFER_LENGTH;
        TDS_SetupDiagram(&display);
        // The buffers are reset before the sweep is filled, so the reset cannot disturb the new
        // points.
        TDS_ResetBuffers();
        for (int p = 0; p < TDS_MAX_BUFFER_LENGTH; ++p) {
            T_PlotSample s{};
            // One period is about 6,283 points, so some 32 periods cross the plot.
            const double v = std::sin(p * 0.001) * 0.8;
            s.Channels[0] = {1, 0, v, v, v};
            TdsAcq.Sweep[0].PutSample(&s, p, TDS_PLOT_CHANNELS);
        }
    }
    T_TdsDisplay display;
};

void BM_TdsDrawPlot200k(benchmark::State& state)
{
    SweepDisplay d;
    for (auto _ : state) TDS_DrawPlot(&d.display, 0);
}
BENCHMARK(BM_TdsDrawPlot200k)->Unit(benchmark::kMillisecond);

void BM_PlotDrawCurves200kAlone(benchmark::State& state)
{
    SweepDisplay d;
    // A separate bitmap of the same size, so that the curves cover as many pixels as in the full
    // drawing.
    TBitmap bitmap(d.display.Image.Width(), d.display.Image.Height());
    // Percent to a factor: 0.5 becomes 0.005 pixels per sample, which spreads 200,000 points over
    // 1,000 pixels.
    d.display.Diagram.dblPixelsPerSample = UConfig.TDScope.HorzScalePercent * 0.01;
    for (auto _ : state) {
        PLOT_DrawCurves(&bitmap, &d.display.Diagram, &TdsAcq.Sweep[0], TDS_MAX_BUFFER_LENGTH, 0, 0, 0.0);
    }
}
BENCHMARK(BM_PlotDrawCurves200kAlone)->Unit(benchmark::kMillisecond);

void BM_MonitorDrawScope1024(benchmark::State& state)
{
    T_MonitorScopeState scope;
    scope.Initialised = true;
    UConfig.MonitorScopes.Options[0] = MONSCOPE_OPTION_GRID;
    UConfig.MonitorScopes.Trigger[0] = 1;
    std::vector<float> samples(1024);
    for (size_t k = 0; k < samples.size(); ++k) samples[k] = static_cast<float>(0.5 * std::sin(k * 0.07));
    // Kept outside the loop, so the same bitmap is handed to every drawing.
    TBitmap target;
    for (auto _ : state) {
        MONSCOPE_DrawScope(&scope, &target, 800, 300, samples.data(), 48000.0f, 1.0f, 1024);
    }
}
BENCHMARK(BM_MonitorDrawScope1024)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunBenchmarksOffscreen<QGuiApplication>(argc, argv);
}
