// The timestamp-synchronised resampler: sinc table, block processor with its grid lock,
// entering and reading, the hand-over to a re-initialising thread, and the debug lines.
#include "dsp/timestamp_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "dsp/fft_wrappers.h"
#include "util/date_time.h"
#include "util/error_history.h"
#include "util/memory.h"

double RESAMPLER_SincTable[RESAMPLER_SINC_TABLE_SIZE];

namespace {

constexpr long double kSecondsPerDay = 86400.0L;
constexpr int kKernelTaps = 2 * RESAMPLER_SINC_CROSSINGS;  // x[-23] .. x[24]

// The sinc kernel of each of the 129 phases k as one row of 48 floats for x[-23] .. x[24]:
// row k holds the table values that RESAMPLER_InterpolateSinc weights them with, so the
// interpolation is one straight dot product.
alignas(64) float g_Kernels[RESAMPLER_SINC_PHASES + 1][kKernelTaps];

// The debug lines: one writer moves the write index, one reader the read index.
char g_DebugLines[RESAMPLER_DEBUG_LINES][RESAMPLER_DEBUG_LINE_SIZE];
std::atomic<int32_t> g_DebugWriteIndex{0};
std::atomic<int32_t> g_DebugReadIndex{0};
char g_DebugLineRead[RESAMPLER_DEBUG_LINE_SIZE];  // the reader's copy of the line it took

void FillWindow(float* window) {
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < RESAMPLER_BLOCK_SIZE; ++i) {
        const double s = std::sin(pi * (i + 0.5) / RESAMPLER_BLOCK_SIZE);
        window[i] = static_cast<float>(s * s);
    }
}

// A call inside the record: marked busy before it looks at Running, so a thread that clears
// Running and then finds the flag clear knows that no call is inside or can still enter.
class T_BusyMark {
  public:
    explicit T_BusyMark(std::atomic<int32_t>& flag) : m_Flag(flag) {
        m_Flag.store(1, std::memory_order_seq_cst);
    }
    ~T_BusyMark() {
        m_Flag.store(0, std::memory_order_seq_cst);
        m_Flag.notify_all();
    }
    T_BusyMark(const T_BusyMark&) = delete;
    T_BusyMark& operator=(const T_BusyMark&) = delete;

  private:
    std::atomic<int32_t>& m_Flag;
};

bool IsRunning(const T_Resampler* r) {
    return r->Running.load(std::memory_order_relaxed) != 0;
}

// Ready for a call: running, initialised and owning a ring.
bool IsUsable(const T_Resampler* r) {
    return r->Running.load(std::memory_order_seq_cst) != 0 &&
           r->Magic.load(std::memory_order_acquire) == RESAMPLER_MAGIC &&
           r->OutputRing != nullptr && r->RingSize > 0;
}

// Clears Running and waits until no enter or read is inside the record.
void StopAndWait(T_Resampler* r) {
    r->Running.store(0, std::memory_order_seq_cst);
    for (std::atomic<int32_t>* busy : {&r->EnterBusy, &r->ReadBusy}) {
        while (busy->load(std::memory_order_seq_cst) != 0) busy->wait(1, std::memory_order_seq_cst);
    }
}

// Appends one output frame to the ring. When the ring is full the oldest unread frame gives
// way (the reader runs on this same thread, between blocks), and the loss is counted.
inline void PutFrame(T_Resampler* r, const float* values) {
    float* ring = r->OutputRing;
    int32_t w = r->WritePosition;
    for (int c = 0; c < r->Channels; ++c) ring[w + c] = values[c];
    w += r->Channels;
    if (w >= r->RingSize) w = 0;
    if (w == r->ReadPosition) {
        int32_t rp = r->ReadPosition + r->Channels;
        if (rp >= r->RingSize) rp = 0;
        r->ReadPosition = rp;
        r->OverwrittenSamples.fetch_add(1, std::memory_order_relaxed);
    }
    r->WritePosition = w;
}

