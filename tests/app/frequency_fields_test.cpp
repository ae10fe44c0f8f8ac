// The frequency fields: values written right-aligned with separators and the caret on a chosen
// digit, never shortened; texts read back with SI suffixes and the caret's digit and step; the
// range fields' labels and texts; and the VFO field changing the VFO.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/frequency_fields.h"
#include "app/start_stop_menu.h"
#include "app_test_support.h"
#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "devices/rig_control.h"
#include "engine/node_rates.h"
#include "media/server/web_receiver.h"

namespace frequency_fields_test {

namespace {

// The caret digit is a power of ten: 3 is the thousands digit, 0 the units and -2 the hundredths.
// A separator of 0 writes the digits without grouping.
struct FormatCase {
    double value;
    int decimals;
    char separator;
    int caretDigit;
    const char* text;
    int caret;  // index of the character the caret stands before
};

class FormatFrequency : public testing::TestWithParam<FormatCase> {};

// Text and caret are checked together, because separators and padding shift the index at which a
// given digit ends up.
TEST_P(FormatFrequency, WritesAndPlacesTheCaret)
{
    const FormatCase& c = GetParam();
    T_FreqEdit edit;
    ShowFrequencyInEdit(edit, c.value, c.caretDigit, c.decimals, c.separator);
    EXPECT_EQ(edit.Text, c.text);
    EXPECT_EQ(edit.Caret, c.caret);
}

// In these cases the part before the decimal point is padded with blanks to ten characters, and
// longer numbers widen the text. In " 1 234 567.891" the thousands digit 4 has index 5 and the
// hundredths digit 9 has index 12. Without separators the padding grows to three blanks, which
// puts the units digit 7 at index 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatFrequency,
    testing::Values(FormatCase{1234567.891, 3, ' ', 3, " 1 234 567.891", 5},
                    FormatCase{1234567.891, 3, ' ', -2, " 1 234 567.891", 12},
                    FormatCase{1234567.891, 3, 0, 0, "   1234567.891", 9},
                    FormatCase{0.0, 0, ' ', 0, "         0", 9},
                    FormatCase{-5.0, 0, ' ', 0, "        -5", 9},
                    FormatCase{10000000000.0, 0, ' ', 9, "10 000 000 000", 1},
                    FormatCase{14200000.0, 0, ',', 3, "14,200,000", 5},
                    FormatCase{0.25, 2, ' ', -1, "         0.25", 11},
                    // More than twelve integer digits: the lowest twelve show, after a separator.
                    FormatCase{1234567890123456.0, 0, ' ', 0, " 567 890 123 456", 15},
                    FormatCase{1234567890123456.0, 0, ',', 0, ",567,890,123,456", 15},
                    FormatCase{-9876543210987.0, 0, 0, 0, "-876543210987", 12},
                    FormatCase{999999999999.0, 0, ' ', 0, "999 999 999 999", 14}));

// The exponent is the power of ten of the digit at the caret after the suffix has been applied, so
// it is in Hz and not in the unit typed.
struct ParseCase {
    const char* text;
    int caret;
    double value;
    int exponent;
};

class ParseFrequency : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseFrequency, ReadsValueAndCaretDigit)
{
    const ParseCase& c = GetParam();
    // Neither starting value is a valid result for a case below, so an output that the parser
    // leaves unwritten fails the test.
    int exponent = 99;
    double step = 0.0;
    EXPECT_DOUBLE_EQ(ParseFrequencyText(c.text, c.caret, &exponent, &step), c.value) << c.text;
    EXPECT_EQ(exponent, c.exponent) << c.text;
    EXPECT_DOUBLE_EQ(step, std::pow(10.0, c.exponent)) << c.text;
}

