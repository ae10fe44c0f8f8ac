// The processing chain: one chunk through the fixed row of stages (input resampler, input
// decimator, generator, input adders, input black boxes, mixers, FFT filters, output black
// boxes, output gains and adders, output resampler) with the taps between them.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/chunk_info.h"
#include "dsp/decimating_buffer.h"
#include "dsp/rate_converter.h"
#include "dsp/timestamp_resampler.h"

// The input-side objects: the input resampler and the input decimator (used in place), and
// the re-initialisation request of the sample-rate calibrator. The sound thread uses them in
// its chunks; the main thread sets them up or frees them only while the thread is parked or
// gone.
extern T_Resampler SOUND_InputResampler;
extern CSoundDecimatingBuffer SOUND_InputDecimator;
// The output resamplers, one per output channel (null when closed), and the ratio (output
// rate / chain rate) they run at. The main thread replaces them while the thread is parked;
// the thread re-opens one whose quality no longer matches (atomic).
extern std::atomic<T_ResampleState*> SOUND_OutputResampler[2];
extern std::atomic<double> SOUND_OutputResampleRatio;

// Samples beyond the value range added by the input and output adders since the thread began.
// Sound thread; the thread's constructor clears them before it starts.
extern int32_t SOUND_InputAdderClips[2];
extern int32_t SOUND_OutputAdderClips[2];
// Adder errors latched by the chain: set when an adder clipped during a pass (0, 1 the input
// adders left and right, 2, 3 the output adders), taken (read and cleared in one step) by the
// circuit window's refresh, so none latched between its read and its clear is lost.
extern std::atomic<int32_t> SOUND_AdderErrorLatch[4];
bool SOUND_TakeAdderErrorLatch(int adder);
// The count of samples after the input decimator (published for the circuit window; the sound
// thread writes it, the main thread too when it sets the rates up; atomic).
extern std::atomic<int32_t> SOUND_DecimatedChunkCount;

// Runs one chunk of n samples (in SndChunks L0 and R0). 1 when it went through (the chunk
// info's count is then the output count in L6/R6), 0 when a check failed.
int SOUND_RunProcessingChain(int n, T_ChunkInfo* chunkInfo);

// Adds a digimode channel's transmit audio into the chain (side 1 input, 3 output).
void SOUND_AddDigimodeTxAudio(int channel, float* left, float* right, int side, int n,
                              const T_ChunkInfo* chunkInfo);
