// The "Time" page of the main window: its track bar follows the time navigation's range and
// position, and moving it scrolls the waterfall back.
#include <gtest/gtest.h>

#include <QSlider>
#include <QTabWidget>

#include "app/main_window_services.h"
#include "app/time_navigation.h"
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

}  // namespace

}  // namespace time_tab_test
