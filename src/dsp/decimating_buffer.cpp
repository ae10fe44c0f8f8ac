// The decimating buffer: oscillator, decimator chains, time-stamped FIFO.
#include "dsp/decimating_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "dsp/cosine_table.h"
#include "util/error_history.h"
#include "util/memory.h"

namespace {

// FIFO values may be read by the other thread while the writer wraps over them (a reader
// that fell a whole FIFO behind); single-value atomics keep that a defined, if stale, read.
inline void PutValue(float* p, float value)
{
    std::atomic_ref<float>(*p).store(value, std::memory_order_relaxed);
}

inline float GetValue(float* p)
{
    return std::atomic_ref<float>(*p).load(std::memory_order_relaxed);
}

// Output cursor into one or two destination arrays that wrap at their length.
struct T_OutputCursor {
    float* First;
    float* Second;
    int Pos;
    int Length;

    // Makes room for `width` values at Pos, wrapping to the start when they would not fit.
    void Reserve(int width)
    {
        if (Pos < 0 || Pos + width > Length) Pos = 0;
    }
    void Advance(int width)
    {
        Pos += width;
        if (Pos >= Length) Pos = 0;
    }
};

// Moves a whole record along its own time axis to another sample index, at its own rate.
void MoveToSampleIndex(T_ChunkInfo* record, int64_t index)
{
    const double rate = record->PrecSamplingRate;
    const double dt =
        rate > 0.0 ? static_cast<double>(index - record->TotalSampleCounter) / rate : 0.0;
    record->RelativeTime += dt;
    record->UnixTime = static_cast<long double>(record->UnixTime) + dt;
    record->TotalSampleCounter = index;
}

// The record of a point older than every record in the history: the oldest record, taken
// back at its own rate. (A history slot keeps the latest record of its stretch, so the first
// points of that stretch lie before every stored record; they are still in the FIFO and must
// stay readable.) False when the history holds no usable record.
bool ExtrapolateBeforeHistory(const T_ChunkInfoHistory& history, int64_t index, T_ChunkInfo* output)
{
    if (output->StructSize < CHUNK_INFO_SIZE) return false;
    const T_ChunkInfo* oldest = nullptr;
    const int used = std::clamp(history.UsedSlots, 0, CHUNK_INFO_HISTORY_SLOTS);
    for (int i = 0; i < used; ++i) {
        const T_ChunkInfo& slot = history.Slots[i];
        if (slot.StructSize != CHUNK_INFO_SIZE || slot.NrOfSamplePoints == 0) continue;
        if (oldest == nullptr || slot.TotalSampleCounter < oldest->TotalSampleCounter)
            oldest = &slot;
    }
    if (oldest == nullptr || oldest->TotalSampleCounter < index) return false;
    std::memcpy(output, oldest, sizeof *output);
    MoveToSampleIndex(output, index);
    return true;
}

}  // namespace

// A call inside the buffer: counted, so that Init and FreeBuffer can wait until none is left.
class CSoundDecimatingBuffer::T_Use {
public:
    explicit T_Use(const CSoundDecimatingBuffer& buffer) : m_Buffer(buffer)
    {
        m_Buffer.m_UsersInside.fetch_add(1, std::memory_order_seq_cst);
        m_Active = m_Buffer.Active.load(std::memory_order_seq_cst);
    }
    ~T_Use() { m_Buffer.m_UsersInside.fetch_sub(1, std::memory_order_release); }
    T_Use(const T_Use&) = delete;
    T_Use& operator=(const T_Use&) = delete;

    bool Active() const { return m_Active; }

private:
    const CSoundDecimatingBuffer& m_Buffer;
    bool m_Active = false;
};

CSoundDecimatingBuffer::CSoundDecimatingBuffer()
{
    for (int i = 0; i < DEC_MAX_STAGES; ++i) {
        DEC_ResetStage(&ChainL[i], 2);
        DEC_ResetStage(&ChainR[i], 2);
    }
    std::memset(&ChunkHistory, 0, sizeof ChunkHistory);
}

CSoundDecimatingBuffer::~CSoundDecimatingBuffer()
{
    FreeBuffer();
}

