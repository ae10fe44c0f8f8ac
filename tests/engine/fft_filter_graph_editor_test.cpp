// The filter window's logic without a window: the graph editor's mapping, zoom and buttons, the
// curve resampling, the option and decimation items, the notch-field checks, the grids' text
// rows and the plug-in's unterminated message.
#include "engine/fft_filter_graph_editor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/fft_filter_control.h"
#include "engine/fft_filter_graph.h"
#include "engine/fft_filter_settings_scope.h"

namespace fft_filter_graph_editor_test {

namespace {

// Drives the graph editor, the curve resampling and the FFTFC_ helpers directly and compares the
// results with worked numbers. The fixture fixes one geometry, 8000 S/s over 1024 points and so
// 7.8125 Hz per point, and the editor tests then vary UConfig and send mouse events or zoom steps
// to filter 0. Results land partly in the globals UConfig and FftFilterResponses, so a test must
// set up the global values it relies on. The FftFilterControl tests use no fixture: they build
// their own structures, and two of them also read edited grid rows back into the structure the
// rows came from.
class FftGraphEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Created before any setting is touched and destroyed last in TearDown, so all the changes
        // to UConfig made by a test fall within its lifetime.
        settings_ = std::make_unique<fftf_test::SettingsScope>();
        fftf_test::SetInputRate(8000.0);
        for (T_FftFilterConfig& s : UConfig.FftFilters.Filter) {
            s.FilterFftSize = 1024;
            s.FftFilterType = CFG_FFTF_TYPE_CUSTOM;
            s.GraphMinLevel = -100.0;
            s.GraphMaxLevel = 0.0;
        }
        // The graph shows the whole band of a real signal, 0 to half of 8000 Hz, so a test that
        // needs room to scroll must narrow it first.
        UConfig.FftGraphFmin = 0.0;
        UConfig.FftGraphFmax = 4000.0;
        UConfig.FftLogScale = 0;
        // GoogleTest builds a new fixture object for each test, but this drag state is global and
        // would otherwise carry over from an earlier test.
        FftGraphDrag = {};
        // Comes after the rate, size and type are set, because it applies the settings as they
        // stand at the call.
        FFTFILT_ApplyConfig();
    }
    void TearDown() override
    {
        FftGraphDrag = {};
        settings_.reset();
    }
    // Sends one event to filter 0 on the standard image. A drag is made of several calls, a
    // FFTGE_MOUSE_DOWN followed by FFTGE_MOUSE_MOVE, with the state between them kept outside this
    // helper.
    T_FftGraphEditResult Mouse(int target, int x, int y, int event, bool left = true)
    {
        return editor_.HandleMouse(0, target, {x, y, event, left, false}, kImage);
    }

    static constexpr T_FftGraphImage kImage{1000, 220, 20};  // plot 1000 x 200 pixels, 4 Hz per pixel
    std::unique_ptr<fftf_test::SettingsScope> settings_;
    CFftGraphEditor editor_;
};

TEST_F(FftGraphEditor, NothingHappensWithoutAUsableGeometry)
{
    const struct {
        double fmin, fmax, lmin, lmax;
        T_FftGraphImage image;
    } cases[] = {
        {0, 4000, 0, 0, kImage},           // no level range
        {2000, 2000, -100, 0, kImage},     // no frequency range
        {0, 4000, -100, 0, {10, 220, 20}}, // too narrow
        {0, 4000, -100, 0, {500, 30, 20}}, // too low
    };
    // Each case sets all four limits again, so no case depends on what the one before it left
    // behind.
    for (const auto& c : cases) {
        UConfig.FftGraphFmin = c.fmin;
        UConfig.FftGraphFmax = c.fmax;
        UConfig.FftFilters.Filter[0].GraphMinLevel = c.lmin;
        UConfig.FftFilters.Filter[0].GraphMaxLevel = c.lmax;
        const float before = FftFilterResponses[0].ResponseRe[10];
        const T_FftGraphEditResult r = editor_.HandleMouse(0, FFTGE_TARGET_RESPONSE, {40, 100, FFTGE_MOUSE_DOWN, true, false}, c.image);
        EXPECT_FALSE(r.Valid);
        EXPECT_EQ(FftFilterResponses[0].ResponseRe[10], before);
    }
}

