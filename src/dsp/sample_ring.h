// The time-stamped sample rings between the sound thread and the analysers and scopes: a
// ring of float values addressed by a 64-bit write counter. On the way in a block can be
// mixed to complex baseband by an oscillator (with an optional linear sweep) and decimated;
// the two halves of an I/Q signal that arrive from two tap points are paired. The ring keeps
// the chunk infos of the incoming blocks, so a reader gets the right time stamp, sample rate
// and radio frequency for the first value it reads.
//
// Threads: one writer (the sound thread; during file analysis the main thread) and readers on
// other threads, none of them blocking the others. The write counter, the newest times and
// the output rate are published together under a sequence lock, the chunk-info slots under
// another. Whoever replaces, grows or deletes a ring first waits until no call is inside it
// (a count of the calls inside, checked against the reallocating flag), and a ring pointer
// that was deleted meanwhile is recognised and refused, never followed.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/chunk_info.h"
#include "dsp/decimator_stage.h"
#include "dsp/seq_lock.h"

inline constexpr uint32_t BIGBUF_MAGIC = 0x31415926;        // header valid
inline constexpr uint32_t BIGBUF_DATA_MARKER = 0x20051027;  // value array valid
inline constexpr int BIGBUF_CHUNK_INFO_SLOTS = 256;
inline constexpr int BIGBUF_COUNT = 9;                 // entries of BigBuffers
inline constexpr int BIGBUF_MIN_LENGTH = 8192;         // sample points
inline constexpr int BIGBUF_DEFAULT_LENGTH = 0x12000;  // 73,728 points for a new ring

// Sample types: real values; complex values made from a real input by the oscillator;
// complex values from an I/Q input.
inline constexpr int32_t BIGBUF_TYPE_REAL = 0;
inline constexpr int32_t BIGBUF_TYPE_MIXED = 1;
inline constexpr int32_t BIGBUF_TYPE_IQ = 2;

// Parts of a block (BIGBUF_WriteSamples).
inline constexpr int BIGBUF_PART_FIRST = 0;        // values of the first source (I of a pair)
inline constexpr int BIGBUF_PART_SECOND = 1;       // values of the second source (Q of a pair)
inline constexpr int BIGBUF_PART_INTERLEAVED = 2;  // I, Q, I, Q ...

// Read options (BIGBUF_ReadSamples): an index before the oldest value moves to it; all or
// nothing.
inline constexpr int BIGBUF_READ_FROM_OLDEST = 0x01;
inline constexpr int BIGBUF_READ_ALL_OR_NOTHING = 0x02;

// A value that the main thread may set while the sound thread uses it each block (oscillator
// frequency and sweep, input rate): single-value atomic reads and writes, no ordering needed.
class T_SharedDouble {
public:
    T_SharedDouble(double value = 0.0) : m_Value(value) {}
    T_SharedDouble(const T_SharedDouble&) = delete;
    T_SharedDouble& operator=(const T_SharedDouble& other) { return *this = static_cast<double>(other); }
    T_SharedDouble& operator=(double value)
    {
        m_Value.store(value, std::memory_order_relaxed);
        return *this;
    }
    T_SharedDouble& operator+=(double value) { return *this = static_cast<double>(*this) + value; }
    operator double() const { return m_Value.load(std::memory_order_relaxed); }

private:
    std::atomic<double> m_Value;
};

// What the writer publishes after every block; readers take it as one consistent set.
struct T_BigBufPublished {
    uint64_t WriteCounter;
    double NewestRelativeTime;
    long double NewestUnixTime;
    double OutputSampleRate;
};

struct T_BigBuf {
    std::atomic<uint32_t> Magic{0};
    // Halves of the current I/Q pair received: bit 0 first, bit 1 second. The sound thread
    // clears it at each chunk while the main thread may reconfigure the ring.
    std::atomic<uint32_t> PairFlags{0};
    // The writer's own copies (readers use Published): values written since the last reset
    // (a complex point counts two), and the times just after the newest sample. The Unix time
    // is kept in ten bytes, so the header needs no more than 8-byte alignment.
    uint64_t WriteCounter = 0;
    double NewestRelativeTime = 0.0;
    T_Float80 NewestUnixTime{0.0L};
    std::atomic<int32_t> Enabled{0};  // 1 = the engine feeds this ring
    std::atomic<int32_t> SourceNode1{0};
    std::atomic<int32_t> SourceNode2{0};
    std::atomic<uint32_t> DataMarker{0};
    std::atomic<int32_t> LastWriteCount{0};  // values stored by the latest write
    std::atomic<int32_t> SampleType{0};  // the sound thread reads it while the main thread may reconfigure
    float* PairBuffer = nullptr;  // the first-arriving half of an I/Q pair
    int32_t PairBufferSize = 0;   // floats
    T_SharedDouble InputSampleRate{0.0};
    int32_t DecimationRatio = 1;  // 1..531441
    double OutputSampleRate = 0.0;
    T_SharedDouble NcoFrequency{0.0};  // Hz
    T_SharedDouble SweepRate{0.0};     // Hz per second
    T_SharedDouble SweepOffset{0.0};   // Hz added so far by the sweep
    double NcoPhase = 0.0;      // table steps, 32768 per cycle
    T_DecimatorStage Stages[DEC_MAX_STAGES] = {};
    int32_t ActiveStages = 0;
    uint32_t Length = 0;  // floats in Data
    float* Data = nullptr;
    int32_t Channels = 1;  // values per sample point
    // Chunk-info slots: TotalSampleCounter holds the write counter at the start of the block;
    // an unused slot has -1. SlotStart mirrors it for a quick search; SlotLock covers both.
    T_SeqWords<T_ChunkInfo> ChunkInfos[BIGBUF_CHUNK_INFO_SLOTS];
    std::atomic<int64_t> SlotStart[BIGBUF_CHUNK_INFO_SLOTS];
    T_SeqLock SlotLock;
    int32_t LastSlotGpsSequence = -1;
    int64_t LastSlotIndex = 0;
    int32_t SlotIndex = -1;
    T_SeqLocked<T_BigBufPublished> Published;
    // Calls inside this ring, and the flag that keeps new ones out while it is adapted.
    std::atomic<int32_t> UsersInside{0};
    std::atomic<bool> Adapting{false};
};

