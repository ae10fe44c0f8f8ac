// The upsampling buffer: a FIFO that a producer fills with blocks of one or two channels and
// a consumer reads at a higher rate. On the way out each point passes a chain of
// interpolating stages (factors 2 and 3, at most 12 stages) and, for complex content, an
// oscillator that turns it into real values. The engine uses it with ratio 1 and real
// content as a plain FIFO of floats, filled from network audio and external sample-file
// servers and read by the sound thread; it also carries the latest chunk info and, when the
// source sends them, time stamps.
//
// Threads: one producer (the Enter... functions and SetTimestamp) and one consumer
// (ReadSamples) may run at the same time without a lock: the producer only moves
// FifoWritePos, the consumer only FifoReadPos, and one float always stays free so that equal
// positions mean empty. The chunk info and the time stamp cross as whole records under a
// sequence lock. Init and FreeBuffer must not run while a producer or consumer is inside.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/chunk_info.h"
#include "dsp/decimator_stage.h"
#include "dsp/seq_lock.h"

// Types given to Init: what the FIFO holds, and how reads turn it into output.
inline constexpr int32_t UPS_TYPE_REAL = 0;             // real, read as real
inline constexpr int32_t UPS_TYPE_REAL_DOUBLE_OUT = 1;  // real, read as real
inline constexpr int32_t UPS_TYPE_COMPLEX = 2;  // (value, 0) pairs, read through the oscillator
inline constexpr int32_t UPS_TYPE_COMPLEX_DOUBLE_OUT =
    3;  // (value, 0) pairs, read through the oscillator

// One stage of an interpolator chain: each input is held for Ratio output periods and
// low-pass filtered by the 25-tap FIR of the decimator stages.
struct T_InterpolatorStage {
    int32_t Ratio;        // 1, 2 or 3
    int32_t OutputCount;  // interpolated outputs waiting in Outputs
    int32_t NextOutput;   // the waiting output handed out next
    float Outputs[3][2];  // complex (real lane first)
    // The delay line of 25 complex entries, each kept twice (at i and i + 25) so the newest
    // 25 always lie side by side from WritePos on.
    float Delay[2 * DEC_FIR_TAPS][2];
    int32_t WritePos;           // entry of the newest input, 0..24
    const float* Coefficients;  // DEC_FirHalf or DEC_FirThird
};

// Clears both lanes of the delay line and the waiting outputs; ratio 1, WritePos at the start.
void UPS_ResetStage(T_InterpolatorStage* stage);

// Feeds one complex input (re, im) into a stage: Ratio 1 makes it the single waiting output;
// 2 or 3 store it that many times, each followed by one filter output. A stage with outputs
// still waiting must not be fed.
void UPS_FeedStage(T_InterpolatorStage& stage, float re, float im);

// Plans the chain as the decimator planner does (the nearest 2^i x 3^j with i + j <= 12,
// ratio-2 stages first) and resets all its stages. Returns the achieved ratio (at least 1).
int32_t UPS_PlanStages(T_InterpolatorStage* stages, int32_t ratio);

class CSoundUpsamplingBuffer {
  public:
    CSoundUpsamplingBuffer();
    virtual ~CSoundUpsamplingBuffer();
    CSoundUpsamplingBuffer(const CSoundUpsamplingBuffer&) = delete;
    CSoundUpsamplingBuffer& operator=(const CSoundUpsamplingBuffer&) = delete;

    // fifoLength in points; rate = the output rate (the input rate is rate / ratio);
    // ncoFrequency (Hz) for the complex read path; type UPS_TYPE_...; channels 1 or 2
    // (others are limited to that range). Clears the FIFO, the stages and the time stamp.
    // 1 when the FIFO was allocated, else 0.
    int Init(int fifoLength, float rate, int ratio, float ncoFrequency, int type, int channels);
    void FreeBuffer();

    // Points that can still be entered; 0 without FIFO.
    int GetFreeSpace() const;
    // Output points that can be read (FIFO points x ratio, at most FifoLength).
    int GetNumSamplesAvailable() const;
    int GetValuesPerPoint() const { return ValuesPerPoint; }
    int GetNumChannels() const { return Channels; }

    // Enters up to count points of Channels interleaved floats: as many as fit, never over
    // unread ones. Returns the points entered (fewer than count when the FIFO is too full:
    // the rest is the caller's to count as lost); 0 for a count not above 0, a null array or
    // a buffer without FIFO. A chunk info given becomes the buffer's record when at least one
    // point entered.
    int EnterSamples(const float* values, int count, const T_ChunkInfo* chunkInfo);

    // The same for 16-bit values (converted without scaling) of a source with sourceChannels
    // interleaved channels; a source with fewer channels than the buffer has the missing
    // ones filled with 0. Returns the points entered; 0 for a count below 1, a null array, a
    // buffer without FIFO, or a source with no channels or more channels than the buffer.
    int EnterInt16Samples(const int16_t* values, int count, int sourceChannels,
                          const T_ChunkInfo* chunkInfo);

    // The Unix time of the next point to be entered. Reads then carry times counted from it
    // (see ReadSamples).
    void SetTimestamp(long double unixTime);

    // Reads up to count output points into destination (Channels interleaved floats per
    // point). With allOrNothing, fewer available points than count read nothing. Returns the
    // points read; 0 when nothing is available. A chunk info given receives the buffer's
    // record with the read's point count and the output rate; once SetTimestamp was called,
    // its UnixTime is the time of the first point read.
    int ReadSamples(int count, bool allOrNothing, float* destination, T_ChunkInfo* chunkInfo);

  private:
    struct T_Timestamp {
        long double UnixTime;  // time of the point with index PointIndex
        uint64_t PointIndex;   // counted over all points ever entered
        int32_t Valid;
    };

    int EnterPoints(int count, const float* floats, const int16_t* ints, int sourceChannels,
                    const T_ChunkInfo* chunkInfo);
    int ReadRealRatio1(int n, float* destination);
    int ReadThroughStages(int n, float* destination);
    bool NextStageOutput(float out[2][2]);
    // The record of a read of `points` points whose first is output point firstIndex.
    void StampReadChunkInfo(T_ChunkInfo* chunkInfo, int points, uint64_t firstIndex);

  public:
    // Fields in their designed order.
    T_InterpolatorStage ChainL[DEC_MAX_STAGES];
    T_InterpolatorStage ChainR[DEC_MAX_STAGES];
    double OutputSampleRate = 0.0;
    double InputSampleRate = 0.0;
    int32_t InterpolationRatio = 1;
    T_SeqLocked<T_ChunkInfo> ChunkInfo;  // the record stored with the latest entered block
    int32_t FifoLength = 0;              // floats
    float* Fifo = nullptr;
    int32_t Channels = 0;
    int32_t ValuesPerPoint = 0;
    int32_t OutputValuesPerPoint = 0;
    std::atomic<int32_t> FifoReadPos{0};   // moved by the consumer only
    std::atomic<int32_t> FifoWritePos{0};  // moved by the producer only
    uint64_t TotalEntered = 0;             // points entered as 16-bit integers
    bool StoresComplex = false;
    double NcoFrequency = 0.0;
    double NcoPhase = 0.0;

  private:
    int32_t m_ActiveStages = 0;      // stages with a ratio above 1 (at least the first is walked)
    uint64_t m_PointsEntered = 0;    // producer: all points ever entered
    uint64_t m_PointsDelivered = 0;  // consumer: all output points ever read
    T_SeqLocked<T_Timestamp> m_Timestamp;
};