TEST_F(FftGraphEditor, MapsPixelsToPointLevelAndReadout)
{
    // x 250 = 1000 Hz = point 128 (7.8125 Hz each); y 50 = three quarters of the plot.
    const T_FftGraphEditResult r = Mouse(FFTGE_TARGET_RESPONSE, 250, 50, FFTGE_MOUSE_DOWN);
    ASSERT_TRUE(r.Valid);
    // 250 pixels at 4 Hz each give 1000 Hz. The level comes from the height: 50 of 200 plot rows
    // down from 0 dB towards -100 dB is -25 dB, and it is reported in dB even while the scale is
    // linear.
    EXPECT_DOUBLE_EQ(editor_.MouseFreq, 1000.0);
    EXPECT_DOUBLE_EQ(editor_.MouseLevel, -25.0);
    // On the linear scale the stored value is the height as a fraction of the plot, 1 - 50 / 200 =
    // 0.75, whatever the dB limits are.
    EXPECT_FLOAT_EQ(FftFilterResponses[0].ResponseRe[128], 0.75f);
    EXPECT_EQ(r.Readout, "1000  Hz , 0.75 x");
    // The same pixel now means a level in dB, so the stored factor becomes 10^(-25/20), about
    // 0.056, instead of 0.75.
    UConfig.FftLogScale = 1;
    EXPECT_EQ(Mouse(FFTGE_TARGET_LIMITER, 250, 50, FFTGE_MOUSE_DOWN).Readout, "1000  Hz , -25.0 dB");
    EXPECT_NEAR(FftFilterResponses[0].LimiterThrsh[128], std::pow(10.0, -25.0 / 20.0), 1e-7);
    // Clicking a curve also selects it for editing, so the selection follows the target of the
    // last mouse press.
    EXPECT_EQ(UConfig.FftEditSel, FFTGE_TARGET_LIMITER);
}

TEST_F(FftGraphEditor, FractionStaysWithinThePlot)
{
    UConfig.FftLogScale = 1;
    // The three events form one drag without a release. Here x 100 is 400 Hz, or point 51.2, which
    // is checked at index 51; y 500 lies far below the 200 plot rows and counts as the lowest
    // level, 10^(-100/20) = 1e-5.
    Mouse(FFTGE_TARGET_LIMITER, 100, 500, FFTGE_MOUSE_DOWN);
    EXPECT_FLOAT_EQ(FftFilterResponses[0].LimiterThrsh[51], 1e-5f);  // -100 dB, never below
    Mouse(FFTGE_TARGET_LIMITER, 300, -400, FFTGE_MOUSE_MOVE);
    EXPECT_FLOAT_EQ(FftFilterResponses[0].LimiterThrsh[153], 1.0f);  // 0 dB, never above
    UConfig.FftLogScale = 0;
    Mouse(FFTGE_TARGET_LIMITER, 400, 900, FFTGE_MOUSE_MOVE);
    // On the linear scale the bottom of the plot is exactly 0, unlike the logarithmic scale, whose
    // floor is the factor of the lowest dB level.
    EXPECT_EQ(FftFilterResponses[0].LimiterThrsh[204], 0.0f);
}