// A suffix scales the value and the caret's digit alike: in "1.5000 kHz" the caret before the 5 is
// at tenths of a kHz, so the exponent is -1 + 3 = 2. In "10m" the leading 1 is the tens digit of
// thousandths, giving -2. A suffix between digits acts as the decimal point, so "1k5" is 1500.
// Blanks between digits are skipped, and "Hz" alone does not scale.
INSTANTIATE_TEST_SUITE_P(Cases, ParseFrequency,
                         testing::Values(ParseCase{"1k5", 0, 1500.0, 4}, ParseCase{"1.5k", 3, 1500.0, 2},
                                         ParseCase{"2M", 1, 2000000.0, 6}, ParseCase{"10m", 0, 0.01, -2},
                                         ParseCase{"1 234 Hz", 2, 1234.0, 2}, ParseCase{"-3.25", 0, -3.25, 1},
                                         ParseCase{"14.200", 3, 14.2, -1}, ParseCase{"1.5000 kHz", 2, 1500.0, 2},
                                         ParseCase{" 1 234 567.891", 5, 1234567.891, 3},
                                         ParseCase{"5u", 0, 5e-6, -6}, ParseCase{"3G", 0, 3e9, 9}));

// Writing and parsing must agree on what the caret means, or stepping a digit would change a
// different one. Digit 6, for example, puts the caret before the leading 7, and parsing has to
// return 6 again. The digits cover both sides of the decimal point, and the value has exactly
// three decimals, so none is lost in the text.
TEST(FrequencyFields, AWrittenValueReadsBackWithTheCaretDigit)
{
    for (int digit : {6, 3, 0, -1, -3}) {
        T_FreqEdit edit;
        ShowFrequencyInEdit(edit, 7050123.456, digit, 3, ' ');
        int exponent = 0;
        // The step output is optional: a null pointer is passed for it here.
        EXPECT_NEAR(ParseFrequencyEdit(edit, &exponent, nullptr), 7050123.456, 1e-6);
        EXPECT_EQ(exponent, digit);
    }
}

TEST(FrequencyFields, FontFitsTheField)
{
    T_FreqEdit edit;
    edit.Width = 120;
    edit.Height = 22;
    edit.Text = "  14 200 000";  // 12 characters: 120 x 16 / 130 = 14
    FitFontToControl(edit);
    EXPECT_EQ(edit.FontHeight, 14);
    // Only the text changes between the calls. Forty characters give a height of 9, and a single
    // one gives 20, two less than the field's height of 22. Going from 9 back up to 20 shows that
    // a fit does not depend on the height left by the previous one.
    edit.Text = std::string(40, '9');
    FitFontToControl(edit);
    EXPECT_EQ(edit.FontHeight, 9);
    edit.Text = "1";
    FitFontToControl(edit);
    EXPECT_EQ(edit.FontHeight, 20);
}

// The fixture works on the form's data without a window and counts the change notifications. As
// the functions under test write to the global settings, the whole structure is copied before each
// test and restored afterwards.
class FreqControls : public app_test::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        saved_ = std::make_unique<T_UConfig>(UConfig);
        form_.Hooks.FreqControlsChanged = [this] { ++changes_; };
    }
    void TearDown() override
    {
        UConfig = *saved_;
        // A test that raises the count must not leave it raised, since Ed_VFOChange ignores typing
        // while it is not zero.
        GuiBusyCount = 0;
        AppTest::TearDown();
    }
    std::unique_ptr<T_UConfig> saved_;
    int changes_ = 0;
};

TEST_F(FreqControls, RangeFieldsShowCentreAndSpanOrLimits)
{
    UConfig.FreqInputFieldsNumDecimalPlaces = 0;
    UConfig.FreqInputFieldsMinMax = 0;
    UConfig.SdrOptions = 0;
    UConfig.NcoFreqHz = 7050000.0;
    // A default section clears whatever else was set in it, so only the two limits below matter.
    UConfig.Display[0].Section[0] = T_DisplayChannelConfig{};
    UConfig.Display[0].Section[0].FreqMin = 1000.0;
    UConfig.Display[0].Section[0].FreqMax = 2500.0;
    // Centre and span come from the limits: (1000 + 2500) / 2 = 1750 Hz and 2500 - 1000 = 1500 Hz.
    // The VFO is left out of them because its option is off.
    UpdateFreqScaleControls(form_, 0, 0);
    EXPECT_EQ(form_.Lab_fc_or_f1, "fc");
    EXPECT_EQ(form_.Lab_sp_or_f2, "sp");
    EXPECT_EQ(form_.Ed_DispFc.Text, "1.7500 kHz");
    EXPECT_EQ(form_.Ed_DispSpan.Text, "1.5000 kHz");
    EXPECT_EQ(form_.Ed_VFO.Text, " 7 050 000");
    EXPECT_GT(changes_, 0);

    UConfig.FreqInputFieldsMinMax = 1;
    // With this option the VFO is added to either limit: 7050000 + 1000 gives 7.0510 MHz and
    // 7050000 + 2500 gives 7.0525 MHz.
    UConfig.SdrOptions = CFG_SDR_ADD_VFO_TO_FREQUENCIES;
    UpdateFreqScaleControls(form_, 0, 0);
    EXPECT_EQ(form_.Lab_fc_or_f1, "f1");
    EXPECT_EQ(form_.Lab_sp_or_f2, "f2");
    EXPECT_EQ(form_.Ed_DispFc.Text, "7.0510 MHz");
    EXPECT_EQ(form_.Ed_DispSpan.Text, "7.0525 MHz");

    // The correlogram's axis is time: both labels read "t1".
    UpdateFreqScaleControls(form_, 4, 0);
    EXPECT_EQ(form_.Lab_fc_or_f1, "t1");
    EXPECT_EQ(form_.Lab_sp_or_f2, "t1");
    EXPECT_EQ(form_.TS_FreqCaption, "Correl");
    // The updates have to leave the busy count where it was, or later typing into the VFO field
    // would be ignored.
    EXPECT_EQ(GuiBusyCount, 0);
}

