// Cfft and the FFT windows. The transform is FFTW's (plans from the process-wide cache); all
// tables are allocated once in the constructor, so CalcSpectrum allocates nothing.
#include "dsp/analyser_fft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "dsp/fft_plan_cache.h"
#include "util/error_history.h"

int CFFT_LimitedLength(int n)
{
    n = std::clamp(n, CFFT_MIN_LENGTH, CFFT_MAX_LENGTH);
    int power = CFFT_MIN_LENGTH;
    while (power * 2 <= n) power *= 2;
    return power;
}

namespace {

constexpr float kInputLimit = 1e10F;

// All ones for an input value within -1e10..+1e10, else 0 (also for NaN and infinity).
// Compared as bits, so the loops using it have no branch and vectorise.
uint32_t SaneMask(float v)
{
    constexpr uint32_t kLimitBits = std::bit_cast<uint32_t>(kInputLimit);
    const uint32_t magnitude = std::bit_cast<uint32_t>(v) & 0x7FFFFFFFu;
    return 0u - static_cast<uint32_t>(magnitude <= kLimitBits);
}

// Cosine-sum windows: w = sum c[m] cos(m t) with t = 2 pi i / N, up to cos(10 t).
struct CosineSum {
    int terms;
    long double c[11];
};

constexpr CosineSum kCosineSums[] = {
    /* 0 rectangle  */ {1, {1.0L}},
    /* 1 Hamming    */ {2, {0.54L, -0.46L}},
    /* 2 Hann       */ {0, {}},
    /* 3 Gauss      */ {0, {}},
    /* 4 Nuttall 4B */ {4, {0.355768L, -0.487396L, 0.144232L, -0.012604L}},
    /* 5 Flattop 5F */ {5, {0.1881L, -0.36923L, 0.28702L, -0.13077L, 0.02488L}},
    /* 6 Flattop 5M */ {5, {0.209671L, -0.407331L, 0.281225L, -0.092669L, 0.0091036L}},
    /* 7 -95 dB     */ {5, {1.0L, -1.9383379L, 1.3045202L, -0.402827L, 0.0350665L}},
    /* 8 -144 dB    */
    {7, {1.0L, -1.96760033L, 1.57983607L, -0.81123644L, 0.22583558L, -0.02773848L, 0.0009036L}},
    /* 9 -196 dB    */
    {9, {1.0L, -1.97928042L, 1.710288951L, -1.081629853L, 0.448734314L, -0.112376628L,
         0.015122992L, -0.000871252L, 0.000011896L}},
    /* 10 -248 dB   */
    {11, {1.0L, -1.985844164102L, 1.791176438506L, -1.282075284005L, 0.667777530266L,
          -0.240160796576L, 0.056656381764L, -0.008134974479L, 0.00062454465L,
          -0.000019808998L, 0.000000132974L}},
};

constexpr long double kTwoPi = 6.283185307179586476925286766559L;

// sum c[m] cos(m t), with cos(m t) by the Chebyshev recurrence from cos t (one cosine per
// point; the recurrence is exact to extended precision for the ten terms used here).
long double EvaluateCosineSum(const CosineSum& w, long double t)
{
    const long double c1 = std::cos(t);
    long double previous = 1.0L;  // cos(0 t)
    long double current = c1;     // cos(1 t)
    long double sum = w.c[0];
    for (int m = 1; m < w.terms; ++m) {
        sum += w.c[m] * current;
        const long double next = 2.0L * c1 * current - previous;
        previous = current;
        current = next;
    }
    return sum;
}

long double WindowValue(int type, int i, int n)
{
    switch (type) {
    case DSP_WINDOW_HANN: {
        if (n < 2) return 1.0L;
        return 0.5L - 0.5L * std::cos(kTwoPi * i / (n - 1));
    }
    case DSP_WINDOW_GAUSS: {
        if (n < 2) return 1.0L;
        const long double half = (n - 1) / 2.0L;
        const long double u = (i - half) / (0.4L * half);
        return std::exp(-0.5L * u * u);
    }
    default:
        if (type < 0 || type > DSP_WINDOW_FLATTOP_248DB) type = DSP_WINDOW_RECTANGLE;
        return EvaluateCosineSum(kCosineSums[type], kTwoPi * i / n);
    }
}

// The tables start on a cache line: fftwf_malloc guarantees only what FFTW's own vectors
// need (32 bytes here), and a sixty-four-byte load or store of the AVX-512 passes that
// straddles two lines costs two accesses. Any such start also has the alignment the cached
// plans were made for, so FFTW runs them on these tables unchanged.
constexpr size_t kTableAlignment = 64;

void* AllocateTable(size_t bytes)
{
    const size_t rounded = (bytes + kTableAlignment - 1) / kTableAlignment * kTableAlignment;
    return std::aligned_alloc(kTableAlignment, rounded);
}

float* AllocateFloats(size_t count)
{
    return static_cast<float*>(AllocateTable(count * sizeof(float)));
}

#if defined(__x86_64__)
// The same passes eight values at a time where the processor has AVX2, and sixteen where it
// has AVX-512 (decided once, at run time, so the program still runs on any x86-64). The
// square root's throughput bounds the magnitude pass, and the sixteen-wide one has twice the
// values per instruction. Multiplications and additions stay separate, as in the SSE form,
// so every form gives the same results.
bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

bool HasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx512f") != 0;
    return has;
}