void CSoundDecimatingBuffer::Deactivate()
{
    // A block or a read in progress finishes before the arrays change under it.
    Active.store(false, std::memory_order_seq_cst);
    while (m_UsersInside.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
}

void CSoundDecimatingBuffer::FreeBuffer()
{
    Deactivate();
    UTL_free(Fifo);
    Fifo = nullptr;
    FifoLength = 0;
}

int CSoundDecimatingBuffer::Init(int fifoLength, double inputSampleRate, int ratio,
                                 double ncoFrequency, int sampleType, int channels)
{
    Deactivate();
    DEC_InitCosTable();

    // Read by a refusing caller without the hand-over: written as a single value.
    std::atomic_ref<int32_t>(Channels).store(std::clamp(channels, 1, 2), std::memory_order_relaxed);
    InputSampleRate = inputSampleRate;
    NcoFrequency.store(ncoFrequency, std::memory_order_relaxed);
    NcoPhase = 0.0;

    if (ratio < 1) ratio = 1;
    const int32_t achieved = DEC_PlanStages(ChainL, DEC_MAX_STAGES, ratio, &ActiveStages);
    DEC_PlanStages(ChainR, DEC_MAX_STAGES, achieved, nullptr);
    DecimationRatio = std::max<int32_t>(achieved, 1);
    OutputSampleRate = InputSampleRate / DecimationRatio;

    TotalOutputPoints = 0;
    ChunkInfo_InitHistory(&ChunkHistory);
    SampleType = sampleType;
    NcoEnabled = ncoFrequency != 0.0;
    ValuesPerPoint = Channels;
    if (sampleType == DEC_TYPE_COMPLEX || sampleType == DEC_TYPE_REAL_TO_COMPLEX)
        ValuesPerPoint *= 2;

    int64_t size = static_cast<int64_t>(fifoLength) * ValuesPerPoint;
    if (size < 0) size = 0;
    if (size != FifoLength) {
        UTL_free(Fifo);
        Fifo = nullptr;
        FifoLength = 0;
    }
    if (size > 0 && Fifo == nullptr) {
        // The tracked allocator takes the size in bytes as a 32-bit number.
        if (size > std::numeric_limits<int32_t>::max() / static_cast<int64_t>(sizeof(float)))
            return 0;
        Fifo = static_cast<float*>(
            UTL_NamedMalloc("SoundDec", static_cast<int32_t>(size * sizeof(float))));
        if (Fifo == nullptr) return 0;
        std::memset(Fifo, 0, static_cast<size_t>(size) * sizeof(float));
        FifoLength = static_cast<int32_t>(size);
    }

    m_Published.WriteBegin();
    m_PublishedCounters.Store(T_PublishedCounters{TotalOutputPoints, NewestTime});
    m_PublishedHistoryHeader.Store(T_PublishedHistoryHeader{
        ChunkHistory.NewestSlot, ChunkHistory.UsedSlots, ChunkHistory.OpeningSampleIndex});
    for (int i = 0; i < CHUNK_INFO_HISTORY_SLOTS; ++i)
        m_PublishedHistorySlots[i].Store(ChunkHistory.Slots[i]);
    m_Published.WriteEnd();

    Active.store(true, std::memory_order_seq_cst);
    return 1;
}

void CSoundDecimatingBuffer::SetNcoFrequency(double frequencyHz)
{
    NcoFrequency.store(frequencyHz, std::memory_order_relaxed);
}

int CSoundDecimatingBuffer::GetDecimationRatio() const
{
    T_Use use(*this);
    if (!use.Active()) return 1;  // Init may be changing it
    return std::max<int32_t>(DecimationRatio, 1);
}

double CSoundDecimatingBuffer::GetOutputSampleRate() const
{
    T_Use use(*this);
    if (!use.Active()) return 0.0;  // Init may be changing it
    double rate = InputSampleRate;
    for (int i = 0; i < ActiveStages; ++i) {
        if (ChainL[i].Ratio >= 2) rate /= ChainL[i].Ratio;
    }
    return rate;
}

int CSoundDecimatingBuffer::DecimateSamples(const float* in1, const float* in2, int sampleType,
                                            const T_ChunkInfo* chunkInfo, float* out1, float* out2,
                                            int startIndex, int destLength)
{
    if (chunkInfo == nullptr) return -1;
    // A buffer never initialised has no channels: refused as such before it counts as inactive.
    if (chunkInfo->NrOfSamplePoints <= 0 ||
        std::atomic_ref<const int32_t>(Channels).load(std::memory_order_relaxed) <= 0) {
        return -2;
    }
    T_Use use(*this);
    if (!use.Active()) return -3;
    return DecimateUnlocked(in1, in2, sampleType, chunkInfo, out1, out2, startIndex, destLength);
}

int CSoundDecimatingBuffer::ProcessInPlace(float* data1, float* data2, int sampleType,
                                           const T_ChunkInfo* chunkInfo)
{
    if (chunkInfo == nullptr) return -1;
    return DecimateSamples(data1, data2, sampleType, chunkInfo, data1, data2, 0,
                           chunkInfo->NrOfSamplePoints);
}

int CSoundDecimatingBuffer::ProcessToArray(const float* in1, const float* in2, int sampleType,
                                           const T_ChunkInfo* chunkInfo, float* out1, float* out2,
                                           int destLength)
{
    return DecimateSamples(in1, in2, sampleType, chunkInfo, out1, out2, 0, destLength);
}

int CSoundDecimatingBuffer::DecimateUnlocked(const float* in1, const float* in2, int sampleType,
                                             const T_ChunkInfo* chunkInfo, float* out1, float* out2,
                                             int startIndex, int destLength)
{
    const int n = chunkInfo->NrOfSamplePoints;
    if (Channels <= 0) return -2;
    if (sampleType != SampleType) return -4;
    // Nothing to read from or nowhere to write: the block cannot be taken.
    if (in1 == nullptr || out1 == nullptr || destLength < 1) return -2;

    // The history gets the record as it applies to the output of this block.
    T_ChunkInfo entry;
    std::memcpy(&entry, chunkInfo, sizeof entry);
    if (DecimationRatio > 1) entry.PrecSamplingRate /= DecimationRatio;
    if (NcoEnabled) entry.RadioFrequency += NcoFrequency.load(std::memory_order_relaxed);
    entry.TotalSampleCounter = static_cast<int64_t>(TotalOutputPoints);
    entry.ChannelsPerSample = ValuesPerPoint;
    const int capacity = ValuesPerPoint > 0 ? FifoLength / ValuesPerPoint : 0;
    const double period = OutputSampleRate > 0.0 ? capacity / OutputSampleRate : 0.0;
    T_ChunkInfo* slot = ChunkInfo_AddToHistory(&ChunkHistory, &entry, period);

    const int d = (startIndex >= 0 && startIndex < destLength) ? startIndex : 0;
    int produced;
    if (NcoEnabled || sampleType != DEC_TYPE_REAL) {
        produced = MixAndDecimate(in1, in2, n, out1, out2, d, destLength);
    } else if (DecimationRatio > 1) {
        produced = DecimateWithoutNco(in1, in2, n, out1, out2, d, destLength);
    } else {
        produced =
            CopyWithoutNco(in1, in2, n, chunkInfo->ChannelsPerSample, out1, out2, d, destLength);
    }

    TotalOutputPoints += static_cast<uint64_t>(produced);
    if (chunkInfo->PrecSamplingRate > 0.0) {
        NewestTime = static_cast<double>(static_cast<long double>(chunkInfo->UnixTime) +
                                         n / chunkInfo->PrecSamplingRate);
    } else {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0,
                                "DecimatingBuffer: Illegal chunk info (PrecSamplingRate=0)");
    }
    int slotIndex = -1;
    if (slot != nullptr) {
        slot->StructSize = CHUNK_INFO_SIZE;
        slotIndex = static_cast<int>(slot - ChunkHistory.Slots);
    }
    Publish(slotIndex);
    return produced;
}

