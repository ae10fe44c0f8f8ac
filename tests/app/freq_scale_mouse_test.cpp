// The frequency scale under the mouse, the frequency fields' keys and the wheel: a click gives
// the frequency the scale shows at that pixel, drags pan the range, the wheel zooms around the
// pointer (and nowhere between sections), the VFO field steps the digit at its caret, and the
// popups' zoom-in works on the clicked frequency.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <memory>

#include "app/display_markers.h"
#include "app/display_mouse.h"
#include "app/freq_scale_mouse.h"
#include "app/freq_scale_zoom.h"
#include "app/frequency_fields.h"
#include "app/start_stop_menu.h"
#include "app/vfo_keys.h"
#include "app_test_support.h"
#include "freq_scale_test_support.h"
#include "config/user_config.h"
#include "display/click_areas.h"
#include "display/display_menu_texts.h"
#include "display/frequency_scale.h"
#include "display/frequency_scale_mapping.h"
#include "dsp/fft_filter_config.h"
#include "dsp/fft_filter_response.h"
#include "display/main_form_display.h"
#include "support/station_list.h"

namespace freq_scale_mouse_test {

namespace {

// 404 pixels over the default 0 .. 4000 Hz put 1000 Hz exactly on pixel 101, 2000 Hz on 202 and
// 3000 Hz on 303, so the tests can name round frequencies.
constexpr int32_t kScaleWidth = 404;
constexpr int32_t kScaleHeight = 30;
constexpr int32_t kScaleTop = 120;  // in Grp_Spectra

// The handlers work on the global UConfig and MainFormDisplay, so both are copied before a test
// changes them and put back afterwards. FftFilterResponses, ClickAreas and the station list are
// not covered; a test that fills them has to restore or clear them itself.
class FreqScaleMouse : public app_test::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // Taken before SetUpOneSectionScale loads the defaults, which overwrite the settings to be
        // kept.
        saved_ = std::make_unique<T_UConfig>(UConfig);
        savedDisplay_ = MainFormDisplay;
        app_test::SetUpOneSectionScale();

        scale_ = QImage(kScaleWidth, kScaleHeight, QImage::Format_RGB32);
        // The display only holds a pointer to this member. TearDown puts the earlier pointer back
        // before scale_ is destroyed.
        MainFormDisplay.FreqScaleImage = &scale_;
        MainFormDisplay.PanelWidth = kScaleWidth;
        MainFormDisplay.PanelHeight = 300;
        MainFormDisplay.Arranged = 1;
        // The three areas are stacked without gaps over 300 rows: graph 0 .. 119, scale 120 ..
        // 149, waterfall 150 .. 299. The hit test and the wheel depend on these borders.
        T_DISPLAY_ARRANGEMENT& a = MainFormDisplay.Arrangement;
        a = T_DISPLAY_ARRANGEMENT{};
        a.GraphVisible = a.ScaleVisible = a.WaterfallVisible = true;
        a.GraphWidth = a.ScaleWidth = a.WaterfallWidth = kScaleWidth;
        a.GraphHeight = kScaleTop;
        a.ScaleTop = kScaleTop;
        a.ScaleHeight = kScaleHeight;
        a.WaterfallTop = kScaleTop + kScaleHeight;
        a.WaterfallHeight = 300 - a.WaterfallTop;
        // The scale's height matches this hand-made arrangement, so a range change does not
        // arrange the display anew.
        MainFormDisplay.FreqScaleSize = SPECDISP_GetFreqScaleSize(&MainFormDisplay);
        form_.SelectedDisplaySection = 0;
        // The popup hooks only count, so a test can tell which of the two menus a click led to,
        // and that a drag led to none.
        form_.FreqScale.PopupFreqScale = [this](int32_t, int32_t) { ++scalePopups_; };
        form_.FreqScale.PopupFilterCtrl = [this](int32_t, int32_t) { ++filterPopups_; };
    }
    void TearDown() override
    {
        MainFormDisplay = savedDisplay_;
        UConfig = *saved_;
        // Key handlers ignore keys while this count is not zero, so a leftover count would disturb
        // the tests that follow.
        GuiBusyCount = 0;
        AppTest::TearDown();
    }
    static void SetRange(double lo, double hi)
    {
        UConfig.Display[0].Section[0].FreqMin = lo;
        UConfig.Display[0].Section[0].FreqMax = hi;
    }
    static double Min() { return UConfig.Display[0].Section[0].FreqMin; }
    static double Max() { return UConfig.Display[0].Section[0].FreqMax; }
    // Press and release at the same pixel without a move between them, which makes it a click and
    // not a drag. x and y count from the scale image's corner.
    void Click(int32_t x, int32_t y = kScaleHeight / 2)
    {
        Img_FreqScale1MouseDown(form_, APP_BUTTON_LEFT, x, y);
        Img_FreqScale1MouseUp(form_, APP_BUTTON_LEFT, x, y);
    }
    // The wheel at scale pixel x.
    bool Wheel(int delta, int32_t x, const T_FreqFieldKeyHandler& focused = {})
    {
        // Unlike the Img_ handlers, FormMouseWheel takes a position in the whole panel, so the
        // middle row of the scale is 120 + 15 = 135.
        return FormMouseWheel(form_, 0, delta, x, kScaleTop + kScaleHeight / 2, focused);
    }