// The header lives in a block of the tracked allocator, which aligns to 8 bytes.
static_assert(alignof(T_BigBuf) <= 8);

struct T_BigBufStatus {
    uint64_t WriteCounter;
    uint64_t OldestIndex;
    int32_t Channels;
    double NewestRelativeTime;
    double OldestRelativeTime;
    long double NewestUnixTime;
    long double OldestUnixTime;
    int32_t SampleType;
    double OutputSampleRate;
    uint32_t CapacityPoints;
    int32_t FilledPoints;
};

// The program's rings: 0 and 1 analyser 1, 4 analyser 2, 5 and 6 the time-domain scope,
// 2, 3, 7, 8 spare. Null where a ring does not exist.
extern std::atomic<T_BigBuf*> BigBuffers[BIGBUF_COUNT];

// New ring, or null. Channels below 1 become 1, lengths below 8192 points become 8192.
T_BigBuf* BIGBUF_Create(double inputSampleRate, int channels, int length);

// Waits until no call is inside the ring, frees it and nulls the caller's pointer. Ignored
// unless the pointer names a ring that exists and has its Magic.
void BIGBUF_Delete(T_BigBuf** ring);
void BIGBUF_Delete(std::atomic<T_BigBuf*>* ring);

int BIGBUF_IsValid(T_BigBuf* ring);

// What the sound thread needs to route a chunk into a ring, copied while the ring cannot be
// freed: the main thread may delete or rebuild a ring (new settings) while chunks arrive, so a
// pointer taken from BigBuffers must not be followed outside a call of this module.
struct T_BigBufRouting {
    int32_t Enabled;
    int32_t SourceNode1;
    int32_t SourceNode2;
    int32_t SampleType;
};
// 1 with the routing filled when the ring exists and is valid, else 0.
int BIGBUF_GetRouting(T_BigBuf* ring, T_BigBufRouting* routing);
// Sets the rate of the ring's input; 0 when the ring does not exist or is being rebuilt.
int BIGBUF_SetInputSampleRate(T_BigBuf* ring, double rate);

// Creates or adapts a ring (a new one when the pointer is null or names no ring). Returns 1,
// or 0 when a ring could not be created (the pointer is then null).
int BIGBUF_Configure(T_BigBuf** ring, int sourceNode1, int sourceNode2, double inputSampleRate,
                     int decimationRatio, double ncoFrequency, double sweepRate, int sampleType,
                     int channels, int length);
int BIGBUF_Configure(std::atomic<T_BigBuf*>* ring, int sourceNode1, int sourceNode2,
                     double inputSampleRate, int decimationRatio, double ncoFrequency,
                     double sweepRate, int sampleType, int channels, int length);

// Write counter and newest times 0, every chunk-info slot unused.
void BIGBUF_ResetChunkInfos(T_BigBuf* ring);

// For the sound thread: sets both rings' write counters to the smaller one and restarts both
// decimators with the first ring's plan. 0 while either ring is being reconfigured.
int BIGBUF_AlignWriteCounters(T_BigBuf* a, T_BigBuf* b);

// For the sound thread: the second ring's oscillator continues the first one's frequency and
// phase (and sweep, if asked), so that phase meters on both compare like with like.
int BIGBUF_CopyOscillator(T_BigBuf* from, T_BigBuf* to, bool withSweep);


// part: BIGBUF_PART_...; valueCount: floats in values (twice the points for interleaved pairs).
// 1 when the block was taken (also the first half of a pair, which waits for the second).
int BIGBUF_WriteSamples(T_BigBuf* ring, int part, const float* values, int valueCount,
                        const T_ChunkInfo* chunkInfo);

// Reads up to valueCount values from *readIndex on. Returns the values read, 0 when none were
// read, or -1 when the status could not be taken. A reader that is ahead of the writer or
// more than the ring behind is moved to the newest value (and gets 0).
int BIGBUF_ReadSamples(T_BigBuf* ring, int options, int valueCount, uint64_t* readIndex,
                       T_ChunkInfo* chunkInfo, float* destination);

int BIGBUF_GetStatus(T_BigBuf* ring, T_BigBufStatus* status);
uint64_t BIGBUF_TimeToSampleIndex(const T_BigBufStatus* status, long double unixTime);
double BIGBUF_GetFrequencyOffset(T_BigBuf* ring);
uint32_t BIGBUF_GetCapacity(T_BigBuf* ring);
int BIGBUF_EnsureCapacity(T_BigBuf* ring, uint32_t samplePoints);

// True while a ring is being replaced or deleted; every reader and writer refuses then.
bool BIGBUF_IsReallocating();
