// The Options menu's settings pages, with a configuration dialog made by a recording factory:
// each item opens analyser 0 on the channel it should edit, the page and the sub-page; the
// direction finder's item switches the control panel also when no dialog can be shown; and the
// palette group steps through the six display sections.
#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/options_menu.h"
#include "app/popup_menus.h"
#include "app/ui/child_windows.h"
#include "app/window_registry.h"
#include "app_test_support.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "support/gui_application.h"

namespace options_menu_test {

namespace {

// Holds what the last opening asked of the dialog. The values -1 and the empty strings mean that
// the call in question has not come, as the tests use channels from 0 up.
struct Opened {
    int analyser = -1;
    int channel = -1;
    std::string page;
    std::string subPage;
    std::string focus;
};

// Watches two targets: `opened_` for the configuration dialog and `controlPage_` for the page
// shown in the control panel. The dialog is not registered by SetUp, so a test without
// InstallRecordingDialog runs with none available.
class OptionsPages : public app_test::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        saved_ = std::make_unique<T_UConfig>(UConfig);
        form_.Hooks.ShowControlPage = [this](const std::string& page) { controlPage_ = page; };
    }
    void TearDown() override
    {
        // The registered callbacks capture this fixture and must be gone before it is destroyed.
        // UConfig is a global and is restored as well.
        APPUI_UnregisterChildForm(CHILD_CONFIG_DIALOG);
        UConfig = *saved_;
        AppTest::TearDown();
    }
    // Registers a plain widget as the dialog and writes each request into `opened_`. The real
    // registry code still makes and shows the widget, which is why a test can ask whether it is
    // visible.
    void InstallRecordingDialog()
    {
        T_ChildFormFactory factory;
        factory.Make = [] {
            auto* dialog = new QWidget();
            dialog->setObjectName("ConfigDlg");
            return dialog;
        };
        // Starts a new record, so the channel must be set before the page and the focus; in the
        // other order this reset would wipe them out. Thus the tests check the order of the calls
        // too.
        factory.SetEditedChannel = [this](QWidget*, int analyser, int channel) {
            opened_ = Opened{};
            opened_.analyser = analyser;
            opened_.channel = channel;
        };
        factory.ShowPage = [this](QWidget*, const std::string& page, const std::string& subPage) {
            opened_.page = page;
            opened_.subPage = subPage;
        };
        APPUI_RegisterChildForm(CHILD_CONFIG_DIALOG, factory);
        // FocusControl is replaced in the hooks that the registration has just set up, keeping the
        // others as they are. Doing this before APPUI_RegisterChildForm would leave no such hooks
        // to extend.
        T_ChildFormHooks hooks = APP_ChildFormHooks(CHILD_CONFIG_DIALOG);
        hooks.FocusControl = [this](const std::string& control) { opened_.focus = control; };
        APP_SetChildFormHooks(CHILD_CONFIG_DIALOG, hooks);
    }
    std::unique_ptr<T_UConfig> saved_;
    Opened opened_;
    std::string controlPage_;
};

TEST_F(OptionsPages, EachItemOpensItsPageOnItsChannel)
{
    InstallRecordingDialog();
    // A section other than 0 tells the two kinds of items apart: those that edit the selected
    // channel must report 2, and those bound to the first channel 0.
    form_.SelectedDisplaySection = 2;
    const struct {
        const char* item;
        int channel;
        const char* page;
        const char* subPage;
        // Needed to distinguish MI_GeoLoc from Menu_TimezoneSettings: both open "TS_System" with
        // "TS2_Timezone", and only the former moves the focus, to "Ed_CurrPos".
        const char* focus;
    } expected[] = {
        {"Menu_SetupAudio", 0, "TS_AudioSettings", "", ""},
        {"Menu_SetupFFT", 0, "TS_FFT_Settings", "", ""},
        {"Menu_SetupSpectrumDisplay", 2, "TS_Spectrum1", "", ""},
        {"MI_SpecDispP2", 2, "TS_Spectrum2", "", ""},
        {"MI_SpecDispP3", 0, "TS_Spectrum3", "", ""},
        {"MI_SpecDispP4", 0, "TS_Spectrum4", "", ""},
        {"Menu_SetupCDF", 0, "TS_CDF", "", ""},
        {"Menu_SetupWaveFile", 0, "TS_WaveFile", "", ""},
        {"Menu_MarkerSettings", 0, "Ts_Markers", "", ""},
        {"Menu_FreqRespCalib", 0, "TS_FreqResp", "", ""},
        {"Menu_PopSpectrumRef", 2, "TS_FreqResp", "", ""},
        {"MI_ConfigureRigControl", 0, "TS_TrxControl", "", ""},
        {"MI_SysAmplCalib", 0, "TS_System", "TS_AdcInput", ""},
        {"Menu_MemorySettings", 0, "TS_Memory", "", ""},
        {"Menu_SetupInterface", 0, "TS_TrxControl", "", ""},
        {"Menu_AudioFileServer", 0, "TS_AudioServer", "", ""},
        {"Menu_TimezoneSettings", 0, "TS_System", "TS2_Timezone", ""},
        {"MI_GeoLoc", 0, "TS_System", "TS2_Timezone", "Ed_CurrPos"},
        {"MI_SettingsSystemMisc", 0, "TS_System", "TS_SysMisc", ""},
    };
    for (const auto& e : expected) {
        // Stops at the first item that fails to open, since `opened_` would then still hold the
        // values of the item before.
        ASSERT_TRUE(APP_OpenOptionsPage(form_, e.item)) << e.item;
        EXPECT_EQ(opened_.analyser, 0) << e.item;
        EXPECT_EQ(opened_.channel, e.channel) << e.item;
        EXPECT_EQ(opened_.page, e.page) << e.item;
        EXPECT_EQ(opened_.subPage, e.subPage) << e.item;
        EXPECT_EQ(opened_.focus, e.focus) << e.item;
    }
    EXPECT_TRUE(APPUI_ChildForm(CHILD_CONFIG_DIALOG)->isVisible());
    // An unknown item name must be refused with false.
    EXPECT_FALSE(APP_OpenOptionsPage(form_, "MI_NoSuchItem"));
}