    // Filter n as a 1000..2000 Hz band-pass shown on the scale; what it was before.
    static T_FftFilterResponse ShowBandpass(int n)
    {
        // The caller needs the old response to put it back at its end. The passband flag set below
        // lives in UConfig, which TearDown restores anyway.
        const T_FftFilterResponse saved = FftFilterResponses[n];
        T_FftFilterResponse& r = FftFilterResponses[n];
        r.FilterType = 3;
        r.Options = 0;
        // The band is the centre plus and minus half the bandwidth: 1500 - 500 = 1000 Hz and 1500
        // + 500 = 2000 Hz.
        r.CenterFreq = 1500.0;
        r.Bandwidth = 1000.0;
        r.FreqShift = 0.0;
        UConfig.FftFilters.Filter[n].FftFilterOptions |= CFG_FFTF_SHOW_PASSBAND;
        return saved;
    }

    std::unique_ptr<T_UConfig> saved_;
    T_MainFormDisplay savedDisplay_{};
    QImage scale_;
    int scalePopups_ = 0;
    int filterPopups_ = 0;
};

// One axis setting and the pixel clicked on it. fmin and fmax are the section's own range without
// the offset; the offset is only added to the frequency that is shown.
struct ClickCase {
    const char* name;
    int log;
    int mirror;
    double fmin, fmax;
    double offset;
    int32_t x;
};

class FreqScaleClick : public FreqScaleMouse, public testing::WithParamInterface<ClickCase> {};

