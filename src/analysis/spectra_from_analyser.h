// Spectrum records from analyser output: the frequency axis, unit, time and position of an
// FFT result put into a T_SPECTRUM with the analyser's scale offset, and the correction of a
// spectrum by a reference spectrum.
// Main thread only (the analysis step, the painters, the interpreter).
#pragma once

#include <cstdint>

#include "dsp/chunk_info.h"
#include "dsp/sample_ring.h"
#include "dsp/spectrum_record.h"

// Source kinds of MakeSpectrumFromFft.
inline constexpr int32_t SPECSRC_REAL_MAGNITUDES = 0;   // normalised amplitude, 1.0 = full scale
inline constexpr int32_t SPECSRC_DIRECTION_FINDER = 1;  // two antenna channels, complex
inline constexpr int32_t SPECSRC_COMPLEX_PAIRS = 2;     // interleaved re, im
inline constexpr int32_t SPECSRC_READY_VALUES = 4;      // already in the display unit

// Fills the channel's record (replaced when it cannot hold the bins or has another type)
// from an FFT result of fftSize points at sampleRate. recordType 0 picks the type from the
// source kind. values may be null (the bins become 0); valueCount limits the bins. For the
// direction finder the values are channel A's complex bins and directionFinderBins channel
// B's. The record behind *spectrum must be valid; false when it is not, or when the kind's
// record cannot be made.
bool MakeSpectrumFromFft(T_SPECTRUM** spectrum, int32_t sourceKind, int32_t windowCode,
                         int32_t recordType, const float* values, const float* directionFinderBins,
                         int32_t valueCount, double sampleRate, double vfoFrequency,
                         int32_t fftSize, double scaleOffset, int analyser, int channel,
                         T_BigBuf* ring, const T_ChunkInfo* chunkInfo);

// The chunk's time and GPS position into the record's header; nothing for a null chunk.
void StoreChunkTimeAndPosition(T_SPECTRUM* spectrum, const T_ChunkInfo* chunkInfo);

// Corrects the source by the reference (dB difference for a dB reference, division by the
// magnitude of a complex reference) into the destination, which may be the source. Nothing
// happens unless all three records are valid.
void CorrectSpectrumByReference(const T_SPECTRUM* source, const T_SPECTRUM* reference,
                                T_SPECTRUM* destination);
