// The range fields on the "Freq" tab: applied at once or only on Return, in both styles, with
// and without the VFO offset, clamped with the light-red mark; and their options popup.
#include <gtest/gtest.h>

#include <memory>

#include "app/frequency_fields.h"
#include "app/range_fields.h"
#include "app_test_support.h"
#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "dsp/fft_filter_config.h"
#include "engine/circuit_nodes.h"
#include "engine/node_rates.h"
#include "engine/sound_thread.h"

namespace range_fields_test {

namespace {

// Checks how text and keys in two frequency edit fields become FreqMin and FreqMax of the first
// display section, and how a popup changes the options that govern those fields. SetUp fixes the
// configuration and measures the band in lo_ and hi_, so expected values are written as offsets
// from lo_. Tests put text into form_, call the change or key handler directly, then read the
// result back from the global UConfig. Since UConfig and GuiBusyCount are shared by the whole
// program, TearDown puts both back.
class RangeFields : public app_test::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        saved_ = std::make_unique<T_UConfig>(UConfig);
        form_.SelectedDisplaySection = 0;
        UConfig.Display[0].Section[0].OnePixelPerBin = 0;
        UConfig.SdrOptions = 0;
        UConfig.PlainFreqInputFields = 0;
        // Zero selects centre and span as the meaning of the two fields;
        // MinMaxStyleWithTheVfoStoresBasebandFrequencies switches to start and end.
        UConfig.FreqInputFieldsMinMax = 0;
        UConfig.NcoFreqHz = 0.0;
        // A band of its own (0..24 kHz), whatever rate an earlier test left: 48 kS/s live
        // input into a real FFT without decimation.
        SOUND_InputKind.store(SOUND_IO_OFF);
        UConfig.SampleRate = 48000;
        UConfig.SampleRateDivisor = 1;
        UConfig.Analyser[0].ConnectSpectrumTo = NODE_L1;
        for (T_AnalyserChannelConfig& c : UConfig.Analyser[0].Channel) {
            c.RateDivisor = 1;
            c.ComplexFFT = CFG_FFT_REAL;
        }
        // Has to follow the rate settings above and precede the limits query below, otherwise lo_
        // and hi_ could describe the band of an earlier rate.
        SOUND_UpdateSampleRates(NODE_L1);
        SPECDISP_GetFrequencyLimits(0, 0, &lo_, &hi_, 1);
        // The tests place ranges up to lo_ + 6000, so a narrower band would make them fail through
        // clamping rather than through the code under test.
        ASSERT_GT(hi_ - lo_, 10000.0);
        // A known start range that differs from what the tests enter, so a handler that leaves the
        // range alone can be told from one that applies it.
        SetRange(lo_ + 1000.0, lo_ + 3000.0);
    }
    void TearDown() override
    {
        UConfig = *saved_;
        // A test that ends early between raising and lowering the count would otherwise leave
        // later tests with their keys ignored.
        GuiBusyCount = 0;
        AppTest::TearDown();
    }
    // Writes the configuration directly, so the edit fields keep whatever text they had.
    static void SetRange(double a, double b)
    {
        UConfig.Display[0].Section[0].FreqMin = a;
        UConfig.Display[0].Section[0].FreqMax = b;
    }
    static double Min() { return UConfig.Display[0].Section[0].FreqMin; }
    static double Max() { return UConfig.Display[0].Section[0].FreqMax; }
    std::unique_ptr<T_UConfig> saved_;
    double lo_ = 0.0, hi_ = 0.0;
};

TEST_F(RangeFields, CentreAndSpanSetTheRangeAndAChangedSpanKeepsTheCentre)
{
    form_.Ed_DispFc.Text = std::to_string(lo_ + 5000.0);
    form_.Ed_DispSpan.Text = "2000";
    Ed_DispFcChange(form_);
    EXPECT_DOUBLE_EQ(Min(), lo_ + 4000.0);
    EXPECT_DOUBLE_EQ(Max(), lo_ + 6000.0);
    EXPECT_EQ(form_.Ed_DispFc.Colour, APP_FREQ_EDIT_NORMAL);
    form_.Ed_DispSpan.Text = "500";
    Ed_DispSpanChange(form_);
    // The centre stays at lo_ + 5000 and half the new span goes to each side: 5000 - 250 = 4750
    // and 5000 + 250 = 5250.
    EXPECT_DOUBLE_EQ(Min(), lo_ + 4750.0);
    EXPECT_DOUBLE_EQ(Max(), lo_ + 5250.0);
    // Each raise of the busy count must be matched by a lower, because a count left above zero
    // blocks later key input.
    EXPECT_EQ(GuiBusyCount, 0);
}