void CSoundDecimatingBuffer::Publish(int historySlot)
{
    m_Published.WriteBegin();
    m_PublishedCounters.Store(T_PublishedCounters{TotalOutputPoints, NewestTime});
    m_PublishedHistoryHeader.Store(T_PublishedHistoryHeader{
        ChunkHistory.NewestSlot, ChunkHistory.UsedSlots, ChunkHistory.OpeningSampleIndex});
    if (historySlot >= 0 && historySlot < CHUNK_INFO_HISTORY_SLOTS) {
        m_PublishedHistorySlots[historySlot].Store(ChunkHistory.Slots[historySlot]);
    }
    m_Published.WriteEnd();
}

int CSoundDecimatingBuffer::MixAndDecimate(const float* in1, const float* in2, int n, float* out1,
                                           float* out2, int d, int destLength)
{
    const bool complexInput =
        SampleType == DEC_TYPE_COMPLEX || SampleType == DEC_TYPE_COMPLEX_TO_REAL;
    const bool complexOutput =
        SampleType == DEC_TYPE_COMPLEX || SampleType == DEC_TYPE_REAL_TO_COMPLEX;
    // Complex input is one I/Q signal: one pass per point. Real input: one pass per channel.
    const int passes = complexInput ? 1 : Channels;
    const bool splitOutput = passes > 1 && out2 != nullptr;

    double increment = 0.0;
    int32_t quadrature = DEC_QUARTER_CYCLE;
    const double rate = InputSampleRate;
    DEC_GetNcoIncrement(rate > 0.0 ? NcoFrequency.load(std::memory_order_relaxed) / rate : 0.0,
                        &quadrature, &increment);
    if (!std::isfinite(increment))
        increment = 0.0;  // a broken frequency must not reach the table index
    double phase = NcoPhase < 0.0 || !std::isfinite(NcoPhase) ? 0.0 : NcoPhase;

    T_OutputCursor out{out1, out2, d, destLength};
    int produced = 0;
    for (int i = 0; i < n; ++i) {
        float c = 1.0f;
        float s = 0.0f;
        if (increment != 0.0) {
            phase += increment;
            if (phase >= DEC_COS_TABLE_SIZE)
                phase = std::fmod(phase, static_cast<double>(DEC_COS_TABLE_SIZE));
            const int32_t k = static_cast<int32_t>(phase);
            c = DEC_CosTable[k & DEC_COS_TABLE_MASK];
            s = -DEC_CosTable[(k + quadrature) & DEC_COS_TABLE_MASK];
        }
        for (int ch = 0; ch < passes; ++ch) {
            float re;
            float im;
            if (complexInput) {
                const float inI = in2 != nullptr ? in1[i] : in1[2 * i];
                const float inQ = in2 != nullptr ? in2[i] : in1[2 * i + 1];
                re = c * inI + s * inQ;
                im = s * inI - c * inQ;
            } else {
                float x;
                if (Channels == 1) {
                    x = in1[i];
                } else if (in2 != nullptr) {
                    x = ch == 0 ? in1[i] : in2[i];
                } else {
                    x = in1[2 * i + ch];
                }
                re = c * x;
                im = s * x;
            }
            if (!DEC_RunChain(ch == 0 ? ChainL : ChainR, ActiveStages, re, im)) continue;

            if (complexOutput) {
                out.Reserve(2);
                float* dst = (splitOutput && ch == 1) ? out.Second : out.First;
                PutValue(&dst[out.Pos], re);
                PutValue(&dst[out.Pos + 1], im);
                if (!splitOutput || ch == passes - 1) out.Advance(2);
            } else {
                // A quarter of the output rate shift before the real part is taken.
                if (ch == 0) RealOutPhase = (RealOutPhase + 1) & 3;
                const float value = RealOutPhase == 0   ? re
                                    : RealOutPhase == 1 ? im
                                    : RealOutPhase == 2 ? -re
                                                        : -im;
                out.Reserve(1);
                float* dst = (splitOutput && ch == 1) ? out.Second : out.First;
                PutValue(&dst[out.Pos], value);
                if (!splitOutput || ch == passes - 1) out.Advance(1);
            }
            if (ch == 0) ++produced;
        }
    }
    NcoPhase = phase;
    return produced;
}

