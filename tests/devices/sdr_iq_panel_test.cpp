// The SDR-IQ control panel, offscreen, with the receiver simulated on 127.0.0.1: combos and
// their settings, gains sent at once, the VFO edit's caret steps and limits, the clock
// calibration with answered dialogs, the receiver's state in the information box, a refresh
// asked for from outside, the compensation file, and the way the main window reaches it.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/window_registry.h"
#include "config/machine_config.h"
#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "devices/receiver_compensation.h"
#include "devices/sdr14_control.h"
#include "devices/ui/sdr_iq_panel.h"
#include "engine/node_rates.h"
#include "support/gui_application.h"
#include "support/sdr_iq_simulator.h"
#include "support/test_support.h"
#include "util/error_history.h"
#include "util/input_dialog.h"
#include "util/small_dialogs.h"

namespace sdr_iq_panel_test {

namespace {

namespace fs = std::filesystem;
using test_support::SdrIqSimulator;

// Scripted answers of the input box and the yes/no question.
std::vector<std::string> g_inputAnswers;
// Keeps the prompts in the order they were shown, so a test can check what was asked as well as
// what was done with the answer.
std::vector<std::string> g_inputLabels;
std::string g_question;
int g_questions = 0;

// Stands in for the input box. It records the first label, copies the next scripted answer to the
// destination and returns 1. With no answer left it returns 2 and leaves the destination
// untouched.
int AnswerInput(void*, const char*, const char* label1, const char*, const char*, int, char* destination, int size,
                int)
{
    g_inputLabels.push_back(label1 != nullptr ? label1 : "");
    if (g_inputAnswers.empty()) return 2;
    std::snprintf(destination, static_cast<size_t>(size), "%s", g_inputAnswers.front().c_str());
    // Each answer is used once, so the script must list them in the order the panel asks.
    g_inputAnswers.erase(g_inputAnswers.begin());
    return 1;
}

// Stands in for the yes/no question and agrees each time. Only the latest text is kept, while the
// counter shows whether a question was asked at all.
int AnswerYes(const char*, const char* question, const char*, int32_t*, int32_t)
{
    g_question = question;
    ++g_questions;
    return YESNO_YES;
}

// Fixture that shows a real panel on known settings, with both dialog hooks replaced by scripted
// answers. No receiver exists until a test calls OpenReceiver, so the tests that skip it exercise
// the panel with settings alone.
class SdrIqPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedUser_ = std::make_unique<T_UConfig>(UConfig);
        savedMachine_ = std::make_unique<T_MConfig>(MConfig);
        savedDialogs_ = WIN_DialogHooks;
        savedSmall_ = SMALLDLG_Hooks;
        // Without these two hooks a calibration would open a dialog and wait for a user.
        WIN_DialogHooks.RunInputDialog = AnswerInput;
        SMALLDLG_Hooks.YesNoAsk = AnswerYes;
        g_inputAnswers.clear();
        g_inputLabels.clear();
        g_question.clear();
        g_questions = 0;
        // These values are set before the form is built, as the first test expects the controls to
        // show them without any further refresh.
        UConfig.NcoFreqHz = 10123456.0;
        UConfig.SdrIqFilterNr = 4;
        UConfig.SdrIqRFgain_dB = -20;
        UConfig.SdrIqIFgain_dB = 12;
        UConfig.SdrOptions = CFG_SDR_IQ_OVER_NETWORK;
        MConfig.SdrIqAdcClockFrequency = 66666667.0;
        std::snprintf(MConfig.SdrIqRemoteIPAddr, sizeof MConfig.SdrIqRemoteIPAddr, "127.0.0.1:50000");
        form = std::make_unique<TSdrIqForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    void TearDown() override
    {
        // The order matters: the panel goes first because it uses SDR14Dev, and the control goes
        // before the simulator it is connected to. Deleting a null SDR14Dev is harmless, so tests
        // without a receiver end the same way.
        form.reset();
        delete SDR14Dev;
        SDR14Dev = nullptr;
        sim.reset();
        UConfig = *savedUser_;
        MConfig = *savedMachine_;
        WIN_DialogHooks = savedDialogs_;
        SMALLDLG_Hooks = savedSmall_;
        // The refresh flag and the compensation table are globals outside the saved settings, so
        // they are reset separately.
        SDRIQ_PanelNeedsRefresh.store(false);
        SDRIQ_LoadCompensationFile(nullptr);
        T_ErrorHistoryEntry entry;
        while (DEBUG_ReadErrorHistory(&entry) != 0) {
        }
    }

