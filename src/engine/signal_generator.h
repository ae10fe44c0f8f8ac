// The test-signal generator of the processing chain: three oscillators (sine, rectangle,
// triangle, sawtooth, arbitrary waveform), one AM and one FM modulator that any oscillator may
// use, and a white-noise source, optionally as an I/Q pair. Its settings are
// UConfig.Generator; the run-time state below belongs to the sound thread, except the burst
// counters that the script sets.
#pragma once

#include <atomic>
#include <cstdint>

#include "config/circuit_settings.h"
#include "dsp/chunk_info.h"

// The run-time state of one oscillator; the phase is in cosine-table units (32768 per cycle).
struct T_OscillatorState {
    double Frequency;  // Hz
    double Phase;      // 0 <= Phase < 32768 after every sample step
    double Increment;  // table units per sample
    double Amplitude;  // "SinAmpl" times the chunk's sample value range
    // Whole periods still to be generated; 0 or less means no burst. Written by the main
    // thread (a burst start), counted down by the sound thread.
    std::atomic<int32_t> BurstCounter;
};

extern T_OscillatorState GENERATOR_Oscillators[CFG_NUM_OSCILLATORS];
extern double GENERATOR_AmModPhase;  // cycles, 0 <= phase < 1
extern double GENERATOR_FmModPhase;
extern uint32_t GENERATOR_NoiseState;
extern bool GENERATOR_NoiseLatch;

// What the arbitrary-waveform fillers last had to say (shown by the generator window).
extern char GENERATOR_MessageText[256];

// Zeroes the oscillators (their burst counters keep their value), seeds the noise source and
// resets both modulator phases; part of SOUND_Init.
void GENERATOR_Init();

// Computes one chunk into out1 (I or the single signal) and out2 (Q, or a copy of out1 when
// the I/Q output is off; may be null). Nothing is written when the chunk's rate is 0 or less.
void GENERATOR_ProcessChunk(float* out1, float* out2, const T_ChunkInfo* chunkInfo);

// Marks the three oscillators changed, so the generator takes their settings over again.
void GENERATOR_MarkOscillatorsChanged();

// The settings the sound thread itself writes while the chain runs: each oscillator's
// "Enabled" (a burst starting or ending it) and "ParamsChanged" (a change taken over), in
// ascending address order. The sound thread stores them atomically, so another thread that
// reads the whole settings block meanwhile loads these through std::atomic_ref.
constexpr int GENERATOR_NUM_CHAIN_WRITTEN = 2 * CFG_NUM_OSCILLATORS;
void GENERATOR_ChainWrittenSettings(int32_t* (&fields)[GENERATOR_NUM_CHAIN_WRITTEN]);

// Fills the used part of the arbitrary waveform from an expression in x (0 .. 1). 1, or 0
// when the table's length is outside 0..1024.
int GENERATOR_CalcArbitraryWaveform(const char* expression);

// Loads the arbitrary waveform from the first channel of an audio file (at most 1024
// samples). 1 when at least one sample was read.
int GENERATOR_LoadArbitraryWaveform(const char* path);

// Writes the arbitrary waveform as a 16-bit one-channel audio file (".wav" or ".txt"). 1 on
// success.
int GENERATOR_SaveArbitraryWaveform(const char* path);

// Rebuilds the arbitrary waveform from the configured expression and, when asked for, file.
void GENERATOR_InitArbitraryWaveform();
