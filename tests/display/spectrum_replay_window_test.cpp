// The spectrum replay window driven by clicks and typing, and the replay function's checks,
// player set-up and texts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>

#include "config/analyser_settings.h"
#include "config/recorder_settings.h"
#include "config/user_config.h"
#include "display/spectrum_player.h"
#include "display/spectrum_replay.h"
#include "display/ui/spectrum_replay_window.h"
#include "support/modal_dialog.h"
#include "util/ui/yes_no_dialog.h"

namespace spectrum_replay_window_test {

namespace {

// Drives the replay window with Qt clicks and typed text and checks what reaches the global
// UConfig and the global SpectrumPlayer. The fixture saves the whole configuration, fills in
// settings that suit the replay and puts everything back afterwards, so a test changes only what
// it is about. With unsuitable settings the show function first asks a modal question, so the
// answer has to be queued with WhenModal before the call. The tests at the end need no window and
// call the text, slider and player set-up functions directly, partly on copies of the
// configuration.
class SpecReplayWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = std::make_unique<T_UConfig>(UConfig);
        SPECREPLAYUI_Install(nullptr);
        YESNO_CreateForm(nullptr);
        MakeSuitable();
        UConfig.PlayerOptions = 0;
        UConfig.LoopMode = 0;
        UConfig.Gain_dB = 10;
        UConfig.FinMin = 100.0;
        UConfig.FinMax = 3000.0;
        UConfig.FoutMin = 500.0;
        UConfig.PlayerSpeed = 1.0;
    }
    void TearDown() override
    {
        // The configuration goes back last, so whatever closing the window or stopping the player
        // writes into it is overwritten as well.
        CloseSpectrumReplayWindow();
        SPECREPLAY_SetWindowEntries({nullptr, nullptr});
        YESNO_RemoveForm();
        SpectrumPlayer.Stop();
        UConfig = *saved_;
    }
    // With complex output, a Hann window and a scrolling display the window opens without the
    // modal question, which would otherwise wait for an answer that no one queued. The speed of 2
    // differs from the 1 that the adjustment puts in place of 0.
    static void MakeSuitable()
    {
        UConfig.Analyser[0].Channel[0].NeedPhaseInfo = CFG_OUTPUT_COMPLEX;
        UConfig.Analyser[0].Channel[0].WindowFunc = CFG_WINDOW_HANN;
        UConfig.Display[0].AutoScrollSpeed = 2;
    }
    // Fatal gtest assertions work only in functions that return void, so this one uses EXPECT and
    // may return null; callers check the pointer with ASSERT_NE before using it.
    static TSpecReplayF* Shown()
    {
        EXPECT_EQ(ShowSpectrumReplayWindow(), 1);
        TSpecReplayF* form = SPECREPLAYUI_Form();
        EXPECT_NE(form, nullptr);
        return form;
    }
    std::unique_ptr<T_UConfig> saved_;
};

TEST_F(SpecReplayWindowTest, AnsweringNoToTheAdjustmentChangesNothing)
{
    UConfig.Analyser[0].Channel[0].NeedPhaseInfo = CFG_OUTPUT_AMPLITUDE;
    UConfig.Analyser[0].Channel[0].WindowFunc = CFG_WINDOW_HAMMING;
    QString caption, question;
    // Starts as true, so that a question that never appears fails the check below instead of
    // passing it by default.
    bool boxShown = true;
    // Queued before the window is asked for, because that call returns only after the dialog is
    // answered. The lambda writes to locals by reference, so they have to outlive the call.
    test_support::WhenModal<TYesNoForm>([&](TYesNoForm* f) {
        caption = f->windowTitle();
        question = f->Memo->toPlainText();
        boxShown = f->CheckBox->isVisible();
        QTest::mouseClick(f->BtnNo, Qt::LeftButton);
    });
    EXPECT_EQ(ShowSpectrumReplayWindow(), 0);
    EXPECT_EQ(caption, "Spectrum Replay function");
    EXPECT_EQ(question, "The current settings are not compatible\nwith the 'SPECTRUM REPLAY' function.\n\n"
                        "Adjust the settings to make it work ?");
    EXPECT_FALSE(boxShown);
    EXPECT_EQ(UConfig.Analyser[0].Channel[0].NeedPhaseInfo, CFG_OUTPUT_AMPLITUDE);
    EXPECT_EQ(UConfig.Analyser[0].Channel[0].WindowFunc, CFG_WINDOW_HAMMING);
    EXPECT_EQ(UConfig.Display[0].AutoScrollSpeed, 2);
    // No form at all and an existing but hidden form both count as not shown.
    EXPECT_TRUE(SPECREPLAYUI_Form() == nullptr || !SPECREPLAYUI_Form()->isVisible());
}

