// The FIFO between an ExtIO driver's thread and the sound thread: interleaved frames of 1..8
// float channels at full scale +-1. One writer (the driver's callback) and one reader (the
// sound thread), each moving only its own index and storing it after the data; one frame
// always stays free, so that a full FIFO never reads as empty.
//
// Every writer and the reader count themselves in while they touch the data: AIOBUF_Init and
// AIOBUF_Delete close the FIFO to new callers and wait until those inside have left, so a
// re-open or a delete never frees or resets data that a driver's thread is still writing.
#pragma once

#include <atomic>
#include <cstdint>

inline constexpr uint32_t AIOBUF_VALID_WORD_0 = 0x31415926u;
inline constexpr uint32_t AIOBUF_VALID_WORD_1 = 0x27182818u;

struct T_AIO_Buffer {
    std::atomic<int32_t> Channels{0};     // 1..8
    std::atomic<int32_t> Length{0};       // frames; 0 while closed
    std::atomic<int32_t> WriteIndex{0};   // frames
    std::atomic<int32_t> ReadIndex{0};    // frames
    uint32_t ValidWord0 = 0;
    float* Data = nullptr;                // Length x Channels values
    uint32_t ValidWord1 = 0;
    std::atomic<int32_t> Inside{0};       // writers and readers in the data now
};

// Sets up (or, for the same shape, only empties) the FIFO: 1 when usable, 0 when refused
// (channels outside 1..8, frames outside 16..20,000,000, more than 20,000,000 values, no memory).
int AIOBUF_Init(T_AIO_Buffer* buffer, int frames, int channels);
// Closes the FIFO, waits for callers inside to leave, frees the data.
void AIOBUF_Delete(T_AIO_Buffer* buffer);
bool AIOBUF_IsValid(const T_AIO_Buffer* buffer);
int AIOBUF_GetFillLevel(const T_AIO_Buffer* buffer);
int AIOBUF_GetFreeSpace(const T_AIO_Buffer* buffer);

// Writers, all or nothing: 1 when all frames were stored, 0 when there was no room (or no
// FIFO). Each source frame holds sourceChannels values, of which the FIFO's channel count
// are taken. 16-bit values are scaled by 2^-15, 24-bit (3 bytes little-endian) by 2^-23,
// 32-bit integers by 2^-31; Raw32 copies 32-bit words (floats) unchanged.
int AIOBUF_WriteInt16(T_AIO_Buffer* buffer, const int16_t* source, int frames, int sourceChannels);
int AIOBUF_WriteInt24(T_AIO_Buffer* buffer, const uint8_t* source, int frames, int sourceChannels);
int AIOBUF_WriteInt32(T_AIO_Buffer* buffer, const int32_t* source, int frames, int sourceChannels);
int AIOBUF_WriteRaw32(T_AIO_Buffer* buffer, const void* source, int frames, int sourceChannels);

// Reads up to frames frames into destination (destinationChannels values per frame, of which
// the FIFO's channel count are filled); the frames read.
int AIOBUF_Read(T_AIO_Buffer* buffer, float* destination, int frames, int destinationChannels);