TEST_F(FftGraphEditor, ZoomKeepsTheSpanInsideTheBand)
{
    // Positive steps narrow the span and negative ones widen it. In the second case 2000 Hz about
    // 100 Hz would be -900 to 1100, so the window is shifted to 0 to 2000 with its width kept. The
    // third case expects three steps to leave 1000 Hz, a quarter of the span, so the width is not
    // simply halved once per step.
    const struct {
        double fmin, fmax, centre;
        int steps;
        double wantMin, wantMax;
    } cases[] = {
        {0, 4000, 1500, 1, 500, 2500},    // halved about the centre
        {0, 4000, 100, 1, 0, 2000},       // held at the low edge
        {0, 4000, 3900, 3, 3000, 4000},   // held at the high edge
        {1000, 2000, -5, -1, 500, 2500},  // centre outside: the middle; doubled
        {1000, 2000, 1500, -9, 0, 4000},  // wider than the band: the band
        {-300, 9000, 7000, 0, 0, 4000},   // only clamped
    };
    for (const auto& c : cases) {
        UConfig.FftGraphFmin = c.fmin;
        UConfig.FftGraphFmax = c.fmax;
        editor_.ZoomGraph(0, c.centre, c.steps);
        EXPECT_DOUBLE_EQ(UConfig.FftGraphFmin, c.wantMin) << c.fmin << " " << c.centre << " " << c.steps;
        EXPECT_DOUBLE_EQ(UConfig.FftGraphFmax, c.wantMax) << c.fmin << " " << c.centre << " " << c.steps;
    }
    // An I/Q filter's band reaches down to -rate/2.
    UConfig.FftFilters.Filter[0].FftFilterOptions = CFG_FFTF_IQ_INPUT;
    // Zooming out far past the band shows its edge: with I/Q input the lower limit is -4000 Hz,
    // where a real input stops at 0.
    editor_.ZoomGraph(0, 0.0, -20);
    EXPECT_DOUBLE_EQ(UConfig.FftGraphFmin, -4000.0);
}

TEST_F(FftGraphEditor, ZoomButtonsAndScrollSteps)
{
    T_FftZoomButtons b = editor_.ZoomButtons(0, 1000);
    // The full band is shown, so there is nothing to zoom out to and no side to scroll to.
    EXPECT_TRUE(b.ZoomIn);
    EXPECT_FALSE(b.ZoomOut || b.ScrollLeft || b.ScrollRight);
    UConfig.FftGraphFmin = 1000;
    UConfig.FftGraphFmax = 2000;
    b = editor_.ZoomButtons(0, 1000);
    EXPECT_TRUE(b.ZoomOut && b.ScrollLeft && b.ScrollRight);
    // A scroll moves the centre by a quarter of the span: 1500 - 250 to the left and 1500 + 250 to
    // the right.
    EXPECT_DOUBLE_EQ(editor_.ScrollCentre(0, true), 1250.0);
    EXPECT_DOUBLE_EQ(editor_.ScrollCentre(0, false), 1750.0);
    UConfig.FftGraphFmin = 100;
    UConfig.FftGraphFmax = 1100;
    // A quarter span left of 600 would be 350, but a 1000 Hz window centred there would start at
    // -150 Hz. The lowest centre that fits is half the span, 500.
    EXPECT_DOUBLE_EQ(editor_.ScrollCentre(0, true), 500.0);  // not beyond the band's start
    // 1,000 pixels over 1024 points: zooming in ends at 4 pixels per bin (1,953 Hz).
    UConfig.FftGraphFmax = UConfig.FftGraphFmin + 1953.2;
    // At 4 pixels per bin, 1000 pixels hold 250 bins, which is 1953.125 Hz. The two spans tried
    // lie just above and just below that limit.
    EXPECT_TRUE(editor_.ZoomButtons(0, 1000).ZoomIn);
    UConfig.FftGraphFmax = UConfig.FftGraphFmin + 1953.0;
    EXPECT_FALSE(editor_.ZoomButtons(0, 1000).ZoomIn);
}