int CSoundDecimatingBuffer::DecimateWithoutNco(const float* in1, const float* in2, int n,
                                               float* out1, float* out2, int d, int destLength)
{
    T_OutputCursor out{out1, out2, d, destLength};
    int produced = 0;
    if (Channels >= 2) {
        // Both channels ride through one chain as the two lanes of a complex value.
        for (int i = 0; i < n; ++i) {
            float re = in2 != nullptr ? in1[i] : in1[2 * i];
            float im = in2 != nullptr ? in2[i] : in1[2 * i + 1];
            if (!DEC_RunChain(ChainL, ActiveStages, re, im)) continue;
            if (out2 != nullptr) {
                out.Reserve(1);
                PutValue(&out1[out.Pos], re);
                PutValue(&out2[out.Pos], im);
                out.Advance(1);
            } else {
                out.Reserve(2);
                PutValue(&out1[out.Pos], re);
                PutValue(&out1[out.Pos + 1], im);
                out.Advance(2);
            }
            ++produced;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            float x = in1[i];
            if (!DEC_RunChainReal(ChainL, ActiveStages, x)) continue;
            out.Reserve(1);
            PutValue(&out1[out.Pos], x);
            out.Advance(1);
            ++produced;
        }
    }
    return produced;
}

int CSoundDecimatingBuffer::CopyWithoutNco(const float* in1, const float* in2, int n,
                                           int chunkChannels, float* out1, float* out2, int d,
                                           int destLength)
{
    T_OutputCursor out{out1, out2, d, destLength};
    if (Channels < 2) {
        for (int i = 0; i < n; ++i) {
            out.Reserve(1);
            PutValue(&out1[out.Pos], in1[i]);
            out.Advance(1);
        }
        return n;
    }
    for (int i = 0; i < n; ++i) {
        float left;
        float right;
        if (in2 != nullptr) {
            left = in1[i];
            right = in2[i];
        } else if (chunkChannels == 2) {
            left = in1[2 * i];
            right = in1[2 * i + 1];
        } else {
            left = in1[i];  // a single array that is not interleaved: the second channel is silent
            right = 0.0f;
        }
        if (out2 != nullptr) {
            out.Reserve(1);
            PutValue(&out1[out.Pos], left);
            PutValue(&out2[out.Pos], right);
            out.Advance(1);
        } else {
            out.Reserve(2);
            PutValue(&out1[out.Pos], left);
            PutValue(&out1[out.Pos + 1], right);
            out.Advance(2);
        }
    }
    return n;
}

