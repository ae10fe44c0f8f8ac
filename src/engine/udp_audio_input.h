// Audio received as audio-message blocks in UDP datagrams: the socket that the main timer runs
// while [AUDIO_VIA_IP] asks for UDP audio, the check of each block's header, and the entry of
// its 16-bit samples into the upsampling buffer that the sound thread reads. Main thread only;
// the upsampling buffer is the hand-over to the sound thread.
#pragma once

#include <atomic>
#include <cstdint>

// The largest datagram taken in; a larger one is reported once.
inline constexpr int SOUND_UDP_MAX_DATAGRAM = 262144;

// What a block's header says, as far as the entry of its samples needs it.
struct T_UdpAudioBlock {
    int32_t Type;           // 1, 2 or 3
    int32_t HeaderSize;     // 144, 40 or 336: the samples follow it
    int32_t SampleBytes;    // datagram length less the header
    int32_t Points;         // sample points the header announces
    int32_t Channels;       // 16-bit values per point the header announces
    uint32_t SampleCounter; // type 1: the sender's counter (31 bits used)
    double SampleRate;      // type 1: f64 at byte 16
    long double UnixTime;   // type 3: the time of the first point
};

// Decodes the header of a datagram: true for a block of type 1, 2 or 3 with its type's header
// size and more than 40 bytes; false for anything else (a query, another type, a bad header).
// Reads nothing beyond length.
bool SOUND_DecodeUdpAudioBlock(const uint8_t* datagram, int length, T_UdpAudioBlock* block);

// One received datagram: an accepted block with sample bytes goes to SOUND_EnterUdpAudioBlock.
void SOUND_OnUdpAudioPacket(const uint8_t* datagram, int length);

// Enters the block's samples (sampleBytes bytes from samples on) into the upsampling buffer:
// all its points when they fit, else none (a lost block). A block whose channel count lies
// outside 1..[SOUND_THREAD] ADC_Channels is dropped and counted as lost.
void SOUND_EnterUdpAudioBlock(const uint8_t* block, const uint8_t* samples, int sampleBytes);

// The main timer's step for the UDP socket: creates it when [AUDIO_VIA_IP] Options asks for
// UDP audio, takes in up to 100 datagrams from the host [AUDIO_VIA_IP] RcvFromIp when receiving,
// closes it when the options no longer ask for it.
void SOUND_ServeUdpAudioSocket();
// Closes the socket (state back to none); at shut-down.
void SOUND_CloseUdpAudioSocket();
// The socket for sending audio blocks; -1 while none is open.
int SOUND_GetUdpAudioSocket();

// Counters of the UDP input (main thread writes, any reads).
extern std::atomic<int64_t> SOUND_UdpBlocksEntered;
extern std::atomic<int64_t> SOUND_UdpBlocksLost;
extern std::atomic<int64_t> SOUND_UdpForeignDatagrams;  // from another host than RcvFromIp

// Forgets the running sample counter, the counters and the one-shot reports (a new input, and
// tests).
void SOUND_ResetUdpAudioInput();
