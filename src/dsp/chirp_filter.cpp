// The chirp filter: reference generation, the direct correlation for short references and
// the overlap-save correlation (input spectrum times the conjugate reference spectrum) for
// long ones.
#include "dsp/chirp_filter.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <thread>

#include "dsp/fft_wrappers.h"
#include "util/memory.h"

namespace {

// count values of T from the tracked allocator, zeroed; null when the byte count
// does not fit its 32-bit sizes or the heap refuses.
template <typename T>
T* NewZeroed(const char* tag, int64_t count)
{
    const int64_t bytes = count * static_cast<int64_t>(sizeof(T));
    if (count <= 0 || bytes > std::numeric_limits<int32_t>::max()) return nullptr;
    auto* p = static_cast<T*>(UTL_NamedMalloc(tag, static_cast<int32_t>(bytes)));
    if (p != nullptr) std::memset(static_cast<void*>(p), 0, static_cast<size_t>(bytes));
    return p;
}

template <typename T>
void Release(T*& p)
{
    UTL_free(p);
    p = nullptr;
}

}  // namespace

TChirpFilter::TChirpFilter()
    : OutputMagnitude(1), tdWriteIndex_(0), ready_(0), busy_(0), fftMode_(0), coeffs_(nullptr),
      numTaps_(0), delayLine_(nullptr), fftSize_(0), blockOffset_(0), fftWriteIndex_(0),
      fftReadIndex_(0), overlap_(nullptr), overlapCount_(0), refRe_(nullptr), refIm_(nullptr),
      inRe_(nullptr), inIm_(nullptr), outRe_(nullptr), outIm_(nullptr)
{
}

TChirpFilter::~TChirpFilter()
{
    FreeBuffers();
}

void TChirpFilter::FreeBuffers()
{
    ready_.store(0);
    // The sound thread marks itself busy before it looks at the ready flag, so once it is
    // seen idle here it cannot be using the buffers any more.
    while (busy_.load() != 0) std::this_thread::yield();
    Release(coeffs_);
    Release(delayLine_);
    Release(overlap_);
    Release(refRe_);
    Release(refIm_);
    Release(inRe_);
    Release(inIm_);
    Release(outRe_);
    Release(outIm_);
    numTaps_ = 0;
    fftMode_ = 0;
    fftSize_ = 0;
    overlapCount_ = 0;
}

bool TChirpFilter::AllocCoeffs(int32_t n)
{
    Release(coeffs_);
    Release(delayLine_);
    numTaps_ = 0;
    coeffs_ = NewZeroed<T_ComplexFloat>("ChirpFC", n);
    if (coeffs_ == nullptr) return false;
    delayLine_ = NewZeroed<float>("ChirpFQ", n);
    if (delayLine_ == nullptr) return false;
    numTaps_ = n;
    return true;
}

void TChirpFilter::NormalizeCoeffs()
{
    double sum = 0.0;
    for (int32_t i = 0; i < numTaps_; ++i) sum += std::hypot(coeffs_[i].re, coeffs_[i].im);
    if (!(sum > 0.0)) return;
    const double factor = 1.0 / std::sqrt(sum);
    for (int32_t i = 0; i < numTaps_; ++i) {
        coeffs_[i].re = static_cast<float>(coeffs_[i].re * factor);
        coeffs_[i].im = static_cast<float>(coeffs_[i].im * factor);
    }
}

bool TChirpFilter::Prepare()
{
    const int32_t n = numTaps_;
    std::memset(delayLine_, 0, static_cast<size_t>(n) * sizeof(float));
    tdWriteIndex_ = 0;
    fftMode_ = 0;
    if (n <= CHIRP_MAX_TIME_DOMAIN_TAPS) return true;

    int64_t size = CHIRP_MIN_FFT_SIZE;
    while (size < 2 * static_cast<int64_t>(n)) size *= 2;
    if (size > (int64_t{1} << 30)) return false;
    const auto N = static_cast<int32_t>(size);
    fftSize_ = N;
    blockOffset_ = N - n + 1;
    fftWriteIndex_ = 0;
    fftReadIndex_ = 0;
    refRe_ = NewZeroed<float>("ChirpFR", N);
    refIm_ = NewZeroed<float>("ChirpFI", N);
    inRe_ = NewZeroed<float>("ChirpSR", N);
    inIm_ = NewZeroed<float>("ChirpSI", N);
    outRe_ = NewZeroed<float>("ChirpIR", N);
    outIm_ = NewZeroed<float>("ChirpII", N);
    overlap_ = NewZeroed<T_ComplexFloat>("ChirpOL", n - 1);
    if (refRe_ == nullptr || refIm_ == nullptr || inRe_ == nullptr || inIm_ == nullptr || outRe_ == nullptr ||
        outIm_ == nullptr || overlap_ == nullptr) {
        return false;
    }
    overlapCount_ = n - 1;
    for (int32_t i = 0; i < n; ++i) {
        refRe_[i] = coeffs_[i].re;
        refIm_[i] = coeffs_[i].im;
    }
    // Also makes the transform's plan now, on the configuring thread, not in the first block.
    DSP_FFT(N, refRe_, refIm_);
    fftMode_ = 1;
    return true;
}