int CSoundDecimatingBuffer::EnterSamples(const float* in1, const float* in2, int sampleType,
                                         const T_ChunkInfo* chunkInfo)
{
    if (chunkInfo == nullptr || chunkInfo->NrOfSamplePoints < 1) return 0;
    T_Use use(*this);
    if (!use.Active() || Fifo == nullptr || FifoLength <= 0 || Channels <= 0 || ValuesPerPoint <= 0)
        return 0;
    if (!(chunkInfo->PrecSamplingRate > 0.0)) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0,
                                "DecBuffer.EnterSamples: Illegal chunk info (PrecSamplingRate=0)");
    }
    const int writeIndex =
        static_cast<int>((TotalOutputPoints * static_cast<uint64_t>(ValuesPerPoint)) %
                         static_cast<uint64_t>(FifoLength));
    return DecimateUnlocked(in1, in2, sampleType, chunkInfo, Fifo, nullptr, writeIndex,
                            FifoLength) > 0
               ? 1
               : 0;
}

void CSoundDecimatingBuffer::ReadHistory(T_ChunkInfoHistory* history,
                                         T_PublishedCounters* counters) const
{
    for (;;) {
        const uint32_t begin = m_Published.ReadBegin();
        *counters = m_PublishedCounters.Load();
        if (history != nullptr) {
            const T_PublishedHistoryHeader header = m_PublishedHistoryHeader.Load();
            for (int i = 0; i < CHUNK_INFO_HISTORY_SLOTS; ++i)
                history->Slots[i] = m_PublishedHistorySlots[i].Load();
            history->NewestSlot = header.NewestSlot;
            history->UsedSlots = header.UsedSlots;
            history->OpeningSampleIndex = header.OpeningSampleIndex;
        }
        if (!m_Published.ReadRetry(begin)) return;
    }
}