// re and im of eight bins, in order.
__attribute__((target("avx2"))) inline void LoadBins8(const float* p, __m256* re, __m256* im)
{
    const __m256 a = _mm256_loadu_ps(p);      // bins 0..3, interleaved
    const __m256 b = _mm256_loadu_ps(p + 8);  // bins 4..7
    // Within each 128-bit half: bins 0 1 4 5 | 2 3 6 7; the 64-bit permute puts them in order.
    const __m256 r = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 i = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    *re = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(r), _MM_SHUFFLE(3, 1, 2, 0)));
    *im = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(i), _MM_SHUFFLE(3, 1, 2, 0)));
}

// |bin| of eight bins, in order.
__attribute__((target("avx2"))) inline __m256 Magnitudes8(const float* p)
{
    __m256 re;
    __m256 im;
    LoadBins8(p, &re, &im);
    return _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(re, re), _mm256_mul_ps(im, im)));
}

// Sums and products with the rounding written out: AVX-512 brings FMA, and a compiler may
// otherwise fuse a product into the following sum, which rounds once where the other forms
// round twice. The zero-masked forms (all lanes kept) because GCC 12 warns of the unmasked
// ones' undefined fill value.
constexpr int kNearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
constexpr __mmask16 kAllLanes = 0xFFFF;

__attribute__((target("avx512f"))) inline __m512 Add16(__m512 a, __m512 b)
{
    return _mm512_maskz_add_round_ps(kAllLanes, a, b, kNearest);
}

__attribute__((target("avx512f"))) inline __m512 Mul16(__m512 a, __m512 b)
{
    return _mm512_maskz_mul_round_ps(kAllLanes, a, b, kNearest);
}

__attribute__((target("avx512f"))) inline __m512 Sqrt16(__m512 a)
{
    return _mm512_maskz_sqrt_ps(kAllLanes, a);
}

// |bin| of sixteen bins, in order: one two-source permute gathers the real parts, one the
// imaginary parts.
__attribute__((target("avx512f"))) inline __m512 Magnitudes16(const float* p)
{
    const __m512i evens = _mm512_set_epi32(30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i odds = _mm512_set_epi32(31, 29, 27, 25, 23, 21, 19, 17, 15, 13, 11, 9, 7, 5, 3, 1);
    const __m512 a = _mm512_loadu_ps(p);       // bins 0..7, interleaved
    const __m512 b = _mm512_loadu_ps(p + 16);  // bins 8..15
    const __m512 re = _mm512_permutex2var_ps(a, evens, b);
    const __m512 im = _mm512_permutex2var_ps(a, odds, b);
    return Sqrt16(Add16(Mul16(re, re), Mul16(im, im)));
}

__attribute__((target("avx512f"))) int MagnitudesAvx512(const float* p, float* out, int count)
{
    int k = 0;
    for (; k + 16 <= count; k += 16) _mm512_storeu_ps(out + k, Magnitudes16(p + 2 * k));
    return k;
}

__attribute__((target("avx2"))) int MagnitudesAvx2(const float* p, float* out, int count)
{
    int k = 0;
    for (; k + 8 <= count; k += 8) _mm256_storeu_ps(out + k, Magnitudes8(p + 2 * k));
    return k;
}

__attribute__((target("avx512f"))) int AveragedMagnitudesAvx512(const float* p, float* out, float* average, int count,
                                                               float keep, float share)
{
    const __m512 keep16 = _mm512_set1_ps(keep);
    const __m512 share16 = _mm512_set1_ps(share);
    int k = 0;
    for (; k + 16 <= count; k += 16) {
        const __m512 m = Magnitudes16(p + 2 * k);
        const __m512 next = Add16(Mul16(keep16, _mm512_loadu_ps(average + k)), Mul16(m, share16));
        _mm512_storeu_ps(average + k, next);
        _mm512_storeu_ps(out + k, next);
    }
    return k;
}

__attribute__((target("avx2"))) int AveragedMagnitudesAvx2(const float* p, float* out, float* average, int count,
                                                           float keep, float share)
{
    const __m256 keep8 = _mm256_set1_ps(keep);
    const __m256 share8 = _mm256_set1_ps(share);
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256 m = Magnitudes8(p + 2 * k);
        const __m256 next = _mm256_add_ps(_mm256_mul_ps(keep8, _mm256_loadu_ps(average + k)), _mm256_mul_ps(m, share8));
        _mm256_storeu_ps(average + k, next);
        _mm256_storeu_ps(out + k, next);
    }
    return k;
}

