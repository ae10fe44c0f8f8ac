// The arrangement of graph, scale and waterfall inside the display panel for every style and
// orientation, its application to the main window's bitmaps, and the range setters.
#include "display/display_arrangement.h"

#include <gtest/gtest.h>

#include <QImage>

#include "config/config_store.h"
#include "config/user_config.h"
#include "config/sample_rates.h"
#include "display/display_layout.h"
#include "display/palettes.h"
#include "display/spectrum_frequencies.h"
#include "display/main_form_display.h"
#include "display/waterfall_painter.h"
#include "display/waterfall_state.h"
#include "util/units.h"

namespace display_arrangement_test {

namespace {

// Works on a copy, so the global record stays untouched. Clearing TDDisplayOptions keeps the 3D
// option that hides the scale from leaking into the expected sizes.
T_DisplayConfig Record(int style, int orientation, int graphArea)
{
    T_DisplayConfig d = UConfig.Display[0];
    d.SpectrumStyleNPos = style;
    d.SpectrumOrient = orientation;
    d.SpecGraphArea = graphArea;
    d.TDDisplayOptions = 0;
    return d;
}

struct Box {
    int32_t left, top, width, height;
};

// One row of the table: the style and orientation going in, then the expected visibility and
// rectangles of graph (g), scale (s) and waterfall (w).
struct Case {
    int style, orientation;
    bool graph, scale, waterfall;
    Box g, s, w;
};

// Panel 400 x 300, graph size 100, scale thickness 30.
TEST(DisplayArrangementTest, EveryStyleAndOrientation)
{
    // The visible parts keep a border of one pixel. In the first row the graph covers rows 1 to
    // 100, the scale 101 to 130 and the waterfall 131 to 298 of 300. A hidden graph or waterfall
    // still gets a strip two pixels thick, never a size of 0. Style 2 differs from style 1 only
    // with the vertical axis, where the order is reversed: waterfall from 1, scale from 269, graph
    // from 299.
    const Case cases[] = {
        // horizontal frequency axis: stacked
        {1, 0, true, true, true, {1, 1, 398, 100}, {1, 101, 398, 30}, {1, 131, 398, 168}},
        {2, 0, true, true, true, {1, 1, 398, 100}, {1, 101, 398, 30}, {1, 131, 398, 168}},
        {3, 0, true, true, false, {1, 1, 398, 269}, {1, 270, 398, 30}, {1, 298, 398, 2}},
        {0, 0, false, true, true, {1, 0, 398, 2}, {1, 1, 398, 30}, {1, 31, 398, 268}},
        {4, 0, false, true, true, {1, 0, 398, 2}, {1, 1, 398, 30}, {1, 31, 398, 268}},
        {7, 0, false, true, true, {1, 0, 398, 2}, {1, 1, 398, 30}, {1, 31, 398, 268}},
        // vertical frequency axis: side by side
        {1, 1, true, true, true, {1, 1, 100, 298}, {101, 1, 30, 298}, {131, 1, 268, 298}},
        {2, 1, true, true, true, {299, 1, 100, 298}, {269, 1, 30, 298}, {1, 1, 268, 298}},
        {3, 1, true, true, false, {31, 1, 368, 298}, {1, 1, 30, 298}, {0, 1, 2, 298}},
        {0, 1, false, true, true, {398, 1, 2, 298}, {369, 1, 30, 298}, {1, 1, 368, 298}},
    };
    for (const Case& c : cases) {
        const T_DisplayConfig d = Record(c.style, c.orientation, 100);
        // Fresh for each row, so no value of the row before can pass as a result of this one.
        T_DISPLAY_ARRANGEMENT r{};
        ASSERT_EQ(SPECDISP_CalcDisplayArrangement(&d, 400, 300, 30, &r), 1);
        // Names the row in the messages of the checks that follow, which otherwise would not tell
        // which style failed.
        SCOPED_TRACE(testing::Message() << "style " << c.style << " orientation " << c.orientation);
        EXPECT_EQ(r.GraphVisible, c.graph);
        EXPECT_EQ(r.ScaleVisible, c.scale);
        EXPECT_EQ(r.WaterfallVisible, c.waterfall);
        EXPECT_EQ(r.Orientation, c.orientation);
        EXPECT_EQ((Box{r.GraphLeft, r.GraphTop, r.GraphWidth, r.GraphHeight}).left, c.g.left);
        EXPECT_EQ(r.GraphTop, c.g.top);
        EXPECT_EQ(r.GraphWidth, c.g.width);
        EXPECT_EQ(r.GraphHeight, c.g.height);
        EXPECT_EQ(r.ScaleLeft, c.s.left);
        EXPECT_EQ(r.ScaleTop, c.s.top);
        EXPECT_EQ(r.ScaleWidth, c.s.width);
        EXPECT_EQ(r.ScaleHeight, c.s.height);
        EXPECT_EQ(r.WaterfallLeft, c.w.left);
        EXPECT_EQ(r.WaterfallTop, c.w.top);
        EXPECT_EQ(r.WaterfallWidth, c.w.width);
        EXPECT_EQ(r.WaterfallHeight, c.w.height);
    }
}

TEST(DisplayArrangementTest, GraphAndScaleSizesAreLimited)
{
    T_DISPLAY_ARRANGEMENT r{};
    // A graph size of 5 is below the lower limit and is raised to 20. The upper limit leaves 20
    // pixels of the panel, measured across the frequency axis, so it changes with the orientation
    // below.
    T_DisplayConfig d = Record(1, 0, 5);
    SPECDISP_CalcDisplayArrangement(&d, 400, 300, 30, &r);
    EXPECT_EQ(r.GraphSize, 20);
    d.SpecGraphArea = 1000;
    SPECDISP_CalcDisplayArrangement(&d, 400, 300, 30, &r);
    EXPECT_EQ(r.GraphSize, 280);  // panel height - 20
    d.SpectrumOrient = 1;
    SPECDISP_CalcDisplayArrangement(&d, 400, 300, 30, &r);
    EXPECT_EQ(r.GraphSize, 380);  // panel width - 20
    // The scale thickness has fixed limits of 20 and 200, which do not depend on the panel: 5
    // becomes 20 and 500 becomes 200.
    SPECDISP_CalcDisplayArrangement(&d, 400, 300, 5, &r);
    EXPECT_EQ(r.ScaleThickness, 20);
    SPECDISP_CalcDisplayArrangement(&d, 400, 300, 500, &r);
    EXPECT_EQ(r.ScaleThickness, 200);
}

// The waterfall takes over the room of the hidden scale. With a scale of 30 it would start at 31
// with a height of 268; without one it starts at 1 with 268 + 30 = 298.
TEST(DisplayArrangementTest, ThreeDStyleCanHideTheScale)
{
    T_DisplayConfig d = Record(CFG_STYLE_3D, 0, 100);
    d.TDDisplayOptions = CFG_3D_HIDE_MAIN_FREQ_SCALE;
    T_DISPLAY_ARRANGEMENT r{};
    SPECDISP_CalcDisplayArrangement(&d, 400, 300, 30, &r);
    EXPECT_FALSE(r.ScaleVisible);
    EXPECT_EQ(r.ScaleThickness, 0);
    EXPECT_EQ(r.WaterfallTop, 1);
    EXPECT_EQ(r.WaterfallHeight, 298);
}

// Hangs the test's own images into the global MainFormDisplay, so that arranging the display
// resizes and fills bitmaps the test can read. The global records changed on the way are saved
// first and put back at the end.
class ArrangeDisplayTest : public testing::Test {
protected:
    void SetUp() override
    {
        saved_ = UConfig.Display[0];
        savedAnalyser_ = UConfig.Analyser[0];
        // Element 0 holds request 18 and element 1 holds request 9; TearDown relies on the same
        // pairing. Other requests are not saved, so a test that uses them sets them itself.
        savedRequests_[0] = DisplayUpdateRequests[18];
        savedRequests_[1] = DisplayUpdateRequests[9];
        MainFormDisplay.WaterfallImage = &waterfall_;
        MainFormDisplay.WaterfallBitmaps[0] = &offscreen_[0];
        MainFormDisplay.WaterfallBitmaps[1] = &offscreen_[1];
        MainFormDisplay.FreqScaleImage = &scale_;
        MainFormDisplay.SpectrumPlotImage = &graph_;
        UConfig.Display[0].SpectrumStyleNPos = CFG_STYLE_GRAPH_LEFT;
        UConfig.Display[0].SpectrumOrient = 0;
        UConfig.Display[0].SpecGraphArea = 80;
        UConfig.Display[0].FreqScaleFixedSize = 25;
        // These colours hold red in the lowest byte, the reverse of QRgb. 0x000080 is therefore a
        // dark red, and 0xFF0000 in WaterBadColor is blue.
        UConfig.Display[0].SpectrumBgColor = 0x000080;
        UConfig.Display[0].FreqscaleFgColor = 0x00FF00;
        UConfig.Display[0].WaterBadColor = 0xFF0000;
    }
    void TearDown() override
    {
        // The images are members of the fixture and die with it, so the global pointers to them
        // must be cleared before that.
        MainFormDisplay.WaterfallImage = nullptr;
        MainFormDisplay.WaterfallBitmaps[0] = MainFormDisplay.WaterfallBitmaps[1] = nullptr;
        MainFormDisplay.FreqScaleImage = nullptr;
        MainFormDisplay.SpectrumPlotImage = nullptr;
        MainFormDisplay.PanelWidth = MainFormDisplay.PanelHeight = 0;
        MainFormDisplay.Arranged = 0;
        // The image size is set to fixed values here; unlike the records below, it is not saved by
        // SetUp.
        DisplayImageWidth[0] = 1024;
        DisplayImageHeight[0] = 600;
        UConfig.Display[0] = saved_;
        UConfig.Analyser[0] = savedAnalyser_;
        DisplayUpdateRequests[18] = savedRequests_[0];
        DisplayUpdateRequests[9] = savedRequests_[1];
    }
    QImage waterfall_, offscreen_[2], scale_, graph_;
    T_DisplayConfig saved_{};
    T_AnalyserConfig savedAnalyser_{};
    int32_t savedRequests_[2]{};
};

TEST_F(ArrangeDisplayTest, SizesAndFillsTheBitmapsAndServesTheRequests)
{
    MainFormDisplay.PanelWidth = 500;
    MainFormDisplay.PanelHeight = 400;
    DisplayUpdateRequests[18] = 3;
    DisplayUpdateRequests[9] = 0;
    SPECDISP_ArrangeDisplay(2);
    EXPECT_EQ(graph_.size(), QSize(498, 80));
    EXPECT_EQ(scale_.size(), QSize(498, 25));
    // Across the axis, the panel height of 400 loses the graph (80), the scale (25) and the two
    // border pixels, which leaves 293. Along the axis only the border goes: 500 - 2 = 498.
    EXPECT_EQ(waterfall_.size(), QSize(498, 400 - 80 - 25 - 2));
    // The three bitmaps are filled with three different colours, so a mix-up of the images or of
    // the byte order would show here.
    EXPECT_EQ(graph_.pixel(3, 3), qRgb(0x80, 0, 0));
    EXPECT_EQ(scale_.pixel(3, 3), qRgb(0, 0xFF, 0));
    EXPECT_EQ(waterfall_.pixel(3, 3), qRgb(0, 0, 0xFF));
    EXPECT_EQ(offscreen_[0].size(), waterfall_.size());
    EXPECT_EQ(offscreen_[1].size(), waterfall_.size());
    EXPECT_EQ(DisplayImageWidth[0], 498);
    EXPECT_EQ(DisplayImageHeight[0], 293);
    // The line count of the waterfall state has to follow the new bitmap size, otherwise the two
    // would disagree after a resize.
    EXPECT_EQ(WaterfallStates[0].Lines, SPECDISP_GetWaterfallCapacity(&waterfall_, 0));
    // Arranging clears request 18, whatever its count was, and raises request 9 in turn.
    EXPECT_EQ(DisplayUpdateRequests[18], 0);
    EXPECT_EQ(DisplayUpdateRequests[9], 1);
}

TEST_F(ArrangeDisplayTest, ATooSmallPanelLeavesTheImagesWhereTheyAre)
{
    MainFormDisplay.PanelWidth = 500;
    MainFormDisplay.PanelHeight = 400;
    SPECDISP_ArrangeDisplay(2);
    // A copy, not a reference: the second call works on the same global arrangement and would
    // otherwise be compared with itself.
    const T_DISPLAY_ARRANGEMENT before = MainFormDisplay.Arrangement;
    MainFormDisplay.PanelWidth = 15;
    DisplayUpdateRequests[18] = 1;
    SPECDISP_ArrangeDisplay(2);
    EXPECT_EQ(MainFormDisplay.Arrangement.WaterfallHeight, before.WaterfallHeight);
    EXPECT_EQ(MainFormDisplay.Arrangement.GraphWidth, before.GraphWidth);
    EXPECT_EQ(waterfall_.width(), 498);
    // The request stays pending when the panel is too small, so it is not lost and a later call
    // can still serve it.
    EXPECT_EQ(DisplayUpdateRequests[18], 1);
}

TEST_F(ArrangeDisplayTest, AmplitudeRangeStaysInTheUnitsLimits)
{
    struct Case {
        int32_t unit;
        double min, max, wantMin, wantMax;
    };
    // Equal limits give the full range of the unit, as 50, 50 becomes -200, 200. Reversed limits
    // are swapped, as -20, -120 becomes -120, -20. Each end is then limited on its own: in the
    // dBFS row -300 becomes -200 while 10 stays.
    const Case cases[] = {
        {UNIT_DB, 50, 50, -200, 200},      {UNIT_DB, -20, -120, -120, -20},
        {UNIT_DBFS, -300, 10, -200, 10},   {1, -5, 5, -2, 2},
        {2, -1, 50, 0, 50},                {3, -2000, 0, -1000, 0},
        {4, 1, 20000, 1, 10000},           {0, 7, 7, -200, 200},
    };
    UConfig.Display[0].ChnIndividualContrast = 0;
    for (const Case& c : cases) {
        UConfig.Analyser[0].Channel[0].PhysicalUnit = c.unit;
        SPECDISP_SetAmplitudeRange(1, c.min, c.max);  // without individual contrast: section 0
        EXPECT_DOUBLE_EQ(UConfig.Display[0].Section[0].AmplMin, c.wantMin) << c.unit << " " << c.min;
        EXPECT_DOUBLE_EQ(UConfig.Display[0].Section[0].AmplMax, c.wantMax) << c.unit << " " << c.max;
    }
    DisplayUpdateRequests[13] = 0;
    // This counts as unchanged only because the last row of the table left section 0 at -200 to
    // 200. A new row at the end of the table has to keep that result or this call must change with
    // it.
    SPECDISP_SetAmplitudeRange(0, -200, 200);  // unchanged: no request
    EXPECT_EQ(DisplayUpdateRequests[13], 0);
    SPECDISP_SetAmplitudeRange(0, -100, 0);
    EXPECT_EQ(DisplayUpdateRequests[13], 1);
    // The fixture does not save request 13, so it is cleared by hand to keep it from reaching
    // other tests.
    DisplayUpdateRequests[13] = 0;
}

TEST_F(ArrangeDisplayTest, FrequencyRangesAreLimitedToWhatTheAnalyserDelivers)
{
    T_DisplayChannelConfig& s = UConfig.Display[0].Section[0];
    double lo = 0, hi = 0;
    SPECDISP_GetFrequencyLimits(0, 0, &lo, &hi, 1);
    // The checks below need a real range between the limits; with lo equal to hi the reversed case
    // would test nothing.
    ASSERT_LT(lo, hi);
    s.OnePixelPerBin = 0;
    s.FreqMin = lo;
    s.FreqMax = hi;
    UConfig.Display[0].LogFreqScale = 0;
    ConfigChangeFlags = 0;
    // The first call may still correct something left over in the configuration, so its result is
    // ignored. The second call must then find nothing to change.
    SPECDISP_LimitFrequencyRanges();
    const bool changedBefore = SPECDISP_LimitFrequencyRanges();
    EXPECT_FALSE(changedBefore);
    s.FreqMin = lo - 1000;
    s.FreqMax = hi + 1000;
    EXPECT_TRUE(SPECDISP_LimitFrequencyRanges());
    EXPECT_DOUBLE_EQ(s.FreqMin, lo);
    EXPECT_DOUBLE_EQ(s.FreqMax, hi);
    // A correction also raises the flag for the FFT info dialog, so callers need not do that
    // themselves.
    EXPECT_NE(ConfigChangeFlags & CFG_CHANGE_DIALOG_FFT_INFO, 0u);
    // A reversed range is replaced by the whole possible range here, whereas
    // SPECDISP_SetFrequencyRange swaps the two values.
    s.FreqMin = hi;
    s.FreqMax = lo;  // reversed: the whole range
    EXPECT_TRUE(SPECDISP_LimitFrequencyRanges());
    EXPECT_DOUBLE_EQ(s.FreqMin, lo);
    EXPECT_DOUBLE_EQ(s.FreqMax, hi);
    ConfigChangeFlags = 0;
}

// The terminal index counts from 0 and the name from 1. Channel 1 has parameter set 1, while
// channel 3 falls back to set 0. The clamp changes its argument in place and takes the nearer
// limit, so 5 becomes 6 and 10 becomes 9 in the range 6 to 9.
TEST(DisplaySettersTest, SmallTextsAndHelpers)
{
    EXPECT_STREQ(SPECDISP_GetTerminalName(0), "Terminal 1");
    EXPECT_STREQ(SPECDISP_GetTerminalName(3), "Terminal 4");
    EXPECT_EQ(SPECDISP_GetFftParamSetOfChannel(1), 1);
    EXPECT_EQ(SPECDISP_GetFftParamSetOfChannel(0), 0);
    EXPECT_EQ(SPECDISP_GetFftParamSetOfChannel(3), 0);
    double v = 5;
    SPECDISP_ClampDouble(&v, 6, 9);
    EXPECT_EQ(v, 6);
    v = 10;
    SPECDISP_ClampDouble(&v, 6, 9);
    EXPECT_EQ(v, 9);
}

}  // namespace

namespace {

// The shown off-screen bitmap copied into the hidden one: the same pixels afterwards, whether
// the hidden one already had the shape (its own pixels are reused) or not.
TEST(WaterfallBitmapCopyTest, TheHiddenBitmapGetsTheShownPixels)
{
    QImage shown(64, 40, QImage::Format_RGB32);
    for (int y = 0; y < 40; ++y) {
        // Red grows by 4 per column and green by 6 per row without passing 255, so no two pixels
        // are alike and a shifted or incomplete copy cannot go unnoticed.
        for (int x = 0; x < 64; ++x) shown.setPixel(x, y, qRgb(x * 4, y * 6, (x + y) & 255));
    }
    QImage sameShape(64, 40, QImage::Format_RGB32);
    sameShape.fill(Qt::black);
    // constBits does not detach the image, so the address can be compared later to see whether the
    // copy wrote into the existing pixels.
    const uchar* ownPixels = sameShape.constBits();
    QImage otherShape(10, 10, QImage::Format_RGB32);
    // A display record of its own keeps the copy away from the global MainFormDisplay.
    T_MainFormDisplay m{};
    for (QImage* hidden : {&sameShape, &otherShape}) {
        m.WaterfallBitmaps[0] = &shown;
        m.WaterfallBitmaps[1] = hidden;
        // Index 0 names the shown bitmap, and the copy goes into the other one. The first pass has
        // a matching target, the second must also change the target's size from 10 x 10 to 64 x
        // 40.
        SPECDISP_CopyWaterfallBitmap(&m, 0);
        EXPECT_EQ(*hidden, shown);
    }
    // QImage shares its pixels on a plain assignment, which would give the hidden bitmap another
    // address. The unchanged address shows that the pixels themselves were copied.
    EXPECT_EQ(sameShape.constBits(), ownPixels);
    // A copy does not reach back into the source.
    sameShape.setPixel(0, 0, qRgb(1, 2, 3));
    EXPECT_NE(shown.pixel(0, 0), sameShape.pixel(0, 0));
}

}  // namespace

namespace {

// The range setter and the scale's pixel mapping, on the arranged display.
class FrequencySetterTest : public ArrangeDisplayTest {
protected:
    void SetUp() override
    {
        // The base class must run first, since it saves the display and analyser records that are
        // changed below.
        ArrangeDisplayTest::SetUp();
        // The sample rate and its divisor lie outside the records the base class saves, so this
        // class has to restore them itself.
        savedRate_ = UConfig.SampleRate;
        savedDivisor_ = UConfig.SampleRateDivisor;
        UConfig.SampleRate = 8192;
        UConfig.SampleRateDivisor = 1;
        T_AnalyserChannelConfig& c = UConfig.Analyser[0].Channel[0];
        // 8192 samples at a rate of 8192 make each FFT bin exactly 1 Hz wide, which keeps the
        // expected ranges below easy to work out.
        c.NrOfSamples = 8192;
        c.RateDivisor = 1;
        c.ComplexFFT = CFG_FFT_REAL;
        UConfig.Display[0].Section[0].OnePixelPerBin = 0;
        UConfig.Display[0].LogFreqScale = 0;
        UConfig.Display[0].SpectrumMirror = 0;
        UConfig.Display[0].FreqOffset = 0.0;
        UConfig.Display[0].DrawingOptions &= ~CFG_DRAW_NO_REDRAW_ON_CHANGE;
        MainFormDisplay.PanelWidth = 600;
        MainFormDisplay.PanelHeight = 400;
        // Runs after the settings and the panel size are in place, so the scale image has its
        // final size when a test maps pixels to frequencies.
        SPECDISP_ArrangeDisplay(0);
    }
    void TearDown() override
    {
        UConfig.SampleRate = savedRate_;
        UConfig.SampleRateDivisor = savedDivisor_;
        ArrangeDisplayTest::TearDown();
    }
    int32_t savedRate_ = 0;
    int32_t savedDivisor_ = 0;
};

TEST_F(FrequencySetterTest, ANarrowRangeBecomesTenBinsWideAroundItsCentre)
{
    // The expected limits below are counted in bins, so they hold only if a bin is 1 Hz wide.
    ASSERT_DOUBLE_EQ(CFG_GetFftBinWidth(CFG_GetDecimatedInputSampleRate(), UConfig.Analyser[0].Channel, 0), 1.0);
    WaterfallStates[0].RestartIndex = 0;
    // The limits are given in the wrong order and lie only 1 Hz apart. Their centre is 1000.5, and
    // ten bins of 1 Hz around it give 995.5 to 1005.5.
    SPECDISP_SetFrequencyRange(&MainFormDisplay, 0, 1001.0, 1000.0, SPECDISP_RANGE_LIMIT, 0);
    // A reference into the global record, so the later checks read the values each new call has
    // set.
    const T_DisplayChannelConfig& s = UConfig.Display[0].Section[0];
    EXPECT_DOUBLE_EQ(s.FreqMin, 995.5);
    EXPECT_DOUBLE_EQ(s.FreqMax, 1005.5);
    EXPECT_EQ(MainFormDisplay.CurrentSection, 0);
    EXPECT_EQ(DisplayUpdateRequests[SPECDISP_REQ_SPECTRUM_GRAPH], 1);
    EXPECT_NE(ConfigChangeFlags & CFG_CHANGE_USER_CONFIG, 0u);

    // Without the option the values are taken as they are, swapped into order.
    SPECDISP_SetFrequencyRange(&MainFormDisplay, 0, 1001.0, 1000.0, 0, 0);
    EXPECT_DOUBLE_EQ(s.FreqMin, 1000.0);
    EXPECT_DOUBLE_EQ(s.FreqMax, 1001.0);
    // Beyond what the analyser delivers: clamped into its limits.
    double lo = 0.0, hi = 0.0;
    SPECDISP_GetFrequencyLimits(0, 0, &lo, &hi, 1);
    // The wanted range is wider than the possible one, so it cannot be shifted into place with its
    // span kept, and both ends land on the limits.
    SPECDISP_SetFrequencyRange(&MainFormDisplay, 0, lo - 500.0, hi + 500.0, SPECDISP_RANGE_LIMIT, 0);
    EXPECT_DOUBLE_EQ(s.FreqMin, lo);
    EXPECT_DOUBLE_EQ(s.FreqMax, hi);
    ConfigChangeFlags = 0;
}

// A range pushed past one end of the possible range (a pan) keeps its span; setting the range a
// section has already refreshes the scale but restarts no waterfall, a new one does.
TEST_F(FrequencySetterTest, APushedRangeKeepsItsSpanAndOnlyANewRangeRestartsTheWaterfall)
{
    double lo = 0.0, hi = 0.0;
    SPECDISP_GetFrequencyLimits(0, 0, &lo, &hi, 1);
    // The pushed ranges are 1000 Hz wide and keep their span only if the possible range has room
    // for them.
    ASSERT_GT(hi - lo, 1000.0);
    const T_DisplayChannelConfig& s = UConfig.Display[0].Section[0];
    // The lower end is 300 Hz below the limit, so the whole range moves up by 300: lo - 300 to lo
    // + 700 becomes lo to lo + 1000. Clamping the lower end alone would leave 700 Hz.
    SPECDISP_SetFrequencyRange(&MainFormDisplay, 0, lo - 300.0, lo + 700.0, SPECDISP_RANGE_LIMIT, 0);
    EXPECT_DOUBLE_EQ(s.FreqMin, lo);
    EXPECT_DOUBLE_EQ(s.FreqMax, lo + 1000.0);
    SPECDISP_SetFrequencyRange(&MainFormDisplay, 0, hi - 700.0, hi + 300.0, SPECDISP_RANGE_LIMIT, 0);
    EXPECT_DOUBLE_EQ(s.FreqMin, hi - 1000.0);
    EXPECT_DOUBLE_EQ(s.FreqMax, hi);

    // The calls above may have raised both requests already, so they are cleared to show what the
    // next call does.
    DisplayUpdateRequests[SPECDISP_REQ_RESTART_WATERFALL] = 0;
    DisplayUpdateRequests[SPECDISP_REQ_FREQ_CONTROLS] = 0;
    // A value other than 0, so the check below can tell that the call selects its section even
    // when the range stays the same.
    MainFormDisplay.CurrentSection = 1;
    SPECDISP_SetFrequencyRange(&MainFormDisplay, 0, s.FreqMin, s.FreqMax, 0, 0);
    EXPECT_EQ(DisplayUpdateRequests[SPECDISP_REQ_RESTART_WATERFALL], 0);
    EXPECT_EQ(DisplayUpdateRequests[SPECDISP_REQ_FREQ_CONTROLS], 1);
    EXPECT_EQ(MainFormDisplay.CurrentSection, 0);
    SPECDISP_SetFrequencyRange(&MainFormDisplay, 0, 1000.0, 2000.0, 0, 0);
    EXPECT_EQ(DisplayUpdateRequests[SPECDISP_REQ_RESTART_WATERFALL], 1);
    ConfigChangeFlags = 0;
}

TEST_F(FrequencySetterTest, ScalePixelsMapToFrequenciesAndTheGapBehindASection)
{
    SPECDISP_SetFrequencyRange(&MainFormDisplay, 0, 1000.0, 2000.0, 0, 0);
    ASSERT_NE(MainFormDisplay.FreqScaleImage, nullptr);
    const QImage& scale = *MainFormDisplay.FreqScaleImage;
    T_SPECDISP_LAYOUT layout{};
    // Calculated with the size of the real scale image, so the section positions agree with the
    // pixels passed to the mapping below.
    SPECDISP_CalcLayout(0, scale.width(), scale.height(), 0, &layout);
    const int32_t start = layout.SectionStart[0];
    const int32_t end = start + layout.SectionSize[0];
    ASSERT_GT(layout.SectionSize[0], 100);
    // Both start at -1, which no check below expects, so an output that was not written would be
    // noticed.
    int section = -1, gap = -1;
    // Even if the section filled the whole 598 pixels of the scale, one pixel would be about 1.7
    // Hz, so a tolerance of 5 Hz covers rounding to a neighbouring pixel.
    EXPECT_NEAR(SPECDISP_FreqScalePixelToFreq(start, 5, &section, &gap), 1000.0, 5.0);
    EXPECT_EQ(section, 0);
    EXPECT_EQ(gap, 0);
    const double middle = SPECDISP_FreqScalePixelToFreq((start + end) / 2, 5, &section, &gap);
    EXPECT_NEAR(middle, 1500.0, 5.0);
    for (int32_t x : {end + 1, end + 4}) {
        // A pixel in the gap has no frequency and returns 0. The gap flag tells this apart from a
        // real 0 Hz, and the section is the one in front of the gap.
        EXPECT_DOUBLE_EQ(SPECDISP_FreqScalePixelToFreq(x, 5, &section, &gap), 0.0) << x;
        EXPECT_EQ(gap, 1) << x;
        EXPECT_EQ(section, 0) << x;
    }
    // The gap is four pixels wide: the fifth lies in the next shown section (whichever one the
    // arrangement placed there) or in none.
    bool nextSection = false;
    for (int s = 1; s < CFG_NUM_DISPLAY_SECTIONS; ++s) {
        const int32_t first = layout.SectionStart[s];
        // A section of size 0 is not shown and is skipped. The start belongs to a section, the
        // pixel at start plus size does not.
        if (layout.SectionSize[s] > 0 && first <= end + 5 && end + 5 < first + layout.SectionSize[s]) nextSection = true;
    }
    const double beyond = SPECDISP_FreqScalePixelToFreq(end + 5, 5, &section, &gap);
    EXPECT_EQ(gap, 0);
    if (nextSection) {
        EXPECT_NE(section, 0);
    } else {
        EXPECT_DOUBLE_EQ(beyond, 0.0);
    }
    UConfig.Display[0].SpectrumMirror = 1;  // the axis runs the other way
    EXPECT_NEAR(SPECDISP_FreqScalePixelToFreq(start, 5, &section, &gap), 2000.0, 5.0);
    UConfig.Display[0].SpectrumMirror = 0;
    UConfig.Display[0].FreqOffset = 7000.0;
    // The expected value uses CLI_GetFreqOffset and not the plain 7000, so the test follows
    // whatever offset the program applies to this section. The mirror is off again, so the start
    // pixel stands for 1000 Hz before the offset is added.
    EXPECT_NEAR(SPECDISP_FreqScalePixelToDisplayFreq(start, 5, &section, &gap), 1000.0 + CLI_GetFreqOffset(0, 0), 5.0);
}

TEST_F(FrequencySetterTest, WaterfallPalettesOnlyOnEightBitScreens)
{
    // The function returns the bitmap depth in use, here with the depth still untouched.
    EXPECT_EQ(SPECDISP_SetWaterfallPalettes(), SpecDispBitmapDepth);
    const int32_t savedDepth = SpecDispBitmapDepth;
    QImage indexed(8, 8, QImage::Format_Indexed8);
    // The same colour fills the whole table, so a palette entry that differs from it must have
    // been written by the call.
    indexed.setColorTable(QList<QRgb>(256, qRgb(1, 2, 3)));
    MainFormDisplay.WaterfallBitmaps[0] = &indexed;
    // The depth is a global variable, so it is saved above and restored below; at any other value
    // the display would go on as an 8-bit one.
    SpecDispBitmapDepth = 8;
    EXPECT_EQ(SPECDISP_SetWaterfallPalettes(), 8);
    const T_LogPalette* palette = SPECDISP_GetPalette(0, 0);
    const T_PaletteEntry& e = palette->palPalEntry[200];
    EXPECT_EQ(indexed.color(200), qRgb(e.peRed, e.peGreen, e.peBlue));
    SpecDispBitmapDepth = savedDepth;
    // The indexed image is local to this test, so the global pointer must leave it before it goes
    // out of scope.
    MainFormDisplay.WaterfallBitmaps[0] = &offscreen_[0];
}

}  // namespace

}  // namespace display_arrangement_test