int CSoundDecimatingBuffer::ReadSamples(int count, uint64_t* readIndex, float* destination,
                                        int16_t* destination16, T_ChunkInfo* chunkInfo)
{
    T_Use use(*this);
    if (!use.Active() || ValuesPerPoint <= 0 || FifoLength <= 0 || Fifo == nullptr ||
        readIndex == nullptr) {
        return -1;
    }
    // The history is only needed for a chunk info; it is read together with the counter.
    T_ChunkInfoHistory history;
    T_PublishedCounters counters;
    ReadHistory(chunkInfo != nullptr ? &history : nullptr, &counters);

    const uint64_t total = counters.TotalOutputPoints;
    const uint64_t capacity = static_cast<uint64_t>(FifoLength / ValuesPerPoint);
    uint64_t index = *readIndex;
    if (index <= total && total - index >= capacity)
        index = total > capacity ? total - capacity : 0;
    if (index > total) {
        *readIndex = total;
        return -1;
    }
    const uint64_t available = total - index;
    if (count > 0 && static_cast<uint64_t>(count) > available) count = static_cast<int>(available);
    if (count <= 0) return 0;

    int pos = static_cast<int>((index * static_cast<uint64_t>(ValuesPerPoint)) %
                               static_cast<uint64_t>(FifoLength));
    if (chunkInfo != nullptr) {
        const auto first = static_cast<int64_t>(index);
        if (ChunkInfo_GetFromHistory(&history, chunkInfo, first) == 0 &&
            !ExtrapolateBeforeHistory(history, first, chunkInfo)) {
            return 0;
        }
        // While the history holds a single record the look-up hands out that record as it
        // is; the samples read may start later in its block, and their stamp must say so.
        if (chunkInfo->StructSize >= CHUNK_INFO_SIZE && chunkInfo->TotalSampleCounter != first)
            MoveToSampleIndex(chunkInfo, first);
    }

    const int values = count * ValuesPerPoint;
    for (int i = 0; i < values; ++i) {
        float v = GetValue(&Fifo[pos]);
        if (destination != nullptr) {
            destination[i] = v;
        } else if (destination16 != nullptr) {
            if (std::isnan(v)) v = 0.0f;  // has no 16-bit value; converting it would be undefined
            destination16[i] = static_cast<int16_t>(std::clamp(v, -32767.0f, 32767.0f));
        }
        if (++pos >= FifoLength) pos = 0;
    }
    *readIndex = index + static_cast<uint64_t>(count);
    if (chunkInfo != nullptr) chunkInfo->NrOfSamplePoints = count;
    return count;
}

long double CSoundDecimatingBuffer::GetSampleTime(uint64_t index) const
{
    T_Use use(*this);
    if (!use.Active()) return 0.0L;
    T_PublishedCounters counters;
    ReadHistory(nullptr, &counters);
    long double t = counters.NewestTime;
    if (OutputSampleRate > 0.0 && ValuesPerPoint > 0 && index <= counters.TotalOutputPoints) {
        const uint64_t capacity = static_cast<uint64_t>(FifoLength / ValuesPerPoint);
        const uint64_t behind = std::min(counters.TotalOutputPoints - index, capacity);
        t -= static_cast<long double>(behind) / OutputSampleRate;
        if (t < 0.0L) t = 0.0L;
    }
    return t;
}

uint64_t CSoundDecimatingBuffer::GetTotalSampleCount() const
{
    T_PublishedCounters counters;
    ReadHistory(nullptr, &counters);
    return counters.TotalOutputPoints;
}

int CSoundDecimatingBuffer::GetCapacity() const
{
    T_Use use(*this);
    if (!use.Active() || ValuesPerPoint <= 0) return 0;
    return FifoLength / ValuesPerPoint;
}

uint64_t CSoundDecimatingBuffer::GetOldestSampleIndex() const
{
    const uint64_t total = GetTotalSampleCount();
    const uint64_t capacity = static_cast<uint64_t>(GetCapacity());
    return total > capacity ? total - capacity : 0;
}

double CSoundDecimatingBuffer::GetCapacityInSeconds() const
{
    T_Use use(*this);
    if (!use.Active() || ValuesPerPoint <= 0 || !(OutputSampleRate > 0.0)) return 0.0;
    return (FifoLength / ValuesPerPoint) / OutputSampleRate;
}

int CSoundDecimatingBuffer::GetNumSamplesAvailable(uint64_t readIndex) const
{
    T_Use use(*this);
    if (!use.Active() || ValuesPerPoint <= 0) return 0;
    const int64_t available =
        static_cast<int64_t>(GetTotalSampleCount()) - static_cast<int64_t>(readIndex);
    if (available <= 0) return 0;
    return static_cast<int>(std::min<int64_t>(available, FifoLength / ValuesPerPoint));
}

double CSoundDecimatingBuffer::GetSecondsAvailable(uint64_t readIndex) const
{
    const int available = GetNumSamplesAvailable(readIndex);
    T_Use use(*this);
    if (!use.Active() || !(OutputSampleRate > 0.0)) return 0.0;
    return available / OutputSampleRate;
}

int CSoundDecimatingBuffer::GetFreeSpace(uint64_t readIndex) const
{
    const int free = GetCapacity() - GetNumSamplesAvailable(readIndex);
    if (free < 0) {
        DEBUG_BreakHook();
        return 0;
    }
    return free;
}