// (input x window) x k, sixteen values at a time; returns how many it did.
__attribute__((target("avx512f"))) int WindowAvx512(const float* input, const float* window, float k, float* out, int n)
{
    const __m512 k16 = _mm512_set1_ps(k);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512 windowed = _mm512_mul_ps(_mm512_loadu_ps(input + i), _mm512_loadu_ps(window + i));
        _mm512_storeu_ps(out + i, _mm512_mul_ps(windowed, k16));
    }
    return i;
}

// The same for a window whose second half mirrors its first (window[i] == window[mirror - i]
// for i from n / 2 on), so the pass reads half the table and the working set of a large
// transform shrinks by a quarter of its input. Each block of the first half serves twice
// while it is loaded: forwards for values i..i+15 and backwards for the values at the same
// distance from the far end, instead of a second trip through the table for the second half.
// mirror is n - 1 (the block reversed is exactly the far block's) or n (the far block's
// values start one further on).
__attribute__((target("avx512f"))) void WindowMirroredAvx512(const float* input, const float* window, int mirror,
                                                              float k, float* out, int n)
{
    const __m512 k16 = _mm512_set1_ps(k);
    const __m512i reversed = _mm512_set_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const int shift = mirror - (n - 1);  // 0 or 1
    for (int i = 0; i < n / 2; i += 16) {
        const __m512 w = _mm512_loadu_ps(window + i);
        _mm512_storeu_ps(out + i, _mm512_mul_ps(_mm512_mul_ps(_mm512_loadu_ps(input + i), w), k16));
        // The far block j..j+15 with j = n - 16 - i takes window[mirror - j - 15 .. mirror - j]
        // backwards, that is window[i + shift .. i + 15 + shift].
        const int j = n - 16 - i;
        const __m512 near = shift == 0 ? w : _mm512_loadu_ps(window + i + 1);
        const __m512 far = _mm512_maskz_permutexvar_ps(kAllLanes, reversed, near);
        _mm512_storeu_ps(out + j, _mm512_mul_ps(_mm512_mul_ps(_mm512_loadu_ps(input + j), far), k16));
    }
}

__attribute__((target("avx2"))) void WindowAvx2(const float* input, const float* __restrict window, float k,
                                               float* __restrict out, int n)
{
    for (int i = 0; i < n; ++i) out[i] = input[i] * window[i] * k;
}
#endif

// Magnitudes of `count` interleaved complex values. On x86 written with SSE: the plain loop
// does not vectorise because std::sqrt may have to set errno, and this loop is a good part
// of an analyser spectrum's cost. Both forms give identical (correctly rounded) results.
void Magnitudes(const fftwf_complex* bins, float* out, int count)
{
    int k = 0;
#if defined(__x86_64__)
    if (HasAvx512()) k = MagnitudesAvx512(&bins[0][0], out, count);
    else if (HasAvx2()) k = MagnitudesAvx2(&bins[0][0], out, count);
#endif
#if defined(__SSE2__)
    const float* p = &bins[0][0];
    for (; k + 4 <= count; k += 4) {
        const __m128 a = _mm_loadu_ps(p + 2 * k);      // re0 im0 re1 im1
        const __m128 b = _mm_loadu_ps(p + 2 * k + 4);  // re2 im2 re3 im3
        const __m128 re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(out + k, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im))));
    }
#endif
    for (; k < count; ++k) out[k] = std::sqrt(bins[k][0] * bins[k][0] + bins[k][1] * bins[k][1]);
}