// All three curves are stretched and shrunk in place by linear interpolation: target point b
// lies at b x old / new source points, the last source point holding the end.
TEST_F(FftGraphEditor, ResamplingStretchesAndShrinksEveryCurve)
{
    // The stretch to 9 points checks the in-place order too: target 2 lies at 2 x 5 / 9 = 1.11 and
    // needs source points 1 and 2, so writing target 1 over source 1 first would spoil it.
    T_FftFilterResponse& r = FftFilterResponses[0];
    const float values[5] = {0.0f, 4.0f, 8.0f, 2.0f, 6.0f};
    for (int i = 0; i < 5; ++i) r.ResponseRe[i] = r.ResponseIm[i] = r.LimiterThrsh[i] = values[i];
    FFTFILT_ResampleResponseCurves(&r, 5, 9);
    // Target 4 lies at 20 / 9 = 2.22, between 8 and 2, giving 8 - 0.222 x 6 = 20 / 3. Target 8
    // lies at 4.44, past the last source point, and so holds 6.
    const double stretched[9] = {0, 20.0 / 9, 40.0 / 9, 20.0 / 3, 20.0 / 3, 10.0 / 3, 10.0 / 3, 50.0 / 9, 6};
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(r.ResponseRe[i], stretched[i], 1e-5) << i;
        EXPECT_NEAR(r.ResponseIm[i], stretched[i], 1e-5) << i;
        EXPECT_NEAR(r.LimiterThrsh[i], stretched[i], 1e-5) << i;
    }
    FFTFILT_ResampleResponseCurves(&r, 9, 5);
    // The input is the stretched curve, not the original five values, and the round trip does not
    // restore the end: target 4 lies at 4 x 9 / 5 = 7.2, giving 50 / 9 + 0.2 x 4 / 9 = 50.8 / 9.
    const double shrunk[5] = {0, 4, 20.0 / 3, 10.0 / 3, 50.8 / 9};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(r.ResponseIm[i], shrunk[i], 1e-5) << i;
}

TEST(FftFilterControl, OptionAndDecimationItems)
{
    T_FftFilterConfig s{};
    s.FftFilterOptions = 0x1 | 0x400 | 0x20000;
    s.FftSame4All = 1;
    // Five items are checked because five things are set: three option bits, the separate field
    // FftSame4All, and the display flag, which is passed as an argument and is not part of s.
    const bool want[FFTFC_NUM_OPTION_ITEMS] = {true, false, true, false, false, true, false, false,
                                               true, false, false, false, false, false, true};
    for (int i = 0; i < FFTFC_NUM_OPTION_ITEMS; ++i) {
        EXPECT_EQ(FFTFC_OptionItemChecked(i, s, CFG_FFTF_SHOW_OUTPUT_SPECTRUM), want[i]) << i;
    }
    const struct {
        int32_t stored;
        int item;
    } decimations[] = {{1, 0}, {2, 1}, {3, 0}, {8, 3}, {256, 8}, {512, 0}, {0, 0}, {-4, 0}};
    // Item n stands for a decimation of 2 to the power n, up to 256 at item 8. Stored values that
    // are no such power, too large, zero or negative select item 0, which means 1.
    for (const auto& d : decimations) EXPECT_EQ(FFTFC_DecimationItem(d.stored), d.item) << d.stored;
    EXPECT_EQ(FFTFC_DecimationOfItem(3), 8);
    EXPECT_EQ(FFTFC_DecimationOfItem(0), 1);
}

TEST(FftFilterControl, NotchFieldChecks)
{
    // 8000 Hz over 1024 points: 7.8125 Hz per bin.
    const T_FftNotchFieldValues good{0.2, 24, 120, 9, 3, 2, 10, 4};
    EXPECT_EQ(FFTFC_InvalidNotchFields(good, 8000.5, 1024), 0);
    // Each row spoils one field of a valid set, and the result must equal that field's code alone.
    // The widths sit just under their limits: 3 bins are 23.44 Hz and 15 bins are 117.19 Hz.
    const struct {
        double T_FftNotchFieldValues::*field;
        double value;
        int bad;
    } cases[] = {
        {&T_FftNotchFieldValues::Speed, -1, FFTFC_BAD_SPEED},        // empty
        {&T_FftNotchFieldValues::Speed, 1.5, FFTFC_BAD_SPEED},
        {&T_FftNotchFieldValues::Width, 23, FFTFC_BAD_WIDTH},         // below 3 bins
        {&T_FftNotchFieldValues::RegionWidth, 117, FFTFC_BAD_REGION}, // below 15 bins
        {&T_FftNotchFieldValues::Threshold, 0, FFTFC_BAD_THRESHOLD},
        {&T_FftNotchFieldValues::BurstReject, -1, FFTFC_BAD_BURST},
        {&T_FftNotchFieldValues::TransitionWidth, 1.5, FFTFC_BAD_TRANSITION},
        {&T_FftNotchFieldValues::CombSpacing, 7, FFTFC_BAD_COMB_SPACING},
    };
    for (const auto& c : cases) {
        T_FftNotchFieldValues v = good;
        v.*c.field = c.value;
        EXPECT_EQ(FFTFC_InvalidNotchFields(v, 8000.0, 1024), c.bad) << c.value;
    }
    T_FftNotchFieldValues noComb = good;
    noComb.CombSpacing = 1;
    noComb.CombLines = 0;
    EXPECT_EQ(FFTFC_InvalidNotchFields(noComb, 8000.0, 1024), 0);  // no lines: any spacing
}

