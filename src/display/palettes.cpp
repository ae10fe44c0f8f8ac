// Palette store, contrast and brightness, two-channel colours and the colour legend.
#include "display/palettes.h"

#include <QImage>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "config/user_config.h"
#include "analysis/analyser_queries.h"
#include "display/display_layout.h"
#include "display/color_direction_finder.h"
#include "instruments/graph_renderer.h"
#include "instruments/plot_scale.h"
#include "util/units.h"
#include "util/colour_conversion.h"

// Holds the colour palettes in two stages and draws with them. The user palettes are the source;
// SPECDISP_ApplyContrastBrightness turns the section's contrast and brightness into a gain and a
// shift and writes the remapped copy into the effective palettes, which SPECDISP_GetPalette hands
// out. The effective copies do not follow by themselves, so that call has to come after a change
// to a user palette or to its settings. Two-channel colours take another path: they pick a hue
// from the palette and apply contrast and brightness to each colour as it is computed. The legend
// joins both paths with an amplitude scale below.
T_LogPalette SpecDispUserPalettes[CFG_NUM_DISPLAYS * CFG_NUM_DISPLAY_SECTIONS];
// Derived data: SPECDISP_ApplyContrastBrightness overwrites a whole slot, so edits made directly
// here are lost.
T_LogPalette SpecDispEffectivePalettes[CFG_NUM_DISPLAYS][SPECDISP_EFFECTIVE_SLOTS];

namespace {

// Contrast, brightness and saturation are slider positions 0..255: values beyond (a script or
// an older file) are taken as the nearest end, so that the gains computed from them stay
// within 32 bits.
int32_t PaletteControl(int32_t value)
{
    return std::clamp(value, 0, 255);
}

struct T_PaletteKey {
    int index;
    uint8_t red, green, blue;
};

// Black through blue, purple and red to orange, yellow and white; straight lines between.
constexpr T_PaletteKey kDefaultKeys[] = {
    {0, 0, 0, 3},       {64, 0, 0, 253},    {96, 180, 0, 108},   {128, 255, 20, 0},
    {160, 254, 135, 0}, {192, 255, 250, 0}, {224, 254, 255, 129}, {255, 255, 255, 255}};

// Adding den / 2 rounds a rising step to nearest: from 20 to 135 at 16 of 32 gives 20 + (1840 +
// 16) / 32 = 78. The result equals a exactly when num is 0; den must not be 0.
uint8_t Lerp(uint8_t a, uint8_t b, int num, int den)
{
    return static_cast<uint8_t>(a + ((static_cast<int>(b) - a) * num + den / 2) / den);
}

int32_t Clamp255(int32_t v)
{
    return std::clamp(v, 0, 255);
}

}  // namespace

void SPECDISP_GetDefaultPalette(T_LogPalette* palette)
{
    GRAF_InitPalette(palette);
    for (size_t k = 0; k + 1 < std::size(kDefaultKeys); ++k) {
        const T_PaletteKey& a = kDefaultKeys[k];
        const T_PaletteKey& b = kDefaultKeys[k + 1];
        const int span = b.index - a.index;
        // Both ends are included. An inner key is written again by the next segment with num 0,
        // which gives exactly the key's colour, and the last segment needs its end to fill entry
        // 255.
        for (int i = a.index; i <= b.index; ++i) {
            T_PaletteEntry& e = palette->palPalEntry[i];
            e.peRed = Lerp(a.red, b.red, i - a.index, span);
            e.peGreen = Lerp(a.green, b.green, i - a.index, span);
            e.peBlue = Lerp(a.blue, b.blue, i - a.index, span);
            e.peFlags = 0;
        }
    }
}

void SPECDISP_InitPalette(int p)
{
    if (p < 0 || p >= CFG_NUM_DISPLAYS * CFG_NUM_DISPLAY_SECTIONS) return;
    SPECDISP_GetDefaultPalette(&SpecDispUserPalettes[p]);
}