TEST_F(FreqControls, TypingIntoTheVfoFieldTunes)
{
    UConfig.PlainFreqInputFields = 0;
    UConfig.NcoFreqHz = 0.0;
    form_.Ed_VFO.Text = "7.05M";
    Ed_VFOChange(form_);
    // One accepted change reaches three places: the settings, the sound side's own copy of the
    // frequency and the display's update request.
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 7050000.0);
    EXPECT_DOUBLE_EQ(SOUND_VfoFrequency, 7050000.0);
    EXPECT_EQ(DisplayUpdateRequests[9], 1);

    // Ignored while the window writes its own controls.
    DisplayUpdateRequests[9] = 0;
    form_.Ed_VFO.Text = "10k";
    GuiBusyCount = 1;
    Ed_VFOChange(form_);
    GuiBusyCount = 0;
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 7050000.0);
    // The busy count is zero again, so the plain field setting is now the only thing that keeps
    // "10k" from being applied.
    UConfig.PlainFreqInputFields = 1;
    Ed_VFOChange(form_);
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 7050000.0);
}

// The main timer syncs the web receiver's clients too, but only on its next cycle: the field
// hands the new VFO to them at once.
TEST_F(FreqControls, TypedVfoReachesTheWebReceiversClientsAtOnce)
{
    // The client table is global, so the slot is saved and restored within the test.
    const T_OWRX_CLIENT saved = OWRX_Clients[0];
    OWRX_Clients[0].iState = OWRX_STATE_ACTIVE;
    // Frequency and change flag both start at zero, so the values expected below can only come
    // from the typed text. The client holds whole Hz.
    OWRX_Clients[0].iVfoFreq = 0;
    OWRX_Clients[0].iDemodChanged = 0;
    UConfig.PlainFreqInputFields = 0;
    form_.Ed_VFO.Text = "3.5M";
    Ed_VFOChange(form_);
    EXPECT_EQ(OWRX_Clients[0].iVfoFreq, 3500000);
    EXPECT_EQ(OWRX_Clients[0].iDemodChanged, 1);
    EXPECT_EQ(form_.Ed_VFO.Colour, APP_FREQ_EDIT_NORMAL);  // no receiver, no tunable input
    OWRX_Clients[0] = saved;
}

TEST_F(FreqControls, RadioVfoIsTakenOnlyWhenFollowing)
{
    UConfig.NcoFreqHz = 1000.0;
    UConfig.SdrOptions = 0;
    // Both calls pass the same frequency and only the option differs. Without it the radio's value
    // is dropped and the 1000 Hz stay.
    SetVfoFromRadio(form_, 3573000.0);
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 1000.0);
    UConfig.SdrOptions = CFG_SDR_VFO_FOLLOWS_TRANSCEIVER;
    UConfig.FreqInputFieldsNumDecimalPlaces = 0;
    SetVfoFromRadio(form_, 3573000.0);
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 3573000.0);
    EXPECT_EQ(form_.Ed_VFO.Text, " 3 573 000");
}

