// The "3D Spectrum" history plot drawn into images: bars at the ends of the amplitude range,
// the mirrored frequency axis, too short an axis, the history's movement, tick steps, an axis
// of no span and a plot taller than the tick table.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "config/user_config.h"
#include "display/display_test_support.h"
#include "display/palettes.h"
#include "display/spectrum_history_plot.h"
#include "dsp/spectrum_record.h"
#include "util/colour_conversion.h"

namespace spectrum_history_plot_test {

namespace {

struct SpectrumDeleter {
    void operator()(T_SPECTRUM* s) const { DeleteSpectrum(&s); }
};
using SpectrumPtr = std::unique_ptr<T_SPECTRUM, SpectrumDeleter>;

class SpecPlotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = std::make_unique<T_UConfig>(UConfig);
        display_test::SetPlainDisplay();  // amplitude range -100..0 dB, white background
        D().Section[0].FreqMin = 0.0;
        D().Section[0].FreqMax = 1000.0;
        D().TDFontSize = 8;
        SPECPLOT_Init(&plot_);
        target_ = QImage(800, 600, QImage::Format_RGB32);
        target_.fill(Qt::gray);
    }
    void TearDown() override { UConfig = *saved_; }
    static T_DisplayConfig& D() { return UConfig.Display[0]; }
    // 1,000 bins of 1 Hz at one level, the lowest `loudBins` at another.
    static SpectrumPtr Levels(float level, int loudBins = 0, float loud = 0.0f)
    {
        SpectrumPtr s(NewSpectrum(SPECTRUM_TYPE_REAL, 1, 1000));
        for (int b = 0; b < 1000; ++b) SpectrumFloats(s.get())[b] = b < loudBins ? loud : level;
        s->dblBinWidth_Hz = 1.0;
        s->dblUnixTime = 1.7e9;
        return s;
    }
    bool ScrollAndDraw(const T_SPECTRUM* s, QRect rect = QRect(0, 0, 800, 600))
    {
        EXPECT_TRUE(SPECPLOT_Scroll(&D(), &plot_, &target_, rect, 1));
        return SPECPLOT_DrawSpectrum(&D(), &plot_, s, nullptr);
    }
    int AxisLength() const { return plot_.AmplYBottom - plot_.AmplYTop; }
    QRgb StripTop() const { return plot_.Strip.pixel(0, 0); }

    std::unique_ptr<T_UConfig> saved_;
    T_SpecPlot plot_;
    QImage target_;
};

TEST_F(SpecPlotTest, ALevelAtTheBottomDrawsNoBarAndOneAboveTheTopAFullOne)
{
    ASSERT_TRUE(ScrollAndDraw(Levels(-100.0f).get()));
    const QRgb background = plot_.History.pixel(0, 0);
    for (int y = 0; y < plot_.History.height(); ++y) {
        ASSERT_EQ(plot_.History.pixel(plot_.FreqX1 + 100, y), background) << y;
    }
    ASSERT_TRUE(ScrollAndDraw(Levels(20.0f).get()));
    const int u = 100;
    const int slant = (plot_.FreqY2 - plot_.FreqY1) * u / (plot_.FreqX2 - plot_.FreqX1);
    const int x = plot_.FreqX1 + u, foot = plot_.FreqY1 + slant;
    EXPECT_EQ(plot_.History.pixel(x, foot - AxisLength()), StripTop()) << "the bar's top is the strip's top";
    EXPECT_EQ(plot_.History.pixel(x, foot - 1), plot_.Strip.pixel(0, plot_.StripHeight - 1));
    EXPECT_EQ(plot_.History.pixel(x, foot - AxisLength() - 1), background) << "no higher than the axis";
}

