// Speed of the analysers' FFT: Cfft::CalcSpectrum of 65,536 real points (window, scale,
// transform, magnitudes) against a bare FFTW real transform of the same size planned the
// same way. Target: CalcSpectrum at most 1.3 times the bare transform. Also the analyser FFT
// with its measured plan (the planner thread running, as in the program) against a bare
// FFTW_PATIENT plan, the best FFTW finds; and at 4,096 to 65,536 points (262,144 too when
// TELVORO_FFT_BENCH_LARGEST=262144 is set: FFTW takes over half a minute to plan that size
// patiently, more than a whole run of the rest) the analyser FFT once the planner has upgraded
// its plan against a bare FFTW_PATIENT plan of the same size.
// Target: at most 1.1 times the bare patient plan (averaging over 4 spectra, as the analyser
// usually runs). A benchmark whose plan the planner did not measure or upgrade is skipped with
// that reason rather than timing the plan it had before.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "dsp/analyser_fft.h"
#include "dsp/fft_plan_cache.h"

namespace {

constexpr int kSize = 65536;

std::vector<float> Signal(int n, int values)
{
    std::vector<float> x(static_cast<size_t>(n) * values);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(0.5 * std::sin(0.01 * i) + 1e-3 * ((i * 7919) % 101));
    return x;
}

// The argument: FFTW's planner flags (planned once, before the timing).
void BM_BareFftwReal(benchmark::State& state)
{
    const int n = kSize;
    float* in = fftwf_alloc_real(n);
    fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, static_cast<unsigned>(state.range(0)));
    const auto x = Signal(n, 1);
    for (auto _ : state) {
        std::copy(x.begin(), x.end(), in);  // the transform destroys nothing, but keep inputs equal
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_BareFftwReal)->Arg(FFTW_ESTIMATE)->Unit(benchmark::kMicrosecond);

void BM_CalcSpectrumReal(benchmark::State& state)
{
    const int n = kSize;
    Cfft fft(n, false, false, DSP_WINDOW_HANN, 2);
    auto x = Signal(n, 1);
    std::vector<float> out(n / 2);
    const int averages = static_cast<int>(state.range(0));
    for (auto _ : state) {
        fft.CalcSpectrum(x.data(), averages, 0, 1.0F, out.data(), n / 2);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CalcSpectrumReal)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_BareFftwComplex(benchmark::State& state)
{
    const int n = kSize;
    fftwf_complex* in = fftwf_alloc_complex(n);
    fftwf_complex* out = fftwf_alloc_complex(n);
    const fftwf_plan plan = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    const auto x = Signal(n, 2);
    for (auto _ : state) {
        std::copy(x.begin(), x.end(), reinterpret_cast<float*>(in));
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_BareFftwComplex)->Unit(benchmark::kMicrosecond);

void BM_CalcSpectrumComplex(benchmark::State& state)
{
    const int n = kSize;
    Cfft fft(n, true, false, DSP_WINDOW_HANN, 1);
    auto x = Signal(n, 2);
    std::vector<float> out(n);
    for (auto _ : state) {
        fft.CalcSpectrum(x.data(), 1, 0, 1.0F, out.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CalcSpectrumComplex)->Unit(benchmark::kMicrosecond);

// The planner's measuring child runs at the lowest priority, and FFTW's limits are wall-clock
// time: on a busy machine a limit runs out before the child had the processor for long, and
// the plan then stays as it was. The benchmarks time the plans they name, so the planner
// measures here without limits.
void MeasureWithoutTimeLimits()
{
    FFTPLAN_SetTimeLimits(FFTW_NO_TIMELIMIT, FFTW_NO_TIMELIMIT);
}

// The analyser FFT once the planner thread has swapped in its measured plan.
void BM_CalcSpectrumRealMeasured(benchmark::State& state)
{
    const int n = kSize;
    Cfft fft(n, false, false, DSP_WINDOW_HANN, 2);
    MeasureWithoutTimeLimits();
    FFTPLAN_StartMeasuring();
    FFTPLAN_WaitUntilMeasured();
    if (!FFTPLAN_IsFloatPlanMeasured(T_FftPlanKind::Real, 16)) {
        FFTPLAN_StopMeasuring();
        state.SkipWithError("the planner did not measure the 65,536-point plan");
        return;
    }
    auto x = Signal(n, 1);
    std::vector<float> out(n / 2);
    for (auto _ : state) {
        fft.CalcSpectrum(x.data(), 1, 0, 1.0F, out.data(), n / 2);
        benchmark::DoNotOptimize(out.data());
    }
    FFTPLAN_StopMeasuring();
}

// Registered in this order: the estimated runs above first, then the measured plan, and the
// patient plan last, so that its wisdom (which FFTW would take for a measured plan too) does
// not flatter the measured one.
BENCHMARK(BM_CalcSpectrumRealMeasured)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareFftwReal)->Arg(FFTW_PATIENT)->Unit(benchmark::kMicrosecond);

// An earlier benchmark of the run measured the 65,536-point plan while no upgrades were asked
// for, which leaves that plan done for good, never upgraded. The upgraded benchmarks start from
// an empty table, so that each plan goes the program's way: estimated, measured, upgraded.
void ForgetEarlierPlans()
{
    FFTPLAN_ForgetPlans();
}

// The planner thread upgrades every plan made so far to FFTW_PATIENT, as it does in the
// program. False (the benchmark skipped) when the plan of n points was not upgraded: its
// figure would be the measured plan's.
bool UpgradeEveryPlan(benchmark::State& state, int n)
{
    MeasureWithoutTimeLimits();
    FFTPLAN_SetUpgradeFlags(FFTW_PATIENT);
    FFTPLAN_StartMeasuring();
    FFTPLAN_WaitUntilUpgraded();
    FFTPLAN_StopMeasuring();
    if (FFTPLAN_IsFloatPlanUpgraded(T_FftPlanKind::Real, FFTPLAN_Log2OfPowerOfTwo(n))) return true;
    state.SkipWithError("the planner did not upgrade the plan of this size");
    return false;
}

// The argument: the FFT size. The planner upgrades the plan to FFTW_PATIENT, as it does in
// the program, before the timing.
void BM_CalcSpectrumRealUpgraded(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    ForgetEarlierPlans();
    Cfft fft(n, false, false, DSP_WINDOW_HANN, 2);
    if (!UpgradeEveryPlan(state, n)) return;
    auto x = Signal(n, 1);
    std::vector<float> out(static_cast<size_t>(n) / 2);
    for (auto _ : state) {
        fft.CalcSpectrum(x.data(), 4, 0, 1.0F, out.data(), n / 2);
        benchmark::DoNotOptimize(out.data());
    }
}

// The bare r2c transform of the same size with FFTW_PATIENT (from the wisdom the planner
// gathered when it ran before, else planned here).
void BM_BarePatientReal(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    float* in = fftwf_alloc_real(static_cast<size_t>(n));
    fftwf_complex* out = fftwf_alloc_complex(static_cast<size_t>(n) / 2 + 1);
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_PATIENT);
    const auto x = Signal(n, 1);
    for (auto _ : state) {
        std::copy(x.begin(), x.end(), in);
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

// The sizes of the patient comparisons: 4,096 to 65,536 points, and 262,144 when asked for.
void PatientSizes(benchmark::internal::Benchmark* b)
{
    for (const int n : {4096, 16384, 65536}) b->Arg(n);
    const char* largest = std::getenv("TELVORO_FFT_BENCH_LARGEST");
    if (largest != nullptr && std::atoi(largest) >= 262144) b->Arg(262144);
}

BENCHMARK(BM_CalcSpectrumRealUpgraded)->Apply(PatientSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarePatientReal)->Apply(PatientSizes)->Unit(benchmark::kMicrosecond);

// The two above in turns within one benchmark: on a shared machine the load changes from one
// benchmark to the next by more than the margin asked for, so the counter `ratio` (the
// analyser FFT's time over the bare patient plan's, both summed over the same stretch of
// time, as the thread's processor time so that time spent preempted counts for neither) is
// the figure to compare with the target. The bare plan comes from the wisdom of the
// upgrade, so both run the same FFTW algorithm; the analyser adds its window, scale,
// magnitudes and the average over 4 spectra.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_AnalyserAgainstPatientInTurns(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    ForgetEarlierPlans();
    Cfft fft(n, false, false, DSP_WINDOW_HANN, 2);
    if (!UpgradeEveryPlan(state, n)) return;
    float* in = fftwf_alloc_real(static_cast<size_t>(n));
    fftwf_complex* bins = fftwf_alloc_complex(static_cast<size_t>(n) / 2 + 1);
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, bins, FFTW_PATIENT);
    const auto x = Signal(n, 1);
    std::vector<float> out(static_cast<size_t>(n) / 2);
    constexpr int kCallsPerTurn = 8;
    double ours = 0.0, bare = 0.0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        for (int i = 0; i < kCallsPerTurn; ++i) {
            fft.CalcSpectrum(x.data(), 4, 0, 1.0F, out.data(), n / 2);
            benchmark::DoNotOptimize(out.data());
        }
        const double t1 = ThreadSeconds();
        for (int i = 0; i < kCallsPerTurn; ++i) {
            std::copy(x.begin(), x.end(), in);
            fftwf_execute(plan);
            benchmark::DoNotOptimize(bins);
        }
        const double t2 = ThreadSeconds();
        ours += t1 - t0;
        bare += t2 - t1;
    }
    const double calls = static_cast<double>(state.iterations()) * kCallsPerTurn;
    state.counters["ours_us"] = 1e6 * ours / calls;
    state.counters["bare_us"] = 1e6 * bare / calls;
    state.counters["ratio"] = bare > 0.0 ? ours / bare : 0.0;
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(bins);
}
BENCHMARK(BM_AnalyserAgainstPatientInTurns)->Apply(PatientSizes)->Unit(benchmark::kMicrosecond);

}  // namespace
