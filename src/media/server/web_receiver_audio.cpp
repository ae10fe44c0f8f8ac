// The sound thread's side of the web receiver's audio.
#include "media/server/web_receiver_audio.h"

#include <algorithm>
#include <cmath>

#include "dsp/chunk_info.h"
#include "dsp/decimating_buffer.h"
#include "dsp/decimator_stage.h"

// Turns float chunks into 16-bit mono samples in a ring. OWRX_EnterAudio derives a whole-number
// ratio from the chunk's rate and the requested one, takes the first channel, decimates it when
// the ratio is above 1 and publishes the write index once per chunk. The ratio of the first usable
// chunk holds until OWRX_ResetAudio clears it.
int16_t OWRX_AudioRing[OWRX_AUDIO_RING_SIZE] = {};
std::atomic<int32_t> OWRX_AudioWriteIndex{0};
std::atomic<int32_t> OWRX_AudioOutputRate{12000};

namespace {

constexpr int SCRATCH_SIZE = 32768;

// Owned by the sound thread alone (after its first call).
CSoundDecimatingBuffer Decimator;
bool DecimatorReady = false;
int DecimatorRatio = 1;
float Scratch[SCRATCH_SIZE];
float FirstChannel[SCRATCH_SIZE];

int16_t ToSample(float x)
{
    // Full scale is 1.0; louder samples are limited rather than wrapped.
    const double v = std::clamp(static_cast<double>(x) * 32767.0, -32767.0, 32767.0);
    // A NaN passes the limits, and converting it to an integer is undefined, so it becomes
    // silence. 0.5 gives 16383, 1.5 gives 32767.
    return static_cast<int16_t>(std::isnan(v) ? 0.0 : v);
}

}  // namespace

// Changes plain variables that OWRX_EnterAudio also uses, so the two must not overlap. The
// requested rate stays.
void OWRX_ResetAudio()
{
    Decimator.FreeBuffer();
    DecimatorReady = false;
    DecimatorRatio = 1;
    std::fill(std::begin(OWRX_AudioRing), std::end(OWRX_AudioRing), int16_t{0});
    OWRX_AudioWriteIndex.store(0, std::memory_order_release);
}

void OWRX_EnterAudio(const float* samples, const T_ChunkInfo* chunkInfo)
{
    // The negated comparison also turns away a NaN rate.
    if (samples == nullptr || chunkInfo == nullptr || chunkInfo->NrOfSamplePoints <= 0 ||
        !(chunkInfo->PrecSamplingRate > 0.0)) {
        return;
    }
    int32_t outputRate = OWRX_AudioOutputRate.load(std::memory_order_acquire);
    if (outputRate <= 0) outputRate = 12000;
    // Adding 0.5 rounds to the nearest ratio: 44100 / 12000 + 0.5 = 4.175 gives 4.
    int ratio = static_cast<int>(chunkInfo->PrecSamplingRate / outputRate + 0.5);
    ratio = DEC_GetNearestRatio(ratio, 12);
    if (ratio < 1) ratio = 1;
    if (!DecimatorReady) {
        DecimatorReady = true;
        DecimatorRatio = ratio;
        if (ratio > 1) Decimator.Init(0, chunkInfo->PrecSamplingRate, ratio, 0.0, 0 /*real*/, 1);
    }
    const int step = std::max(1, static_cast<int>(chunkInfo->ChannelsPerSample));
    const int points = std::min(chunkInfo->NrOfSamplePoints, SCRATCH_SIZE);
    int32_t w = OWRX_AudioWriteIndex.load(std::memory_order_relaxed);
    if (DecimatorRatio <= 1) {
        for (int i = 0; i < points; ++i) {
            OWRX_AudioRing[w] = ToSample(samples[static_cast<size_t>(i) * step]);
            w = (w + 1) % OWRX_AUDIO_RING_SIZE;
        }
    } else {
        const float* in = samples;
        if (step > 1) {
            for (int i = 0; i < points; ++i) FirstChannel[i] = samples[static_cast<size_t>(i) * step];
            in = FirstChannel;
        }
        // The decimator gets a copy that describes the single extracted channel and the limited
        // length, leaving the caller's chunk info unchanged.
        T_ChunkInfo info = *chunkInfo;
        info.NrOfSamplePoints = points;
        info.ChannelsPerSample = 1;
        const int n = Decimator.ProcessToArray(in, nullptr, 0, &info, Scratch, nullptr, SCRATCH_SIZE);
        for (int i = 0; i < n; ++i) {
            OWRX_AudioRing[w] = ToSample(Scratch[i]);
            w = (w + 1) % OWRX_AUDIO_RING_SIZE;
        }
    }
    OWRX_AudioWriteIndex.store(w, std::memory_order_release);
}
