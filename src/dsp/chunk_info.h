// The chunk info: the 256-byte record that travels with every block of samples (rate, sample
// index, radio frequency, time stamps, GPS position), the functions that copy and blend it,
// the 32-slot history that recovers the record of a delayed sample, and its one-line text form.
//
// The layout is fixed byte for byte (plug-ins get it by pointer, files and streams carry it).
// Every field sits at its natural alignment except the 80-bit time at offset 184, which is a
// T_Float80 (ten bytes, alignment 1, read and written like a long double), so the record needs
// no packing and callers write `ci.UnixTime += dt` as with any other field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/extended_float.h"

// ValidityFlags bits
inline constexpr uint32_t CHUNK_INFO_VALID_SAMPLE_RATE = 0x02;  // PrecSamplingRate is valid
inline constexpr uint32_t CHUNK_INFO_SAMPLE_RATE_OK = 0x04;     // the rate is calibrated
inline constexpr uint32_t CHUNK_INFO_VALID_DATE = 0x08;         // UnixTime holds a date and time
inline constexpr uint32_t CHUNK_INFO_TIME_OK = 0x10;            // UnixTime is precise (synchronised)
// The sample-rate calibrator is off: rate and time are as good as they will get.
inline constexpr uint32_t CHUNK_INFO_NO_RATE_CALIBRATOR = 0x20;

// InfoFlags bits
inline constexpr uint32_t CHUNK_INFO_IQ_SAMPLES = 0x02;        // the samples are I/Q pairs
inline constexpr uint32_t CHUNK_INFO_PHASES_LOCKED = 0x10;     // oscillator phases follow the time stamps

inline constexpr uint32_t CHUNK_INFO_SIZE = 256;
inline constexpr int CHUNK_INFO_HISTORY_SLOTS = 32;
inline constexpr double CHUNK_INFO_NO_LATITUDE = -999.999999;   // GpsLatitude when no position is present
inline constexpr double CHUNK_INFO_NO_LONGITUDE = -99.999999;   // GpsLongitude after initialisation
inline constexpr int CHUNK_INFO_TEXT_SIZE = 1023;               // buffer size callers pass to the writer

struct T_ChunkInfo {
    uint32_t StructSize;          //   0  size of the record in bytes, 256
    uint32_t ValidityFlags;       //   4  CHUNK_INFO_VALID_... bits
    int32_t NrOfSamplePoints;     //   8  sample points in this chunk
    int32_t ChannelsPerSample;    //  12  values per sample point
    int64_t TotalSampleCounter;   //  16  index of the first sample point in its stream
    double PrecSamplingRate;      //  24  sample points per second; 0 is illegal for consumers
    double RadioFrequency;        //  32  Hz at 0 Hz of the samples; 0 = none
    double SampleValueRange;      //  40  sample value at full scale
    double GroupDelay;            //  48  seconds accumulated by the processing
    double SampleRateDrift;       //  56  samples per second per second
    double Reserved64;            //  64  0; blended by ChunkInfo_Interpolate
    uint8_t Reserved72[8];        //  72  0; taken from the nearer record by ChunkInfo_Interpolate
    uint32_t InfoFlags;           //  80  CHUNK_INFO_IQ_SAMPLES, CHUNK_INFO_PHASES_LOCKED
    int32_t SampleCapacity;       //  84  sample points the chunk's arrays can hold
    char InfoText[80];            //  88  free text, NUL-terminated
    uint8_t Reserved168[8];       // 168  0
    double RelativeTime;          // 176  seconds from the start of the source to the first sample
    T_Float80 UnixTime;           // 184  UTC of the first sample point, Unix seconds
    uint8_t Reserved194[14];      // 194  0
    int32_t GpsSequence;          // 208  update counter of the position below
    uint8_t Reserved212[4];       // 212  0
    double GpsLatitude;           // 216  degrees north; CHUNK_INFO_NO_LATITUDE = no position
    double GpsLongitude;          // 224  degrees east
    double GpsHeightASL;          // 232  metres above sea level
    double GpsSpeedKmh;           // 240  km/h over ground
    double GpsTime;               // 248  Unix time of the fix
};