TEST_F(SpecReplayWindowTest, AnsweringYesAdjustsTheSettingsAndShowsTheWindow)
{
    // Two of the three conditions are spoiled at once, and a single Yes has to repair both.
    UConfig.Display[0].AutoScrollSpeed = 0;
    UConfig.Analyser[0].Channel[0].WindowFunc = CFG_WINDOW_NUTTALL_4B;
    test_support::WhenModal<TYesNoForm>([](TYesNoForm* f) { QTest::mouseClick(f->BtnYes, Qt::LeftButton); });
    TSpecReplayF* form = Shown();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), "Spectrum Replay function");
    EXPECT_TRUE(SPECREPLAY_SettingsSuitReplay(UConfig));
    EXPECT_EQ(UConfig.Display[0].AutoScrollSpeed, 1);
    EXPECT_EQ(UConfig.Analyser[0].Channel[0].WindowFunc, CFG_WINDOW_HANN);
}

TEST_F(SpecReplayWindowTest, SuitableSettingsNeedNoQuestionAndEachMissingOneDoes)
{
    EXPECT_TRUE(SPECREPLAY_SettingsSuitReplay(UConfig));
    struct Case {
        const char* what;
        void (*spoil)(T_UConfig&);
    } cases[] = {
        {"real output", [](T_UConfig& u) { u.Analyser[0].Channel[0].NeedPhaseInfo = CFG_OUTPUT_AMPLITUDE; }},
        {"rectangle window", [](T_UConfig& u) { u.Analyser[0].Channel[0].WindowFunc = CFG_WINDOW_RECTANGLE; }},
        {"no scrolling", [](T_UConfig& u) { u.Display[0].AutoScrollSpeed = 0; }},
    };
    for (const Case& c : cases) {
        // Each case spoils its own copy, so UConfig stays suitable and one case cannot hide the
        // failure of the next.
        auto u = std::make_unique<T_UConfig>(UConfig);
        c.spoil(*u);
        EXPECT_FALSE(SPECREPLAY_SettingsSuitReplay(*u)) << c.what;
        SPECREPLAY_AdjustSettings(u.get());
        EXPECT_TRUE(SPECREPLAY_SettingsSuitReplay(*u)) << c.what;
    }
}

TEST_F(SpecReplayWindowTest, StartStaysDisabledWhileTheSoundThreadIsNotRunning)
{
    TSpecReplayF* form = Shown();
    ASSERT_NE(form, nullptr);
    // The timer's handler is called by hand, which refreshes the button and the state line without
    // waiting for a tick.
    form->Timer1Timer();
    EXPECT_FALSE(form->Btn_Start->isEnabled());
    EXPECT_EQ(form->Lab_Info->text(), "Stopped");
}