    // SDR14Dev connected to a simulated receiver and done with its identity queries.
    void OpenReceiver()
    {
        sim = std::make_unique<SdrIqSimulator>(100);
        // The tests reach the control through this global, as the panel does; TearDown owns its
        // deletion.
        SDR14Dev = new CSDR14Ctrl();
        ASSERT_TRUE(SDR14Dev->Open(2, sim->HostText().c_str(), 66666667.0));
        // qWaitFor keeps the Qt event loop running while it waits, so the panel stays alive during
        // the connection.
        ASSERT_TRUE(QTest::qWaitFor([] { return SDR14Dev->ConnectionState() == 7; }, 5000));
    }

    // Looks for an exact message among all those the simulator has received so far.
    bool Received(const std::vector<uint8_t>& bytes)
    {
        for (const auto& m : sim->Received())
            if (m == bytes) return true;
        return false;
    }

    std::unique_ptr<SdrIqSimulator> sim;
    std::unique_ptr<TSdrIqForm> form;

private:
    std::unique_ptr<T_UConfig> savedUser_;
    std::unique_ptr<T_MConfig> savedMachine_;
    T_WinDialogHooks savedDialogs_{};
    T_SmallDialogHooks savedSmall_{};
};

// Imitates a choice by the user. In Qt setCurrentIndex does not emit activated, so the signal is
// emitted by hand for slots that react only to user choices.
void Choose(QComboBox* combo, int item)
{
    combo->setCurrentIndex(item);
    emit combo->activated(item);
}

}  // namespace

TEST_F(SdrIqPanelTest, CombosShowTheSettingsAndStoreTheChoice)
{
    EXPECT_EQ(form->CB_RF_gain->currentIndex(), 2);  // -20 dB is the item "-10 dB"
    EXPECT_EQ(form->CB_RF_gain->currentText(), "-10 dB");
    EXPECT_EQ(form->CB_IF_gain->currentText(), "+12 dB");
    // Item and filter number agree here, but not in general: item 6 further down stores filter
    // number 12.
    EXPECT_EQ(form->CB_Bandwidth->currentIndex(), 4);
    EXPECT_TRUE(form->Chk_Remote->isChecked());
    EXPECT_EQ(form->Ed_NetAddr->text(), "127.0.0.1:50000");
    EXPECT_EQ(form->Ed_SdrIqFrequency->text(), "66666667.00");

    Choose(form->CB_Bandwidth, 6);
    EXPECT_TRUE(form->Btn_Apply->font().bold());  // nothing stored before Apply
    EXPECT_EQ(UConfig.SdrIqFilterNr, 4);
    // The box starts out checked, so one click switches the network option off.
    form->Chk_Remote->click();
    form->CB_StayOnTop->click();
    QTest::mouseClick(form->Btn_Apply, Qt::LeftButton);
    EXPECT_EQ(UConfig.SdrIqFilterNr, 12);  // the 190 kHz item
    EXPECT_EQ(UConfig.SdrOptions & CFG_SDR_IQ_OVER_NETWORK, 0);
    EXPECT_NE(UConfig.SdrOptions & CFG_SDR_WINDOW_ON_TOP, 0);
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(form->Btn_Apply->font().bold());

    // Settings without an item show none.
    UConfig.SdrIqFilterNr = 8;
    UConfig.SdrIqRFgain_dB = 10;
    UConfig.SdrIqIFgain_dB = 9;
    // Filter 8 and gains of 10 and 9 dB have no entry in the combos. Index -1 is Qt's empty
    // selection, so the panel does not show a neighbouring value as if it were set.
    form->UpdateDisplay();
    EXPECT_EQ(form->CB_Bandwidth->currentIndex(), -1);
    EXPECT_EQ(form->CB_RF_gain->currentIndex(), -1);
    EXPECT_EQ(form->CB_IF_gain->currentIndex(), -1);
}

