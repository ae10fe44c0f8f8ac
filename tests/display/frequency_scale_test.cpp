// The frequency scale: label pictures, tick positions on linear and logarithmic axes, the
// unit on the first label, station markers with their click areas, and the amplitude bar.
#include "display/frequency_scale.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>

#include <vector>

#include "display/click_areas.h"
#include "display_test_support.h"
#include "util/graphics.h"
#include "support/station_list.h"
#include "support/test_support.h"

namespace frequency_scale_test {

namespace {

using display_test::SetPlainDisplay;

class FrequencyScale : public testing::Test {
  protected:
    void SetUp() override
    {
        SetPlainDisplay();
        D().FreqScaleOptions = 1;  // labels along the axis
        UConfig.FreqMarkers.Hidden = 1;
    }
    void TearDown() override { test_support::ClearStations(); }
    T_DisplayConfig& D() { return UConfig.Display[0]; }
    QImage Scale(int32_t width, int32_t height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::red);
        SPECDISP_DrawFrequencyScale(0, &D(), nullptr, 0, -1, &image,
                                    {.Labels = true, .Background = 0xFFFFFF, .Foreground = 0x000000});
        return image;
    }
};

bool Dark(QRgb c)
{
    return qGray(c) < 128;
}

// Runs of columns with ink in rows y0..y1, as (first, last) pairs; gaps below `gap` columns
// join runs (the blanks inside one label).
std::vector<std::pair<int, int>> InkRuns(const QImage& image, int y0, int y1, int gap)
{
    std::vector<std::pair<int, int>> runs;
    int lastInk = -1000;
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        for (int y = y0; y <= y1 && !ink; ++y) ink = Dark(image.pixel(x, y));
        if (!ink) continue;
        if (!runs.empty() && x - lastInk <= gap) {
            runs.back().second = x;
        } else {
            runs.emplace_back(x, x);
        }
        lastInk = x;
    }
    return runs;
}

