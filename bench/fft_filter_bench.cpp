// Speed of the FFT filter: 48 kS/s stereo (two filters) at N = 4,096 and 16,384, plain and with
// the automatic notch and the denoiser, in seconds of audio per second ("x_realtime"); and a
// bare FFTW overlap-add convolution of the same length (real transforms, hop N/2) as the
// yardstick the filter is held to (at most twice its time). Both run measured plans: the
// filter's from the planner thread, as in the program, the yardstick's planned here.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

#include "dsp/fft_filter.h"
#include "dsp/fft_plan_cache.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kChunk = 16384;  // a whole number of hops of both sizes

std::vector<float> Noise(int n)
{
    std::vector<float> v(n);
    uint32_t x = 12345;
    for (float& s : v) {
        x = x * 1664525u + 1013904223u;
        s = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
    }
    return v;
}

void BM_FftFilterStereo(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const uint32_t options = state.range(1) != 0 ? (FFTF_OPT_AUTO_NOTCH | FFTF_OPT_DENOISER) : 0u;
    CFftFilter filters[2];
    std::vector<float> curve(n / 2 + 1, 0.0f);
    for (int i = n / 16; i < n / 4; ++i) curve[i] = 1.0f;
    for (CFftFilter& f : filters) {
        f.SetSampleRate(kRate);
        f.SetOptions(options);
        f.SetResponse(curve.data(), n / 2 + 1);
    }
    FFTPLAN_StartMeasuring();
    FFTPLAN_WaitUntilMeasured();
    const std::vector<float> input = Noise(kChunk);
    std::vector<float> out(kChunk);
    int64_t counter = 0;
    for (auto _ : state) {
        for (CFftFilter& f : filters) {
            T_ChunkInfo ci;
            ChunkInfo_Init(&ci);
            ci.NrOfSamplePoints = kChunk;
            ci.PrecSamplingRate = kRate;
            ci.TotalSampleCounter = counter;
            f.ProcessSamples(input.data(), nullptr, out.data(), nullptr, &ci);
        }
        counter += kChunk;
        benchmark::DoNotOptimize(out.data());
    }
    FFTPLAN_StopMeasuring();
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kChunk / kRate,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FftFilterStereo)->Args({4096, 0})->Args({16384, 0})->Args({4096, 1})->Args({16384, 1});

// The same work done with bare FFTW: windowed blocks of N with hop N/2, real forward
// transform, multiplication by the response, real inverse transform, overlap-add.
void BM_BareFftwOverlapAddStereo(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int h = n / 2;
    float* block = fftwf_alloc_real(n);
    fftwf_complex* spectrum = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, block, spectrum, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(n, spectrum, block, FFTW_MEASURE);
    std::vector<float> window(n), curve(n / 2 + 1, 0.0f);
    for (int j = 0; j < n; ++j) window[j] = static_cast<float>(std::pow(std::sin(M_PI * j / n), 2));
    for (int i = n / 16; i < n / 4; ++i) curve[i] = 1.0f / n;
    struct Channel {
        std::vector<float> previous, tail, pending;
    } channels[2];
    for (Channel& c : channels) {
        c.previous.assign(h, 0.0f);
        c.tail.assign(h, 0.0f);
    }
    const std::vector<float> input = Noise(kChunk);
    std::vector<float> out(kChunk);
    for (auto _ : state) {
        for (Channel& c : channels) {
            int produced = 0;
            for (int start = 0; start + h <= kChunk; start += h) {
                for (int j = 0; j < h; ++j) {
                    block[j] = c.previous[j] * window[j];
                    block[j + h] = input[start + j] * window[j + h];
                    c.previous[j] = input[start + j];
                }
                fftwf_execute(forward);
                for (int k = 0; k <= n / 2; ++k) {
                    spectrum[k][0] *= curve[k];
                    spectrum[k][1] *= curve[k];
                }
                fftwf_execute(inverse);
                for (int j = 0; j < h; ++j) {
                    out[produced + j] = block[j] + c.tail[j];
                    c.tail[j] = block[j + h];
                }
                produced += h;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(block);
    fftwf_free(spectrum);
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kChunk / kRate,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareFftwOverlapAddStereo)->Arg(4096)->Arg(16384);

}  // namespace