TEST_F(FreqControls, OnePixelPerBinIsSwitchedOffOnlyWhenAnsweredYes)
{
    UConfig.Display[0].Section[1].OnePixelPerBin = 1;
    // The hook captures this variable by reference, so assigning it later changes the next reply.
    // Of the two replies used, 1 counts as yes, while 4 leaves the setting on and makes the
    // function return false.
    int answer = 4;
    form_.Hooks.AskYesNoCancel = [&answer](const char* caption, const char* text) {
        EXPECT_STREQ(caption, "Telvoro");
        EXPECT_NE(std::string(text).find("\"One Pixel per FFT bin\""), std::string::npos);
        return answer;
    };
    EXPECT_FALSE(ConfirmOnePixelPerBinOff(form_, 1));
    EXPECT_EQ(UConfig.Display[0].Section[1].OnePixelPerBin, 1);
    answer = 1;
    EXPECT_TRUE(ConfirmOnePixelPerBinOff(form_, 1));
    EXPECT_EQ(UConfig.Display[0].Section[1].OnePixelPerBin, 0);
    EXPECT_TRUE(ConfirmOnePixelPerBinOff(form_, 1));  // off already: no question
    // Section 6 is turned down even though the hook would still answer 1.
    EXPECT_FALSE(ConfirmOnePixelPerBinOff(form_, 6));
}

}  // namespace

namespace {

TEST_F(FreqControls, SettingTheVfoStoresShowsAndTunesTheRadio)
{
    UConfig.PlainFreqInputFields = 0;
    UConfig.FreqInputFieldsNumDecimalPlaces = 0;
    UConfig.FreqInputFieldsMinMax = 1;
    UConfig.NcoFreqHz = 1000.0;
    // The two options make one call show up twice outside the VFO field: in the range fields,
    // which include the VFO, and in the radio's frequency.
    UConfig.SdrOptions = CFG_SDR_ADD_VFO_TO_FREQUENCIES | CFG_SDR_VFO_FOLLOWS_TRANSCEIVER;
    UConfig.Display[0].Section[0] = T_DisplayChannelConfig{};
    UConfig.Display[0].Section[0].FreqMin = 1000.0;
    UConfig.Display[0].Section[0].FreqMax = 2500.0;
    form_.SelectedDisplaySection = 0;
    // The colour starts as refused, so finding the normal one afterwards proves that the call set
    // it. The request and the radio's frequency are zeroed for the same reason.
    form_.Ed_VFO.Colour = APP_FREQ_EDIT_REFUSED;
    DisplayUpdateRequests[9] = 0;
    RigControl.VfoFrequency = 0.0;
    SPECDISP_SetVfoFrequency(form_, 7050000.0);
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 7050000.0);
    EXPECT_DOUBLE_EQ(SOUND_VfoFrequency, 7050000.0);
    EXPECT_EQ(DisplayUpdateRequests[9], 1);
    EXPECT_DOUBLE_EQ(RigControl.VfoFrequency, 7050000.0);  // the radio follows
    EXPECT_EQ(form_.Ed_DispFc.Text, "7.0510 MHz");                   // the range fields include the VFO
    EXPECT_EQ(form_.Ed_VFO.Text, " 7 050 000");  // no decimals: a blank separates the thousands
    EXPECT_EQ(form_.Ed_VFO.Colour, APP_FREQ_EDIT_NORMAL);  // no tunable input

    // The same frequency again changes nothing and tunes nothing.
    DisplayUpdateRequests[9] = 0;
    // Zeroed again, so that a second tuning to the same frequency would be noticed.
    RigControl.VfoFrequency = 0.0;
    SPECDISP_SetVfoFrequency(form_, 7050000.0);
    EXPECT_EQ(DisplayUpdateRequests[9], 0);
    EXPECT_DOUBLE_EQ(RigControl.VfoFrequency, 0.0);

    // Plain fields are left as the user typed them.
    UConfig.PlainFreqInputFields = 1;
    form_.Ed_VFO.Text = "typed";
    // A new frequency is needed here, since repeating the old one changes nothing and would leave
    // the text alone anyway. The value is still stored, so plain fields hold back only the
    // rewriting of the text.
    SPECDISP_SetVfoFrequency(form_, 3573000.0);
    EXPECT_EQ(form_.Ed_VFO.Text, "typed");
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 3573000.0);
}

}  // namespace

}  // namespace frequency_fields_test