// The FFT low-pass with 2x up-sampling of one channel's block, overlap-added to the previous.
void UpsampleBlock(T_Resampler* r, T_ResamplerChannel& ch, int cut) {
    float* re = ch.WorkRe();
    float* im = ch.WorkIm;
    std::memcpy(ch.SavedHalf, re + RESAMPLER_HOP, sizeof ch.SavedHalf);
    for (int i = 0; i < RESAMPLER_BLOCK_SIZE; ++i) re[i] *= r->Window[i];
    DSP_RealFFT(RESAMPLER_BLOCK_SIZE, re, im);
    // Twice the bins below the taper (the inverse below scales by 1/8192, the block came
    // from 4096 samples); a cos^2 taper over 32 bins; nothing from the cut on.
    for (int k = 0; k < cut - 32; ++k) {
        re[k] *= 2.0f;
        im[k] *= 2.0f;
    }
    for (int m = 0; m < 32; ++m) {
        const float w = 2.0f * r->Window[RESAMPLER_HOP + 64 * m];
        re[cut - 32 + m] *= w;
        im[cut - 32 + m] *= w;
    }
    for (int k = cut; k <= RESAMPLER_BLOCK_SIZE; ++k) {
        re[k] = 0.0f;
        im[k] = 0.0f;
    }
    DSP_InverseRealFFT(RESAMPLER_UPSAMPLED_SIZE, re, im);
    for (int i = 0; i < RESAMPLER_BLOCK_SIZE; ++i) {
        re[i] += ch.OverlapTail[i];
        ch.OverlapTail[i] = re[i + RESAMPLER_BLOCK_SIZE];
    }
}

// Whether the next grid time lies where the block's first usable value expects it (pos in
// up-sampled periods after tA).
inline bool OnTrack(long double pos, long double step) {
    return pos >= -1.5L && pos <= step + 0.5L;
}

// Grid lock: keeps the counter when its grid time lies where this block continues the
// previous one; otherwise moves it to the grid point nearest tA. At midnight the time of day
// falls back by a whole day: when a day holds a whole number of output periods the grid runs
// on unbroken, so the counter moves back by exactly that number instead of re-locking (which
// could repeat or skip a sample).
void LockToGrid(T_Resampler* r, long double tA, long double tu, long double step) {
    const long double period = r->OutputSamplePeriod;
    const long double pos = (r->OutputSampleCounter * period - tA) / tu;
    if (OnTrack(pos, step)) return;
    const long double perDay = kSecondsPerDay / period;
    const long double wholePerDay = std::round(perDay);
    if (std::fabs(perDay - wholePerDay) < 1e-6L) {
        const int64_t moved = r->OutputSampleCounter - static_cast<int64_t>(wholePerDay);
        if (OnTrack((moved * period - tA) / tu, step)) {
            r->OutputSampleCounter = moved;
            return;
        }
    }
    r->OutputSampleCounter = static_cast<int64_t>(std::trunc(tA / period + 0.5L));
}

// One block of 4096 input samples per channel, the last of which lies at time of day tLast
// of day number `day`.
void RESAMPLER_ProcessBlock(T_Resampler* r, long double tLast, long double tin, int32_t day) {
    const long double tu = tin / 2.0L;
    const long double tFirst = tLast - (RESAMPLER_BLOCK_SIZE - 1) * tin;
    const long double step = 2.0L * r->OutputSamplePeriod / tin;
    // The bin of the output's Nyquist frequency, but never above the input's: bins beyond
    // 2048 are mirror images of lower ones and would put images into the output.
    // (The refusal of rates outside the supported range keeps it at 32 or more; the lower
    // clamp only keeps rounding at the very edge of that range from reaching below bin 0.)
    const int cut = std::clamp(static_cast<int>(std::trunc(2048.0L * tin / r->OutputSamplePeriod)),
                               32, RESAMPLER_HOP);

    for (int c = 0; c < r->Channels; ++c) UpsampleBlock(r, r->Channel[c], cut);

    // Value j of the up-sampled block (j from -48 on, negative j in History) lies at
    // tFirst + j x Tu.
    LockToGrid(r, tFirst - 24 * tu, tu, step);
    const long double invTu = 1.0L / tu;
    const float* work[2] = {r->Channel[0].WorkRe(), r->Channel[1].WorkRe()};
    const double stepD = static_cast<double>(step);
    // Grid time of the counter in up-sampled periods after tFirst; pos at value j is that
    // minus j.
    long double base = (r->OutputSampleCounter * r->OutputSamplePeriod - tFirst) * invTu;
    float frame[2];
    for (int j = -24; j < RESAMPLER_BLOCK_SIZE - 24 && IsRunning(r); ++j) {
        double pos = static_cast<double>(base - j);
        if (pos < -0.5) pos = 0.0;
        while (pos < 1.0) {
            for (int c = 0; c < r->Channels; ++c)
                frame[c] = RESAMPLER_InterpolateSinc(work[c] + j, pos);
            PutFrame(r, frame);
            pos += stepD;
            ++r->OutputSampleCounter;
            base = (r->OutputSampleCounter * r->OutputSamplePeriod - tFirst) * invTu;
        }
    }
    r->NextOutputTime = r->OutputSampleCounter * r->OutputSamplePeriod;
    // The day that the counter's times of day count from. Taken here rather than from each
    // chunk as it arrives: a read between the first chunk of a new day and the first block
    // of that day would otherwise add the new day to times of the old one.
    r->DayNumber = day;

    for (int c = 0; c < r->Channels; ++c) {
        T_ResamplerChannel& ch = r->Channel[c];
        std::memcpy(ch.History(), ch.WorkRe() + RESAMPLER_BLOCK_SIZE - RESAMPLER_HISTORY,
                    RESAMPLER_HISTORY * sizeof(float));
        std::memcpy(ch.WorkRe(), ch.SavedHalf, sizeof ch.SavedHalf);
    }
    r->InputFill = RESAMPLER_HOP;
}

