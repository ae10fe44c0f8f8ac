// Waterfall line colours from spectra.
#include "display/spectrum_colours.h"

#include <algorithm>
#include <cmath>

#include "config/user_config.h"
#include "analysis/analyser_queries.h"
#include "display/display_layout.h"
#include "display/palettes.h"
#include "display/color_direction_finder.h"
#include "display/reassigned_cells.h"
#include "util/units.h"

namespace {

constexpr int32_t kMaxValueIndex = 0x3FFFFF;
constexpr float kNoMaximum = -1000000.0f;

// The strongest of the values between the previous pixel's index and the pixel's own index:
// its own value and those up to (not including) the previous index, or including it when
// `includePrevious` is set, stepping by the stride either way. So every bin is read once and
// a pixel shows the strongest bin it covers. Several running maxima keep the loop busy on
// long ranges (a zoomed-out waterfall).
template <typename ValueOf>
float MaxOverRange(int32_t previous, int32_t own, int32_t stride, bool includePrevious,
                   ValueOf value)
{
    float best = std::max(kNoMaximum, value(own));
    if (previous < own) {
        int32_t k = includePrevious ? previous : previous + stride;
        if (stride == 1) {
            float m0 = best, m1 = best, m2 = best, m3 = best;
            for (; k + 3 < own; k += 4) {
                m0 = std::max(m0, value(k));
                m1 = std::max(m1, value(k + 1));
                m2 = std::max(m2, value(k + 2));
                m3 = std::max(m3, value(k + 3));
            }
            best = std::max(std::max(m0, m1), std::max(m2, m3));
        }
        for (; k < own; k += stride) best = std::max(best, value(k));
    } else if (previous > own) {
        const int32_t last = includePrevious ? previous : previous - stride;
        for (int32_t k = own + stride; k <= last; k += stride) best = std::max(best, value(k));
    }
    return best;
}

int32_t ValuesPerBin(const T_SPECTRUM* s)
{
    if (s->iDataType == SPECTRUM_TYPE_COMPLEX) return std::max(2, s->iCompsPerBin);
    return std::max(1, s->iCompsPerBin);
}

void PaintBlue(T_RGBpixel* pixels, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) pixels[i] = T_RGBpixel{255, 0, 0, 0};
}

T_RGBpixel PaletteColour(const T_LogPalette* palette, double scaled)
{
    const int index = static_cast<int>(std::clamp(scaled, 0.0, 255.0));
    const T_PaletteEntry& e = palette->palPalEntry[index];
    return T_RGBpixel{e.peBlue, e.peGreen, e.peRed, static_cast<uint8_t>(index)};
}

int ValidSection(int section)
{
    return (section >= 0 && section < CFG_NUM_DISPLAY_SECTIONS) ? section : 0;
}

int32_t UnitOfSection(int display, int section)
{
    const int channel = section < CFG_NUM_ANALYSER_CHANNELS ? section : 0;
    const int d = display == 1 ? 1 : 0;
    return UConfig.Analyser[d].Channel[SPECDISP_GetFftParamSet(d, channel)].PhysicalUnit;
}

// Walks the pixels of a section: for each pixel inside the spectrum, `colour` gets the
// strongest value of the bins the pixel covers; pixels outside are black and keep the
// previous pixel's palette index.
template <typename ValueOf, typename Colour>
void WalkPixels(int display, const T_SPECTRUM* spectrum, int section, T_RGBpixel* pixels,
                int32_t count, ValueOf value, Colour colour)
{
    T_SPECDISP_FREQ_AXIS axis;
    SPECDISP_InitFreqAxis(display, section, 0, count - 1, spectrum->dblFreqOffset_Hz,
                          spectrum->dblBinWidth_Hz, &axis);
    const int32_t stride = ValuesPerBin(spectrum);
    const int32_t last = std::min<int64_t>(
        static_cast<int64_t>(std::max(0, spectrum->iNrOfBins - 1)) * stride, kMaxValueIndex);
    int32_t previous = -1;
    bool previousOutside = false;
    uint8_t previousIndex = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t bin = SPECDISP_FreqAxisPixelToBin(&axis, i);
        const int64_t index = static_cast<int64_t>(bin) * stride;
        if (bin < 0 || index > last || spectrum->iNrOfBins <= 0) {
            pixels[i] = T_RGBpixel{0, 0, 0, previousIndex};
            previousOutside = true;
            continue;
        }
        const int32_t own = static_cast<int32_t>(index);
        // The first pixel shows its own bin; after pixels outside the spectrum the bins from
        // 0 up are taken in.
        const int32_t from = previousOutside ? 0 : (previous < 0 ? own : previous);
        pixels[i] = colour(MaxOverRange(from, own, stride, previousOutside, value));
        previousIndex = pixels[i].index;
        previous = own;
        previousOutside = false;
    }
}

}  // namespace

