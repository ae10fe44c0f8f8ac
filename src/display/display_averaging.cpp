// Peak hold of the display.
#include "display/display_averaging.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "analysis/spectrum_processing.h"
#include "analysis/triggered_average.h"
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

void SPECDISP_FreeAveragingBuffers()
{
    SPECDISP_FreeTriggeredAverages();
    for (auto& pair : PeakHoldSpectra) {
        DeleteSpectrum(&pair[0]);
        DeleteSpectrum(&pair[1]);
    }
    Correlator.FreeBuffers();
}
