// The triggered average: one running mean per waterfall line position.
#include "analysis/triggered_average.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/analyser.h"
#include "config/color_df_settings.h"
#include "dsp/cosine_table.h"
#include "dsp/dsp_maths.h"
#include "util/memory.h"
#include "util/units.h"

// Keeps running means as sums and counts, with one buffer per analyser and one row per waterfall
// line position. Accumulating adds a spectrum to its row and divides by the row's count; it also
// allocates the buffer, starting from zeros whenever the layout no longer fits. Scaling shrinks
// sums and counts by the same factor, so the stored means stay put while new lines gain weight: at
// 50 percent a count of 4 becomes 2, and the next line weighs 1/3 instead of 1/5.
void SPECDISP_ScaleTriggeredAverage(int analyser, double percent)
{
    if (analyser < 0 || analyser > 1) return;
    T_TriggeredAverage& t = ANALYSER_Get(analyser).TriggeredAverage;
    if (t.Buffer == nullptr) return;
    const float factor = percent > 0.0 ? static_cast<float>(percent / 100.0) : 0.0f;
    for (int32_t i = 0; i < t.FloatsAllocated; ++i) t.Buffer[i] *= factor;
}

bool SPECDISP_AccumulateTriggeredAverage(int analyser, int32_t line, int32_t lines, const T_SPECTRUM* input,
                                         T_SPECTRUM* output)
{
    if (analyser < 0 || analyser > 1 || !IsValidSpectrum(input) || !IsValidSpectrum(output)) return false;
    const int32_t type = input->iDataType;
    if ((type != SPECTRUM_TYPE_REAL && type != SPECTRUM_TYPE_RDF) || output->iDataType != type) return false;
    const int32_t bins = input->iNrOfBins;
    if (lines <= 0 || line < 0 || bins <= 0 || GetSpectrumMaxBins(output) < bins) return false;
    const int32_t row = line % lines;
    T_TriggeredAverage& t = ANALYSER_Get(analyser).TriggeredAverage;
    // A row is its count followed by three sums per bin, so 1000 bins take 3001 floats. Real
    // spectra use only the first 1000 sums.
    const int32_t perLine = 3 * bins + 1;
    const int64_t needed = static_cast<int64_t>(perLine) * lines;
    const int32_t df = type == SPECTRUM_TYPE_RDF ? 1 : 0;
    // The kind is compared too, since both kinds have equal row lengths but lay out their sums
    // differently. Fewer lines than before still fit and keep the buffer.
    if (t.Buffer == nullptr || needed > t.FloatsAllocated || lines > t.Lines ||
        df != t.DirectionFinding || perLine != t.FloatsPerLine) {
        // The byte size must fit the 32-bit argument of the allocation; the product above is
        // 64-bit so that this test sees its true value.
        if (needed > 0x7FFFFFFF / 4) return false;
        float* buffer = static_cast<float*>(UTL_NamedMalloc("SpAvrg", static_cast<int32_t>(needed * 4)));
        if (buffer == nullptr) return false;
        std::memset(buffer, 0, static_cast<size_t>(needed) * 4);
        UTL_free(t.Buffer);
        t = T_TriggeredAverage{static_cast<int32_t>(needed), lines, 3, perLine, buffer, df, 0};
    }
    // The output keeps its own first 16 header bytes. Input and output may be the same record, as
    // each bin is read before it is written.
    if (input != output) {
        std::memcpy(reinterpret_cast<uint8_t*>(output) + 16, reinterpret_cast<const uint8_t*>(input) + 16,
                    SPECTRUM_HEADER_SIZE - 16);
    }
    float* acc = t.Buffer + static_cast<int64_t>(row) * perLine;
    float& counter = acc[0];
    float* sums = acc + 1;
    counter += 1.0f;
    const float divisor = counter > 0.0f ? counter : 1.0f;
    if (type == SPECTRUM_TYPE_REAL) {
        const float* in = SpectrumFloats(input);
        float* out = SpectrumFloats(output);
        for (int32_t i = 0; i < bins; ++i) {
            sums[i] += in[i];
            out[i] = sums[i] / divisor;
        }
        return true;
    }
    DEC_InitCosTable();
    const bool decibel = UTL_IsDecibelUnit(input->iScaleUnit);
    // Doubled angles make opposite bearings reinforce each other: 10 and 190 degrees become 20 and
    // 380, the same direction. The results are halved again below.
    const double doubling = ColorDFConfig.AntennaSetup == 1 ? 2.0 : 1.0;
    const T_RdfBin* in = SpectrumRdfBins(input);
    T_RdfBin* out = SpectrumRdfBins(output);
    // Angles are in tenths of a degree, 3600 to the turn; a sine is the cosine of the angle less
    // 900.
    auto cosOfTenths = [](double tenths) {
        const int32_t step = static_cast<int32_t>(tenths * DEC_COS_TABLE_SIZE / 3600.0);
        return static_cast<double>(DEC_CosTable[step & DEC_COS_TABLE_MASK]);
    };
    for (int32_t i = 0; i < bins; ++i) {
        double w = in[i].fltLevel;
        if (decibel) w = std::exp(0.05 * w);
        const double az = in[i].i16Azimuth * doubling, el = in[i].i16Elevation * doubling;
        const double cosEl = cosOfTenths(el), sinEl = cosOfTenths(el - 900.0);
        sums[3 * i] += static_cast<float>(w * cosEl * cosOfTenths(az));
        sums[3 * i + 1] += static_cast<float>(w * cosEl * cosOfTenths(az - 900.0));
        sums[3 * i + 2] += static_cast<float>(w * sinEl);
        const double x = sums[3 * i], y = sums[3 * i + 1], z = sums[3 * i + 2];
        // This is the length of the mean vector, so steady bearings keep their level while
        // scattered ones cancel.
        const double v = std::sqrt(x * x + y * y + z * z) / divisor;
        out[i].fltLevel = static_cast<float>(decibel ? (v > 0.0 ? 20.0 * std::log(v) : -200.0) : v);
        const double azimuth = DSP_FastAtan2(static_cast<float>(x), static_cast<float>(y)) * 1800.0 / M_PI / doubling;
        // Negative angles move up by one period, which is 1800 tenths when doubled: -450 becomes
        // 1350.
        out[i].i16Azimuth = static_cast<int16_t>(azimuth < 0 ? azimuth + 3600.0 / doubling : azimuth);
        // Elevation from the vertical part of the mean vector.
        const double elevation = (z > 0.0 && v > 1e-10)
                                     ? std::asin(std::min(1.0, z / divisor / v)) * 1800.0 / M_PI / doubling
                                     : 0.0;
        // In the elevation z is still a sum while v is a mean, hence the extra division. The cap
        // at 1.0 keeps rounding from giving asin a NaN result, and a z of 0 or below gives 0.
        out[i].i16Elevation = static_cast<int16_t>(elevation);
    }
    return true;
}

void SPECDISP_FreeTriggeredAverages()
{
    for (int a = 0; a < ANALYSER_COUNT; ++a) {
        T_TriggeredAverage& t = ANALYSER_Get(a).TriggeredAverage;
        UTL_free(t.Buffer);
        // Clearing the struct drops the freed pointer, so scaling does nothing and the next
        // accumulation allocates afresh.
        t = T_TriggeredAverage{};
    }
}
