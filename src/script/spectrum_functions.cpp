// Spectrum measurements.
#include "script/spectrum_functions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "config/user_config.h"
#include "util/units.h"

namespace {

}  // namespace

double CLI_GetNoiseLevel(int perHz, const T_SPECTRUM* spectrum, int32_t firstBin, int32_t lastBin)
{
    if (!ClampSpectrumBinRange(spectrum, &firstBin, &lastBin)) return 1e300;
    std::vector<double> magnitudes;
    magnitudes.reserve(static_cast<size_t>(lastBin - firstBin + 1));
    for (int32_t bin = firstBin; bin <= lastBin; ++bin) {
        magnitudes.push_back(GetSpectrumBinMagnitude(spectrum, bin));
    }
    // The value at index count / 4 of the ascending order: the lower quartile.
    const auto quartile = magnitudes.begin() + static_cast<std::ptrdiff_t>(magnitudes.size() / 4);
    std::nth_element(magnitudes.begin(), quartile, magnitudes.end());
    double d = spectrum->dblScaleFactor * *quartile;

    const int32_t unit = spectrum->iScaleUnit;
    if (!UTL_IsDecibelUnit(unit)) {
        if (unit == UNIT_LINEAR) {
            const int32_t analyserUnit = UConfig.Analyser[0].Channel[0].PhysicalUnit;
            d = UTL_ConvertAmplitude(d, UTL_IsDecibelUnit(analyserUnit) ? analyserUnit : UNIT_DBFS);
        } else {
            d = d > 0.0 ? 20.0 * std::log10(d) : -200.0;
        }
    }
    d += 3.0;
    if (perHz != 0 && spectrum->dblBinWidth_Hz > 0.0) d -= 10.0 * std::log10(spectrum->dblBinWidth_Hz);
    return d;
}
