// Time stamps and block formats of audio streams: the two packets of the time-stamp logical
// stream that travels beside a Vorbis stream (VT_OGG_HDR, VT_OGG_BLK), the time-stamp queue of
// a reader and its lookup, the uncompressed block format (a 16-byte sync header and a VT_BLOCK
// header), bare VT_BLOCK streams of the VLF-RX tools, and the reader and writer of those.
//
// Everything here works on T_StreamBlockState, the part of a Vorbis stream context that these
// formats need; the stream object owns it and supplies the byte source.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/chunk_info.h"

inline constexpr uint32_t VT_OGG_HDR_MAGIC = 0x1996c3a3;
inline constexpr uint32_t VT_OGG_BLK_MAGIC = 0x4f60f817;
inline constexpr uint32_t VT_BLOCK_MAGIC = 27859;  // 0x6CD3
inline constexpr uint32_t STREAM_SYNC_WORD = 0x80008000;
inline constexpr int STREAM_SYNC_HEADER_SIZE = 64;  // 16-byte sync part + VT_BLOCK
inline constexpr int STREAM_RX_BUFFER_SIZE = 65536;
inline constexpr int STREAM_TIMESTAMP_QUEUE_SIZE = 100;

// Sample type codes of VT_BLOCK headers ((flags & 0xE)).
inline constexpr int VT_SAMPLE_FLOAT64 = 0;
inline constexpr int VT_SAMPLE_FLOAT32 = 2;
inline constexpr int VT_SAMPLE_INT8 = 4;
inline constexpr int VT_SAMPLE_INT16 = 6;
inline constexpr int VT_SAMPLE_INT32 = 8;

// Stream kinds.
inline constexpr int STREAM_KIND_UNKNOWN = 0;
inline constexpr int STREAM_KIND_OGG = 1;
inline constexpr int STREAM_KIND_UNCOMPRESSED = 2;
inline constexpr int STREAM_KIND_VT_BLOCK = 3;

#pragma pack(push, 1)
struct VT_OGG_HDR {
    uint32_t magic;
    int32_t chans;
    int32_t rate;
    int32_t spare;
};
struct VT_OGG_BLK {
    uint32_t magic;
    uint32_t flags;
    uint64_t posn;
    uint64_t spare;
    uint32_t secs;
    uint32_t nsec;
    double srcal;
    double glat;
    double glong;
    double gasl;
};
struct VT_BLOCK {
    uint32_t magic;
    uint32_t flags;
    uint32_t bsize;
    uint32_t chans;
    uint32_t sample_rate;
    uint32_t secs;
    uint32_t nsec;
    uint32_t valid;
    uint32_t frames;
    uint32_t spare;
    double srcal;
};
// The 16 bytes in front of the VT_BLOCK of an uncompressed stream.
struct T_StreamSyncHeader {
    uint32_t SyncWord;
    uint32_t HeaderLength;
    uint32_t Zero;
    uint32_t BlockType;
};
#pragma pack(pop)
static_assert(sizeof(VT_OGG_HDR) == 16);
static_assert(sizeof(VT_OGG_BLK) == 64);
static_assert(offsetof(VT_OGG_BLK, secs) == 24);
static_assert(offsetof(VT_OGG_BLK, srcal) == 32);
static_assert(offsetof(VT_OGG_BLK, gasl) == 56);
static_assert(sizeof(VT_BLOCK) == 48);
static_assert(offsetof(VT_BLOCK, valid) == 28);
static_assert(offsetof(VT_BLOCK, srcal) == 40);
static_assert(sizeof(T_StreamSyncHeader) == 16);

// Called as (user pointer, kind, text, value): kind 0 information, 1 error.
using T_StreamMessageFn = void (*)(void* user, int kind, const char* text, long value);

// Reads up to count bytes of the stream's source into destination, waiting at most timeoutMs
// (network sources; with wholeAmount they wait for all count bytes within the time). Returns
// the bytes read, 0 when nothing came, or a negative error code.
using T_StreamReadFn = int (*)(void* user, uint8_t* destination, int count, int timeoutMs,
                               bool wholeAmount);

// The part of a stream context that the time stamps and the block formats use.
struct T_StreamBlockState {
    // Message callback (information and error lines) and the byte source of the reader.
    T_StreamMessageFn MessageFn = nullptr;
    void* MessageUser = nullptr;
    T_StreamReadFn ReadFn = nullptr;
    void* ReadUser = nullptr;
    bool SourceIsFile = true;
    bool NonBlocking = false;    // open option 8
    int ReadTimeLimitMs = 2000;  // of the current read

