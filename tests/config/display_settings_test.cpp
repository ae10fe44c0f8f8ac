// The display records: their defaults and the part of the user file that belongs to them so
// far, the dB reference that travels with the analyser's output section.
#include "config/display_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/config_store.h"
#include "config/section_harness.h"
#include "config/user_config.h"
#include "support/test_support.h"

using section_harness::Current;
using section_harness::SectionTable;
using section_harness::String;
using section_harness::Text;

namespace {

constexpr uint8_t kUser = CFG_USER_SECTIONS;

const SectionTable kDbReference{{
    {"FFT_OUTPUT", "UserDbOffset", Text(UConfig.Display[0].UserDbOffset), String(255), Current(),
     kUser},
    {"FFT_OUTPUT2", "UserDbOffset", Text(UConfig.Display[1].UserDbOffset), String(255), Current(),
     kUser},
}};
SECTION_HARNESS_TABLE(DbReference, kDbReference);

constexpr const char* kPalette = "/usr/share/telvoro/palettes/sunrise.pal";

TEST(DisplayDefaults, MainDisplay)
{
    T_DisplayConfig d;
    CFG_SetDisplayDefaults(&d, 0, kPalette);
    EXPECT_STREQ(d.UserDbOffset, "0.0");
    EXPECT_EQ(d.SpecGraphArea, 100);
    EXPECT_EQ(d.SplitFreqPercent[0], 50);
    EXPECT_EQ(d.SplitFreqPercent[3], 0);
    EXPECT_EQ(d.CorrelogramWidthPercent, 33);
    EXPECT_EQ(d.AmplitudeBarOpts, 2);
    EXPECT_EQ(d.AmplitudeBarSize, 75);
    EXPECT_EQ(d.AmplitudeBarRange, 100.0);
    EXPECT_EQ(d.SpectrumStyleNPos, CFG_STYLE_GRAPH_RIGHT);
    EXPECT_STREQ(d.WaterLabelFontName, "Arial");
    EXPECT_STREQ(d.ScaleFontName, "Courier New");
    EXPECT_STREQ(d.TDFontName, "Arial");
    EXPECT_EQ(d.TDFontSize, 9);
    EXPECT_EQ(d.FreqScaleOptions, 257);
    EXPECT_EQ(d.TDDisplayOptions, 1);
    EXPECT_STREQ(d.UserTimeLabel, "YYYY-MM-DD hh:mm:ss");
    EXPECT_EQ(d.WaterTimeLabel, CFG_TIME_LABEL_HH_MM_SS);
    EXPECT_EQ(d.TimeGridSeconds, 60.0);
    EXPECT_EQ(d.WaterScrollInterval, 0.3);
    EXPECT_EQ(d.PeakInterval, 5.0);
    EXPECT_EQ(d.AutoScrollOverlap, 2);
    EXPECT_EQ(d.SpectrumActive, 1);
    EXPECT_EQ(d.PenWidth, 0);
}

TEST(DisplayDefaults, ColoursAreWindowsColourValues)
{
    T_DisplayConfig d;
    CFG_SetDisplayDefaults(&d, 0, kPalette);
    // Red in the low byte: pen 5 is pure red, the station markers cyan, the bar blue.
    const int32_t pens[] = {65535, 16744319, 65280, 8388608, 255, 4227327, 8388863, 16744703};
    for (int i = 0; i < CFG_NUM_SPECTRUM_PENS; ++i) EXPECT_EQ(d.SpectrumPenColor[i], pens[i]) << i;
    EXPECT_EQ(d.SpectrumPenColor[4] & 0xFF, 0xFF);
    EXPECT_EQ(d.SpectrumGridColor, 8421504);
    EXPECT_EQ(d.FreqscaleBgColor, 16777215);
    EXPECT_EQ(d.StationFreqColor, 0x00FFFF00);
    EXPECT_EQ(d.AmplBarBgColor, 0x00FF0000);
    EXPECT_EQ(d.WaterBadColor, 4144959);
    EXPECT_EQ(d.CursorTextColor, 8355839);
    EXPECT_EQ(d.WaterLabelTransparent, 1);
}

TEST(DisplayDefaults, SectionsCarryTheirRanges)
{
    T_DisplayConfig d;
    CFG_SetDisplayDefaults(&d, 0, kPalette);
    const double freqMin[] = {0.0, 600.0, -0.1, 0.0, 0.0, 0.0};
    const double freqMax[] = {5000.0, 800.0, 0.1, 0.0, 0.0, 0.0};
    for (int s = 0; s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
        const T_DisplayChannelConfig& c = d.Section[s];
        EXPECT_EQ(c.FreqMin, freqMin[s]) << s;
        EXPECT_EQ(c.FreqMax, freqMax[s]) << s;
        EXPECT_EQ(c.AmplMin, s == 2 ? -1.0 : -120.0) << s;
        EXPECT_EQ(c.AmplMax, s == 2 ? 10.0 : 0.0) << s;
        EXPECT_STREQ(c.WaterColorPalette, kPalette) << s;
        EXPECT_EQ(c.VisualAGCRef, -100.0) << s;
        EXPECT_EQ(c.ColorPalContrast, 100) << s;
        EXPECT_EQ(c.ColorPalBrightness, 128) << s;
        EXPECT_EQ(c.ColorPalSaturation, 128) << s;
        EXPECT_EQ(c.SpectrumSource, 0) << s;
    }
}

TEST(DisplayDefaults, SecondDisplayDiffersOnlyInItsAnalyserBeingOff)
{
    T_DisplayConfig d0, d1;
    CFG_SetDisplayDefaults(&d0, 0, kPalette);
    CFG_SetDisplayDefaults(&d1, 1, kPalette);
    EXPECT_EQ(d1.SpectrumActive, 0);
    d1.SpectrumActive = 1;
    EXPECT_EQ(std::memcmp(&d0, &d1, sizeof d0), 0);
}

TEST(DisplaySections, DbReferenceLoadsIntoTheDisplayOfTheSameNumber)
{
    CFG_ClearUserConfig();
    test_support::TempDir dir;
    const std::string path = dir.file("profile.usr");
    const std::string longExpression = "peak_a(#1,100,200)+" + std::string(300, '1');
    test_support::WriteFile(path, "[FFT_OUTPUT2]\nUserDbOffset=" + longExpression +
                                      "\n[FFT_OUTPUT]\nUserDbOffset=-3.5\n");
    CFG_LoadConfig(path.c_str(), kUser);
    EXPECT_STREQ(UConfig.Display[0].UserDbOffset, "-3.5");
    EXPECT_EQ(std::string(UConfig.Display[1].UserDbOffset), longExpression.substr(0, 255));
    CFG_ClearUserConfig();
}

}  // namespace