// The return value tells only whether the dialog page was opened. Here it is false, yet the
// control panel has been switched to "TS_Compass", so that step must not depend on the dialog.
TEST_F(OptionsPages, DirectionFinderShowsTheRdfPageWithoutADialog)
{
    EXPECT_FALSE(APP_ChildFormAvailable(CHILD_CONFIG_DIALOG));
    EXPECT_FALSE(APP_OpenOptionsPage(form_, "Menu_SetupCDF"));
    EXPECT_EQ(controlPage_, "TS_Compass");
}

TEST_F(OptionsPages, PaletteGroupStepsThroughTheSections)
{
    UConfig.Display[0].ChnIndividualContrast = 0;
    form_.SelectedDisplaySection = 1;
    Grp_ColorClick(form_);
    EXPECT_EQ(form_.SelectedDisplaySection, 1);  // without individual contrast: nothing
    UConfig.Display[0].ChnIndividualContrast = 1;
    UConfig.Display[0].SpectrumStyleNPos = 1;
    UConfig.Display[0].SplitFreqScale = 1;  // each channel in a section of its own
    // A precondition of the part below: the clicks are meant to step only while the channels are
    // shown separately, so a layout that does not do so should fail here.
    ASSERT_TRUE(SPECDISP_ShowsSeparateChannels(0));
    // Six clicks starting at section 1 must end at 1 again, which checks the wrap from the last
    // section to the first. Stopping at the last section would give another result.
    for (int click = 0; click < 6; ++click) Grp_ColorClick(form_);
    EXPECT_EQ(form_.SelectedDisplaySection, 1);
}

}  // namespace

namespace {

// Calls the handler functions directly, where the earlier test passes item names to
// APP_OpenOptionsPage; it catches a handler tied to the wrong item. Channel and focus are not
// compared here.
TEST_F(OptionsPages, TheHandlersOpenTheirItemsPages)
{
    InstallRecordingDialog();
    form_.SelectedDisplaySection = 0;
    const struct {
        void (*handler)(T_MainWindow&);
        const char* page;
        const char* subPage;
    } expected[] = {
        {Menu_SetupAudioClick, "TS_AudioSettings", ""},     {Menu_SetupFFTClick, "TS_FFT_Settings", ""},
        {Menu_SetupSpectrumDisplayClick, "TS_Spectrum1", ""}, {MI_SpecDispP2Click, "TS_Spectrum2", ""},
        {MI_SpecDispP3Click, "TS_Spectrum3", ""},           {MI_SpecDispP4Click, "TS_Spectrum4", ""},
        {Menu_SetupCDFClick, "TS_CDF", ""},                 {Menu_SetupWaveFileClick, "TS_WaveFile", ""},
        {Menu_MarkerSettingsClick, "Ts_Markers", ""},       {Menu_FreqRespCalibClick, "TS_FreqResp", ""},
        {Menu_PopSpectrumRefClick, "TS_FreqResp", ""},      {MI_ConfigureRigControlClick, "TS_TrxControl", ""},
        {MI_SysAmplCalibClick, "TS_System", "TS_AdcInput"}, {Menu_MemorySettingsClick, "TS_Memory", ""},
        {Menu_SetupInterfaceClick, "TS_TrxControl", ""},    {Menu_AudioFileServerClick, "TS_AudioServer", ""},
        {Menu_TimezoneSettingsClick, "TS_System", "TS2_Timezone"}, {MI_GeoLocClick, "TS_System", "TS2_Timezone"},
        {MI_SettingsSystemMiscClick, "TS_System", "TS_SysMisc"},   {WF_Menu_FFTsettingsClick, "TS_FFT_Settings", ""},
    };
    for (const auto& e : expected) {
        // Cleared for each handler because neighbours can share a page: Menu_FreqRespCalibClick
        // and Menu_PopSpectrumRefClick both open "TS_FreqResp", so a second one that did nothing
        // would pass on the old record.
        opened_ = Opened{};
        e.handler(form_);
        EXPECT_EQ(opened_.page, e.page);
        EXPECT_EQ(opened_.subPage, e.subPage) << e.page;
    }
    // The three popups' "FFT settings ..." items.
    for (const char* item : {"SG_Menu_FFTsettings", "WF_Menu_FFTsettings", "FS_Menu_FFTsettings"}) {
        // All three items expect the same page, so without this reset the first success would hide
        // a failure of the other two.
        opened_ = Opened{};
        EXPECT_TRUE(APP_RunPopupItem(form_, item)) << item;
        EXPECT_EQ(opened_.page, "TS_FFT_Settings") << item;
    }
}

}  // namespace

}  // namespace options_menu_test
