// The colours of the direction finder (against an independent Python reference over the
// levels, azimuths and elevations the test writes) and the peak colours of a waterfall line.
#include "display/color_direction_finder.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/direction_finder_test_support.h"
#include "analysis/spectra_from_analyser.h"
#include "display/waterfall_painter.h"
#include "dsp/analyser_fft.h"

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

// --- A stereo recording of two loops through the analyser to the waterfall ---

constexpr int kFftSize = 1024;
constexpr double kRate = 2048.0;  // 2-Hz bins: on the plain display pixel i shows bin i
constexpr int kToneBin = 100;
constexpr double kTenthsPerRadian = 572.9577951308232;

// A wave from `bearing` degrees on two loops at right angles: the loops take it in phase,
// channel A with cos(bearing) and channel B with sin(bearing) of its amplitude.
std::vector<float> LoopChannel(double bearing, bool sine)
{
    const double b = bearing * M_PI / 180.0;
    const double gain = 0.5 * (sine ? std::sin(b) : std::cos(b));
    std::vector<float> samples(kFftSize);
    for (int i = 0; i < kFftSize; ++i) {
        samples[i] = static_cast<float>(gain * std::sin(2.0 * M_PI * kToneBin * i / kFftSize));
    }
    return samples;
}

// One channel through the analyser's FFT with complex output, as direction finding asks.
std::vector<float> ChannelBins(const std::vector<float>& samples)
{
    Cfft fft(kFftSize, false, true, UConfig.Analyser[0].Channel[0].WindowFunc, 2);
    std::vector<float> bins(kFftSize);
    EXPECT_TRUE(fft.CalcSpectrum(samples.data(), 0, 0, 1.0f, bins.data(), kFftSize / 2));
    return bins;
}

// An angle in radians as the direction finder turns it into 0.1 degree (counted against the
// measured phase, no offset).
int32_t AzimuthOfPhase(double phi, double scale, bool twoLoops)
{
    int32_t a = -static_cast<int16_t>(static_cast<int32_t>(phi * scale * kTenthsPerRadian));
    if (a < 0) a += 3600;
    if (twoLoops && a >= 1800) a -= 1800;
    return a;
}

struct DirectionOfBearing {
    int32_t azimuth, elevation;
};

// What the formulas give for the in-phase loop amplitudes cos(b), sin(b). Two loops: the
// phases agree (c = 1), so q = r (1 - c) = 0, and A + jB, A - jB make X = e^(2jb). Loops and
// E-field antenna: q from the amplitude ratio, X = cos(b) sin(b) is real.
DirectionOfBearing FromFormulas(double bearing, int setup)
{
    const double b = bearing * M_PI / 180.0;
    const double a = std::cos(b), s = std::sin(b);
    if (setup == CDF_ANTENNA_TWO_LOOPS) return {AzimuthOfPhase(std::atan2(std::sin(2 * b), std::cos(2 * b)), 0.5, true), 0};
    const double rho = std::fabs(a / s);
    const double q = rho <= 1.0 ? std::acos(rho) * 2.0 / M_PI : -std::acos(1.0 / rho) * 2.0 / M_PI;
    return {AzimuthOfPhase(std::atan2(0.0, a * s), 1.0, false), static_cast<int32_t>(q * 900.0)};
}

struct Rgb {
    int red, green, blue;
};

// The hue wheel's colour of a level on the display's range (contrast and brightness at 127).
Rgb HueWheel(double level, int32_t azimuth, int32_t elevation, int setup)
{
    const T_DisplayChannelConfig& s0 = UConfig.Display[0].Section[0];
    const double v = std::clamp(127.0 * (level - s0.AmplMin) / (s0.AmplMax - s0.AmplMin), 0.0, 127.0);
    int32_t e = elevation > 900 ? 1800 - elevation : elevation;
    if (e < 0) e = std::max(e + 3600, 0);
    const double extra = ColorDFConfig.ExtraColourSat;
    const double sigma = std::clamp(extra + (1.0 - extra) * std::sin(e / 10.0 * M_PI / 180.0), 0.0, 1.0);
    const double theta = ((setup == CDF_ANTENNA_TWO_LOOPS ? 2 * azimuth : azimuth) + 225) / 10.0 * M_PI / 180.0;
    const double u = sigma * std::sin(theta), w = sigma * std::sin(theta - M_PI / 2.0);
    auto channel = [&](double x) { return static_cast<int>((std::clamp(x, -sigma, sigma) + 1.0) * v); };
    return {channel(std::sqrt(3.0) * w - u), channel(-u - std::sqrt(3.0) * w), channel(2.0 * u)};
}

int Spread(const Rgb& c)
{
    return std::max({c.red, c.green, c.blue}) - std::min({c.red, c.green, c.blue});
}

