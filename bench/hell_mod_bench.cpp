// The Hellschreiber modulator at 48 kS/s on one core. Targets: the parallel mode with 128 rows
// at least 20 times real time (a 4800-sample block, 0.1 s, in under 5 ms); a chirped column
// of 262,144 points built in under 5 ms (the iteration also plays the column out, a copy).
#include <benchmark/benchmark.h>

#include <vector>

#include "digimodes/hell_mod.h"
#include "util/memory.h"

namespace {

struct Source {
    t_DigM_Settings settings{};
    int32_t txState = DIGIM_TXSTATE_TEXT;
    T_DigM_HellColumn column{};

    T_DigM_ModemLink Link()
    {
        T_DigM_ModemLink link;
        link.Settings = &settings;
        link.TxState = &txState;
        link.User = this;
        // An endless queue of the same column.
        link.GetTxMessage = [](void* user, int, T_DigM_HellColumn* c) {
            *c = static_cast<Source*>(user)->column;
            return 1;
        };
        return link;
    }
};

void BM_HellParallel128Rows48k(benchmark::State& state)
{
    UTL_Init();
    Source src;
    src.settings.Modulation = DIGIM_MOD_PARALLEL_MT;
    src.settings.fc_tx = 1500.0;
    src.settings.f_shift = 1000.0;
    src.settings.symbol_rate = 20.0;
    src.settings.output_level = 50.0;
    src.settings.pulse_shaping = 1;
    src.settings.shape_percent = 25.0;
    src.column.NumPixels = 128;
    for (int r = 0; r < 128; ++r) src.column.Pixels[r] = (r % 3) != 0 ? 1.0F : 0.25F;
    CHellMod mod;
    mod.Init(src.Link(), 48000.0F);
    constexpr int kBlock = 4800;
    std::vector<float> out(kBlock);
    for (auto _ : state) {
        mod.Modulate(out.data(), nullptr, kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / 48000.0,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HellParallel128Rows48k)->Unit(benchmark::kMillisecond);

void BM_HellChirpColumn262144(benchmark::State& state)
{
    UTL_Init();
    Source src;
    src.settings.Modulation = DIGIM_MOD_CHIRPED_MT;
    src.settings.fc_tx = 1000.0;
    src.settings.symbol_rate = 0.1;  // 0.9 x 48000 / 0.1 points: the longest column
    src.settings.output_level = 50.0;
    src.settings.pulse_shaping = 1;
    src.settings.shape_percent = 50.0;
    src.column.NumPixels = 128;
    for (int r = 0; r < 128; ++r) src.column.Pixels[r] = (r % 2) != 0 ? 1.0F : 0.5F;
    CHellMod mod;
    mod.Init(src.Link(), 48000.0F);
    std::vector<float> out(HELL_MAX_CHIRP_LENGTH);
    mod.Modulate(out.data(), nullptr, HELL_MAX_CHIRP_LENGTH);  // the first column and its buffers
    for (auto _ : state) {
        mod.Modulate(out.data(), nullptr, HELL_MAX_CHIRP_LENGTH);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_HellChirpColumn262144)->Unit(benchmark::kMillisecond);

}  // namespace
