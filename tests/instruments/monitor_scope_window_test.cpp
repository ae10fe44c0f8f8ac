// The monitor-scope windows offscreen: a snapshot handed over by the main loop reaches the
// visible window (caption with the tap point, grid step text), a hidden one keeps its
// snapshot, and the popup menu shows the settings.
#include "instruments/ui/monitor_scope_window.h"

#include <gtest/gtest.h>

#include <cstring>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "app/monitor_scopes.h"
#include "app/ui/child_windows.h"
#include "app/window_registry.h"
#include "config/user_config.h"
#include "engine/tap_points.h"
#include "platform/instance_info.h"
#include "support/gui_application.h"
#include "util/graphics.h"

namespace monitor_scope_window_test {

namespace {

class MonitorScopeWindow : public testing::Test {
protected:
    void SetUp() override
    {
        saved_ = UConfig.MonitorScopes;
        savedSource_ = UConfig.InputMonitorSource;
        savedSinks_[0] = APP_MonitorScopeSinks[0];
        savedSinks_[1] = APP_MonitorScopeSinks[1];
        T_MonitorScopesConfig& s = UConfig.MonitorScopes;
        s.Position[0] = {-9999, -9999, 400, 240, 0, 0};
        s.XMagnify[0] = s.YMagnify[0] = 1.0f;
        s.Trigger[0] = 1;
        s.Options[0] = 1;
        s.BackgndColor[0] = 0;
        s.GridColor[0] = 0x808080;
        s.CurveColor[0] = 0x00FF00;
        s.ClippedCurveColor[0] = 0x0000FF;
        UConfig.InputMonitorSource = 1;
        MONSCOPEUI_Install(nullptr);
        form_ = new TMonitorScope(0);
        form_->LoadSettings();
    }
    void TearDown() override
    {
        delete form_;
        APPUI_UnregisterChildForm(CHILD_INPUT_MONITOR);
        APPUI_UnregisterChildForm(CHILD_OUTPUT_MONITOR);
        UConfig.MonitorScopes = saved_;
        UConfig.InputMonitorSource = savedSource_;
        APP_MonitorScopeSinks[0] = savedSinks_[0];
        APP_MonitorScopeSinks[1] = savedSinks_[1];
        SOUND_InputMonitor.Request.store(1);
        SOUND_InputMonitor.Count = 0;
    }
    static void Snapshot(int count)
    {
        for (int k = 0; k < 1024; ++k) SOUND_InputMonitor.Samples[k] = 0.5f * static_cast<float>(std::sin(k * 0.1));
        SOUND_InputMonitor.Count = count;
        SOUND_InputMonitor.ValueRange = 1.0f;
        SOUND_InputMonitor.SampleRate = 48000.0f;
        SOUND_InputMonitor.Request.store(0);
    }
    TMonitorScope* form_ = nullptr;
    T_MonitorScopesConfig saved_{};
    int32_t savedSource_ = 0;
    T_MonitorScopeSink savedSinks_[2]{};
};

TEST_F(MonitorScopeWindow, VisibleWindowDrawsTheSnapshotHiddenOneKeepsIt)
{
    Snapshot(1024);
    DrawMonitorScopes();  // hidden: the snapshot stays fresh
    EXPECT_EQ(SOUND_InputMonitor.Request.load(), 0);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_));
    DrawMonitorScopes();
    EXPECT_EQ(SOUND_InputMonitor.Request.load(), 1);
    EXPECT_TRUE(form_->windowTitle().startsWith("Input Monitor ["));
    EXPECT_TRUE(form_->Lab_Info->text().endsWith("/div"));
    int curve = 0;
    for (int x = 0; x < form_->Bitmap.Width(); ++x) {
        for (int y = 0; y < form_->Bitmap.Height(); ++y) curve += form_->Bitmap.Pixel(x, y) == 0x00FF00u ? 1 : 0;
    }
    EXPECT_GT(curve, form_->Bitmap.Width() / 2);
}

// The menu button opens the popup, which shows the settings as they stand.
TEST_F(MonitorScopeWindow, MenuButtonOpensThePopupWithTheSettings)
{
    UConfig.MonitorScopes.Options[0] = 2;
    UConfig.MonitorScopes.Trigger[0] = 0;
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_));
    QTest::mouseClick(form_->Btn_Menu, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form_->PopupMenu1->isVisible(); }));
    EXPECT_EQ(form_->MI_RemoveDC->text(), "Coupling: AC");
    EXPECT_FALSE(form_->PM_GridVisible->isChecked());
    EXPECT_FALSE(form_->Menu_Trigger->isChecked());
    EXPECT_EQ(form_->MI_Colors[0]->text(), "Background: " + QString(GRAF_ColorToName(0)));
    EXPECT_TRUE(form_->MI_Colors[2]->text().startsWith("Curve (graph) : "));
    form_->PopupMenu1->close();
}