class TwoLoopRecording : public ColorDirectionFinder {
protected:
    void SetUp() override
    {
        ColorDirectionFinder::SetUp();
        CDF_ApplyAnalyserPreset();
        Params().PhysicalUnit = UNIT_DBFS;
        Params().NrOfSamples = kFftSize;
        UConfig.Display[0].Section[0].FreqMax = 998.0;
    }
    // The waterfall line of one FFT of both channels: the pixel of the tone and its level.
    Rgb WaterfallPixel(double bearing, float* level)
    {
        const std::vector<float> a = ChannelBins(LoopChannel(bearing, false));
        const std::vector<float> b = ChannelBins(LoopChannel(bearing, true));
        if (s_ == nullptr) s_ = NewSpectrum(SPECTRUM_TYPE_RDF, 1, 1);
        EXPECT_TRUE(MakeSpectrumFromFft(&s_, SPECSRC_DIRECTION_FINDER, Params().WindowFunc, 0, a.data(), b.data(),
                                        kFftSize / 2, kRate, 0.0, kFftSize, 0.0, 0, 0, nullptr, nullptr));
        EXPECT_EQ(s_->iDataType, SPECTRUM_TYPE_RDF);
        *level = SpectrumRdfBins(s_)[kToneBin].fltLevel;
        QImage image(500, 10, QImage::Format_RGB32);
        image.fill(Qt::white);
        T_SPECTRUM* spectra[1] = {s_};
        SPECDISP_DrawWaterfallLine(0, &UConfig.Display[0], &image, 0, spectra, 1, nullptr);
        // Two channels split the display into two sections; the tone is the brightest pixel of
        // the first.
        T_SPECDISP_LAYOUT layout;
        SPECDISP_CalcLayout(0, image.width(), image.height(), 0, &layout);
        QRgb c = 0;
        for (int32_t x = layout.SectionStart[0]; x < layout.SectionStart[0] + layout.SectionSize[0]; ++x) {
            const QRgb p = image.pixel(x, 0);
            if (qRed(p) + qGreen(p) + qBlue(p) > qRed(c) + qGreen(c) + qBlue(c)) c = p;
        }
        return {qRed(c), qGreen(c), qBlue(c)};
    }
};

// For a table of bearings the tone's pixel has the colour the formulas give for the bearing:
// with the loops and E-field antenna (the default) coloured where channel B is the stronger,
// grey where A is (its negative elevation value has no saturation); with two loops grey
// unless the colours have a saturation floor, and then the hue turns with the bearing.
TEST_F(TwoLoopRecording, WaterfallColoursFollowTheFormulasForTheBearing)
{
    struct Case {
        int setup;
        float extraSaturation;
        double bearing;
        bool coloured;
    };
    const Case cases[] = {
        {CDF_ANTENNA_LOOPS_AND_E_FIELD, 0.0f, 10.0, false}, {CDF_ANTENNA_LOOPS_AND_E_FIELD, 0.0f, 30.0, false},
        {CDF_ANTENNA_LOOPS_AND_E_FIELD, 0.0f, 40.0, false}, {CDF_ANTENNA_LOOPS_AND_E_FIELD, 0.0f, 60.0, true},
        {CDF_ANTENNA_LOOPS_AND_E_FIELD, 0.0f, 80.0, true},  {CDF_ANTENNA_LOOPS_AND_E_FIELD, 0.0f, 110.0, true},
        {CDF_ANTENNA_LOOPS_AND_E_FIELD, 0.0f, 160.0, false}, {CDF_ANTENNA_TWO_LOOPS, 0.0f, 20.0, false},
        {CDF_ANTENNA_TWO_LOOPS, 0.0f, 70.0, false},         {CDF_ANTENNA_TWO_LOOPS, 0.0f, 130.0, false},
        {CDF_ANTENNA_TWO_LOOPS, 0.5f, 20.0, true},          {CDF_ANTENNA_TWO_LOOPS, 0.5f, 70.0, true},
        {CDF_ANTENNA_TWO_LOOPS, 0.5f, 100.0, true},         {CDF_ANTENNA_TWO_LOOPS, 0.5f, 130.0, true},
        {CDF_ANTENNA_TWO_LOOPS, 0.5f, 170.0, true},
    };
    float firstLevel = 0.0f;
    std::vector<int32_t> twoLoopHues;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "setup " << c.setup << " extra " << c.extraSaturation << " bearing "
                                        << c.bearing);
        ColorDFConfig.AntennaSetup = c.setup;
        ColorDFConfig.ExtraColourSat = c.extraSaturation;
        float level = 0.0f;
        const Rgb shown = WaterfallPixel(c.bearing, &level);
        // The power of both loops together does not depend on the bearing.
        if (firstLevel == 0.0f) firstLevel = level;
        EXPECT_NEAR(level, firstLevel, 0.01);
        ASSERT_GT(level, -90.0f);
        ASSERT_LT(level, -3.0f);
        const DirectionOfBearing d = FromFormulas(c.bearing, c.setup);
        const T_RdfBin& bin = SpectrumRdfBins(s_)[kToneBin];
        EXPECT_NEAR(bin.i16Azimuth, d.azimuth, 1);
        EXPECT_NEAR(bin.i16Elevation, d.elevation, 1);
        const Rgb expected = HueWheel(level, d.azimuth, d.elevation, c.setup);
        EXPECT_NEAR(shown.red, expected.red, 2);
        EXPECT_NEAR(shown.green, expected.green, 2);
        EXPECT_NEAR(shown.blue, expected.blue, 2);
        if (c.coloured) {
            EXPECT_GT(Spread(shown), 20) << "coloured";
        } else {
            EXPECT_EQ(Spread(shown), 0) << "grey";
        }
        if (c.setup == CDF_ANTENNA_TWO_LOOPS) {
            // Counted against the measured phase, a bearing of b degrees reads 180 - b.
            EXPECT_NEAR(bin.i16Azimuth, 1800 - std::lround(10.0 * c.bearing), 1) << "azimuth of the bearing";
        }
        if (c.coloured && c.setup == CDF_ANTENNA_TWO_LOOPS) {
            twoLoopHues.push_back(shown.red | (shown.green << 8) | (shown.blue << 16));
        }
    }
    std::sort(twoLoopHues.begin(), twoLoopHues.end());
    EXPECT_EQ(std::unique(twoLoopHues.begin(), twoLoopHues.end()), twoLoopHues.end()) << "each bearing its own hue";
}

}  // namespace

}  // namespace color_direction_finder_test
