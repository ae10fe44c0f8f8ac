// The processing chain at 48 kS/s stereo in 8192-sample chunks with its stateful stages busy:
// both input black boxes (band-pass, noise blanker, AGC), both mixers as single-sideband
// converters with 201 Hilbert taps, the generator (three oscillators, noise) and the recorder's
// buffer on the stereo input pair, its read index moved on after every chunk.
// Target: at least 200 times real time on one core (8192 samples in under 0.85 ms).
#include <benchmark/benchmark.h>

#include <cmath>

#include "chain_bench_support.h"
#include "config/defaults.h"
#include "config/user_config.h"
#include "devices/sound_device.h"
#include "engine/circuit_nodes.h"
#include "engine/frequency_mixers.h"
#include "engine/processing_chain.h"
#include "engine/recorder.h"
#include "engine/sound_chunks.h"
#include "engine/sound_module.h"
#include "util/memory.h"

namespace {

void SetUpEngine()
{
    UTL_Init();
    CFG_LoadDefaults();
    UConfig.SampleRate = 48000;
    UConfig.ADC_Channels = 2;
    UConfig.DAC_Channels = 2;
    UConfig.SrCalEnabled = 0;
    MConfig.AudioChunkSize_ms = 150;
    for (int b = 0; b < 2; ++b) {
        T_BlackboxConfig& c = UConfig.Blackbox[b];
        c.CompType = CFG_BB_BANDPASS | CFG_BB_NOISE_BLANKER;
        c.BandpassFC = 1500.0;
        c.BandpassBW = 500.0;
        c.AGCMode = CFG_BB_AGC_FAST;
    }
    UConfig.MixerHilbertLength = 201;
    for (int m = 0; m < 2; ++m) {
        UConfig.Mixer[m].FreqMixerEnabled = 1;
        UConfig.Mixer[m].MixerSideband = CFG_MIXER_USB_UP;
        UConfig.Mixer[m].MixerFrequency = 1000.0;
    }
    UConfig.StartSignalGenerator = 1;
    UConfig.Generator.NoiseOn = 1;
    UConfig.RecorderSource = NODE_L1 + NODE_STEREO_PAIR;
    UConfig.RecorderFlags = 0;
    if (SoundDev == nullptr) SoundDev = new CSound();
    SOUND_Init();
    SOUND_LastGoodChunkSize.store(AllocdChunkSize.load());
    SOUND_PrepareWaveFileOutput(0);
}

void BM_ChainWithEveryStatefulStage(benchmark::State& state)
{
    SetUpEngine();
    RunChainChunks(state, [] {
        // Moves the buffered points on, as the main timer does (no file is open).
        SOUND_RecorderReadIndex.store(SOUND_WaveSaveBuffer.GetTotalSampleCount());
    });
    SOUND_TerminateAll();
}
BENCHMARK(BM_ChainWithEveryStatefulStage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
