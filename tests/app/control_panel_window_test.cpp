// The main window's control-panel buttons, bottom bar and View menu as a user meets them: the
// "Freq" buttons change the shown range, the View menu's panel items hide and show the panels
// with their check marks, and the update item stays disabled in a build without an update page.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "app/main_window.h"
#include "app/update_check.h"
#include "app/ui/telvoro_form.h"
#include "config/user_config.h"
#include "menu_test_support.h"
#include "window_test_support.h"

namespace control_panel_window_test {

namespace {

using app_test::OpenMenu;
using app_test::WaitFor;

class ControlPanelWindow : public app_test::TelvoroWindow {};

TEST_F(ControlPanelWindow, ButtonsMenusAndUpdateItem)
{
    StartWindow();
    QWidget* w = window_.get();
    // A reference into the global configuration for the section selected right now, so the checks
    // below read what the clicks write.
    T_DisplayChannelConfig& s = UConfig.Display[0].Section[window_->Core().SelectedDisplaySection];
    s.OnePixelPerBin = 0;
    s.FreqMin = 2000.0;
    s.FreqMax = 4000.0;
    // Zooming out doubles the width around 3000 Hz, giving 1000..5000. The scroll to the left
    // would then move by 2000 to -1000, so it stops at 0 and keeps the width of 4000.
    QTest::mouseClick(w->findChild<QPushButton*>("Btn_ZoomOutFreq"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(s.FreqMin, 1000.0);
    EXPECT_DOUBLE_EQ(s.FreqMax, 5000.0);
    QTest::mouseClick(w->findChild<QPushButton*>("Btn_ScrollLeft"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(s.FreqMin, 0.0);
    EXPECT_DOUBLE_EQ(s.FreqMax, 4000.0);

    // The overview starts at one spectrum per column: only zooming in is possible.
    EXPECT_TRUE(w->findChild<QPushButton*>("Btn_ZoomIn")->isEnabled());
    EXPECT_FALSE(w->findChild<QPushButton*>("Btn_ZoomOut")->isEnabled());

    OpenMenu(w, "MI_View");
    QAction* left = w->findChild<QAction*>("Menu_ViewLeftControls");
    QAction* bottom = w->findChild<QAction*>("Menu_ViewBottomControls");
    EXPECT_TRUE(left->isChecked());
    EXPECT_TRUE(bottom->isChecked());
    left->trigger();
    bottom->trigger();
    // isHidden() reports an explicit hide. isVisible() would also be false when merely a parent
    // window is not shown.
    EXPECT_TRUE(w->findChild<QWidget*>("Pnl_Controls")->isHidden());
    EXPECT_TRUE(w->findChild<QWidget*>("BottomControls")->isHidden());
    OpenMenu(w, "MI_Components");  // either menu refreshes both
    EXPECT_FALSE(left->isChecked());
    EXPECT_FALSE(bottom->isChecked());
    // Only the left panel is brought back, and its check mark is read after a menu has been opened
    // again, since opening is what refreshes the marks.
    left->trigger();
    OpenMenu(w, "MI_View");
    EXPECT_TRUE(left->isChecked());

    QAction* update = w->findChild<QAction*>("MI_CheckforUpdate");
    ASSERT_NE(update, nullptr);
    // With an update page configured, the test asks no more than that the item exists.
    if (APP_UpdatePageAddress()[0] == '\0') {
        EXPECT_FALSE(update->isEnabled());
        EXPECT_EQ(update->statusTip().toStdString(), "no update page configured in this build");
    }
    CloseWindow();
}

TEST_F(ControlPanelWindow, RangeFieldsAndTheirOptionsPopup)
{
    StartWindow();
    QWidget* w = window_.get();
    // The fields are to show centre and span here, and typed text is to take effect only with
    // Return.
    UConfig.FreqInputFieldsMinMax = 0;
    UConfig.PlainFreqInputFields = 1;
    T_DisplayChannelConfig& s = UConfig.Display[0].Section[window_->Core().SelectedDisplaySection];
    s.OnePixelPerBin = 0;
    s.FreqMin = 1000.0;
    s.FreqMax = 3000.0;
    QLineEdit* span = w->findChild<QLineEdit*>("Ed_DispSpan");
    span->setFocus();
    span->selectAll();
    QTest::keyClicks(span, "1000");
    EXPECT_DOUBLE_EQ(s.FreqMax - s.FreqMin, 2000.0);  // plain fields wait for Return
    // The centre of 1000..3000 is 2000 and stays; the new span of 1000 puts 500 on either side,
    // giving 1500..2500.
    QTest::keyClick(span, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(s.FreqMin, 1500.0);
    EXPECT_DOUBLE_EQ(s.FreqMax, 2500.0);

    QMenu* popup = w->findChild<QMenu*>("Popup_VFO_Options");
    ASSERT_NE(popup, nullptr);
    // Emitting the signal by hand runs the refresh of marks and texts without opening the popup,
    // which could otherwise wait for the user.
    emit popup->aboutToShow();
    EXPECT_TRUE(w->findChild<QAction*>("MI_VFO_PlainInputFields")->isChecked());
    EXPECT_EQ(w->findChild<QAction*>("MI_FreqControlStyle")->text().toStdString(),
              "Frequency controls: SDR style (fc=center frequency, sp=span)");
    w->findChild<QAction*>("MI_FCS_MinMax")->trigger();
    EXPECT_EQ(UConfig.FreqInputFieldsMinMax, 1);
    CloseWindow();
}

TEST_F(ControlPanelWindow, LockedWindowKeepsItsSizeButFollowsTheProgramsLayout)
{
    // Set before the window starts, so that it comes up unlocked and the menu item's first trigger
    // locks it.
    UConfig.LockWindows = 0;
    StartWindow();
    QWidget* w = window_.get();
    OpenMenu(w, "MI_View");
    w->findChild<QAction*>("MI_LockWindows")->trigger();
    EXPECT_EQ(UConfig.LockWindows, 1);
    // The lock shows in Qt as equal minimum and maximum sizes, which leave the user nothing to
    // drag.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    // The program's own layout must still get through: the window takes the new size and both
    // limits move along with it, so it is locked again at 900 by 650.
    window_->Core().Hooks.SetWindowRect(10, 10, 900, 650);
    EXPECT_EQ(w->size(), QSize(900, 650));
    EXPECT_EQ(w->minimumSize(), QSize(900, 650));
    EXPECT_EQ(w->maximumSize(), QSize(900, 650));
    w->findChild<QAction*>("MI_LockWindows")->trigger();
    EXPECT_NE(w->minimumSize(), w->maximumSize());
    CloseWindow();
}

}  // namespace

}  // namespace control_panel_window_test
