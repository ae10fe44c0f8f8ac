// The Perseus control panel, offscreen: combos and their settings, the VFO edit's caret steps,
// the preselector information from a receiver on the tests' driver library, the driver folder's
// colour, the clock calibration with answered dialogs, and the way the main window reaches it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/window_registry.h"
#include "config/machine_config.h"
#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "devices/perseus_control.h"
#include "devices/ui/perseus_panel.h"
#include "support/gui_application.h"
#include "util/error_history.h"
#include "util/input_dialog.h"
#include "util/small_dialogs.h"

namespace perseus_panel_test {

namespace {

namespace fs = std::filesystem;

// Scripted answers of the input box and the yes/no question.
std::vector<std::string> g_inputAnswers;
// One entry is added for each call, even when no answer is left. A null label is stored as an
// empty string, so index n belongs to the n-th input box.
std::vector<std::string> g_inputLabels;
std::string g_question;
int g_questions = 0;

// Takes the place of the input box: each call consumes the front answer, cut to the destination's
// size, and returns 1. With no answer left it returns 2 and leaves the destination as it was.
int AnswerInput(void*, const char*, const char* label1, const char*, const char*, int, char* destination, int size,
                int)
{
    g_inputLabels.push_back(label1 != nullptr ? label1 : "");
    if (g_inputAnswers.empty()) return 2;
    std::snprintf(destination, static_cast<size_t>(size), "%s", g_inputAnswers.front().c_str());
    g_inputAnswers.erase(g_inputAnswers.begin());
    return 1;
}

// Agrees to every question. Only the last text is kept, so a test shows that nothing was asked by
// finding g_questions unchanged.
int AnswerYes(const char*, const char* question, const char*, int32_t*, int32_t)
{
    g_question = question;
    ++g_questions;
    return YESNO_YES;
}

// The settings, the dialog hooks and PerseusDev are globals shared by the whole process. The
// fixture copies the settings and hooks before it changes them and puts them back afterwards, so
// tests can write to them freely.
class PerseusPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedUser_ = std::make_unique<T_UConfig>(UConfig);
        savedMachine_ = std::make_unique<T_MConfig>(MConfig);
        savedDialogs_ = WIN_DialogHooks;
        savedSmall_ = SMALLDLG_Hooks;
        // Hooks and settings are in place before the form is built, because tests read its fields
        // straight after SetUp without calling UpdateDisplay.
        WIN_DialogHooks.RunInputDialog = AnswerInput;
        SMALLDLG_Hooks.YesNoAsk = AnswerYes;
        g_inputAnswers.clear();
        g_inputLabels.clear();
        g_question.clear();
        g_questions = 0;
        UConfig.NcoFreqHz = 10123456.0;
        UConfig.PerseusBitstreamNr = 5;
        UConfig.PerseusRFgain_dB = -20;
        UConfig.PerseusPreselectorNr = 3;
        UConfig.SdrOptions = 0;
        MConfig.PerseusAdcClockFrequency = 80e6;
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array and not a literal.
        char pattern[] = "/tmp/telvoro_perseus_panel_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        std::snprintf(MConfig.PathToFPGAAndDriver, sizeof MConfig.PathToFPGAAndDriver, "%s", folder_.c_str());
        form = std::make_unique<TPerseusForm>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    void TearDown() override
    {
        // The form goes first because its refresh timer looks at the receiver. The receiver goes
        // before dlclose, so that the library is still loaded while its destructor runs.
        form.reset();
        delete PerseusDev;
        PerseusDev = nullptr;
        if (driver_ != nullptr) dlclose(driver_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        UConfig = *savedUser_;
        MConfig = *savedMachine_;
        WIN_DialogHooks = savedDialogs_;
        SMALLDLG_Hooks = savedSmall_;
        PERSEUS_PanelNeedsRefresh.store(false);
        T_ErrorHistoryEntry entry;
        // The read itself removes the entries, so the empty loop drains the history and errors
        // raised by one test do not show up in the next.
        while (DEBUG_ReadErrorHistory(&entry) != 0) {
        }
    }

    // PerseusDev opened on the tests' driver library, with the bitstream of rate index 5.
    void OpenReceiver()
    {
        const std::string library = std::string(TELVORO_PERSEUS_DRIVER_DIR) + "/libperseususb.so";
        // The loader recognises the same file behind the symlink made below and shares one
        // instance of it. The reset called through this handle therefore acts on the very state
        // the receiver will use.
        driver_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(driver_, nullptr);
        reinterpret_cast<void (*)()>(dlsym(driver_, "PerseusTest_Reset"))();
        fs::create_symlink(library, folder_ / "libperseususb.so");
        // The temporary stream is destroyed at the end of this statement, so the file is written
        // and closed before Open looks for it.
        std::ofstream(folder_ / "perseus48k24v31") << "bitstream";
        // TearDown deletes this object. A test that deletes it earlier has to set the pointer to
        // null as well.
        PerseusDev = new CPerseusCtrl();
        PerseusDev->SetDLLFolder(MConfig.PathToFPGAAndDriver);
        PerseusDev->SetSampleRateIndex(5);
        PerseusDev->SetVFOFrequency(UConfig.NcoFreqHz);
        ASSERT_TRUE(PerseusDev->Open()) << PerseusDev->GetLastErrorText();
    }

    std::unique_ptr<TPerseusForm> form;

private:
    std::unique_ptr<T_UConfig> savedUser_;
    std::unique_ptr<T_MConfig> savedMachine_;
    T_WinDialogHooks savedDialogs_{};
    T_SmallDialogHooks savedSmall_{};
    fs::path folder_;
    void* driver_ = nullptr;
};

// Qt emits activated only when a user picks an item, not for setCurrentIndex, so it is emitted by
// hand. The index is set first, so that a handler reading the combo finds the new item.
void Choose(QComboBox* combo, int item)
{
    combo->setCurrentIndex(item);
    emit combo->activated(item);
}

}  // namespace

TEST_F(PerseusPanelTest, CombosShowTheSettingsAndStoreTheChoice)
{
    EXPECT_EQ(form->CB_SampleRate->currentText(), "48.0769 kSamples/sec");  // index 5 is item 0
    EXPECT_EQ(form->CB_Attenuator->currentText(), "20 dB");
    EXPECT_EQ(form->CB_Preselector->currentIndex(), 3);
    EXPECT_TRUE(form->Chk_Preamp->isChecked());

    Choose(form->CB_SampleRate, form->CB_SampleRate->findText("250 kSamples/sec"));
    EXPECT_TRUE(form->Btn_Apply->font().bold());  // nothing stored before Apply
    EXPECT_EQ(UConfig.PerseusBitstreamNr, 5);
    QTest::mouseClick(form->Btn_Apply, Qt::LeftButton);
    // Items are not in the order of the rate indices: 48.0769 kSamples/sec is index 5 but item 0,
    // and 250 kSamples/sec is index 1. The stored value is the index, not the item's position.
    EXPECT_EQ(UConfig.PerseusBitstreamNr, 1);
    EXPECT_FALSE(form->Btn_Apply->font().bold());

    // The setting is a gain and the items are attenuations, so the sign flips: -20 was shown as
    // "20 dB", and item 1 stores -10. Unlike the sample rate, this choice does not wait for Apply.
    Choose(form->CB_Attenuator, 1);
    EXPECT_EQ(UConfig.PerseusRFgain_dB, -10);
    // The option bit has the opposite sense of the check box: with SdrOptions at 0 the box is
    // checked, and unchecking it sets the bit.
    form->Chk_Preamp->click();
    EXPECT_NE(UConfig.SdrOptions & CFG_SDR_PERSEUS_PREAMP_OFF, 0);

    // Settings without an item show none.
    UConfig.PerseusBitstreamNr = 9;
    UConfig.PerseusRFgain_dB = -15;
    UConfig.PerseusPreselectorNr = 12;
    form->UpdateDisplay();
    EXPECT_EQ(form->CB_SampleRate->currentIndex(), -1);
    EXPECT_EQ(form->CB_Attenuator->currentIndex(), -1);
    EXPECT_EQ(form->CB_Preselector->currentIndex(), -1);
}

TEST_F(PerseusPanelTest, AutomaticPreselectorShowsTheBandOfTheVfo)
{
    EXPECT_EQ(form->Lab_PreselInfo->text(), "<n/a>");  // no receiver object
    // Set before OpenReceiver, which passes this frequency on to the receiver. 7 MHz falls into
    // the 6 .. 8.4 MHz band expected below.
    UConfig.NcoFreqHz = 7e6;
    OpenReceiver();
    Choose(form->CB_Preselector, form->CB_Preselector->findText("[11]  AUTOMATIC"));
    EXPECT_EQ(UConfig.PerseusPreselectorNr, 11);
    EXPECT_EQ(form->Lab_PreselInfo->text(), "[5]  6 .. 8.4 MHz");
    EXPECT_EQ(TPerseusForm::PreselectorInfoText(10), "[off]  0 .. 40 MHz");
    EXPECT_EQ(TPerseusForm::PreselectorInfoText(12), "[12] ??");

    // The receiver changes band as the VFO moves; the panel follows on its own.
    PerseusDev->SetVFOFrequency(14.1e6);
    // qWaitFor runs the event loop while it polls, which the panel's timer needs in order to fire.
    // An immediate comparison could still find the old band.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Lab_PreselInfo->text() == "[7]  12 .. 17 MHz"; }, 5000));
}

// The digit that steps is the one just right of the caret: in "10.123456" caret 8 stands before
// the final 6, worth 1 Hz. The caret keeps its place, so repeated keys step the same digit.
TEST_F(PerseusPanelTest, CursorKeysStepTheDigitLeftOfTheCaret)
{
    QLineEdit* edit = form->Ed_NcoFreq;
    EXPECT_EQ(edit->text(), "10.123456");
    edit->setFocus();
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
        {0, Qt::Key_Up, "31.023457", 0},    // 41 MHz would be out of range: unchanged
    };
    // Each row starts from the text the previous one left, so the rows cannot be reordered or
    // removed singly. The last one would give 41.023457 MHz, above the 40 MHz limit.
    for (const auto& s : steps) {
        edit->setCursorPosition(s.caret);
        QTest::keyClick(edit, s.key);
        EXPECT_EQ(edit->text().toStdString(), s.text) << s.caret;
        EXPECT_EQ(edit->cursorPosition(), s.caretAfter) << s.text;
    }
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 31023457.0);

    // Typed text in 0..40 MHz tunes; anything else is ignored.
    edit->selectAll();
    // The selection makes the first key replace the old text. Every key is evaluated as it
    // arrives, without Enter, which is why the single 9 typed later already retunes.
    QTest::keyClicks(edit, "7.05");
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 7050000.0);
    QTest::keyClicks(edit, "9");  // 7.059 MHz
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 7059000.0);
    edit->selectAll();
    QTest::keyClicks(edit, "45");
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 4000000.0);  // "4" was in range, "45" is not
}

