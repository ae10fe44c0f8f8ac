// Spectrum records from analyser output, and the correction by a reference spectrum.
#include "analysis/spectra_from_analyser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "analysis/analyser_queries.h"
#include "analysis/direction_finder.h"
#include "config/user_config.h"
#include "util/units.h"

namespace {

// 32-bit words of one bin as the reference correction copies them.
int32_t WordsPerBin(int32_t dataType) {
    // The result also sizes the copy of uncorrected bins in CorrectSpectrumByReference; 0 for an
    // unknown type means that nothing is copied.
    switch (dataType) {
        case SPECTRUM_TYPE_REAL:
            return 1;
        case SPECTRUM_TYPE_COMPLEX:
        case SPECTRUM_TYPE_RDF:
            return 2;
        case SPECTRUM_TYPE_TRIPLES:
        case SPECTRUM_TYPE_REASSIGNED:
            return 3;
        default:
            return 0;
    }
}

bool IsLinearUnit(int32_t unit) {
    return unit >= 1 && unit <= 6;
}

// The codes 8..31 and their like: not linear, bit 3 or bit 4 set.
bool IsDecibelLikeUnit(int32_t unit) {
    // Two bits decide, so 40 (0x28) passes and 32 (0x20) does not.
    return !IsLinearUnit(unit) && (unit & 0x18) != 0;
}

// The reference bin that a source bin maps to, or -1 outside the reference.
int32_t ReferenceBin(double position, int32_t referenceBins) {
    // Rounds to the nearest bin, with an exact half going down: 2.5 becomes 2.9999 and gives 2,
    // while 2.6 gives 3. The range is tested on the double, before the cast, and the negated
    // comparison also turns a NaN position into -1.
    const double r = std::trunc(position + 0.4999);
    if (!(r >= 0.0) || r >= static_cast<double>(referenceBins)) return -1;
    return static_cast<int32_t>(r);
}

void StoreHeader(T_SPECTRUM* s, int32_t bins, int32_t fftSize, double sampleRate, double f0,
                 double vfoFrequency, const T_AnalyserChannelConfig& params, int32_t windowCode,
                 const T_ChunkInfo* chunkInfo, double scaleOffset) {
    // Fills the header fields that do not depend on the record's layout; data type and components
    // per bin are left to the caller. fftSize must not be 0: 48000 Hz over 1024 points gives bins
    // of 46.875 Hz.
    s->iNrOfBins = bins;
    s->iFftSize = fftSize;
    s->dblBinWidth_Hz = sampleRate / fftSize;
    s->dblFreqOffset_Hz = f0;
    s->dblVfoFreq_Hz = vfoFrequency;
    s->iAvrgCount = params.Average;
    s->iWindowFunc = windowCode;
    StoreChunkTimeAndPosition(s, chunkInfo);
    std::memset(s->Reserved56, 0, sizeof s->Reserved56);
    s->iScaleUnit = params.PhysicalUnit;
    s->dblScaleFactor = 1.0;
    s->dblScaleOffset = scaleOffset;
}

}  // namespace

void StoreChunkTimeAndPosition(T_SPECTRUM* s, const T_ChunkInfo* chunkInfo)
{
    // Without chunk info the record keeps the time and position it had, which matters when a
    // record is used again.
    if (s == nullptr || chunkInfo == nullptr) return;
    s->dblUnixTime = static_cast<double>(static_cast<long double>(chunkInfo->UnixTime));
    s->dblLatDeg = chunkInfo->GpsLatitude;
    s->dblLonDeg = chunkInfo->GpsLongitude;
    s->dblMASL = chunkInfo->GpsHeightASL;
    s->dblVel_kmh = chunkInfo->GpsSpeedKmh;
}