TEST_F(SdrIqPanelTest, GainsReachTheReceiverAtOnce)
{
    OpenReceiver();
    // Item 3 stores -30 dB, following the same pattern as item 2 for -20 dB. No click on Apply is
    // needed for gains.
    Choose(form->CB_RF_gain, 3);
    EXPECT_EQ(UConfig.SdrIqRFgain_dB, -30);
    Choose(form->CB_IF_gain, 0);
    EXPECT_EQ(UConfig.SdrIqIFgain_dB, 24);
    // Gains travel as signed bytes: -30 dB is 0xE2 in item 0x0038, and +24 dB is 0x18 in item
    // 0x0040. The wait is needed because the message crosses a network connection.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Received({0x06, 0x00, 0x38, 0x00, 0x00, 0xE2}); }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Received({0x06, 0x00, 0x40, 0x00, 0x00, 0x18}); }, 3000));
    // The information box names the receiver the simulator plays.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Mem_Info->toPlainText().contains("Receiver: SDR-IQ"); }, 3000));
}

TEST_F(SdrIqPanelTest, CursorKeysStepTheDigitLeftOfTheCaret)
{
    QLineEdit* edit = form->Ed_NcoFreq;
    // 10123456 Hz is shown in MHz with six decimals, nine characters in all, and the caret starts
    // behind the last one.
    EXPECT_EQ(edit->text(), "10.123456");
    EXPECT_EQ(edit->cursorPosition(), 9);
    edit->setFocus();
    // The rows build on each other, since each starts from the text the row before left behind;
    // inserting or reordering one changes the expected texts that follow. The digit to the right
    // of the caret sets the step: caret 8 in 10.123456 stands before the final 6, so Up adds 1 Hz.
    const struct {
        int caret;
        Qt::Key key;
        const char* text;
        int caretAfter;
    } steps[] = {
        {8, Qt::Key_Up, "10.123457", 8},    // before the last digit: 1 Hz
        {1, Qt::Key_Up, "11.123457", 1},    // before the digit left of the point: 1 MHz
        {3, Qt::Key_Down, "11.023457", 3},  // before the first decimal: 100 kHz
        {0, Qt::Key_Up, "21.023457", 0},    // 10 MHz
        {0, Qt::Key_Up, "31.023457", 0},
        {0, Qt::Key_Up, "31.023457", 0},    // 41 MHz is past 33.333333 MHz: unchanged
        {1, Qt::Key_Up, "32.023457", 1},
        {1, Qt::Key_Up, "33.023457", 1},
        {1, Qt::Key_Up, "33.023457", 1},    // 34 MHz: unchanged
    };
    for (const auto& s : steps) {
        edit->setCursorPosition(s.caret);
        QTest::keyClick(edit, s.key);
        // A step beyond the limit is dropped as a whole and not clamped: 31.023457 plus 10 MHz
        // stays at 31.023457.
        EXPECT_EQ(edit->text().toStdString(), s.text) << s.caret;
        EXPECT_EQ(edit->cursorPosition(), s.caretAfter) << s.text;
    }
    // The setting follows the text, including the refused last step.
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 33023457.0);

    // Typed text in 0..30 MHz tunes; anything else is ignored.
    edit->selectAll();
    // The keys arrive one by one and each intermediate text is evaluated, so "7" tunes before
    // "7.05" does. The selection made beforehand lets the first key replace the old text.
    QTest::keyClicks(edit, "7.05");
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 7050000.0);
    edit->selectAll();
    QTest::keyClicks(edit, "31");
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 3000000.0);  // "3" was in range, "31" is not
}

TEST_F(SdrIqPanelTest, TuningReachesTheReceiver)
{
    OpenReceiver();
    form->Ed_NcoFreq->setFocus();
    form->Ed_NcoFreq->setCursorPosition(1);
    QTest::keyClick(form->Ed_NcoFreq, Qt::Key_Down);
    // The step borrows across digits, from 10.123456 to 9.123456. In hex 9123456 is 0x008B3680,
    // which the message below carries as 80 36 8B 00.
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 9123456.0);
    // Control item 0x0020: 9,123,456 Hz, little endian.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Received({0x0A, 0x00, 0x20, 0x00, 0x00, 0x80, 0x36, 0x8B, 0x00, 0x01}); },
                                3000));
}

