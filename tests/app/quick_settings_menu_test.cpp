// The Quick Settings menu of the main window under the offscreen platform: a preset item sets its
// keys and names the configuration, a user entry with that name is then checked, free entries
// are "for rent" and greyed, the factory reset answered "No" changes nothing at all, the
// reassigned modes are checked as set, and the sample-rate question is skipped when the user
// asked not to be bugged again.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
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
#include "support/alsa_config.h"
#include "util/ui/yes_no_dialog.h"
#include "menu_test_support.h"
#include "window_test_support.h"

namespace quick_settings_menu_test {

namespace {

using app_test::TelvoroWindow;

class QuickSettingsMenu : public TelvoroWindow {
protected:
    void SetUp() override
    {
        TelvoroWindow::SetUp();
        savedUserMenu_ = std::make_unique<std::array<T_UserMenuEntry, CFG_NUM_USER_MENU_ENTRIES>>();
        std::memcpy(savedUserMenu_->data(), UserMenuTable, sizeof UserMenuTable);
    }
    void TearDown() override
    {
        std::memcpy(UserMenuTable, savedUserMenu_->data(), sizeof UserMenuTable);
        TelvoroWindow::TearDown();
    }
    QAction* Item(const char* name) { return window_->findChild<QAction*>(name); }
    void Open(const char* menu) { app_test::OpenMenu(window_.get(), menu); }
    template <typename Dialog>
    void WhenShown(std::function<void(Dialog*)> answer)
    {
        app_test::WhenModal<Dialog>(window_.get(), std::move(answer));
    }

    test_support::ScopedAlsaConfig alsa_{test_support::kAlsaDefaultNull};
    std::unique_ptr<std::array<T_UserMenuEntry, CFG_NUM_USER_MENU_ENTRIES>> savedUserMenu_;
};

TEST_F(QuickSettingsMenu, MusicalNotesSetTheirKeysAndNameTheConfiguration)
{
    StartWindow();
    std::memset(UserMenuTable, 0, sizeof UserMenuTable);
    std::snprintf(UserMenuTable[1].MenuText, sizeof UserMenuTable[1].MenuText, "Musical Notes");
    std::snprintf(UserMenuTable[1].InfoText, sizeof UserMenuTable[1].InfoText, "piano");
    std::snprintf(UserMenuTable[2].Filename, sizeof UserMenuTable[2].Filename, "unused.usr");

    Open("MI_QSet");
    Item("MI_MusicalNotes")->trigger();
    EXPECT_STREQ(UConfig.MenuText, "Musical Notes");
    const T_DisplayConfig& d = UConfig.Display[0];
    EXPECT_DOUBLE_EQ(d.Section[0].FreqMin, 82.0);
    EXPECT_DOUBLE_EQ(d.Section[0].FreqMax, 1200.0);
    EXPECT_EQ(d.WaterTimeGrid, 3);
    EXPECT_EQ(d.LogFreqScale, 1);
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
    Item("MI_BassNotes")->trigger();
    EXPECT_STREQ(UConfig.MenuText, "Bass Notes");
    EXPECT_DOUBLE_EQ(UConfig.Display[0].Section[0].FreqMax, 200.0);
    CloseWindow();
}

TEST_F(QuickSettingsMenu, FactoryResetAnsweredNoChangesNothing)
{
    StartWindow();
    UConfig.Display[0].WaterTimeGrid = 1;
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
    EXPECT_EQ(asked, 1);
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
    Item("MI_QS_OnlyFreqReassigned")->trigger();
    EXPECT_EQ(UConfig.Display[0].ReassignmentFlags, 1);
    EXPECT_EQ(UConfig.Analyser[0].Channel[0].NeedPhaseInfo, 2);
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
    static int questions = 0;
    questions = 0;
    auto* question = YESNO_Form();
    ASSERT_NE(question, nullptr);
    QObject::connect(question, &QDialog::finished, question, [] { ++questions; });
    WhenShown<TYesNoForm>([](TYesNoForm* form) { form->BitBtn1->click(); });  // cancel: the item stops
    UConfig.Display[0].FreqScaleOptions = 0;
    MConfig.StopBuggingMe &= ~1;
    Open("MI_QSet");
    Item("MI_QS_NarrowCWFilter")->trigger();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(UConfig.Display[0].FreqScaleOptions & 0x20, 0);  // cancelled before any change

    MConfig.StopBuggingMe |= 1;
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
    EXPECT_FALSE(APP_ChildFormExists(CHILD_SDR_IQ_PANEL));
    EXPECT_EQ(UConfig.ReceiverPanelPosition.Visible, 1);

    RestartWindow();
    ASSERT_TRUE(APP_ChildFormVisible(CHILD_SDR_IQ_PANEL));
    APP_ChildFormHooks(CHILD_SDR_IQ_PANEL).Close();  // as the window's close button
    EXPECT_EQ(UConfig.ReceiverPanelPosition.Visible, 0);
    CloseWindow();
    EXPECT_EQ(UConfig.ReceiverPanelPosition.Visible, 0);
    RestartWindow();
    EXPECT_FALSE(APP_ChildFormVisible(CHILD_SDR_IQ_PANEL));
    CloseWindow();
    std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "default");
}

TEST_F(QuickSettingsMenu, PerseusItemsSelectTheReceiverAndPresetItWithoutTheRateQuestion)
{
    StartWindow();
    static int questions = 0;
    questions = 0;
    QObject::connect(YESNO_Form(), &QDialog::finished, YESNO_Form(), [] { ++questions; });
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
        std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "default");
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
        if (c.filterShift >= 0.0) {
            EXPECT_DOUBLE_EQ(UConfig.FftFilters.Filter[0].FftFreqShift, c.filterShift);
            EXPECT_DOUBLE_EQ(UConfig.FftFilters.Filter[1].FftFreqShift, c.filterShift);
        }
    }
    // The monitor's filter: 250 Hz wide around 650 Hz, with the display from -6 to +12 kHz.
    EXPECT_DOUBLE_EQ(UConfig.FftFilters.Filter[0].FftFilterFC, 650.0);
    EXPECT_DOUBLE_EQ(UConfig.FftFilters.Filter[0].FftFilterBW, 250.0);
    EXPECT_DOUBLE_EQ(UConfig.Display[0].Section[0].FreqMin, -6000.0);
    EXPECT_DOUBLE_EQ(UConfig.Display[0].Section[0].FreqMax, 12000.0);
    EXPECT_EQ(UConfig.NominalOutputSampleRate, 22050);

    // A receiver already selected stays selected.
    std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "Perseus");
    Open("MI_QSet");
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
        T_AnalyserConfig& a = UConfig.Analyser[0];
        UConfig.ADC_Channels = 1;
        UConfig.ChainBothChannels = 1;
        a.Channel[0].NeedPhaseInfo = CFG_OUTPUT_AMPLITUDE;
        a.Channel[0].ComplexFFT = CFG_FFT_COMPLEX_IQ;
        a.ConnectSpectrumTo = 2;
        a.ConnectSpectrumCh2To = 0;
        UConfig.Display[0].Section[0].ColorPalContrast = 40;
        ColorDFConfig.AntennaSetup = 5;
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
        dialog->Menu_StdModes->close();
        dialog->reject();
    });
    Open("MI_QSet");
    Item("QSMenu_PredefDigimodes")->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_NE(TerminalForms[0], nullptr);
    EXPECT_EQ(TerminalDialog, nullptr);
    CloseWindow();
}

}  // namespace

}  // namespace quick_settings_menu_test