TEST_P(FreqScaleClick, GivesTheFrequencyTheScaleShowsThere)
{
    const ClickCase& c = GetParam();
    T_DisplayConfig& d = UConfig.Display[0];
    d.LogFreqScale = c.log;
    d.SpectrumMirror = c.mirror;
    d.FreqOffset = c.offset;
    SetRange(c.fmin, c.fmax);
    int32_t start = -1, size = 0;
    SPECDISP_FreqScaleSectionPixels(&MainFormDisplay, 0, &start, &size);
    // The expected value is computed from start and size, so the section must fill the whole image
    // for the pixels in the cases to mean what they say.
    ASSERT_EQ(start, 0);
    ASSERT_EQ(size, kScaleWidth);
    int32_t p = c.x - start;
    // A mirrored scale counts from its right end: pixel 101 becomes 404 - 101 = 303, which is 3000
    // Hz instead of 1000 Hz.
    if (c.mirror != 0) p = size - p;
    // On a logarithmic axis equal pixel steps multiply the frequency. Pixel 202 is half way, so
    // 100 Hz * exp(0.5 * ln 100) gives 1000 Hz. On a linear axis pixel 303 gives 3000 Hz, and with
    // the offset of the last case 10003000 Hz.
    const double expected = c.log != 0 ? c.fmin * std::exp(p * std::log(c.fmax / c.fmin) / size) + c.offset
                                       : c.fmin + p * (c.fmax - c.fmin) / size + c.offset;
    Click(c.x);
    // The tolerance is relative, about 10 Hz at 10 MHz, and the added 1e-9 keeps it above zero for
    // the left edge, where the expected value is 0.
    EXPECT_NEAR(form_.ClickFreq, expected, 1e-6 * std::fabs(expected) + 1e-9) << c.name;
    EXPECT_EQ(form_.SelectedDisplaySection, 0);
    EXPECT_EQ(scalePopups_, 1) << "a plain click opens the scale's popup";
    EXPECT_DOUBLE_EQ(Min(), c.fmin) << "a click does not pan";
    EXPECT_DOUBLE_EQ(Max(), c.fmax);
}

INSTANTIATE_TEST_SUITE_P(
    Axes, FreqScaleClick,
    testing::Values(ClickCase{"linear", 0, 0, 0.0, 4000.0, 0.0, 101}, ClickCase{"left edge", 0, 0, 0.0, 4000.0, 0.0, 0},
                    ClickCase{"logarithmic", 1, 0, 100.0, 10000.0, 0.0, 202},
                    ClickCase{"zoomed", 0, 0, 1000.0, 1500.0, 0.0, 37},
                    ClickCase{"mirrored", 0, 1, 0.0, 4000.0, 0.0, 101},
                    ClickCase{"display offset", 0, 0, 0.0, 4000.0, 10000000.0, 303}),
    [](const testing::TestParamInfo<ClickCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter's name, so "left
        // edge" becomes "left_edge".
        std::string n = info.param.name;
        for (char& ch : n) {
            if (ch == ' ') ch = '_';
        }
        return n;
    });

TEST_F(FreqScaleMouse, APanMovesTheRangeByTheDraggedShareOfTheSpan)
{
    for (int mirror : {0, 1}) {
        UConfig.Display[0].SpectrumMirror = mirror;
        // Set anew for each pass, since the pass before has moved it. The range lies far enough
        // from both 0 and 24000 Hz that the pan is not cut short.
        SetRange(8000.0, 12000.0);
        Img_FreqScale1MouseDown(form_, APP_BUTTON_LEFT, 200, 15);
        EXPECT_EQ(form_.FreqScale.Cursor, T_ScaleCursor::SizeWE);
        const int32_t d = 37;
        Img_FreqScale1MouseMove(form_, 200 + d, 15);
        // 37 of 404 pixels are 37 * 4000 / 404 = 366.3 Hz. The frequency under the pointer moves
        // along with it, so a drag to the right lowers both ends to 7633.7 .. 11633.7 Hz; on a
        // mirrored scale it raises them to 8366.3 .. 12366.3 Hz.
        const double df = d * 4000.0 / kScaleWidth * (mirror != 0 ? -1.0 : 1.0);
        EXPECT_NEAR(Min(), 8000.0 - df, 1e-9) << "mirror " << mirror;
        EXPECT_NEAR(Max(), 12000.0 - df, 1e-9);
        Img_FreqScale1MouseUp(form_, APP_BUTTON_LEFT, 200 + d, 15);
        EXPECT_EQ(scalePopups_, 0) << "a pan opens no popup";
        EXPECT_EQ(form_.FreqScale.Cursor, T_ScaleCursor::Default);
    }
}

