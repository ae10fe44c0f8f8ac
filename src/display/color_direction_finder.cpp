// The colours of the direction finder: hue by azimuth, saturation by elevation and brightness
// by level, for the waterfall's lines and the compass.
#include "display/color_direction_finder.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "config/color_df_settings.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/palettes.h"

namespace {

constexpr int kSineSteps = 32768;                        // per full turn
constexpr double kTenthsToSineIndex = 9.102222222;       // kSineSteps / 3600
const std::array<float, kSineSteps>& SineTable()
{
    static const std::array<float, kSineSteps> table = [] {
        std::array<float, kSineSteps> t{};
        for (int i = 0; i < kSineSteps; ++i) t[i] = static_cast<float>(std::sin(2.0 * M_PI * i / kSineSteps));
        return t;
    }();
    return table;
}

// The sine of an angle in 0.1 degree, from the table.
double SineOfTenths(double tenths)
{
    int64_t index = static_cast<int64_t>(tenths * kTenthsToSineIndex) % kSineSteps;
    if (index < 0) index += kSineSteps;
    return SineTable()[static_cast<size_t>(index)];
}

// The sine of a whole number of 0.1 degrees, as SineOfTenths gives it. The colours ask for
// whole tenths in a narrow span only; a table of those keeps their lookups in a few kilobytes
// instead of spread over the whole sine table.
constexpr int32_t kFirstWholeTenth = -900;
constexpr int32_t kWholeTenths = 8400;  // -90.0 to 749.9 degrees: two turns and the hue offsets

std::array<float, kWholeTenths> MakeWholeTenthsSineTable()
{
    std::array<float, kWholeTenths> t{};
    for (int32_t i = 0; i < kWholeTenths; ++i) t[i] = static_cast<float>(SineOfTenths(i + kFirstWholeTenth));
    return t;
}

// Built apart from its first use so that the lookup stays small enough to be inlined.
inline const std::array<float, kWholeTenths>& WholeTenthsSineTable()
{
    static const std::array<float, kWholeTenths> table = MakeWholeTenthsSineTable();
    return table;
}

inline double SineOfWholeTenths(int32_t tenths)
{
    const int64_t i = static_cast<int64_t>(tenths) - kFirstWholeTenth;
    return i >= 0 && i < kWholeTenths ? WholeTenthsSineTable()[static_cast<size_t>(i)] : SineOfTenths(tenths);
}

bool TwoLoops()
{
    return ColorDFConfig.AntennaSetup == CDF_ANTENNA_TWO_LOOPS;
}

// The brightness value of a level, 0..127.
double Brightness(const T_CDF_ColourScale& scale, double level)
{
    return std::clamp(level * scale.Gain + scale.Offset, 0.0, 127.0);
}

double Saturation(int32_t e)
{
    if (e > 900) e = 1800 - e;
    if (e < 0) e += 3600;
    if (e < 0) e = 0;
    const double extra = ColorDFConfig.ExtraColourSat;
    return std::clamp(extra + (1.0 - extra) * SineOfWholeTenths(e), 0.0, 1.0);
}

int32_t PaletteColour(int32_t a, double sigma, double v)
{
    a %= 3600;  // a doubled two-loop azimuth may lie more than one turn below 0
    if (a < 0) a += 3600;
    const int index = std::clamp(a / 14, 0, 255);
    const T_PaletteEntry& p = SpecDispUserPalettes[0].palPalEntry[index];
    const double grey = (1.0 - sigma) * v;
    auto channel = [&](uint8_t c) { return static_cast<int32_t>(std::min(255.0, c * sigma * v / 127.0 + grey)); };
    return channel(p.peRed) | (channel(p.peGreen) << 8) | (channel(p.peBlue) << 16);
}

int32_t HueWheelColour(int32_t a, double sigma, double v)
{
    int32_t theta = a + 225;
    if (theta < 0) theta += 3600;
    theta = std::max(theta, 0);
    const double u = sigma * SineOfWholeTenths(theta);
    const double w = sigma * SineOfWholeTenths(theta - 900);
    const double root3 = std::sqrt(3.0);
    auto channel = [&](double x) { return static_cast<int32_t>((std::clamp(x, -sigma, sigma) + 1.0) * v); };
    const int32_t blue = channel(2.0 * u);
    const int32_t green = channel(-u - root3 * w);
    const int32_t red = channel(root3 * w - u);
    return red | (green << 8) | (blue << 16);
}

// The first of the strongest bins from `first` up to (not including) `end`. Levels that are not
// numbers never win, unless the first bin's is one. Four lanes keep their own strongest bin
// without branches, which keeps a long range (a zoomed-out waterfall) busy; of equal lanes the
// earlier bin wins.
int32_t StrongestBin(const T_RdfBin* rdf, int32_t first, int32_t end)
{
    const float start = rdf[first].fltLevel;
    if (std::isnan(start)) return first;
    float level[4] = {start, start, start, start};
    int32_t index[4] = {first, first, first, first};
    int32_t b = first + 1;
    for (; b + 3 < end; b += 4) {
        for (int j = 0; j < 4; ++j) {
            const float x = rdf[b + j].fltLevel;
            const bool stronger = x > level[j];
            level[j] = stronger ? x : level[j];
            index[j] = stronger ? b + j : index[j];
        }
    }
    for (; b < end; ++b) {
        const float x = rdf[b].fltLevel;
        if (x > level[0]) level[0] = x, index[0] = b;
    }
    int32_t best = index[0];
    float strongest = level[0];
    for (int j = 1; j < 4; ++j) {
        if (level[j] > strongest || (level[j] == strongest && index[j] < best)) strongest = level[j], best = index[j];
    }
    return best;
}

}  // namespace

