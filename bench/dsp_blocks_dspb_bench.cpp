// Speed of the counter, the Goertzel filter bank, the phase and amplitude meter, the periodic
// pattern remover and the hum filter at 48 kS/s. "x_realtime" is the seconds of audio handled
// per second of processing: the counter, the pattern remover and the hum filter of 8 stages
// must reach at least 50, a CW meter of 4096 filters at least 2. The Goertzel
// rows also give "vs_fftw": the bank's time per block over the time of one FFTW real transform
// of the same block length (the same resolution), so below 1 the bank is the cheaper way.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "dsp/chunk_info.h"
#include "dsp/frequency_counter.h"
#include "dsp/goertzel_bank.h"
#include "dsp/hum_filter.h"
#include "dsp/periodic_pattern_remover.h"
#include "dsp/phase_ampl_meter.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kChunk = 4096;

std::vector<float> Tone(double frequency, int n)
{
    std::vector<float> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        values[static_cast<size_t>(i)] =
            static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * frequency * i / kRate));
    }
    return values;
}

T_ChunkInfo Chunk()
{
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.PrecSamplingRate = kRate;
    ci.NrOfSamplePoints = kChunk;
    return ci;
}

void ReportRealTime(benchmark::State& state, int samplesPerIteration)
{
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * samplesPerIteration / kRate, benchmark::Counter::kIsRate);
}

}  // namespace

// The counter on both channels, 1 kHz and 1.5 kHz, 10 ms gate.
static void BM_CounterTwoChannels(benchmark::State& state)
{
    auto counter = std::make_unique<T_CounterTimer>();
    COUNTER_Init(counter.get(), COUNTER_MODE_FREQUENCY, 0, 0.0, 10.0, 10.0, 0.0, 1);
    const std::vector<float> a = Tone(1000.0, kChunk);
    const std::vector<float> b = Tone(1500.0, kChunk);
    T_ChunkInfo ci = Chunk();
    ci.SampleValueRange = 1.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(COUNTER_ProcessSamples(counter.get(), a.data(), b.data(), &ci));
    }
    benchmark::DoNotOptimize(COUNTER_GetFrequency(counter.get(), 0));
    ReportRealTime(state, kChunk);
}
BENCHMARK(BM_CounterTwoChannels);

namespace {

// Seconds per FFTW real transform of n points, from a few hundred runs.
double FftwSecondsPerBlock(int n)
{
    float* in = fftwf_alloc_real(static_cast<size_t>(n));
    fftwf_complex* out = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
    const std::vector<float> tone = Tone(1234.0, n);
    std::copy(tone.begin(), tone.end(), in);
    constexpr int kRuns = 300;
    fftwf_execute(plan);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRuns; ++i) fftwf_execute(plan);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
    return elapsed.count() / kRuns;
}

}  // namespace

// One block of 4800 samples (10 Hz resolution) through a bank of range(0) filters.
static void BM_GoertzelBank(benchmark::State& state)
{
    constexpr int kBlock = 4800;
    const int filters = static_cast<int>(state.range(0));
    auto bank = std::make_unique<CGoertzel>();
    bank->Init(kBlock, filters, 0, kRate, 100.0, 10.0);
    const std::vector<float> x = Tone(1000.0, kBlock);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bank->ProcessSamples(x.data(), nullptr, kBlock, nullptr, nullptr));
    }
    ReportRealTime(state, kBlock);
    const double fftw = FftwSecondsPerBlock(kBlock);
    state.counters["vs_fftw"] = benchmark::Counter(
        fftw * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GoertzelBank)->Arg(10)->Arg(100)->Arg(4096);

// A CW meter with 10 s blocks (0.1 Hz bins) over 409.6 Hz: 4096 filters.
static void BM_PhaseAmplMeterCw4096(benchmark::State& state)
{
    auto meter = std::make_unique<T_PhaseAmplMeter>();
    PAM_Init(meter.get(), PAM_MODE_CW, kRate, 1000.0, 409.6, 10.0, 1);
    const std::vector<float> x = Tone(1000.0, kChunk);
    T_ChunkInfo ci = Chunk();
    for (auto _ : state) {
        PAM_ProcessSamples(meter.get(), x.data(), nullptr, &ci);
        ci.TotalSampleCounter += kChunk;
    }
    state.counters["filters"] = meter->Bank.GetNumFilters();
    ReportRealTime(state, kChunk);
}
BENCHMARK(BM_PhaseAmplMeterCw4096);

// An MSK meter at 200 bit/s with 10 s blocks: down-mixer, decimator, squaring and FFT.
static void BM_PhaseAmplMeterMsk(benchmark::State& state)
{
    auto meter = std::make_unique<T_PhaseAmplMeter>();
    PAM_Init(meter.get(), PAM_MODE_MSK, kRate, 1000.0, 200.0, 10.0, 1);
    const std::vector<float> x = Tone(1050.0, kChunk);
    T_ChunkInfo ci = Chunk();
    for (auto _ : state) {
        PAM_ProcessSamples(meter.get(), x.data(), nullptr, &ci);
    }
    ReportRealTime(state, kChunk);
}
BENCHMARK(BM_PhaseAmplMeterMsk);

// The pulse remover of a one-second period at 48 kS/s (768,000 bins), learning and subtracting
// chunk after chunk along running time.
static void BM_PeriodicPatternRemover(benchmark::State& state)
{
    auto remover = std::make_unique<T_PeriodicPatternRemover>();
    PPRMV_Init(remover.get(), kRate, 1.0);
    std::vector<float> x = Tone(1000.0, kChunk);
    T_ChunkInfo ci = Chunk();
    ci.ValidityFlags = CHUNK_INFO_NO_RATE_CALIBRATOR;
    ci.UnixTime = 1.7e9L;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PPRMV_ProcessSamples(remover.get(), x.data(), &ci));
        ci.UnixTime += kChunk / kRate;
    }
    PPRMV_Delete(remover.get());
    ReportRealTime(state, kChunk);
}
BENCHMARK(BM_PeriodicPatternRemover);

// The hum filter of a black box with 8 stages at 50 Hz, tracking with version 1.1 and 1.2.
static void BM_HumFilter8Stages(benchmark::State& state)
{
    auto filter = std::make_unique<CHumFilter>();
    filter->Init(kRate, static_cast<int>(state.range(0)), 8, 0.5, 5.0, 0.01, 0.02);
    const std::vector<float> x = Tone(50.2, kChunk);
    std::vector<float> out(kChunk);
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter->ProcessSamples(x.data(), out.data(), kChunk));
    }
    ReportRealTime(state, kChunk);
}
BENCHMARK(BM_HumFilter8Stages)->Arg(HUMFILT_TRACKING_V11)->Arg(HUMFILT_TRACKING_V12);
