// The Quick Settings menu of the main window under the offscreen platform: a preset item sets its
// keys and names the configuration, a user entry with that name is then checked, free entries
// are "for rent" and greyed, the factory reset answered "No" changes nothing at all, the
// reassigned modes are checked as set, and the sample-rate question is skipped when the user
// asked not to be bugged again. The sferics items prepare the Hell text and the capture action,
// the filtered one the processed output and its filter; the slow Morse items configure the
// terminal's QRSS transmitter as chosen in the check list; the very slow items ask the centre
// frequency (remembered when asked to) and the calibration, and start processing again.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstring>
#include <functional>
#include <memory>

#include "app/quick_settings_menu.h"
#include "app/window_registry.h"
#include "config/color_df_settings.h"
#include "config/config_store.h"
#include "config/macro_settings.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "digimodes/ui/terminal_dialog.h"
#include "digimodes/ui/terminal_form.h"
#include "config/digimode_settings.h"
#include "engine/sound_module.h"
#include "util/ui/check_list_dialog.h"
#include "util/ui/string_edit_dialog.h"
#include "support/alsa_config.h"
#include "util/ui/yes_no_dialog.h"
#include "menu_test_support.h"
#include "window_test_support.h"

namespace quick_settings_menu_test {

namespace {

using app_test::TelvoroWindow;

// Triggers items of the Quick Settings menu in a live main window and compares the global settings
// they leave behind. A test starts the window, writes starting values, registers answers for the
// modal dialogs that an item will raise, triggers the item, and then reads UConfig, MConfig, the
// terminal's settings or the macro tables. Those globals outlive the window, so the fixture puts
// back the user menu table and tests put back other values that would disturb their successors.
// Bit 0 of MConfig.StopBuggingMe runs through many tests: while it is set, the sample-rate
// question is not asked.
class QuickSettingsMenu : public TelvoroWindow {
protected:
    void SetUp() override
    {
        TelvoroWindow::SetUp();
        savedUserMenu_ = std::make_unique<std::array<T_UserMenuEntry, CFG_NUM_USER_MENU_ENTRIES>>();
        // Copies the raw bytes of the whole table; the array has the element type and count of the
        // table, so the sizes agree.
        std::memcpy(savedUserMenu_->data(), UserMenuTable, sizeof UserMenuTable);
    }
    void TearDown() override
    {
        std::memcpy(UserMenuTable, savedUserMenu_->data(), sizeof UserMenuTable);
        TelvoroWindow::TearDown();
    }
    QAction* Item(const char* name) { return window_->findChild<QAction*>(name); }
    void Open(const char* menu) { app_test::OpenMenu(window_.get(), menu); }
    // Registers the answer for a modal dialog of the given type. It has to be called before the
    // trigger, because the trigger does not return until the dialog is closed. An answer may
    // itself register the one for the dialog that follows.
    template <typename Dialog>
    void WhenShown(std::function<void(Dialog*)> answer)
    {
        app_test::WhenModal<Dialog>(window_.get(), std::move(answer));
    }

