// The periodic pattern remover: learns the average waveform of an interference that repeats
// with a period locked to absolute time (a GPS receiver's pulse per second leaking into the
// audio) and subtracts it. The waveform is kept in bins of a sixteenth of a sample period,
// addressed by each sample's time within the period, so that over many periods at a rate that
// is not a multiple of the period the template is resolved finer than the sample spacing.
//
// The sound thread processes; the main thread clears and reads the bins. Every call that
// touches the bins counts itself inside the record's gate first, and deleting the bins waits
// until no call is inside, so a block that is running finishes before its bins are freed.
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/chunk_info.h"
#include "dsp/processing_gate.h"
#include "util/units.h"

inline constexpr uint32_t PPRMV_MAGIC = 0x70710678;
inline constexpr int32_t PPRMV_BINS_PER_SAMPLE = 16;
// Entries after which a bin becomes a leaky average (about this many periods).
inline constexpr int32_t PPRMV_MAX_COUNT = 100;
// How far an empty bin looks for learned neighbours, in bins on each side.
inline constexpr int32_t PPRMV_NEIGHBOUR_RANGE = 15;
// The unit code of a bin's time: seconds.
inline constexpr int PPRMV_UNIT_SECONDS = UNIT_SECOND;
// What PPRMV_GetBinValue gives for a remover without bins.
inline constexpr double PPRMV_NO_VALUE = -1e20;

struct T_PPRmvBin {
    float Sum;
    int32_t Count;
};
static_assert(sizeof(T_PPRmvBin) == 8);

struct T_PeriodicPatternRemover {
    std::atomic<double> SampleRate{0.0};  // Hz
    std::atomic<double> Period{0.0};      // s
    std::atomic<T_PPRmvBin*> Bins{nullptr};  // tracked block "PPRmvAV"
    std::atomic<int32_t> NrOfBins{0};
    std::atomic<uint32_t> Magic{0};  // PPRMV_MAGIC while valid
    T_ProcessingGate Gate;           // halted while invalid
};

// Deletes a valid remover, then allocates zeroed bins for the rate and period. Returns 1 when
// the remover is valid; with no bins (a non-positive or non-finite rate or period), a bin count
// beyond 32 bits or beyond what the allocator hands out, or a failed allocation it stays
// invalid and 0 is returned.
int PPRMV_Init(T_PeriodicPatternRemover* remover, double sampleRate, double period);

// Marker present, bins allocated and more than 0.
bool PPRMV_IsValid(const T_PeriodicPatternRemover* remover);

// Stops processing, waits until no call is inside the bins, frees them and clears the marker.
void PPRMV_Delete(T_PeriodicPatternRemover* remover);

// Zeroes all sums and counts (learning restarts). Returns the number of bins, or 0.
int32_t PPRMV_Clear(T_PeriodicPatternRemover* remover);

// Subtracts the learned template from the chunk's samples in place and, when the chunk's time
// is trustworthy, learns from them. Returns 1 when processed, 0 when the remover is invalid or
// the chunk's rate is not positive (samples unchanged).
int PPRMV_ProcessSamples(T_PeriodicPatternRemover* remover, float* samples, const T_ChunkInfo* chunkInfo);

// Sum / count of bin i; for an empty bin the average of the nearest learned bins within 15 on
// either side; 0 when there are none or i lies outside.
double PPRMV_GetBinAverage(T_PeriodicPatternRemover* remover, int32_t i);

// The average of bin i, i taken modulo the bin count (so -1 is the last bin); PPRMV_NO_VALUE
// for a remover without bins.
double PPRMV_GetBinValue(T_PeriodicPatternRemover* remover, int32_t i);

// Bin index -> seconds into the period (0 for a non-positive rate); the unit code given back is
// PPRMV_UNIT_SECONDS. Seconds -> nearest bin index.
double PPRMV_BinIndexToTime(const T_PeriodicPatternRemover* remover, int32_t i, int* unit);
int32_t PPRMV_TimeToBinIndex(const T_PeriodicPatternRemover* remover, double t);
