// The long-term average of the analyser channels.
#include "analysis/long_term_average.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/analyser.h"
#include "analysis/analyser_queries.h"
#include "analysis/spectra_from_analyser.h"
#include "config/user_config.h"
#include "dsp/sample_ring.h"
#include "util/memory.h"
#include "util/units.h"

T_LongTermAverage CLI_LongTermAverages[CLI_LTA_CHANNELS];
T_SPECTRUM* CLI_LongTermAverageSpectra[CLI_LTA_CHANNELS];

namespace {

// Only these channels accumulate.
constexpr int kAccumulatingChannels = 2;

// Decay per waterfall line: the average keeps half its weight after the half-life.
constexpr double kHalfLifeScale = 41.5884;

void StartChunkInfo(T_LongTermAverage* average) {
    ChunkInfo_Init(&average->ChunkInfo);
    average->ChunkInfo.SampleValueRange = 1.0;
}

double SumOfSquares(const float* values, int32_t count) {
    double sum = 0.0;
    for (int32_t i = 0; i < count; ++i) sum += static_cast<double>(values[i]) * values[i];
    return sum;
}

// Adds one spectrum to the sums as powers, times the normalisation factor. COMPLEX_HALF counts
// floats, so 1024 values fill 512 bins; COMPLEX_PAIRS counts pairs, so v must hold 2 * count
// floats. An unknown kind adds nothing.
void AddValues(double* bins, const float* v, int32_t count, int kind, double factor) {
    switch (kind) {
        case CLI_LTA_MAGNITUDES:
            for (int32_t i = 0; i < count; ++i) bins[i] += factor * v[i] * v[i];
            break;
        case CLI_LTA_COMPLEX_HALF:
        case CLI_LTA_COMPLEX_PAIRS: {
            const int32_t pairs = kind == CLI_LTA_COMPLEX_HALF ? count / 2 : count;
            for (int32_t i = 0; i < pairs; ++i) {
                const double re = v[2 * i], im = v[2 * i + 1];
                bins[i] += factor * (re * re + im * im);
            }
            break;
        }
        case CLI_LTA_POWERS:
            for (int32_t i = 0; i < count; ++i) bins[i] += factor * v[i];
            break;
        default:
            break;
    }
}

}  // namespace

void CLI_InitLongTermAverage(T_LongTermAverage* average) {
    if (average == nullptr) return;
    // The accumulator pointer is cleared without being freed, so a record that owns one must go
    // through CLI_FreeLongTermAverage first.
    std::memset(static_cast<void*>(average), 0, sizeof *average);
    StartChunkInfo(average);
    average->ReferenceEnergy = 0.0;
    average->NormFactor = 1.0;
}

void CLI_ResetLongTermAverage(int channel, int32_t bins) {
    if (channel < 0 || channel >= CLI_LTA_CHANNELS) return;
    T_LongTermAverage& average = CLI_LongTermAverages[channel];
    // An existing accumulator keeps its size even when bins is larger. To grow it, free it first,
    // as CLI_AccumulateLongTermAverage does.
    if (average.Accumulator == nullptr && bins > 0) {
        bins = std::min(bins, CLI_LTA_MAX_BINS);
        average.Accumulator = static_cast<double*>(
            UTL_NamedMalloc("CliLTAvr", static_cast<int32_t>(bins * sizeof(double))));
        average.Capacity = average.Accumulator != nullptr ? bins : 0;
    }
    if (average.Accumulator != nullptr) std::fill_n(average.Accumulator, average.Capacity, 0.0);
    average.Published = 0;
    average.Weight = 0.0;
    StartChunkInfo(&average);
    average.ReferenceEnergy = 0.0;
    average.NormFactor = 1.0;
}

void CLI_FreeLongTermAverage(int channel) {
    if (channel < 0 || channel >= CLI_LTA_CHANNELS) return;
    T_LongTermAverage& average = CLI_LongTermAverages[channel];
    // Weight and the reference energy stay as they are; CLI_ResetLongTermAverage clears them when
    // the average starts again.
    average.UsedBins = 0;
    UTL_free(average.Accumulator);
    average.Accumulator = nullptr;
    average.Capacity = 0;
}