int TChirpFilter::Init(double sampleRate, double sweepRate, double startFrequency, double length)
{
    FreeBuffers();
    const double taps = std::trunc(length * sampleRate + 0.5);
    // Shorter than half a sample period (or no number at all): nothing to correlate with.
    if (!(taps >= 1.0) || taps > static_cast<double>(std::numeric_limits<int32_t>::max())) return 0;
    const auto n = static_cast<int32_t>(taps);
    if (!AllocCoeffs(n)) return 0;
    for (int32_t i = 0; i < n; ++i) {
        const double t = i / sampleRate;
        const double phase = std::numbers::pi * t * (2.0 * startFrequency + t * sweepRate);
        coeffs_[i].re = static_cast<float>(std::cos(phase));
        coeffs_[i].im = static_cast<float>(std::sin(phase));
    }
    NormalizeCoeffs();
    if (!Prepare()) return 0;
    ready_.store(1);
    return 1;
}

int TChirpFilter::ProcessSample(float realInput, float imagInput, float* output, float* imagOutput)
{
    busy_.store(1);
    if (ready_.load() == 0) {
        busy_.store(0);
        return 0;
    }
    float re = 0.0F;
    float im = 0.0F;
    if (fftMode_ != 0) {
        ProcessFftBlock(realInput, imagInput, &re, &im);
    } else {
        ProcessTimeDomain(realInput, &re, &im);
    }
    if (OutputMagnitude != 0) {
        if (output != nullptr) *output = std::sqrt(re * re + im * im);
    } else {
        if (output != nullptr) *output = re;
        if (imagOutput != nullptr) *imagOutput = im;
    }
    busy_.store(0);
    return 1;
}

void TChirpFilter::ProcessTimeDomain(float realInput, float* re, float* im)
{
    const int32_t n = numTaps_;
    if (++tdWriteIndex_ >= n) tdWriteIndex_ = 0;
    delayLine_[tdWriteIndex_] = realInput;
    // Oldest sample (just after the write index) against the first tap, the newest against
    // the last; the reference is not conjugated here.
    double sr = 0.0;
    double si = 0.0;
    int32_t k = tdWriteIndex_ + 1;
    for (int32_t m = 0; m < n; ++m, ++k) {
        if (k >= n) k = 0;
        sr += delayLine_[k] * coeffs_[m].re;
        si += delayLine_[k] * coeffs_[m].im;
    }
    *re = static_cast<float>(sr);
    *im = static_cast<float>(si);
}

void TChirpFilter::ProcessFftBlock(float realInput, float imagInput, float* re, float* im)
{
    const int32_t N = fftSize_;
    if (fftReadIndex_ >= N) fftReadIndex_ = 0;
    *re = outRe_[fftReadIndex_];
    *im = outIm_[fftReadIndex_];
    ++fftReadIndex_;

    if (fftWriteIndex_ >= N) fftWriteIndex_ = 0;
    inRe_[fftWriteIndex_] = realInput;
    inIm_[fftWriteIndex_] = imagInput;
    if (++fftWriteIndex_ < N) return;

    // A block is complete: its last n - 1 inputs begin the next block.
    for (int32_t i = 0; i < overlapCount_; ++i) {
        overlap_[i].re = inRe_[blockOffset_ + i];
        overlap_[i].im = inIm_[blockOffset_ + i];
    }
    DSP_FFT(N, inRe_, inIm_);
    for (int32_t k = 0; k < N; ++k) {
        const float sr = inRe_[k];
        const float si = inIm_[k];
        const float fr = refRe_[k];
        const float fi = refIm_[k];
        outRe_[k] = sr * fr + si * fi;
        outIm_[k] = si * fr - sr * fi;
    }
    DSP_InverseFFT(N, outRe_, outIm_);
    for (int32_t i = 0; i < overlapCount_; ++i) {
        inRe_[i] = overlap_[i].re;
        inIm_[i] = overlap_[i].im;
    }
    fftWriteIndex_ = overlapCount_;
    fftReadIndex_ = 0;
}
