// Speed of the PSK31 demodulator at 48 kS/s (where it designs its 199-tap filters): one
// channel should run at 100 times real time or more on one core, four channels together at
// 25 times or more. The counter "x_realtime" gives the factor.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "config/digimode_settings.h"
#include "digimodes/digimode_records.h"
#include "digimodes/psk_det.h"
#include "digimodes/psk_mod.h"
#include "dsp/chunk_info.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kChunk = 4800;

struct T_Channel {
    t_DigM_Settings settings{};
    t_DigM_ModeParams params{};
    std::unique_ptr<t_DigM_ModemBuffer> modem = std::make_unique<t_DigM_ModemBuffer>();
    CPSKDet detector;
};

void Configure(t_DigM_Settings& s)
{
    CFG_SetDigimodeDefaults();
    s = DigiModeSettings[0];
    s.fc_tx = 1500.0;
    s.fc_rx = 1500.0;
}

// Ten seconds of BPSK31 reversals at 1500 Hz.
std::vector<float> Signal()
{
    T_Channel tx;
    Configure(tx.settings);
    CPSKMod mod;
    mod.Init(&tx.settings, &tx.params, tx.modem.get(), kRate, 31.25);
    std::vector<float> x(static_cast<size_t>(kRate * 10));
    tx.modem->TxState = DIGIM_TXSTATE_IDLE_ONLY;
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.PrecSamplingRate = kRate;
    for (size_t i = 0; i < x.size(); i += kChunk) mod.Modulate(x.data() + i, nullptr, kChunk, &ci);
    return x;
}

void Demodulate(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const std::vector<float> x = Signal();
    std::vector<std::unique_ptr<T_Channel>> rx;
    for (int c = 0; c < channels; ++c) {
        rx.push_back(std::make_unique<T_Channel>());
        Configure(rx.back()->settings);
        rx.back()->detector.Init(&rx.back()->settings, &rx.back()->params, rx.back()->modem.get(), kRate);
    }
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.PrecSamplingRate = kRate;
    ci.NrOfSamplePoints = kChunk;
    double frequency[4] = {1500.0, 1500.0, 1500.0, 1500.0};
    size_t position = 0;
    for (auto _ : state) {
        for (int c = 0; c < channels; ++c)
            frequency[c] = rx[c]->detector.ProcessSamples(x.data() + position, nullptr, &ci, frequency[c]);
        position = (position + kChunk) % x.size();
    }
    state.SetItemsProcessed(state.iterations() * kChunk);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(kChunk) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(Demodulate)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
