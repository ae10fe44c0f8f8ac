// Audio-message blocks between programs: the block formats (types 1 to 4), the buffer of one
// direction with its ring of frames and time-stamp slots, receiving a block, building one to
// send, and sending it as a UDP datagram.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "dsp/extended_float.h"

inline constexpr uint32_t AUDIOMSG_MAGIC = 0x80008000;
inline constexpr int AUDIOMSG_RING_FRAMES = 65536;
inline constexpr int AUDIOMSG_SAMPLE_AREA = 131072;
inline constexpr int AUDIOMSG_TYPE3_HEADER = 336;
inline constexpr int AUDIOMSG_MAX_BLOCK = AUDIOMSG_TYPE3_HEADER + AUDIOMSG_SAMPLE_AREA;
inline constexpr int AUDIOMSG_MAX_UDP_DATAGRAM = 65507;
inline constexpr int AUDIOMSG_MAX_WAIT_MS = 500;

#pragma pack(push, 1)
struct T_AUDIO_MSG_HDR_TYPE1 {
    uint32_t Magic;
    uint32_t HeaderSize;
    uint32_t BlockType;
    uint32_t Reserved12;
    double SampleRate;
    int32_t BitsPerSample;
    int32_t Channels;
    uint8_t Reserved32[8];
    int32_t Frames;
    int32_t PassedThrough;
    uint8_t Reserved48[12];
    char Name[80];
    uint8_t Reserved140[4];
};
struct T_AUDIO_MSG_HDR_TYPE2 {
    uint32_t Magic;
    uint32_t HeaderSize;
    uint32_t BlockType;
    uint32_t Reserved12;
    double SampleRate;
    uint16_t BitsPerSample;
    uint16_t Channels;
    int32_t Frames;
    int32_t PassedThrough;
    uint8_t Reserved36[4];
};
struct T_AUDIO_MSG_HDR_TYPE3 {
    uint32_t Magic;
    uint32_t HeaderSize;
    uint32_t BlockType;
    uint32_t Reserved12;
    double SampleRate;
    int32_t BitsPerSample;
    int32_t Channels;
    uint8_t Reserved32[8];
    int32_t Frames;
    int32_t PassedThrough;
    uint8_t Reserved48[4];
    int32_t Sender;  // 2 in the blocks this program sends
    uint8_t Reserved56[88];
    T_Float80 Time;  // Unix seconds of the first frame
    uint8_t Reserved154[182];
};
struct T_AUDIO_MSG_QUERY {
    uint32_t Magic;
    uint32_t HeaderSize;
    uint32_t BlockType;
    uint32_t Reserved12;
    int32_t QueryCode;
    int32_t Params[3];
    char Text[80];
    uint8_t Reserved112[8];
};
#pragma pack(pop)
static_assert(sizeof(T_AUDIO_MSG_HDR_TYPE1) == 144);
static_assert(offsetof(T_AUDIO_MSG_HDR_TYPE1, Frames) == 40);
static_assert(offsetof(T_AUDIO_MSG_HDR_TYPE1, Name) == 60);
static_assert(sizeof(T_AUDIO_MSG_HDR_TYPE2) == 40);
static_assert(offsetof(T_AUDIO_MSG_HDR_TYPE2, Frames) == 28);
static_assert(sizeof(T_AUDIO_MSG_HDR_TYPE3) == 336);
static_assert(offsetof(T_AUDIO_MSG_HDR_TYPE3, Sender) == 52);
static_assert(offsetof(T_AUDIO_MSG_HDR_TYPE3, Time) == 144);
static_assert(sizeof(T_AUDIO_MSG_QUERY) == 120);

struct T_AUDIO_MSG_TIMESTAMP {
    std::atomic<uint32_t> Valid;
    uint64_t WriteCounter;
    long double Time;
};

struct T_AUDIO_MSG_BUFFER {
    T_AUDIO_MSG_HDR_TYPE3 Header;
    uint8_t SampleArea[AUDIOMSG_SAMPLE_AREA];  // right behind the header: one type-3 block
    float Ring[AUDIOMSG_RING_FRAMES][4];
    std::atomic<uint64_t> WriteCounter;
    std::atomic<uint64_t> ReadCounter;
    T_AUDIO_MSG_TIMESTAMP Stamps[2];
    int32_t UdpFailures;
};

bool AUDIOMSG_InitBuffer(T_AUDIO_MSG_BUFFER** holder, double sampleRate, int channels);
void AUDIOMSG_FreeBuffer(T_AUDIO_MSG_BUFFER** holder);
int AUDIOMSG_GetNumSamplesBuffered(const T_AUDIO_MSG_BUFFER* buffer);
int AUDIOMSG_GetFreeSpace(const T_AUDIO_MSG_BUFFER* buffer);
int AUDIOMSG_GetBlockDataSize(int frames, int channels, int bits);
int AUDIOMSG_AnswerQuery(const T_AUDIO_MSG_BUFFER* buffer, int code);

// Takes one received block (header and samples, size bytes). The answer for the sender: the
// free frames after the write, a query's answer, or 0 for a refused or dropped block.
// waitedMs: how long the block has waited for room so far; while the ring is too full and
// less than 500 ms passed, the result is AUDIOMSG_RETRY_LATER and nothing was stored, so the
// caller offers the block again on a later timer tick instead of sleeping.
inline constexpr int AUDIOMSG_RETRY_LATER = -1;
int AUDIOMSG_OnCopyData(T_AUDIO_MSG_BUFFER* buffer, const void* block, int size, int waitedMs);

int AUDIOMSG_ReadSamples(T_AUDIO_MSG_BUFFER* buffer, int n, float* left, float* right);
int AUDIOMSG_WriteSamples(T_AUDIO_MSG_BUFFER* buffer, int n, const float* left, const float* right);
void AUDIOMSG_SetSampleRate(T_AUDIO_MSG_BUFFER* buffer, double rate);
double AUDIOMSG_GetSampleRate(const T_AUDIO_MSG_BUFFER* buffer);
void AUDIOMSG_SetTimestamp(T_AUDIO_MSG_BUFFER* buffer, long double time);
bool AUDIOMSG_GetTimestamp(const T_AUDIO_MSG_BUFFER* buffer, long double* time);
// Moves up to the frames one block holds from the ring into the sample area and completes
// the header; returns the block's length in bytes (0 when nothing can be built).
int AUDIOMSG_ConvertForSending(T_AUDIO_MSG_BUFFER* buffer, int bits);
// Sends the waiting frames as type-3 blocks, one whole block per datagram, to host:port over
// the given UDP socket. False after a failure (counted; the first nine are reported).
bool AUDIOMSG_SendViaUDP(T_AUDIO_MSG_BUFFER* buffer, int socket, const char* host, int port);