TEST_F(RangeFields, PlainFieldsApplyOnlyOnReturnAndDoNotStep)
{
    UConfig.PlainFreqInputFields = 1;
    form_.Ed_DispFc.Text = std::to_string(lo_ + 5000.0);
    form_.Ed_DispSpan.Text = "2000";
    Ed_DispFcChange(form_);
    // Still the start range from SetUp: the change handler alone applies nothing in this style.
    EXPECT_DOUBLE_EQ(Min(), lo_ + 1000.0);
    EXPECT_FALSE(Ed_DispFcKeyDown(form_, 38));  // cursor up passes
    EXPECT_DOUBLE_EQ(Min(), lo_ + 1000.0);
    const std::string typed = form_.Ed_DispFc.Text;
    EXPECT_TRUE(Ed_DispFcKeyDown(form_, 13));
    EXPECT_EQ(form_.Ed_DispFc.Text, typed);  // not rewritten
    EXPECT_DOUBLE_EQ(Min(), lo_ + 4000.0);
    EXPECT_DOUBLE_EQ(Max(), lo_ + 6000.0);
    EXPECT_EQ(GuiBusyCount, 0);
}

TEST_F(RangeFields, CursorKeysStepTheDigitAtTheCaret)
{
    ShowFrequencyInEdit(form_.Ed_DispFc, lo_ + 5000.0, 2, 0, ' ');  // caret on the hundreds
    form_.Ed_DispSpan.Text = "1000";
    EXPECT_TRUE(Ed_DispFcKeyDown(form_, 38));
    // One step on the hundreds digit moves the centre from 5000 to 5100 above lo_; with a span of
    // 1000 the range becomes 4600 to 5600.
    EXPECT_DOUBLE_EQ(Min(), lo_ + 4600.0);
    EXPECT_DOUBLE_EQ(Max(), lo_ + 5600.0);
    EXPECT_TRUE(Ed_DispFcKeyDown(form_, 40));
    EXPECT_TRUE(Ed_DispFcKeyDown(form_, 40));
    // Two steps down take the centre from 5100 to 4900, and 4900 - 500 = 4400.
    EXPECT_DOUBLE_EQ(Min(), lo_ + 4400.0);
    EXPECT_FALSE(Ed_DispFcKeyDown(form_, 65));  // other keys pass
    // While the program writes the fields, keys do nothing.
    APP_RaiseGuiBusy();
    EXPECT_FALSE(Ed_DispFcKeyDown(form_, 38));
    APP_LowerGuiBusy();
    EXPECT_DOUBLE_EQ(Min(), lo_ + 4400.0);
}

TEST_F(RangeFields, MinMaxStyleWithTheVfoStoresBasebandFrequencies)
{
    UConfig.FreqInputFieldsMinMax = 1;
    UConfig.SdrOptions = CFG_SDR_ADD_VFO_TO_FREQUENCIES;
    UConfig.NcoFreqHz = 7000000.0;
    // The fields show frequencies with this offset added, while FreqMin and FreqMax are stored
    // without it.
    const double v = SOUND_GetRadioFrequency();
    form_.Ed_DispFc.Text = std::to_string(v + lo_ + 1500.0);
    form_.Ed_DispSpan.Text = std::to_string(v + lo_ + 2500.0);
    Ed_DispFcChange(form_);
    EXPECT_DOUBLE_EQ(Min(), lo_ + 1500.0);
    EXPECT_DOUBLE_EQ(Max(), lo_ + 2500.0);
    form_.Ed_DispSpan.Text = std::to_string(UConfig.NcoFreqHz + lo_ + 4000.0);
    Ed_DispSpanChange(form_);
    // In this style the second field is the end frequency, so editing it moves Max alone; with
    // centre and span both ends would move.
    EXPECT_DOUBLE_EQ(Min(), lo_ + 1500.0);
    EXPECT_DOUBLE_EQ(Max(), lo_ + 4000.0);
}

TEST_F(RangeFields, SpanBeyondTheBandClampsAndTurnsTheFieldRed)
{
    // Four times the band, for example 96 kHz in a band of 24 kHz, cannot fit around any centre,
    // so both ends must stop at the limits.
    form_.Ed_DispSpan.Text = std::to_string(4.0 * (hi_ - lo_));
    Ed_DispSpanChange(form_);
    EXPECT_DOUBLE_EQ(Min(), lo_);
    EXPECT_DOUBLE_EQ(Max(), hi_);
    EXPECT_EQ(form_.Ed_DispSpan.Colour, APP_FREQ_EDIT_REFUSED);
    EXPECT_EQ(DisplayUpdateRequests[SPECDISP_REQ_FREQ_SCALE], 1);
    form_.Ed_DispSpan.Text = "1000";
    Ed_DispSpanChange(form_);
    // The refused colour is not sticky: the next span that fits brings back the normal one.
    EXPECT_EQ(form_.Ed_DispSpan.Colour, APP_FREQ_EDIT_NORMAL);
    EXPECT_DOUBLE_EQ(Max() - Min(), 1000.0);
}