TEST_F(FreqScaleMouse, APanStopsAtTheEndOfThePossibleRange)
{
    SetRange(0.0, 4000.0);
    Img_FreqScale1MouseDown(form_, APP_BUTTON_LEFT, 100, 15);
    // 200 pixels to the right ask for a range about 1980 Hz lower, but it already starts at 0.
    // Both ends stay, so the span is not squeezed at the limit.
    Img_FreqScale1MouseMove(form_, 300, 15);
    EXPECT_DOUBLE_EQ(Min(), 0.0);
    EXPECT_DOUBLE_EQ(Max(), 4000.0);
    Img_FreqScale1MouseUp(form_, APP_BUTTON_LEFT, 300, 15);
}

TEST_F(FreqScaleMouse, AWheelNotchZoomsAroundThePointerAndBack)
{
    SetRange(0.0, 4000.0);
    const int32_t x = 101;  // 1000 Hz on 404 pixels
    int s = -1, gap = 1;
    ASSERT_DOUBLE_EQ(SPECDISP_FreqScalePixelToFreq(&MainFormDisplay, x, 15, &s, &gap), 1000.0);
    // One notch shrinks the distance from the pointer to each end to 95 %: 1000 - 0.95 * 1000 = 50
    // Hz and 1000 + 0.95 * 3000 = 3850 Hz.
    EXPECT_FALSE(Wheel(120, x)) << "zooming leaves the handled flag clear";
    EXPECT_NEAR(Min(), 50.0, 1e-9);
    EXPECT_NEAR(Max(), 3850.0, 1e-9);
    // 1000 Hz is under the pointer still.
    EXPECT_NEAR(SPECDISP_FreqScalePixelToFreq(&MainFormDisplay, x, 15, nullptr, nullptr), 1000.0, 1e-6);
    // The notch back divides by the same 0.95, so 950 / 0.95 = 1000 Hz and 2850 / 0.95 = 3000 Hz
    // restore the first range. Multiplying by 1.05 would end at 2.5 Hz.
    Wheel(-120, x);
    EXPECT_NEAR(Min(), 0.0, 1e-6);
    EXPECT_NEAR(Max(), 4000.0, 1e-6);
}

TEST_F(FreqScaleMouse, AWheelOverTheGapBetweenSectionsChangesNothing)
{
    // The amplitude bar takes its width from the section, which leaves pixels on the scale that
    // belong to no frequency.
    UConfig.Display[0].AmplitudeBar = 1;
    UConfig.Display[0].AmplitudeBarSize = 40;
    int32_t start = 0, size = 0;
    SPECDISP_FreqScaleSectionPixels(&MainFormDisplay, 0, &start, &size);
    ASSERT_LT(size, kScaleWidth);
    int s = -1, gap = 0;
    // In the gap the mapping still reports the section beside it, here 0, so a caller has to look
    // at the gap flag and not only at the section.
    SPECDISP_FreqScalePixelToFreq(&MainFormDisplay, start + size + 1, 15, &s, &gap);
    ASSERT_EQ(gap, 1);
    ASSERT_EQ(s, 0);
    bool stepped = false;
    // The wheel must not fall through to the focused field either, although the scale does nothing
    // with it.
    EXPECT_FALSE(Wheel(120, start + size + 1, [&](uint16_t&, int) { stepped = true; }));
    EXPECT_DOUBLE_EQ(Min(), 0.0);
    EXPECT_DOUBLE_EQ(Max(), 4000.0);
    EXPECT_FALSE(stepped);
}