// Reports the start of an overrun episode; the episode ends when the reader has caught up
// (emptied the ring).
void ReportOverrun(T_Resampler* r, uint64_t before, long double chunkTime) {
    const uint64_t lost = r->OverwrittenSamples.load(std::memory_order_relaxed) - before;
    if (lost == 0) return;
    DEBUG_BreakHook();
    if (r->OverrunEpisode) return;
    r->OverrunEpisode = true;
    RESAMPLER_AddDebugMessage(static_cast<double>(chunkTime),
                              "Resampler: output not read in time, %llu samples overwritten",
                              static_cast<unsigned long long>(lost));
}

// The time-stamp check: deviations from the expected start are only reported (each chunk's
// samples take their times from that chunk's own stamp), and only from the 10th second of
// an episode of deviations on.
void CheckTimestamp(T_Resampler* r, const T_ChunkInfo* ci, long double chunkTime, double rate) {
    constexpr uint32_t kNeeded = CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_SAMPLE_RATE_OK |
                                 CHUNK_INFO_VALID_DATE | CHUNK_INFO_TIME_OK;
    if (!(r->ExpectedInputTime > chunkTime - 3.0L && chunkTime > 10.0L &&
          (ci->ValidityFlags & kNeeded) == kNeeded))
        return;
    const double d = static_cast<double>((chunkTime - r->ExpectedInputTime) * rate);
    const double t = static_cast<double>(chunkTime);
    if (std::fabs(d) > 0.0001) {
        if (t < r->BadStampEpisodeStart || t > r->BadStampEpisodeStart + 61.0)
            r->BadStampEpisodeStart = t;
        if (r->BadStampEpisodeStart < t - 60.0) r->BadStampEpisodeStart = t - 60.0;
    }
    const double intoEpisode = t - r->BadStampEpisodeStart;
    if (std::fabs(d) > 0.1 && intoEpisode >= 10.0 && intoEpisode < 100.0)
        RESAMPLER_AddDebugMessage(t, "Resampler: bad TS, d=%.3lf samples", d);
}

}  // namespace

void RESAMPLER_InitSincTable() {
    static std::once_flag filled;
    std::call_once(filled, [] {
        const long double pi = 3.141592653589793238462643383279502884L;
        RESAMPLER_SincTable[0] = 1.0;
        for (int m = 1; m < RESAMPLER_SINC_TABLE_SIZE; ++m) {
            const long double x = pi * m / RESAMPLER_SINC_PHASES;
            RESAMPLER_SincTable[m] = static_cast<double>(std::sin(x) / x);
        }
        // Row k: x[-i] (column 23 - i) takes S[128 i + k], x[i + 1] (column 24 + i) takes
        // S[128 i + 128 - k].
        for (int k = 0; k <= RESAMPLER_SINC_PHASES; ++k) {
            for (int i = 0; i < RESAMPLER_SINC_CROSSINGS; ++i) {
                g_Kernels[k][RESAMPLER_SINC_CROSSINGS - 1 - i] =
                    static_cast<float>(RESAMPLER_SincTable[RESAMPLER_SINC_PHASES * i + k]);
                g_Kernels[k][RESAMPLER_SINC_CROSSINGS + i] = static_cast<float>(
                    RESAMPLER_SincTable[RESAMPLER_SINC_PHASES * i + RESAMPLER_SINC_PHASES - k]);
            }
        }
    });
}

float RESAMPLER_InterpolateSinc(const float* x, double pos) {
    if (!(pos >= 0.0)) pos = 0.0;  // also a position that is not a number
    if (pos > 1.0) pos = 1.0;
    const int k = static_cast<int>(pos * RESAMPLER_SINC_PHASES);
    const float* kernel = g_Kernels[k];
    const float* v = x - (RESAMPLER_SINC_CROSSINGS - 1);
    // Eight partial sums: independent additions the compiler can run side by side.
    float acc[8] = {};
    for (int i = 0; i < kKernelTaps; i += 8) {
        for (int l = 0; l < 8; ++l) acc[l] += v[i + l] * kernel[i + l];
    }
    return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
}

