// Waterfall annotations: the time-grid spacing and labels, the sorted list of waterfall texts,
// texts and circles at frequencies, and the time-grid line.
#include "display/waterfall_annotations.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstring>

#include "display_test_support.h"

namespace waterfall_annotations_test {

namespace {

using display_test::SetPlainDisplay;

class WaterfallAnnotations : public testing::Test {
  protected:
    void SetUp() override
    {
        SetPlainDisplay();
        SpecDispWaterfallTextCount = 0;
    }
    T_DisplayConfig& D() { return UConfig.Display[0]; }
};

TEST_F(WaterfallAnnotations, TimeGridSpacing)
{
    D().TimeGridSeconds = 7.0;
    EXPECT_EQ(SPECDISP_GetTimeGridSpacing(0), 7.0);
    D().WaterTimeGrid = 2;  // automatic
    struct Case {
        double lineInterval, spacing;
    };
    const Case cases[] = {{0.02, 2.0},  {0.01, 1.0},   {0.04, 5.0},    {0.0013, 0.1},
                          {0.15, 15.0}, {0.3, 30.0}, {0.5, 60.0},   {3.0, 300.0},   {10.0, 900.0},
                          {50.0, 3600.0}, {100.0, 10800.0}, {500.0, 21600.0}, {0.0, 0.001}};
    for (const Case& c : cases) {
        D().WaterScrollInterval = c.lineInterval;
        EXPECT_NEAR(SPECDISP_GetTimeGridSpacing(0), c.spacing, c.spacing * 1e-9) << c.lineInterval;
    }
}

TEST_F(WaterfallAnnotations, TimeLabels)
{
    const double t = 1700000000.0 + 3723.25;  // 2023-11-14 23:15:23.25 UTC
    char text[81];
    struct Case {
        int kind;
        double interval;
        const char* user;
        const char* want;
    };
    const Case cases[] = {
        {CFG_TIME_LABEL_SECONDS, 0.02, "", "23"},   // spacing 2 s
        {CFG_TIME_LABEL_SECONDS, 0.002, "", "23.2"},  // spacing 0.2 s
        {CFG_TIME_LABEL_SECONDS, 0.0002, "", "23.25"},
        {CFG_TIME_LABEL_HH_MM, 0.1, "", "23:15"},
        {CFG_TIME_LABEL_HH_MM_SS, 0.1, "", "23:15:23"},
        {CFG_TIME_LABEL_USER, 0.1, "hh:mm", "23:15"},
        {CFG_TIME_LABEL_NONE, 0.1, "", ""},
    };
    D().WaterTimeGrid = 2;
    for (const Case& c : cases) {
        D().WaterTimeLabel = c.kind;
        D().WaterScrollInterval = c.interval;
        std::snprintf(D().UserTimeLabel, sizeof D().UserTimeLabel, "%s", c.user);
        SPECDISP_FormatTimeLabel(t, &D(), nullptr, text);
        EXPECT_STREQ(text, c.want) << c.kind << " " << c.interval;
    }
}

TEST_F(WaterfallAnnotations, TextListStaysSortedAndKeepsTheNewest64)
{
    T_SpectrumTextMessage m{};
    for (double t : {30.0, 10.0, 20.0}) {
        m.dblUnixTime = t;
        SPECDISP_InsertWaterfallText(&m);
    }
    ASSERT_EQ(SpecDispWaterfallTextCount, 3);
    EXPECT_EQ(SpecDispWaterfallTexts[0].dblUnixTime, 10.0);
    EXPECT_EQ(SpecDispWaterfallTexts[2].dblUnixTime, 30.0);
    EXPECT_EQ(SPECDISP_FindWaterfallTextSlot(15.0), 1);
    EXPECT_EQ(SPECDISP_FindWaterfallText(20.0)->dblUnixTime, 20.0);
    EXPECT_EQ(SPECDISP_FindWaterfallText(31.0), nullptr);
    EXPECT_EQ(SPECDISP_NextWaterfallText(&SpecDispWaterfallTexts[0])->dblUnixTime, 20.0);
    EXPECT_EQ(SPECDISP_NextWaterfallText(&SpecDispWaterfallTexts[2]), nullptr);
    for (int i = 0; i < 70; ++i) {
        m.dblUnixTime = 100.0 + i;
        SPECDISP_InsertWaterfallText(&m);
    }
    EXPECT_EQ(SpecDispWaterfallTextCount, 64);
    EXPECT_EQ(SpecDispWaterfallTexts[63].dblUnixTime, 169.0);  // the newest kept
    EXPECT_EQ(SpecDispWaterfallTexts[0].dblUnixTime, 106.0);   // the oldest fell off
    m.dblUnixTime = 0.0;  // now
    EXPECT_EQ(SPECDISP_InsertWaterfallText(&m), 63);
    EXPECT_GT(SpecDispWaterfallTexts[63].dblUnixTime, 1.6e9);
}

TEST_F(WaterfallAnnotations, TextsAndCirclesAtFrequencies)
{
    UConfig.Analyser[0].ConnectSpectrumCh2To = 1;  // two sections of 250 pixels
    QImage image(504, 60, QImage::Format_RGB32);
    image.fill(Qt::black);
    T_SpectrumTextMessage m{};
    m.dblFrequency = 500.0;
    m.iSection = SPECTRUM_TEXT_ALL_SECTIONS;
    m.iTextColor = 0xFFFFFF;
    m.iRotation = -1;
    std::strcpy(m.szText, "XX");
    D().WaterLabelTransparent = 1;
    EXPECT_EQ(SPECDISP_DrawWaterfallText(0, &D(), &WaterfallStates[0], &image, 10, &m), 1);
    auto inkIn = [&](int x0, int x1) {
        int ink = 0;
        for (int y = 10; y < 30; ++y) {
            for (int x = x0; x < x1; ++x) ink += qGray(image.pixel(x, y)) > 128 ? 1 : 0;
        }
        return ink;
    };
    EXPECT_GT(inkIn(125, 145), 10);  // section 0 at 500 Hz
    EXPECT_GT(inkIn(379, 399), 10);  // and section 1
    EXPECT_EQ(inkIn(200, 250), 0);
    EXPECT_EQ(WaterfallStates[0].TextHeight > 0, true);
    // A circle outside every section draws nothing; inside, a red ring of radius 4.
    image.fill(Qt::black);
    SPECDISP_DrawWaterfallCircle(0, &D(), &WaterfallStates[0], &image, 20, 5000.0, 1);
    EXPECT_EQ(inkIn(0, 504), 0);
    SPECDISP_DrawWaterfallCircle(0, &D(), &WaterfallStates[0], &image, 20, 500.0, 1);
    EXPECT_EQ(qRed(image.pixel(125 + 4, 20)), 255);
    EXPECT_EQ(image.pixel(125, 20), qRgb(0, 0, 0));  // the centre stays
}

TEST_F(WaterfallAnnotations, TimeGridLineAndShortTicks)
{
    QImage image(300, 50, QImage::Format_RGB32);
    image.fill(Qt::black);
    D().WaterTimeLabel = CFG_TIME_LABEL_NONE;
    D().WaterGridColor = 0x00FF00;
    EXPECT_EQ(SPECDISP_DrawTimeGridLine(&D(), &image, 10, nullptr, 0.0), 0);
    EXPECT_EQ(image.pixel(150, 10), qRgb(0, 255, 0));
    D().TimeGridStyle = 2;  // ticks of at most 20 pixels
    SPECDISP_DrawTimeGridLine(&D(), &image, 20, nullptr, 0.0);
    EXPECT_EQ(image.pixel(20, 20), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(21, 20), qRgb(0, 0, 0));
    D().WaterTimeLabel = CFG_TIME_LABEL_HH_MM;
    EXPECT_GT(SPECDISP_DrawTimeGridLine(&D(), &image, 30, nullptr, 3600.0), 5);
}

}  // namespace

}  // namespace waterfall_annotations_test