TEST_F(SpecReplayWindowTest, A99dBGainBeyondTheSliderChangesNothing)
{
    TSpecReplayF* form = Shown();
    ASSERT_NE(form, nullptr);
    // The premise of the test: if the slider reached 99, the value would be a valid gain.
    ASSERT_LT(form->TB_Gain->maximum(), 99);
    EXPECT_EQ(form->Ed_OutputGain->text(), "10 dB");
    // setText emits textChanged just as typing does, so the handler runs without key events.
    form->Ed_OutputGain->setText("99 dB");
    EXPECT_EQ(UConfig.Gain_dB, 10);
    EXPECT_EQ(form->TB_Gain->value(), 10);

    // The setting and the slider hold whole dB, cut towards zero: -3.7 gives -3, where rounding
    // would give -4. The player keeps the fraction, so the slider's move to -3 must not feed back
    // into it.
    form->Ed_OutputGain->setText("-3.7");
    EXPECT_EQ(UConfig.Gain_dB, -3) << "the setting keeps the whole dB";
    EXPECT_EQ(form->TB_Gain->value(), -3);
    EXPECT_NEAR(SpectrumPlayer.GetGain_dB(), -3.7, 1e-6);

    // The opposite direction: moving the slider rewrites the text, with its unit.
    form->TB_Gain->setValue(20);
    EXPECT_EQ(UConfig.Gain_dB, 20);
    EXPECT_EQ(form->Ed_OutputGain->text(), "20 dB");
}

TEST_F(SpecReplayWindowTest, ShowingFillsTheControlsFromTheSettings)
{
    UConfig.LoopMode = 4;
    UConfig.PlayerOptions = CFG_PLAYER_SHIFT_TO_FOUT | CFG_PLAYER_ADD_TO_OUTPUTS;
    UConfig.PlayerSpeed = 0.5;
    UConfig.FinMin = 1234.5;
    // Filling controls from code emits the same change signals as a user's edit, so half-filled
    // controls could overwrite the settings they are loaded from.
    TSpecReplayF* form = Shown();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->CB_LoopMode->currentText(), "endless loop");
    EXPECT_FALSE(form->Chk_FreqLimit->isChecked());
    EXPECT_TRUE(form->Chk_FreqShift->isChecked());
    EXPECT_FALSE(form->Chk_StayOnTop->isChecked());
    EXPECT_TRUE(form->Chk_AddOutputs->isChecked());
    EXPECT_EQ(form->Ed_FinMin->text(), "1234.5000");
    EXPECT_EQ(form->Ed_FoutMin->text(), "500.0");
    EXPECT_EQ(form->Ed_Speed->text(), "0.5");
    EXPECT_EQ(UConfig.LoopMode, 4) << "showing alone does not write the settings";
}

TEST_F(SpecReplayWindowTest, EditingTheControlsWritesTheSettingsAndThePlayer)
{
    TSpecReplayF* form = Shown();
    ASSERT_NE(form, nullptr);
    // Clicks near the left edge at mid-height, where the box itself is; a check box ignores clicks
    // on the empty space beyond its label, and the widget's centre may lie there.
    QTest::mouseClick(form->Chk_FreqLimit, Qt::LeftButton, {}, QPoint(5, form->Chk_FreqLimit->height() / 2));
    EXPECT_EQ(UConfig.PlayerOptions, CFG_PLAYER_LIMIT_INPUT_BAND);
    EXPECT_TRUE(SpectrumPlayer.GetFreqLimit());
    // Selecting everything makes the typing replace the old number. Keys arrive one at a time, so
    // the field passes through 2, 20 and 200, and only the final 2000 is checked.
    form->Ed_FinMax->selectAll();
    QTest::keyClicks(form->Ed_FinMax, "2000");
    EXPECT_DOUBLE_EQ(UConfig.FinMax, 2000.0);
    EXPECT_DOUBLE_EQ(SpectrumPlayer.GetInputFreqMax(), 2000.0);
    form->Ed_FinMax->selectAll();
    QTest::keyClicks(form->Ed_FinMax, "x");
    EXPECT_DOUBLE_EQ(UConfig.FinMax, 2000.0) << "no number keeps the previous value";
    form->CB_LoopMode->setCurrentIndex(2);
    EXPECT_EQ(UConfig.LoopMode, 2);
    EXPECT_EQ(SpectrumPlayer.GetEndMode(), 2);
    form->Ed_Speed->selectAll();
    QTest::keyClicks(form->Ed_Speed, "2");
    EXPECT_DOUBLE_EQ(UConfig.PlayerSpeed, 2.0);
    // Qt hides a window when its flags change, so it has to be shown again; the visibility check
    // below covers that.
    QTest::mouseClick(form->Chk_StayOnTop, Qt::LeftButton, {}, QPoint(5, form->Chk_StayOnTop->height() / 2));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form->isVisible());
}