// A bar is truncate(axis length x share of the amplitude range) high, also where the share of
// a whole number of decibels lands on a whole number of pixels or beside one: plots of many
// heights, each bin a whole number of decibels or a float's step beside it. For some of these
// the product of the level with the pixels per decibel would be a pixel higher.
TEST_F(SpecPlotTest, BarHeightsAreTheTruncatedShareOfTheAxis)
{
    D().SpectrumBgColor = 0x123456;  // a colour that no palette entry has
    std::vector<float> levels;
    for (int dB = -101; dB <= 1; ++dB) {
        const auto level = static_cast<float>(dB);
        for (float l : {std::nextafter(level, -1e9f), level, std::nextafter(level, 1e9f)}) levels.push_back(l);
    }
    constexpr int kBins = 40;
    int productWouldDiffer = 0;
    for (int height = 300; height <= 800; height += 10) {
        const QRect rect(0, 0, 400, height);
        for (size_t first = 0; first < levels.size(); first += kBins) {
            SpectrumPtr s(NewSpectrum(SPECTRUM_TYPE_REAL, 1, kBins));
            s->dblBinWidth_Hz = 1000.0 / kBins;
            auto levelOf = [&](int b) { return levels[std::min(first + b, levels.size() - 1)]; };
            for (int b = 0; b < kBins; ++b) SpectrumFloats(s.get())[b] = levelOf(b);
            SPECPLOT_Clear(&plot_);
            ASSERT_TRUE(ScrollAndDraw(s.get(), rect));
            const int length = AxisLength();
            const QRgb background = plot_.History.pixel(0, 0);
            for (int b = 0; b < kBins; ++b) {
                const int x = plot_.FreqX1 + (2 * b + 1) * (plot_.FreqX2 - plot_.FreqX1) / (2 * kBins);
                const double above = levelOf(b) + 100.0;
                const int expected = static_cast<int>(length * std::clamp(above / 100.0, 0.0, 1.0));
                if (above > 0.0 && above < 100.0) productWouldDiffer += static_cast<int>(above * (length / 100.0)) != expected;
                int drawn = 0;
                for (int y = 0; y < plot_.History.height(); ++y) drawn += plot_.History.pixel(x, y) != background;
                ASSERT_EQ(drawn, expected) << "axis " << length << ", level " << levelOf(b);
            }
        }
    }
    EXPECT_GT(productWouldDiffer, 0) << "no level where the product would differ: the case lost its point";
}

TEST_F(SpecPlotTest, TheMirroredAxisDrawsTheLowestFrequencyAtItsRightEnd)
{
    for (int mirror : {0, 1}) {
        D().SpectrumMirror = mirror;
        SPECPLOT_Init(&plot_);
        ASSERT_TRUE(ScrollAndDraw(Levels(-100.0f, 20, 0.0f).get()));
        const QRgb background = plot_.History.pixel(0, 0);
        auto barAt = [&](int x) {
            for (int y = 0; y < plot_.History.height(); ++y) {
                if (plot_.History.pixel(x, y) != background) return true;
            }
            return false;
        };
        EXPECT_EQ(barAt(plot_.FreqX1 + 1), mirror == 0) << mirror;
        EXPECT_EQ(barAt(plot_.FreqX2 - 1), mirror == 1) << mirror;
    }
}

TEST_F(SpecPlotTest, AFrequencyAxisShorterThanFiftyPixelsDrawsNoBars)
{
    EXPECT_FALSE(ScrollAndDraw(Levels(20.0f).get(), QRect(0, 0, 120, 600)));
    EXPECT_LT(plot_.FreqX2 - plot_.FreqX1, 50);
    EXPECT_TRUE(ScrollAndDraw(Levels(20.0f).get(), QRect(0, 0, 800, 600)));
}

