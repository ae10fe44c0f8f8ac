// The black boxes' blocks over one second of 48 kS/s audio in chunks of 4,096 as the chain
// feeds them: the band-pass (a 10-pole prototype as ten resonator sections), the
// demodulator's 10-pole Chebyshev low-pass, the modulation block in each of its modes and the
// two noise blankers, each with a target of at least 50 times real time; the chirp filter, at least 20 times with
// 9,600 taps. "x_realtime" is the seconds of input handled per second of processing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/am_fm_demodulator.h"
#include "dsp/chirp_filter.h"
#include "dsp/chunk_info.h"
#include "dsp/delay_line_blanker.h"
#include "dsp/noise_blanker.h"
#include "dsp/recursive_filter_design.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kChunk = 4096;

const std::vector<float>& Input()
{
    static const std::vector<float> values = [] {
        std::vector<float> v(static_cast<size_t>(kRate));  // one second
        uint32_t seed = 1;
        for (size_t i = 0; i < v.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<double>(seed >> 8) / static_cast<double>(1u << 23) - 1.0;
            v[i] = static_cast<float>(0.3 * std::sin(2.0 * 3.141592653589793 * 1000.0 * static_cast<double>(i) / kRate) +
                                      0.1 * noise);
        }
        return v;
    }();
    return values;
}

void ReportRealTime(benchmark::State& state)
{
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) *
                                                          static_cast<double>(Input().size()) / kRate,
                                                      benchmark::Counter::kIsRate);
}

T_ChunkInfo Chunk(int n)
{
    T_ChunkInfo info{};
    ChunkInfo_Init(&info);
    info.PrecSamplingRate = kRate;
    info.NrOfSamplePoints = n;
    return info;
}

void RunOneSecond(benchmark::State& state, T_DigitalFilter* filter)
{
    const std::vector<float>& in = Input();
    std::vector<float> out(kChunk);
    for (auto _ : state) {
        for (size_t pos = 0; pos < in.size(); pos += kChunk) {
            const int n = static_cast<int>(std::min<size_t>(kChunk, in.size() - pos));
            DSP_RunFilter(in.data() + pos, out.data(), n, filter);
            benchmark::DoNotOptimize(out.data());
        }
    }
    ReportRealTime(state);
}

}  // namespace

// Argument: the response type (0..7).
static void BM_BlackboxBandpass(benchmark::State& state)
{
    T_DigitalFilter filter{};
    if (DSP_DesignIIRFilter(1500.0, 1400.0, kRate, static_cast<int>(state.range(0)), &filter) != 1) {
        state.SkipWithError("design failed");
        return;
    }
    RunOneSecond(state, &filter);
}
BENCHMARK(BM_BlackboxBandpass)->Arg(0)->Arg(2);

static void BM_ChebyshevLowpass10(benchmark::State& state)
{
    T_DigitalFilter filter{};
    DSP_DesignChebyshev(10, 0.05, 0, 10.0, &filter);
    RunOneSecond(state, &filter);
}
BENCHMARK(BM_ChebyshevLowpass10);

// Argument: the mode (1..7); the input is real.
static void BM_ModulationBlock(benchmark::State& state)
{
    CAmFmDeModulator block;
    block.Init(static_cast<int32_t>(state.range(0)), 0, kRate, 1000.0, 3000.0, 1.0, 0.5);
    const std::vector<float>& in = Input();
    std::vector<float> out(kChunk);
    for (auto _ : state) {
        for (size_t pos = 0; pos < in.size(); pos += kChunk) {
            const T_ChunkInfo info = Chunk(static_cast<int>(std::min<size_t>(kChunk, in.size() - pos)));
            block.ProcessSamples(in.data() + pos, nullptr, out.data(), &info);
            benchmark::DoNotOptimize(out.data());
        }
    }
    ReportRealTime(state);
}
BENCHMARK(BM_ModulationBlock)->DenseRange(AMFM_MODE_AM_DEMOD, AMFM_MODE_FREQ_SHIFT);

// Argument: the taps (48 runs in the time domain; 960 and 9,600 by FFT), I/Q input.
static void BM_ChirpFilter(benchmark::State& state)
{
    TChirpFilter filter;
    if (filter.Init(kRate, 20000.0, 500.0, static_cast<double>(state.range(0)) / kRate) != 1) {
        state.SkipWithError("init failed");
        return;
    }
    filter.OutputMagnitude = 0;
    const std::vector<float>& in = Input();
    std::vector<float> re(kChunk);
    std::vector<float> im(kChunk);
    for (auto _ : state) {
        for (size_t pos = 0; pos < in.size(); pos += kChunk) {
            const size_t n = std::min<size_t>(kChunk, in.size() - pos);
            for (size_t i = 0; i < n; ++i) filter.ProcessSample(in[pos + i], in[pos + n - 1 - i], &re[i], &im[i]);
            benchmark::DoNotOptimize(re.data());
            benchmark::DoNotOptimize(im.data());
        }
    }
    ReportRealTime(state);
}
BENCHMARK(BM_ChirpFilter)->Arg(48)->Arg(960)->Arg(9600);

// The average-power blanker with the black box's default times (ramp 10 ms, pre-trigger
// 0.5 ms); the input's noise crosses the trigger now and then.
static void BM_NoiseBlanker(benchmark::State& state)
{
    CNoiseBlanker blanker;
    blanker.Init(kRate);
    blanker.SetRampTime(0.01);
    blanker.SetPreTriggerTime(0.0005);
    blanker.SetPostTriggerTime(0.001);
    blanker.SetTriggerLevel_dB(3.0);
    blanker.SetRiseTimeConst(0.1);
    const std::vector<float>& in = Input();
    std::vector<float> out(kChunk);
    for (auto _ : state) {
        for (size_t pos = 0; pos < in.size(); pos += kChunk) {
            T_ChunkInfo info = Chunk(static_cast<int>(std::min<size_t>(kChunk, in.size() - pos)));
            info.SampleValueRange = 1.0;
            blanker.ProcessSamples(in.data() + pos, out.data(), &info);
            benchmark::DoNotOptimize(out.data());
        }
    }
    ReportRealTime(state);
}
BENCHMARK(BM_NoiseBlanker);

// The delay-line blanker on one real channel in chunks of 1,024 (its ring holds 8,192), with
// a level that the input's peaks cross.
static void BM_DelayLineBlanker(benchmark::State& state)
{
    ENB_Reset();
    ENB_Params.PreTriggerTime = 0.0005;
    ENB_Params.PostTriggerTime = 0.001;
    ENB_Params.TriggerLevel = 0.38;
    constexpr int kRingChunk = 1024;
    const std::vector<float>& in = Input();
    std::vector<float> out(kRingChunk);
    for (auto _ : state) {
        for (size_t pos = 0; pos < in.size(); pos += kRingChunk) {
            const int n = static_cast<int>(std::min<size_t>(kRingChunk, in.size() - pos));
            DSP_DelayLine(ENB_MODE_REAL, kRate, in.data() + pos, out.data(), n);
            benchmark::DoNotOptimize(out.data());
        }
    }
    ReportRealTime(state);
}
BENCHMARK(BM_DelayLineBlanker);
