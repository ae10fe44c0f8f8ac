// The timed loop of the chain benchmarks: each iteration fills both input chunks with a tone
// pair (untimed) and runs the processing chain once over 48 kS/s stereo chunks of the
// engine's size; reports items and times real time.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>

#include "dsp/chunk_info.h"
#include "engine/processing_chain.h"
#include "engine/sound_chunks.h"
#include "engine/sound_module.h"

template <typename AfterChunk>
void RunChainChunks(benchmark::State& state, AfterChunk afterChunk)
{
    const int n = SOUND_PowerOfTwoChunkSize.load();
    long double time = 1.7e9L;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < n; ++i) {
            SndChunks[SND_L0][i] = static_cast<float>(0.5 * std::sin(0.01 * i));
            SndChunks[SND_R0][i] = static_cast<float>(0.5 * std::cos(0.01 * i));
        }
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        ci.NrOfSamplePoints = n;
        ci.SampleCapacity = SOUND_LastGoodChunkSize.load();
        ci.ChannelsPerSample = 2;
        ci.PrecSamplingRate = 48000.0;
        ci.UnixTime = time;
        ci.ValidityFlags = CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_VALID_DATE;
        time += n / 48000.0;
        state.ResumeTiming();
        benchmark::DoNotOptimize(SOUND_RunProcessingChain(n, &ci));
        afterChunk();
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(n) / 48000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
