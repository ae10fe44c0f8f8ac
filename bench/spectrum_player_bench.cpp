// The spectrum player's synthesis: one frame (a buffered spectrum turned back into half an
// inverse FFT of 16,384 points and overlap-added into the output ring) should cost at most
// twice one DSP_InverseRealFFT of that length, timed in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "display/spectrum_buffer.h"
#include "display/spectrum_player.h"
#include "dsp/fft_wrappers.h"
#include "dsp/spectrum_record.h"

namespace {

constexpr int32_t kFftLength = 16384;  // M at speed 1
constexpr int32_t kBins = kFftLength / 2;
constexpr double kRate = 48000.0;
constexpr int kLines = 64;

// Bins of a noisy spectrum with a few tones, as pairs.
std::vector<float> SpectrumPairs(uint32_t seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 1e-4f);
    std::vector<float> pairs(2 * kBins);
    for (float& v : pairs) v = noise(random);
    for (int32_t bin : {341, 1200, 4000}) pairs[2 * bin] += 0.25f;
    return pairs;
}

}  // namespace

// The baseline: one inverse real FFT of M points. Its input (bins 0..M/2) is put back before
// each transform, which works in place; the player fills its arrays for each frame too.
static void BM_InverseRealFft(benchmark::State& state)
{
    const std::vector<float> pairs = SpectrumPairs(1);
    std::vector<float> re(kFftLength), im(kFftLength);
    for (auto _ : state) {
        for (int32_t k = 0; k < kBins; ++k) {
            re[k] = pairs[2 * k];
            im[k] = pairs[2 * k + 1];
        }
        re[kBins] = im[kBins] = 0.0f;
        DSP_InverseRealFFT(kFftLength, re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
    }
    state.SetItemsProcessed(state.iterations());  // transforms
}
BENCHMARK(BM_InverseRealFft);

// The player looping over a buffer of 64 complex spectra: each round synthesises what fits
// into its ring (a few frames); the sound thread's read-out that makes room again is not timed.
static void BM_SynthesisPerFrame(benchmark::State& state)
{
    CSpectrumBuffer buffer;
    if (!buffer.Init(64u << 20, nullptr, SPECTRUM_TYPE_COMPLEX, kBins, 0, false)) {
        state.SkipWithError("no spectrum buffer");
        return;
    }
    for (int line = 0; line < kLines; ++line) {
        const std::vector<float> pairs = SpectrumPairs(static_cast<uint32_t>(line + 2));
        T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_COMPLEX, 2, kBins);
        std::copy(pairs.begin(), pairs.end(), SpectrumFloats(s));
        s->dblBinWidth_Hz = kRate / kFftLength;
        s->dblUnixTime = 1.7e9 + line * (kBins / kRate);
        buffer.AppendSpectrum(s);
        DeleteSpectrum(&s);
    }
    CSpectrumPlayer player;
    player.SetSpectrumBuffer(&buffer);
    player.SetOutputSampleRate(kRate);
    player.SetSpectrumLength(kFftLength);
    player.SetSpeed(1.0);
    player.SetEndMode(1);  // loops: it never runs out of spectra
    player.SetTimeRange(1.7e9, 1.7e9 + (kLines - 1) * (kBins / kRate));  // first to last line
    if (!player.Start() || player.GetFftLength() != kFftLength) {
        state.SkipWithError("the player did not start at M 16384");
        return;
    }
    std::vector<float> sink(4096);
    int64_t frames = 0;
    for (auto _ : state) {
        const int32_t before = player.GetBufferedSamples();
        player.ProcessSpectra();
        const int32_t after = player.GetBufferedSamples();
        frames += (after - before) / kBins;
        state.PauseTiming();
        for (int32_t left = after; left > 0; left -= static_cast<int32_t>(sink.size())) {
            player.ReadAudio(static_cast<int>(sink.size()), 1, sink.data(), nullptr, false);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(frames);
    state.counters["frames_per_round"] =
        benchmark::Counter(static_cast<double>(frames) / std::max<int64_t>(1, state.iterations()));
    player.FreeBuffers();
}
BENCHMARK(BM_SynthesisPerFrame);
