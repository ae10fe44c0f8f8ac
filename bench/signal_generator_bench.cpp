// The signal generator alone at 192 kS/s: three sine oscillators, AM on the first, FM on the
// second, noise on, I/Q output. Target: at least 300 times real time on one core (8192 samples
// in under 142 us).
#include <benchmark/benchmark.h>

#include <vector>

#include "config/defaults.h"
#include "config/user_config.h"
#include "dsp/chunk_info.h"
#include "dsp/cosine_table.h"
#include "engine/signal_generator.h"
#include "util/memory.h"

namespace {

void BM_GeneratorAllSources192k(benchmark::State& state)
{
    UTL_Init();
    CFG_LoadDefaults();
    DEC_InitCosTable();
    GENERATOR_Init();
    T_GeneratorConfig& g = UConfig.Generator;
    g.Osc[0].AmMod = 1;
    g.Osc[1].FmMod = 1;
    g.NoiseOn = 1;
    g.IQOutput = 1;
    g.UseSineTable = static_cast<int32_t>(state.range(0));
    constexpr int kN = 8192;
    std::vector<float> out1(kN), out2(kN);
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.NrOfSamplePoints = kN;
    ci.PrecSamplingRate = 192000.0;
    ci.SampleValueRange = 1.0;
    for (auto _ : state) {
        GENERATOR_ProcessChunk(out1.data(), out2.data(), &ci);
        benchmark::DoNotOptimize(out1.data());
        benchmark::DoNotOptimize(out2.data());
    }
    state.SetItemsProcessed(state.iterations() * kN);
    state.counters["x_real_time"] = benchmark::Counter(
        static_cast<double>(kN) / 192000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GeneratorAllSources192k)->Arg(0)->Arg(1);

}  // namespace