TEST_F(PerseusPanelTest, MissingDriverFolderIsShownInLightRed)
{
    // The folder from SetUp is still empty here, so the colour depends on the folder's existence
    // and not on the driver being in it.
    EXPECT_TRUE(form->Ed_PathToDriver->styleSheet().isEmpty());
    std::snprintf(MConfig.PathToFPGAAndDriver, sizeof MConfig.PathToFPGAAndDriver, "/nonexistent/perseus");
    form->UpdateDisplay();
    EXPECT_TRUE(form->Ed_PathToDriver->styleSheet().contains("rgb(255, 191, 191)"));
    EXPECT_EQ(form->Ed_PathToDriver->text(), "/nonexistent/perseus");
}

// The panel says what state the receiver is in and why it failed, as the SDR-IQ panel does,
// and keeps saying it as the state changes.
TEST_F(PerseusPanelTest, TheInfoShowsTheReceiversStateAndItsLastError)
{
    EXPECT_EQ(form->Mem_Info->toPlainText(), "Perseus not initialised");

    PerseusDev = new CPerseusCtrl();
    PerseusDev->SetDLLFolder(MConfig.PathToFPGAAndDriver);  // a folder without the driver
    // Open fails because the folder holds no library. The object stays alive and keeps its error
    // text, which the panel picks up from it.
    EXPECT_FALSE(PerseusDev->Open());
    // The panel's own refresh timer brings the new state.
    EXPECT_TRUE(QTest::qWaitFor([this] { return form->Mem_Info->toPlainText().contains("PERSEUS:"); }, 10000));
    const QString failed = form->Mem_Info->toPlainText();
    EXPECT_TRUE(failed.contains("driver not loaded, receiver closed, stopped")) << failed.toStdString();
    EXPECT_TRUE(failed.contains("PERSEUS: Couldn't load the Perseus driver library (libperseususb.so)"))
        << failed.toStdString();
    // OpenReceiver overwrites the pointer without freeing the old object. No events are processed
    // between the delete and the null, so the panel's timer cannot meet a dangling pointer.
    delete PerseusDev;
    PerseusDev = nullptr;

    OpenReceiver();
    EXPECT_TRUE(QTest::qWaitFor([this] { return form->Mem_Info->toPlainText().contains("receiver open"); }, 10000));
    const QString open = form->Mem_Info->toPlainText();
    EXPECT_TRUE(open.startsWith("Receiver: Perseus")) << open.toStdString();
    EXPECT_TRUE(open.contains("driver loaded, receiver open, stopped")) << open.toStdString();
    // The error belonged to the deleted object, so a newly opened receiver shows none.
    EXPECT_FALSE(open.contains("PERSEUS:")) << open.toStdString();
    QWidget* page = form->findChild<QWidget*>("VFO");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(form->Mem_Info->parentWidget(), page);
}