    // Lives from before SetUp until after TearDown, so a window started, closed and started again
    // within one test finds the same null sound device.
    test_support::ScopedAlsaConfig alsa_{test_support::kAlsaDefaultNull};
    std::unique_ptr<std::array<T_UserMenuEntry, CFG_NUM_USER_MENU_ENTRIES>> savedUserMenu_;
};

TEST_F(QuickSettingsMenu, MusicalNotesSetTheirKeysAndNameTheConfiguration)
{
    StartWindow();
    // Empties the table so that the entries filled below are the only ones in use. Entry 1 gets a
    // text and an info line, entry 2 a file name without a text, which still counts as free.
    std::memset(UserMenuTable, 0, sizeof UserMenuTable);
    std::snprintf(UserMenuTable[1].MenuText, sizeof UserMenuTable[1].MenuText, "Musical Notes");
    std::snprintf(UserMenuTable[1].InfoText, sizeof UserMenuTable[1].InfoText, "piano");
    std::snprintf(UserMenuTable[2].Filename, sizeof UserMenuTable[2].Filename, "unused.usr");

    Open("MI_QSet");
    Item("MI_MusicalNotes")->trigger();
    // The preset's name equals the text of user entry 1. This match is what puts the check mark on
    // QSMenu_User2 when the menu opens again; the item numbers are one above the table index.
    EXPECT_STREQ(UConfig.MenuText, "Musical Notes");
    const T_DisplayConfig& d = UConfig.Display[0];
    EXPECT_DOUBLE_EQ(d.Section[0].FreqMin, 82.0);
    EXPECT_DOUBLE_EQ(d.Section[0].FreqMax, 1200.0);
    EXPECT_EQ(d.WaterTimeGrid, 3);
    EXPECT_EQ(d.LogFreqScale, 1);
    // 0x21 contains bit 0x20, by which other tests in this file tell whether a preset has been
    // carried out.
    EXPECT_EQ(d.FreqScaleOptions, 0x21);
    EXPECT_EQ(d.ReassignmentFlags, 3);
    EXPECT_EQ(UConfig.Analyser[0].Channel[1].NrOfSamples, 4096);
    EXPECT_STREQ(UConfig.FrequencyListFile, "frequencies\\piano_key_notes.txt");
    EXPECT_EQ(ConfigChangeFlags & 0xFFFF, 0xFFFFu);

    Open("MI_QSet");
    EXPECT_EQ(Item("QSMenu_User2")->text(), "Musical Notes");
    EXPECT_TRUE(Item("QSMenu_User2")->isChecked());
    EXPECT_EQ(Item("QSMenu_User2")->statusTip(), "piano");
    EXPECT_EQ(Item("QSMenu_User3")->text(), "for rent #3");  // free, although a file is named
    EXPECT_FALSE(Item("QSMenu_User3")->isEnabled());
    EXPECT_FALSE(Item("QSMenu_User3")->isChecked());

    Open("MI_QSet");
    // A second preset in the same window replaces the first: the name changes and the upper
    // display limit goes from 1200 to 200.
    Item("MI_BassNotes")->trigger();
    EXPECT_STREQ(UConfig.MenuText, "Bass Notes");
    EXPECT_DOUBLE_EQ(UConfig.Display[0].Section[0].FreqMax, 200.0);
    CloseWindow();
}

TEST_F(QuickSettingsMenu, FactoryResetAnsweredNoChangesNothing)
{
    StartWindow();
    UConfig.Display[0].WaterTimeGrid = 1;
    // The three copies are taken after the window has started and the value above is written, so
    // nothing but the item itself can make them differ.
    auto user = std::make_unique<T_UConfig>(UConfig);
    auto machine = std::make_unique<T_MConfig>(MConfig);
    auto macros = std::make_unique<T_MacroTables>(MacroTables);
    int asked = 0;
    WhenShown<QMessageBox>([&asked](QMessageBox* box) {
        ++asked;
        EXPECT_TRUE(box->text().startsWith("Are you sure to restore all"));
        box->button(QMessageBox::No)->click();
    });
    Open("MI_QSet");
    Item("QSMenu_FactorySettings")->trigger();
    // Without this count the test would also pass if the item did nothing, since unchanged
    // settings are what it expects.
    EXPECT_EQ(asked, 1);
    // Comparing the raw bytes covers fields that no test names, so a reset of any part of the
    // structure is noticed.
    EXPECT_EQ(std::memcmp(user.get(), &UConfig, sizeof UConfig), 0);
    EXPECT_EQ(std::memcmp(machine.get(), &MConfig, sizeof MConfig), 0);
    EXPECT_EQ(std::memcmp(macros.get(), &MacroTables, sizeof MacroTables), 0);
    CloseWindow();
}

TEST_F(QuickSettingsMenu, ReassignedModesAreCheckedAsSet)
{
    StartWindow();
    QMenu* submenu = window_->findChild<QMenu*>("ReassignedSpectrograms1");
    ASSERT_NE(submenu, nullptr);
    // An action can be triggered without its menu being open. The flags are 1 for the frequency
    // alone, where the musical notes preset sets 3.
    Item("MI_QS_OnlyFreqReassigned")->trigger();
    EXPECT_EQ(UConfig.Display[0].ReassignmentFlags, 1);
    EXPECT_EQ(UConfig.Analyser[0].Channel[0].NeedPhaseInfo, 2);
    // Sending the signal by hand runs the refresh of the check marks without showing the submenu.
    // It is sent again after the next item, as the marks are expected to follow at that point.
    emit submenu->aboutToShow();
    EXPECT_FALSE(Item("MI_QS_UseReassignedSpectrogram")->isChecked());
    EXPECT_TRUE(Item("MI_QS_OnlyFreqReassigned")->isChecked());
    Item("MI_QS_UseClassicSpectrogram")->trigger();
    emit submenu->aboutToShow();
    EXPECT_TRUE(Item("MI_QS_UseClassicSpectrogram")->isChecked());
    EXPECT_FALSE(Item("MI_QS_OnlyFreqReassigned")->isChecked());
    CloseWindow();
}

TEST_F(QuickSettingsMenu, TheRateQuestionIsSkippedWhenNotToBeAskedAgain)
{
    StartWindow();
    // Static because the connection below lasts as long as the dialog, which may be longer than
    // this test; a captured local would then be gone. Setting it to zero separately keeps a
    // repeated run from starting with the old count.
    static int questions = 0;
    questions = 0;
    auto* question = YESNO_Form();
    ASSERT_NE(question, nullptr);
    QObject::connect(question, &QDialog::finished, question, [] { ++questions; });
    WhenShown<TYesNoForm>([](TYesNoForm* form) { form->BitBtn1->click(); });  // cancel: the item stops
    UConfig.Display[0].FreqScaleOptions = 0;
    // Clears bit 0, so the question is asked. With FreqScaleOptions at 0, bit 0x20 shows
    // afterwards whether the preset went through or stopped at the cancelled question.
    MConfig.StopBuggingMe &= ~1;
    Open("MI_QSet");
    Item("MI_QS_NarrowCWFilter")->trigger();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(UConfig.Display[0].FreqScaleOptions & 0x20, 0);  // cancelled before any change

    MConfig.StopBuggingMe |= 1;
    // With the bit set the same item runs to its end: the count stays at 1 and bit 0x20 appears.
    Item("MI_QS_NarrowCWFilter")->trigger();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(UConfig.Display[0].FreqScaleOptions & 0x20, 0x20);
    MConfig.StopBuggingMe &= ~1;
    CloseWindow();
}

// The receiver's panel open at the exit is recorded and comes back at the next start; closed by
// the user before the exit, it stays closed.
TEST_F(QuickSettingsMenu, TheReceiverPanelOpenAtTheExitComesBackAtTheNextStart)
{
    // The settings a start reads come from the data folder: the panel is opened as a user opens
    // it, by a receiver preset, before the first exit.
    StartWindow();
    Open("MI_QSet");
    ASSERT_NE(Item("QSMenu_SdrIqSSB_USB"), nullptr);
    Item("QSMenu_SdrIqSSB_USB")->trigger();
    ASSERT_TRUE(APP_ChildFormVisible(CHILD_SDR_IQ_PANEL));
    CloseWindow();
    // The exit destroys the panel but leaves Visible at 1, which is what brings it back. Closing
    // the panel by hand, further down, writes 0 instead.
    EXPECT_FALSE(APP_ChildFormExists(CHILD_SDR_IQ_PANEL));
    EXPECT_EQ(UConfig.ReceiverPanelPosition.Visible, 1);

    RestartWindow();
    ASSERT_TRUE(APP_ChildFormVisible(CHILD_SDR_IQ_PANEL));
    APP_ChildFormHooks(CHILD_SDR_IQ_PANEL).Close();  // as the window's close button
    EXPECT_EQ(UConfig.ReceiverPanelPosition.Visible, 0);
    CloseWindow();
    // The exit must not record the panel again once the user has closed it.
    EXPECT_EQ(UConfig.ReceiverPanelPosition.Visible, 0);
    RestartWindow();
    EXPECT_FALSE(APP_ChildFormVisible(CHILD_SDR_IQ_PANEL));
    CloseWindow();
    // The preset selected the receiver as audio input, and MConfig outlives the window; the next
    // test should start on the default device.
    std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "default");
}

TEST_F(QuickSettingsMenu, PerseusItemsSelectTheReceiverAndPresetItWithoutTheRateQuestion)
{
    StartWindow();
    static int questions = 0;
    questions = 0;
    QObject::connect(YESNO_Form(), &QDialog::finished, YESNO_Form(), [] { ++questions; });
    // The question is allowed here, so a count of zero at the end means that these items do not
    // ask it, not that it was suppressed.
    MConfig.StopBuggingMe &= ~1;
    const struct {
        const char* item;
        int32_t rateIndex;
        double vfo;  // the 500 kHz item tunes to 10.7 MHz; the other leaves the VFO
        int32_t fftSize;
    } cases[] = {{"QSMenu_PerseusIqWater500", 0, 7000000.0, 65536}, {"QSMenu_Perseus_500kHz", 2, 10700000.0, 65536}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "default");
        UConfig.NcoFreqHz = 7000000.0;
        // 5 and 3 differ from the values expected later (0 or 2, and 11), so the item must really
        // write both. The same goes for Visible, which starts at 0.
        UConfig.PerseusBitstreamNr = 5;
        UConfig.PerseusPreselectorNr = 3;
        UConfig.ReceiverPanelPosition.Visible = 0;
        UConfig.Display[0].FreqScaleOptions = 0;
        Open("MI_QSet");
        ASSERT_NE(Item(c.item), nullptr);
        Item(c.item)->trigger();
        EXPECT_STREQ(MConfig.AudioInputDeviceOrDriver, "Perseus");
        EXPECT_EQ(UConfig.PerseusBitstreamNr, c.rateIndex);
        EXPECT_EQ(UConfig.PerseusPreselectorNr, 11);
        EXPECT_EQ(UConfig.PerseusRFgain_dB, -10);
        EXPECT_DOUBLE_EQ(UConfig.PerseusRefFrequency, 198000.0);
        EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, c.vfo);
        EXPECT_EQ(UConfig.SdrOptions, 3);
        EXPECT_EQ(UConfig.ReceiverPanelPosition.Visible, 1);
        EXPECT_TRUE(APP_ChildFormVisible(CHILD_PERSEUS_PANEL));
        // The panel is removed so that the visibility check of the next round cannot be met by the
        // panel of this one.
        APP_DestroyChildForm(CHILD_PERSEUS_PANEL);
        EXPECT_EQ(UConfig.ADC_Channels, 2);
        EXPECT_EQ(UConfig.Analyser[0].Channel[1].NrOfSamples, c.fftSize);
        EXPECT_EQ(UConfig.Display[0].FreqScaleOptions & 0x20, 0x20);
    }
    EXPECT_EQ(questions, 0);
    CloseWindow();
}

