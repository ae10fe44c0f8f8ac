// Peak hold and the triggered average of the display.
#include "display/display_averaging.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "config/color_df_settings.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/main_form_display.h"
#include "display/waterfall_state.h"
#include "dsp/cosine_table.h"
#include "dsp/dsp_maths.h"
#include "dsp/cross_correlator.h"
#include "util/memory.h"
#include "util/units.h"

T_SPECTRUM* PeakHoldSpectra[2][2] = {};

namespace {

// A count of samples, FFTs or lines derived from the settings' times and a rate: rounded down,
// and kept within 32 bits (a NaN counts as 0) however long the times or fast the rate.
int32_t CountOf(double x)
{
    if (!(x > 0.0)) return 0;
    return x >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(x);
}

struct T_TriggeredAverage {
    int32_t FloatsAllocated;
    int32_t Lines;
    int32_t Three;
    int32_t FloatsPerLine;
    float* Buffer;  // "SpAvrg"
    int32_t DirectionFinding;
    int32_t Zero;
};
T_TriggeredAverage TriggeredAverages[2];

// Merges x into the peak-hold spectrum p, bin by bin, keeping the stronger.
void MergePeak(T_SPECTRUM* p, const T_SPECTRUM* x, int32_t bins)
{
    if (p == nullptr || p->iDataType != x->iDataType) return;
    float* pv = SpectrumFloats(p);
    const float* xv = SpectrumFloats(x);
    switch (x->iDataType) {
        case SPECTRUM_TYPE_REAL:
            for (int32_t i = 0; i < bins; ++i) pv[i] = std::max(pv[i], xv[i]);
            break;
        case SPECTRUM_TYPE_COMPLEX:
            for (int32_t i = 0; i < bins; ++i) {
                const float* a = &xv[2 * i];
                float* b = &pv[2 * i];
                if (a[0] * a[0] + a[1] * a[1] > b[0] * b[0] + b[1] * b[1]) {
                    b[0] = a[0];
                    b[1] = a[1];
                }
            }
            break;
        case SPECTRUM_TYPE_RDF: {
            T_RdfBin* pb = SpectrumRdfBins(p);
            const T_RdfBin* xb = SpectrumRdfBins(x);
            for (int32_t i = 0; i < bins; ++i) {
                if (xb[i].fltLevel > pb[i].fltLevel) pb[i] = xb[i];
            }
            break;
        }
        case SPECTRUM_TYPE_REASSIGNED:
            for (int32_t i = 0; i < bins; ++i) {
                if (xv[3 * i] > pv[3 * i]) std::memcpy(&pv[3 * i], &xv[3 * i], 3 * sizeof(float));
            }
            break;
        default: break;
    }
}

}  // namespace

void SPECDISP_ResetPeakHold()
{
    for (int i = 0; i < 8; ++i) DisplayUpdateRequests[i] = -1;
}

void SPECDISP_UpdatePeakHold(int channel, const T_SPECTRUM* spectrum)
{
    if (channel < 0 || channel > 1 || !IsValidSpectrum(spectrum)) return;
    const T_DisplayConfig& d = UConfig.Display[0];
    const int32_t window = d.WaterScrollInterval > 0.0
                               ? CountOf(d.PeakInterval / d.WaterScrollInterval)
                               : 20;
    int32_t& counter = DisplayUpdateRequests[channel];
    T_SPECTRUM** hold = PeakHoldSpectra[channel];
    for (T_SPECTRUM*& h : {std::ref(hold[0]), std::ref(hold[1])}) {
        if (h == nullptr) h = NewSpectrum(spectrum->iDataType, spectrum->iCompsPerBin, spectrum->iNrOfBins);
    }
    if (counter < 0) {
        CopySpectrum(spectrum, &hold[0]);
        CopySpectrum(spectrum, &hold[1]);
        counter = 0;
    } else if (counter >= window) {
        std::swap(hold[0], hold[1]);
        CopySpectrum(spectrum, &hold[1]);
        counter = 0;
    }
    ++counter;
    for (T_SPECTRUM* p : {hold[0], hold[1]}) {
        if (p == nullptr) continue;
        MergePeak(p, spectrum, std::min(p->iNrOfBins, spectrum->iNrOfBins));
    }
}