T_LogPalette* SPECDISP_GetPalette(int display, int slot)
{
    // Without individual contrast, slot 1 shares the palette of slot 0.
    if (display >= 0 && display < CFG_NUM_DISPLAYS && slot == 1 &&
        UConfig.Display[display].ChnIndividualContrast == 0) {
        slot = 0;
    }
    if (display < 0 || display >= CFG_NUM_DISPLAYS || slot < 0 || slot >= SPECDISP_EFFECTIVE_SLOTS) {
        // A bad display or slot still yields a valid pointer, to this one shared slot, so callers
        // need no null check; writing through it changes that slot for its other users.
        return &SpecDispEffectivePalettes[1][2];
    }
    return &SpecDispEffectivePalettes[display][slot];
}

int SPECDISP_GetPaletteIndex(int display, int section)
{
    if (display < 0 || display > 2) display = 0;
    if (section < 0 || section >= CFG_NUM_DISPLAY_SECTIONS) section = 0;
    const int d = display < CFG_NUM_DISPLAYS ? display : 0;
    // Sections 0..3 share palette 0 unless individual contrast is on; sections above 3 keep their
    // own in either case.
    return (UConfig.Display[d].ChnIndividualContrast != 0 || section > 3) ? section : 0;
}

void SPECDISP_ContrastBrightnessGain(int32_t contrast, int32_t brightness, int32_t* gain,
                                     int32_t* shift)
{
    contrast = PaletteControl(contrast);
    brightness = PaletteControl(brightness);
    const int32_t square = (contrast + 8) * (contrast + 8);
    // The gain is in 256ths, so 256 leaves the spread of the palette unchanged. Contrast 0 gives
    // 64 / 32 = 2, almost a single colour; 83 gives 8281 / 32 = 258, about neutral; 255 gives
    // 2161.
    const int32_t g = square < 64 ? 2 : square / 32;
    if (gain != nullptr) *gain = g;
    // The second term keeps the middle of the palette in place: with gain 258 and brightness 128
    // the shift is -1, and entry 128 maps to 129 - 1 = 128. The first term grows with the gain so
    // that the slider can still push the whole palette to its ends: brightness 0 at the same gain
    // gives -257, which sends even entry 255 to index 0.
    if (shift != nullptr) *shift = (brightness - 128) * (g + 255) / 256 - (g - 256) / 2;
}

void SPECDISP_ApplyContrastBrightness(int display, int section)
{
    if (display < 0 || display >= CFG_NUM_DISPLAYS) return;
    if (section < 0 || section >= CFG_NUM_DISPLAY_SECTIONS) section = 0;
    const int slot = SPECDISP_GetPaletteIndex(display, section);
    T_LogPalette* target = SPECDISP_GetPalette(display, slot);
    const int slotSection = std::clamp(slot, 0, CFG_NUM_DISPLAY_SECTIONS - 1);
    const T_LogPalette& user = SpecDispUserPalettes[display * CFG_NUM_DISPLAY_SECTIONS + slotSection];
    // These defaults are the identity, so for the direction finder the user palette is copied
    // unscaled.
    int32_t gain = 256, shift = 0;
    const bool directionFinding =
        section < CFG_NUM_ANALYSER_CHANNELS &&
        UConfig.Analyser[display].Channel[section].NeedPhaseInfo == CFG_OUTPUT_DIRECTION_FINDER;
    if (!directionFinding) {
        const T_DisplayChannelConfig& s = UConfig.Display[display].Section[slotSection];
        SPECDISP_ContrastBrightnessGain(s.ColorPalContrast, s.ColorPalBrightness, &gain, &shift);
    }
    SPECDISP_ScalePalette(user, gain, shift, target);
}

void SPECDISP_ScalePalette(const T_LogPalette& user, int32_t gain, int32_t shift, T_LogPalette* target)
{
    // Built in a local copy so that target may be the same palette as user; written in place,
    // later entries would read colours already replaced.
    T_LogPalette result = user;
    result.palVersion = GRAF_PALETTE_VERSION;
    result.palNumEntries = GRAF_PALETTE_ENTRIES;
    for (int i = 0; i < GRAF_PALETTE_ENTRIES; ++i) {
        // Indices past either end take the end colour. With gain 512 and shift -128, entry 64
        // takes colour 0, entry 128 keeps 128, and entry 192 gets 256, clamped to 255.
        result.palPalEntry[i] = user.palPalEntry[Clamp255(shift + gain * i / 256)];
    }
    *target = result;
}