bool SPECDISP_RealToPixelColours(int display, const T_SPECTRUM* spectrum,
                                 const T_DisplayConfig* record, double levelOffset, int section,
                                 T_RGBpixel* pixels, int32_t count)
{
    if (spectrum == nullptr || record == nullptr || pixels == nullptr || count < 1) return false;
    section = ValidSection(section);
    double min = 0.0, max = 0.0;
    SPECDISP_GetAmplitudeRange(display, section, &min, &max, nullptr);
    const T_LogPalette* palette = SPECDISP_GetPalette(display, section);
    double factor = 0.0, base = 0.0;
    if (max - min != 0.0) {
        factor = 255.0 / (max - min);
        base = -min * 255.0 / (max - min);
    }
    const double offset = (record->Section[section].VisualAGCMode != 0 ? levelOffset : 0.0) +
                          spectrum->dblScaleOffset;
    const float* values = SpectrumFloats(spectrum);
    WalkPixels(
        display, spectrum, section, pixels, count, [values](int32_t k) { return values[k]; },
        [&](float maximum) { return PaletteColour(palette, (maximum + offset) * factor + base); });
    return true;
}

bool SPECDISP_ComplexToPixelColours(int display, const T_SPECTRUM* spectrum,
                                    const T_DisplayConfig* record, int section,
                                    T_RGBpixel* pixels, int32_t count)
{
    if (spectrum == nullptr || record == nullptr || pixels == nullptr || count < 1) return false;
    section = ValidSection(section);
    const T_LogPalette* palette = SPECDISP_GetPalette(display, section);
    float factor = 0.0f, base = 0.0f;
    SPECDISP_GetPaletteScale(section, &factor, &base);
    const int32_t unit = UnitOfSection(display, section);
    const double offset = spectrum->dblScaleOffset;
    const float* values = SpectrumFloats(spectrum);
    WalkPixels(
        display, spectrum, section, pixels, count,
        [values](int32_t k) { return std::sqrt(values[k] * values[k] + values[k + 1] * values[k + 1]); },
        [&](float maximum) {
            double level = maximum;
            if (unit != UNIT_LINEAR) level = UTL_ConvertAmplitude(level, unit);
            return PaletteColour(palette, (level + offset) * factor + base);
        });
    return true;
}

