// The long-term average of the analyser channels: power sums per bin in double precision,
// optionally normalised to the energy of the first spectrum and decayed with a half-life,
// published as a spectrum in the channel's unit when the display asks for it. Channels 0 and 1
// accumulate. Main thread only.
#pragma once

#include <cstdint>

#include "dsp/chunk_info.h"
#include "dsp/spectrum_record.h"

inline constexpr int CLI_LTA_CHANNELS = 4;
inline constexpr int32_t CLI_LTA_MAX_BINS = 4194304;

// LongTermAvrgOptions bits: keep accumulating while the spectrum graph does not show the
// average; normalise every spectrum to the energy of the first one.
inline constexpr int32_t CLI_LTA_ACCUMULATE = 0x1;
inline constexpr int32_t CLI_LTA_NORMALISE = 0x2;

// Kinds of values handed to the accumulation.
inline constexpr int CLI_LTA_MAGNITUDES = 0;     // bin += v^2
inline constexpr int CLI_LTA_COMPLEX_HALF = 1;   // count / 2 complex pairs, channel 0
inline constexpr int CLI_LTA_COMPLEX_PAIRS = 2;  // count complex pairs
inline constexpr int CLI_LTA_POWERS = 4;         // bin += v

struct T_LongTermAverage {
    double Weight;           // spectra accumulated, decayed by the half-life
    double* Accumulator;     // power sum per bin, tracked under the name "CliLTAvr"
    int32_t Capacity;        // bins the accumulator holds
    int32_t UsedBins;        // bins of the last accumulated spectrum
    int32_t Published;       // 1 after the average became a spectrum, 0 after a change
    double ReferenceEnergy;  // energy of the first spectrum, for the normalisation
    double NormFactor;       // the factor applied last (1.0 after a reset)
    T_ChunkInfo ChunkInfo;   // time, position and rate of the last accumulated block
};

// One record per analyser channel, and the spectrum each publishes into (made by the main
// window; the graph painter and the interpreter read it).
extern T_LongTermAverage CLI_LongTermAverages[CLI_LTA_CHANNELS];
extern T_SPECTRUM* CLI_LongTermAverageSpectra[CLI_LTA_CHANNELS];

// Clears the whole record (no accumulator), value range 1.0, factor 1.0.
void CLI_InitLongTermAverage(T_LongTermAverage* average);

// Restarts a channel's average, allocating an accumulator of `bins` when it has none.
// Channels outside 0..3 are ignored.
void CLI_ResetLongTermAverage(int channel, int32_t bins);

// Frees a channel's accumulator.
void CLI_FreeLongTermAverage(int channel);

// Adds one spectrum (values of the given kind) to the average of channel 0 or 1.
void CLI_AccumulateLongTermAverage(int channel, const float* values, int32_t count, int kind,
                                   const T_ChunkInfo* chunkInfo);

// Turns the average of channel 0 or 1 into its published spectrum, in the channel's unit.
// False when there is nothing to publish (no ring, accumulator or spectrum, or a weight
// below 0.01).
bool CLI_GetLongTermAverageSpectrum(int channel);