TEST_F(RangeFields, OptionsPopupCaptionsAndItems)
{
    UConfig.FreqInputFieldsNumDecimalPlaces = 2;
    UConfig.Display[0].FreqOffset = 1234.5;
    T_PopupState p = Popup_VFO_OptionsPopup(form_);
    EXPECT_EQ(p.Captions.at("MI_VFO_NumDecimalPlaces"), "Resolution for frequency input fields: 0.01 Hz");
    EXPECT_TRUE(p.Checked.at("MI_VFO_DecimalPlaces_2"));
    EXPECT_FALSE(p.Checked.at("MI_VFO_DecimalPlaces_0"));
    EXPECT_EQ(p.Captions.at("PM_VFO_MoreFreqSettings"),
              "additional 'radio' frequency offset (1234.5 Hz), and more display settings ...");
    EXPECT_EQ(p.Captions.at("MI_FreqControlStyle"), "Frequency controls: SDR style (fc=center frequency, sp=span)");
    EXPECT_TRUE(RunFreqOptionsItem(form_, "MI_FCS_MinMax"));
    EXPECT_TRUE(RunFreqOptionsItem(form_, "MI_VFO_DecimalPlaces_0"));
    EXPECT_TRUE(RunFreqOptionsItem(form_, "MI_IncludeVFOoffs2"));
    // The popup state is a returned value, so it is built again to see what the three items
    // changed.
    p = Popup_VFO_OptionsPopup(form_);
    EXPECT_EQ(p.Captions.at("MI_FreqControlStyle"), "Frequency controls: Min,Max (f1=start,f2=end frequency)");
    EXPECT_EQ(p.Captions.at("MI_VFO_NumDecimalPlaces"), "Resolution for frequency input fields: 1 Hz");
    // The item run was MI_IncludeVFOoffs2, yet the mark is checked on MI_IncludeVFOoffs: both
    // entries stand for one option, which SetUp had cleared.
    EXPECT_TRUE(p.Checked.at("MI_IncludeVFOoffs"));
    EXPECT_EQ(form_.Lab_fc_or_f1, "f1");
    // Plain fields toggle only while the program is not writing the controls.
    APP_RaiseGuiBusy();
    RunFreqOptionsItem(form_, "MI_VFO_PlainInputFields");
    APP_LowerGuiBusy();
    EXPECT_EQ(UConfig.PlainFreqInputFields, 0);
    RunFreqOptionsItem(form_, "MI_VFO_PlainInputFields");
    EXPECT_EQ(UConfig.PlainFreqInputFields, 1);
    // An unknown item name is reported with false, unlike the handled items above.
    EXPECT_FALSE(RunFreqOptionsItem(form_, "MI_Nothing"));
}

TEST_F(RangeFields, ShowFilterPassbandLeavesBothFiltersEqual)
{
    T_FftFilterConfig* f = UConfig.FftFilters.Filter;
    // The first filter decides: its flag is inverted and the result goes to both. In the third
    // case the flags are 0 and set, so both end up set; toggling each filter by itself would only
    // swap them.
    const struct {
        int32_t first, second;
        bool after;
    } cases[] = {{0, 0, true}, {CFG_FFTF_SHOW_PASSBAND, 0, false}, {0, CFG_FFTF_SHOW_PASSBAND, true},
                 {CFG_FFTF_SHOW_PASSBAND, CFG_FFTF_SHOW_PASSBAND, false}};
    for (const auto& c : cases) {
        f[0].FftFilterOptions = c.first | CFG_FFTF_DENOISER;
        f[1].FftFilterOptions = c.second;
        // Cleared in each round, so that the bit checked below comes from this run and not from
        // the previous case.
        DisplayUpdateRequests[18] = 0;
        RunFreqOptionsItem(form_, "MI_Fscale_ShowFilterPassband");
        EXPECT_EQ((f[0].FftFilterOptions & CFG_FFTF_SHOW_PASSBAND) != 0, c.after);
        EXPECT_EQ((f[1].FftFilterOptions & CFG_FFTF_SHOW_PASSBAND) != 0, c.after);
        EXPECT_NE(f[0].FftFilterOptions & CFG_FFTF_DENOISER, 0);  // other bits stay
        EXPECT_EQ(DisplayUpdateRequests[18] & 1, 1);
    }
}

}  // namespace

}  // namespace range_fields_test
