/*
 * Operates a real TTerminalDialog on channel 0 as a user would and checks what it shows and
 * stores. The fixture sets up the digimode engine, opens the dialog and answers its questions with
 * No. The tests then set controls, click buttons or choose a menu entry, and read the result from
 * the controls, the status texts or DigiModeSettings[0]. One test needs no dialog and checks
 * DIGIMODE_SlowModeFit alone. The help state, the registered forms and UConfig are global, so the
 * tests that change them set them back.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <functional>
#include <cstring>

#include <gtest/gtest.h>

#include "app/ui/child_windows.h"
#include "app/ui/context_help.h"
#include "config/user_config.h"
#include "digimode_test_support.h"
#include "digimodes/digimode_presets.h"
#include "digimodes/ui/terminal_dialog.h"
#include "platform/process_spawn.h"
#include "support/gui_application.h"
#include "support/test_support.h"
#include "util/help_launcher.h"

namespace terminal_dialog_test {

namespace {

// The dialog lives within the lifetime of the engine: the base SetUp runs before it is made, and
// TearDown deletes it before the base TearDown runs.
class TerminalDialogTest : public DigimodeEngineTest {
  protected:
    void SetUp() override
    {
        DigimodeEngineTest::SetUp();
        dialog_ = std::make_unique<TTerminalDialog>();
        dialog_->SetChannel(0);
        // Takes the place of a message box, which nobody could answer during a test. The text of
        // each question is kept in asked_, so a test can check both that a question came and what
        // it said.
        dialog_->AskYesNoCancel = [this](const QString&, const QString& text) {
            asked_ << text;
            return static_cast<int>(QMessageBox::No);
        };
        dialog_->show();
    }
    void TearDown() override
    {
        dialog_.reset();
        DigimodeEngineTest::TearDown();
    }
    // Finds the button by its object name, so the form has to keep the name Btn_OK. The click goes
    // through the button's own handler, including the checks that may keep the dialog open.
    void ClickOk() { QTest::mouseClick(dialog_->findChild<QPushButton*>("Btn_OK"), Qt::LeftButton); }
    // Chooses a standard mode as the user does: the button opens the menu, the item is chosen.
    void ChoosePreset(const QString& caption)
    {
        QTest::mouseClick(dialog_->Btn_StdModes, Qt::LeftButton);
        // The menu may appear only after the click has returned, so the helper waits for it. A
        // failed ASSERT leaves just this helper; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog_->Menu_StdModes->isVisible(); }));
        // Searches the menu depth first, submenus included, and returns null if no caption matches
        // exactly. The type is written out as std::function because the lambda calls itself by
        // name.
        const std::function<QAction*(QMenu*)> find = [&](QMenu* m) -> QAction* {
            for (QAction* a : m->actions()) {
                if (a->text() == caption) return a;
                if (a->menu() != nullptr)
                    if (QAction* found = find(a->menu())) return found;
            }
            return nullptr;
        };
        QAction* item = find(dialog_->Menu_StdModes);
        ASSERT_NE(item, nullptr) << caption.toStdString();
        // The popup is closed first, as it would be after a user's choice; trigger() then runs the
        // action without a mouse event.
        dialog_->Menu_StdModes->close();
        item->trigger();
    }

    std::unique_ptr<TTerminalDialog> dialog_;
    QStringList asked_;
};

// The Help button opens the settings' help page; F1 on the Basic and Advanced pages their own.
TEST_F(TerminalDialogTest, HelpButtonAndPagesNameTheirTopics)
{
    test_support::TempDir dir;
    HELP_Init(nullptr, dir.path().c_str(), dir.path().c_str(), HELP_ContextTable, 1);
    // The program "true" ends at once with success, so no browser appears. The last command line
    // is emptied before the click, so the text checked below can only come from this click.
    std::strcpy(HELP_BrowserCommand, "true");
    HELP_LastCommandLine[0] = '\0';
    QTest::mouseClick(dialog_->findChild<QPushButton*>("Btn_Help"), Qt::LeftButton);
    EXPECT_NE(std::string(HELP_LastCommandLine).find("digiterm.htm#settings"), std::string::npos) << HELP_LastCommandLine;
    // Waits for the started program to end before the global help state is cleared. The clearing
    // comes before the ASSERT below, which could leave the test early.
    PLAT_WaitForAllDetachedPrograms();
    HELP_Init(nullptr, nullptr, nullptr, nullptr, 1);
    HELP_BrowserCommand[0] = '\0';
    HELP_LastCommandLine[0] = '\0';
    QTabWidget* pages = dialog_->findChild<QTabWidget*>();
    ASSERT_NE(pages, nullptr);
    // The help context is asked for a control inside each page, not for the page itself, as F1 is
    // pressed with the focus on a control.
    EXPECT_EQ(APPUI_HelpContextOf(pages->widget(0)->findChild<QLineEdit*>()), 1350);
    EXPECT_EQ(APPUI_HelpContextOf(pages->widget(1)->findChild<QComboBox*>()), 1352);
}

// "Configure RX/TX hardware ..." opens the program's configuration dialog on its TRX Control
// page; above the modal digimode dialog it is modal itself, and modeless again once closed.
TEST_F(TerminalDialogTest, RxTxHardwareButtonOpensTheTrxControlPage)
{
    // A QPointer stays null if the factory is never called and turns null if the dialog is
    // deleted, so the ASSERT after the click catches both.
    QPointer<QDialog> config;
    T_ChildFormFactory factory;
    factory.Make = [&] {
        auto* d = new QDialog;
        auto* tabs = new QTabWidget(d);
        // The wanted page comes second, while a new QTabWidget shows its first page. The check of
        // the current page can therefore pass only if the button really switches to it.
        for (const char* name : {"TS_AudioSettings", "TS_TrxControl", "TS_System"}) {
            auto* page = new QWidget;
            page->setObjectName(name);
            tabs->addTab(page, name);
        }
        config = d;
        return static_cast<QWidget*>(d);
    };
    APPUI_RegisterChildForm(CHILD_CONFIG_DIALOG, factory);
    // Qt applies a changed window modality only when the window is shown anew, hence hide() before
    // the change and show() after it.
    dialog_->hide();
    dialog_->setWindowModality(Qt::ApplicationModal);  // as the terminal shows it
    dialog_->show();
    QTest::mouseClick(dialog_->Btn_CfgTxCtrl, Qt::LeftButton);
    ASSERT_FALSE(config.isNull());
    EXPECT_TRUE(config->isVisible());
    EXPECT_EQ(config->findChild<QTabWidget*>()->currentWidget()->objectName(), "TS_TrxControl");
    EXPECT_TRUE(config->isModal());
    config->close();
    EXPECT_FALSE(config->isModal());
    // The registered factory refers to the local variable config, so it has to leave the global
    // registry before the test returns.
    APPUI_UnregisterChildForm(CHILD_CONFIG_DIALOG);
}

TEST_F(TerminalDialogTest, GuessedEncodingKeepsTheDialogOpenOnce)
{
    dialog_->Combo_CodeSet->setCurrentIndex(DIGIM_CODESET_VARICODE);
    // With Varicode and encoding index 0 the first OK puts in Differential and leaves the dialog
    // open, so that the guess can be seen. The second OK finds an encoding chosen and accepts.
    dialog_->Cb_Encoding->setCurrentIndex(0);
    ClickOk();
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(dialog_->Cb_Encoding->currentText(), "Differential");
    ClickOk();
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
}

TEST_F(TerminalDialogTest, CodeSetPreselectsDataBits)
{
    // Both numbers are list indices: bits is the position in the list of data bits, not read from
    // its text. Choosing the code set is enough to move it, without Apply.
    const struct {
        int codeset;
        int bits;
    } kCases[] = {{2, 5}, {3, 7}, {4, 8}};
    for (const auto& c : kCases) {
        dialog_->Combo_CodeSet->setCurrentIndex(c.codeset);
        EXPECT_EQ(dialog_->CB_SerialDatabits->currentIndex(), c.bits) << c.codeset;
    }
}

TEST_F(TerminalDialogTest, ScopeDivisionFollowsTheSymbolRate)
{
    dialog_->Ed_SymbolRate->setText("31.25");
    // One symbol per division at 31.25 symbols per second gives 1 / 31.25 = 0.032 s. The field is
    // locked in this mode because its value follows from the rate.
    dialog_->RBtn_ScopeOneSymbolPerDiv->click();
    EXPECT_FALSE(dialog_->Ed_ScopeHorzSecPerDiv->isEnabled());
    EXPECT_EQ(dialog_->Ed_ScopeHorzSecPerDiv->text(), "0.032");
    dialog_->RBtn_OtherHorzDivision->click();
    EXPECT_TRUE(dialog_->Ed_ScopeHorzSecPerDiv->isEnabled());
    // Text that is not a number must not reach the settings: after Apply the stored division is
    // still the length of one symbol.
    dialog_->Ed_ScopeHorzSecPerDiv->setText("nonsense");
    QTest::mouseClick(dialog_->findChild<QPushButton*>("Btn_Apply"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(DigiModeSettings[0].ScopeHorzSecPerDiv, 1.0 / 31.25);
}

TEST_F(TerminalDialogTest, MskDemodulatorStoredOnlyForMsk)
{
    // Starts from a stored 0, so a 2 written in spite of the BPSK modulation would be noticed.
    DigiModeSettings[0].UseDecoderNr = 0;
    dialog_->SettingsToControls();
    dialog_->CB_MSKDetAlgo->setCurrentIndex(2);
    dialog_->Combo_ModType->setCurrentIndex(DIGIM_MOD_BPSK);
    QTest::mouseClick(dialog_->findChild<QPushButton*>("Btn_Apply"), Qt::LeftButton);
    EXPECT_EQ(DigiModeSettings[0].UseDecoderNr, 0);
    // The algorithm is chosen again so that the MSK case does not depend on what the first Apply
    // left in the list.
    dialog_->CB_MSKDetAlgo->setCurrentIndex(2);
    dialog_->Combo_ModType->setCurrentIndex(DIGIM_MOD_MSK);
    QTest::mouseClick(dialog_->findChild<QPushButton*>("Btn_Apply"), Qt::LeftButton);
    EXPECT_EQ(DigiModeSettings[0].UseDecoderNr, 2);
}

TEST_F(TerminalDialogTest, AuxiliaryOutputAsksForStereo)
{
    const int32_t saved = UConfig.ADC_Channels;
    // With a single input channel, choosing the auxiliary output has to bring up the question
    // about stereo. The old value is kept, as UConfig is shared with other tests.
    UConfig.ADC_Channels = 1;
    dialog_->CB_AuxModOutput->setCurrentIndex(1);
    QTest::mouseClick(dialog_->findChild<QPushButton*>("Btn_Apply"), Qt::LeftButton);
    ASSERT_EQ(asked_.size(), 1);
    EXPECT_TRUE(asked_[0].contains("STEREO"));
    EXPECT_EQ(UConfig.ADC_Channels, 1);  // answered No
    UConfig.ADC_Channels = saved;
}

TEST_F(TerminalDialogTest, PresetsFillTheControls)
{
    // The five numbers are list indices; rate, shift and level are compared as text, exactly as
    // the fields show them. For the two captions that give seconds per dot, the rate is the
    // reciprocal: 3 s gives 0.3333 and 60 s gives 0.01667.
    const struct {
        const char* caption;
        int opMode, modulation, codeset, encoding, shaping;
        const char* rate;
        const char* shift;  // null: not checked
        const char* level;
        bool afc;
        const char* status;
    } kCases[] = {
        {"PSK 31 (Varicode, standard , 31.25 bit/sec)", 1, 8, 5, 2, 1, "31.25", nullptr, "100", true,
         "Standard parameters set for PSK31"},
        {"PSK 08 (slow PSK)", 1, 8, 5, 2, 1, "8", nullptr, "100", false, "Standard parameters set for PSK08"},
        {"PSK 250 bit/sec (exaggerated speed)", 1, 8, 5, 2, 1, "250", nullptr, "100", true, "Parameters set for PSK250"},
        {"MSK 31 (Varicode, minimum shift keying)", 1, 11, 5, 1, 0, "31.25", nullptr, "100", false,
         "Standard parameters set for MSK31"},
        {"MSK, 100 bps, RTCM V2", 1, 11, 11, 1, 0, "100", nullptr, "100", false, "Standard parameters set for DGPS / 100bps"},
        // No status text of its own: the button's prompt stays.
        {"DTMF (Dual-frequency Multi Frequency / \"touch tones\"", 1, 7, 12, 1, 0, "10.0", "963", "50", false,
         "Select a 'standard' communication mode"},
        {"sequential MT Hell (MFSK)", 3, 13, 0, 1, 1, "0.5", "20", "100", false,
         "parameters set for narrow sequential multi-tone HELL"},
        {"DFCW 3 (dual-frequency morse...)", 1, 3, 1, 1, 1, "0.3", "2", "99", false,
         "parameters set for slow morse (\"DFCW 3\") ."},
        {"CASTLE 3 (multi-frequency morse, 3 sec / dot)", 1, 13, 1, 1, 0, "0.3333", "2.6667", "99", false,
         "parameters set for slow morse (\"QRSS 3\") ."},
        {"QRSS 60 ( ' ' , 60 seconds per dot )", 1, 2, 1, 1, 1, "0.01667", "0.15", "99", false,
         "parameters set for slow morse (\"QRSS 60\") ."},
        {"Chirped Hell for \"QRSS 10\"-viewers", 3, 14, 0, 1, 1, "0.35", "10", "100", false,
         "params set for Chirped HELL / QRSS 10"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.caption);
        const T_DigiPreset* p = DIGIMODE_FindPreset(c.caption);
        ASSERT_NE(p, nullptr);
        // The status text is emptied and the AFC box set to the opposite of the expected value, so
        // nothing left by the previous case can pass for the effect of this preset. An entry with
        // Afc below 0 has to leave the opposite value standing.
        dialog_->StatusBar1->clear();
        dialog_->Chk_UseAFC->setChecked(!c.afc);
        ChoosePreset(c.caption);
        EXPECT_EQ(dialog_->Combo_OpMode->currentIndex(), c.opMode);
        EXPECT_EQ(dialog_->Combo_ModType->currentIndex(), c.modulation);
        EXPECT_EQ(dialog_->Combo_CodeSet->currentIndex(), c.codeset);
        EXPECT_EQ(dialog_->Cb_Encoding->currentIndex(), c.encoding);
        EXPECT_EQ(dialog_->Combo_PulseShapeType->currentIndex(), c.shaping);
        EXPECT_EQ(dialog_->Ed_SymbolRate->text(), c.rate);
        if (c.shift != nullptr) {
            EXPECT_EQ(dialog_->Ed_ShiftFreq->text(), c.shift);
        }
        EXPECT_EQ(dialog_->Ed_ModOutputLevel->text(), c.level);
        // An entry without an AFC setting leaves the box as it was.
        EXPECT_EQ(dialog_->Chk_UseAFC->isChecked(), p->Afc >= 0 ? c.afc : !c.afc);
        EXPECT_EQ(dialog_->StatusBar1->text(), c.status);
    }
    // DTMF copies the transmit centre into the receive centre.
    EXPECT_EQ(dialog_->Ed_Fcenter_RX->text(), "1165");
    EXPECT_EQ(dialog_->Lab_SymPerSec->text(), "chirps/sec");

    // Amateur RTTY: FSK, Baudot, 45.45 Bd, 170 Hz, with its serial framing (start bit, 5 data
    // bits, no parity, 1.5 stop bits).
    const T_DigiPreset* rttyPreset = DIGIMODE_FindPreset("RTTY (ham radio)");
    ASSERT_NE(rttyPreset, nullptr);
    // Data bits and stop bit are first moved to other entries, so the preset has to set both
    // itself for the checks below to pass.
    dialog_->CB_SerialDatabits->setCurrentIndex(8);
    dialog_->CB_SerialStopbit->setCurrentIndex(1);
    ChoosePreset("RTTY (ham radio)");
    EXPECT_EQ(dialog_->Combo_OpMode->currentIndex(), 1);
    EXPECT_EQ(dialog_->Combo_ModType->currentIndex(), DIGIM_MOD_FSK);
    EXPECT_EQ(dialog_->Combo_CodeSet->currentIndex(), DIGIM_CODESET_BAUDOT);
    EXPECT_EQ(dialog_->Ed_SymbolRate->text(), "45.45");
    EXPECT_EQ(dialog_->Ed_ShiftFreq->text(), "170");
    EXPECT_EQ(dialog_->StatusBar1->text(), "Standard parameters set for RTTY (45.45 Bd, 170 Hz shift)");
    EXPECT_EQ(dialog_->CB_SerialStartbit->currentIndex(), DIGIM_START_BIT_LOW);
    EXPECT_EQ(dialog_->CB_SerialDatabits->currentText(), "5");
    EXPECT_EQ(dialog_->CB_SerialParity->currentIndex(), DIGIM_PARITY_NONE);
    EXPECT_EQ(dialog_->CB_SerialStopbit->currentText(), "1.5");
    // The menu offers it, enabled, right after the PSK menu.
    const QList<QAction*> items = dialog_->Menu_StdModes->actions();
    // actions() lists only the top level of the menu, so an entry inside a submenu would not be
    // found here.
    const auto rtty = std::find_if(items.begin(), items.end(), [](QAction* a) { return a->text() == "RTTY (ham radio)"; });
    ASSERT_NE(rtty, items.end());
    EXPECT_TRUE((*rtty)->isEnabled());
    // Without this check, rtty - 1 could point in front of the list.
    ASSERT_NE(rtty, items.begin());
    ASSERT_NE((*(rtty - 1))->menu(), nullptr);
    EXPECT_TRUE((*(rtty - 1))->menu()->title().startsWith("PSK 31"));
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](QAction* a) { return a->text() == "RTTY (ham radio)"; }), 1);
}

TEST(DigimodePresets, SlowModeFit)
{
    // The first row suits; the next three each change one value of it, s, fs or orient, and no
    // longer do. Preset follows T in these rows, whether or not the rest suits: 1, 3, 10 and 60
    // give 1, 2, 3 and 4, while 7 gives 0.
    const struct {
        int T;
        int fs;
        int orient;
        double w;
        double s;
        int preset;
        bool suited;
    } kCases[] = {
        {10, 8000, 1, 0.1, 1.5, 3, true},  {10, 8000, 1, 0.1, 0.5, 3, false}, {10, 12000, 1, 0.1, 1.5, 3, false},
        {10, 8000, 0, 0.1, 1.5, 3, false}, {3, 8000, 1, 0.3, 0.5, 2, true},   {1, 8000, 1, 1.6, 0.2, 1, true},
        {60, 8000, 1, 0.03, 1, 4, true},   {7, 8000, 1, 0.1, 1, 0, false},
    };
    for (const auto& c : kCases) {
        const T_SlowModeFit fit = DIGIMODE_SlowModeFit(c.T, c.fs, c.orient, c.w, c.s);
        EXPECT_EQ(fit.Preset, c.preset) << c.T;
        EXPECT_EQ(fit.Suited, c.suited) << c.T << " " << c.s;
    }
    EXPECT_EQ(DIGIMODE_SlowModeFit(60, 8000, 1, 0.03, 1).SecondParameter, 60.0);
}

TEST_F(TerminalDialogTest, PluginTestLoad)
{
    const std::string dir = TELVORO_DIGIMODE_PLUGIN_DIR;
    // The name is passed with the ending .dll, yet the name field has to end in .so afterwards:
    // the dialog exchanges the ending for that of the platform.
    dialog_->LoadDigiDLL(QString::fromStdString(dir + "/libdigimode_test_full.dll"));
    EXPECT_EQ(dialog_->StatusBar0->text(), "DLL ok:");
    EXPECT_TRUE(dialog_->Chk_UseDigiDLL->isChecked());
    EXPECT_TRUE(dialog_->Ed_DLL_Name->text().endsWith("libdigimode_test_full.so"));
    // The box is cleared before the second attempt, so the last check tells whether a failed load
    // leaves it off.
    dialog_->Chk_UseDigiDLL->setChecked(false);
    dialog_->LoadDigiDLL(QString::fromStdString(dir + "/missing.so"));
    EXPECT_EQ(dialog_->StatusBar1->text(), "Couldn't load selected DLL.");
    EXPECT_FALSE(dialog_->Chk_UseDigiDLL->isChecked());
}

}  // namespace

}  // namespace terminal_dialog_test
