// Allocation and release of the chunk buffers; the chunk length rule.
#include "engine/sound_chunks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "config/machine_config.h"
#include "config/user_config.h"
#include "config/sample_rates.h"
#include "engine/circuit_nodes.h"
#include "engine/node_rates.h"
#include "engine/sound_module.h"
#include "engine/sound_thread.h"
#include "util/debug_log.h"
#include "util/memory.h"

float* SndChunks[SOUND_NUM_CHUNKS] = {};
std::atomic<int32_t> SndChunkLength[SOUND_NUM_CHUNKS] = {};
std::atomic<int32_t> AllocdChunkSize{0};
std::atomic<int32_t> SOUND_PowerOfTwoChunkSize{0};
std::atomic<int32_t> SOUND_LastGoodChunkSize{0};
int32_t SOUND_AllocatedForRate = 0;
int32_t SOUND_AllocatedForChunkMs = 0;
int32_t SOUND_AllocatedForResampleMode = 0;
float* SOUND_PairedBuffer = nullptr;
int32_t SOUND_PairedBufferLength = 0;
float* SOUND_SilenceBuffer = nullptr;
float* SOUND_DigimodeOutput[SOUND_NUM_DIGIMODE_OUTPUTS] = {};
float* SOUND_GeneratorOutput[SOUND_NUM_GENERATOR_OUTPUTS] = {};

namespace {

// A zeroed float block of the tracked allocator, or null (also for a count whose size in
// bytes the allocator cannot take).
float* AllocateFloats(const char* tag, int64_t count)
{
    const int64_t bytes = count * static_cast<int64_t>(sizeof(float));
    if (count <= 0 || bytes > INT32_MAX) return nullptr;
    auto* block = static_cast<float*>(UTL_NamedMalloc(tag, static_cast<int32_t>(bytes)));
    if (block != nullptr) std::memset(block, 0, static_cast<size_t>(bytes));
    return block;
}

void FreeFloats(float** block)
{
    UTL_free(*block);
    *block = nullptr;
}

// The length of one SndChunks entry: the output side (L6, R6 and the fourth input's slot)
// leaves room for the output resampler when it raises the rate.
int32_t ChunkEntryLength(int index, int32_t n)
{
    if (index != SND_L6 && index != SND_R6 && index != 14) return n;
    if (!SOUND_IsOutputResamplerNeeded()) return n;
    const double rateAtL6 = SOUND_GetNodeSampleRateEx(false, NODE_L6);
    if (!(rateAtL6 > 0.0)) return n;
    const double ratio = CFG_GetOutputSampleRate() / rateAtL6;
    if (!(ratio > 1.0)) return n;
    // An extreme ratio is the resampler's to refuse; the buffer stays within bounds.
    const double length = std::min(n * (ratio + 0.1), 4.0 * SOUND_MAX_CHUNK_SAMPLES);
    return static_cast<int32_t>(length);
}

}  // namespace

bool SOUND_AllocAudioChunks(int sampleRate)
{
    AllocdChunkSize.store(0);
    // The settings as they are: the sound thread is gone or parked.
    const int rate = sampleRate < 2 ? 2 : sampleRate;
    int ms = MConfig.AudioChunkSize_ms;
    if (UConfig.MinimizeLatency != 0 && ms > 20) ms = 20;
    if (ms < 10) ms = 10;
    if (ms > 2000) ms = 2000;

    // The shortest power of two that lasts the chunk time, up to the longest chunk.
    int32_t n = 64;
    while (static_cast<int64_t>(n) * 1000 / rate < ms && n < SOUND_MAX_CHUNK_SAMPLES) n *= 2;
    SOUND_PowerOfTwoChunkSize.store(n);
    if (UConfig.ResampleInputMode > 0) n += n / 4;
    SOUND_AllocatedForRate = rate;
    SOUND_AllocatedForChunkMs = MConfig.AudioChunkSize_ms;
    SOUND_AllocatedForResampleMode = UConfig.ResampleInputMode;

    bool ok = true;
    SOUND_PairedBuffer = AllocateFloats("SndChunk", 4 * static_cast<int64_t>(n));
    SOUND_PairedBufferLength = SOUND_PairedBuffer != nullptr ? 4 * n : 0;
    ok = ok && SOUND_PairedBuffer != nullptr;
    for (int i = 0; i < SOUND_NUM_CHUNKS; ++i) {
        const int32_t length = (i >= 12 && UConfig.ADC_Channels <= 2) ? 0 : ChunkEntryLength(i, n);
        SndChunkLength[i].store(0);
        if (length == 0) continue;
        SndChunks[i] = AllocateFloats("SndChunk", length);
        if (SndChunks[i] == nullptr) {
            ok = false;
            continue;
        }
        SndChunkLength[i].store(length);
    }
    SOUND_SilenceBuffer = AllocateFloats("Silence", n);
    ok = ok && SOUND_SilenceBuffer != nullptr;
    for (float*& buffer : SOUND_DigimodeOutput) {
        buffer = AllocateFloats("SndDigOu", n);
        ok = ok && buffer != nullptr;
    }
    for (float*& buffer : SOUND_GeneratorOutput) {
        buffer = AllocateFloats("SigGenOut", n);
        ok = ok && buffer != nullptr;
    }
    AllocdChunkSize.store(n);
    if (ok) SOUND_LastGoodChunkSize.store(n);
    return ok;
}

void DeleteAudioBuffers()
{
    AllocdChunkSize.store(0);
    for (auto& length : SndChunkLength) length.store(0);
    // A pass that began before the length dropped may still use the buffers: nothing is
    // freed before the thread has said that it idles or has ended.
    UTL_WriteLog("Waiting before deleting buffers...");
    if (!SOUND_WaitUntilThreadIdle(SOUND_IdleWaitMs.load())) {
        UTL_WriteLog("Sound thread still busy: audio buffers kept.");
        return;
    }
    UTL_WriteLog("Waited for the sound thread .");
    if (SOUND_PairedBuffer != nullptr) {
        UTL_WriteLog("Deleting 'paired' chunks ...");
        FreeFloats(&SOUND_PairedBuffer);
        SOUND_PairedBufferLength = 0;
    }
    for (float*& chunk : SndChunks) FreeFloats(&chunk);
    FreeFloats(&SOUND_SilenceBuffer);
    for (float*& buffer : SOUND_DigimodeOutput) FreeFloats(&buffer);
    for (float*& buffer : SOUND_GeneratorOutput) FreeFloats(&buffer);
    UTL_WriteLog("Returning from DeleteAudioBuffers().");
}

void SOUND_CopySamples(const float* source, float* destination, int count)
{
    if (source == nullptr || destination == nullptr || count <= 0 || source == destination) return;
    std::memmove(destination, source, static_cast<size_t>(count) * sizeof(float));
}

void SOUND_AddScaledSamples(const float* source, float* destination, int n, double gain,
                            double valueRange, int32_t* clips)
{
    if (source == nullptr || destination == nullptr) return;
    const float g = static_cast<float>(gain);
    const float limit = static_cast<float>(valueRange);
    for (int i = 0; i < n; ++i) {
        destination[i] += g * source[i];
        if (clips != nullptr && std::fabs(destination[i]) > limit) ++*clips;
    }
}