void SPECDISP_ScaleTriggeredAverage(int analyser, double percent)
{
    if (analyser < 0 || analyser > 1) return;
    T_TriggeredAverage& t = TriggeredAverages[analyser];
    if (t.Buffer == nullptr) return;
    const float factor = percent > 0.0 ? static_cast<float>(percent / 100.0) : 0.0f;
    for (int32_t i = 0; i < t.FloatsAllocated; ++i) t.Buffer[i] *= factor;
}

bool SPECDISP_AccumulateTriggeredAverage(int analyser, int32_t line, const T_SPECTRUM* input,
                                         T_SPECTRUM* output)
{
    if (analyser < 0 || analyser > 1 || !IsValidSpectrum(input) || !IsValidSpectrum(output)) return false;
    const int32_t type = input->iDataType;
    if ((type != SPECTRUM_TYPE_REAL && type != SPECTRUM_TYPE_RDF) || output->iDataType != type) return false;
    const QImage* bitmap = MainFormDisplay.WaterfallBitmaps[MainFormDisplay.CurrentWaterfallBitmap & 1];
    if (bitmap == nullptr) bitmap = MainFormDisplay.WaterfallImage;
    const int32_t lines = SPECDISP_GetWaterfallCapacity(bitmap, 0);
    const int32_t bins = input->iNrOfBins;
    if (lines <= 0 || line < 0 || bins <= 0 || GetSpectrumMaxBins(output) < bins) return false;
    const int32_t row = line % lines;
    T_TriggeredAverage& t = TriggeredAverages[analyser];
    const int32_t perLine = 3 * bins + 1;
    const int64_t needed = static_cast<int64_t>(perLine) * lines;
    const int32_t df = type == SPECTRUM_TYPE_RDF ? 1 : 0;
    if (t.Buffer == nullptr || needed > t.FloatsAllocated || lines > t.Lines ||
        df != t.DirectionFinding || perLine != t.FloatsPerLine) {
        if (needed > 0x7FFFFFFF / 4) return false;
        float* buffer = static_cast<float*>(UTL_NamedMalloc("SpAvrg", static_cast<int32_t>(needed * 4)));
        if (buffer == nullptr) return false;
        std::memset(buffer, 0, static_cast<size_t>(needed) * 4);
        UTL_free(t.Buffer);
        t = T_TriggeredAverage{static_cast<int32_t>(needed), lines, 3, perLine, buffer, df, 0};
    }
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
    const double doubling = ColorDFConfig.AntennaSetup == 1 ? 2.0 : 1.0;
    const T_RdfBin* in = SpectrumRdfBins(input);
    T_RdfBin* out = SpectrumRdfBins(output);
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
        const double v = std::sqrt(x * x + y * y + z * z) / divisor;
        out[i].fltLevel = static_cast<float>(decibel ? (v > 0.0 ? 20.0 * std::log(v) : -200.0) : v);
        const double azimuth = DSP_FastAtan2(static_cast<float>(x), static_cast<float>(y)) * 1800.0 / M_PI / doubling;
        out[i].i16Azimuth = static_cast<int16_t>(azimuth < 0 ? azimuth + 3600.0 / doubling : azimuth);
        // Elevation from the vertical part of the mean vector.
        const double elevation = (z > 0.0 && v > 1e-10)
                                     ? std::asin(std::min(1.0, z / divisor / v)) * 1800.0 / M_PI / doubling
                                     : 0.0;
        out[i].i16Elevation = static_cast<int16_t>(elevation);
    }
    return true;
}

void SPECDISP_FreeAveragingBuffers()
{
    for (T_TriggeredAverage& t : TriggeredAverages) {
        UTL_free(t.Buffer);
        t = T_TriggeredAverage{};
    }
    for (auto& pair : PeakHoldSpectra) {
        DeleteSpectrum(&pair[0]);
        DeleteSpectrum(&pair[1]);
    }
    Correlator.FreeBuffers();
}