bool MakeSpectrumFromFft(T_SPECTRUM** spectrum, int32_t sourceKind, int32_t windowCode,
                         int32_t recordType, const float* values, const float* directionFinderBins,
                         int32_t valueCount, double sampleRate, double vfoFrequency,
                         int32_t fftSize, double scaleOffset, int analyser, int channel,
                         T_BigBuf* ring, const T_ChunkInfo* chunkInfo) {
    // The caller must bring a valid record, which is reused where possible. It may be replaced
    // below, so read *spectrum again after the call, even when it returns false.
    if (spectrum == nullptr || !IsValidSpectrum(*spectrum)) return false;
    if (analyser < 0 || analyser >= CFG_NUM_ANALYSERS || channel < 0 ||
        channel >= CFG_NUM_ANALYSER_CHANNELS) {
        return false;
    }
    const T_AnalyserChannelConfig& params = UConfig.Analyser[analyser].Channel[channel];
    // The lower limit also keeps the bin width's divisor above zero.
    const int32_t length = std::max(fftSize, 4);
    int32_t bins = sourceKind == SPECSRC_READY_VALUES ? length : length / 2;

    // A complex FFT covers the band around its centre frequency.
    double f0 = 0.0;
    if (sourceKind != SPECSRC_READY_VALUES &&
        (params.ComplexFFT == CFG_FFT_COMPLEX_SHIFTED || params.ComplexFFT == CFG_FFT_COMPLEX_IQ)) {
        double centre = ring != nullptr ? BIGBUF_GetFrequencyOffset(ring) : 0.0;
        const T_AnalyserConfig& first = UConfig.Analyser[0];
        // With the anti-alias option on, the centre comes from the first analyser's first channel,
        // whichever analyser and channel this record is for.
        if (first.AntiAlias != 0) centre = first.Channel[0].CenterFrequency;
        // At 48000 Hz and a centre of 10000 Hz, a divisor below 2 covers -14000 to 34000 Hz with
        // all bins. From 2 up, half the bins cover half the width, -2000 to 22000 Hz.
        if (params.RateDivisor < 2) {
            f0 = centre - sampleRate * 0.5;
            bins = length;
        } else {
            f0 = centre - sampleRate * 0.25;
            bins = length / 2;
        }
    }

    const int32_t type = recordType == SPECTRUM_TYPE_UNUSED
                             ? SPECDISP_SpectrumTypeOfPhaseMode(sourceKind)
                             : recordType;
    // Fewer values than the FFT length suggests shorten the record, so the copies below do not
    // read past the input; a negative count gives an empty record.
    bins = std::max(std::min(bins, valueCount), 0);
    if (GetSpectrumMaxBins(*spectrum) < bins || (*spectrum)->iDataType != type) {
        DeleteSpectrum(spectrum);
        *spectrum = NewSpectrum(type, 0, bins);
        if (!IsValidSpectrum(*spectrum)) return false;
    }
    T_SPECTRUM* s = *spectrum;
    // Must be read after a possible replacement and before StoreHeader, which overwrites the count
    // with the configured average. A replaced record thus continues from its own fresh count, not
    // from the old one's.
    const int32_t accumulated = s->iAvrgCount;
    StoreHeader(s, bins, length, sampleRate, f0, vfoFrequency, params, windowCode, chunkInfo,
                scaleOffset);

    if (sourceKind == SPECSRC_DIRECTION_FINDER) {
        if (values == nullptr) return false;
        // A triples record goes on accumulating: its count is the FFTs added so far.
        const bool accumulate = type == SPECTRUM_TYPE_TRIPLES;
        if (accumulate) s->iAvrgCount = accumulated;
        return CDF_ProcessFftOutput(spectrum, accumulate ? CDF_ACCUMULATE_TRIPLES : 0, bins, values,
                                    directionFinderBins, sampleRate, chunkInfo, scaleOffset, f0, &params);
    }
    float* data = SpectrumFloats(s);
    if (sourceKind == SPECSRC_COMPLEX_PAIRS) {
        if (s->iDataType != SPECTRUM_TYPE_COMPLEX || s->iCompsPerBin != 2) return false;
        // For pairs valueCount counts floats, so 1000 values limit the record to 500 bins.
        bins = std::min(bins, valueCount / 2);
        s->iNrOfBins = bins;
        if (values != nullptr) {
            std::copy_n(values, 2 * bins, data);
        } else {
            std::fill_n(data, 2 * bins, 0.0f);
        }
        // The pairs are copied unconverted, so the configured unit that StoreHeader wrote must be
        // replaced.
        s->iScaleUnit = UNIT_LINEAR;
        return true;
    }
    // From here on the record holds one real value per bin, whatever type was asked for.
    s->iDataType = SPECTRUM_TYPE_REAL;
    s->iCompsPerBin = 1;
    s->iNrOfBins = bins;
    // CLI_GetLongTermAverageSpectrum relies on this path: it takes the header and zero bins from
    // here and then writes its own values, already in the channel's unit.
    if (values == nullptr) {
        std::fill_n(data, bins, 0.0f);
        return true;
    }
    std::copy_n(values, bins, data);
    // Ready values are stored as given; other sources hold linear amplitudes and are converted in
    // place.
    if (params.PhysicalUnit != UNIT_LINEAR && sourceKind != SPECSRC_READY_VALUES) {
        UTL_ConvertAmplitudeArray(params.PhysicalUnit, bins, data, data);
    }
    return true;
}

