// The decimating buffer: takes blocks of one or two channels, optionally mixes them with an
// oscillator, decimates them by a product of 2 and 3 (at most 12 FIR stages), and either
// returns the result to the caller or appends it to a time-stamped FIFO that another thread
// reads by 64-bit sample index (the recorder's wave-save buffer is one).
//
// Threads: one writer (DecimateSamples, EnterSamples and their wrappers) and one reader
// (ReadSamples and the Get... functions) may run at the same time. The output counter, the
// newest time and the chunk-info history cross between them under a sequence lock. Init and
// FreeBuffer deactivate the buffer and wait until no call is inside it before they touch the
// arrays.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/chunk_info.h"
#include "dsp/decimator_stage.h"
#include "dsp/seq_lock.h"

// Sample types: input -> output.
inline constexpr int32_t DEC_TYPE_REAL = 0;             // real -> real
inline constexpr int32_t DEC_TYPE_COMPLEX = 1;          // complex -> complex
inline constexpr int32_t DEC_TYPE_REAL_TO_COMPLEX = 2;  // real -> complex
inline constexpr int32_t DEC_TYPE_COMPLEX_TO_REAL = 3;  // complex -> real

class CSoundDecimatingBuffer {
public:
    CSoundDecimatingBuffer();
    virtual ~CSoundDecimatingBuffer();
    CSoundDecimatingBuffer(const CSoundDecimatingBuffer&) = delete;
    CSoundDecimatingBuffer& operator=(const CSoundDecimatingBuffer&) = delete;

    // fifoLength in sample points (0 = no FIFO, the buffer decimates into the caller's arrays).
    // 1 on success, 0 when the FIFO could not be allocated (the buffer then stays inactive).
    int Init(int fifoLength, double inputSampleRate, int ratio, double ncoFrequency, int sampleType,
             int channels);
    void FreeBuffer();

    // Changes the oscillator frequency only (whether the oscillator runs was decided by Init).
    void SetNcoFrequency(double frequencyHz);
    // While the buffer is not active (before Init, during Init, after FreeBuffer) the Get...
    // functions below give neutral values (ratio 1, otherwise 0) instead of reading settings
    // that Init may be changing; GetTotalSampleCount always gives the published count.
    int GetDecimationRatio() const;
    double GetOutputSampleRate() const;

    // Returns the output sample points; -1 without chunk info, -2 for a block without samples
    // or a buffer without channels, -3 when not active, -4 for another sample type than Init's.
    // Complex input comes as I and Q arrays, or interleaved in the first when the second is null.
    int DecimateSamples(const float* in1, const float* in2, int sampleType,
                        const T_ChunkInfo* chunkInfo, float* out1, float* out2, int startIndex,
                        int destLength);
    int ProcessInPlace(float* data1, float* data2, int sampleType, const T_ChunkInfo* chunkInfo);
    int ProcessToArray(const float* in1, const float* in2, int sampleType,
                       const T_ChunkInfo* chunkInfo, float* out1, float* out2, int destLength);

    // Appends the block's output to the FIFO; 1 when at least one point entered it.
    int EnterSamples(const float* in1, const float* in2, int sampleType,
                     const T_ChunkInfo* chunkInfo);

    // Reads up to count points from *readIndex on into the float destination, or, when that is
    // null, into the 16-bit destination. Returns the points read, 0, or -1 (buffer without a
    // FIFO or not active, or a read index beyond the newest point: then moved to it). A chunk
    // info given must be initialised (StructSize 256); it receives the record of the first
    // point read.
    int ReadSamples(int count, uint64_t* readIndex, float* destination, int16_t* destination16,
                    T_ChunkInfo* chunkInfo);

    long double GetSampleTime(uint64_t index) const;
    uint64_t GetTotalSampleCount() const;
    uint64_t GetOldestSampleIndex() const;
    int GetCapacity() const;
    double GetCapacityInSeconds() const;
    int GetNumSamplesAvailable(uint64_t readIndex) const;
    double GetSecondsAvailable(uint64_t readIndex) const;
    int GetFreeSpace(uint64_t readIndex) const;

private:
    // What the writer publishes after every block, read by the other thread as one set.
    struct T_PublishedCounters {
        uint64_t TotalOutputPoints;
        double NewestTime;
    };
    struct T_PublishedHistoryHeader {
        int32_t NewestSlot;
        int32_t UsedSlots;
        int64_t OpeningSampleIndex;
    };
    class T_Use;

    void Deactivate();
    int DecimateUnlocked(const float* in1, const float* in2, int sampleType,
                         const T_ChunkInfo* chunkInfo, float* out1, float* out2, int startIndex,
                         int destLength);
    int MixAndDecimate(const float* in1, const float* in2, int n, float* out1, float* out2, int d,
                       int destLength);
    int DecimateWithoutNco(const float* in1, const float* in2, int n, float* out1, float* out2,
                           int d, int destLength);
    int CopyWithoutNco(const float* in1, const float* in2, int n, int chunkChannels, float* out1,
                       float* out2, int d, int destLength);
    void Publish(int historySlot);
    void ReadHistory(T_ChunkInfoHistory* history, T_PublishedCounters* counters) const;

public:
    // Fields in their designed order.
    std::atomic<bool> Active{false};
    T_DecimatorStage ChainL[DEC_MAX_STAGES];
    T_DecimatorStage ChainR[DEC_MAX_STAGES];
    int32_t RealOutPhase = 0;
    int32_t ActiveStages = 0;
    double InputSampleRate = 0.0;
    int32_t DecimationRatio = 1;
    double OutputSampleRate = 0.0;
    int32_t Channels = 0;
    int32_t ValuesPerPoint = 0;
    T_ChunkInfoHistory ChunkHistory;  // the writer's own copy; readers get the published one
    int32_t FifoLength = 0;
    int32_t SampleType = 0;
    float* Fifo = nullptr;
    uint64_t TotalOutputPoints = 0;  // the writer's own count; readers use the published one
    double NewestTime = 0.0;
    bool NcoEnabled = false;
    std::atomic<double> NcoFrequency{0.0};  // may be changed by the controlling thread at any time
    double NcoPhase = 0.0;

private:
    // Calls inside the buffer; Init and FreeBuffer wait until it is 0.
    mutable std::atomic<int32_t> m_UsersInside{0};
    // Published state. Its sequence number is the buffer's update counter: it changes with
    // every block, and a reader retries until it read a set that no block overlapped.
    T_SeqLock m_Published;
    T_SeqWords<T_PublishedCounters> m_PublishedCounters;
    T_SeqWords<T_PublishedHistoryHeader> m_PublishedHistoryHeader;
    T_SeqWords<T_ChunkInfo> m_PublishedHistorySlots[CHUNK_INFO_HISTORY_SLOTS];
};
