// The FFT filter's buffers, its response, the hand-over between the threads and the block
// processing of the sound thread (overlap-add with a Hann window, output decimation, time
// stamps moved back by the filter's delay).
#include "dsp/fft_filter.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <thread>
#include <utility>

#include "dsp/cosine_table.h"
#include "dsp/fft_plan_cache.h"
#include "dsp/fft_wrappers.h"
#include "util/error_history.h"
#include "util/memory.h"

CFftFilter FftFilters[2];

namespace {

constexpr float kGuardRe = 1234.0f;
constexpr float kGuardIm = -1234.0f;

float* AllocFloats(const char* tag, int count, float fill = 0.0f)
{
    auto* p = static_cast<float*>(UTL_NamedMalloc(tag, count * static_cast<int32_t>(sizeof(float))));
    if (p != nullptr) {
        for (int i = 0; i < count; ++i) p[i] = fill;
    }
    return p;
}

template <typename T>
void Release(T*& p)
{
    if (p != nullptr) UTL_free(p);
    p = nullptr;
}

// Makes the plans of the transforms of n points here, on the main thread, so that the sound
// thread finds them ready and never waits for the planner.
void PreparePlans(int n)
{
    const int log2 = FFTPLAN_Log2OfPowerOfTwo(n);
    if (log2 < 0) return;
    FFTPLAN_GetFloatPlan(T_FftPlanKind::ComplexInPlace, log2);
    FFTPLAN_GetFloatPlan(T_FftPlanKind::ComplexInverseInPlace, log2);
    FFTPLAN_GetFloatPlan(T_FftPlanKind::RealInPlace, log2);
    FFTPLAN_GetFloatPlan(T_FftPlanKind::RealInverseInPlace, log2);
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

}  // namespace

CFftFilter::CFftFilter()
{
    ChunkInfo_InitHistory(&History);
    std::memset(&PluginBlock, 0, sizeof PluginBlock);
    PluginBlock.Size = FFP_BLOCK_SIZE;
    PluginBlock.CallMode = 1;
    UpdatePluginInfo();
}

CFftFilter::~CFftFilter()
{
    Close();
}

void CFftFilter::SetSampleRate(double rate)
{
    if (rate > 0.0) {
        SampleRate = rate;
        PluginBlock.SampleRate = rate;
    }
    UpdatePluginInfo();
}

int CFftFilter::SetOptions(uint32_t options)
{
    // New arrays must not appear under a block that is being processed.
    int wasReady = 0;
    Suspend(&wasReady);
    Options = options;
    HopSize = FftSize / 2;
    OverlapLen = FftSize;
    AllocateBuffers();
    Ready.store(wasReady);
    return 1;
}

int CFftFilter::SetDecimation(int d)
{
    const int value = (d == 2 || d == 4 || d == 8 || d == 16 || d == 32 || d == 64 || d == 128 || d == 256) ? d : 1;
    if (value != Decimation) {
        int wasReady = 0;
        Suspend(&wasReady);
        Decimation = value;
        FreeDecimationBuffers();
        if (FftSize > 0 && !AllocateDecimationBuffers()) wasReady = 0;
        if (DecAllocated > 0) PreparePlans(DecAllocated);
        Ready.store(wasReady);
    }
    return Decimation;
}

double CFftFilter::GetOutputSampleRate() const
{
    return Decimation >= 2 ? SampleRate / Decimation : SampleRate;
}

int CFftFilter::SetResponse(const float* curve, int count)
{
    int n = 16;
    if ((Options & (FFTF_OPT_IQ_INPUT | FFTF_OPT_IQ_OUTPUT)) != 0) {
        while (n < count) n *= 2;
    } else {
        while (n < 2 * (count & ~3)) n *= 2;
    }
    // The response arrays are read by the running block: they change only while no block runs.
    int wasReady = 0;
    Suspend(&wasReady);
    if (FftSize > 0 && n != FftSize) KillBuffers();
    if (n != FftSize) BlockPos = 0;
    FftSize = n;
    HopSize = n / 2;
    OverlapLen = n;
    UpdatePluginInfo();
    if (!AllocateBuffers()) return 0;
    if (curve != nullptr) {
        const bool chirp = (Options & FFTF_OPT_CHIRP) != 0;
        for (int i = 0; i < count && i < n; ++i) {
            if (chirp) {
                const float phi = 2.0f * static_cast<float>(M_PI) * static_cast<float>(i) * static_cast<float>(i) / static_cast<float>(n);
                RespRe[i] = std::cos(phi) * curve[i];
                RespIm[i] = std::sin(phi) * curve[i];
            } else {
                RespRe[i] = curve[i];
                RespIm[i] = 0.0f;
            }
        }
    }
    RespLen = count;
    Ready.store(1);
    return 1;
}

int CFftFilter::GetResponse(float* dst, int count) const
{
    if (dst == nullptr || RespRe == nullptr) return 0;
    int copied = 0;
    for (int i = 0; i < count && i <= FftSize; ++i) dst[copied++] = RespRe[i];
    return copied;
}

namespace {
int SetHook(std::atomic<T_FftFilterSpectrumHook>& stored, T_FftFilterSpectrumHook fn, bool enable)
{
    if (fn == nullptr) return 0;
    // Installs fn only into a free slot, removes it only if it is the one installed.
    T_FftFilterSpectrumHook expected = enable ? nullptr : fn;
    return stored.compare_exchange_strong(expected, enable ? fn : nullptr, std::memory_order_acq_rel) ? 1 : 0;
}
}  // namespace

int CFftFilter::SetInputSpectrumHook(T_FftFilterSpectrumHook fn, bool enable)
{
    return SetHook(InputHook, fn, enable);
}

int CFftFilter::SetOutputSpectrumHook(T_FftFilterSpectrumHook fn, bool enable)
{
    return SetHook(OutputHook, fn, enable);
}

void CFftFilter::SetChannelIndex(int index)
{
    PluginBlock.FilterIndex = index;
}

void CFftFilter::UpdatePluginInfo()
{
    PluginBlock.SampleRate = SampleRate;
    PluginBlock.BinCount = GetBinCount();
    PluginBlock.BinWidth = GetBinWidth();
    PluginBlock.Bin0Frequency = (ComplexIn != 0 || ComplexOut != 0) ? -SampleRate / 2.0 : 0.0;
    PluginBlock.AmplitudeScale = static_cast<double>(ValueRange) * FftSize * 0.25;
    PluginBlock.CosTable = DEC_CosTable;
    PluginBlock.BlockCounter = BlockCounter;
    PluginBlock.Constant50 = 50;
}

int CFftFilter::GetBinCount() const
{
    return (ComplexIn != 0 || ComplexOut != 0) ? FftSize : FftSize / 2 + 1;
}

double CFftFilter::GetBinWidth() const
{
    if (SampleRate <= 0.0 || FftSize <= 0) return 1.0;
    return SampleRate / FftSize;
}

int CFftFilter::FreqToBin(double f) const
{
    if (SampleRate <= 0.0) return 0;
    const double bin = (ComplexIn != 0 || ComplexOut != 0) ? (f / SampleRate + 0.5) * FftSize
                                                           : FftSize * f / SampleRate;
    if (!(bin > 0.0)) return 0;
    return bin >= 2147483647.0 ? 2147483647 : static_cast<int>(bin);
}

int CFftFilter::FreqDiffToBins(double df) const
{
    if (SampleRate <= 0.0) return 0;
    const double bins = FftSize * (df / SampleRate);
    if (!(std::fabs(bins) < 2147483647.0)) return 0;
    return static_cast<int>(bins);
}

// ---------------------------------------------------------------------------------------------
// Buffers

bool CFftFilter::AllocateBuffers()
{
    const int n = FftSize;
    if (n < 1) return false;
    bool ok = true;
    if (BlockRe == nullptr) {
        BlockRe = AllocFloats("FftFiltR", n + 2);
        if (BlockRe != nullptr) BlockRe[n] = kGuardRe;
        ok &= BlockRe != nullptr;
    }
    if (BlockIm == nullptr) {
        BlockIm = AllocFloats("FftFiltI", n + 2);
        if (BlockIm != nullptr) BlockIm[n] = kGuardIm;
        ok &= BlockIm != nullptr;
    }
    if (RespRe == nullptr) ok &= (RespRe = AllocFloats("FftFiltF", n + 2)) != nullptr;
    if (RespIm == nullptr) ok &= (RespIm = AllocFloats("FftFiltG", n + 3)) != nullptr;
    if (Window == nullptr) {
        Window = AllocFloats("FftFiltW", n + 2);
        if (Window != nullptr) {
            for (int j = 0; j < n; ++j) {
                const double s = std::sin(M_PI * j / n);
                Window[j] = static_cast<float>(s * s);
            }
        }
        ok &= Window != nullptr;
    }
    if (Options != 0) {
        if (NotchAverage == nullptr) ok &= (NotchAverage = AllocFloats("FftFiltA", n + 2)) != nullptr;
        if (NotchThreshold == nullptr) ok &= (NotchThreshold = AllocFloats("FftNotchT", n + 2)) != nullptr;
    }
    if (NotchGain == nullptr) {
        NotchGain = AllocFloats("FftFiltB", n + 2, 1.0f);
        if (NotchGain != nullptr) NotchGain[n + 1] = 0.0f;
        ok &= NotchGain != nullptr;
    }
    if (NotchFlags == nullptr) {
        NotchFlags = static_cast<uint8_t*>(UTL_NamedMalloc("FftFiltN", n + 2));
        if (NotchFlags != nullptr) std::memset(NotchFlags, 0, static_cast<size_t>(n) + 2);
        ok &= NotchFlags != nullptr;
    }
    if (OverlapLen > 0) {
        if (OverlapRe == nullptr) ok &= (OverlapRe = AllocFloats("FftFiltO", n)) != nullptr;
        if (OverlapIm == nullptr) ok &= (OverlapIm = AllocFloats("FftFiltP", n)) != nullptr;
    }
    if (FftWork == nullptr) {
        FftWork = static_cast<float*>(fftwf_malloc((2 * static_cast<size_t>(n) + 2) * sizeof(float)));
        ok &= FftWork != nullptr;
    }
    if (Decimation >= 2 && DecAllocated == 0) ok &= AllocateDecimationBuffers();
    PreparePlans(n);
    if (DecAllocated > 0) PreparePlans(DecAllocated);
    // A filter that could not get its work arrays must never process.
    if (!ok) {
        Ready.store(0);
        Release(BlockRe);
    }
    return ok;
}

bool CFftFilter::AllocateDecimationBuffers()
{
    const int n = FftSize / Decimation >= 2 ? FftSize / Decimation : 2;
    DecOverlapRe = AllocFloats("FftFiltD", n);
    DecOverlapIm = AllocFloats("FftFiltE", n);
    if (DecOverlapRe == nullptr || DecOverlapIm == nullptr) {
        FreeDecimationBuffers();
        return false;
    }
    DecAllocated = n;
    return true;
}

void CFftFilter::FreeDecimationBuffers()
{
    Release(DecOverlapRe);
    Release(DecOverlapIm);
    DecAllocated = 0;
}

void CFftFilter::FreeBuffers()
{
    const int n = FftSize;
    if (BlockRe != nullptr && n > 0 && BlockRe[n] != kGuardRe) {
        DEBUG_BreakHook();
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "CFftFilter::KillBuffers : Memory corruption [A]");
    }
    if (BlockIm != nullptr && n > 0 && BlockIm[n] != kGuardIm) {
        DEBUG_BreakHook();
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "CFftFilter::KillBuffers : Memory corruption [B]");
    }
    Release(BlockRe);
    Release(BlockIm);
    Release(RespRe);
    Release(RespIm);
    Release(Window);
    Release(NotchAverage);
    Release(NotchThreshold);
    Release(NotchGain);
    Release(NotchFlags);
    Release(OverlapRe);
    Release(OverlapIm);
    Release(LimiterCurve);
    Release(NotchPower);
    fftwf_free(FftWork);
    FftWork = nullptr;
    NotchPowerLen = 0;
    FreeDecimationBuffers();
}