T_CDF_ColourScale CDF_PrepareColourScale(const T_DisplayConfig* record)
{
    if (record == nullptr) record = &UConfig.Display[0];
    double lo = 0.0, hi = 0.0;
    SPECDISP_GetAmplitudeRange(0, 0, &lo, &hi, nullptr);
    const T_DisplayChannelConfig& s0 = record->Section[0];
    const double k = std::pow(s0.ColorPalContrast / 127.0, 4.0);
    const double beta = (s0.ColorPalBrightness - 127.0) / 127.0;
    double span = hi - lo;
    if (span == 0.0) span = 1e-10;
    return {127.0 * k / span, (-k * lo / span - (k - 1.0) / 2.0 + (k + 1.0) / 2.0 * beta) * 127.0, record};
}

int32_t CDF_ScaledColour(const T_CDF_ColourScale& scale, double level, int32_t azimuthTenths,
                         int32_t elevationTenths)
{
    const double sigma = Saturation(elevationTenths);
    if (TwoLoops()) azimuthTenths *= 2;
    const double v = Brightness(scale, level);
    return ColorDFConfig.ColourSchemeNr != CDF_COLOURS_HUE_WHEEL ? PaletteColour(azimuthTenths, sigma, v)
                                                                  : HueWheelColour(azimuthTenths, sigma, v);
}

int32_t CDF_AzimuthToColour(const T_DisplayConfig* record, double level, int32_t azimuthTenths,
                            int32_t elevationTenths)
{
    return CDF_ScaledColour(CDF_PrepareColourScale(record), level, azimuthTenths, elevationTenths);
}

bool CDF_PeakColoursForPixels(int display, const T_SPECTRUM* spectrum, const T_DisplayConfig* record,
                              int section, uint8_t* pixels, int32_t count)
{
    if (pixels == nullptr || count < 1 || !IsValidSpectrum(spectrum) || spectrum->iDataType != SPECTRUM_TYPE_RDF) {
        return false;
    }
    T_SPECDISP_FREQ_AXIS axis;
    SPECDISP_InitFreqAxis(display, section, 0, count - 1, spectrum->dblFreqOffset_Hz, spectrum->dblBinWidth_Hz,
                          &axis);
    const T_CDF_ColourScale scale = CDF_PrepareColourScale(record);
    const int32_t bins = std::min(spectrum->iNrOfBins, GetSpectrumMaxBins(spectrum));
    const T_RdfBin* rdf = SpectrumRdfBins(spectrum);
    int32_t previous = -1;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + 4 * i;
        const int32_t bin = SPECDISP_FreqAxisPixelToBin(&axis, i);
        if (bin < 0 || bin >= bins) {
            p[0] = p[1] = p[2] = p[3] = 0;
            previous = -1;
            continue;
        }
        // The strongest bin between the previous pixel's bin and this one.
        const int32_t best = previous >= 0 && previous < bin ? StrongestBin(rdf, previous, bin) : bin;
        previous = bin;
        const int32_t c = CDF_ScaledColour(scale, rdf[best].fltLevel, rdf[best].i16Azimuth, rdf[best].i16Elevation);
        p[0] = static_cast<uint8_t>(c >> 16);
        p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c);
        p[3] = 0;
    }
    return true;
}
