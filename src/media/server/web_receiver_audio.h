// The web receiver's audio: the sound thread decimates each processed chunk to the rate that
// slot 0 asked for and writes it into one ring of 16-bit samples, which every client reads
// with its own index on the main thread. One writer, no lock: the write index is published
// with release order after the chunk's samples, and read with acquire order.
#pragma once

#include <atomic>
#include <cstdint>

struct T_ChunkInfo;

constexpr int OWRX_AUDIO_RING_SIZE = 32768;
extern int16_t OWRX_AudioRing[OWRX_AUDIO_RING_SIZE];
extern std::atomic<int32_t> OWRX_AudioWriteIndex;
// Slot 0's output rate as the sound thread reads it.
extern std::atomic<int32_t> OWRX_AudioOutputRate;

// Sound thread, after each processed chunk while clients are connected. Allocates nothing
// once the decimator was set up (on the first call).
void OWRX_EnterAudio(const float* samples, const T_ChunkInfo* chunkInfo);
// Forgets the decimator's set-up and empties the ring (start of the program, tests).
void OWRX_ResetAudio();
