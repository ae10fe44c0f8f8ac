// The time-stamped sample rings: creation and configuration, writing (oscillator, I/Q
// pairing, decimation), reading by 64-bit index, status, and the hand-over that keeps
// memory alive while a call is inside a ring.
#include "dsp/sample_ring.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <thread>

#include "dsp/cosine_table.h"
#include "util/error_history.h"
#include "util/memory.h"

std::atomic<T_BigBuf*> BigBuffers[BIGBUF_COUNT];

namespace {

// ---------------------------------------------------------------------------------------
// Hand-over between the calls inside rings and whoever frees or changes them.
//
// Every call counts itself in g_UsersInside and then checks g_Reallocating; whoever frees a
// ring sets the flag and then waits for the count to reach 0 (both sequentially consistent,
// so one of the two always sees the other). A ring pointer is followed only when it is in
// the table of live rings, which changes only while no call is inside any ring: a caller
// that still holds the pointer of a deleted ring is refused, not let into freed memory.
// Changes that keep the ring's header (new settings, a larger value array, cleared chunk
// infos) wait only for the calls inside that ring, through its own count and flag.
// ---------------------------------------------------------------------------------------

constexpr int kLiveTableSize = 256;

std::atomic<bool> g_Reallocating{false};
std::atomic<int32_t> g_UsersInside{0};
std::atomic<T_BigBuf*> g_LiveRings[kLiveTableSize];
std::mutex g_ControlLock;  // one thread at a time creates, adapts or frees rings

bool IsLive(const T_BigBuf* ring)
{
    if (ring == nullptr) return false;
    for (const auto& entry : g_LiveRings) {
        if (entry.load(std::memory_order_acquire) == ring) return true;
    }
    return false;
}

// Called with g_ControlLock held.
bool Register(T_BigBuf* ring)
{
    for (auto& entry : g_LiveRings) {
        if (entry.load(std::memory_order_relaxed) == nullptr) {
            entry.store(ring, std::memory_order_release);
            return true;
        }
    }
    return false;
}

// Called with g_ControlLock held and no call inside any ring.
void Unregister(const T_BigBuf* ring)
{
    for (auto& entry : g_LiveRings) {
        if (entry.load(std::memory_order_relaxed) == ring)
            entry.store(nullptr, std::memory_order_release);
    }
}

void WaitUntilZero(const std::atomic<int32_t>& count)
{
    while (count.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

// One call inside a ring (reader or writer).
class T_RingUse {
public:
    explicit T_RingUse(T_BigBuf* ring) : m_Ring(ring)
    {
        g_UsersInside.fetch_add(1, std::memory_order_seq_cst);
        if (g_Reallocating.load(std::memory_order_seq_cst) || !IsLive(ring)) return;
        ring->UsersInside.fetch_add(1, std::memory_order_seq_cst);
        m_RingCounted = true;
        m_Ok = !ring->Adapting.load(std::memory_order_seq_cst);
    }
    ~T_RingUse()
    {
        if (m_RingCounted) m_Ring->UsersInside.fetch_sub(1, std::memory_order_release);
        g_UsersInside.fetch_sub(1, std::memory_order_release);
    }
    T_RingUse(const T_RingUse&) = delete;
    T_RingUse& operator=(const T_RingUse&) = delete;

    bool Ok() const { return m_Ok; }

private:
    T_BigBuf* m_Ring;
    bool m_RingCounted = false;
    bool m_Ok = false;
};

// Sole use of one live ring whose header stays; g_ControlLock must be held.
class T_RingAdaptation {
public:
    explicit T_RingAdaptation(T_BigBuf* ring) : m_Ring(ring)
    {
        m_Ring->Adapting.store(true, std::memory_order_seq_cst);
        WaitUntilZero(m_Ring->UsersInside);
    }
    ~T_RingAdaptation() { m_Ring->Adapting.store(false, std::memory_order_seq_cst); }
    T_RingAdaptation(const T_RingAdaptation&) = delete;
    T_RingAdaptation& operator=(const T_RingAdaptation&) = delete;

private:
    T_BigBuf* m_Ring;
};

// No call inside any ring; g_ControlLock must be held.
class T_Reallocation {
public:
    T_Reallocation()
    {
        g_Reallocating.store(true, std::memory_order_seq_cst);
        WaitUntilZero(g_UsersInside);
    }
    ~T_Reallocation() { g_Reallocating.store(false, std::memory_order_seq_cst); }
    T_Reallocation(const T_Reallocation&) = delete;
    T_Reallocation& operator=(const T_Reallocation&) = delete;
};

// ---------------------------------------------------------------------------------------
// Values: the reader may meet values that the writer is overwriting (a reader that fell a
// whole ring behind); single-value atomics keep that a defined, if stale, read.
// ---------------------------------------------------------------------------------------

inline void PutValue(float* p, float value)
{
    std::atomic_ref<float>(*p).store(value, std::memory_order_relaxed);
}

inline float GetValue(float* p)
{
    return std::atomic_ref<float>(*p).load(std::memory_order_relaxed);
}

bool IsComplex(const T_BigBuf* ring)
{
    return ring->SampleType != BIGBUF_TYPE_REAL;
}

bool IsValidUnlocked(const T_BigBuf* ring)
{
    return ring->DataMarker.load(std::memory_order_relaxed) == BIGBUF_DATA_MARKER &&
           ring->Data != nullptr && ring->Length != 0;
}

float* AllocateValues(uint64_t count)
{
    if (count == 0 ||
        count > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) / sizeof(float)) {
        return nullptr;
    }
    auto* data = static_cast<float*>(
        UTL_NamedMalloc("BigBufDa", static_cast<int32_t>(count * sizeof(float))));
    if (data != nullptr) std::memset(data, 0, count * sizeof(float));
    return data;
}

void FreePairBuffer(T_BigBuf* ring)
{
    if (ring->PairBufferSize > 0 || ring->PairBuffer != nullptr) UTL_free(ring->PairBuffer);
    ring->PairBuffer = nullptr;
    ring->PairBufferSize = 0;
}

T_ChunkInfo UnusedSlot()
{
    T_ChunkInfo slot;
    ChunkInfo_Init(&slot);
    slot.TotalSampleCounter = -1;
    slot.SampleValueRange = 1.0;
    return slot;
}

// Called by the writer, or by a controller with the ring to itself.
void PublishCounters(T_BigBuf* ring)
{
    ring->Published.Write(T_BigBufPublished{ring->WriteCounter, ring->NewestRelativeTime,
                                            ring->NewestUnixTime, ring->OutputSampleRate});
}

void ClearSlots(T_BigBuf* ring)
{
    const T_ChunkInfo unused = UnusedSlot();
    ring->SlotLock.WriteBegin();
    for (int i = 0; i < BIGBUF_CHUNK_INFO_SLOTS; ++i) {
        ring->SlotStart[i].store(-1, std::memory_order_release);
        ring->ChunkInfos[i].Store(unused);
    }
    ring->SlotLock.WriteEnd();
}

// A new ring with its header and value array; not yet in the table of live rings.
T_BigBuf* NewRing(double inputSampleRate, int channels, int length)
{
    if (channels < 1) channels = 1;
    if (length < BIGBUF_MIN_LENGTH) length = BIGBUF_MIN_LENGTH;
    DEC_InitCosTable();

    void* memory = UTL_NamedMalloc("BigBuf", static_cast<int32_t>(sizeof(T_BigBuf)));
    if (memory == nullptr) return nullptr;
    auto* ring = new (memory) T_BigBuf();
    ring->WriteCounter = 0;
    ring->LastWriteCount.store(4096, std::memory_order_relaxed);
    ring->DecimationRatio = 1;
    ring->InputSampleRate = inputSampleRate;
    ring->OutputSampleRate = inputSampleRate;
    for (auto& stage : ring->Stages) DEC_ResetStage(&stage, 2);
    ClearSlots(ring);
    ring->LastSlotGpsSequence = -1;
    ring->LastSlotIndex = 0;
    ring->SlotIndex = -1;
    PublishCounters(ring);

    const uint64_t values = static_cast<uint64_t>(channels) * static_cast<uint64_t>(length);
    ring->Data = values <= std::numeric_limits<uint32_t>::max() ? AllocateValues(values) : nullptr;
    if (ring->Data == nullptr) {
        ring->~T_BigBuf();
        UTL_free(memory);
        return nullptr;
    }
    ring->Length = static_cast<uint32_t>(values);
    ring->Channels = channels;
    ring->Magic.store(BIGBUF_MAGIC, std::memory_order_relaxed);
    ring->DataMarker.store(BIGBUF_DATA_MARKER, std::memory_order_relaxed);
    return ring;
}

// Frees a ring that is out of the live table; no call can be inside it.
void DestroyRing(T_BigBuf* ring)
{
    ring->Magic.store(0, std::memory_order_relaxed);
    ring->DataMarker.store(0, std::memory_order_relaxed);
    UTL_free(ring->Data);
    ring->Data = nullptr;
    FreePairBuffer(ring);
    ring->~T_BigBuf();
    UTL_free(ring);
}

// g_ControlLock held. Takes a live ring out of use and frees it.
void DeleteLiveRing(T_BigBuf* ring)
{
    // The validity words first, so that a ring that cannot be freed at once is already refused.
    ring->Magic.store(0, std::memory_order_relaxed);
    ring->DataMarker.store(0, std::memory_order_relaxed);
    T_Reallocation reallocation;
    Unregister(ring);
    DestroyRing(ring);
}

bool IsLiveWithMagic(T_BigBuf* ring)
{
    return IsLive(ring) && ring->Magic.load(std::memory_order_relaxed) == BIGBUF_MAGIC;
}

// The pointer forms the callers use: a plain pointer, or an entry of BigBuffers that other
// threads read.
struct T_PlainSlot {
    T_BigBuf** Pointer;
    T_BigBuf* Load() const { return *Pointer; }
    void Store(T_BigBuf* ring) const { *Pointer = ring; }
};
struct T_SharedSlot {
    std::atomic<T_BigBuf*>* Pointer;
    T_BigBuf* Load() const { return Pointer->load(std::memory_order_acquire); }
    void Store(T_BigBuf* ring) const { Pointer->store(ring, std::memory_order_release); }
};

template <typename Slot>
void DeleteAt(const Slot& slot)
{
    std::lock_guard<std::mutex> control(g_ControlLock);
    T_BigBuf* ring = slot.Load();
    if (!IsLiveWithMagic(ring)) return;
    // Nulled before the memory goes, so that no one picks the pointer up again meanwhile.
    slot.Store(nullptr);
    DeleteLiveRing(ring);
}

// Step 4 to 6 of a configuration, on a ring that no call can enter.
void ApplySettings(T_BigBuf* ring, bool isNew, int sourceNode1, int sourceNode2,
                   double inputSampleRate, int decimationRatio, double ncoFrequency,
                   double sweepRate, int sampleType)
{
    const int32_t previousRatio = ring->DecimationRatio;
    ring->ActiveStages = 0;
    ring->SourceNode1.store(sourceNode1, std::memory_order_relaxed);
    ring->SourceNode2.store(sourceNode2, std::memory_order_relaxed);
    ring->SampleType = sampleType;
    ring->InputSampleRate = inputSampleRate;
    ring->NcoFrequency = ncoFrequency;
    ring->SweepRate = sweepRate;

    const int32_t requested = std::clamp(decimationRatio, 1, DEC_MAX_RATIO);
    const int32_t achieved =
        DEC_PlanStages(ring->Stages, DEC_MAX_STAGES, requested, &ring->ActiveStages);
    ring->DecimationRatio = std::max<int32_t>(achieved, 1);
    ring->OutputSampleRate = inputSampleRate / ring->DecimationRatio;

    // Values at another rate must not continue the old ones.
    if (ring->DecimationRatio != previousRatio || isNew ||
        ring->DataMarker.load(std::memory_order_relaxed) != BIGBUF_DATA_MARKER) {
        ring->SweepOffset = 0.0;
        ring->WriteCounter = 0;
        ring->NewestRelativeTime = 0.0;
        ring->NewestUnixTime = 0.0L;
    }
    ring->PairFlags = 0;
    PublishCounters(ring);
    ring->DataMarker.store(BIGBUF_DATA_MARKER, std::memory_order_relaxed);
}

template <typename Slot>
int ConfigureAt(const Slot& slot, int sourceNode1, int sourceNode2, double inputSampleRate,
                int decimationRatio, double ncoFrequency, double sweepRate, int sampleType,
                int channels, int length)
{
    if (sampleType == BIGBUF_TYPE_MIXED || sampleType == BIGBUF_TYPE_IQ) channels *= 2;
    std::lock_guard<std::mutex> control(g_ControlLock);
    T_BigBuf* ring = slot.Load();

    if (!IsLiveWithMagic(ring)) {
        // No ring yet (a pointer that names no live ring is never followed).
        if (length < BIGBUF_MIN_LENGTH) length = BIGBUF_DEFAULT_LENGTH;
        ring = NewRing(inputSampleRate, channels, length);
        if (ring == nullptr) {
            slot.Store(nullptr);
            return 0;
        }
        ring->Adapting.store(true, std::memory_order_relaxed);
        if (!Register(ring)) {
            DestroyRing(ring);
            slot.Store(nullptr);
            return 0;
        }
        slot.Store(ring);
        ApplySettings(ring, true, sourceNode1, sourceNode2, inputSampleRate, decimationRatio,
                      ncoFrequency, sweepRate, sampleType);
        ring->Enabled.store(0, std::memory_order_relaxed);
        ring->Adapting.store(false, std::memory_order_seq_cst);
        return 1;
    }

    int32_t enabled;
    bool replace;
    {
        T_RingAdaptation adaptation(ring);
        enabled = ring->Enabled.exchange(0, std::memory_order_relaxed);
        if (channels < 1) channels = ring->Channels;
        if (channels < 1) channels = 1;
        replace = static_cast<uint64_t>(std::max(length, 0)) * static_cast<uint64_t>(channels) >
                      ring->Length ||
                  channels != ring->Channels;
        if (!replace) {
            ApplySettings(ring, false, sourceNode1, sourceNode2, inputSampleRate, decimationRatio,
                          ncoFrequency, sweepRate, sampleType);
            ring->Enabled.store(enabled, std::memory_order_relaxed);
            return 1;
        }
    }

    // A larger ring: the old one goes once no call is inside any ring; the new one inherits
    // the old one's Enabled.
    slot.Store(nullptr);
    DeleteLiveRing(ring);
    ring = NewRing(inputSampleRate, channels, length);
    if (ring == nullptr) return 0;
    ring->Adapting.store(true, std::memory_order_relaxed);
    if (!Register(ring)) {
        DestroyRing(ring);
        return 0;
    }
    slot.Store(ring);
    ApplySettings(ring, true, sourceNode1, sourceNode2, inputSampleRate, decimationRatio,
                  ncoFrequency, sweepRate, sampleType);
    ring->Enabled.store(enabled, std::memory_order_relaxed);
    ring->Adapting.store(false, std::memory_order_seq_cst);
    return 1;
}

// Status from the published set; the ring's settings are stable while a call is inside.
T_BigBufStatus StatusOf(const T_BigBuf* ring)
{
    const T_BigBufPublished published = ring->Published.Read();
    T_BigBufStatus status{};
    status.WriteCounter = published.WriteCounter;
    status.Channels = ring->Channels;
    status.NewestRelativeTime = published.NewestRelativeTime;
    status.NewestUnixTime = published.NewestUnixTime;
    status.SampleType = ring->SampleType;
    status.OutputSampleRate = published.OutputSampleRate;
    const uint64_t evenLength = ring->Length & ~1u;
    status.OldestIndex =
        published.WriteCounter > evenLength ? published.WriteCounter - evenLength : 0;
    const int32_t channels = ring->Channels > 0 ? ring->Channels : 1;
    status.CapacityPoints = ring->Length / static_cast<uint32_t>(channels);
    const uint64_t filledValues =
        std::min<uint64_t>(status.WriteCounter - status.OldestIndex, ring->Length);
    const double filled = static_cast<double>(filledValues) / channels;
    status.FilledPoints = static_cast<int32_t>(filled);
    const double span =
        published.OutputSampleRate > 0.0 ? filled / published.OutputSampleRate : 0.0;
    status.OldestRelativeTime = status.NewestRelativeTime - span;
    status.OldestUnixTime = status.NewestUnixTime - span;
    return status;
}

// ---------------------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------------------

// Stores the block's chunk info in the next slot unless the block continues the newest one.
void StoreChunkInfo(T_BigBuf* ring, const T_ChunkInfo* chunkInfo)
{
    const int64_t perSlot = (static_cast<int64_t>(ring->Length) + BIGBUF_CHUNK_INFO_SLOTS - 1) /
                            BIGBUF_CHUNK_INFO_SLOTS;
    const int64_t counter = static_cast<int64_t>(ring->WriteCounter);
    const bool continues = chunkInfo->GpsSequence == ring->LastSlotGpsSequence &&
                           ring->LastSlotGpsSequence > 0 && ring->SlotIndex >= 0 &&
                           counter >= ring->LastSlotIndex &&
                           counter <= ring->LastSlotIndex + perSlot;
    if (continues) return;

    const int32_t slot = (ring->SlotIndex + 1) % BIGBUF_CHUNK_INFO_SLOTS;
    T_ChunkInfo copy;
    std::memcpy(&copy, chunkInfo, sizeof copy);
    copy.TotalSampleCounter = counter;
    ring->SlotLock.WriteBegin();
    ring->SlotStart[slot].store(counter, std::memory_order_release);
    ring->ChunkInfos[slot].Store(copy);
    ring->SlotLock.WriteEnd();
    ring->SlotIndex = slot;
    ring->LastSlotGpsSequence = chunkInfo->GpsSequence;
    ring->LastSlotIndex = counter;
}

// Keeps a zeroed pair buffer of at least `floats` values; what it held is kept.
bool EnsurePairBuffer(T_BigBuf* ring, int floats)
{
    if (ring->PairBuffer != nullptr && ring->PairBufferSize >= floats) return true;
    if (floats > std::numeric_limits<int32_t>::max() / static_cast<int>(sizeof(float)))
        return false;
    auto* buffer = static_cast<float*>(
        UTL_Malloc(static_cast<int32_t>(static_cast<size_t>(floats) * sizeof(float))));
    if (buffer == nullptr) {
        FreePairBuffer(ring);
        return false;
    }
    std::memset(buffer, 0, static_cast<size_t>(floats) * sizeof(float));
    // The first half of a pair may already wait in the old buffer.
    if (ring->PairBuffer != nullptr) {
        std::memcpy(buffer, ring->PairBuffer,
                    static_cast<size_t>(ring->PairBufferSize) * sizeof(float));
    }
    FreePairBuffer(ring);
    ring->PairBuffer = buffer;
    ring->PairBufferSize = floats;
    return true;
}

// Oscillator state for one block of a complex ring.
struct T_Oscillator {
    double Phase;
    double Increment;
    double IncrementChange;
    int32_t Quadrature;
};

T_Oscillator StartOscillator(T_BigBuf* ring, const T_ChunkInfo* chunkInfo, int n)
{
    const double rate = chunkInfo->PrecSamplingRate;
    const double stepsPerHz = DEC_COS_TABLE_SIZE / rate;
    double frequency = ring->NcoFrequency;
    if (ring->SweepRate != 0.0) frequency += ring->SweepOffset;
    T_Oscillator osc{};
    osc.Increment = frequency * stepsPerHz;
    osc.IncrementChange = ring->SweepRate * DEC_COS_TABLE_SIZE / (rate * rate);
    ring->SweepOffset += n * ring->SweepRate / rate;
    osc.Quadrature = DEC_QUARTER_CYCLE;
    if (!(osc.Increment > 0.0)) {
        // A negative frequency turns the other way: the quadrature comes from the other side,
        // and a sweep changes the (now positive) increment with the opposite sign.
        osc.Increment = -osc.Increment;
        osc.IncrementChange = -osc.IncrementChange;
        osc.Quadrature = DEC_THREE_QUARTER_CYCLE;
    }
    if (!std::isfinite(osc.Increment) || !std::isfinite(osc.IncrementChange)) {
        // A broken frequency or sweep must not reach the table index: no mixing then.
        osc.Increment = 0.0;
        osc.IncrementChange = 0.0;
    }
    if (ring->NcoPhase < 0.0 || !std::isfinite(ring->NcoPhase)) ring->NcoPhase = 0.0;
    if ((chunkInfo->InfoFlags & CHUNK_INFO_PHASES_LOCKED) != 0 && ring->SweepRate == 0.0) {
        // Phase from the time of day, turning the same way as the increment above.
        const long double secondsOfDay =
            std::fmod(static_cast<long double>(chunkInfo->UnixTime), 86400.0L);
        const long double cycles = std::fmod(secondsOfDay * std::fabs(ring->NcoFrequency), 1.0L);
        ring->NcoPhase = static_cast<double>(cycles * DEC_COS_TABLE_SIZE);
    }
    osc.Phase = ring->NcoPhase;
    return osc;
}

inline void OscillatorStep(T_Oscillator& osc, float& c, float& s)
{
    osc.Increment += osc.IncrementChange;
    if (osc.Increment == 0.0) {
        c = 1.0f;
        s = 0.0f;
        return;
    }
    osc.Phase += osc.Increment;
    if (osc.Phase >= DEC_COS_TABLE_SIZE || osc.Phase < 0.0) {
        osc.Phase = std::fmod(osc.Phase, static_cast<double>(DEC_COS_TABLE_SIZE));
        if (osc.Phase < 0.0) osc.Phase += DEC_COS_TABLE_SIZE;
    }
    const int32_t k = static_cast<int32_t>(osc.Phase);
    c = DEC_CosTable[k & DEC_COS_TABLE_MASK];
    s = DEC_CosTable[(k + osc.Quadrature) & DEC_COS_TABLE_MASK];
}

// Real ring: values stored at w, w advancing by Channels. Returns the values written.
uint64_t WriteReal(T_BigBuf* ring, const float* values, int n, uint32_t w)
{
    const uint32_t step = static_cast<uint32_t>(ring->Channels);
    uint64_t stored = 0;
    if (ring->DecimationRatio < 2) {
        for (int i = 0; i < n; ++i) {
            PutValue(&ring->Data[w], values[i]);
            w += step;
            if (w >= ring->Length) w = 0;
        }
        return static_cast<uint64_t>(n) * step;
    }
    for (int i = 0; i < n; ++i) {
        float x = values[i];
        if (!DEC_RunChainReal(ring->Stages, ring->ActiveStages, x)) continue;
        PutValue(&ring->Data[w], x);
        w += step;
        if (w >= ring->Length) w = 0;
        ++stored;
    }
    return stored * step;
}

// Complex ring: mixed, decimated pairs stored at w, w + 1. Returns the values written.
uint64_t WriteComplex(T_BigBuf* ring, int part, const float* values, int n, uint32_t w,
                      T_Oscillator& osc)
{
    uint64_t stored = 0;
    const float* pair = ring->PairBuffer;
    for (int i = 0; i < n; ++i) {
        float c;
        float s;
        OscillatorStep(osc, c, s);
        float re;
        float im;
        if (ring->SampleType == BIGBUF_TYPE_IQ) {
            float inI;
            float inQ;
            if (part == BIGBUF_PART_FIRST) {
                inI = values[i];
                inQ = pair[i];
            } else if (part == BIGBUF_PART_SECOND) {
                inI = pair[i];
                inQ = values[i];
            } else {
                inI = values[2 * i];
                inQ = values[2 * i + 1];
            }
            re = c * inI - s * inQ;
            im = c * inQ + s * inI;
        } else {
            re = c * values[i];
            im = s * values[i];
        }
        if (!DEC_RunChain(ring->Stages, ring->ActiveStages, re, im)) continue;
        if (w + 1 >= ring->Length) w = 0;
        PutValue(&ring->Data[w], re);
        PutValue(&ring->Data[w + 1], im);
        w += 2;
        if (w >= ring->Length) w = 0;
        stored += 2;
    }
    ring->NcoPhase = osc.Phase;
    return stored;
}

int WriteBlock(T_BigBuf* ring, int part, const float* values, int valueCount,
               const T_ChunkInfo* chunkInfo)
{
    int n = chunkInfo->NrOfSamplePoints;
    n = std::min(n, part == BIGBUF_PART_INTERLEAVED ? valueCount / 2 : valueCount);
    if (n < 1) return 0;

    const double rate = chunkInfo->PrecSamplingRate;
    ring->InputSampleRate = rate;
    if (ring->DecimationRatio >= 1) ring->OutputSampleRate = rate / ring->DecimationRatio;

    StoreChunkInfo(ring, chunkInfo);
    uint32_t w = static_cast<uint32_t>(ring->WriteCounter % ring->Length);

    const bool halves = ring->SampleType == BIGBUF_TYPE_IQ &&
                        (part == BIGBUF_PART_FIRST || part == BIGBUF_PART_SECOND) && valueCount > 0;
    if (halves) {
        if (!EnsurePairBuffer(ring, valueCount)) return 0;
    } else {
        FreePairBuffer(ring);
    }

    uint64_t written;
    if (!IsComplex(ring)) {
        written = WriteReal(ring, values, n, w);
    } else {
        if (ring->SampleType == BIGBUF_TYPE_IQ) {
            if ((w & 1u) != 0) {
                DEBUG_BreakHook();
                w &= ~1u;
            }
            if (part == BIGBUF_PART_FIRST) {
                ring->PairFlags |= 1u;
            } else if (part == BIGBUF_PART_SECOND) {
                ring->PairFlags |= 2u;
            } else {
                ring->PairFlags = 3u;
            }
            if (ring->PairFlags != 3u) {
                // The first half waits for the second; nothing is published yet.
                if (ring->PairBufferSize >= n)
                    std::memcpy(ring->PairBuffer, values, static_cast<size_t>(n) * sizeof(float));
                return 1;
            }
            ring->PairFlags = 0;
        }
        T_Oscillator osc = StartOscillator(ring, chunkInfo, n);
        written = WriteComplex(ring, part, values, n, w, osc);
    }

    ring->LastWriteCount.store(static_cast<int32_t>(written), std::memory_order_relaxed);
    ring->WriteCounter += written;
    const double duration = chunkInfo->NrOfSamplePoints / rate;
    ring->NewestRelativeTime = chunkInfo->RelativeTime + duration;
    ring->NewestUnixTime = static_cast<long double>(chunkInfo->UnixTime) + duration;
    PublishCounters(ring);
    return 1;
}

// ---------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------

// The slot whose index is the largest not above `index`, else the one with the smallest
// index; false when no slot is in use.
bool FindSlot(const T_BigBuf* ring, uint64_t index, T_ChunkInfo* slot)
{
    for (;;) {
        const uint32_t begin = ring->SlotLock.ReadBegin();
        int below = -1;
        int64_t belowStart = -1;
        int lowest = -1;
        int64_t lowestStart = std::numeric_limits<int64_t>::max();
        for (int i = 0; i < BIGBUF_CHUNK_INFO_SLOTS; ++i) {
            const int64_t start = ring->SlotStart[i].load(std::memory_order_acquire);
            if (start < 0) continue;
            if (static_cast<uint64_t>(start) <= index && start > belowStart) {
                below = i;
                belowStart = start;
            }
            if (start < lowestStart) {
                lowest = i;
                lowestStart = start;
            }
        }
        const int chosen = below >= 0 ? below : lowest;
        if (chosen >= 0) *slot = ring->ChunkInfos[chosen].Load();
        if (ring->SlotLock.ReadRetry(begin)) continue;
        return chosen >= 0;
    }
}

void FillReadChunkInfo(const T_BigBuf* ring, const T_BigBufStatus& status, uint64_t index,
                       int count, T_ChunkInfo* chunkInfo)
{
    T_ChunkInfo slot;
    const bool haveSlot = FindSlot(ring, index, &slot);
    if (haveSlot) {
        *chunkInfo = slot;
    } else {
        ChunkInfo_Init(chunkInfo);
    }
    const int32_t channels = ring->Channels;
    chunkInfo->TotalSampleCounter = static_cast<int64_t>(index);
    chunkInfo->ChannelsPerSample = channels;
    chunkInfo->NrOfSamplePoints = count / channels;
    if (haveSlot) {
        double rate = slot.PrecSamplingRate;
        if (ring->DecimationRatio > 1) rate /= ring->DecimationRatio;
        const int64_t points = (static_cast<int64_t>(index) - slot.TotalSampleCounter) / channels;
        const double dt = rate > 0.0 ? static_cast<double>(points) / rate : 0.0;
        chunkInfo->RelativeTime = slot.RelativeTime + dt;
        chunkInfo->UnixTime = static_cast<long double>(slot.UnixTime) + dt;
        chunkInfo->PrecSamplingRate = rate;
        chunkInfo->RadioFrequency =
            slot.RadioFrequency + (ring->DecimationRatio > 1 ? static_cast<double>(ring->NcoFrequency) : 0.0);
    } else {
        const double rate = status.OutputSampleRate;
        const double points =
            static_cast<double>((status.WriteCounter - index) / static_cast<uint64_t>(channels));
        const double dt = rate > 0.0 ? points / rate : 0.0;
        chunkInfo->RelativeTime = status.NewestRelativeTime - dt;
        chunkInfo->UnixTime = status.NewestUnixTime - dt;
        chunkInfo->PrecSamplingRate = rate;
    }
}

}  // namespace

T_BigBuf* BIGBUF_Create(double inputSampleRate, int channels, int length)
{
    std::lock_guard<std::mutex> control(g_ControlLock);
    T_BigBuf* ring = NewRing(inputSampleRate, channels, length);
    if (ring != nullptr && !Register(ring)) {
        DestroyRing(ring);
        return nullptr;
    }
    return ring;
}

void BIGBUF_Delete(T_BigBuf** ring)
{
    if (ring == nullptr) return;
    DeleteAt(T_PlainSlot{ring});
}

void BIGBUF_Delete(std::atomic<T_BigBuf*>* ring)
{
    if (ring == nullptr) return;
    DeleteAt(T_SharedSlot{ring});
}

int BIGBUF_IsValid(T_BigBuf* ring)
{
    if (ring == nullptr) return 0;
    T_RingUse use(ring);
    return use.Ok() && IsValidUnlocked(ring) ? 1 : 0;
}

int BIGBUF_GetRouting(T_BigBuf* ring, T_BigBufRouting* routing)
{
    if (ring == nullptr || routing == nullptr) return 0;
    T_RingUse use(ring);
    if (!use.Ok() || !IsValidUnlocked(ring)) return 0;
    routing->Enabled = ring->Enabled.load();
    routing->SourceNode1 = ring->SourceNode1.load();
    routing->SourceNode2 = ring->SourceNode2.load();
    routing->SampleType = ring->SampleType.load();
    return 1;
}

int BIGBUF_SetInputSampleRate(T_BigBuf* ring, double rate)
{
    if (ring == nullptr) return 0;
    T_RingUse use(ring);
    if (!use.Ok()) return 0;
    ring->InputSampleRate = rate;
    return 1;
}

int BIGBUF_Configure(T_BigBuf** ring, int sourceNode1, int sourceNode2, double inputSampleRate,
                     int decimationRatio, double ncoFrequency, double sweepRate, int sampleType,
                     int channels, int length)
{
    if (ring == nullptr) return 0;
    return ConfigureAt(T_PlainSlot{ring}, sourceNode1, sourceNode2, inputSampleRate,
                       decimationRatio, ncoFrequency, sweepRate, sampleType, channels, length);
}

int BIGBUF_Configure(std::atomic<T_BigBuf*>* ring, int sourceNode1, int sourceNode2,
                     double inputSampleRate, int decimationRatio, double ncoFrequency,
                     double sweepRate, int sampleType, int channels, int length)
{
    if (ring == nullptr) return 0;
    return ConfigureAt(T_SharedSlot{ring}, sourceNode1, sourceNode2, inputSampleRate,
                       decimationRatio, ncoFrequency, sweepRate, sampleType, channels, length);
}

int BIGBUF_AlignWriteCounters(T_BigBuf* a, T_BigBuf* b)
{
    if (a == nullptr || b == nullptr) return 0;
    // Both rings must stay as they are meanwhile: the main thread may be reconfiguring either.
    T_RingUse useA(a);
    T_RingUse useB(b);
    if (!useA.Ok() || !useB.Ok()) return 0;
    if (a->WriteCounter == b->WriteCounter) return 1;
    const uint64_t smaller = std::min(a->WriteCounter, b->WriteCounter);
    a->WriteCounter = smaller;
    b->WriteCounter = smaller;
    PublishCounters(a);
    PublishCounters(b);
    // Restarting both decimators together keeps their output values in step.
    DEC_PlanStages(a->Stages, DEC_MAX_STAGES, a->DecimationRatio, &a->ActiveStages);
    DEC_PlanStages(b->Stages, DEC_MAX_STAGES, a->DecimationRatio, &b->ActiveStages);
    return 1;
}

int BIGBUF_CopyOscillator(T_BigBuf* from, T_BigBuf* to, bool withSweep)
{
    if (from == nullptr || to == nullptr || from == to) return 0;
    T_RingUse useFrom(from);
    T_RingUse useTo(to);
    if (!useFrom.Ok() || !useTo.Ok()) return 0;
    to->NcoFrequency = from->NcoFrequency;
    to->NcoPhase = from->NcoPhase;
    if (withSweep) {
        to->SweepRate = from->SweepRate;
        to->SweepOffset = from->SweepOffset;
    }
    return 1;
}

void BIGBUF_ResetChunkInfos(T_BigBuf* ring)
{
    std::lock_guard<std::mutex> control(g_ControlLock);
    if (!IsLive(ring)) return;
    T_RingAdaptation adaptation(ring);
    ring->WriteCounter = 0;
    ring->NewestRelativeTime = 0.0;
    ring->NewestUnixTime = 0.0L;
    ClearSlots(ring);
    PublishCounters(ring);
}

int BIGBUF_WriteSamples(T_BigBuf* ring, int part, const float* values, int valueCount,
                        const T_ChunkInfo* chunkInfo)
{
    if (ring == nullptr || chunkInfo == nullptr || values == nullptr) return 0;
    T_RingUse use(ring);
    if (!use.Ok()) return 0;
    if (!(chunkInfo->PrecSamplingRate > 0.0) || chunkInfo->NrOfSamplePoints < 1) return 0;
    if (!IsValidUnlocked(ring)) {
        DEBUG_BreakHook();
        return 0;
    }
    return WriteBlock(ring, part, values, valueCount, chunkInfo);
}

int BIGBUF_ReadSamples(T_BigBuf* ring, int options, int valueCount, uint64_t* readIndex,
                       T_ChunkInfo* chunkInfo, float* destination)
{
    if (ring == nullptr || readIndex == nullptr || destination == nullptr) return 0;
    T_RingUse use(ring);
    if (!use.Ok() || ring->Length == 0 || ring->Data == nullptr || ring->Channels < 1) return 0;

    uint64_t index = *readIndex;
    int count = valueCount;
    if (IsComplex(ring)) {
        if ((index & 1u) != 0) {
            DEBUG_BreakHook();
            ++index;
        }
        if ((count & 1) != 0) {
            DEBUG_BreakHook();
            --count;
        }
    }
    if (ring->Magic.load(std::memory_order_relaxed) != BIGBUF_MAGIC) {
        DEBUG_BreakHook();
        return -1;
    }
    const T_BigBufStatus status = StatusOf(ring);

    if ((options & BIGBUF_READ_FROM_OLDEST) != 0 && index < status.OldestIndex)
        index = status.OldestIndex;
    if (index > status.WriteCounter || status.WriteCounter - index > ring->Length) {
        // Ahead of the writer, or overrun: start again at the newest value.
        index = status.WriteCounter;
        if (chunkInfo != nullptr) {
            chunkInfo->RelativeTime = status.NewestRelativeTime;
            chunkInfo->UnixTime = status.NewestUnixTime;
            chunkInfo->TotalSampleCounter = static_cast<int64_t>(status.WriteCounter);
        }
        *readIndex = index;
        return 0;
    }
    const uint64_t available = status.WriteCounter - index;
    if (count < 0) count = 0;
    if (available < static_cast<uint64_t>(count)) {
        if ((options & BIGBUF_READ_ALL_OR_NOTHING) != 0) return 0;
        count = static_cast<int>(available);
    }
    if (count == 0) {
        *readIndex = index;
        return 0;
    }

    uint32_t p = static_cast<uint32_t>(index % ring->Length);
    if (IsComplex(ring) && (p & 1u) != 0) DEBUG_BreakHook();
    if (chunkInfo != nullptr) FillReadChunkInfo(ring, status, index, count, chunkInfo);

    for (int i = 0; i < count; ++i) {
        destination[i] = GetValue(&ring->Data[p]);
        if (++p >= ring->Length) p = 0;
    }
    *readIndex = index + static_cast<uint64_t>(count);
    return count;
}

int BIGBUF_GetStatus(T_BigBuf* ring, T_BigBufStatus* status)
{
    if (ring == nullptr || status == nullptr) return 0;
    T_RingUse use(ring);
    if (!use.Ok() || ring->Magic.load(std::memory_order_relaxed) != BIGBUF_MAGIC) return 0;
    *status = StatusOf(ring);
    return 1;
}

uint64_t BIGBUF_TimeToSampleIndex(const T_BigBufStatus* status, long double unixTime)
{
    if (status == nullptr) return 0;
    long double behind = (status->NewestUnixTime - unixTime) * status->OutputSampleRate + 0.5L;
    // Far-off or undefined times end at the ends of the ring, never in an undefined conversion.
    if (!(behind > 0.0L)) behind = 0.0L;
    if (behind > 1.0e18L) behind = 1.0e18L;
    int64_t d = static_cast<int64_t>(behind);
    if (status->SampleType != BIGBUF_TYPE_REAL) d *= 2;
    const uint64_t distance = static_cast<uint64_t>(d);
    uint64_t index = status->WriteCounter > distance ? status->WriteCounter - distance : 0;
    if (index < status->OldestIndex) index = status->OldestIndex;
    return index;
}

double BIGBUF_GetFrequencyOffset(T_BigBuf* ring)
{
    if (ring == nullptr) return 0.0;
    T_RingUse use(ring);
    if (!use.Ok()) return 0.0;
    return ring->DecimationRatio > 1 ? static_cast<double>(ring->NcoFrequency) : 0.0;
}

uint32_t BIGBUF_GetCapacity(T_BigBuf* ring)
{
    if (ring == nullptr) return 0;
    T_RingUse use(ring);
    if (!use.Ok()) return 0;
    return IsComplex(ring) ? ring->Length / 2 : ring->Length;
}

int BIGBUF_EnsureCapacity(T_BigBuf* ring, uint32_t samplePoints)
{
    if (ring == nullptr) return 0;
    {
        // The common case, a ring that is large enough, keeps the writer running.
        T_RingUse use(ring);
        if (!use.Ok() || !IsValidUnlocked(ring)) return 0;
        const uint64_t needed = static_cast<uint64_t>(samplePoints) * (IsComplex(ring) ? 2u : 1u);
        if (ring->Length >= needed) return 1;
    }
    std::lock_guard<std::mutex> control(g_ControlLock);
    if (!IsLive(ring)) return 0;
    T_RingAdaptation adaptation(ring);
    if (!IsValidUnlocked(ring)) return 0;
    const uint64_t needed = static_cast<uint64_t>(samplePoints) * (IsComplex(ring) ? 2u : 1u);
    if (ring->Length >= needed) return 1;

    ring->DataMarker.store(0, std::memory_order_relaxed);
    ring->Length = 0;
    UTL_free(ring->Data);
    ring->Data = needed <= std::numeric_limits<uint32_t>::max() ? AllocateValues(needed) : nullptr;
    if (ring->Data == nullptr) return 0;  // invalid until configured again
    ring->Length = static_cast<uint32_t>(needed);
    ring->DataMarker.store(BIGBUF_DATA_MARKER, std::memory_order_relaxed);
    return 1;
}

bool BIGBUF_IsReallocating()
{
    return g_Reallocating.load(std::memory_order_acquire);
}