// The frequency the receiver actually tuned to (a multiple of its clock / 2^32) becomes the
// radio frequency of the input.
TEST_F(SdrIqPanelTest, TheTunedFrequencyIsReadBackAsTheRadioFrequency)
{
    OpenReceiver();
    // Cleared first, so a value found later can only come from the tuning done in this test.
    SOUND_ReportedNcoFrequency.store(0.0);
    form->Ed_NcoFreq->setFocus();
    form->Ed_NcoFreq->setCursorPosition(1);
    QTest::keyClick(form->Ed_NcoFreq, Qt::Key_Down);
    ASSERT_DOUBLE_EQ(UConfig.NcoFreqHz, 9123456.0);
    const double clock = SDR14Dev->GetADClockFrequency();
    const double step = clock / 4294967296.0;
    // One step is 66666667 / 2^32, about 0.0155 Hz. The request is rounded down to a whole number
    // of steps, so the tuned frequency lies less than one step below it.
    const double tuned = std::floor(9123456.0 / step) * step;
    // Makes sure the two values differ, as otherwise a panel that merely echoed the requested
    // frequency would pass.
    EXPECT_NE(tuned, 9123456.0);
    EXPECT_NEAR(SOUND_ReportedNcoFrequency.load(), tuned, 1e-6);
    EXPECT_NEAR(SOUND_GetRadioFrequency(), tuned, 1e-6);
    // Tuning again with an unchanged setting must report the same frequency and not drift by
    // another rounding.
    SdrIqPanel_OnVFOChanged();
    EXPECT_NEAR(SOUND_ReportedNcoFrequency.load(), tuned, 1e-6);
    SOUND_ReportedNcoFrequency.store(UConfig.NcoFreqHz);
}

TEST_F(SdrIqPanelTest, ClockCalibrationAsksOnlyForAPlausibleMeasurement)
{
    OpenReceiver();
    // The panel asks twice, first for the reference and then for the measurement, and accepts M as
    // a factor of a million.
    g_inputAnswers = {"10M", "10.0001M"};
    QTest::mouseClick(form->Btn_CalibClockFreq, Qt::LeftButton);
    ASSERT_EQ(g_inputLabels.size(), 2u);
    EXPECT_EQ(g_inputLabels[0], "Enter the nominal reference frequency");
    // The second prompt repeats the reference just entered, which proves the first answer was
    // taken over.
    EXPECT_EQ(g_inputLabels[1], "Enter measured frequency (ideal:10M)");
    EXPECT_DOUBLE_EQ(UConfig.SdrIqRefFrequency, 10e6);
    // The clock is scaled by reference / measurement. Reading 10.0001 MHz for 10 MHz means the
    // true clock is slower than assumed: 66666667 / 1.00001 is about 66666000.34 Hz.
    const double expected = 10e6 / 10.0001e6 * 66666667.0;
    ASSERT_EQ(g_questions, 1);
    EXPECT_NE(g_question.find("Write the new 'calibrated' sample rate\n to the SDR's EEPROM memory ?"),
              std::string::npos);
    EXPECT_NE(g_question.find(" Previous ADC clock  : 66666667 Hz ."), std::string::npos) << g_question;
    // The yes answer must bring the settings, the control and the edit field to the same new
    // clock.
    EXPECT_NEAR(MConfig.SdrIqAdcClockFrequency, expected, 1e-6);
    EXPECT_NEAR(SDR14Dev->GetADClockFrequency(), expected, 1e-6);
    EXPECT_NEAR(form->Ed_SdrIqFrequency->text().toDouble(), expected, 1e-3);
    // The receiver takes whole hertz, so the fraction is rounded: 66666000.34 is sent as 66666000,
    // while the settings keep the exact value.
    const auto hz = static_cast<uint32_t>(expected + 0.5);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return Received({0x09, 0x00, 0xB0, 0x00, 0x00, uint8_t(hz), uint8_t(hz >> 8), uint8_t(hz >> 16),
                             uint8_t(hz >> 24)});
        },
        3000));

    // 12 MHz for a 10 MHz reference is no measurement of it: no question, nothing changes.
    g_inputAnswers = {"10M", "12M"};
    QTest::mouseClick(form->Btn_CalibClockFreq, Qt::LeftButton);
    // Still 1 from the first calibration: the implausible measurement is dropped before the
    // question is reached.
    EXPECT_EQ(g_questions, 1);
    EXPECT_NEAR(MConfig.SdrIqAdcClockFrequency, expected, 1e-6);
}

