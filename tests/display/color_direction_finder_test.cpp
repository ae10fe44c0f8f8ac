// The colours of the direction finder (against an independent Python reference over the
// levels, azimuths and elevations the test writes) and the peak colours of a waterfall line.
#include "display/color_direction_finder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "analysis/direction_finder_test_support.h"

namespace color_direction_finder_test {

namespace {

using namespace direction_finder_test_support;

// --- Colours ---

TEST_F(ColorDirectionFinder, ColoursMatchTheReference)
{
    std::string rows;
    std::vector<std::array<int32_t, 3>> points;
    for (double level : {-120.0, -80.0, -45.0, -10.0, 5.0}) {
        for (int a = -3500; a < 3600; a += 290) {
            for (int e : {0, 150, 450, 900, 1300, -300, -4000}) {
                points.push_back({static_cast<int32_t>(level), a, e});
                rows += Number(level) + "," + std::to_string(a) + "," + std::to_string(e) + "\n";
            }
        }
    }
    struct Scheme {
        int32_t scheme, setup;
        float extra;
        int32_t contrast, brightness;
    };
    for (const Scheme& k : {Scheme{0, 0, 0.0f, 82, 128}, Scheme{0, 1, 0.3f, 127, 127}, Scheme{1, 0, 0.0f, 100, 90},
                            Scheme{1, 1, 0.6f, 127, 160}}) {
        SCOPED_TRACE(testing::Message() << "scheme " << k.scheme << " setup " << k.setup);
        ColorDFConfig.ColourSchemeNr = k.scheme;
        ColorDFConfig.AntennaSetup = k.setup;
        ColorDFConfig.ExtraColourSat = k.extra;
        UConfig.Display[0].Section[0].ColorPalContrast = k.contrast;
        UConfig.Display[0].Section[0].ColorPalBrightness = k.brightness;
        const auto expected = RunReference("colours", rows);
        ASSERT_EQ(expected.size(), points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            const int32_t c = CDF_AzimuthToColour(&UConfig.Display[0], points[i][0], points[i][1], points[i][2]);
            SCOPED_TRACE(testing::Message() << "level " << points[i][0] << " az " << points[i][1] << " el " << points[i][2]);
            EXPECT_NEAR(c & 0xFF, expected[i][0], 1);
            EXPECT_NEAR((c >> 8) & 0xFF, expected[i][1], 1);
            EXPECT_NEAR((c >> 16) & 0xFF, expected[i][2], 1);
            EXPECT_EQ(c >> 24, 0);
        }
    }
}

TEST_F(ColorDirectionFinder, ExtraSaturationIsTheFloorOfTheColours)
{
    UConfig.Display[0].Section[0].ColorPalContrast = 127;
    UConfig.Display[0].Section[0].ColorPalBrightness = 127;
    auto spread = [](int32_t c) {
        const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        return std::max({r, g, b}) - std::min({r, g, b});
    };
    ColorDFConfig.ExtraColourSat = 0.0f;
    EXPECT_EQ(spread(CDF_AzimuthToColour(&UConfig.Display[0], -50.0, 1200, 0)), 0) << "no elevation: grey";
    ColorDFConfig.ExtraColourSat = 1.0f;
    const int32_t full = CDF_AzimuthToColour(&UConfig.Display[0], -50.0, 1200, 0);
    EXPECT_EQ(full, CDF_AzimuthToColour(&UConfig.Display[0], -50.0, 1200, 900));
    EXPECT_GT(spread(full), 60);
}

T_SPECTRUM* MakeRdf(int32_t bins, double width)
{
    T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_RDF, 1, bins);
    s->dblBinWidth_Hz = width;
    s->dblFreqOffset_Hz = 0.0;
    for (int32_t i = 0; i < bins; ++i) SpectrumRdfBins(s)[i] = T_RdfBin{-90.0f, 0, 900};
    return s;
}

TEST_F(ColorDirectionFinder, PeakColoursTakeTheStrongestBinOfEachPixel)
{
    s_ = MakeRdf(100, 10.0);  // 0..1000 Hz over 50 pixels: two bins per pixel
    SpectrumRdfBins(s_)[41] = T_RdfBin{-5.0f, 1800, 900};
    std::vector<uint8_t> pixels(50 * 4, 0x55);
    ASSERT_TRUE(CDF_PeakColoursForPixels(0, s_, &UConfig.Display[0], 0, pixels.data(), 50));
    const int32_t strong = CDF_AzimuthToColour(&UConfig.Display[0], -5.0, 1800, 900);
    const int32_t weak = CDF_AzimuthToColour(&UConfig.Display[0], -90.0, 0, 900);
    ASSERT_NE(strong, weak);
    auto colourAt = [&](int i) { return pixels[4 * i + 2] | (pixels[4 * i + 1] << 8) | (pixels[4 * i] << 16); };
    int strongPixels = 0;
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(pixels[4 * i + 3], 0);
        const int32_t c = colourAt(i);
        EXPECT_TRUE(c == strong || c == weak || (i == 49 && c == 0)) << i;  // the last pixel lies past the bins
        strongPixels += c == strong;
    }
    EXPECT_EQ(strongPixels, 1) << "the strong bin colours exactly one pixel";
}