// Each menu item changes its setting: graticule and coupling bits, trigger, stay on top (a
// second time back).
TEST_F(MonitorScopeWindow, MenuItemsToggleTheirSettings)
{
    T_MonitorScopesConfig& s = UConfig.MonitorScopes;
    s.Options[0] = 0;
    s.Trigger[0] = 1;
    form_->LoadSettings();
    form_->PM_GridVisible->trigger();
    EXPECT_EQ(s.Options[0], MONSCOPE_OPTION_GRID);
    form_->MI_RemoveDC->trigger();
    EXPECT_EQ(s.Options[0], MONSCOPE_OPTION_GRID | MONSCOPE_OPTION_AC);
    form_->PM_GridVisible->trigger();
    EXPECT_EQ(s.Options[0], MONSCOPE_OPTION_AC);
    form_->Menu_Trigger->trigger();
    EXPECT_EQ(s.Trigger[0], 0);
    EXPECT_FALSE(form_->Menu_Trigger->isChecked());
    form_->Menu_StayOnTop->trigger();
    EXPECT_EQ(s.Position[0].FormStyle, 1);
    EXPECT_TRUE((form_->windowFlags() & Qt::WindowStaysOnTopHint) != 0);
    form_->Menu_StayOnTop->trigger();
    EXPECT_EQ(s.Position[0].FormStyle, 0);
    EXPECT_FALSE((form_->windowFlags() & Qt::WindowStaysOnTopHint) != 0);
}

// The magnification fields as typed: a number goes into its setting, anything else counts as 1;
// closing the window stores them with the trigger and marks the window closed.
TEST_F(MonitorScopeWindow, TypedMagnificationsAndCloseStoreTheSettings)
{
    T_MonitorScopesConfig& s = UConfig.MonitorScopes;
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_));
    form_->Ed_YAmpl->clear();
    QTest::keyClicks(form_->Ed_YAmpl, "2.5");
    EXPECT_FLOAT_EQ(s.YMagnify[0], 2.5f);
    form_->Ed_Timebase->clear();
    QTest::keyClicks(form_->Ed_Timebase, "abc");
    EXPECT_FLOAT_EQ(s.XMagnify[0], 1.0f);
    form_->Ed_Timebase->clear();
    QTest::keyClicks(form_->Ed_Timebase, "4");
    form_->Menu_Trigger->trigger();
    s.YMagnify[0] = s.XMagnify[0] = 0.0f;
    s.Trigger[0] = 1;
    form_->close();
    EXPECT_FLOAT_EQ(s.YMagnify[0], 2.5f);
    EXPECT_FLOAT_EQ(s.XMagnify[0], 4.0f);
    EXPECT_EQ(s.Trigger[0], 0);
    EXPECT_EQ(s.Position[0].Visible, 0);
}

// Window number 11 made on demand: the splash line tells what is being made, and the window
// shows with the stored settings.
TEST_F(MonitorScopeWindow, ShowingByNumberMakesTheWindow)
{
    delete form_;
    form_ = nullptr;
    const T_InstanceInfo saved = InstanceInfo;
    std::strcpy(InstanceInfo.SplashText, "");
    UConfig.MonitorScopes.XMagnify[0] = 3.0f;
    ASSERT_EQ(ShowWindowByNumber(11, 0), 1);
    form_ = MONSCOPEUI_Form(0);
    ASSERT_NE(form_, nullptr);
    EXPECT_STREQ(InstanceInfo.SplashText, "creating monitor scope");
    EXPECT_TRUE(form_->isVisible());
    EXPECT_EQ(form_->Ed_Timebase->text(), "3.0");
    InstanceInfo = saved;
}

// Showing the window from the program (window number 11) takes its stored placement: one inside
// the desktop as it stands, one left from a screen that has gone back onto the desktop, no
// larger than it and with at least 20 pixels in view.
TEST_F(MonitorScopeWindow, ShowingTheWindowBringsItsStoredPlaceOntoTheDesktop)
{
    const T_InstanceInfo savedDesktop = InstanceInfo;
    InstanceInfo.DesktopLeft = 0;
    InstanceInfo.DesktopTop = 0;
    InstanceInfo.DesktopRight = 1023;
    InstanceInfo.DesktopBottom = 767;
    const QRect desktop(0, 0, 1024, 768);
    struct Case {
        T_WindowPosition stored;
        QRect placed;
    };
    const Case cases[] = {
        {{120, 90, 400, 240, 1, 0}, QRect(120, 90, 400, 240)},
        {{5000, -400, 3000, 2000, 1, 0}, QRect(1003, -29, 1023, 767)},
        {{-3000, 2000, 360, 200, 1, 0}, QRect(-339, 757, 360, 200)},
    };
    form_->show();  // the window exists and has been on the screen before
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_));
    for (const Case& c : cases) {
        UConfig.MonitorScopes.Position[0] = c.stored;
        form_->hide();
        ASSERT_EQ(ShowWindowByNumber(11, 0), 1);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_));
        const QRect placed = form_->geometry();  // the client area, as the place is stored
        EXPECT_EQ(placed, c.placed) << c.stored.Left << ", " << c.stored.Top;
        EXPECT_GE(placed.intersected(desktop).width(), 20);
        EXPECT_GE(placed.intersected(desktop).height(), 10);
    }
    // Closed and shown again, the window stays where it was.
    const QRect before = form_->geometry();
    form_->close();
    ASSERT_EQ(ShowWindowByNumber(11, 0), 1);
    EXPECT_EQ(form_->geometry(), before);
    InstanceInfo = savedDesktop;
}

}  // namespace

}  // namespace monitor_scope_window_test