TEST_F(SpecReplayWindowTest, ExitClosesTheWindowAndStopsTheReplay)
{
    TSpecReplayF* form = Shown();
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->Btn_Exit, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(SpectrumPlayer.GetState(), 0);
}

TEST(SpecReplayTexts, StateLine)
{
    EXPECT_EQ(SPECREPLAY_StateText(0, 3.0), "Stopped");
    // One decimal is kept, so 1.04 reads 1.0; the stopped state above leaves the seconds out
    // altogether.
    EXPECT_EQ(SPECREPLAY_StateText(1, 1.04), "Playing;  buffered:  1.0 sec");
    EXPECT_EQ(SPECREPLAY_StateText(7, 1.0), "(?state?!)");
}

TEST(SpecReplayTexts, SpeedKeepsOneToFiveDecimals)
{
    EXPECT_EQ(SPECREPLAY_SpeedText(1.0), "1.0");
    EXPECT_EQ(SPECREPLAY_SpeedText(0.25), "0.25");
    // One thirty-second needs all five decimals, whereas 1.0 and 16.0 show that trailing zeros are
    // cut down to one.
    EXPECT_EQ(SPECREPLAY_SpeedText(0.03125), "0.03125");
    EXPECT_EQ(SPECREPLAY_SpeedText(16.0), "16.0");
}

TEST(SpecReplayTexts, TimeSliderPosition)
{
    // The position is the played share of the range times the slider's maximum: (150 - 100) / (200
    // - 100) * 1000 = 500. Times outside the range are clamped to 0 or 1000, and a range without
    // positive length gives 0, which also avoids dividing by zero.
    struct Case {
        double start, end, now;
        int expected;
    } cases[] = {
        {100.0, 100.0, 100.0, 0},  // empty range
        {100.0, 100.0, 150.0, 0},
        {100.0, 200.0, 50.0, 0},   // before the start
        {100.0, 200.0, 150.0, 500},
        {100.0, 200.0, 250.0, 1000},
        {200.0, 100.0, 150.0, 0},  // reversed range
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SPECREPLAY_TimeSliderPosition(c.start, c.end, c.now, 1000), c.expected) << c.start << " " << c.now;
    }
}

TEST(SpecReplayPlayerSetup, SettingsReachThePlayer)
{
    auto u = std::make_unique<T_UConfig>(UConfig);
    u->Gain_dB = 6;
    u->LoopMode = 1;
    u->PlayerSpeed = 0.0;
    // Only the shift bit is set, so the band limit has to come out false: each option is read from
    // its own bit.
    u->PlayerOptions = CFG_PLAYER_SHIFT_TO_FOUT;
    u->FinMin = 1000.0;
    u->FinMax = 2000.0;
    u->FoutMin = 500.0;
    CSpectrumPlayer player;
    SPECREPLAY_ConfigurePlayer(*u, 8000, &player);
    EXPECT_DOUBLE_EQ(player.GetOutputSampleRate(), 8000.0);
    EXPECT_NEAR(player.GetGain_dB(), 6.0, 1e-6);
    EXPECT_EQ(player.GetEndMode(), 1);
    EXPECT_DOUBLE_EQ(player.GetSpeed(), 1.0) << "no speed plays at 1";
    EXPECT_FALSE(player.GetFreqLimit());
    EXPECT_TRUE(player.GetFreqShift());
    EXPECT_DOUBLE_EQ(player.GetInputFreqMin(), 1000.0);
    EXPECT_DOUBLE_EQ(player.GetInputFreqMax(), 2000.0);
    EXPECT_DOUBLE_EQ(player.GetOutputBaseFrequency(), 500.0);
}

}  // namespace

}  // namespace spectrum_replay_window_test