TEST_F(FreqScaleMouse, TheWheelStepsTheFocusedFieldElsewhere)
{
    uint16_t seen = 0;
    const T_FreqFieldKeyHandler field = [&](uint16_t& key, int) { seen = key; };
    // Over the graph.
    EXPECT_TRUE(FormMouseWheel(form_, 0, 120, 50, 20, field));
    EXPECT_EQ(seen, APP_KEY_UP);
    EXPECT_TRUE(FormMouseWheel(form_, 0, -120, 50, 20, field));
    EXPECT_EQ(seen, APP_KEY_DOWN);
    // Over the scale with wheel zooming off.
    UConfig.UseMousewheelToZoomOrScroll = 0;
    seen = 0;
    EXPECT_TRUE(Wheel(120, 101, field));
    EXPECT_EQ(seen, APP_KEY_UP);
    EXPECT_DOUBLE_EQ(Max(), 4000.0);
    // No focused field, or plain fields: left to the window.
    EXPECT_FALSE(FormMouseWheel(form_, 0, 120, 50, 20, {}));
    UConfig.PlainFreqInputFields = 1;
    seen = 0;
    // With plain fields the handler is not even called, which is why seen stays 0.
    EXPECT_FALSE(FormMouseWheel(form_, 0, 120, 50, 20, field));
    EXPECT_EQ(seen, 0);
}

TEST_F(FreqScaleMouse, HitTestNamesTheImageAndThePlaceInIt)
{
    float rx = -1.0f, ry = -1.0f;
    // The place is given as a share of the image: 101 / 404 = 0.25 across and 60 / 120 = 0.5 down.
    EXPECT_EQ(HitTestDisplayArea(form_, 101, 60, &rx, &ry), APP_AREA_GRAPH);
    EXPECT_FLOAT_EQ(rx, 101.0f / kScaleWidth);
    EXPECT_FLOAT_EQ(ry, 0.5f);
    // A border row belongs to the area below it: 120 is the scale's first row and 150 the
    // waterfall's. The outputs may be null.
    EXPECT_EQ(HitTestDisplayArea(form_, 0, kScaleTop, nullptr, nullptr), APP_AREA_FREQ_SCALE);
    EXPECT_EQ(HitTestDisplayArea(form_, 0, kScaleTop + kScaleHeight, nullptr, nullptr), APP_AREA_WATERFALL);
    // Column 404 is one past the last. Outside the images the outputs are set to 0 and do not keep
    // the values of the earlier hit.
    EXPECT_EQ(HitTestDisplayArea(form_, kScaleWidth, 10, &rx, &ry), APP_AREA_NONE);
    EXPECT_EQ(rx, 0.0f);
    EXPECT_EQ(ry, 0.0f);
}

TEST_F(FreqScaleMouse, UpStepsTheDigitAtTheCaretAndKeepsTheCaret)
{
    UConfig.NcoFreqHz = 14200000.0;
    ShowFrequencyInEdit(form_.Ed_VFO, 14200000.0, 2, 0, ' ');
    ASSERT_EQ(form_.Ed_VFO.Text, "14 200 000");
    // The caret is an index into the text with its separators: in "14 200 000" the spaces are at 2
    // and 6, so 7 is the hundreds digit and each step is 100 Hz.
    const int caret = form_.Ed_VFO.Caret;
    ASSERT_EQ(form_.Ed_VFO.Text[caret], '0');
    ASSERT_EQ(caret, 7);  // before the hundreds digit
    uint16_t key = APP_KEY_UP;
    Ed_VFOKeyDown(form_, true, key, 0);
    EXPECT_EQ(key, 0);
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 14200100.0);
    EXPECT_EQ(form_.Ed_VFO.Text, "14 200 100");
    EXPECT_EQ(form_.Ed_VFO.Caret, caret);
    // The handler takes the key by reference and clears it once used, so it has to be set again
    // before each press.
    key = APP_KEY_UP;
    Ed_VFOKeyDown(form_, true, key, 0);
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 14200200.0);
    key = APP_KEY_DOWN;
    Ed_VFOKeyDown(form_, true, key, 0);
    key = APP_KEY_DOWN;
    Ed_VFOKeyDown(form_, true, key, 0);
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 14200000.0);
    // The count must be balanced again after the handler has written the field, or the next key
    // would be ignored.
    EXPECT_EQ(GuiBusyCount, 0);
}