TEST_F(PerseusPanelTest, ClockCalibrationAsksOnlyForAPlausibleMeasurement)
{
    OpenReceiver();
    // The first answer is the reference, the second the measurement. The suffix M multiplies by a
    // million, so "10M" is stored as 10e6.
    g_inputAnswers = {"10M", "10.0001M"};
    QTest::mouseClick(form->Btn_CalibClockFreq, Qt::LeftButton);
    ASSERT_EQ(g_inputLabels.size(), 2u);
    EXPECT_EQ(g_inputLabels[0], "Enter reference frequency");
    EXPECT_EQ(g_inputLabels[1], "Enter measured frequency (ideal:10M)");
    EXPECT_DOUBLE_EQ(UConfig.PerseusRefFrequency, 10e6);
    // The old clock is scaled by reference over measurement. A reading 100 Hz high at 10 MHz is 10
    // ppm, which lowers 80 MHz by about 800 Hz to roughly 79999200.008 Hz.
    const double expected = 10e6 / 10.0001e6 * 80e6;
    ASSERT_EQ(g_questions, 1);
    EXPECT_NE(g_question.find("Use the new 'calibrated' ADC clock frequency ?"), std::string::npos);
    EXPECT_NE(g_question.find(" Previous ADC clock  : 80000000 Hz ."), std::string::npos) << g_question;
    EXPECT_NEAR(MConfig.PerseusAdcClockFrequency, expected, 1e-6);
    // An accepted value reaches the configuration, the open receiver and the edit field. The field
    // gets a wider tolerance because its value passes through text.
    EXPECT_NEAR(PerseusDev->GetADClockFrequency(), expected, 1e-6);
    EXPECT_NEAR(form->Ed_SdrIqFrequency->text().toDouble(), expected, 1e-3);

    // 12 MHz for a 10 MHz reference is no measurement of it: no question, nothing changes.
    g_inputAnswers = {"10M", "12M"};
    QTest::mouseClick(form->Btn_CalibClockFreq, Qt::LeftButton);
    // The count is still that of the first run. AnswerYes would have accepted a question, and the
    // clock would have dropped to about 66.7 MHz.
    EXPECT_EQ(g_questions, 1);
    EXPECT_NEAR(MConfig.PerseusAdcClockFrequency, expected, 1e-6);
}

