// The timestamp-synchronised resampler: converts one or two channels from whatever rate the
// input chunks carry to a fixed output rate and places every output sample on a fixed grid
// of absolute time: sample n lies n output periods after 00:00 UTC of the current day. The
// input's timeline comes from the chunks' time stamps, so the output is locked to them
// rather than to the input's nominal rate. The work is a block-wise FFT low-pass with 2x
// up-sampling (4096-sample blocks advancing by 2048, sin^2 windows that overlap-add to 1),
// followed by truncated-sinc interpolation at the grid times.
//
// Threads: RESAMPLER_EnterSamples and RESAMPLER_ReadSamples are called by one thread (the
// chain enters a chunk and at once reads the result). RESAMPLER_Init and RESAMPLER_Free may
// run on another thread at any time: they clear Running, which every loop checks, and then
// wait until neither call is inside the record before they touch it. RESAMPLER_GetRatio may
// be read from any thread. The debug lines have one writer (the resampling thread) and one
// reader.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/chunk_info.h"

inline constexpr uint32_t RESAMPLER_MAGIC = 0x69314718;
inline constexpr int RESAMPLER_BLOCK_SIZE = 4096;      // input samples per FFT block
inline constexpr int RESAMPLER_HOP = 2048;             // input samples between blocks
inline constexpr int RESAMPLER_UPSAMPLED_SIZE = 8192;  // values of one up-sampled block
inline constexpr int RESAMPLER_HISTORY = 48;           // up-sampled values kept before a block
inline constexpr int RESAMPLER_SINC_CROSSINGS = 24;    // zero crossings on each side
inline constexpr int RESAMPLER_SINC_PHASES = 128;      // table steps per zero crossing
inline constexpr int RESAMPLER_SINC_TABLE_SIZE =
    RESAMPLER_SINC_CROSSINGS * RESAMPLER_SINC_PHASES + 1;
inline constexpr int RESAMPLER_DEBUG_LINES = 16;
inline constexpr int RESAMPLER_DEBUG_LINE_SIZE = 88;

// The output rate may lie between 1/64 and 2 times the input rate: below, the low-pass
// taper would start before bin 0; above, one block's output would not fit the FFT size.
inline constexpr double RESAMPLER_MIN_RATIO = 1.0 / 64.0;  // output rate / input rate
inline constexpr double RESAMPLER_MAX_RATIO = 2.0;

// RESAMPLER_EnterSamples: the chunk's rate is not a positive number, or the output rate is
// not within RESAMPLER_MIN_RATIO..RESAMPLER_MAX_RATIO times it. Nothing is entered.
inline constexpr int RESAMPLER_ERROR_RATE_OUT_OF_RANGE = -1;

// The work arrays of one channel.
struct T_ResamplerChannel {
    // History (the last 48 up-sampled values of the previous block) directly followed by
    // WorkRe (8192 values), so WorkRe can be indexed down to -48.
    float HistoryAndWorkRe[RESAMPLER_HISTORY + RESAMPLER_UPSAMPLED_SIZE];
    float WorkIm[RESAMPLER_UPSAMPLED_SIZE];
    float SavedHalf[RESAMPLER_HOP];           // input 2048..4095: the next block's first half
    float OverlapTail[RESAMPLER_BLOCK_SIZE];  // second half of the previous up-sampled block

    float* History() { return HistoryAndWorkRe; }
    float* WorkRe() { return HistoryAndWorkRe + RESAMPLER_HISTORY; }
};