TEST_F(SdrIqPanelTest, RefreshAskedForFromOutsideShowsTheNewClock)
{
    MConfig.SdrIqAdcClockFrequency = 66665000.0;
    // The flag is raised after the new clock is in place, because the panel reads the settings
    // once it notices the flag.
    SDRIQ_PanelNeedsRefresh.store(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Ed_SdrIqFrequency->text() == "66665000.00"; }, 3000));
    // The panel clears the flag itself, so one request leads to one refresh.
    EXPECT_FALSE(SDRIQ_PanelNeedsRefresh.load());
}

TEST_F(SdrIqPanelTest, CompensationFileFromThePopup)
{
    test_support::TempDir dir;
    const fs::path file = dir.file("ripple.FCF");
    // Two gains in dB, the second behind blanks and a tab, and a line without a number, which must
    // add no entry to the table.
    std::ofstream(file) << "6.0\n  \t-6.0\nnot a number\n";
    std::snprintf(UConfig.SdrIqFftCompensationFile, sizeof UConfig.SdrIqFftCompensationFile, "%s", file.c_str());
    // The menu is never really opened, so the signal that brings its items up to date is emitted
    // by hand.
    emit form->PM_Cfg->aboutToShow();
    EXPECT_FALSE(form->MI_UseRippleCompensation->isChecked());
    EXPECT_EQ(form->MI_SelectCompensationFile->text().toStdString(),
              "Select FFT compensation file (" + file.filename().string() + ")");
    form->MI_UseRippleCompensation->trigger();  // switched on, the file is loaded
    EXPECT_NE(UConfig.SdrOptions & CFG_SDR_FFT_RIPPLE_COMPENSATION, 0);
    const double* table = SDRIQ_CompensationTable();
    // 6 dB as an amplitude factor: 10^(6 / 20) is about 1.995, and -6 dB is its inverse, about
    // 0.501.
    const double up = std::pow(10.0, 6.0 / 20.0);
    // The file describes the response outward from the centre and is mirrored there. The first
    // value goes to entries 4096 and 4095, the second to 4097 and 4094, and entries the file does
    // not reach stay at 1.
    const double expected[] = {1.0, 1.0, 1.0 / up, up, up, 1.0 / up, 1.0, 1.0};  // entries 4092..4099
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(table[4092 + k], expected[k], 1e-12) << 4092 + k;
    EXPECT_EQ(table[0], 1.0);
    EXPECT_EQ(table[8191], 1.0);
    // Its own and the previous entry: bin 4097 of 8192 takes the average of 4096 and 4097.
    std::vector<float> bins(8192, 1.0f);
    SdrIqPanel_ApplyCompensation(bins.data(), 8192);
    // With all bins at 1 the result is the factor itself: (1.995 + 0.501) / 2 is about 1.248. Bin
    // 4096 averages entries 4095 and 4096, which are equal, so it gets the full 1.995.
    EXPECT_NEAR(bins[4097], (up + 1.0 / up) / 2, 1e-6);
    EXPECT_NEAR(bins[4096], up, 1e-6);
}

TEST_F(SdrIqPanelTest, MainWindowReachesThePanelOnItsPages)
{
    // The fixture's own form is removed first, so the panel found below must be the one opened
    // through the main window's call.
    form.reset();
    SDRIQUI_Install(nullptr);
    std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "SDR-IQ / SDR-14");
    // The argument picks the page: 1 opens the configuration page and 0 the main page. The return
    // value 1 is expected for both.
    EXPECT_EQ(ShowInputDeviceControlPanel(1), 1);
    ASSERT_NE(SdrIqPanel_Form(), nullptr);
    EXPECT_TRUE(SdrIqPanel_Form()->isVisible());
    EXPECT_EQ(SdrIqPanel_Form()->Tabs->currentWidget()->objectName(), "cfg");
    EXPECT_EQ(ShowInputDeviceControlPanel(0), 1);
    EXPECT_EQ(SdrIqPanel_Form()->Tabs->currentWidget()->objectName(), "main");
    EXPECT_EQ(UConfig.ReceiverPanelPosition.Visible, 1);
    SdrIqPanel_Form()->close();  // by the user
    // Closing the panel clears the stored visibility that showing it had set.
    EXPECT_EQ(UConfig.ReceiverPanelPosition.Visible, 0);
    // Removal destroys the panel, and it happens here while the settings of this test are still in
    // place.
    SDRIQUI_Remove();
    EXPECT_EQ(SdrIqPanel_Form(), nullptr);
}

}  // namespace sdr_iq_panel_test
