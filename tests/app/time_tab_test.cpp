// The "Time" page of the main window: its track bar follows the time navigation's range and
// position, and moving it scrolls the waterfall back; its "Display Settings" button opens the
// configuration dialog on the spectrum display page that fits the display style.
#include <gtest/gtest.h>

#include <utility>

#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTabWidget>

#include "app/main_window_services.h"
#include "app/time_navigation.h"
#include "app/ui/child_windows.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "main_loop_harness.h"
#include "window_test_support.h"

namespace time_tab_test {

namespace {

using app_test::TelvoroWindow;

TEST_F(TelvoroWindow, TheTimeTrackBarScrollsTheWaterfallBack)
{
    StartWindow();
    QTabWidget* tabs = window_->findChild<QTabWidget*>("PC_Controls");
    ASSERT_NE(tabs, nullptr);
    QSlider* bar = window_->findChild<QSlider*>("TBR_Time");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(tabs->tabText(tabs->indexOf(bar->parentWidget())), "Time");
    EXPECT_EQ(bar->toolTip(), "scrolls waterfall back in time");
    UpdateTimeScrollControls(window_->Core());
    EXPECT_EQ(bar->maximum(), TimeTrackBar.Max);
    EXPECT_GE(bar->maximum(), 10);
    bar->setValue(7);
    EXPECT_EQ(TimeScrollOffset, 7);
    SetTimeScrollOffset(window_->Core(), 3);
    EXPECT_EQ(bar->value(), 3);
    SetTimeScrollOffset(window_->Core(), 0);
    CloseWindow();
}

TEST_F(TelvoroWindow, TheDisplaySettingsButtonOpensTheSpectrumPageOfTheStyle)
{
    StartWindow();
    auto* button = window_->findChild<QPushButton*>("Btn_DisplaySettings");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Display Settings");
    const int32_t style = UConfig.Display[0].SpectrumStyleNPos;
    for (const auto& [nextStyle, page] : {std::pair{CFG_STYLE_GRAPH_LEFT, "TS_Spectrum1"}, std::pair{CFG_STYLE_3D, "TS_Spectrum4"}}) {
        UConfig.Display[0].SpectrumStyleNPos = nextStyle;
        QTest::mouseClick(button, Qt::LeftButton);
        QWidget* dialog = APPUI_ChildForm(CHILD_CONFIG_DIALOG);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QTabWidget*>("PC_Config")->currentWidget()->objectName(), page);
    }
    UConfig.Display[0].SpectrumStyleNPos = style;
    CloseWindow();
}

}  // namespace

}  // namespace time_tab_test