TEST_F(QuickSettingsMenu, SdrIqItemsSelectTheReceiverAndPresetIt)
{
    StartWindow();
    // A rate or shift of -1 means that the value is not checked for this item. The VLF monitor has
    // to stay last, because the checks after the loop read the filter and display range it leaves.
    const struct {
        const char* item;
        int32_t filterNr;
        int32_t sampleRate;  // the rate after the item (the processing rate)
        double vfo;          // only the VLF monitor tunes (to 17 kHz)
        double filterShift;
    } cases[] = {
        {"QSMenu_SdrIqWater196", 12, -1, 7000000.0, -1.0},
        {"QSMenu_SdrIqSSB_USB", 2, 11025, 7000000.0, 0.0},
        {"QSMenu_SdrIq_VLF", 2, 22050, 17000.0, 6367.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // Put back in every round, because an item keeps a receiver that is already selected, as
        // the end of this test shows.
        std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "default");
        // The common starting frequency makes both outcomes visible: two items must leave 7 MHz
        // alone, the third must change it to 17 kHz.
        UConfig.NcoFreqHz = 7000000.0;
        UConfig.SdrIqFilterNr = 0;
        UConfig.SdrOptions = 0;
        UConfig.ReceiverPanelPosition.Visible = 0;
        UConfig.Display[0].FreqScaleOptions = 0;
        Open("MI_QSet");
        ASSERT_NE(Item(c.item), nullptr);
        Item(c.item)->trigger();
        EXPECT_STREQ(MConfig.AudioInputDeviceOrDriver, "SDR-IQ / SDR-14");
        EXPECT_EQ(UConfig.SdrIqFilterNr, c.filterNr);
        EXPECT_EQ(UConfig.SdrOptions, 3);
        EXPECT_EQ(UConfig.ReceiverPanelPosition.Visible, 1);
        EXPECT_TRUE(APP_ChildFormVisible(CHILD_SDR_IQ_PANEL));
        APP_DestroyChildForm(CHILD_SDR_IQ_PANEL);
        EXPECT_EQ(UConfig.ADC_Channels, 2);
        EXPECT_EQ(UConfig.UseDifferentOutputSR, 1);
        EXPECT_EQ(UConfig.Display[0].FreqScaleOptions & 0x20, 0x20);
        EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, c.vfo);
        if (c.sampleRate > 0) {
            EXPECT_EQ(UConfig.SampleRate, c.sampleRate);
        }
        // Zero is a real expectation here, for the SSB item, so the test is for not negative; the
        // rate above can use greater than zero.
        if (c.filterShift >= 0.0) {
            EXPECT_DOUBLE_EQ(UConfig.FftFilters.Filter[0].FftFreqShift, c.filterShift);
            EXPECT_DOUBLE_EQ(UConfig.FftFilters.Filter[1].FftFreqShift, c.filterShift);
        }
    }
    // The monitor's filter: 250 Hz wide around 650 Hz, with the display from -6 to +12 kHz.
    EXPECT_DOUBLE_EQ(UConfig.FftFilters.Filter[0].FftFilterFC, 650.0);
    // A width of 250 around 650 passes 525 to 775 Hz.
    EXPECT_DOUBLE_EQ(UConfig.FftFilters.Filter[0].FftFilterBW, 250.0);
    // The lower limit is negative: the display range reaches below zero, so 0 must not be taken as
    // its smallest value.
    EXPECT_DOUBLE_EQ(UConfig.Display[0].Section[0].FreqMin, -6000.0);
    EXPECT_DOUBLE_EQ(UConfig.Display[0].Section[0].FreqMax, 12000.0);
    EXPECT_EQ(UConfig.NominalOutputSampleRate, 22050);

    // A receiver already selected stays selected.
    std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "Perseus");
    Open("MI_QSet");
    // The item belongs to the other receiver, yet the device name must not change from Perseus to
    // SDR-IQ.
    Item("QSMenu_SdrIqWater196")->trigger();
    EXPECT_STREQ(MConfig.AudioInputDeviceOrDriver, "Perseus");
    CloseWindow();
}

}  // namespace