TEST_F(SpecPlotTest, ScrollingMovesTheHistoryUpAndAlongTheTimeAxis)
{
    for (bool reversed : {false, true}) {
        D().TDDisplayOptions = reversed ? CFG_3D_SCROLL_LEFT : 0;
        SPECPLOT_Init(&plot_);
        ASSERT_TRUE(SPECPLOT_Scroll(&D(), &plot_, &target_, target_.rect(), 1));
        plot_.History.setPixel(400, 300, qRgb(1, 2, 3));
        ASSERT_TRUE(SPECPLOT_Scroll(&D(), &plot_, &target_, target_.rect(), 3));
        const int x = reversed ? 397 : 403;
        EXPECT_EQ(plot_.History.pixel(x, 297), qRgb(1, 2, 3)) << reversed;
        EXPECT_EQ(plot_.LineCounter, 4);
        // The time axis leads the same way.
        EXPECT_EQ(plot_.TimeX2 > plot_.TimeX1, !reversed);
        EXPECT_LT(plot_.TimeY2, plot_.TimeY1);
    }
}

// Walks every column of the history: each holds at most one bar, and a bar is the strip's
// lowest rows standing on its foot. Counts the columns with a bar and those cut at the top.
void ExpectBarsAreTheStripsLowestRows(const T_SpecPlot& plot, QRgb background, int* bars, int* cutAtTop)
{
    const QImage& h = plot.History;
    *bars = *cutAtTop = 0;
    for (int x = 0; x < h.width(); ++x) {
        int first = -1, last = -1;
        for (int y = 0; y < h.height(); ++y) {
            if (h.pixel(x, y) == background) continue;
            if (first < 0) first = y;
            ASSERT_TRUE(last < 0 || last == y - 1) << "one bar per column: " << x << "," << y;
            last = y;
        }
        if (first < 0) continue;
        ++*bars;
        if (first == 0) ++*cutAtTop;
        for (int y = first; y <= last; ++y) {
            ASSERT_EQ(h.pixel(x, y), plot.Strip.pixel(0, plot.StripHeight - 1 - (last - y))) << x << "," << y;
        }
    }
}

// Levels of many heights, 1 Hz bins over the whole axis.
SpectrumPtr Staircase()
{
    SpectrumPtr s(NewSpectrum(SPECTRUM_TYPE_REAL, 1, 1000));
    for (int b = 0; b < 1000; ++b) SpectrumFloats(s.get())[b] = -100.0f + static_cast<float>(b % 97) * 1.25f;
    s->dblBinWidth_Hz = 1.0;
    return s;
}

// Every bar is the strip's lowest rows standing on its foot, cut off at the picture's top:
// levels of many heights, drawn far back along the time axis so that the tall bars run out of
// the picture.
TEST_F(SpecPlotTest, BarsAreTheStripsLowestRowsClippedToThePicture)
{
    D().SpectrumBgColor = 0x123456;  // a colour that no palette entry has
    const SpectrumPtr s = Staircase();
    for (bool reversed : {false, true}) {
        D().TDDisplayOptions = reversed ? CFG_3D_SCROLL_LEFT : 0;
        SPECPLOT_Init(&plot_);
        ASSERT_TRUE(SPECPLOT_Scroll(&D(), &plot_, &target_, target_.rect(), 1));
        plot_.LineCounter = std::min(plot_.FreqY1, plot_.FreqY2) - 40;  // the highest foot 40 rows down
        ASSERT_TRUE(SPECPLOT_DrawSpectrum(&D(), &plot_, s.get(), nullptr));
        int bars = 0, cutAtTop = 0;
        ExpectBarsAreTheStripsLowestRows(plot_, UTL_ColorRefToQRgb(0x123456), &bars, &cutAtTop);
        EXPECT_GT(bars, 100) << reversed;
        EXPECT_GT(cutAtTop, 10) << reversed;
    }
}