TEST_F(FreqScaleMouse, ReturnAppliesTheTypedValue)
{
    UConfig.NcoFreqHz = 0.0;
    form_.Ed_VFO.Text = "7.05M";
    form_.Ed_VFO.Caret = 2;
    uint16_t key = APP_KEY_RETURN;
    Ed_VFOKeyDown(form_, true, key, 0);
    EXPECT_EQ(key, 0);
    // The M suffix multiplies by a million, 7.05 * 1000000. The value reaches both the settings
    // and the sound side's VFO frequency.
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 7050000.0);
    EXPECT_DOUBLE_EQ(SOUND_VfoFrequency, 7050000.0);
}

TEST_F(FreqScaleMouse, KeysDoNothingWhileBusyAndUpPassesWithPlainFields)
{
    UConfig.NcoFreqHz = 1000.0;
    ShowFrequencyInEdit(form_.Ed_VFO, 1000.0, 0, 0, ' ');
    uint16_t key = APP_KEY_UP;
    // Three cases leave the key as it was, so that others can still handle it: a busy GUI, a false
    // second argument, and plain fields. As nothing clears the key, it is not set again between
    // them.
    GuiBusyCount = 1;
    Ed_VFOKeyDown(form_, true, key, 0);
    GuiBusyCount = 0;
    EXPECT_EQ(key, APP_KEY_UP);
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 1000.0);
    Ed_VFOKeyDown(form_, false, key, 0);
    EXPECT_EQ(key, APP_KEY_UP);
    UConfig.PlainFreqInputFields = 1;
    Ed_VFOKeyDown(form_, true, key, 0);
    EXPECT_EQ(key, APP_KEY_UP);
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 1000.0);
    // Plain fields give up only the digit stepping. Return still applies the text, where k
    // multiplies by a thousand.
    form_.Ed_VFO.Text = "2k";
    key = APP_KEY_RETURN;
    Ed_VFOKeyDown(form_, true, key, 0);
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 2000.0);
}

TEST_F(FreqScaleMouse, AClickOnAFilterMarkOpensTheFilterMenuNotTheScalePopup)
{
    const T_FftFilterResponse savedResponse = ShowBandpass(1);
    UConfig.StartDigitalFilter = 0;
    CLICKAREA_Clear(&ClickAreas[CLICKAREA_SCALE_PASSBANDS]);
    // The mark covers x 140 .. 160 and y 10 .. 14, so (150, 12) hits it and x = 300 does not. Its
    // code carries the filter's index in multiples of 256: 259 / 256 gives filter 1, the one
    // ShowBandpass set up.
    CLICKAREA_Add(&ClickAreas[CLICKAREA_SCALE_PASSBANDS], 140, 10, 21, 5, 1 * 256 + 3);
    Img_FreqScale1MouseMove(form_, 150, 12);
    EXPECT_EQ(MainFormDisplay.SelectedPassbandMark, 256 + 3) << "the hovered mark is highlighted";
    EXPECT_EQ(form_.FreqScale.Cursor, T_ScaleCursor::Arrow);
    Click(150, 12);
    EXPECT_EQ(filterPopups_, 1);
    EXPECT_EQ(scalePopups_, 0);
    EXPECT_EQ(form_.FreqScale.PopupFilter, 1);
    // -1 means that no mark is being dragged; pressing the mark must not leave a drag behind after
    // the release.
    EXPECT_EQ(form_.FreqScale.DraggedFilterArea, -1);
    T_FilterPopupTexts texts;
    ASSERT_TRUE(GetFilterPopupTexts(form_, 1, &texts));
    EXPECT_EQ(texts.F1, "f1=1000.0 Hz");
    EXPECT_EQ(texts.F2, "f2=2000.0 Hz");
    EXPECT_EQ(texts.F3, "fz=0.0 Hz");
    // Filters are counted from 0 in the code but from 1 in the texts, so index 1 reads "#2".
    EXPECT_EQ(texts.Control, "Filter #2 : BANDPASS, bw=1000 Hz");
    EXPECT_TRUE(texts.Muted);
    PM_FilterMutedClick(form_);
    EXPECT_EQ(UConfig.StartDigitalFilter, 2);
    Img_FreqScale1MouseMove(form_, 300, 12);
    EXPECT_EQ(MainFormDisplay.SelectedPassbandMark, -1) << "leaving the mark drops the highlight";
    CLICKAREA_Clear(&ClickAreas[CLICKAREA_SCALE_PASSBANDS]);
    FftFilterResponses[1] = savedResponse;
}