struct T_Resampler {
    long double OutputSamplePeriod = 0.0L;     // seconds per output sample
    std::atomic<double> InputSampleRate{0.0};  // PrecSamplingRate of the latest input chunk
    float* OutputRing = nullptr;  // tracked block "TResamp": output values, channels interleaved
    int32_t Channels = 0;         // 1 or 2
    int32_t RingSize = 0;         // 2 x the maximum chunk size + 8192; positions count values
    int32_t WritePosition = 0;    // next ring position the block processor writes
    int32_t ReadPosition = 0;     // next ring position RESAMPLER_ReadSamples reads
    int64_t OutputSampleCounter = 0;       // n of the next output sample on the grid
    uint64_t SamplesRead = 0;              // sample points handed out so far
    long double NextOutputTime = 0.0L;     // time of day of the next output sample
    int32_t DayNumber = 0;                 // whole days since 1970 that NextOutputTime counts from
    long double ExpectedInputTime = 0.0L;  // Unix time at which the next input chunk should begin
    double BadStampEpisodeStart = 0.0;     // start of the current episode of bad time stamps
    std::atomic<int32_t> Running{0};       // 0 tells every loop to stop at once
    std::atomic<int32_t> EnterBusy{0};
    std::atomic<int32_t> ReadBusy{0};
    T_ResamplerChannel Channel[2];
    int32_t InputFill = 0;               // input samples collected in WorkRe (0..4096)
    float Window[RESAMPLER_BLOCK_SIZE];  // sin^2(pi (i + 0.5) / 4096)
    std::atomic<uint32_t> Magic{0};      // RESAMPLER_MAGIC while initialised and owning a ring

    // Output points that were overwritten before they were read (the reader fell a whole ring
    // behind); reported once per episode in the debug lines.
    std::atomic<uint64_t> OverwrittenSamples{0};
    bool OverrunEpisode = false;
    bool RateRefusalEpisode = false;  // a refused input rate was reported
    // The output rate as Init set it, for RESAMPLER_GetRatio on other threads (an 80-bit
    // value cannot be read atomically while Init rewrites it).
    std::atomic<double> OutputRate{0.0};
};

// The shared sinc table: S[0] = 1, S[m] = sin(pi m / 128) / (pi m / 128), m up to 3072.
extern double RESAMPLER_SincTable[RESAMPLER_SINC_TABLE_SIZE];

// Fills the sinc table (and the per-phase kernels derived from it) once; later calls do
// nothing, so initialisations on different threads never rewrite a table in use.
void RESAMPLER_InitSincTable();

// (Re)initialises: stops and waits for any call inside the record, frees its ring, and with
// maxChunkSize > 0 allocates a new one (RingSize = 2 x maxChunkSize + 8192) and clears every
// position, counter and work array, so nothing of the old stream is ever handed out. With
// maxChunkSize <= 0, or when the ring cannot be had, the record stays invalid.
void RESAMPLER_Init(T_Resampler* resampler, double outputRate, int channels, int maxChunkSize);

// Stops the record and waits until no enter or read is inside it, then frees the ring.
void RESAMPLER_Free(T_Resampler* resampler);

// True when the pointer is not null and the record is initialised.
bool RESAMPLER_IsValid(const T_Resampler* resampler);

// Input rate / output rate, 0 when not valid.
long double RESAMPLER_GetRatio(const T_Resampler* resampler);

// Enters the chunk's NrOfSamplePoints sample points (right may be null with one channel).
// Returns 1; 0 when the record is not valid, has no ring or is not running, or an array or
// the chunk info is missing; RESAMPLER_ERROR_RATE_OUT_OF_RANGE for a chunk rate outside the
// supported range.
int RESAMPLER_EnterSamples(T_Resampler* resampler, const float* left, const float* right,
                           const T_ChunkInfo* chunkInfo);

// Copies up to maxCount (at most the chunk info's SampleCapacity) sample points from the ring
// into the output arrays (either may be null) and rewrites the chunk info to describe them:
// UnixTime (the grid time of the first point), NrOfSamplePoints, TotalSampleCounter and
// PrecSamplingRate. Returns the points copied; 0 when not valid, no ring, not running, or the
// chunk info is null.
int RESAMPLER_ReadSamples(T_Resampler* resampler, float* outLeft, float* outRight, int maxCount,
                          T_ChunkInfo* chunkInfo);

// The oldest unread debug line, null when none. The text stays valid until the next call.
// Reader side only (one thread).
const char* RESAMPLER_GetDebugMessage();

// --- the building blocks, exposed for the tests ---

// Band-limited value at pos (0..1, clamped) after x[0] of an up-sampled signal: the
// truncated sinc over x[-23] .. x[24] at the nearest lower of 128 phases.
float RESAMPLER_InterpolateSinc(const float* x, double pos);

// Adds one line "YYYY-MM-DD hh:mm:ss.ss " + the formatted message. A full ring (15 unread
// lines) drops the new line, so lines already waiting are never lost.
void RESAMPLER_AddDebugMessage(double unixTime, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