void RESAMPLER_AddDebugMessage(double unixTime, const char* format, ...) {
    const int32_t w = g_DebugWriteIndex.load(std::memory_order_relaxed);
    const int32_t next = (w + 1) % RESAMPLER_DEBUG_LINES;
    if (next == g_DebugReadIndex.load(std::memory_order_acquire))
        return;  // full: keep the waiting lines
    char* line = g_DebugLines[w];
    UTL_FormatDateTime("YYYY-MM-DD hh:mm:ss.ss ", unixTime, line, RESAMPLER_DEBUG_LINE_SIZE);
    const size_t used = std::strlen(line);
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + used, RESAMPLER_DEBUG_LINE_SIZE - used, format, args);
    va_end(args);
    g_DebugWriteIndex.store(next, std::memory_order_release);
}

const char* RESAMPLER_GetDebugMessage() {
    const int32_t r = g_DebugReadIndex.load(std::memory_order_relaxed);
    if (r == g_DebugWriteIndex.load(std::memory_order_acquire)) return nullptr;
    // Copied before the slot is given back, so the writer cannot change the text under the caller.
    std::memcpy(g_DebugLineRead, g_DebugLines[r], sizeof g_DebugLineRead);
    g_DebugReadIndex.store((r + 1) % RESAMPLER_DEBUG_LINES, std::memory_order_release);
    return g_DebugLineRead;
}

bool RESAMPLER_IsValid(const T_Resampler* resampler) {
    return resampler != nullptr &&
           resampler->Magic.load(std::memory_order_acquire) == RESAMPLER_MAGIC;
}

long double RESAMPLER_GetRatio(const T_Resampler* resampler) {
    if (!RESAMPLER_IsValid(resampler)) return 0.0L;
    const double out = resampler->OutputRate.load(std::memory_order_relaxed);
    if (!(out > 0.0)) return 0.0L;
    return static_cast<long double>(resampler->InputSampleRate.load(std::memory_order_relaxed)) /
           out;
}

void RESAMPLER_Free(T_Resampler* resampler) {
    if (resampler == nullptr) return;
    StopAndWait(resampler);
    resampler->Magic.store(0, std::memory_order_release);
    resampler->RingSize = 0;
    UTL_free(resampler->OutputRing);
    resampler->OutputRing = nullptr;
}

void RESAMPLER_Init(T_Resampler* resampler, double outputRate, int channels, int maxChunkSize) {
    if (resampler == nullptr) return;
    T_Resampler* r = resampler;
    RESAMPLER_InitSincTable();
    // Nothing below may change while an enter or a read is inside.
    RESAMPLER_Free(r);

    r->OutputSamplePeriod = outputRate > 0.0 ? 1.0L / outputRate : 0.0L;
    r->OutputRate.store(outputRate > 0.0 ? outputRate : 0.0, std::memory_order_relaxed);
    r->OutputSampleCounter = 0;
    r->SamplesRead = 0;
    r->NextOutputTime = 0.0L;
    r->ExpectedInputTime = 0.0L;
    r->BadStampEpisodeStart = 0.0;
    r->InputSampleRate.store(0.0, std::memory_order_relaxed);
    r->WritePosition = 0;
    r->ReadPosition = 0;
    r->OverwrittenSamples.store(0, std::memory_order_relaxed);
    r->OverrunEpisode = false;
    r->RateRefusalEpisode = false;
    r->Channels = std::clamp(channels, 1, 2);

    const int64_t ringSize = 2 * static_cast<int64_t>(maxChunkSize) + 8192;
    const int64_t bytes = ringSize * r->Channels * static_cast<int64_t>(sizeof(float));
    if (maxChunkSize > 0 && outputRate > 0.0 && bytes <= INT32_MAX) {
        r->OutputRing =
            static_cast<float*>(UTL_NamedMalloc("TResamp", static_cast<int32_t>(bytes)));
        if (r->OutputRing != nullptr) {
            std::memset(r->OutputRing, 0, static_cast<size_t>(bytes));
            r->RingSize = static_cast<int32_t>(ringSize);
        }
    }

    for (T_ResamplerChannel& ch : r->Channel) std::memset(&ch, 0, sizeof ch);
    r->InputFill = 0;
    FillWindow(r->Window);
    if (r->OutputRing != nullptr) r->Magic.store(RESAMPLER_MAGIC, std::memory_order_release);
    r->Running.store(1, std::memory_order_seq_cst);
}

