// Spectrum measurements.
#include "script/spectrum_functions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "config/user_config.h"
#include "util/units.h"

namespace {

// The analyser's amplitude unit, in which linear results are delivered.
int32_t AnalyserUnit()
{
    return UConfig.Analyser[0].Channel[0].PhysicalUnit;
}

bool UsesRawValues(const T_SPECTRUM* spectrum)
{
    return spectrum->iDataType == SPECTRUM_TYPE_REAL || spectrum->iDataType == SPECTRUM_TYPE_RDF;
}

// The raw value of real and direction-finding bins (the level), the magnitude of others.
double BinValue(const T_SPECTRUM* spectrum, int32_t bin)
{
    if (spectrum->iDataType == SPECTRUM_TYPE_REAL) return SpectrumFloats(spectrum)[bin];
    if (spectrum->iDataType == SPECTRUM_TYPE_RDF) return SpectrumRdfBins(spectrum)[bin].fltLevel;
    return GetSpectrumBinMagnitude(spectrum, bin);
}

// The factor c of the decibel rule: a bin of v dB has the power 10^(c v).
double DecibelFactor(const T_SPECTRUM* spectrum)
{
    return spectrum->dblScaleFactor != 0.0 ? spectrum->dblScaleFactor * 0.1 : 0.001;
}

double DecibelPower(double c, double v)
{
    return std::exp(std::log(10.0) * c * v);
}

bool BinsInOrder(int32_t first, int32_t last)
{
    return first >= 0 && last <= CLI_MAX_RANGE_BIN && first <= last;
}

double ToDecibels(double v)
{
    return v > 0.0 ? 20.0 * std::log10(v) : -200.0;
}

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

const float CLI_SinadWeighting1[] = {
    60, -55.7f, 100, -42.5f, 200, -25.1f, 300, -16.3f, 400, -11.2f, 500, -7.7f, 600, -5.0f,
    700, -2.3f, 800, -1.3f, 900, -0.3f, 1000, 0.0f, 1200, -0.4f, 1300, -0.7f, 1500, -1.2f,
    1800, -1.3f, 2000, -1.1f, 2500, -1.1f, 2800, -2.0f, 3000, -3.0f, 3300, -5.1f, 3500, -7.1f,
    4000, -14.6f, 4500, -22.3f, 5000, -28.7f, -1, 0};
const float CLI_SinadWeighting2[] = {
    16.66f, -85.0f, 50, -63.0f, 100, -41.0f, 200, -21.0f, 300, -10.6f, 400, -6.3f, 500, -3.6f,
    600, -2.0f, 700, -0.9f, 800, 0.0f, 900, 0.6f, 1000, 1.0f, 1200, 0.0f, 1400, -0.9f,
    1600, -1.7f, 1800, -2.4f, 2000, -3.0f, 2500, -4.2f, 3000, -5.6f, 3500, -8.5f, 4000, -15.0f,
    4500, -25.0f, 5000, -36.0f, 6000, -43.0f, -1, 0};

double CLI_GetAverageLevel(int perHz, const T_SPECTRUM* spectrum, int32_t firstBin, int32_t lastBin)
{
    if (!ClampSpectrumBinRange(spectrum, &firstBin, &lastBin)) return 1e300;
    const int32_t n = lastBin - firstBin + 1;
    const double width = spectrum->dblBinWidth_Hz;
    if (UTL_IsDecibelUnit(spectrum->iScaleUnit)) {
        const double c = DecibelFactor(spectrum);
        double sum = 0.0;
        for (int32_t bin = firstBin; bin <= lastBin; ++bin) sum += DecibelPower(c, BinValue(spectrum, bin));
        double level = 10.0 * std::log10(sum / n);
        if (perHz != 0 && width > 0.0) level -= 10.0 * std::log10(width);
        return level;
    }
    double sum = 0.0;
    for (int32_t bin = firstBin; bin <= lastBin; ++bin) sum += GetSpectrumBinPower(spectrum, bin);
    double mean = sum / n;
    // Per hertz as the decibel branch does it: the power over the bin width.
    if (perHz != 0 && width > 0.0) mean /= width;
    return UTL_ConvertPowerToUnit(mean, AnalyserUnit());
}

double CLI_GetEffectiveValue(const T_SPECTRUM* spectrum, int32_t firstBin, int32_t lastBin)
{
    if (!BinsInOrder(firstBin, lastBin) || !ClampSpectrumBinRange(spectrum, &firstBin, &lastBin)) return 1e300;
    const int32_t unit = spectrum->iScaleUnit;
    const double f = spectrum->dblScaleFactor;
    double value = 0.0;
    if (UTL_IsDecibelUnit(unit)) {
        const double c = DecibelFactor(spectrum);
        for (int32_t bin = firstBin; bin <= lastBin; ++bin) value += DecibelPower(c, BinValue(spectrum, bin));
        value = std::sqrt(value);
    } else if (unit >= UNIT_LINEAR && unit <= UNIT_VOLT) {
        for (int32_t bin = firstBin; bin <= lastBin; ++bin) {
            const double v = f * BinValue(spectrum, bin);
            value += v * v;
        }
        value = std::sqrt(value);
        if (unit == UNIT_PERCENT) value *= 0.01;
    } else if (unit == UNIT_WATT || unit == UNIT_NORM_POWER) {
        for (int32_t bin = firstBin; bin <= lastBin; ++bin) value += BinValue(spectrum, bin);
        value = std::sqrt(f * value * AdcInputImpedance);
    } else {
        return 1e300;
    }
    if (spectrum->iWindowFunc == 1) value *= 0.83864475008386454223;
    else if (spectrum->iWindowFunc == 2) value *= 0.81819669448535431054;
    return value;
}

double CLI_GetStdDeviation(const T_SPECTRUM* spectrum, int32_t firstBin, int32_t lastBin)
{
    if (!BinsInOrder(firstBin, lastBin) || !ClampSpectrumBinRange(spectrum, &firstBin, &lastBin)) return 1e300;
    const int32_t n = lastBin - firstBin + 1;
    double sum = 0.0;
    for (int32_t bin = firstBin; bin <= lastBin; ++bin) sum += BinValue(spectrum, bin);
    const double mean = sum / n;
    double squares = 0.0;
    for (int32_t bin = firstBin; bin <= lastBin; ++bin) {
        const double d = BinValue(spectrum, bin) - mean;
        squares += d * d;
    }
    return std::sqrt(squares / n);
}

int32_t CLI_FindSpectrumPeak(const T_SPECTRUM* spectrum, int32_t firstBin, int32_t lastBin,
                             double* amplitude, double* frequency)
{
    if (amplitude != nullptr) *amplitude = 0.0;
    if (frequency != nullptr) *frequency = 0.0;
    if (!IsValidSpectrum(spectrum) || spectrum->iNrOfBins < 1) return 0;
    const int32_t bins = spectrum->iNrOfBins;
    firstBin = std::clamp(firstBin, 0, bins - 1);
    lastBin = std::clamp(lastBin, firstBin, bins - 1);
    int32_t k = firstBin;
    double peak = BinValue(spectrum, k);
    for (int32_t bin = firstBin + 1; bin <= lastBin; ++bin) {
        const double v = BinValue(spectrum, bin);
        if (v > peak) {
            peak = v;
            k = bin;
        }
    }
    const double L = k - 1 >= firstBin ? BinValue(spectrum, k - 1) : peak;
    const double R = k + 1 <= lastBin ? BinValue(spectrum, k + 1) : peak;
    const double width = spectrum->dblBinWidth_Hz;
    double a, b, fa, fb;
    if (!(R > L)) {
        a = L;
        b = peak;
        fa = (k - 1) * width;
        fb = k * width;
    } else {
        a = peak;
        b = R;
        fa = k * width;
        fb = (k + 1) * width;
    }
    const int32_t unit = spectrum->iScaleUnit;
    const bool decibels = UTL_IsDecibelUnit(unit);
    if (!decibels) {
        a = ToDecibels(a);
        b = ToDecibels(b);
    }
    double f = (fa + fb) / 2.0 + (b - a) * (fb - fa) / 11.8;
    double ampl = (b - a) * (b - a) / 23.6 + (a + b) / 2.0 + 1.475;
    if (b - a > 8.85) {
        f = fb;
        ampl = b;
    } else if (a - b > 8.85) {
        f = fa;
        ampl = a;
    }
    if (!decibels) {
        ampl = std::pow(10.0, 0.05 * ampl);
        const int32_t wanted = AnalyserUnit();
        if (wanted != unit) {
            if (unit == UNIT_LINEAR) ampl = UTL_ConvertAmplitude(ampl, wanted);
            else if (unit == UNIT_NORM_POWER) ampl = UTL_ConvertPowerToUnit(ampl, wanted);
        }
    }
    if (amplitude != nullptr) *amplitude = ampl;
    if (frequency != nullptr) *frequency = spectrum->dblFreqOffset_Hz + f;
    return k;
}

int32_t CLI_FindRdfPeak(const T_SPECTRUM* spectrum, int32_t firstBin, int32_t lastBin,
                        double* azimuth, double* elevation)
{
    if (azimuth != nullptr) *azimuth = 0.0;
    if (elevation != nullptr) *elevation = 0.0;
    if (!IsValidSpectrum(spectrum) || spectrum->iDataType != SPECTRUM_TYPE_RDF) return -1;
    if (!ClampSpectrumBinRange(spectrum, &firstBin, &lastBin)) return -1;
    const T_RdfBin* bins = SpectrumRdfBins(spectrum);
    int32_t k = firstBin;
    for (int32_t bin = firstBin + 1; bin <= lastBin; ++bin) {
        if (bins[bin].fltLevel > bins[k].fltLevel) k = bin;
    }
    if (azimuth != nullptr) *azimuth = bins[k].i16Azimuth * 0.1;
    if (elevation != nullptr) *elevation = bins[k].i16Elevation * 0.1;
    return k;
}

double CLI_InterpolateTable(const float* table, double x)
{
    if (table == nullptr) return 0.0;
    if (table[0] < 0.0f || table[2] < 0.0f) return table[1];  // empty, or one point
    int i = 0;
    while (x > table[2 * i + 2] && table[2 * i + 4] >= 0.0f) ++i;
    const double x0 = table[2 * i], y0 = table[2 * i + 1];
    const double x1 = table[2 * i + 2], y1 = table[2 * i + 3];
    if (x1 == x0) return y1;
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

double CLI_GetSinad(const T_SPECTRUM* spectrum, double testFrequency, double bandwidth, int weighting)
{
    if (!IsValidSpectrum(spectrum) || spectrum->dblBinWidth_Hz <= 0.0) return 1e300;
    const double width = spectrum->dblBinWidth_Hz;
    auto binOf = [&](double f) { return static_cast<int32_t>((f - spectrum->dblFreqOffset_Hz) / width + 0.5); };
    const int32_t kt = binOf(testFrequency);
    const int32_t w = std::max(4, static_cast<int32_t>(bandwidth / width + 0.5));
    const int32_t h = w / 2;
    const float* table = weighting == 1 ? CLI_SinadWeighting1 : weighting == 2 ? CLI_SinadWeighting2 : nullptr;
    const int32_t first = binOf(50.0);
    const int32_t last = table != nullptr ? binOf(5000.0) : spectrum->iNrOfBins - 1;
    if (!BinsInOrder(first, last)) return 1e300;
    const int32_t unit = spectrum->iScaleUnit;
    const bool decibels = UTL_IsDecibelUnit(unit);
    if (!decibels && (unit < UNIT_LINEAR || unit > UNIT_VOLT)) return 1e300;
    const double c = DecibelFactor(spectrum);
    double total = 0.0, noise = 0.0;
    for (int32_t bin = first; bin <= std::min(last, spectrum->iNrOfBins - 1); ++bin) {
        const double f = bin * width + spectrum->dblFreqOffset_Hz;
        const double weight = table != nullptr ? CLI_InterpolateTable(table, f) : 0.0;
        double p;
        if (decibels) {
            p = DecibelPower(c, BinValue(spectrum, bin) + weight);
        } else {
            const double v = UsesRawValues(spectrum) ? spectrum->dblScaleFactor * BinValue(spectrum, bin)
                                                     : GetSpectrumBinMagnitude(spectrum, bin);
            p = v * v;
            if (table != nullptr) p *= std::pow(10.0, weight / 10.0);
        }
        total += p;
        if (bin < kt - h || bin > kt + h) noise += p;
    }
    if (!(noise > 0.0)) return -200.0;
    if (!(total > 0.0)) return 0.0;
    return 10.0 * std::log10(total / noise);
}