TEST_F(PerseusPanelTest, PopupReflectsRippleOptionAndFile)
{
    std::snprintf(UConfig.PerseusFftCompensationFile, sizeof UConfig.PerseusFftCompensationFile,
                  "/some/where/ripple.fcf");
    UConfig.SdrOptions |= CFG_SDR_FFT_RIPPLE_COMPENSATION;
    // Emitting the signal by hand updates the items from the settings without opening the menu.
    emit form->PM_Cfg->aboutToShow();
    EXPECT_TRUE(form->MI_UseRippleCompensation->isChecked());
    EXPECT_EQ(form->MI_SelectCompensationFile->text(), "Select FFT compensation file (ripple.fcf)");
    form->MI_UseRippleCompensation->trigger();
    EXPECT_EQ(UConfig.SdrOptions & CFG_SDR_FFT_RIPPLE_COMPENSATION, 0);
}

TEST_F(PerseusPanelTest, MainWindowReachesThePanelOnItsPages)
{
    // The fixture's own form is dropped because this test works on the panel that
    // ShowInputDeviceControlPanel brings up and PerseusPanel_Form returns.
    form.reset();
    PERSEUSUI_Install(nullptr);
    std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "Perseus");
    EXPECT_EQ(ShowInputDeviceControlPanel(1), 1);
    ASSERT_NE(PerseusPanel_Form(), nullptr);
    EXPECT_TRUE(PerseusPanel_Form()->isVisible());
    EXPECT_EQ(PerseusPanel_Form()->Tabs->currentWidget()->objectName(), "cfg");
    // The argument picks the page, 1 for "cfg" and 0 for "VFO". The second call switches the page
    // of the panel already shown.
    EXPECT_EQ(ShowInputDeviceControlPanel(0), 1);
    EXPECT_EQ(PerseusPanel_Form()->Tabs->currentWidget()->objectName(), "VFO");
    EXPECT_EQ(UConfig.ReceiverPanelPosition.Visible, 1);
    PerseusPanel_Form()->close();  // by the user
    EXPECT_EQ(UConfig.ReceiverPanelPosition.Visible, 0);
    // TearDown knows only the fixture's form, so the installed panel has to be removed here.
    PERSEUSUI_Remove();
    EXPECT_EQ(PerseusPanel_Form(), nullptr);
}

}  // namespace perseus_panel_test
