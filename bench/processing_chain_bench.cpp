// The processing chain at 48 kS/s stereo in 8192-sample chunks with every stage that exists
// switched on (input resampler or input decimator, output resampler, the analysers' rings).
// Target: at least 50 times real time on one core (8192 samples in under 3.4 ms).
#include <benchmark/benchmark.h>

#include <cmath>

#include "chain_bench_support.h"
#include "config/defaults.h"
#include "config/user_config.h"
#include "devices/sound_device.h"
#include "dsp/sample_ring.h"
#include "engine/sound_module.h"
#include "util/memory.h"

namespace {

// Puts the whole engine into a known state for one run, working through global configuration and
// sound objects, so RunChain must call it before any chunk is processed. The defaults are loaded
// first because the assignments after them override single fields.
void SetUpEngine(int resampleMode, int divisor)
{
    UTL_Init();
    CFG_LoadDefaults();
    UConfig.SampleRate = 48000;
    UConfig.ADC_Channels = 2;
    UConfig.ResampleInputMode = resampleMode;
    UConfig.SampleRateDivisor = divisor;
    UConfig.UseDifferentOutputSR = 1;
    UConfig.NominalOutputSampleRate = 44100;
    UConfig.DAC_Channels = 2;
    UConfig.DAC_Switches = 1 | 8;
    UConfig.StartDigitalFilter = 3;
    UConfig.DigitalFilterBypass = 0;
    UConfig.SrCalEnabled = 0;
    MConfig.AudioChunkSize_ms = 150;
    // Google Benchmark may call a benchmark function several times to settle the iteration count,
    // so the device object is created once and reused.
    if (SoundDev == nullptr) SoundDev = new CSound();
    SOUND_Init();
    SOUND_OutputEnabled.store(1);
    if (divisor > 1) SOUND_InputDecimator.Init(0, 48000.0, divisor, 1000.0, 0, 2);
    // Without input resampling the output stage bridges the whole gap: divisor 1 gives 44100 /
    // 48000 = 0.91875. With it the ratio is 1.0, whatever the divisor.
    const double ratio = resampleMode > 0 ? 1.0 : 44100.0 / (48000.0 / divisor);
    SOUND_OutputResampleRatio.store(ratio);
    for (auto& slot : SOUND_OutputResampler) {
        // The exchange installs the new converter and hands back the one from an earlier run,
        // which is then closed rather than leaked.
        RESAMPLE_Close(slot.exchange(RESAMPLE_Open(UConfig.ResampleQuality1, 0.95 * ratio, 1.05 * ratio)));
    }
    const int sources[3][2] = {{NODE_L1, 0}, {NODE_R1, 0}, {NODE_L5, 0}};
    const int rings[3] = {0, 1, 4};
    for (int i = 0; i < 3; ++i) {
        T_BigBuf* ring = BigBuffers[rings[i]].load();
        // The source is stored before the ring is enabled, so an enabled ring already has its
        // node.
        ring->SourceNode1.store(sources[i][0]);
        ring->Enabled.store(1);
    }
}

void RunChain(benchmark::State& state, int resampleMode, int divisor)
{
    // Setup comes before the state is iterated, which keeps it out of the measured time.
    SetUpEngine(resampleMode, divisor);
    RunChainChunks(state, [] {});
    SOUND_TerminateAll();
}

void BM_ChainWithOutputResampler(benchmark::State& state)
{
    RunChain(state, 0, 1);
}
BENCHMARK(BM_ChainWithOutputResampler)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChainWithInputResamplerAndDecimator(benchmark::State& state)
{
    // Divisor 2 brings the decimator in, taking 48000 down to 24000.
    RunChain(state, 2, 2);
}
BENCHMARK(BM_ChainWithInputResamplerAndDecimator)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
