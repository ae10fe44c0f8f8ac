// The periodic pattern remover: bins addressed by the time within the period, learnt as a
// running (then leaky) average and subtracted sample by sample.
#include "dsp/periodic_pattern_remover.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "util/memory.h"

namespace {

// The bins are read by the main thread while the sound thread learns: single-value atomic
// accesses keep that a defined (if a block stale) read, at the cost of a plain move on x86.
float LoadSum(T_PPRmvBin& bin)
{
    return std::atomic_ref<float>(bin.Sum).load(std::memory_order_relaxed);
}
int32_t LoadCount(T_PPRmvBin& bin)
{
    return std::atomic_ref<int32_t>(bin.Count).load(std::memory_order_relaxed);
}
void StoreBin(T_PPRmvBin& bin, float sum, int32_t count)
{
    std::atomic_ref<float>(bin.Sum).store(sum, std::memory_order_relaxed);
    std::atomic_ref<int32_t>(bin.Count).store(count, std::memory_order_relaxed);
}

// The average of the learned bins nearest to i (i itself empty), within the neighbour range.
double NeighbourAverage(T_PPRmvBin* bins, int32_t nBins, int32_t i)
{
    double sum = 0.0;
    int64_t count = 0;
    for (int32_t d = 1; d <= PPRMV_NEIGHBOUR_RANGE; ++d) {
        for (const int64_t j : {static_cast<int64_t>(i) - d, static_cast<int64_t>(i) + d}) {
            if (j < 0 || j >= nBins) continue;
            const int32_t c = LoadCount(bins[j]);
            if (c > 0) {
                sum += LoadSum(bins[j]);
                count += c;
            }
        }
        if (count > 0) return sum / static_cast<double>(count);
    }
    return 0.0;
}

double BinAverage(T_PPRmvBin* bins, int32_t nBins, int32_t i)
{
    if (i < 0 || i >= nBins) return 0.0;
    const int32_t c = LoadCount(bins[i]);
    if (c > 0) return LoadSum(bins[i]) / static_cast<double>(c);
    return NeighbourAverage(bins, nBins, i);
}

bool TimeIsTrustworthy(uint32_t flags)
{
    constexpr uint32_t kCalibratedAndPrecise =
        CHUNK_INFO_SAMPLE_RATE_OK | CHUNK_INFO_VALID_DATE | CHUNK_INFO_TIME_OK;
    return (flags & CHUNK_INFO_NO_RATE_CALIBRATOR) != 0 || (flags & kCalibratedAndPrecise) == kCalibratedAndPrecise;
}

}  // namespace

int PPRMV_Init(T_PeriodicPatternRemover* remover, double sampleRate, double period)
{
    if (remover == nullptr) return 0;
    PPRMV_Delete(remover);
    // Delete left the gate halted and nobody inside: the record is ours until Resume.
    remover->SampleRate.store(sampleRate);
    remover->Period.store(period);
    remover->Bins.store(nullptr);
    remover->NrOfBins.store(0);
    remover->Magic.store(0);

    const double wanted = std::trunc(PPRMV_BINS_PER_SAMPLE * period * sampleRate + 0.5);
    // A bin count past 32 bits, or bins past the largest block the allocator hands out, leave
    // the remover invalid (a period in the wrong unit reaches billions of bins).
    constexpr double kMaxBins =
        static_cast<double>(std::numeric_limits<int32_t>::max() / static_cast<int32_t>(sizeof(T_PPRmvBin)));
    if (!(wanted >= 1.0) || wanted > kMaxBins) return 0;
    const auto nBins = static_cast<int32_t>(wanted);
    auto* bins = static_cast<T_PPRmvBin*>(
        UTL_NamedMalloc("PPRmvAV", nBins * static_cast<int32_t>(sizeof(T_PPRmvBin))));
    if (bins == nullptr) return 0;
    std::memset(bins, 0, static_cast<size_t>(nBins) * sizeof(T_PPRmvBin));
    remover->Bins.store(bins);
    remover->NrOfBins.store(nBins);
    remover->Magic.store(PPRMV_MAGIC);
    remover->Gate.Resume();
    return 1;
}

bool PPRMV_IsValid(const T_PeriodicPatternRemover* remover)
{
    return remover != nullptr && remover->Magic.load() == PPRMV_MAGIC && remover->Bins.load() != nullptr &&
           remover->NrOfBins.load() > 0;
}

void PPRMV_Delete(T_PeriodicPatternRemover* remover)
{
    if (remover == nullptr) return;
    remover->Gate.HaltAndWait();
    T_PPRmvBin* bins = remover->Bins.exchange(nullptr);
    remover->NrOfBins.store(0);
    UTL_free(bins);
    remover->Magic.store(0);
}

