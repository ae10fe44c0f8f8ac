// Speed of converting spectra of linear amplitudes into decibels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "util/units.h"

namespace {

constexpr int32_t kCount = 64 * 1024;

std::vector<float> MakeAmplitudes()
{
    // Spectrum-like levels spread over 160 dB, with a few zeros.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> exponent(-8.0f, 0.0f);
    std::vector<float> values(kCount);
    for (auto& v : values) v = std::pow(10.0f, exponent(random));
    for (int32_t i = 0; i < kCount; i += 997) values[i] = 0.0f;
    return values;
}

void BM_ConvertAmplitudeArray(benchmark::State& state)
{
    const auto code = static_cast<int32_t>(state.range(0));
    const std::vector<float> source = MakeAmplitudes();
    std::vector<float> destination(kCount);
    for (auto _ : state) {
        UTL_ConvertAmplitudeArray(code, kCount, source.data(), destination.data());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// Code 9: dB relative to full scale; code 8: dB with the voltage factor.
BENCHMARK(BM_ConvertAmplitudeArray)->Arg(9)->Arg(8);

}  // namespace