void CLI_AccumulateLongTermAverage(int channel, const float* values, int32_t count, int kind,
                                   const T_ChunkInfo* chunkInfo) {
    // Done before the range check, so this kind lands in channel 0 whatever channel the caller
    // gave.
    if (kind == CLI_LTA_COMPLEX_HALF) channel = 0;
    count = std::min(count, CLI_LTA_MAX_BINS);
    if (channel < 0 || channel >= kAccumulatingChannels || values == nullptr || count <= 0) return;
    T_LongTermAverage& average = CLI_LongTermAverages[channel];
    // A spectrum longer than the accumulator starts the average afresh, since the reset also
    // clears Weight. A shorter one is added to the first bins of the larger accumulator.
    if (average.Accumulator == nullptr || average.Capacity < count) {
        CLI_FreeLongTermAverage(channel);
        CLI_ResetLongTermAverage(channel, count);
        if (average.Accumulator == nullptr) return;
    }
    count = std::min(count, average.Capacity);

    const T_DisplayConfig& display = UConfig.Display[0];
    double factor = 1.0;
    if ((display.LongTermAvrgOptions & CLI_LTA_NORMALISE) != 0) {
        const double energy = SumOfSquares(values, count);
        // The spectrum that sets the reference gets factor 1; with a reference of 100, a later
        // energy of 400 gives 0.25. The reference is taken anew once the weight has decayed to
        // almost nothing, or while silent spectra have left it at 0.
        if (average.Weight <= 0.001 || !(average.ReferenceEnergy > 0.0)) {
            average.ReferenceEnergy = energy;
        }
        // A silent spectrum has no energy to scale to; dividing by it would leave the sums
        // infinite or NaN for good.
        factor = energy > 0.0 ? average.ReferenceEnergy / energy : 1.0;
    }
    average.NormFactor = factor;
    AddValues(average.Accumulator, values, count, kind, factor);
    average.Weight += 1.0;
    average.UsedBins = count;

    const double halfLife = display.LTAvrgHalfLife;
    const double lineInterval = SPECDISP_GetLineInterval(0);
    if (halfLife > 0.0 && lineInterval > 0.0001) {
        const double decay = std::exp(-lineInterval / (halfLife * kHalfLifeScale));
        // Sums and weight shrink by the same factor, so their quotient stays the same while older
        // spectra count for less against later ones. With a decay of 0.9 the weight goes 0.9, 1.71
        // and on towards 9. The loop covers the whole capacity because bins beyond this count may
        // hold older sums.
        for (int32_t i = 0; i < average.Capacity; ++i) average.Accumulator[i] *= decay;
        average.Weight *= decay;
    }
    if (chunkInfo != nullptr) average.ChunkInfo = *chunkInfo;
    average.Published = 0;
}

bool CLI_GetLongTermAverageSpectrum(int channel) {
    if (channel < 0 || channel >= kAccumulatingChannels) return false;
    T_LongTermAverage& average = CLI_LongTermAverages[channel];
    T_SPECTRUM*& spectrum = CLI_LongTermAverageSpectra[channel];
    T_BigBuf* ring = BigBuffers[channel].load();
    if (ring == nullptr || average.Accumulator == nullptr || !IsValidSpectrum(spectrum))
        return false;

    const int32_t n = std::min(average.UsedBins, average.Capacity);
    if (GetSpectrumMaxBins(spectrum) < n) {
        DeleteSpectrum(&spectrum);
        spectrum = NewSpectrum(SPECTRUM_TYPE_REAL, 0, n);
        if (!IsValidSpectrum(spectrum)) return false;
    }
    T_BigBufStatus status{};
    const double rate = BIGBUF_GetStatus(ring, &status) ? status.OutputSampleRate : 0.0;
    const T_AnalyserChannelConfig& params = UConfig.Analyser[0].Channel[channel];
    // Null values give a zeroed record with its header filled in; the bins are computed below from
    // the double sums. Passing n as the value count keeps iNrOfBins within the accumulator for
    // that loop.
    if (!MakeSpectrumFromFft(&spectrum, SPECSRC_REAL_MAGNITUDES, params.WindowFunc,
                             SPECTRUM_TYPE_REAL, nullptr, nullptr, n, rate, 0.0, params.NrOfSamples,
                             ANALYSER_Get(0).UserDbOffset, 0, channel, ring, &average.ChunkInfo)) {
        return false;
    }
    spectrum->iChannel = channel;
    // Replaces the configured average count that the header got; a weight of 2.6 is stored as 3.
    spectrum->iAvrgCount = static_cast<int32_t>(std::lround(average.Weight));
    average.Published = 1;
    // With so little weight the record keeps its zero bins and the division is skipped.
    if (average.Weight < 0.01) return false;
    float* bins = SpectrumFloats(spectrum);
    for (int32_t i = 0; i < spectrum->iNrOfBins; ++i) {
        // A sum of 50 at weight 4 is a mean power of 12.5. It is converted as a power, so no root
        // is taken here.
        bins[i] = static_cast<float>(
            UTL_ConvertPowerToUnit(average.Accumulator[i] / average.Weight, params.PhysicalUnit));
    }
    return true;
}