// Divides the source by the reference, or subtracts it in decibels, matching bins by frequency.
// The destination may be the source itself. Bins outside the reference, and pairs of types with no
// rule below, pass through unchanged.
void CorrectSpectrumByReference(const T_SPECTRUM* source, const T_SPECTRUM* reference,
                                T_SPECTRUM* destination) {
    if (!IsValidSpectrum(source) || !IsValidSpectrum(reference) || !IsValidSpectrum(destination)) {
        return;
    }
    const int32_t sourceType = source->iDataType;
    const int32_t words = WordsPerBin(sourceType);
    // Taken before the header copy below, which can change the destination's bin count.
    int32_t n = std::min(
        {destination->iNrOfBins, GetSpectrumMaxBins(source), GetSpectrumMaxBins(destination)});
    // The destination takes the source's bins, which may be wider than its own.
    if (words > 0) {
        n = std::min(n, (destination->iBlockSize - SPECTRUM_BLOCK_OVERHEAD) / (words * 4));
    }
    if (destination != source) {
        // The destination's first 16 bytes stay its own; the rest of the header comes from the
        // source.
        std::memcpy(reinterpret_cast<uint8_t*>(destination) + 16,
                    reinterpret_cast<const uint8_t*>(source) + 16, SPECTRUM_HEADER_SIZE - 16);
        if (destination->iNrOfBins < 0) destination->iNrOfBins = 0;
    }

    // Without two valid bin widths the bins are matched one to one from 0. Otherwise position is
    // the source bin's frequency in reference bins: widths of 2 and 4 Hz with offsets of 100 and 0
    // Hz start at 25 and step by 0.5, so the first three source bins use reference bins 25, 25 and
    // 26.
    double step = 1.0;
    double position = 0.0;
    if (source->dblBinWidth_Hz > 0.0 && reference->dblBinWidth_Hz > 0.0) {
        step = source->dblBinWidth_Hz / reference->dblBinWidth_Hz;
        position =
            (source->dblFreqOffset_Hz - reference->dblFreqOffset_Hz) / reference->dblBinWidth_Hz;
    }
    const bool decibelReference =
        reference->iDataType == SPECTRUM_TYPE_REAL && IsDecibelLikeUnit(reference->iScaleUnit);
    const bool complexReference =
        reference->iDataType == SPECTRUM_TYPE_COMPLEX && IsLinearUnit(reference->iScaleUnit);
    const float* ref = SpectrumFloats(reference);
    const float* in = SpectrumFloats(source);
    float* out = SpectrumFloats(destination);

    for (int32_t i = 0; i < n; ++i) {
        const int32_t r = ReferenceBin(position, reference->iNrOfBins);
        position += step;
        bool corrected = false;
        if (r >= 0 && decibelReference) {
            if (sourceType == SPECTRUM_TYPE_REAL) {
                // Both are taken as decibels: -60 less a reference of -20 gives -40.
                out[i] = static_cast<float>(in[i] - ref[r]);
                corrected = true;
            } else if (sourceType == SPECTRUM_TYPE_COMPLEX) {
                // A reference of 20 dB gives a gain of 0.1. Both components get the same gain,
                // which keeps the phase.
                const double gain = std::pow(10.0, -0.05 * ref[r]);
                out[2 * i] = static_cast<float>(in[2 * i] * gain);
                out[2 * i + 1] = static_cast<float>(in[2 * i + 1] * gain);
                corrected = true;
            }
        } else if (r >= 0 && complexReference) {
            // Just the magnitude of the reference counts, so its phase is not taken out of the
            // source: 3 and 4 give 5 and a factor of 0.2.
            const double m =
                std::hypot(static_cast<double>(ref[2 * r]), static_cast<double>(ref[2 * r + 1]));
            const double factor = m > 0.0 ? 1.0 / m : std::numeric_limits<double>::infinity();
            if (sourceType == SPECTRUM_TYPE_REAL) {
                out[i] = static_cast<float>(in[i] * factor);
                corrected = true;
            } else if (sourceType == SPECTRUM_TYPE_COMPLEX) {
                out[2 * i] = static_cast<float>(in[2 * i] * factor);
                out[2 * i + 1] = static_cast<float>(in[2 * i + 1] * factor);
                corrected = true;
            }
        }
        // Copies the bins that had no correction, so that the destination does not keep old data
        // there. In place they already hold the right values.
        if (!corrected && words > 0 && destination != source) {
            std::memmove(out + i * words, in + i * words,
                         static_cast<size_t>(words) * sizeof(float));
        }
    }
}
