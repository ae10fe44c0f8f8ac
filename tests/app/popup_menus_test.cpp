// The spectrum-graph and waterfall popups of the main window under the offscreen platform: the
// time grid toggles only its own bit, "Set radio's VFO/NCO to" tunes to the clicked frequency
// and shows it in the VFO field, check marks follow the settings, and undefined user entries
// are shown in the first popup only while an empty one is never shown.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>

#include <cstdio>
#include <cstring>
#include <memory>

#include "app/popup_menus.h"
#include "app/ui/child_windows.h"
#include "config/macro_settings.h"
#include "config/user_config.h"
#include "menu_test_support.h"
#include "support/alsa_config.h"
#include "window_test_support.h"

namespace popup_menus_test {

namespace {

using app_test::TelvoroWindow;

class PopupMenus : public TelvoroWindow {
protected:
    void SetUp() override
    {
        TelvoroWindow::SetUp();
        savedMacros_ = std::make_unique<T_MacroTables>(MacroTables);
    }
    void TearDown() override
    {
        MacroTables = *savedMacros_;
        TelvoroWindow::TearDown();
    }
    QAction* Item(const char* name) { return window_->findChild<QAction*>(name); }
    void Open(const char* menu) { app_test::OpenMenu(window_.get(), menu); }

    test_support::ScopedAlsaConfig alsa_{test_support::kAlsaDefaultNull};
    std::unique_ptr<T_MacroTables> savedMacros_;
};

TEST_F(PopupMenus, TimeGridTogglesOnlyItsBit)
{
    StartWindow();
    UConfig.Display[0].WaterTimeGrid = 3;
    Open("Popup_Waterfall");
    EXPECT_TRUE(Item("Menu_WaterTimeScale")->isChecked());
    Item("Menu_WaterTimeScale")->trigger();
    EXPECT_EQ(UConfig.Display[0].WaterTimeGrid, 2);
    EXPECT_EQ(ConfigChangeFlags & 0xFFFF, 0xFFFFu);
    Open("Popup_Waterfall");
    EXPECT_FALSE(Item("Menu_WaterTimeScale")->isChecked());
    Item("Menu_WaterTimeScale")->trigger();
    EXPECT_EQ(UConfig.Display[0].WaterTimeGrid, 3);
    CloseWindow();
}

TEST_F(PopupMenus, SetVfoTunesToTheClickedFrequency)
{
    StartWindow();
    UConfig.FreqInputFieldsNumDecimalPlaces = 0;
    window_->Core().ClickFreq = 7050000.0;
    Open("Popup_Waterfall");
    EXPECT_TRUE(Item("PM_WFall_SetVFO")->text().startsWith("Set radio's VFO/NCO to 7.05")) << Item(
        "PM_WFall_SetVFO")->text().toStdString();
    Item("PM_WFall_SetVFO")->trigger();
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 7050000.0);
    EXPECT_EQ(window_->findChild<QLineEdit*>("Ed_VFO")->text(), " 7 050 000");
    CloseWindow();
}

TEST_F(PopupMenus, GraphChecksFollowTheSettings)
{
    StartWindow();
    UConfig.Display[0].AmplitudeGrid = 1;
    UConfig.Display[0].DrawingOptions = 0x8 | 0x80;
    Open("PopupSpectrum");
    EXPECT_TRUE(Item("Menu_SpecAmplitudeScale")->isChecked());
    Item("Menu_SpecAmplitudeScale")->trigger();
    EXPECT_EQ(UConfig.Display[0].AmplitudeGrid, 0);
    Open("PopupSpectrum");
    EXPECT_FALSE(Item("Menu_SpecAmplitudeScale")->isChecked());
    EXPECT_TRUE(Item("Menu_SpecPlotConfig")->isEnabled());
    Item("Menu_SpecPlotConfig")->trigger();  // the configuration dialog on its first page
    QWidget* dialog = APPUI_ChildForm(CHILD_CONFIG_DIALOG);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QTabWidget*>("PC_Config")->currentWidget()->objectName(), "TS_Spectrum1");
    CloseWindow();
}

TEST_F(PopupMenus, PlaceholdersShowInTheFirstPopupOnly)
{
    StartWindow();
    std::snprintf(UserMenuItemTable[0].Caption, sizeof UserMenuItemTable[0].Caption, "%s", APP_POPUP_PLACEHOLDER);
    std::snprintf(UserMenuItemTable[1].Caption, sizeof UserMenuItemTable[1].Caption, "%s", "");
    std::snprintf(UserMenuItemTable[1].Commands, sizeof UserMenuItemTable[1].Commands, "%s", "x=1");
    std::snprintf(UserMenuItemTable[4].Caption, sizeof UserMenuItemTable[4].Caption, "%s", "\"Mark \"+str(\"#0\",3)");
    window_->Core().PlaceholderShowCount = 0;
    Open("PopupSpectrum");
    EXPECT_TRUE(Item("MI_SPC_User1")->isVisible());
    EXPECT_EQ(Item("MI_SPC_User1")->text(), "user-defineable entry: use 'Options', 'Customize Menus'");
    EXPECT_FALSE(Item("MI_SPC_User2")->isVisible());  // empty caption: hidden despite commands
    Open("PopupSpectrum");
    Open("PopupSpectrum");
    EXPECT_FALSE(Item("MI_SPC_User1")->isVisible());
    Open("Popup_Waterfall");
    EXPECT_TRUE(Item("MI_WF_User1")->isVisible());
    EXPECT_EQ(Item("MI_WF_User1")->text(), "Mark 3");
    CloseWindow();
}

}  // namespace

}  // namespace popup_menus_test