namespace {

TEST_F(QuickSettingsMenu, DirectionFinderItemsPrepareTheAnalyserForTheirAntennas)
{
    StartWindow();
    MConfig.StopBuggingMe |= 1;  // no sample-rate question
    struct Case {
        const char* item;
        int32_t antennaSetup;
    };
    for (const Case& k : {Case{"QSMenu_CDF_TwoLoops_CurrentParams", CDF_ANTENNA_TWO_LOOPS},
                          Case{"QSMenu_CDF_HybridCombi_CurrentParams", CDF_ANTENNA_LOOPS_AND_E_FIELD}}) {
        SCOPED_TRACE(k.item);
        // A reference into the live settings, so the checks after the trigger read what the item
        // wrote.
        T_AnalyserConfig& a = UConfig.Analyser[0];
        // The starting values are chosen to differ from the results: channels 1 to 2, chaining 1
        // to 0, the spectrum connections 2 to 1 and 0 to 2, contrast 40 to 127. An item that
        // skipped one of them would be noticed.
        UConfig.ADC_Channels = 1;
        UConfig.ChainBothChannels = 1;
        a.Channel[0].NeedPhaseInfo = CFG_OUTPUT_AMPLITUDE;
        a.Channel[0].ComplexFFT = CFG_FFT_COMPLEX_IQ;
        a.ConnectSpectrumTo = 2;
        a.ConnectSpectrumCh2To = 0;
        UConfig.Display[0].Section[0].ColorPalContrast = 40;
        ColorDFConfig.AntennaSetup = 5;
        // Starting from zero allows the flags to be compared as a whole, without the mask used in
        // other tests.
        ConfigChangeFlags = 0;
        Open("MI_QSet");
        QAction* item = Item(k.item);
        ASSERT_NE(item, nullptr);
        item->trigger();
        EXPECT_EQ(UConfig.ADC_Channels, 2);
        EXPECT_EQ(UConfig.ChainBothChannels, 0);
        EXPECT_EQ(a.Channel[0].NeedPhaseInfo, CFG_OUTPUT_DIRECTION_FINDER);
        EXPECT_EQ(a.Channel[0].ComplexFFT, CFG_FFT_REAL);
        EXPECT_EQ(a.ConnectSpectrumTo, 1);
        EXPECT_EQ(a.ConnectSpectrumCh2To, 2);
        EXPECT_EQ(UConfig.Display[0].Section[0].ColorPalContrast, 127);
        EXPECT_EQ(ColorDFConfig.AntennaSetup, k.antennaSetup);
        EXPECT_EQ(ConfigChangeFlags, 0xFFFF);
    }
    MConfig.StopBuggingMe &= ~1;
    CloseWindow();
}

// "Predefined digimodes ..." shows terminal 1 and opens its settings dialog on the presets,
// with their menu offered at once.
TEST_F(QuickSettingsMenu, PredefinedDigimodesOpensTheTerminalsPresets)
{
    StartWindow();
    int shown = 0;
    // Asks for the general QDialog, so a dialog of the wrong type is caught as well. It is
    // reported and rejected, which lets the trigger return instead of waiting for an answer that
    // never comes.
    WhenShown<QDialog>([&shown](QDialog* modal) {
        auto* dialog = dynamic_cast<TTerminalDialog*>(modal);
        if (dialog == nullptr) {
            ADD_FAILURE() << "another dialog";
            modal->reject();
            return;
        }
        ++shown;
        EXPECT_EQ(dialog->PageControl->currentIndex(), 0);
        EXPECT_TRUE(dialog->Menu_StdModes->isVisible());
        // The presets menu is open on top of the dialog, so it is closed first and the dialog is
        // rejected after it.
        dialog->Menu_StdModes->close();
        dialog->reject();
    });
    Open("MI_QSet");
    Item("QSMenu_PredefDigimodes")->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_NE(TerminalForms[0], nullptr);
    // The settings dialog is gone once the trigger returns, while the terminal that it belongs to
    // stays open.
    EXPECT_EQ(TerminalDialog, nullptr);
    CloseWindow();
}

// The three sferics items: the broadband waterfall, then with filtered audio output, then with the
// reassigned display on top.
TEST_F(QuickSettingsMenu, SfericsItemsPrepareHellTextCaptureAndTheFilteredOutput)
{
    StartWindow();
    // A copy of the whole structure: the items rewrite several fields of terminal 1, and the copy
    // undoes them together.
    const t_DigM_Settings digimode = DigiModeSettings[0];
    MConfig.StopBuggingMe |= 1;  // no rate question
    Open("MI_QSet");
    Item("QSMenu_Tweeks")->trigger();
    EXPECT_EQ(UConfig.Analyser[0].ConnectSpectrumTo, 1);
    EXPECT_EQ(DigiModeSettings[0].ModulatorDest1, 1);
    EXPECT_DOUBLE_EQ(DigiModeSettings[0].fc_tx, 12345.0);
    const T_PeriodicActionConfig& a = UConfig.PeriodicActions;
    EXPECT_DOUBLE_EQ(a.Time_To, 86399.0);
    EXPECT_DOUBLE_EQ(a.TimeInterval, 60.0);
    // The action is prepared but not started; its text is stored while the timer stays off.
    EXPECT_EQ(a.TimerActive, 0);
    EXPECT_STREQ(a.PeriodicAction[0], "di.tx(\"|  \"+str(\"hh:mm:ss\",now)) :  REM send some text with the digimode terminal");
    EXPECT_EQ(ConfigChangeFlags & 0xFFFF, 0xFFFFu);

    // Triggered in the same window right after the first item. The spectrum connection must go
    // from 1 to 3, which shows the change to the processed output.
    Item("QSMenu_TweeksFiltered")->trigger();
    EXPECT_STREQ(UConfig.MenuText, "Sferics, Tweeks, Whistlers; filtered");
    EXPECT_EQ(UConfig.Analyser[0].ConnectSpectrumTo, 3);
    EXPECT_EQ(UConfig.Analyser[0].Channel[1].NrOfSamples, 2048);
    EXPECT_EQ(UConfig.ADC_Channels, 1);
    EXPECT_EQ(UConfig.Blackbox[0].HumFiltTrackAlgo, 11);
    EXPECT_EQ(UConfig.Display[0].SmoothScroll, 1);

    // Puts the reassigned display on top: flags 3, and 1024 samples for the first channel while
    // the second stays at 2048.
    Item("QSMenu_TweeksFilteredRASpec")->trigger();
    EXPECT_EQ(UConfig.Display[0].ReassignmentFlags, 3);
    EXPECT_EQ(UConfig.Display[0].AutoScrollOverlap, 2);
    EXPECT_EQ(UConfig.Analyser[0].Channel[0].NrOfSamples, 1024);
    EXPECT_EQ(UConfig.Analyser[0].Channel[1].NrOfSamples, 2048);  // the first channel only
    MConfig.StopBuggingMe &= ~1;
    DigiModeSettings[0] = digimode;
    CloseWindow();
}

// Slow Morse with 120 s per dot: after the centre frequency the terminal's transmitter is set up
// as chosen in the check list (DFCW here) with the timing of 120 s per dot, and the terminal opens.
TEST_F(QuickSettingsMenu, SlowMorseConfiguresTheTerminalsQrssTransmitter)
{
    StartWindow();
    const t_DigM_Settings digimode = DigiModeSettings[0];
    MConfig.StopBuggingMe |= 1;
    // Three dialogs follow one another: the frequency, the question about the terminal and the
    // check list. Each answer registers the next one before the click that leads to it, so the
    // following dialog always finds its answer waiting.
    WhenShown<TStringEditForm>([this](TStringEditForm* edit) {
        edit->Edit->setText("800");
        WhenShown<QMessageBox>([this](QMessageBox* box) {
            EXPECT_TRUE(box->text().startsWith("Also configure the digimode terminal to TRANSMIT QRSS120"));
            WhenShown<TChkListF>([](TChkListF* list) {
                EXPECT_EQ(list->windowTitle(), "Select DFCW / QRSS transmit options");
                ASSERT_EQ(list->Clb->count(), 3);
                // All three boxes are set explicitly, so the result does not depend on what the
                // list has ticked when it opens.
                list->Clb->item(0)->setCheckState(Qt::Checked);   // DFCW
                list->Clb->item(1)->setCheckState(Qt::Checked);   // soft edges
                list->Clb->item(2)->setCheckState(Qt::Unchecked);
                list->Btn_OK->click();
            });
            box->button(QMessageBox::Yes)->click();
        });
        edit->Btn_Ok->click();
    });
    Open("MI_QSet");
    Item("Menu_SlowCW120")->trigger();
    const t_DigM_Settings& d = DigiModeSettings[0];
    EXPECT_EQ(d.Modulation, DIGIM_MOD_A_FSK);
    EXPECT_EQ(d.CodesetNr, DIGIM_CODESET_MORSE);
    EXPECT_EQ(d.pulse_shaping, 1);
    EXPECT_DOUBLE_EQ(d.shape_percent, 10.0);
    EXPECT_EQ(d.BeaconMode, 0);
    // The rate is the inverse of the dot length: 1/120, about 0.0083 symbols per second, is one
    // dot in 120 s.
    EXPECT_DOUBLE_EQ(d.symbol_rate, 1.0 / 120);
    EXPECT_DOUBLE_EQ(d.f_shift, 0.05);
    EXPECT_DOUBLE_EQ(d.fc_stepwidth, 0.05);
    // The 800 typed into the first dialog arrives as both the transmit and the receive frequency.
    EXPECT_DOUBLE_EQ(d.fc_tx, 800.0);
    EXPECT_DOUBLE_EQ(d.fc_rx, 800.0);
    EXPECT_NE(TerminalForms[0], nullptr);
    MConfig.StopBuggingMe &= ~1;
    DigiModeSettings[0] = digimode;
    CloseWindow();
}

// A very slow item: the centre frequency (remembered, as asked), the calibration declined, the
// preset with its three macro buttons, and processing started again.
TEST_F(QuickSettingsMenu, VerySlowItemsAskTheCentreAndCalibrationAndStartAgain)
{
    StartWindow();
    const auto macros = std::make_unique<T_MacroTables>(MacroTables);
    const double preferred = UConfig.PrefRxAudioCenterFreq;
    MConfig.StopBuggingMe |= 1;
    // Makes sure that processing runs before the item is triggered, so the item meets a running
    // sound thread. Twenty seconds leave room for a slow start.
    ASSERT_TRUE(app_test::WaitFor([] { return SOUND_IsThreadRunning(); }, 20000));
    bool optionShown = false;
    WhenShown<TStringEditForm>([this, &optionShown](TStringEditForm* edit) {
        // Visibility has to be read inside the answer, because after OK the dialog and its check
        // box are no longer shown. The result is kept in a local and checked after the trigger.
        optionShown = edit->CheckBox1->isVisible() && edit->CheckBox1->text() == "Remember this answer";
        edit->Edit->setText("1200");
        // The tick is what carries the 1200 into PrefRxAudioCenterFreq. That setting is permanent,
        // hence the copy taken at the start and put back at the end.
        edit->CheckBox1->setChecked(true);
        WhenShown<QMessageBox>([](QMessageBox* box) {
            EXPECT_TRUE(box->text().startsWith("Turn on the sample rate 'calibration'"));
            box->button(QMessageBox::No)->click();
        });
        edit->Btn_Ok->click();
    });
    Open("MI_QSet");
    EXPECT_TRUE(Item("MI_Info_ModesWithSRcalib")->isEnabled());
    Item("Menu_Slow_CAL_120_2")->trigger();
    EXPECT_TRUE(optionShown);
    EXPECT_DOUBLE_EQ(UConfig.PrefRxAudioCenterFreq, 1200.0);
    EXPECT_DOUBLE_EQ(UConfig.Analyser[0].Channel[0].CenterFrequency, 1200.0);
    EXPECT_EQ(UConfig.SrCalEnabled, 0);
    EXPECT_STREQ(MacroButtonTable[0].Caption, "\"Capture now\"");
    // The search range is built from the frequency entered: 1200 less and plus 1 Hz gives 1199 and
    // 1201. The caption is itself an expression, so its quotation marks are part of the stored
    // text.
    EXPECT_STREQ(MacroButtonTable[2].Caption, "\"peak at \"+str(\"###0.00 Hz\",peak_f(1199,1201))");
    EXPECT_EQ(MacroButtonTable[1].Options, 2);
    // Waits again, because the sound thread need not be running yet when the trigger returns.
    EXPECT_TRUE(app_test::WaitFor([] { return SOUND_IsThreadRunning(); }, 20000));
    // The preset has overwritten macro buttons, and this fixture does not save those tables by
    // itself.
    MacroTables = *macros;
    UConfig.PrefRxAudioCenterFreq = preferred;
    MConfig.StopBuggingMe &= ~1;
    CloseWindow();
}

}  // namespace

}  // namespace quick_settings_menu_test
