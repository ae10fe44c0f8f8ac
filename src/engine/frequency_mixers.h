// The two frequency mixers between tap points L2/R2 and L3/R3 (DSB, SSB up- and
// down-converters with a shared Hilbert FIR, complex multiplier) and the pilot tone that is
// added to the output while the transmitter is keyed.
#pragma once

#include <atomic>
#include <cstdint>

#include "config/circuit_settings.h"
#include "dsp/chunk_info.h"

inline constexpr int SOUND_MAX_HILBERT_TAPS = 201;
// The mixers work through a chunk in blocks of this many samples.
inline constexpr int SOUND_MIXER_BLOCK = 256;
// FIR inputs kept from one block to the next: enough for the longest filter.
inline constexpr int SOUND_MIXER_HISTORY = SOUND_MAX_HILBERT_TAPS - 1;

struct T_FreqMixer {
    std::atomic<int32_t> Enabled;  // switched by the main thread while the chain runs
    int32_t DcReject;
    int32_t Sideband;  // CFG_MIXER_...
    float DcAverage;   // running DC estimate
    // Written by the main thread (a new LO frequency) while the sound thread runs the mixer.
    std::atomic<float> Frequency;   // Hz
    std::atomic<float> SampleRate;  // S/s the LO increment is computed for
    double Phase;                   // cosine-table steps, 0 <= Phase < 32768
    // The Hilbert FIR's input, oldest first: the last SOUND_MIXER_HISTORY values of the
    // previous blocks, then room for one block. Every window the filter reads is one straight
    // run of floats, so the filter runs over a whole block at once.
    float FirLine[SOUND_MIXER_HISTORY + SOUND_MIXER_BLOCK];
    // The other branch's input in the same layout (it is delayed by (taps - 1) / 2).
    float DelayLine[SOUND_MIXER_HISTORY / 2 + SOUND_MIXER_BLOCK];
};

// The sound thread's, set up by the main thread while the thread is idle.
extern T_FreqMixer SOUND_FreqMixers[CFG_NUM_FREQ_MIXERS];

// The Hilbert FIR shared by both mixers.
extern float SOUND_HilbertCoeffs[SOUND_MAX_HILBERT_TAPS];
extern int32_t SOUND_HilbertTaps;

// The tap count made from a requested length: at least 9, of the form 4k + 1, at most 201.
int SOUND_HilbertTapCount(int requested);

bool SOUND_InitFrequencyMixer(T_FreqMixer* mixer, float loFrequency, int sideband, bool dcReject,
                              bool enabled);
// Everything a mixer's set-up takes, so that it can be worked out on the main thread and
// applied on the sound thread: the LO, sideband, DC rejection, switch, requested Hilbert length
// and the rate at node L1.
struct T_FreqMixerSetup {
    float LoFrequency;
    int Sideband;
    bool DcReject;
    bool Enabled;
    int HilbertLength;
    double SampleRate;
};
// Sets the mixer up from the record alone (clears its phase and delay lines and designs the
// shared Hilbert FIR). Only the thread that runs the mixers may call it while they run.
void SOUND_InitFrequencyMixerAt(T_FreqMixer* mixer, const T_FreqMixerSetup& setup);
// Both mixers from their settings.
void SOUND_InitFrequencyMixers();
// Refreshes the mixer's sample rate (node L1) and sets its LO frequency.
bool SOUND_SetMixerFrequency(T_FreqMixer* mixer, float loFrequency);
// inQ, outI's partner outQ may be null (then the complex multiplier writes nothing).
void SOUND_RunFrequencyMixer(T_FreqMixer* mixer, float* inI, const float* inQ, float* outI,
                             float* outQ, int n);

// Adds the PTT pilot tone (a 20-ms ramp in and out, amplitude 0.1) to samples.
void SOUND_AddPttPilotTone(float* samples, const T_ChunkInfo* chunkInfo);
// The pilot tone's phase (cosine-table steps) and envelope (0..1).
extern float SOUND_PilotPhase;
extern float SOUND_PilotEnvelope;
