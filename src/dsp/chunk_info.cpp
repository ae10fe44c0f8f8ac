// The chunk info record: initialising, copying, advancing and blending records, and the
// 32-slot history that recovers the record of a delayed sample.
#include "dsp/chunk_info.h"

#include <cstring>

namespace {

constexpr size_t kGpsBlockOffset = offsetof(T_ChunkInfo, GpsSequence);
constexpr size_t kGpsBlockSize = sizeof(T_ChunkInfo) - kGpsBlockOffset;  // 48 bytes
static_assert(kGpsBlockSize == 48);

// Copies the free text as a string, always terminated inside the field.
void CopyInfoText(char destination[80], const char source[80])
{
    const size_t length = strnlen(source, sizeof(T_ChunkInfo::InfoText) - 1);
    std::memset(destination, 0, sizeof(T_ChunkInfo::InfoText));
    std::memcpy(destination, source, length);
}

bool IsUsableSlot(const T_ChunkInfo& slot)
{
    return slot.StructSize == CHUNK_INFO_SIZE && slot.NrOfSamplePoints != 0;
}

int ClampedUsedSlots(const T_ChunkInfoHistory& history)
{
    const int used = history.UsedSlots;
    if (used < 0) return 0;
    return used > CHUNK_INFO_HISTORY_SLOTS ? CHUNK_INFO_HISTORY_SLOTS : used;
}

}  // namespace

void ChunkInfo_Init(T_ChunkInfo* chunkInfo)
{
    if (chunkInfo == nullptr) return;
    std::memset(static_cast<void*>(chunkInfo), 0, sizeof(T_ChunkInfo));
    chunkInfo->StructSize = CHUNK_INFO_SIZE;
    chunkInfo->ChannelsPerSample = 1;
    chunkInfo->SampleValueRange = 1.0;
    chunkInfo->GpsLatitude = CHUNK_INFO_NO_LATITUDE;
    chunkInfo->GpsLongitude = CHUNK_INFO_NO_LONGITUDE;
}

void ChunkInfo_Copy(const T_ChunkInfo* source, T_ChunkInfo* destination, uint32_t n)
{
    if (source == nullptr || destination == nullptr || source == destination) return;
    if (n > CHUNK_INFO_SIZE) n = CHUNK_INFO_SIZE;
    const uint32_t sourceSize = source->StructSize;
    auto* to = reinterpret_cast<uint8_t*>(destination);
    const auto* from = reinterpret_cast<const uint8_t*>(source);
    if (sourceSize == n) {
        std::memcpy(to, from, n);
    } else if (sourceSize < n) {
        std::memcpy(to, from, sourceSize);
        std::memset(to + sourceSize, 0, n - sourceSize);
        destination->StructSize = sourceSize;
    } else {
        std::memcpy(to, from, n);
        destination->StructSize = n;
    }
}

void ChunkInfo_CopyAndAdvance(const T_ChunkInfo* source, double nSamples, T_ChunkInfo* destination)
{
    if (source == nullptr || destination == nullptr) return;
    const double rate = source->PrecSamplingRate;
    const double seconds = rate > 0.0 ? nSamples / rate : 0.0;
    std::memmove(static_cast<void*>(destination), source, sizeof(T_ChunkInfo));
    destination->RelativeTime += seconds;
    destination->UnixTime += seconds;
}

int ChunkInfo_Interpolate(const T_ChunkInfo* a, const T_ChunkInfo* b, double fraction,
                          T_ChunkInfo* destination)
{
    if (a == nullptr || b == nullptr || destination == nullptr) return 0;
    if (destination->StructSize < CHUNK_INFO_SIZE) return 0;
    // The destination may be one of the inputs: work from copies.
    T_ChunkInfo first;
    T_ChunkInfo second;
    std::memcpy(static_cast<void*>(&first), a, sizeof first);
    std::memcpy(static_cast<void*>(&second), b, sizeof second);
    const T_ChunkInfo& nearer = fraction >= 0.5 ? second : first;
    T_ChunkInfo& out = *destination;

    out.ValidityFlags = nearer.ValidityFlags;
    out.NrOfSamplePoints = nearer.NrOfSamplePoints;
    out.ChannelsPerSample = nearer.ChannelsPerSample;
    out.RadioFrequency = nearer.RadioFrequency;
    out.SampleValueRange = nearer.SampleValueRange;
    out.GroupDelay = nearer.GroupDelay;
    std::memcpy(out.Reserved72, nearer.Reserved72, sizeof out.Reserved72);
    out.InfoFlags = nearer.InfoFlags;
    CopyInfoText(out.InfoText, nearer.InfoText);
    std::memcpy(reinterpret_cast<uint8_t*>(&out) + kGpsBlockOffset,
                reinterpret_cast<const uint8_t*>(&nearer) + kGpsBlockOffset, kGpsBlockSize);

    const auto capacityA = static_cast<uint32_t>(first.SampleCapacity);
    const auto capacityB = static_cast<uint32_t>(second.SampleCapacity);
    out.SampleCapacity = static_cast<int32_t>(capacityA < capacityB ? capacityA : capacityB);

    const long double f = fraction;
    const long double g = 1.0L - f;
    out.TotalSampleCounter = static_cast<int64_t>(g * first.TotalSampleCounter + 0.499L +
                                                  f * second.TotalSampleCounter);
    const double fd = fraction;
    const double gd = 1.0 - fraction;
    out.PrecSamplingRate = gd * first.PrecSamplingRate + fd * second.PrecSamplingRate;
    out.SampleRateDrift = gd * first.SampleRateDrift + fd * second.SampleRateDrift;
    out.Reserved64 = gd * first.Reserved64 + fd * second.Reserved64;
    out.RelativeTime = gd * first.RelativeTime + fd * second.RelativeTime;
    out.UnixTime = g * first.UnixTime + f * second.UnixTime;
    return 1;
}