TEST(FftFilterControl, NumberFormats)
{
    // The two numbers after the value are the fewest and the most decimals shown: further zeros
    // are dropped down to the first, and digits beyond the second are rounded off.
    EXPECT_EQ(FFTFC_FormatNumber(0.2, 1, 3), "0.2");
    EXPECT_EQ(FFTFC_FormatNumber(0.12345, 1, 3), "0.123");
    EXPECT_EQ(FFTFC_FormatNumber(-80, 1, 3), "-80.0");
    EXPECT_EQ(FFTFC_FormatNumber(5, 0, 1, " Hz"), "5 Hz");
    // Rounding to one decimal leaves a negative zero, which must be shown without its minus sign.
    EXPECT_EQ(FFTFC_FormatNumber(-0.01, 0, 1), "0");
    EXPECT_EQ(FFTFC_FormatNumber(12.5, 0, 3), "12.5");
}

// Passed to the row reader as its cell evaluator. An empty cell yields the default, which lets the
// reader keep the stored value, and text that is no number yields 0 from strtod.
double EvalForTest(const char* text, double defaultValue)
{
    return text[0] == '\0' ? defaultValue : std::strtod(text, nullptr);
}

TEST(FftFilterControl, SpecialRangesRows)
{
    T_FftFilterConfig s{};
    s.SpecialRange[1] = {CFG_FFTF_RANGE_SHIFTER, 100, 200.25, {1, 2, 3, 4}};
    s.SpecialRange[2].SpecialRangeType = 7;
    T_FftGridRows rows = FFTFC_SpecialRangesRows(s);
    // One heading row and eight ranges, so range n stands in row n + 1.
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0][2], "f1 [Hz]");
    EXPECT_EQ(rows[2], (std::vector<std::string>{"1", "Shift", "100", "200.25", "1", "2", "3", "4"}));
    // A type without a name is shown as its number, while an unused range has an empty type cell.
    EXPECT_EQ(rows[3][1], "7");
    EXPECT_EQ(rows[4][1], "");
    // The type is matched without regard to case, as "amp" selects the amplifier.
    rows[4] = {"3", "amp", "50", "", "0.5", "x", "", ""};
    rows[5] = {"8", "Shift", "1", "2", "", "", "", ""};   // no such range
    rows[6] = {" 5x", "Shift", "1", "2", "", "", "", ""}; // no number
    rows[2][1] = "nothing";
    FFTFC_ReadSpecialRangesRows(rows, &s, EvalForTest);
    EXPECT_EQ(s.SpecialRange[3].SpecialRangeType, CFG_FFTF_RANGE_AMPLIFIER);
    EXPECT_EQ(s.SpecialRange[3].SpecialRangeF1, 50.0);
    EXPECT_EQ(s.SpecialRange[3].SpecialRangeF2, 0.0);  // the current value kept for an empty cell
    // An unknown type name turns the range off but leaves its frequencies in place.
    EXPECT_EQ(s.SpecialRange[1].SpecialRangeType, CFG_FFTF_RANGE_NONE);
    EXPECT_EQ(s.SpecialRange[1].SpecialRangeF2, 200.25);
    // Rows 5 and 6 would belong to ranges 4 and 5 by position, yet both stay unused, because a row
    // whose number cell is invalid is skipped.
    EXPECT_EQ(s.SpecialRange[4].SpecialRangeType, CFG_FFTF_RANGE_NONE);
    EXPECT_EQ(s.SpecialRange[5].SpecialRangeType, CFG_FFTF_RANGE_NONE);
    // After the swap the number cells read 3 and 0; renumbering sets them from the row positions
    // again, leaving the heading alone.
    std::swap(rows[1], rows[4]);
    FFTFC_RenumberRows(&rows);
    EXPECT_EQ(rows[1][0], "0");
    EXPECT_EQ(rows[4][0], "3");
}