static_assert(sizeof(T_ChunkInfo) == 256);
static_assert(offsetof(T_ChunkInfo, StructSize) == 0);
static_assert(offsetof(T_ChunkInfo, ValidityFlags) == 4);
static_assert(offsetof(T_ChunkInfo, NrOfSamplePoints) == 8);
static_assert(offsetof(T_ChunkInfo, ChannelsPerSample) == 12);
static_assert(offsetof(T_ChunkInfo, TotalSampleCounter) == 16);
static_assert(offsetof(T_ChunkInfo, PrecSamplingRate) == 24);
static_assert(offsetof(T_ChunkInfo, RadioFrequency) == 32);
static_assert(offsetof(T_ChunkInfo, SampleValueRange) == 40);
static_assert(offsetof(T_ChunkInfo, GroupDelay) == 48);
static_assert(offsetof(T_ChunkInfo, SampleRateDrift) == 56);
static_assert(offsetof(T_ChunkInfo, Reserved64) == 64);
static_assert(offsetof(T_ChunkInfo, Reserved72) == 72);
static_assert(offsetof(T_ChunkInfo, InfoFlags) == 80);
static_assert(offsetof(T_ChunkInfo, SampleCapacity) == 84);
static_assert(offsetof(T_ChunkInfo, InfoText) == 88);
static_assert(offsetof(T_ChunkInfo, Reserved168) == 168);
static_assert(offsetof(T_ChunkInfo, RelativeTime) == 176);
static_assert(offsetof(T_ChunkInfo, UnixTime) == 184);
static_assert(offsetof(T_ChunkInfo, Reserved194) == 194);
static_assert(offsetof(T_ChunkInfo, GpsSequence) == 208);
static_assert(offsetof(T_ChunkInfo, Reserved212) == 212);
static_assert(offsetof(T_ChunkInfo, GpsLatitude) == 216);
static_assert(offsetof(T_ChunkInfo, GpsLongitude) == 224);
static_assert(offsetof(T_ChunkInfo, GpsHeightASL) == 232);
static_assert(offsetof(T_ChunkInfo, GpsSpeedKmh) == 240);
static_assert(offsetof(T_ChunkInfo, GpsTime) == 248);

// The records of recent input, so that a block that delays its samples can recover the
// record of any output sample. Owned by value by the object that keeps it; a plain record
// without a lock: an owner whose history is read by another thread publishes copies of it
// (as the decimating buffer does).
struct T_ChunkInfoHistory {
    T_ChunkInfo Slots[CHUNK_INFO_HISTORY_SLOTS];
    int32_t NewestSlot;            // -1 when empty
    int32_t UsedSlots;             // 0..32
    int64_t OpeningSampleIndex;    // TotalSampleCounter of the record that opened the newest slot
};

// Clears all 256 bytes and sets the defaults (size 256, one channel, range 1.0, no position).
// Null is ignored.
void ChunkInfo_Init(T_ChunkInfo* chunkInfo);

// Copies at most n (<= 256) bytes; a shorter source is padded with zeros, and the
// destination's StructSize tells how much was taken.
void ChunkInfo_Copy(const T_ChunkInfo* source, T_ChunkInfo* destination, uint32_t n);

// Copies all 256 bytes and advances RelativeTime and UnixTime by n samples at the source's rate.
void ChunkInfo_CopyAndAdvance(const T_ChunkInfo* source, double nSamples, T_ChunkInfo* destination);

// Blends a (fraction 0) and b (fraction 1) into the destination; 0 when the destination is
// shorter than 256 bytes, else 1.
int ChunkInfo_Interpolate(const T_ChunkInfo* a, const T_ChunkInfo* b, double fraction,
                          T_ChunkInfo* destination);

void ChunkInfo_InitHistory(T_ChunkInfoHistory* history);

// Stores the record; the 32 slots cover at least periodSeconds. Returns the slot that holds it.
T_ChunkInfo* ChunkInfo_AddToHistory(T_ChunkInfoHistory* history, const T_ChunkInfo* chunkInfo,
                                    double periodSeconds);

// Fills the output with the record of the given sample index, interpolated or extrapolated
// from the history. 1 when filled, 0 when nothing usable is there.
int ChunkInfo_GetFromHistory(const T_ChunkInfoHistory* history, T_ChunkInfo* output,
                             int64_t sampleIndex);

// Writes the one-line text form ("sr=... rf=... ut=... glat=... glon=... masl=... kmh=...").
// 1 on success; 0 when the buffer is null or bufferSize is 80 or less.
int ChunkInfo_WriteInfoText(char* buffer, int bufferSize, const T_ChunkInfo* chunkInfo);

// Reads the text form at the cursor into the record and leaves the cursor where it stopped.
// 1 on success; 0 when the cursor, its text or the record is null.
int ChunkInfo_ParseInfoText(const char** cursor, T_ChunkInfo* chunkInfo);