void ChunkInfo_InitHistory(T_ChunkInfoHistory* history)
{
    if (history == nullptr) return;
    for (T_ChunkInfo& slot : history->Slots) ChunkInfo_Init(&slot);
    history->NewestSlot = -1;
    history->UsedSlots = 0;
    history->OpeningSampleIndex = 0;
}

T_ChunkInfo* ChunkInfo_AddToHistory(T_ChunkInfoHistory* history, const T_ChunkInfo* chunkInfo,
                                    double periodSeconds)
{
    if (history == nullptr || chunkInfo == nullptr) return nullptr;
    double distance = static_cast<double>(chunkInfo->TotalSampleCounter - history->OpeningSampleIndex);
    if (chunkInfo->PrecSamplingRate > 0.0) distance /= chunkInfo->PrecSamplingRate;

    int slot = history->NewestSlot;
    const bool sameSlot =
        history->UsedSlots > 0 && distance >= 0.0 && distance < periodSeconds * 0.03125;
    if (!sameSlot) {
        ++slot;
        history->OpeningSampleIndex = chunkInfo->TotalSampleCounter;
        if (history->UsedSlots < CHUNK_INFO_HISTORY_SLOTS) ++history->UsedSlots;
    }
    if (slot < 0 || slot >= CHUNK_INFO_HISTORY_SLOTS) slot = 0;
    history->NewestSlot = slot;
    std::memcpy(static_cast<void*>(&history->Slots[slot]), chunkInfo, sizeof(T_ChunkInfo));
    return &history->Slots[slot];
}

namespace {

// Picks q (largest index not above sampleIndex) and p (smallest index above it, or else the
// largest below q) among the usable slots and copies them out. Returns false without q.
bool PickHistorySlots(const T_ChunkInfoHistory& history, int64_t sampleIndex, T_ChunkInfo* q,
                      T_ChunkInfo* p, bool* haveP)
{
    const int used = ClampedUsedSlots(history);
    int qi = -1;
    int pi = -1;
    for (int i = 0; i < used; ++i) {
        const T_ChunkInfo& slot = history.Slots[i];
        if (!IsUsableSlot(slot)) continue;
        const int64_t index = slot.TotalSampleCounter;
        if (index <= sampleIndex) {
            if (qi < 0 || index > history.Slots[qi].TotalSampleCounter) qi = i;
        } else if (pi < 0 || index < history.Slots[pi].TotalSampleCounter) {
            pi = i;
        }
    }
    if (qi < 0) return false;
    if (pi < 0) {  // extrapolate beyond q from the newest record before it
        const int64_t qIndex = history.Slots[qi].TotalSampleCounter;
        for (int i = 0; i < used; ++i) {
            const T_ChunkInfo& slot = history.Slots[i];
            if (!IsUsableSlot(slot) || slot.TotalSampleCounter >= qIndex) continue;
            if (pi < 0 || slot.TotalSampleCounter > history.Slots[pi].TotalSampleCounter) pi = i;
        }
    }
    std::memcpy(static_cast<void*>(q), &history.Slots[qi], sizeof(T_ChunkInfo));
    *haveP = pi >= 0;
    if (*haveP) std::memcpy(static_cast<void*>(p), &history.Slots[pi], sizeof(T_ChunkInfo));
    return true;
}

}  // namespace

int ChunkInfo_GetFromHistory(const T_ChunkInfoHistory* history, T_ChunkInfo* output,
                             int64_t sampleIndex)
{
    if (history == nullptr || output == nullptr) return 0;
    T_ChunkInfo q;
    T_ChunkInfo p;
    bool haveP = false;
    if (!PickHistorySlots(*history, sampleIndex, &q, &p, &haveP)) return 0;
    if (!haveP) {
        ChunkInfo_Copy(&q, output, output->StructSize);
        return 1;
    }
    const int64_t qIndex = q.TotalSampleCounter;
    const int64_t pIndex = p.TotalSampleCounter;
    const double fraction = pIndex == qIndex ? 0.0
                                             : static_cast<double>(sampleIndex - qIndex) /
                                                   static_cast<double>(pIndex - qIndex);
    return ChunkInfo_Interpolate(&q, &p, fraction, output);
}
