// The chunk buffers of the processing chain: sixteen float arrays (L0/L1, R0/R1, L2 .. R6 and
// the extra input channels), the paired buffer, the silence buffer and the digimode and
// generator output buffers, all allocated together for one chunk length and freed together.
#pragma once

#include <atomic>
#include <cstdint>

inline constexpr int SOUND_NUM_CHUNKS = 16;
// SndChunks indices.
inline constexpr int SND_L0 = 0;  // also L1: the input is processed in place
inline constexpr int SND_R0 = 1;  // also R1
inline constexpr int SND_L2 = 2;
inline constexpr int SND_R2 = 3;
inline constexpr int SND_L3 = 4;
inline constexpr int SND_R3 = 5;
inline constexpr int SND_L4 = 6;
inline constexpr int SND_R4 = 7;
inline constexpr int SND_L5 = 8;
inline constexpr int SND_R5 = 9;
inline constexpr int SND_L6 = 10;
inline constexpr int SND_R6 = 11;
inline constexpr int SND_X = 12;  // third input channel
inline constexpr int SND_Y = 13;  // fourth input channel
inline constexpr int SOUND_NUM_DIGIMODE_OUTPUTS = 4;
inline constexpr int SOUND_NUM_GENERATOR_OUTPUTS = 2;

// The buffers and their lengths in samples (0 for a missing one). The main thread allocates
// and frees them only while the sound thread is parked or gone; the thread uses them in its
// chunks and grows L6/R6 itself. The lengths are atomic.
extern float* SndChunks[SOUND_NUM_CHUNKS];
extern std::atomic<int32_t> SndChunkLength[SOUND_NUM_CHUNKS];
// The chunk length allocated; 0 while no chunks exist or while they are being freed.
extern std::atomic<int32_t> AllocdChunkSize;
// The power-of-two length before the enlargement for the input resampler (the thread lowers it
// to AllocdChunkSize if need be; atomic).
extern std::atomic<int32_t> SOUND_PowerOfTwoChunkSize;
// The length of the last allocation that fully succeeded.
extern std::atomic<int32_t> SOUND_LastGoodChunkSize;
// The inputs of the last allocation, so that a rebuild can tell whether anything changed (main
// thread only).
extern int32_t SOUND_AllocatedForRate;
extern int32_t SOUND_AllocatedForChunkMs;
extern int32_t SOUND_AllocatedForResampleMode;

// The work area for interleaved samples (4 x the chunk length) and its length in floats, and
// the other buffers of the chunk length: allocated and freed with the chunks, used by the
// sound thread.
extern float* SOUND_PairedBuffer;
extern int32_t SOUND_PairedBufferLength;
extern float* SOUND_SilenceBuffer;
extern float* SOUND_DigimodeOutput[SOUND_NUM_DIGIMODE_OUTPUTS];
extern float* SOUND_GeneratorOutput[SOUND_NUM_GENERATOR_OUTPUTS];

// The longest chunk in samples: at 192 kHz it still holds the longest chunk time of 2 s; at
// higher rates the chunks get shorter than asked for rather than unboundedly large.
inline constexpr int32_t SOUND_MAX_CHUNK_SAMPLES = 1 << 19;

// Allocates every chunk buffer for the input rate (truncated by the caller). True only when
// every allocation succeeded; a failed one leaves its entry null. Main thread, with the sound
// thread gone or parked.
bool SOUND_AllocAudioChunks(int sampleRate);

// Frees every buffer that SOUND_AllocAudioChunks allocated. AllocdChunkSize drops to 0 first,
// and nothing is freed before the sound thread has acknowledged that it is idle (or ended).
void DeleteAudioBuffers();

// Plain copy of float arrays (the source and destination may overlap).
void SOUND_CopySamples(const float* source, float* destination, int count);
// destination += gain x source (the adders of the chain); counts the sums beyond the value
// range into *clips (clips may be null). Nothing happens without source or destination.
void SOUND_AddScaledSamples(const float* source, float* destination, int n, double gain,
                            double valueRange, int32_t* clips);