int32_t PPRMV_Clear(T_PeriodicPatternRemover* remover)
{
    if (remover == nullptr) return 0;
    T_ProcessingGateUse use(remover->Gate);
    if (!use.Ok() || !PPRMV_IsValid(remover)) return 0;
    T_PPRmvBin* bins = remover->Bins.load();
    const int32_t nBins = remover->NrOfBins.load();
    for (int32_t i = 0; i < nBins; ++i) StoreBin(bins[i], 0.0f, 0);
    return nBins;
}

int PPRMV_ProcessSamples(T_PeriodicPatternRemover* remover, float* samples, const T_ChunkInfo* chunkInfo)
{
    if (remover == nullptr || samples == nullptr || chunkInfo == nullptr) return 0;
    T_ProcessingGateUse use(remover->Gate);
    if (!use.Ok() || !PPRMV_IsValid(remover)) return 0;
    const double rate = chunkInfo->PrecSamplingRate;
    const double period = remover->Period.load(std::memory_order_relaxed);
    if (!(rate > 0.0) || !(period > 0.0)) return 0;
    T_PPRmvBin* bins = remover->Bins.load();
    const int32_t nBins = remover->NrOfBins.load();
    const bool learn = TimeIsTrustworthy(chunkInfo->ValidityFlags);
    remover->SampleRate.store(rate, std::memory_order_relaxed);

    // The time within the period in long double: a Unix time of 1.7e9 s in a double keeps only
    // a quarter of a microsecond, a fifth of a bin at 48 kHz.
    long double phase = std::fmod(static_cast<long double>(chunkInfo->UnixTime), static_cast<long double>(period));
    if (phase < 0.0L) phase += period;
    double p = static_cast<double>(nBins * phase / period);
    const double step = nBins / (period * rate);
    const int n = chunkInfo->NrOfSamplePoints;
    for (int i = 0; i < n; ++i) {
        auto b = static_cast<int64_t>(p + 0.5);
        if (b >= nBins) {
            b -= nBins;
            p -= nBins;
        }
        if (b >= nBins) b = nBins - 1;  // only a chunk rate far below the remover's gets here
        if (b < 0) b = 0;
        p += step;
        T_PPRmvBin& bin = bins[b];
        const float x = samples[i];
        const int32_t count = LoadCount(bin);
        const float sum = LoadSum(bin);
        const double pattern = count > 0 ? sum / static_cast<double>(count)
                                         : NeighbourAverage(bins, nBins, static_cast<int32_t>(b));
        samples[i] = static_cast<float>(x - pattern);
        if (!learn) continue;
        if (count <= 0) {
            StoreBin(bin, x, 1);
        } else if (count < PPRMV_MAX_COUNT) {
            StoreBin(bin, sum + x, count + 1);
        } else {
            StoreBin(bin, sum - sum * 0.01f + x, PPRMV_MAX_COUNT);
        }
    }
    return 1;
}

double PPRMV_GetBinAverage(T_PeriodicPatternRemover* remover, int32_t i)
{
    if (remover == nullptr) return 0.0;
    T_ProcessingGateUse use(remover->Gate);
    if (!use.Ok() || !PPRMV_IsValid(remover)) return 0.0;
    return BinAverage(remover->Bins.load(), remover->NrOfBins.load(), i);
}

double PPRMV_GetBinValue(T_PeriodicPatternRemover* remover, int32_t i)
{
    if (remover == nullptr) return PPRMV_NO_VALUE;
    T_ProcessingGateUse use(remover->Gate);
    if (!use.Ok() || !PPRMV_IsValid(remover)) return PPRMV_NO_VALUE;
    const int32_t nBins = remover->NrOfBins.load();
    int64_t j = static_cast<int64_t>(i) % nBins;
    if (j < 0) j += nBins;
    return BinAverage(remover->Bins.load(), nBins, static_cast<int32_t>(j));
}

double PPRMV_BinIndexToTime(const T_PeriodicPatternRemover* remover, int32_t i, int* unit)
{
    if (unit != nullptr) *unit = PPRMV_UNIT_SECONDS;
    const double rate = remover != nullptr ? remover->SampleRate.load(std::memory_order_relaxed) : 0.0;
    if (!(rate > 0.0)) return 0.0;
    return i / (PPRMV_BINS_PER_SAMPLE * rate);
}

int32_t PPRMV_TimeToBinIndex(const T_PeriodicPatternRemover* remover, double t)
{
    const double rate = remover != nullptr ? remover->SampleRate.load(std::memory_order_relaxed) : 0.0;
    const double index = std::trunc(t * PPRMV_BINS_PER_SAMPLE * rate + 0.5);
    if (!(index > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (index >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(index);
}