    // Time-stamp queue.
    VT_OGG_BLK Queue[STREAM_TIMESTAMP_QUEUE_SIZE] = {};
    int QueueCount = 0;
    uint64_t LastStampPosn = 0;
    long double LastStampTime = 0.0L;
    uint64_t StampCount = 0;  // received or sent
    long double FirstStampTime = 0.0L;
    double Latency = -1e20;

    // Receive buffer (also the output buffer of the writer).
    uint8_t Buffer[STREAM_RX_BUFFER_SIZE] = {};
    int Fill = 0;
    int Offset = 0;
    uint64_t ByteIndex = 0;  // absolute byte index of Offset

    // Current block.
    uint32_t SampleType = VT_SAMPLE_INT16;
    int Channels = 1;
    int BlockSize = 0;
    int FramesLeft = 0;
    double NominalRate = 0.0;
    int Kind = STREAM_KIND_UNKNOWN;
    T_ChunkInfo ChunkInfo = {};
    uint64_t FramesDecoded = 0;
    bool HeadersComplete = false;
    bool MissingVtBlockReported = false;
    bool BadHeaderReported = false;
    bool SearchingHeader = false;  // a damaged header was refused: skip to the next one
    int ReadCallCount = 0;
    int ReadInfoLines = 0;

    // Set from the applied VT_BLOCK: bytes per sample and data-type flags (2 = floating).
    int BytesPerSample = 2;
    int DataTypeFlags = 0;

    // Writer.
    uint64_t FramesWritten = 0;  // posn
    uint64_t LastStampPosnWritten = 0;
};

// Clears the reader's state and the queue (the callbacks and the sample type stay).
void VORBIS_ResetBlockState(T_StreamBlockState* s);

void tq_add(T_StreamBlockState* s, const VT_OGG_BLK* record);
void VORBIS_AddTimestampFromVtBlock(T_StreamBlockState* s, const VT_BLOCK* header);
// 0 when the queue is empty, else 1 with the time of frame index i.
int VORBIS_LookupTimestamp(const T_StreamBlockState* s, uint64_t i, long double* time,
                           double* calibration, uint32_t* flags, VT_OGG_BLK* older,
                           int64_t* updateCount);
int VORBIS_ApplyVtBlock(T_StreamBlockState* s, const VT_BLOCK* header);
// Parses the 64-byte block header at the read offset; 1 when applied, 0 when refused.
int VORBIS_ApplyUncompressedHeader(T_StreamBlockState* s);
// Reads up to framesWanted frames of valuesPerFrame floats into output; returns the frames
// delivered (0 with framesWanted 0: only the first header is read).
int ReadAndDecodeNonCompressed(T_StreamBlockState* s, int framesWanted, int valuesPerFrame,
                               float* output, int* waitAccumulatorMs);
int VORBIS_FrameSize(const T_StreamBlockState* s);
int VORBIS_MakeUncompressedBlockHeader(const T_StreamBlockState* s, const T_ChunkInfo* chunkInfo,
                                       int frameOffset, uint8_t* header64);
// Fills a VT_OGG_BLK for the chunk about to be written and counts it.
void VORBIS_MakeTimestampRecord(T_StreamBlockState* s, const T_ChunkInfo* chunkInfo,
                                VT_OGG_BLK* record);
int VORBIS_FindSyncHeader(const uint8_t* bytes, int length);
int VORBIS_FindVtBlock(const uint8_t* bytes, int length);
const char* VORBIS_SampleTypeName(uint32_t sampleTypeFlags);
int VORBIS_SampleSize(uint32_t sampleTypeFlags);

// Uncompressed block writer: converts the chunk's frames into blocks and hands every full
// buffer to send (user, bytes, count; false on failure). Returns the frames accepted.
using T_StreamSendFn = bool (*)(void* user, const uint8_t* bytes, int count);
int VORBIS_WriteUncompressed(T_StreamBlockState* s, const float* data,
                             const T_ChunkInfo* chunkInfo, int streamChannels, T_StreamSendFn send,
                             void* sendUser);
// Sends what the writer still holds.
bool VORBIS_FlushUncompressed(T_StreamBlockState* s, T_StreamSendFn send, void* sendUser);