// The magnitudes folded into the exponential average in the same pass (the bins are read
// once, and the output written once): average = keep x average + m x share, and the output
// is the new average. share is 1 / A: a multiplication, as the divider that a division
// would share with the square root is the slowest unit of this loop (for the usual powers
// of two as A the result is the same as m / A, else within a rounding step).
void AveragedMagnitudes(const fftwf_complex* bins, float* out, float* average, int count, float keep, float share)
{
    int k = 0;
#if defined(__x86_64__)
    if (HasAvx512()) k = AveragedMagnitudesAvx512(&bins[0][0], out, average, count, keep, share);
    else if (HasAvx2()) k = AveragedMagnitudesAvx2(&bins[0][0], out, average, count, keep, share);
#endif
#if defined(__SSE2__)
    const float* p = &bins[0][0];
    const __m128 keep4 = _mm_set1_ps(keep);
    const __m128 share4 = _mm_set1_ps(share);
    for (; k + 4 <= count; k += 4) {
        const __m128 lo = _mm_loadu_ps(p + 2 * k);
        const __m128 hi = _mm_loadu_ps(p + 2 * k + 4);
        const __m128 re = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 m = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im)));
        const __m128 next = _mm_add_ps(_mm_mul_ps(keep4, _mm_loadu_ps(average + k)), _mm_mul_ps(m, share4));
        _mm_storeu_ps(average + k, next);
        _mm_storeu_ps(out + k, next);
    }
#endif
    for (; k < count; ++k) {
        const float m = std::sqrt(bins[k][0] * bins[k][0] + bins[k][1] * bins[k][1]);
        average[k] = keep * average[k] + m * share;
        out[k] = average[k];
    }
}

// n - 1 when the window is symmetric about (n - 1) / 2 (as Hann and Gauss are), n when it is
// periodic (symmetric about n / 2), as stored bit for bit; else 0. Only for lengths of whole
// sixteen-value blocks in each half.
int WindowMirror(const float* window, int n)
{
    if (n < 32 || n % 32 != 0) return 0;
    for (int mirror : {n - 1, n}) {
        bool mirrored = true;
        for (int i = n / 2; i < n && mirrored; ++i) mirrored = window[i] == window[mirror - i];
        if (mirrored) return mirror;
    }
    return 0;
}

}  // namespace

float DSP_MakeWindow(float* window, int n, int windowType)
{
    if (window == nullptr || n < 1) return 0.0F;
    long double sum = 0.0L;
    for (int i = 0; i < n; ++i) {
        window[i] = static_cast<float>(WindowValue(windowType, i, n));
        sum += window[i];
    }
    return static_cast<float>(sum / n);
}

Cfft::Cfft(int n, bool complexInput, bool complexOutput, int windowType, int averagingBuffers)
    : ComplexInput(complexInput), ComplexOutput(complexOutput), FftLength(CFFT_LimitedLength(n)),
      WindowType(windowType)
{
    const auto length = static_cast<size_t>(FftLength);
    const int buffers = std::clamp(averagingBuffers, 1, 2);
    FftInput = AllocateFloats(complexInput ? 2 * length : length);
    FftOutput = static_cast<fftwf_complex*>(
        AllocateTable((complexInput ? length : length / 2 + 1) * sizeof(fftwf_complex)));
    Window = AllocateFloats(length);
    for (int b = 0; b < buffers; ++b) {
        AverageBuffers[b] = AllocateFloats(length);
        if (AverageBuffers[b] != nullptr) std::fill(AverageBuffers[b], AverageBuffers[b] + length, 0.0F);
    }
    CurrentAverage = AverageBuffers[0];
    if (Window != nullptr) {
        WindowGain = DSP_MakeWindow(Window, FftLength, windowType);
        Mirror = WindowMirror(Window, FftLength);
    }
    while ((1 << Log2Length) < FftLength) ++Log2Length;
    // The tables start on a cache line, so they have the alignment the cached plans need.
    // Made here, off the sound thread; CalcSpectrum only looks the plan up again, so it takes
    // the measured plan as soon as the planner thread has swapped it in.
    Plan = FFTPLAN_GetFloatPlan(PlanKind(), Log2Length);
}

Cfft::~Cfft()
{
    std::free(FftInput);
    std::free(FftOutput);
    std::free(Window);
    std::free(AverageBuffers[0]);
    std::free(AverageBuffers[1]);
}

bool Cfft::IsValid() const
{
    return FftInput != nullptr && FftOutput != nullptr && Window != nullptr &&
           AverageBuffers[0] != nullptr && Plan != nullptr;
}