// A pixel covering many bins shows the first of its strongest bins wherever that bin lies in
// its range, whatever an equal bin after it or a level that is not a number says.
TEST_F(ColorDirectionFinder, PeakColoursOfWideRangesTakeTheFirstOfEqualStrongestBins)
{
    constexpr int32_t kPixels = 20;
    constexpr int kPixel = 10;
    s_ = MakeRdf(1000, 1.0);  // 0..1000 Hz over 20 pixels: about 50 bins per pixel
    T_SPECDISP_FREQ_AXIS axis;
    SPECDISP_InitFreqAxis(0, 0, 0, kPixels - 1, 0.0, 1.0, &axis);
    // The pixel shows the bins from the previous pixel's bin up to its own.
    const int32_t first = SPECDISP_FreqAxisPixelToBin(&axis, kPixel - 1);
    const int32_t end = SPECDISP_FreqAxisPixelToBin(&axis, kPixel);
    ASSERT_GT(end - first, 40);
    const int32_t winner = CDF_AzimuthToColour(&UConfig.Display[0], -5.0, 1200, 900);
    const int32_t loser = CDF_AzimuthToColour(&UConfig.Display[0], -5.0, 2400, 900);
    ASSERT_NE(winner, loser);
    T_RdfBin* bins = SpectrumRdfBins(s_);
    for (int32_t strong = first; strong < end; ++strong) {
        for (int32_t gap : {0, 1, 2, 3, 4, 5}) {
            SCOPED_TRACE(testing::Message() << "strong bin " << strong << " equal bin " << strong + gap);
            for (int32_t i = 0; i < 1000; ++i) bins[i] = T_RdfBin{-90.0f, 0, 900};
            const int32_t equal = strong + gap;
            if (gap > 0 && equal < end) bins[equal] = T_RdfBin{-5.0f, 2400, 900};
            bins[strong] = T_RdfBin{-5.0f, 1200, 900};
            if (strong + 1 < end && strong + 1 != equal) bins[strong + 1].fltLevel = std::nanf("");
            std::vector<uint8_t> pixels(kPixels * 4, 0x55);
            ASSERT_TRUE(CDF_PeakColoursForPixels(0, s_, &UConfig.Display[0], 0, pixels.data(), kPixels));
            const int32_t shown = pixels[4 * kPixel + 2] | (pixels[4 * kPixel + 1] << 8) | (pixels[4 * kPixel] << 16);
            EXPECT_EQ(shown, winner);
        }
    }
}

TEST_F(ColorDirectionFinder, PeakColoursOfARealSpectrumLeaveThePixels)
{
    s_ = display_test::MakeSpectrum(100, 10.0, -90.0f, {});
    std::vector<uint8_t> pixels(40 * 4, 0x55);
    EXPECT_FALSE(CDF_PeakColoursForPixels(0, s_, &UConfig.Display[0], 0, pixels.data(), 40));
    for (uint8_t p : pixels) ASSERT_EQ(p, 0x55);
}

}  // namespace

}  // namespace color_direction_finder_test