TEST(FftFilterControl, PluginParamRowsAndSlider)
{
    T_FFP_Block b{};
    EXPECT_EQ(FFTFC_PluginParamRows(b, 0).size(), 2u);  // one blank row when none is in use
    b.Params[0] = {{}, 0.0, 10.0, 2.5, {}};
    std::strcpy(b.Params[0].Name, "gain");
    std::strcpy(b.Params[3].Name, "width");
    b.Params[3].Minimum = -5;
    b.Params[3].Maximum = 5;
    std::memset(b.Params[4].Name, ' ', 4);  // a blank name is no parameter
    T_FftGridRows rows = FFTFC_PluginParamRows(b, 3);
    ASSERT_EQ(rows.size(), 3u);
    // The cells are the number, name, minimum, maximum and value. Parameters without a name get no
    // row, so the number cell, not the row position, tells which parameter a row belongs to.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"0", "gain", "0", "10", "2.5"}));
    // The star marks the parameter whose index was passed as the second argument.
    EXPECT_EQ(rows[2][0], "3*");
    rows[1][4] = "7.125";
    // The literal is split because a hex escape takes every hex digit that follows, so "\x013"
    // would be the single character 0x13.
    rows[2][4] = "\x01" "3";  // does not begin with a printable character
    EXPECT_TRUE(FFTFC_ReadPluginParamRows(rows, &b));
    EXPECT_EQ(b.Params[0].Value, 7.125);
    EXPECT_EQ(b.Params[3].Value, 0.0);
    // The result tells whether any value changed: reading the same rows a second time changes
    // nothing.
    EXPECT_FALSE(FFTFC_ReadPluginParamRows(rows, &b));
    // The slider runs from 0 to 10000 across the parameter's range, so 7.125 of 0 to 10 is 7125.
    // An unnamed parameter has no position and gives -1.
    EXPECT_EQ(FFTFC_SliderPosition(b.Params[0]), 7125);
    EXPECT_EQ(FFTFC_SliderPosition(b.Params[4]), -1);
    // The way back: -5 + 2500 / 10000 x 10 = -2.5.
    EXPECT_DOUBLE_EQ(FFTFC_SliderValue(b.Params[3], 2500), -2.5);
    b.Params[0].Value = 99;
    // A value above the maximum is held at the slider's end.
    EXPECT_EQ(FFTFC_SliderPosition(b.Params[0]), 10000);
}

TEST(FftFilterControl, UnterminatedPluginMessage)
{
    T_FFP_Block b{};
    int32_t seen = 0;
    std::string text;
    // Both counters are 0, so there is no message yet.
    EXPECT_FALSE(FFTFC_TakePluginMessage(b, &seen, &text));
    std::memset(b.MessageText, 'Z', sizeof b.MessageText);  // no terminating zero
    // The counter is raised after the text is in place, since its change is what announces a
    // message to the reader.
    std::atomic_ref<int32_t>(b.MessageCounter).store(1);
    ASSERT_TRUE(FFTFC_TakePluginMessage(b, &seen, &text));
    // The text is cut at 255 characters rather than read on past the buffer in search of a zero.
    EXPECT_EQ(text, std::string(255, 'Z'));
    EXPECT_EQ(seen, 1);
    // Nothing new: the same counter is no message.
    EXPECT_FALSE(FFTFC_TakePluginMessage(b, &seen, &text));
}

}  // namespace

}  // namespace fft_filter_graph_editor_test