bool Cfft::CalcSpectrum(const float* input, int averages, int averagingBufferIndex, float scale,
                        float* output, int outputCount)
{
    if (!IsValid()) return false;
    IsAveraging = false;
    CurrentAverage = AverageBuffers[0];
    if (averages > 1 && (averagingBufferIndex == 0 || averagingBufferIndex == 1) &&
        AverageBuffers[averagingBufferIndex] != nullptr) {
        CurrentAverage = AverageBuffers[averagingBufferIndex];
        IsAveraging = true;
    }
    AverageCount = averages;
    if (input == nullptr || output == nullptr) return true;

    // An atomic load when the plan exists; the plan handed out is never destroyed.
    if (fftwf_plan latest = FFTPLAN_GetFloatPlan(PlanKind(), Log2Length)) Plan = latest;
    const float denominator = static_cast<float>(FftLength) * WindowGain;
    const float k = denominator > 0.0F ? 2.0F * scale / denominator : 0.0F;
    if (ComplexInput) {
        PrepareComplexInput(input, k);
        fftwf_execute_dft(Plan, reinterpret_cast<fftwf_complex*>(FftInput), FftOutput);
        DeliverComplexInput(output, outputCount);
    } else {
        PrepareRealInput(input, k);
        fftwf_execute_dft_r2c(Plan, FftInput, FftOutput);
        DeliverRealInput(output, outputCount);
    }
    return true;
}

void Cfft::PrepareComplexInput(const float* input, float k)
{
    const int n = FftLength;
    float* in = FftInput;
    const float* window = Window;
    uint32_t insane = 0;
    for (int i = 0; i < n; ++i) {
        const float w = window[i] * k;
        const uint32_t keepRe = SaneMask(input[2 * i]);
        const uint32_t keepIm = SaneMask(input[2 * i + 1]);
        in[2 * i] = std::bit_cast<float>(std::bit_cast<uint32_t>(input[2 * i] * w) & keepRe);
        in[2 * i + 1] = std::bit_cast<float>(std::bit_cast<uint32_t>(input[2 * i + 1] * w) & keepIm);
        insane |= ~(keepRe & keepIm);
    }
    if (insane != 0) DEBUG_BreakHook();
}

void Cfft::PrepareRealInput(const float* input, float k)
{
    const int n = FftLength;
    float* __restrict in = FftInput;
    const float* __restrict window = Window;
    int i = 0;
#if defined(__x86_64__)
    if (HasAvx512()) {
        if (Mirror != 0) {
            WindowMirroredAvx512(input, window, Mirror, k, in, n);
            return;
        }
        i = WindowAvx512(input, window, k, in, n);
    } else if (HasAvx2()) {
        WindowAvx2(input, window, k, in, n);
        return;
    }
#endif
    for (; i < n; ++i) in[i] = input[i] * window[i] * k;
}

void Cfft::DeliverMagnitudes(const fftwf_complex* bins, float* output, int count, int outputOffset)
{
    if (!IsAveraging) {
        Magnitudes(bins, output + outputOffset, count);
        return;
    }
    const float share = 1.0F / static_cast<float>(AverageCount);
    AveragedMagnitudes(bins, output + outputOffset, CurrentAverage + outputOffset, count, 1.0F - share, share);
}

// Complex input: entry s is bin (s - d) mod N with d = n / 2, so 0 Hz lands at entry d and
// the lowest negative frequency comes first: entries 0..d-1 are bins N-d..N-1, entries
// d..n-1 are bins 0..n-d-1.
void Cfft::DeliverComplexInput(float* output, int outputCount)
{
    const int n = std::min(FftLength, outputCount);
    if (n <= 0) return;
    const int d = n / 2;
    const fftwf_complex* negative = FftOutput + (FftLength - d);
    if (ComplexOutput) {
        std::memcpy(output, negative, static_cast<size_t>(d) * sizeof(fftwf_complex));
        std::memcpy(output + 2 * d, FftOutput, static_cast<size_t>(n - d) * sizeof(fftwf_complex));
        return;
    }
    DeliverMagnitudes(negative, output, d, 0);
    DeliverMagnitudes(FftOutput, output, n - d, d);
}

// Real input: bins 0..N/2-1. Complex output keeps the layout callers expect (the imaginary
// parts with the opposite sign); bin 0 is the DC value alone, its imaginary part 0.
void Cfft::DeliverRealInput(float* output, int outputCount)
{
    const int bins = std::min(FftLength / 2, outputCount);
    if (bins <= 0) return;
    if (ComplexOutput) {
        output[0] = FftOutput[0][0];
        output[1] = 0.0F;
        for (int k = 1; k < bins; ++k) {
            output[2 * k] = FftOutput[k][0];
            output[2 * k + 1] = -FftOutput[k][1];
        }
        return;
    }
    DeliverMagnitudes(FftOutput, output, bins, 0);
}