// Far enough back along the time axis, a tall picture's bars run out at its side: to the
// right in the normal layout, to the left in the reversed one. The columns inside keep whole
// bars, and nothing is written beside the picture.
TEST_F(SpecPlotTest, BarsPastThePicturesSideAreCutOff)
{
    D().SpectrumBgColor = 0x123456;
    const SpectrumPtr s = Staircase();
    target_ = QImage(800, 1500, QImage::Format_RGB32);
    for (bool reversed : {false, true}) {
        D().TDDisplayOptions = reversed ? CFG_3D_SCROLL_LEFT : 0;
        SPECPLOT_Init(&plot_);
        ASSERT_TRUE(SPECPLOT_Scroll(&D(), &plot_, &target_, target_.rect(), 1));
        for (int lineCounter : {501, 503, 506}) {  // the cut at each place within a group of columns
            SPECPLOT_Clear(&plot_);
            plot_.LineCounter = lineCounter;
            ASSERT_TRUE(SPECPLOT_DrawSpectrum(&D(), &plot_, s.get(), nullptr));
            int bars = 0, cutAtTop = 0;
            ExpectBarsAreTheStripsLowestRows(plot_, UTL_ColorRefToQRgb(0x123456), &bars, &cutAtTop);
            EXPECT_GT(bars, 100) << reversed;
            EXPECT_LT(bars, plot_.FreqX2 - plot_.FreqX1 - 50) << reversed;
            const QRgb background = UTL_ColorRefToQRgb(0x123456);
            int barsAtTheSide = 0;
            const int side = reversed ? 0 : plot_.History.width() - 1;
            for (int y = 0; y < plot_.History.height(); ++y) barsAtTheSide += plot_.History.pixel(side, y) != background;
            EXPECT_GT(barsAtTheSide, 0) << reversed << " " << lineCounter;
        }
    }
}

TEST(SpecPlotSteps, TimeStepsRoundToClockUnits)
{
    struct Case {
        int mode;
        double label, expectedLabel, expectedMedium, expectedMinor;
    } cases[] = {
        {2, 1000.0, 1800.0, 600.0, 120.0},  // 17 minutes, then half hours
        {2, 500.0, 600.0, 120.0, 60.0},     // 8 minutes, then ten
        {3, 1000.0, 1800.0, 600.0, 120.0},
        {3, 100.0, 120.0, 30.0, 10.0},
        {3, 20.0, 15.0, 5.0, 1.0},
        {1, 1000.0, 1000.0, 500.0, 100.0},  // seconds from the start: unchanged
    };
    for (const Case& c : cases) {
        double label = c.label, medium = c.label / 2, minor = c.label / 10;
        SPECPLOT_RoundTimeSteps(c.mode, &minor, &medium, &label);
        EXPECT_DOUBLE_EQ(label, c.expectedLabel) << c.mode << " " << c.label;
        EXPECT_DOUBLE_EQ(medium, c.expectedMedium) << c.mode << " " << c.label;
        EXPECT_DOUBLE_EQ(minor, c.expectedMinor) << c.mode << " " << c.label;
    }
}

TEST(SpecPlotSteps, TickStepChoice)
{
    struct Case {
        double span, length, spacing, labelWidth;
        double minor, medium, label;
        int labels;
    } cases[] = {
        {100.0, 400.0, 8.0, 40.0, 5.0, 5.0, 10.0, 10},
        {100.0, 400.0, 8.0, 0.0, 2.0, 5.0, 10.0, 10},
        {1.0, 1000.0, 8.0, 40.0, 0.01, 0.01, 0.05, 20},
    };
    for (const Case& c : cases) {
        double minor = 0, medium = 0, label = 0;
        EXPECT_EQ(SPECPLOT_ChooseTickSteps(c.span, c.length, c.spacing, c.labelWidth, &minor, &medium, &label), c.labels)
            << c.span << " " << c.labelWidth;
        EXPECT_NEAR(minor, c.minor, c.minor * 1e-9) << c.span << " " << c.labelWidth;
        EXPECT_NEAR(medium, c.medium, c.medium * 1e-9) << c.span;
        EXPECT_NEAR(label, c.label, c.label * 1e-9) << c.span;
    }
}

