// Writing 192 kS/s stereo into the sample rings with decimation by 8, as the sound thread
// does for the analysers: it must run at least 100 times faster than real time on one core.
// The counter "x_realtime" is the seconds of audio handled per second of processing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "dsp/chunk_info.h"
#include "dsp/decimating_buffer.h"
#include "dsp/sample_ring.h"

namespace {

constexpr double kRate = 192000.0;
constexpr int kBlock = 4096;

std::vector<float> TestSignal(double frequency, int n)
{
    std::vector<float> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        values[static_cast<size_t>(i)] =
            static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * frequency * i / kRate));
    }
    return values;
}

T_ChunkInfo Block(int64_t first)
{
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.PrecSamplingRate = kRate;
    ci.NrOfSamplePoints = kBlock;
    ci.TotalSampleCounter = first;
    ci.UnixTime = 1.7e9L + static_cast<long double>(first) / kRate;
    return ci;
}

void ReportRealTime(benchmark::State& state)
{
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}

}  // namespace

// Left and right channel into two real rings, each decimating by 8.
static void BM_RingWriteStereoDecimateBy8(benchmark::State& state)
{
    T_BigBuf* left = nullptr;
    T_BigBuf* right = nullptr;
    BIGBUF_Configure(&left, 1, 0, kRate, 8, 0.0, 0.0, BIGBUF_TYPE_REAL, 1, 65536);
    BIGBUF_Configure(&right, 2, 0, kRate, 8, 0.0, 0.0, BIGBUF_TYPE_REAL, 1, 65536);
    const std::vector<float> l = TestSignal(1000.0, kBlock);
    const std::vector<float> r = TestSignal(3000.0, kBlock);
    int64_t first = 0;
    for (auto _ : state) {
        const T_ChunkInfo ci = Block(first);
        benchmark::DoNotOptimize(
            BIGBUF_WriteSamples(left, BIGBUF_PART_FIRST, l.data(), kBlock, &ci));
        benchmark::DoNotOptimize(
            BIGBUF_WriteSamples(right, BIGBUF_PART_FIRST, r.data(), kBlock, &ci));
        first += kBlock;
    }
    ReportRealTime(state);
    BIGBUF_Delete(&left);
    BIGBUF_Delete(&right);
}
BENCHMARK(BM_RingWriteStereoDecimateBy8);

// The two channels as the halves of an I/Q pair from two taps, mixed by the oscillator and
// decimated by 8 as one complex ring.
static void BM_RingWriteIqPairMixDecimateBy8(benchmark::State& state)
{
    T_BigBuf* ring = nullptr;
    BIGBUF_Configure(&ring, 1, 2, kRate, 8, 10000.0, 0.0, BIGBUF_TYPE_IQ, 1, 65536);
    const std::vector<float> i = TestSignal(11000.0, kBlock);
    const std::vector<float> q = TestSignal(12000.0, kBlock);
    int64_t first = 0;
    for (auto _ : state) {
        const T_ChunkInfo ci = Block(first);
        benchmark::DoNotOptimize(
            BIGBUF_WriteSamples(ring, BIGBUF_PART_FIRST, i.data(), kBlock, &ci));
        benchmark::DoNotOptimize(
            BIGBUF_WriteSamples(ring, BIGBUF_PART_SECOND, q.data(), kBlock, &ci));
        first += kBlock;
    }
    ReportRealTime(state);
    BIGBUF_Delete(&ring);
}
BENCHMARK(BM_RingWriteIqPairMixDecimateBy8);

// The stereo decimating buffer (both channels through one chain) into its FIFO.
static void BM_DecimatingBufferStereoBy8(benchmark::State& state)
{
    CSoundDecimatingBuffer buffer;
    buffer.Init(65536, kRate, 8, 0.0, DEC_TYPE_REAL, 2);
    const std::vector<float> l = TestSignal(1000.0, kBlock);
    const std::vector<float> r = TestSignal(3000.0, kBlock);
    int64_t first = 0;
    for (auto _ : state) {
        const T_ChunkInfo ci = Block(first);
        benchmark::DoNotOptimize(buffer.EnterSamples(l.data(), r.data(), DEC_TYPE_REAL, &ci));
        first += kBlock;
    }
    ReportRealTime(state);
}
BENCHMARK(BM_DecimatingBufferStereoBy8);