void SPECDISP_GetPaletteScale(int section, float* factor, float* base)
{
    double min = 0.0, max = 0.0;
    SPECDISP_GetAmplitudeRange(0, section, &min, &max, nullptr);
    float f = 0.0f, b = 0.0f;
    // The pair maps an amplitude v to the index v * factor + base, min to 0 and max to 255: for
    // -100..0 they are 2.55 and 255. An empty range gives 0 for both instead of a division by
    // zero.
    if (max - min != 0.0) {
        f = static_cast<float>(255.0 / (max - min));
        b = static_cast<float>(-min * 255.0 / (max - min));
    }
    if (factor != nullptr) *factor = f;
    if (base != nullptr) *base = b;
}

void SPECDISP_DualChannelColour(double a, double b, double min, double max,
                                const T_LogPalette* palette, int32_t brightness,
                                int32_t contrast, int32_t saturation, int32_t* red,
                                int32_t* green, int32_t* blue)
{
    double na = 0.0, nb = 0.0;
    if (max > min) {
        na = (a - min) / (max - min);
        nb = (b - min) / (max - min);
    }
    const double mean = (na + nb) / 2.0;
    brightness = PaletteControl(brightness);
    contrast = PaletteControl(contrast);
    saturation = PaletteControl(saturation);
    // Index 127 is the balanced hue, used for equal channels and also when the mean is not
    // positive, where the ratio below could not be formed.
    int index = 127;
    if (mean > 0.0) {
        const int32_t gain = (saturation + 15) * (saturation + 15) / 256;
        // The difference is taken relative to the mean, so hue depends on balance and not on
        // loudness. For 0.6 and 0.4 with saturation 113 the gain is 64, the ratio 0.4 * 64 = 25.6
        // and the index 152. Saturation 0 gives gain 225 / 256 = 0, so the hue stays at 127.
        const double ratio = std::clamp((na - nb) / mean * gain, -127.0, 127.0);
        index = static_cast<int>(ratio + 127.0);
    }
    T_PaletteEntry hue{128, 128, 128, 0};
    if (palette != nullptr) hue = palette->palPalEntry[std::clamp(index, 0, 255)];
    // Same slider curve as SPECDISP_ContrastBrightnessGain, but applied to a mean where 1.0 counts
    // as 256 steps.
    const int32_t gc = std::clamp((contrast + 8) * (contrast + 8) / 32, 2, 32767);
    const int32_t tb =
        std::clamp((brightness - 128) * (gc + 255) / 256 - (gc - 256) / 2, -32767, 32767);
    // The outer limits keep the double within int32_t before the cast.
    const int32_t v = Clamp255(static_cast<int32_t>(std::clamp(gc * mean + tb, -1e6, 1e6)));
    // A hue component of 128 passes v through unchanged; larger ones brighten it and stop at 255.
    if (red != nullptr) *red = Clamp255(hue.peRed * v / 128);
    if (green != nullptr) *green = Clamp255(hue.peGreen * v / 128);
    if (blue != nullptr) *blue = Clamp255(hue.peBlue * v / 128);
}

