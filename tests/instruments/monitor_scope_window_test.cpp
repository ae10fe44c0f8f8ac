// The monitor-scope windows offscreen: a snapshot handed over by the main loop reaches the
// visible window (caption with the tap point, grid step text), a hidden one keeps its
// snapshot, and the popup menu shows the settings.
#include "instruments/ui/monitor_scope_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTest>

#include "app/monitor_scopes.h"
#include "app/ui/child_windows.h"
#include "config/user_config.h"
#include "engine/tap_points.h"
#include "support/gui_application.h"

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

TEST_F(MonitorScopeWindow, PopupShowsTheSettings)
{
    UConfig.MonitorScopes.Options[0] = 2;
    form_->PopupMenu1Popup();
    EXPECT_EQ(form_->MI_RemoveDC->text(), "Coupling: AC");
    EXPECT_FALSE(form_->PM_GridVisible->isChecked());
    EXPECT_TRUE(form_->MI_Colors[2]->text().startsWith("Curve (graph) : "));
    form_->PM_GridVisible->trigger();
    EXPECT_EQ(UConfig.MonitorScopes.Options[0], 3);
}

}  // namespace

}  // namespace monitor_scope_window_test
