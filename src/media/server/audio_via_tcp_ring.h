// The audio-via-TCP ring: the sound thread converts every chunk of the processed output into
// the format chosen for the audio stream server's raw TCP clients and appends it; the main
// loop's serving round copies it on to each client from that client's own position.
//
// Formats (the server's FormatAndCompression code): 1 bare 16-bit samples, 7 blocks with the
// 64-byte sync and VT_BLOCK header, 8 blocks with only the VT_BLOCK header. The sample type
// of formats 7 and 8 follows the data-type flags and size. Every chunk makes one block, so
// the write position after a chunk is always a block boundary.
#pragma once

#include <cstdint>
#include <string>

// Bytes the ring holds. Each block is kept behind its length, so that a client is always
// handed whole blocks: one that falls further behind than the ring loses whole blocks and
// continues with the newest one, and its stream stays readable.
inline constexpr uint32_t AUDIO_VIA_TCP_RING_SIZE = 4u << 20;

// Main thread: what the sound thread converts from now on (format 0 = nothing). Every call
// starts a new generation; data of older generations is never handed to its clients.
// Returns the generation.
uint32_t AudioViaTCP_SetRingFormat(int format, int dataTypeFlags, int sizeOfDataType);
// The VT_BLOCK sample type flags of a format's samples: by the data-type flags and size, and
// 16-bit integers for bare samples and for any combination the formats do not know.
uint32_t AudioViaTCP_SampleTypeFor(int format, int dataTypeFlags, int sizeOfDataType);

// Sound thread: converts one chunk (rate, Unix time of its first frame, channels 1 or 2, n,
// left, right) into the ring in the current format.
void AudioViaTCP_EnterSamples(double rate, double time, int channels, int n, const float* left,
                              const float* right);

// One client's place in the ring.
struct T_AudioViaTcpReader {
    uint32_t Generation = 0;
    bool Started = false;   // false until the generation's first data was written
    uint64_t Position = 0;  // absolute byte index of the next byte to send
};

// Main thread: a reader for the current generation; it starts at the next block written.
T_AudioViaTcpReader AudioViaTCP_NewReader();
// Appends whole blocks from the reader's position to out, as many as fit into room bytes
// (at least one when one is waiting); returns the bytes appended (0 while nothing new). A
// reader that the ring overtook continues at the next block written; *behind gets how far
// behind it was (0 otherwise).
int AudioViaTCP_ReadRing(T_AudioViaTcpReader* reader, std::string* out, size_t room, uint64_t* behind);
// Blocks written after the reader's position.
int AudioViaTCP_BlocksWaiting(const T_AudioViaTcpReader& reader);
