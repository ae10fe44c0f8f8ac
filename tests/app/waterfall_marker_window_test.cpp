// A range marked on the main window's waterfall, offscreen, with the spectrum buffer filled
// as the analysis fills it: the frame stays on the waterfall after the button is released and
// while the main timer goes on, together with its popup, and scrolls with the marked lines. A
// plain left click shows a logged event near the clicked line, without bringing it into view.
#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QFrame>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "analysis/analyser.h"
#include "app/display_mouse.h"
#include "app/readout_cursors.h"
#include "app/time_navigation.h"
#include "util/ui/memo_dialog.h"
#include "app/waterfall_update.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/main_form_display.h"
#include "display/spectrum_history.h"
#include "display/waterfall_state.h"
#include "dsp/spectrum_record.h"
#include "window_test_support.h"

namespace waterfall_marker_window_test {

namespace {

using app_test::TelvoroWindow;
using app_test::WaitFor;

class WaterfallMarker : public TelvoroWindow {
protected:
    void SetUp() override
    {
        TelvoroWindow::SetUp();
        StartWindow();
        // The test feeds the waterfall and ticks the main timer itself. The main analyser is
        // paused: a line it made from the running sound thread would carry the wall clock's time
        // among the test's lines and move the waterfall's time axis under the marked range.
        window_->Timer1->stop();
        ANALYSER_Get(0).SetPaused(true);
        waterfall_ = window_->findChild<QWidget*>("Img_Waterfall");
        shape_ = window_->findChild<QFrame*>("Shp_SpectrumMarkerRect");
        popup_ = window_->findChild<QMenu*>("Popup_MarkerFrame");
        ASSERT_NE(waterfall_, nullptr);
        ASSERT_NE(shape_, nullptr);
        ASSERT_NE(popup_, nullptr);
        ASSERT_TRUE(waterfall_->isVisible());
        ASSERT_GT(waterfall_->height(), 100);
        UConfig.ReadCursorOpts &= ~CFG_CURSOR_FOLLOWS_MOUSE;
        UConfig.Analyser[0].ConnectSpectrumCh2To = 0;
        // A range marked by an earlier test stays active (a click does not end it): start without.
        SPECDISP_InitMarkerRange(&MainFormDisplay.MarkerRange);
        PointerView = T_PointerView{};
        for (T_READOUT_CURSOR& c : ReadoutCursors) c = T_READOUT_CURSOR{};
        PointerView.CursorToggle = 0;
        // A full waterfall of lines one second apart, drawn as the main timer draws them.
        for (int i = 0; i < 2 * WaterfallStates[0].Lines; ++i) AddLine();
        // Whatever repaint of the whole waterfall was pending is done before the test marks. A
        // repaint draws as many lines per tick as 100 ms allow, so on a busy machine it takes
        // more ticks than on an idle one; the frame is placed again only once it is done.
        Tick(50);
        TickUntilRepainted();
        ASSERT_EQ(DisplayUpdateRequests[SPECDISP_REQ_RESTART_WATERFALL], 0);
        ASSERT_LT(WaterfallStates[0].NewStripIndex, 0) << "the waterfall's repaint did not finish";
    }
    void TearDown() override
    {
        if (popup_ != nullptr) popup_->hide();
        ANALYSER_Get(0).SetPaused(false);
        if (window_ != nullptr) window_->Timer1->start();
        if (window_ != nullptr) CloseWindow();
        TelvoroWindow::TearDown();
    }
    // One line's spectrum into the buffer, as the analysis appends it.
    void Append()
    {
        app_test::AppendPatternLine(time_);
        time_ += 1.0;
    }
    void AddLine()
    {
        Append();
        UpdateWaterfallFromBuffer(window_->Core(), 1);
    }
    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(at), waterfall_->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(waterfall_, &event);
    }
    void Tick(int n)
    {
        for (int i = 0; i < n; ++i) window_->Timer1Timer();
    }
    // Ticks until no repaint of the whole waterfall is asked for or under way (at most 5000).
    void TickUntilRepainted()
    {
        for (int i = 0; i < 5000; ++i) {
            if (DisplayUpdateRequests[SPECDISP_REQ_RESTART_WATERFALL] == 0 && WaterfallStates[0].NewStripIndex < 0) return;
            Tick(1);
        }
    }
    QWidget* waterfall_ = nullptr;
    QFrame* shape_ = nullptr;
    QMenu* popup_ = nullptr;
    double time_ = 1.7e9;
};

TEST_F(WaterfallMarker, TheFrameStaysAfterTheButtonIsReleased)
{
    const QPoint from{100, 40}, to{180, 90};
    Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(shape_->isVisible());
    Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(WaitFor([&] { return popup_->isVisible(); }, 5000));
    EXPECT_TRUE(shape_->isVisible());
    const QRect marked = shape_->geometry();
    const QPoint corner = waterfall_->mapTo(shape_->parentWidget(), from);
    EXPECT_NEAR(marked.left(), corner.x(), 2);
    EXPECT_NEAR(marked.top(), corner.y(), 2);
    EXPECT_NEAR(marked.width(), to.x() - from.x(), 2);

    // The main timer goes on with no new line: the frame stays where it was marked.
    Tick(50);
    EXPECT_TRUE(shape_->isVisible());
    EXPECT_EQ(MainFormDisplay.MarkerRange.Active, 1);
    EXPECT_NEAR(shape_->geometry().left(), marked.left(), 2);
    EXPECT_NEAR(shape_->geometry().top(), marked.top(), 2);
    EXPECT_NEAR(shape_->geometry().height(), marked.height(), 2);
}

TEST_F(WaterfallMarker, TheFrameMovesWithTheMarkedLinesAsNewLinesArrive)
{
    const QPoint from{100, 40}, to{180, 90};
    Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(WaitFor([&] { return popup_->isVisible(); }, 5000));
    const QRect marked = shape_->geometry();
    for (int i = 0; i < 5; ++i) {
        AddLine();
        Tick(2);
    }
    // The marked lines moved down one line width per new line: the frame moves with them.
    Tick(20);
    TickUntilRepainted();
    Tick(1);
    EXPECT_TRUE(shape_->isVisible());
    EXPECT_EQ(MainFormDisplay.MarkerRange.Active, 1);
    EXPECT_NEAR(shape_->geometry().width(), marked.width(), 2);
    EXPECT_NEAR(shape_->geometry().height(), marked.height(), 2);
    EXPECT_NEAR(shape_->geometry().left(), marked.left(), 2);
    EXPECT_NEAR(shape_->geometry().top(), marked.top() + 5 * UConfig.Display[0].WaterLineWidth, 2);
}

// A plain left click into the waterfall shows the logged event near the clicked line (within
// eight scroll intervals) in the event-log dialog, and leaves the view where it is; a click far
// from any event shows nothing.
TEST_F(WaterfallMarker, APlainClickShowsANearLoggedEvent)
{
    const double interval = UConfig.Display[0].WaterScrollInterval;
    UConfig.Display[0].WaterScrollInterval = 1.0;
    SpecEventLog.Clear();
    int dialogs = 0;
    QString shown;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* memo = qobject_cast<TMemoForm*>(QApplication::activeModalWidget())) {
            ++dialogs;
            shown = memo->Memo1->toPlainText();
            memo->BitBtn2->click();  // Cancel
        }
    });
    answer.start();
    const QPoint near{120, 40}, far{120, 140};
    Send(QEvent::MouseButtonPress, near, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, near, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(dialogs, 0);  // nothing logged yet
    const double clicked = window_->Core().ClickTime;
    ASSERT_GT(clicked, 1.7e9);
    SpecEventLog.AddEvent(clicked + 3.0, 1000.0, 0, "sprite");
    TimeScrollRequest = 0.0;
    Send(QEvent::MouseButtonPress, near, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, near, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(shown, "sprite");
    EXPECT_EQ(TimeScrollRequest, 0.0);  // shown, not brought into view
    Send(QEvent::MouseButtonPress, far, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, far, Qt::LeftButton, Qt::NoButton);
    EXPECT_GT(std::fabs(window_->Core().ClickTime - clicked), 8.0);
    EXPECT_EQ(dialogs, 1);
    answer.stop();
    SpecEventLog.Clear();
    UConfig.Display[0].WaterScrollInterval = interval;
}

}  // namespace

}  // namespace waterfall_marker_window_test