TEST_F(FreqScaleMouse, DraggingTheGapBetweenTwoSectionsSplitsWithinTenToNinety)
{
    UConfig.Display[0].SplitFreqScale = 1;
    UConfig.Display[0].SplitFreqPercent[0] = 50;
    UConfig.Display[0].SplitFreqPercent[1] = 50;
    int32_t start = 0, size = 0;
    SPECDISP_FreqScaleSectionPixels(&MainFormDisplay, 0, &start, &size);
    ASSERT_LT(size, kScaleWidth / 2 + 1);
    // The section ends at start + size - 1, so this pixel lies in the gap to its right. That gap
    // is separator 0.
    const int32_t gapX = start + size + 1;
    Img_FreqScale1MouseMove(form_, gapX, 15);
    EXPECT_EQ(form_.FreqScale.HoverSeparator, 0);
    EXPECT_EQ(form_.FreqScale.Cursor, T_ScaleCursor::SplitH);
    Img_FreqScale1MouseDown(form_, APP_BUTTON_LEFT, gapX, 15);
    EXPECT_EQ(form_.FreqScale.DraggedSeparator, 0);
    Img_FreqScale1MouseMove(form_, 303, 15);
    // The pointer's place in whole percent of the scale becomes the first section's share: 303 *
    // 100 / 404 = 75.
    EXPECT_EQ(UConfig.Display[0].SplitFreqPercent[0], 303 * 100 / kScaleWidth);
    // Pixel 2 would give 0 % and pixel 403 would give 99 %; they are held at 10 and 90, so neither
    // section can vanish.
    Img_FreqScale1MouseMove(form_, 2, 15);
    EXPECT_EQ(UConfig.Display[0].SplitFreqPercent[0], 10);
    Img_FreqScale1MouseMove(form_, kScaleWidth - 1, 15);
    EXPECT_EQ(UConfig.Display[0].SplitFreqPercent[0], 90);
    Img_FreqScale1MouseUp(form_, APP_BUTTON_LEFT, kScaleWidth - 1, 15);
    EXPECT_EQ(form_.FreqScale.DraggedSeparator, -1);
    EXPECT_EQ(scalePopups_, 0) << "a gap drag opens no popup";
    EXPECT_DOUBLE_EQ(Min(), 0.0) << "nor pans";
    EXPECT_DOUBLE_EQ(Max(), 4000.0);
}

TEST_F(FreqScaleMouse, ASectionOfTwentyPixelsOrLessIsNotPanned)
{
    // The new image is assigned to the same object, so the pointer in MainFormDisplay stays valid
    // and the section is now 20 pixels wide.
    scale_ = QImage(20, kScaleHeight, QImage::Format_RGB32);
    Img_FreqScale1MouseDown(form_, APP_BUTTON_LEFT, 5, 15);
    Img_FreqScale1MouseMove(form_, 15, 15);
    EXPECT_DOUBLE_EQ(Min(), 0.0);
    EXPECT_DOUBLE_EQ(Max(), 4000.0);
    Img_FreqScale1MouseUp(form_, APP_BUTTON_LEFT, 15, 15);
}