int RESAMPLER_EnterSamples(T_Resampler* resampler, const float* left, const float* right,
                           const T_ChunkInfo* chunkInfo) {
    if (resampler == nullptr || chunkInfo == nullptr || left == nullptr) return 0;
    T_Resampler* r = resampler;
    T_BusyMark busy(r->EnterBusy);
    if (!IsUsable(r)) return 0;
    if (r->Channels >= 2 && right == nullptr) return 0;

    const double rate = chunkInfo->PrecSamplingRate;
    const long double chunkTime = chunkInfo->UnixTime;
    const double ratio = static_cast<double>(1.0L / (rate * r->OutputSamplePeriod));
    if (!(rate > 0.0 && std::isfinite(rate) && ratio >= RESAMPLER_MIN_RATIO &&
          ratio <= RESAMPLER_MAX_RATIO)) {
        DEBUG_BreakHook();
        if (!r->RateRefusalEpisode) {
            r->RateRefusalEpisode = true;
            RESAMPLER_AddDebugMessage(static_cast<double>(chunkTime),
                                      "Resampler: cannot resample %.3lf to %.3lf samples/sec", rate,
                                      static_cast<double>(1.0L / r->OutputSamplePeriod));
        }
        return RESAMPLER_ERROR_RATE_OUT_OF_RANGE;
    }
    r->RateRefusalEpisode = false;
    r->InputSampleRate.store(rate, std::memory_order_relaxed);
    const long double tin = 1.0L / rate;

    long double t = std::fmod(chunkTime, kSecondsPerDay);
    const auto day = static_cast<int32_t>(std::trunc(chunkTime / kSecondsPerDay));
    CheckTimestamp(r, chunkInfo, chunkTime, rate);
    const int n = std::max(chunkInfo->NrOfSamplePoints, 0);
    r->ExpectedInputTime = chunkTime + n * tin;

    const uint64_t overwrittenBefore = r->OverwrittenSamples.load(std::memory_order_relaxed);
    const bool second = r->Channels >= 2;
    float* work0 = r->Channel[0].WorkRe();
    float* work1 = r->Channel[1].WorkRe();
    for (int i = 0; i < n && IsRunning(r); ++i) {
        work0[r->InputFill] = left[i];
        if (second) work1[r->InputFill] = right[i];
        if (++r->InputFill >= RESAMPLER_BLOCK_SIZE) RESAMPLER_ProcessBlock(r, t, tin, day);
        t += tin;
    }
    ReportOverrun(r, overwrittenBefore, chunkTime);
    return 1;
}

int RESAMPLER_ReadSamples(T_Resampler* resampler, float* outLeft, float* outRight, int maxCount,
                          T_ChunkInfo* chunkInfo) {
    if (resampler == nullptr || chunkInfo == nullptr) return 0;
    T_Resampler* r = resampler;
    T_BusyMark busy(r->ReadBusy);
    if (!IsUsable(r)) return 0;
    maxCount = std::min(maxCount, chunkInfo->SampleCapacity);

    if (r->ReadPosition >= r->RingSize) r->ReadPosition = 0;
    int32_t available = r->WritePosition - r->ReadPosition;
    if (available < 0) available += r->RingSize;
    if (r->Channels > 1) available /= r->Channels;
    chunkInfo->UnixTime =
        r->NextOutputTime - available * r->OutputSamplePeriod + r->DayNumber * kSecondsPerDay;

    const bool second = r->Channels >= 2;
    int count = 0;
    while (count < maxCount && r->ReadPosition != r->WritePosition && IsRunning(r)) {
        if (outLeft != nullptr) outLeft[count] = r->OutputRing[r->ReadPosition];
        if (outRight != nullptr && second) outRight[count] = r->OutputRing[r->ReadPosition + 1];
        r->ReadPosition += r->Channels;
        if (r->ReadPosition >= r->RingSize) r->ReadPosition = 0;
        ++count;
    }

    if (r->ReadPosition == r->WritePosition) r->OverrunEpisode = false;
    chunkInfo->NrOfSamplePoints = count;
    chunkInfo->TotalSampleCounter = static_cast<int64_t>(r->SamplesRead);
    r->SamplesRead += static_cast<uint64_t>(count);
    if (r->OutputSamplePeriod > 0.0L)
        chunkInfo->PrecSamplingRate = static_cast<double>(1.0L / r->OutputSamplePeriod);
    return count;
}