int SPECDISP_DualToPixelColours(int display, const T_SPECTRUM* spectrumA,
                                const T_SPECTRUM* spectrumB, const T_DisplayConfig* record,
                                double levelOffset, int section, T_RGBpixel* pixels,
                                int32_t count)
{
    if (spectrumA == nullptr || spectrumB == nullptr || record == nullptr || pixels == nullptr ||
        count < 1) {
        return 0;
    }
    const int d = display == 1 ? 1 : 0;
    section = ((section % 6) + 6) % 6;
    double min = 0.0, max = 0.0;
    SPECDISP_GetAmplitudeRange(d, section > 3 ? 0 : section, &min, &max, nullptr);
    const T_LogPalette* palette = &SpecDispUserPalettes[d * CFG_NUM_DISPLAY_SECTIONS];
    const T_DisplayChannelConfig& s0 = record->Section[0];
    const int32_t unit = UnitOfSection(d, section);
    const bool agc = record->Section[section].VisualAGCMode != 0;

    auto levelOf = [&](const T_SPECTRUM* s, int32_t k) {
        const float* v = SpectrumFloats(s);
        if (s->iDataType == SPECTRUM_TYPE_COMPLEX) {
            double m = std::sqrt(v[k] * v[k] + v[k + 1] * v[k + 1]);
            return static_cast<float>(unit != UNIT_LINEAR ? UTL_ConvertAmplitude(m, unit) : m);
        }
        return v[k];
    };
    // Channel B is walked with the same bin indices as channel A, within its own bins.
    const int32_t strideB = ValuesPerBin(spectrumB);
    const int32_t lastB =
        std::min<int64_t>(static_cast<int64_t>(std::max(0, spectrumB->iNrOfBins - 1)) * strideB,
                          kMaxValueIndex);
    const int32_t strideA = ValuesPerBin(spectrumA);
    int32_t previousA = -1;
    T_SPECDISP_FREQ_AXIS axis;
    SPECDISP_InitFreqAxis(d, section, 0, count - 1, spectrumA->dblFreqOffset_Hz,
                          spectrumA->dblBinWidth_Hz, &axis);
    const int32_t lastA =
        std::min<int64_t>(static_cast<int64_t>(std::max(0, spectrumA->iNrOfBins - 1)) * strideA,
                          kMaxValueIndex);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t bin = SPECDISP_FreqAxisPixelToBin(&axis, i);
        const int64_t indexA = static_cast<int64_t>(bin) * strideA;
        if (bin < 0 || indexA > lastA) {
            pixels[i] = T_RGBpixel{0, 0, 0, 0};
            previousA = -1;
            continue;
        }
        const int32_t fromBin = previousA < 0 ? bin : previousA;
        double a = MaxOverRange(fromBin * strideA, static_cast<int32_t>(indexA), strideA, false,
                                [&](int32_t k) { return levelOf(spectrumA, k); });
        const int32_t fromB = std::min(fromBin * strideB, lastB);
        const int32_t toB = std::min(static_cast<int32_t>(bin * strideB), lastB);
        double b = MaxOverRange(fromB, toB, strideB, false,
                                [&](int32_t k) { return levelOf(spectrumB, k); });
        previousA = bin;
        if (agc) {
            a += levelOffset;
            b += levelOffset;
        }
        a += spectrumA->dblScaleOffset;
        b += spectrumA->dblScaleOffset;
        int32_t r = 0, g = 0, bl = 0;
        SPECDISP_DualChannelColour(a, b, min, max, palette, s0.ColorPalBrightness,
                                   s0.ColorPalContrast, s0.ColorPalSaturation, &r, &g, &bl);
        pixels[i] = T_RGBpixel{static_cast<uint8_t>(bl), static_cast<uint8_t>(g),
                               static_cast<uint8_t>(r), 0};
    }
    return 1;
}

bool SPECDISP_SpectrumToPixelColours(int display, const T_SPECTRUM* spectrum,
                                     const T_SPECTRUM* secondChannel,
                                     const T_DisplayConfig* record, double levelOffset,
                                     int section, T_RGBpixel* pixels, int32_t count)
{
    if (pixels == nullptr || count < 1) return false;
    bool ok = false;
    if (spectrum != nullptr && record != nullptr && IsValidSpectrum(spectrum)) {
        const bool dual = (record->DrawingOptions & CFG_DRAW_STEREO_COLOURS) != 0 &&
                          secondChannel != nullptr && IsValidSpectrum(secondChannel);
        switch (spectrum->iDataType) {
            case SPECTRUM_TYPE_REAL:
                ok = (dual && section != CFG_DISPLAY_SECTION_CORRELOGRAM)
                         ? SPECDISP_DualToPixelColours(display, spectrum, secondChannel, record,
                                                       levelOffset, section, pixels, count) != 0
                         : SPECDISP_RealToPixelColours(display, spectrum, record, levelOffset,
                                                       section, pixels, count);
                break;
            case SPECTRUM_TYPE_COMPLEX:
                ok = dual ? SPECDISP_DualToPixelColours(display, spectrum, secondChannel, record,
                                                        levelOffset, section, pixels, count) != 0
                          : SPECDISP_ComplexToPixelColours(display, spectrum, record, section,
                                                           pixels, count);
                break;
            case SPECTRUM_TYPE_RDF:
                ok = CDF_PeakColoursForPixels(display, spectrum, record, section,
                                              reinterpret_cast<uint8_t*>(pixels), count);
                break;
            case SPECTRUM_TYPE_REASSIGNED:
                ok = RASP_DrawCells(section >= 0 && section < CFG_NUM_ANALYSER_CHANNELS ? section : 0,
                                    spectrum, record, section, reinterpret_cast<uint8_t*>(pixels),
                                    count) != 0;
                break;
            default: break;
        }
    }
    if (!ok) PaintBlue(pixels, count);
    return ok;
}