void SPECDISP_DrawPaletteStrip(int display, int section, const T_LogPalette* palette,
                               int phaseMode, int32_t drawingOptions, int32_t brightness,
                               int32_t contrast, int32_t saturation, QImage* target,
                               const QRect* rect)
{
    if (target == nullptr || target->isNull()) return;
    const QRect area = rect != nullptr ? *rect : target->rect();
    const int width = area.width(), height = area.height();
    if (width < 1 || height < 1) return;
    double min = 0.0, max = 0.0;
    SPECDISP_GetAmplitudeRange(display, section, &min, &max, nullptr);
    const T_DisplayConfig* record = &UConfig.Display[display == 1 ? 1 : 0];
    // Pixels are written as QRgb, which needs this 32-bit format; the painter then converts to the
    // target's format and clips what lies outside it.
    QImage strip(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(strip.scanLine(y));
        const double t = height > 1 ? static_cast<double>(y) / (height - 1) : 0.0;
        for (int x = 0; x < width; ++x) {
            if (phaseMode == CFG_OUTPUT_DIRECTION_FINDER) {
                // Level rises to the right, and the angle runs from 0 at the top to just below
                // 3600 at the bottom.
                const double level = min + x * (max - min) / width;
                row[x] = UTL_ColorRefToQRgb(CDF_AzimuthToColour(record, level, y * 3600 / height, 0));
            } else if ((drawingOptions & CFG_DRAW_STEREO_COLOURS) != 0) {
                const double u = static_cast<double>(x) / width * 99.0;
                int32_t r = 0, g = 0, b = 0;
                // The two amplitudes add up to the same sum along a column, so only the hue
                // changes from top (all b) to bottom (all a). Halfway across, u is 49.5: the top
                // row has 1 and 50.5, the bottom row 50.5 and 1, both with mean 0.25 after
                // scaling.
                SPECDISP_DualChannelColour(u * t + 1.0, u * (1.0 - t) + 1.0, 1.0, 100.0, palette,
                                           brightness, contrast, saturation, &r, &g, &b);
                row[x] = qRgb(r, g, b);
            } else {
                const int index = std::min(255, x * 255 / width);
                const T_PaletteEntry e =
                    palette != nullptr ? palette->palPalEntry[index] : T_PaletteEntry{};
                row[x] = qRgb(e.peRed, e.peGreen, e.peBlue);
            }
        }
    }
    QPainter painter(target);
    painter.drawImage(area.topLeft(), strip);
}

void SPECDISP_DrawColourScale(int display, int section, int /*phaseMode*/, QImage* target,
                              const QRect* rect)
{
    if (target == nullptr || target->width() < 21) return;
    double min = 0.0, max = 0.0;
    int32_t unit = 0;
    SPECDISP_GetAmplitudeRange(display, section, &min, &max, &unit);
    // An empty amplitude range has no scale to draw.
    if (max == min) return;
    const QRect area = rect != nullptr ? *rect : target->rect();
    T_PlotScale scale;
    PLOT_InitScale(&scale, PLOT_SCALE_BOTTOM_UPPER, area.left(), area.top(),
                   area.left() + area.width(), area.top() + area.height(), "Arial", 8, min, max);
    std::snprintf(scale.szCaption, sizeof scale.szCaption, "%s", UTL_UnitName(unit, 1));
    // The renderer draws on a bitmap with its own canvas state: black on white. The image is
    // moved in and back out, so no pixels are copied.
    TBitmap canvas;
    // From here until the move back, target no longer holds the picture, so an early return in
    // between would lose it.
    canvas.Image = std::move(*target);
    canvas.Pen.Color = 0x000000;
    canvas.Font.Color = 0x000000;
    canvas.BrushColor = 0xFFFFFF;
    PLOT_DrawScale(&canvas, &scale, true, nullptr);
    *target = std::move(canvas.Image);
}

void SPECDISP_DrawColourLegend(QImage* image, int display, int section)
{
    if (image == nullptr || image->isNull()) return;
    if (display < 0 || display >= CFG_NUM_DISPLAYS) display = 0;
    if (section < 0 || section >= CFG_NUM_DISPLAY_SECTIONS) section = 0;
    const int w = image->width(), h = image->height();
    const T_DisplayConfig& d = UConfig.Display[display];
    const bool dual = (d.DrawingOptions & CFG_DRAW_STEREO_COLOURS) != 0;
    const T_LogPalette* palette =
        dual ? &SpecDispUserPalettes[display * CFG_NUM_DISPLAY_SECTIONS]
             : SPECDISP_GetPalette(display, SPECDISP_GetPaletteIndex(display, section));
    const T_DisplayChannelConfig& s = d.Section[section];
    const int phaseMode = SPECDISP_GetPhaseMode(display, section < 4 ? section : 0);
    // The bottom 23 rows belong to the scale: a height of 60 leaves 37 for the strip. At 23 rows
    // or fewer the strip is empty and is skipped.
    const QRect stripRect(0, 0, w, std::max(0, h - 23));
    SPECDISP_DrawPaletteStrip(display, section, palette, phaseMode, d.DrawingOptions,
                              s.ColorPalBrightness, s.ColorPalContrast, s.ColorPalSaturation, image,
                              &stripRect);
    const QRect scaleRect(0, std::max(0, h - 23), w, std::min(h, 23));
    SPECDISP_DrawColourScale(display, section, phaseMode, image, &scaleRect);
}