TEST(SpecPlotSteps, MultiplesWithinAThousandth)
{
    EXPECT_TRUE(SPECPLOT_IsMultiple(30.0, 10.0));
    EXPECT_TRUE(SPECPLOT_IsMultiple(-0.3, 0.1));
    EXPECT_TRUE(SPECPLOT_IsMultiple(30.005, 10.0));
    EXPECT_FALSE(SPECPLOT_IsMultiple(30.5, 10.0));
    EXPECT_FALSE(SPECPLOT_IsMultiple(0.0, 0.0));
}

TEST_F(SpecPlotTest, AnAxisOfNoSpanGetsItsLineAndNoTicks)
{
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    uint8_t ticks[SPECPLOT_TICK_TABLE_SIZE];
    std::fill(std::begin(ticks), std::end(ticks), uint8_t{7});
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        SPECPLOT_DrawAxis(painter, 150, 250, 150, 50, -20.0, -20.0, false, UNIT_DB, "Amplitude", &D(), ticks);
    }
    EXPECT_TRUE(std::all_of(std::begin(ticks), std::end(ticks), [](uint8_t t) { return t == 0; }));
    EXPECT_EQ(image.pixel(150, 150), qRgb(0, 0, 0)) << "the axis line";
    for (int y = 50; y <= 250; ++y) ASSERT_EQ(image.pixel(152, y), qRgb(255, 255, 255)) << "no tick at " << y;
}

TEST_F(SpecPlotTest, TheFrameCopiesTheHistoryAndMarksTheAmplitudeTicks)
{
    ASSERT_TRUE(ScrollAndDraw(Levels(20.0f).get()));
    ASSERT_TRUE(SPECPLOT_DrawFrame(&D(), &plot_, &target_, target_.rect()));
    const QPoint inside(plot_.FreqX1 + 100, plot_.FreqY1 - 100);
    EXPECT_EQ(target_.pixel(inside), plot_.History.pixel(inside));
    EXPECT_EQ(target_.pixel(plot_.AmplXTop, (plot_.AmplYTop + plot_.AmplYBottom) / 2), qRgb(0x80, 0x80, 0x80))
        << "the amplitude axis in the grid colour";
    const int marks = static_cast<int>(std::count(std::begin(plot_.Ticks), std::end(plot_.Ticks), 1));
    EXPECT_GT(marks, 5);
    EXPECT_EQ(plot_.Ticks[0], 1) << "a tick at Amax, the axis's end";
}

TEST_F(SpecPlotTest, APlotTallerThanTheTickTableStaysInsideIt)
{
    target_ = QImage(800, 3000, QImage::Format_RGB32);
    D().TDDisplayOptions = CFG_3D_AMPLITUDE_GRID;
    ASSERT_TRUE(ScrollAndDraw(Levels(20.0f).get(), target_.rect()));
    ASSERT_GT(AxisLength(), SPECPLOT_TICK_TABLE_SIZE);
    ASSERT_TRUE(SPECPLOT_DrawFrame(&D(), &plot_, &target_, target_.rect()));
    ASSERT_TRUE(SPECPLOT_Scroll(&D(), &plot_, &target_, target_.rect(), 1));  // strip with the marks
    EXPECT_GT(std::count(std::begin(plot_.Ticks), std::end(plot_.Ticks), 1), 0);
    EXPECT_EQ(plot_.Strip.height(), AxisLength());
}

TEST(SpecPlotGuard, APlotWithoutItsGuardDoesNothing)
{
    T_SpecPlot plot;
    plot.Guard = 0;
    QImage target(800, 600, QImage::Format_RGB32);
    T_DisplayConfig d{};
    EXPECT_FALSE(SPECPLOT_Scroll(&d, &plot, &target, target.rect(), 1));
    EXPECT_FALSE(SPECPLOT_DrawFrame(&d, &plot, &target, target.rect()));
    EXPECT_TRUE(plot.History.isNull());
}

}  // namespace

}  // namespace spectrum_history_plot_test