// ---------------------------------------------------------------------------------------------
// Hand-over between the threads

void CFftFilter::Suspend(int* wasReady)
{
    const int ready = Ready.exchange(0);
    if (wasReady != nullptr) *wasReady = ready;
    // The sound thread sets Busy before it looks at Ready, so once Busy is seen clear here no
    // block can start with the buffers about to change. Wait for as long as a block takes.
    int rounds = 0;
    while (Busy.load() != 0) {
        if (++rounds <= 11) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

void CFftFilter::KillBuffers()
{
    int wasReady = 0;
    Suspend(&wasReady);
    FreeBuffers();
    OverlapLen = 0;
    LimiterLen = 0;
}

void CFftFilter::Close()
{
    Ready.store(0);
    if (Busy.load() != 0) {
        DEBUG_BreakHook();
        for (int i = 0; i < 10 && Busy.load() != 0; ++i) std::this_thread::yield();
    }
    UnloadPlugin();
    KillBuffers();
}

// ---------------------------------------------------------------------------------------------
// Sound thread

bool CFftFilter::PluginActive() const
{
    return PluginOk.load() != 0 && PluginBlock.CallMode > 0;
}

int CFftFilter::ProcessSamples(const float* reIn, const float* imIn, float* reOut, float* imOut,
                               T_ChunkInfo* chunk)
{
    if (chunk == nullptr || !(chunk->PrecSamplingRate >= 1.0)) {
        DEBUG_BreakHook();
        return 0;
    }
    const int count = chunk->NrOfSamplePoints;
    if (count <= 0) return 0;
    // Busy first, Ready second: the main thread clears Ready and then waits for Busy. While the
    // filter is not ready the main thread may be changing any of its fields, so a block that
    // finds it not ready only passes the samples through and touches nothing of the filter.
    if (Busy.exchange(1) != 0) {
        DEBUG_BreakHook();
        return 0;
    }
    if (Ready.load() == 0 || FftSize <= 0 || BlockRe == nullptr || reIn == nullptr) {
        if (reIn != nullptr && reOut != nullptr && reIn != reOut) {
            std::memmove(reOut, reIn, static_cast<size_t>(count) * sizeof(float));
        }
        if (imOut != nullptr) {
            if (imIn != nullptr) {
                if (imIn != imOut) std::memmove(imOut, imIn, static_cast<size_t>(count) * sizeof(float));
            } else {
                std::memset(imOut, 0, static_cast<size_t>(count) * sizeof(float));
            }
        }
        Busy.store(0);
        return 0;
    }
    if (chunk->SampleValueRange > 0.0) ValueRange = static_cast<float>(chunk->SampleValueRange);
    ComplexIn = imIn != nullptr ? 1 : 0;
    ComplexOut = imOut != nullptr ? 1 : 0;
    UpdatePluginInfo();

    const int n = FftSize;
    const double r0 = chunk->PrecSamplingRate;
    const long double t0 = chunk->UnixTime;
    const double period = 1.0 / r0;
    FftDelay = n / r0;
    ChunkInfo_AddToHistory(&History, chunk, FftDelay);
    PluginBlock.RateDrift = chunk->SampleRateDrift;

    const int d = Decimation >= 2 ? Decimation : 1;
    // The first input sample whose output is due (with decimation, one in d).
    const int startPos = BlockPos >= HopSize ? 0 : BlockPos;
    const int firstDue = d > 1 ? (d - startPos % d) % d : 0;
    const uint32_t flags = chunk->ValidityFlags;
    const int64_t inputCounter = chunk->TotalSampleCounter;
    // The look-up fills a record of the size it is given: a whole one.
    T_ChunkInfo delayed = *chunk;
    if (ChunkInfo_GetFromHistory(&History, &delayed, inputCounter + firstDue - n) != 0) {
        *chunk = delayed;
    } else {
        chunk->UnixTime = t0 + firstDue * period - FftDelay;
    }
    if ((flags & CHUNK_INFO_VALID_DATE) != 0 && (flags & CHUNK_INFO_TIME_OK) != 0 &&
        (chunk->PrecSamplingRate < 0.9 * r0 || chunk->PrecSamplingRate > 1.1 * r0)) {
        chunk->UnixTime = t0 + firstDue * period - FftDelay;
        chunk->PrecSamplingRate = r0;
    }

    const int h = HopSize;
    const int nd = d > 1 ? DecAllocated : n;
    int out = 0;
    if (d == 1) {
        // Runs up to the end of the half block: the input goes behind the kept half, the output
        // comes from the finished half. Each run reads all its input before it writes its output,
        // so the input and output arrays may be the same.
        for (int i = 0; i < count;) {
            if (BlockPos >= h) BlockStep(t0 + (i - h) * period);
            const int run = std::min(count - i, h - BlockPos);
            const size_t bytes = static_cast<size_t>(run) * sizeof(float);
            std::memcpy(BlockRe + h + BlockPos, reIn + i, bytes);
            if (imIn != nullptr) std::memcpy(BlockIm + h + BlockPos, imIn + i, bytes);
            if (reOut != nullptr) std::memcpy(reOut + i, BlockRe + BlockPos, bytes);
            if (imOut != nullptr) std::memcpy(imOut + i, BlockIm + BlockPos, bytes);
            BlockPos += run;
            i += run;
        }
    } else {
        double t = static_cast<double>(t0);
        for (int i = 0; i < count; ++i) {
            if (BlockPos >= h) BlockStep(t - h * period);
            BlockRe[h + BlockPos] = reIn[i];
            if (imIn != nullptr) BlockIm[h + BlockPos] = imIn[i];
            if (BlockPos % d == 0) {
                int k = BlockPos / d;
                if (k >= nd / 2) k = nd / 2 - 1;
                if (reOut != nullptr) reOut[out] = BlockRe[k];
                if (imOut != nullptr) imOut[out] = BlockIm[k];
                ++out;
            }
            ++BlockPos;
            t += period;
        }
    }
    chunk->NrOfSamplePoints = d == 1 ? count : out;
    if (d > 1) {
        chunk->PrecSamplingRate /= d;
        chunk->TotalSampleCounter = OutputCounter;
        OutputCounter += out;
    }
    if ((Options & FFTF_OPT_IQ_OUTPUT) != 0 && imOut != nullptr) {
        chunk->InfoFlags |= CHUNK_INFO_IQ_SAMPLES;
    } else {
        chunk->InfoFlags &= ~CHUNK_INFO_IQ_SAMPLES;
    }
    Busy.store(0);
    return 1;
}

void CFftFilter::BlockStep(double blockTime)
{
    const int n = FftSize;
    const int h = HopSize;
    const bool complexIn = ComplexIn != 0;
    const bool complexOut = ComplexOut != 0;
    ++BlockCounter;
    PluginBlock.BlockCounter = BlockCounter;
    const double seconds = std::floor(blockTime);
    PluginBlock.BlockTimeSeconds = static_cast<int32_t>(seconds);
    PluginBlock.BlockTimeNanos = static_cast<int32_t>((blockTime - seconds) * 1e9);
    const bool plugin = PluginActive();

    if (plugin) {
        FftPluginCall call(*this);
        if (auto fn = EpProcessTimeDomain.load()) fn(&PluginBlock, BlockRe + h, complexIn ? BlockIm + h : nullptr, h);
        if (auto fn = EpProcessTimeDomain2.load()) fn(&PluginBlock, FFP_POS_BEFORE_FFT, BlockRe + h, complexIn ? BlockIm + h : nullptr, h);
    }
    if (OverlapLen > 0) {
        for (int j = 0; j < h; ++j) {
            BlockRe[j] = OverlapRe[j];
            OverlapRe[j] = BlockRe[j + h];
        }
        if (complexIn) {
            for (int j = 0; j < h; ++j) {
                BlockIm[j] = OverlapIm[j];
                OverlapIm[j] = BlockIm[j + h];
            }
        }
    }
    // The block goes into the transforms' array windowed (unless the window is applied to the
    // output instead), and the spectrum comes out of it into BlockRe/BlockIm in the filter's
    // order: centred on 0 Hz for a complex block, bins 0..N/2 for a real one.
    const bool windowInput = (Options & FFTF_OPT_WINDOW_OUTPUT) == 0;
    float* w = FftWork;
    const auto c0 = std::chrono::steady_clock::now();
    int bins;
    if (complexIn) {
        if (windowInput) {
            for (int j = 0; j < n; ++j) {
                w[2 * j] = BlockRe[j] * Window[j];
                w[2 * j + 1] = BlockIm[j] * Window[j];
            }
        } else {
            for (int j = 0; j < n; ++j) {
                w[2 * j] = BlockRe[j];
                w[2 * j + 1] = BlockIm[j];
            }
        }
        DSP_FFT_Interleaved(n, w);
        for (int k = 0; k < h; ++k) {
            BlockRe[k + h] = w[2 * k];
            BlockIm[k + h] = w[2 * k + 1];
            BlockRe[k] = w[2 * (k + h)];
            BlockIm[k] = w[2 * (k + h) + 1];
        }
        bins = n;
    } else {
        if (windowInput) {
            for (int j = 0; j < n; ++j) w[j] = BlockRe[j] * Window[j];
        } else {
            std::memcpy(w, BlockRe, static_cast<size_t>(n) * sizeof(float));
        }
        DSP_RealFFT_Interleaved(n, w);
        if (complexOut) {
            // The positive frequencies alone, doubled, make the analytic signal: its real part
            // is the input and its imaginary part the input's Hilbert transform.
            for (int j = 0; j < h; ++j) {
                const float g = j == 0 ? 1.0f : 2.0f;
                BlockRe[j + h] = g * w[2 * j];
                BlockIm[j + h] = g * w[2 * j + 1];
                BlockRe[j] = BlockIm[j] = 0.0f;
            }
            bins = n;
        } else {
            for (int k = 0; k <= h; ++k) {
                BlockRe[k] = w[2 * k];
                BlockIm[k] = w[2 * k + 1];
            }
            bins = h + 1;
        }
    }
    const auto c1 = std::chrono::steady_clock::now();

    if (const auto hook = InputHook.load(std::memory_order_acquire)) hook(BlockRe, BlockIm, bins, ValueRange);
    if (plugin && PluginBlock.CallMode == 1) {
        FftPluginCall call(*this);
        if (auto fn = EpProcessSpectrum.load()) fn(&PluginBlock, BlockRe, BlockIm, bins);
    }

    ApplySpecialRanges(bins);
    if (ShiftBins != 0 && (Options & FFTF_OPT_SHIFT_AFTER) == 0) ShiftAndMix(bins, 0, bins - 1, -ShiftBins, 1.0f, 0.0f, 0.0f);
    if (InvertFrom != InvertTo && (Options & FFTF_OPT_INVERSION) != 0) InvertBand(bins);
    if ((Options & FFTF_OPT_LIMITER) != 0 && LimiterCurve != nullptr) ApplyLimiter(bins);
    if ((Options & FFTF_OPT_AUTO_NOTCH) != 0 && NotchAverage != nullptr && NotchThreshold != nullptr) AutoNotch(bins);
    if ((Options & FFTF_OPT_DENOISER) != 0) ApplyDenoiser(bins);

    // The response. A shorter one leaves the bins above it unfiltered; for an I/Q output it
    // starts at the middle bin (0 Hz) and covers the positive frequencies.
    int start = 0;
    int end = bins;
    if (bins > RespLen) {
        end = RespLen;
        if ((Options & FFTF_OPT_IQ_OUTPUT) != 0) {
            start = bins / 2;
            end = std::min(bins, start + RespLen);
        }
    }
    if ((Options & FFTF_OPT_CHIRP) != 0) {
        for (int j = start; j < end; ++j) {
            const float ar = BlockRe[j], ai = BlockIm[j];
            const float br = RespRe[j - start], bi = RespIm[j - start];
            BlockRe[j] = ar * br - ai * bi;
            BlockIm[j] = ar * bi + ai * br;
        }
    } else {
        // Without the chirp the response is real (its imaginary part is 0).
        for (int j = start; j < end; ++j) {
            BlockRe[j] *= RespRe[j - start];
            BlockIm[j] *= RespRe[j - start];
        }
    }
    if (ShiftBins != 0 && (Options & FFTF_OPT_SHIFT_AFTER) != 0) ShiftAndMix(bins, 0, bins - 1, ShiftBins, 1.0f, 0.0f, 0.0f);
    if (complexOut && (Options & FFTF_OPT_REJECT_NEGATIVE) != 0) {
        for (int j = 0; j < h; ++j) BlockRe[j] = BlockIm[j] = 0.0f;
    }
    if (plugin && PluginBlock.CallMode == 2) {
        FftPluginCall call(*this);
        if (auto fn = EpProcessSpectrum.load()) fn(&PluginBlock, BlockRe, BlockIm, bins);
    }
    if (const auto hook = OutputHook.load(std::memory_order_acquire)) hook(BlockRe, BlockIm, bins, ValueRange);

    const auto c2 = std::chrono::steady_clock::now();
    const int d = Decimation >= 2 ? Decimation : 1;
    const int m = d > 1 ? DecAllocated : n;
    InverseTransform(m, BlockRe, BlockIm);
    const auto c3 = std::chrono::steady_clock::now();
    FftCalcTime = Seconds((c1 - c0) + (c3 - c2));

    // The output is in the transforms' array (pairs for a complex output); its first half plus
    // the previous block's second half is the finished output, its second half is kept.
    float* tailRe = d > 1 ? DecOverlapRe : OverlapRe;
    float* tailIm = d > 1 ? DecOverlapIm : OverlapIm;
    const int mh = m / 2;
    const bool overlap = OverlapLen > 0 && tailRe != nullptr;
    if (complexIn && !complexOut) std::memset(BlockIm, 0, static_cast<size_t>(m) * sizeof(float));
    if (overlap && (Options & FFTF_OPT_WINDOW_OUTPUT) == 0) {
        if (complexOut) {
            for (int j = 0; j < mh; ++j) {
                BlockRe[j] = w[2 * j] + tailRe[j + mh];
                BlockIm[j] = w[2 * j + 1] + tailIm[j + mh];
                tailRe[j + mh] = w[2 * (j + mh)];
                tailIm[j + mh] = w[2 * (j + mh) + 1];
            }
        } else {
            for (int j = 0; j < mh; ++j) {
                BlockRe[j] = w[j] + tailRe[j + mh];
                tailRe[j + mh] = w[j + mh];
            }
        }
    } else {
        if (complexOut) {
            for (int j = 0; j < m; ++j) {
                BlockRe[j] = w[2 * j];
                BlockIm[j] = w[2 * j + 1];
            }
        } else {
            std::memcpy(BlockRe, w, static_cast<size_t>(m) * sizeof(float));
        }
        if ((Options & FFTF_OPT_WINDOW_OUTPUT) != 0) {
            for (int j = 0; j < m; ++j) BlockRe[j] *= Window[j * d];
            if (complexOut) {
                for (int j = 0; j < m; ++j) BlockIm[j] *= Window[j * d];
            }
        }
        if (overlap) {
            for (int j = mh; j < m; ++j) {
                BlockRe[j - mh] += tailRe[j];
                tailRe[j] = BlockRe[j];
            }
            if (complexOut) {
                for (int j = mh; j < m; ++j) {
                    BlockIm[j - mh] += tailIm[j];
                    tailIm[j] = BlockIm[j];
                }
            }
        }
    }
    if (plugin) {
        FftPluginCall call(*this);
        if (auto fn = EpProcessTimeDomain2.load()) fn(&PluginBlock, FFP_POS_AFTER_IFFT, BlockRe, complexIn ? BlockIm : nullptr, d > 1 ? m / 2 : h);
    }
    BlockPos = 0;
}

// Brings the m bins the output needs from the filter's order (centred for a complex output,
// else bins 0..m/2) into the transforms' array in FFTW's order, scaled by 1/N (the inverse
// transform does not scale, and a decimated output of m points keeps the amplitude of N),
// and transforms them back there.
void CFftFilter::InverseTransform(int m, float* re, float* im)
{
    const int n = FftSize;
    const int h = n / 2;
    const int mh = m / 2;
    const bool complexIn = ComplexIn != 0;
    const bool complexOut = ComplexOut != 0;
    const float scale = 1.0f / static_cast<float>(n);
    float* w = FftWork;
    if (complexOut) {
        // Natural bin k < m/2 is centred bin h + k; the upper half holds the negative
        // frequencies, centred bins h - m/2 .. h - 1. Our transforms keep the mathematical sign
        // convention, so the backward transform gives the samples back as they were.
        for (int k = 0; k < m; ++k) {
            const int from = k < mh ? h + k : h + k - m;
            w[2 * k] = re[from] * scale;
            w[2 * k + 1] = im[from] * scale;
        }
        DSP_InverseFFT_Interleaved(m, w);
    } else {
        // A complex input's spectrum is centred: its positive half starts at h. The shorter
        // transform takes bins 0..m/2 only: the decimated band.
        const int first = complexIn ? h : 0;
        for (int k = 0; k <= mh; ++k) {
            const bool beyond = complexIn && first + k >= n;
            w[2 * k] = beyond ? 0.0f : re[first + k] * scale;
            w[2 * k + 1] = beyond ? 0.0f : im[first + k] * scale;
        }
        DSP_InverseRealFFT_Interleaved(m, w);
    }
}