TEST(LabelPictures, FollowTheLabelStep)
{
    struct Case {
        double step;
        const char* picture;
        double value;
        const char* text;
    };
    const Case cases[] = {{200.0, "###0", 1400.0, "1400"},     {1.0, "###0", -3.0, "-3"},
                          {0.5, "####0.0", 12.5, "12.5"},      {0.05, "###0.00", 0.25, "0.25"},
                          {0.002, "##0.000", 1.004, "1.004"},  {0.0005, "#0.0000", 0.0015, "0.0015"},
                          {0.1, "####0.0", -0.01, "0.0"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(SPECDISP_LabelPicture(c.step), c.picture) << c.step;
        char text[32];
        SPECDISP_FormatByPicture(c.picture, c.value, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(FrequencyScale, LinearLabelsEveryHundredHertzFirstOneWithUnit)
{
    D().Section[0].FreqMax = 1000.0;
    const QImage image = Scale(800, 30);
    {
        const test_support::TempDir dir;
        EXPECT_TRUE(image.save(QString::fromStdString(dir.file("telvoro_scale_linear.png"))));
    }
    const QFontMetrics fm(GRAF_MakeFont(D().ScaleFontName, D().ScaleFontSize, 0));
    const int th = fm.height();
    // Labels sit in the top rows (yl = 0), ticks hang from the bottom.
    const auto runs = InkRuns(image, 0, th - 3, 2 * fm.horizontalAdvance(QLatin1Char(' ')) + 2);
    ASSERT_GE(runs.size(), 4u);
    // 1000 Hz over 800 pixels: a label every 100 Hz (80 pixels), the number centred on its
    // tick; only the first carries " Hz", so it is that much wider than the number alone.
    ASSERT_EQ(runs.size(), 9u);
    for (size_t k = 0; k < runs.size(); ++k) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", static_cast<int>(100 * (k + 1)));
        const int numberWidth = fm.boundingRect(QString::fromLatin1(number)).width();
        EXPECT_NEAR(runs[k].first + numberWidth / 2.0, 80.0 * (k + 1), 3.0) << k;
        char label[24];
        std::snprintf(label, sizeof label, k == 0 ? "%s Hz" : "%s", number);
        EXPECT_NEAR(runs[k].second - runs[k].first + 1, fm.boundingRect(QString::fromLatin1(label)).width(), 3) << k;
    }
    // Ticks every 10 Hz (8 pixels), each reaching the bottom row.
    const auto ticks = InkRuns(image, 29, 29, 0);
    ASSERT_EQ(ticks.size(), 100u);
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i].first, static_cast<int>(8 * i));
}

TEST_F(FrequencyScale, LogarithmicAxisTicksAtOneToNineTimesPowersOfTen)
{
    D().LogFreqScale = 1;
    D().Section[0].FreqMin = 150.0;
    D().Section[0].FreqMax = 20000.0;
    const QImage image = Scale(800, 30);
    {
        const test_support::TempDir dir;
        EXPECT_TRUE(image.save(QString::fromStdString(dir.file("telvoro_scale_log.png"))));
    }
    T_SPECDISP_FREQ_AXIS axis;
    SPECDISP_InitFreqAxis(0, 0, -1, 800, 0.0, 0.0, &axis);
    std::vector<int> expected;
    for (double f : {150.0, 200.0, 300.0, 400.0, 500.0, 600.0, 700.0, 800.0, 900.0, 1000.0, 2000.0,
                     3000.0, 4000.0, 5000.0, 6000.0, 7000.0, 8000.0, 9000.0, 10000.0, 20000.0}) {
        const int x = SPECDISP_FreqAxisFreqToPixel(&axis, f, 1);
        if (x < 800) expected.push_back(x);
    }
    const auto ticks = InkRuns(image, 29, 29, 0);
    std::vector<int> found;
    for (const auto& t : ticks) found.push_back(t.first);
    EXPECT_EQ(found, expected);
    // Major ticks (labelled) only at 1000 and 10000: they reach up to the label row.
    const QFontMetrics fm(GRAF_MakeFont(D().ScaleFontName, D().ScaleFontSize, 0));
    const int th = fm.height();
    for (size_t i = 0; i < expected.size(); ++i) {
        const bool major = i == 9 || i == 18;
        EXPECT_EQ(Dark(image.pixel(expected[i], th + 1)), major) << i;
    }
}

TEST_F(FrequencyScale, StationsOfOneFrequencyStackAndRegisterClickAreas)
{
    D().Section[0].FreqMax = 1000.0;
    D().StationFreqColor = 0x0000FF;
    test_support::SetStations({{1, 300.0, "DCF77", "", ""},
                       {2, 300.0, "DCF77", "", ""},  // same call sign: one label
                       {3, 300.0, "HBG", "", ""},
                       {4, 600.0, "", "", "N inactive"},
                       {5, 700.0, "", "Germany", ""}});
    QImage graph(800, 200, QImage::Format_RGB32);
    graph.fill(Qt::white);
    CLICKAREA_Clear(&ClickAreas[CLICKAREA_GRAPH_STATIONS]);
    SPECDISP_DrawFreqListMarkers(0, &D(), nullptr, 0, -1, &graph, 1);
    const T_CLICK_AREAS& list = ClickAreas[CLICKAREA_GRAPH_STATIONS];
    ASSERT_EQ(list.Count, 3);  // DCF77 and HBG stacked at 300 Hz, Germany at 700 Hz
    EXPECT_EQ(list.Areas[0].identifier, 1);
    EXPECT_EQ(list.Areas[1].identifier, 3);
    EXPECT_GT(list.Areas[1].y, list.Areas[0].y);
    EXPECT_EQ(list.Areas[2].identifier, 5);
    // The tick of 300 Hz in the station colour; none at 600 Hz.
    EXPECT_EQ(graph.pixel(240, 150), qRgb(255, 0, 0));
    EXPECT_EQ(graph.pixel(480, 150), qRgb(255, 255, 255));
    EXPECT_NE(CLICKAREA_Find(&ClickAreas[CLICKAREA_GRAPH_STATIONS], list.Areas[2].x + 1, list.Areas[2].y + 1), nullptr);
}

TEST_F(FrequencyScale, AmplitudeBarScaleAndThickness)
{
    D().AmplitudeBar = 1;
    D().AmplitudeBarSize = 100;
    D().AmplitudeBarRange = 100.0;
    QImage image(500, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    SPECDISP_DrawAmplitudeBar(0, &D(), &image, -1, 1, 0xFFFFFF, 0x000000);
    T_SPECDISP_LAYOUT layout;
    SPECDISP_CalcLayout(0, 500, 30, -1, &layout);
    const int32_t start = layout.SectionStart[5];
    EXPECT_EQ(image.pixel(start + 1, 0), qRgb(255, 255, 255));  // filled background
    EXPECT_EQ(image.pixel(start - 2, 0), qRgb(255, 0, 0));      // nothing outside the bar
    EXPECT_TRUE(Dark(image.pixel(start + 50, 29)));             // the 0 % tick in the middle
    D().FreqScaleFixedSize = 3;
    EXPECT_EQ(SPECDISP_GetFreqScaleSize(&MainFormDisplay), 8);
    D().FreqScaleFixedSize = 0;
    D().FreqScaleOptions = 0;
    EXPECT_GE(SPECDISP_GetFreqScaleSize(&MainFormDisplay), 35);
}

TEST(ClampPairAndShades, Table)
{
    int32_t p = -5, q = 50;
    SPECDISP_ClampPair(20, 0, &p, &q);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(q, 20);
}

}  // namespace

}  // namespace frequency_scale_test