TEST_F(FreqScaleMouse, HoveringNamesTerminalsFiltersAndStationsElseShowsTheFrequency)
{
    const T_FftFilterResponse savedResponse = ShowBandpass(0);
    UConfig.ReadCursorOpts &= ~CFG_CURSOR_TEXT_AT_MOUSE;
    // The 5 is the number under which the station is looked up; the station's click area below
    // carries the same number as its code.
    test_support::SetStations({{5, 2500.0, "DCF77", "Germany", ""}});
    for (int list : {CLICKAREA_SCALE_DIGIMODES, CLICKAREA_SCALE_PASSBANDS, CLICKAREA_SCALE_STATIONS}) {
        CLICKAREA_Clear(&ClickAreas[list]);
    }
    // The codes name what is under the pointer: 2 is the third terminal, counted from 0, and 3 is
    // below 256 and so belongs to filter 0.
    CLICKAREA_Add(&ClickAreas[CLICKAREA_SCALE_DIGIMODES], 40, 2, 20, 10, 2);
    CLICKAREA_Add(&ClickAreas[CLICKAREA_SCALE_PASSBANDS], 140, 10, 21, 5, 3);
    CLICKAREA_Add(&ClickAreas[CLICKAREA_SCALE_STATIONS], 250, 0, 10, 8, 5);
    T_PointerView& v = PointerView;

    Img_FreqScale1MouseMove(form_, 45, 5);
    EXPECT_EQ(v.MovingText, "Terminal 3");
    EXPECT_EQ(v.MovingTextX, 45 + 8);
    // The text's place is in panel coordinates, so the scale's top is added: 120 + 5 + 8 = 133.
    EXPECT_EQ(v.MovingTextY, kScaleTop + 5 + 8);
    EXPECT_EQ(form_.FreqScale.Cursor, T_ScaleCursor::Arrow);

    // A filter's text sits 8 pixels further right and down than the others.
    Img_FreqScale1MouseMove(form_, 150, 12);
    EXPECT_EQ(v.MovingText, SPECDISP_GetFilterMenuText(3));
    EXPECT_EQ(v.MovingTextX, 150 + 16);
    EXPECT_EQ(v.MovingTextY, kScaleTop + 12 + 16);

    Img_FreqScale1MouseMove(form_, 255, 4);
    EXPECT_EQ(v.MovingText, SPECDISP_GetFreqListMenuText(5));
    EXPECT_EQ(v.MovingText.rfind("DCF77:", 0), 0u) << v.MovingText;
    EXPECT_EQ(form_.FreqScale.Cursor, T_ScaleCursor::Arrow);

    // Elsewhere the frequency, beside the pointer and as the cursor box's one line.
    Img_FreqScale1MouseMove(form_, 300, 20);
    const double f = SPECDISP_FreqScalePixelToDisplayFreq(&MainFormDisplay, 300, 20, nullptr);
    // A level of 1e300 gives a text without a level part, which the search for a comma below
    // confirms.
    EXPECT_EQ(v.MovingText, MovingCursorValues(0, f, 1e300, 0));
    EXPECT_EQ(v.CursorMemo, v.MovingText);
    EXPECT_NE(v.MovingText.find("Hz"), std::string::npos) << v.MovingText;
    EXPECT_EQ(v.MovingText.find(','), std::string::npos) << "no level on the scale: " << v.MovingText;
    EXPECT_EQ(form_.FreqScale.Cursor, T_ScaleCursor::Default);

    // These lists and the filter response outlive the fixture, so marks left here would be hit by
    // later tests on the scale.
    for (int list : {CLICKAREA_SCALE_DIGIMODES, CLICKAREA_SCALE_PASSBANDS, CLICKAREA_SCALE_STATIONS}) {
        CLICKAREA_Clear(&ClickAreas[list]);
    }
    test_support::ClearStations();
    FftFilterResponses[0] = savedResponse;
}

}  // namespace

}  // namespace freq_scale_mouse_test
