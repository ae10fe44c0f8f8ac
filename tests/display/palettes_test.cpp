// Palette store, contrast and brightness, two-channel colours, the palette scale and the
// colour legend.
#include "display/palettes.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <QImage>

#include "display_test_support.h"

namespace palettes_test {

namespace {

using display_test::SetPlainDisplay;

class Palettes : public testing::Test {
  protected:
    void SetUp() override { SetPlainDisplay(); }
    T_DisplayChannelConfig& S(int s) { return UConfig.Display[0].Section[s]; }
};

TEST_F(Palettes, DefaultPaletteRunsThroughItsTellingEntries)
{
    T_LogPalette p;
    SPECDISP_GetDefaultPalette(&p);
    EXPECT_EQ(p.palVersion, 0x300);
    EXPECT_EQ(p.palNumEntries, 256);
    struct Entry {
        int index, red, green, blue;
    };
    const Entry telling[] = {{0, 0, 0, 3},       {64, 0, 0, 253},      {96, 180, 0, 108},
                             {128, 255, 20, 0},  {160, 254, 135, 0},   {192, 255, 250, 0},
                             {224, 254, 255, 129}, {255, 255, 255, 255}};
    for (const Entry& e : telling) {
        EXPECT_EQ(p.palPalEntry[e.index].peRed, e.red) << e.index;
        EXPECT_EQ(p.palPalEntry[e.index].peGreen, e.green) << e.index;
        EXPECT_EQ(p.palPalEntry[e.index].peBlue, e.blue) << e.index;
    }
    // Between them the path is monotonic in brightness.
    for (int i = 1; i < 256; ++i) {
        const auto& a = p.palPalEntry[i - 1];
        const auto& b = p.palPalEntry[i];
        EXPECT_GE(b.peRed + b.peGreen + b.peBlue + 260, a.peRed + a.peGreen + a.peBlue) << i;
    }
}

TEST_F(Palettes, ContrastAndBrightnessTable)
{
    struct Case {
        int contrast, brightness;
        int32_t gain, shift;
        int firstEntry, lastEntry;  // user entries that effective entries 0 and 255 show
    };
    const Case cases[] = {
        {0, 128, 2, 127, 127, 128},    // flat: only the middle of the palette
        {24, 128, 32, 112, 112, 143},
        {56, 128, 128, 64, 64, 191},
        {120, 128, 512, -128, 0, 255},  // twice as fast: clipped at both ends
        {56, 255, 128, 254, 254, 255},  // brighter: (127 x 383) / 256 + 64 entries up
    };
    for (const Case& c : cases) {
        int32_t gain = 0, shift = 0;
        SPECDISP_ContrastBrightnessGain(c.contrast, c.brightness, &gain, &shift);
        EXPECT_EQ(gain, c.gain) << c.contrast;
        EXPECT_EQ(shift, c.shift) << c.contrast;
        // Make the user palette an identity ramp in red, so entries tell their source.
        T_LogPalette& user = SpecDispUserPalettes[0];
        for (int i = 0; i < 256; ++i) user.palPalEntry[i] = T_PaletteEntry{uint8_t(i), 0, 0, 0};
        S(0).ColorPalContrast = c.contrast;
        S(0).ColorPalBrightness = c.brightness;
        SPECDISP_ApplyContrastBrightness(0, 0);
        const T_LogPalette* effective = SPECDISP_GetPalette(0, 0);
        EXPECT_EQ(effective->palPalEntry[0].peRed, c.firstEntry) << c.contrast;
        EXPECT_EQ(effective->palPalEntry[255].peRed, c.lastEntry) << c.contrast;
    }
    // A direction-finding channel takes its palette unchanged.
    UConfig.Analyser[0].Channel[0].NeedPhaseInfo = CFG_OUTPUT_DIRECTION_FINDER;
    SPECDISP_ApplyContrastBrightness(0, 0);
    EXPECT_EQ(SPECDISP_GetPalette(0, 0)->palPalEntry[200].peRed, 200);
}

TEST_F(Palettes, SlotsAndFallback)
{
    EXPECT_EQ(SPECDISP_GetPalette(0, 1), SPECDISP_GetPalette(0, 0));
    UConfig.Display[0].ChnIndividualContrast = 1;
    EXPECT_NE(SPECDISP_GetPalette(0, 1), SPECDISP_GetPalette(0, 0));
    EXPECT_EQ(SPECDISP_GetPalette(2, 0), &SpecDispEffectivePalettes[1][2]);
    EXPECT_EQ(SPECDISP_GetPalette(0, 3), &SpecDispEffectivePalettes[1][2]);
    EXPECT_EQ(SPECDISP_GetPaletteIndex(0, 1), 1);
    UConfig.Display[0].ChnIndividualContrast = 0;
    EXPECT_EQ(SPECDISP_GetPaletteIndex(0, 1), 0);
    EXPECT_EQ(SPECDISP_GetPaletteIndex(0, 4), 4);
}

TEST_F(Palettes, PaletteScale)
{
    float factor = 0, base = 0;
    SPECDISP_GetPaletteScale(0, &factor, &base);
    EXPECT_FLOAT_EQ(factor, 2.55f);
    EXPECT_FLOAT_EQ(base, 255.0f);
    EXPECT_EQ(static_cast<int>(-50.0f * factor + base), 127);
    S(0).AmplMax = S(0).AmplMin;
    SPECDISP_GetPaletteScale(0, &factor, &base);
    EXPECT_EQ(factor, 0.0f);
    EXPECT_EQ(base, 0.0f);
}

TEST_F(Palettes, TwoChannelColour)
{
    T_LogPalette p;
    for (int i = 0; i < 256; ++i) p.palPalEntry[i] = T_PaletteEntry{uint8_t(i), uint8_t(255 - i), 100, 0};
    int32_t r = 0, g = 0, b = 0;
    // Equal levels: palette index 127 whatever the level; contrast 56 (gain 128) and
    // brightness 128 (term 64) at mean 0.5 give intensity 128: the hue unchanged.
    SPECDISP_DualChannelColour(50.0, 50.0, 0.0, 100.0, &p, 128, 56, 128, &r, &g, &b);
    EXPECT_EQ(r, 127);
    EXPECT_EQ(g, 128);
    EXPECT_EQ(b, 100);
    SPECDISP_DualChannelColour(10.0, 10.0, 0.0, 100.0, &p, 128, 56, 128, &r, &g, &b);
    EXPECT_EQ(r, 127 * 76 / 128);  // the same hue, darker
    // Channel A stronger: towards the top of the palette.
    SPECDISP_DualChannelColour(80.0, 20.0, 0.0, 100.0, &p, 128, 56, 128, &r, &g, &b);
    EXPECT_GT(r, 200);
    SPECDISP_DualChannelColour(20.0, 80.0, 0.0, 100.0, &p, 128, 56, 128, &r, &g, &b);
    EXPECT_LT(r, 60);
    // An empty range gives index 127 at mean 0; the intensity is the brightness term alone,
    // (255 - 128) x 383 / 256 + 64 = 254.
    SPECDISP_DualChannelColour(20.0, 80.0, 5.0, 5.0, &p, 255, 56, 128, &r, &g, &b);
    EXPECT_EQ(g, 128 * 254 / 128);
}

// Contrast, brightness and saturation beyond the sliders' 0..255 (a script, an older file)
// act as the nearest end instead of overflowing the gains computed from them.
TEST_F(Palettes, ControlsBeyondTheirEndsActAsTheEnds)
{
    struct Case {
        int32_t contrast, brightness;
        int32_t asContrast, asBrightness;
    };
    const Case cases[] = {
        {65536, 128, 255, 128},
        {INT32_MAX, INT32_MAX, 255, 255},
        {INT32_MIN, INT32_MIN, 0, 0},
        {-8, 65536, 0, 255},
    };
    T_LogPalette p;
    for (int i = 0; i < 256; ++i) p.palPalEntry[i] = T_PaletteEntry{uint8_t(i), uint8_t(255 - i), 100, 0};
    for (const Case& c : cases) {
        int32_t gain = 0, shift = 0, endGain = 0, endShift = 0;
        SPECDISP_ContrastBrightnessGain(c.contrast, c.brightness, &gain, &shift);
        SPECDISP_ContrastBrightnessGain(c.asContrast, c.asBrightness, &endGain, &endShift);
        EXPECT_EQ(gain, endGain) << c.contrast;
        EXPECT_EQ(shift, endShift) << c.contrast;
        int32_t r = 0, g = 0, b = 0, endR = 0, endG = 0, endB = 0;
        SPECDISP_DualChannelColour(80.0, 20.0, 0.0, 100.0, &p, c.brightness, c.contrast, c.contrast, &r, &g,
                                   &b);
        SPECDISP_DualChannelColour(80.0, 20.0, 0.0, 100.0, &p, c.asBrightness, c.asContrast, c.asContrast,
                                   &endR, &endG, &endB);
        EXPECT_EQ(r, endR) << c.contrast;
        EXPECT_EQ(g, endG) << c.contrast;
        EXPECT_EQ(b, endB) << c.contrast;
        S(0).ColorPalContrast = c.contrast;
        S(0).ColorPalBrightness = c.brightness;
        SPECDISP_ApplyContrastBrightness(0, 0);  // no overflow on the way
    }
}

TEST_F(Palettes, ColourLegendShowsTheEffectivePaletteAndItsScale)
{
    QImage legend(256, 60, QImage::Format_RGB32);
    legend.fill(Qt::black);
    SPECDISP_DrawColourLegend(&legend, 0, 0);
    const T_LogPalette* p = SPECDISP_GetPalette(0, 0);
    for (int x : {0, 64, 128, 200, 255}) {
        const int index = std::min(255, x * 255 / 256);
        const QRgb c = legend.pixel(x, 10);
        EXPECT_EQ(qRed(c), p->palPalEntry[index].peRed) << x;
        EXPECT_EQ(qGreen(c), p->palPalEntry[index].peGreen) << x;
        EXPECT_EQ(qBlue(c), p->palPalEntry[index].peBlue) << x;
    }
    // The scale below: white background with black ticks and labels.
    int dark = 0;
    for (int y = 38; y < 60; ++y) {
        for (int x = 0; x < 256; ++x) dark += qGray(legend.pixel(x, y)) < 128 ? 1 : 0;
    }
    EXPECT_GT(dark, 40);
    // A narrow legend shows the strip without a scale.
    QImage narrow(20, 60, QImage::Format_RGB32);
    narrow.fill(Qt::black);
    SPECDISP_DrawColourLegend(&narrow, 0, 0);
    EXPECT_EQ(narrow.pixel(10, 50), qRgb(0, 0, 0));
}

}  // namespace

}  // namespace palettes_test
