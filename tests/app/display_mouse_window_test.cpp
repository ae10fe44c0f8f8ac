// The mouse on the main window's spectrum graph, offscreen: a drag marks a range only beyond
// 10 pixels and then offers it in the marker-frame popup; clicks set the readout cursors,
// alternating 2 and 1, and Shift always sets cursor 1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <cstdio>
#include <string>

#include "app/display_mouse.h"
#include "app/main_loop.h"
#include "app/readout_cursors.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/main_form_display.h"
#include "dsp/spectrum_record.h"
#include "support/gui_application.h"
#include "window_test_support.h"

namespace display_mouse_window_test {

namespace {

using app_test::TelvoroWindow;
using app_test::WaitFor;

class DisplayMouse : public TelvoroWindow {
protected:
    void SetUp() override
    {
        TelvoroWindow::SetUp();
        StartWindow();
        // The test drives the graph itself: no main-loop tick replaces its spectrum.
        window_->Timer1->stop();
        graph_ = window_->findChild<QWidget*>("Img_SpectrumPlot");
        ASSERT_NE(graph_, nullptr);
        ASSERT_GT(graph_->width(), 300);
        const T_DisplayChannelConfig& s = UConfig.Display[0].Section[0];
        const double binWidth = 5.0;
        const int bins = static_cast<int>(s.FreqMax / binWidth) + 2;
        spectrum_ = NewSpectrum(SPECTRUM_TYPE_REAL, 0, bins);
        spectrum_->dblBinWidth_Hz = binWidth;
        spectrum_->dblFreqOffset_Hz = 0.0;
        spectrum_->dblUnixTime = 1.7e9;
        float* values = SpectrumFloats(spectrum_);
        for (int i = 0; i < bins; ++i) values[i] = 1.0f + static_cast<float>(i % 7);
        savedGraph_[0] = GraphSpectra[0];
        savedGraph_[1] = GraphSpectra[1];
        GraphSpectra[0] = &spectrum_;
        GraphSpectra[1] = &spectrum_;
        // A range marked by an earlier test stays active (a click does not end it): start without.
        SPECDISP_InitMarkerRange(&MainFormDisplay.MarkerRange);
        PointerView = T_PointerView{};
        for (T_READOUT_CURSOR& c : ReadoutCursors) c = T_READOUT_CURSOR{};
        // A frame another test marked would hold the cursor box in its "Marker Range" mode.
        ShowMarkerFrame(&MainFormDisplay, &MainFormDisplay.MarkerRange, 2);
        PointerView.CursorToggle = 0;
        // Earlier tests may leave a marked range or a move counted at a tick this test reaches.
        ShowMarkerFrame(&MainFormDisplay, &MainFormDisplay.MarkerRange, 2);
        PointerView.LastMoveTick = -1;
        UConfig.ReadCursorOpts &= ~CFG_CURSOR_FOLLOWS_MOUSE;
        UConfig.PeakDetCursor = 0;
    }
    void TearDown() override
    {
        GraphSpectra[0] = savedGraph_[0];
        GraphSpectra[1] = savedGraph_[1];
        if (window_ != nullptr) window_->Timer1->start();
        if (window_ != nullptr) CloseWindow();
        DeleteSpectrum(&spectrum_);
        TelvoroWindow::TearDown();
    }
    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, QPointF(at), graph_->mapToGlobal(QPointF(at)), button, held, modifiers);
        QApplication::sendEvent(graph_, &event);
    }
    void Drag(QPoint from, QPoint to)
    {
        Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        Send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    }
    void Click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
        Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    double FreqAt(QPoint at) const
    {
        int section = 0;
        double f = 0.0, a = 0.0;
        SPECDISP_GraphXYToSpectrum(window_->Core().SpectrumPlotImage.width(), window_->Core().SpectrumPlotImage.height(),
                                   at.x(), at.y(), &section, &f, &a);
        return f;
    }
    QWidget* graph_ = nullptr;
    T_SPECTRUM* spectrum_ = nullptr;
    T_SPECTRUM** savedGraph_[2] = {};
};

TEST_F(DisplayMouse, ADragOfTenPixelsMarksNothingElevenShowsTheFrameAndItsPopup)
{
    auto* shape = window_->findChild<QFrame*>("Shp_SpectrumMarkerRect");
    auto* popup = window_->findChild<QMenu*>("Popup_MarkerFrame");
    ASSERT_NE(shape, nullptr);
    ASSERT_NE(popup, nullptr);

    Drag({100, 40}, {106, 44});  // Manhattan distance 10
    EXPECT_FALSE(shape->isVisible());
    Send(QEvent::MouseButtonRelease, {106, 44}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(MainFormDisplay.MarkerRange.Active, 0);

    Drag({100, 40}, {107, 44});  // 11
    EXPECT_TRUE(shape->isVisible());
    EXPECT_EQ(window_->findChild<QWidget*>("Grp_Cursor")->property("title").toString(), "Marker Range");
    Send(QEvent::MouseButtonRelease, {107, 44}, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }, 5000));
    QAction* info = popup->findChild<QAction*>("PM_MarkerFrameInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->text().startsWith("Marked: f=")) << info->text().toStdString();
    EXPECT_TRUE(info->text().contains(" Hz; a=")) << info->text().toStdString();
    EXPECT_LE(MainFormDisplay.MarkerRange.Freq1, MainFormDisplay.MarkerRange.Freq2);
    popup->hide();
    // Once shown, the frame follows every move, however small.
    Drag({200, 40}, {230, 60});
    EXPECT_TRUE(shape->isVisible());
    Send(QEvent::MouseMove, {231, 60}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(PointerView.X2, 231);
    Send(QEvent::MouseButtonRelease, {231, 60}, Qt::LeftButton, Qt::NoButton);
    popup->hide();
}

TEST_F(DisplayMouse, PlainClicksAlternateCursorsTwoAndOneShiftSetsOne)
{
    const QPoint a{120, 50}, b{220, 50}, c{320, 50}, d{280, 50};
    Click(a);
    EXPECT_NEAR(ReadoutCursors[1].Freq, FreqAt(a), 1e-6);
    EXPECT_EQ(ReadoutCursors[0].Freq, 0.0);
    Click(b);
    EXPECT_NEAR(ReadoutCursors[0].Freq, FreqAt(b), 1e-6);
    EXPECT_NEAR(ReadoutCursors[1].Freq, FreqAt(a), 1e-6);
    EXPECT_LT(ReadoutCursors[1].Freq, ReadoutCursors[0].Freq);
    EXPECT_NEAR(window_->Core().ClickFreq, FreqAt(b), 1e-6);

    UConfig.ReadCursorOpts |= CFG_CURSOR_FOLLOWS_MOUSE;
    Click(c, Qt::ShiftModifier);
    EXPECT_NEAR(ReadoutCursors[0].Freq, FreqAt(c), 1e-6);
    EXPECT_NEAR(ReadoutCursors[1].Freq, FreqAt(a), 1e-6);
    EXPECT_EQ(UConfig.ReadCursorOpts & CFG_CURSOR_FOLLOWS_MOUSE, 0);
    // After Shift the toggle starts again with cursor 2.
    Click(d);
    EXPECT_NEAR(ReadoutCursors[1].Freq, FreqAt(d), 1e-6);
    EXPECT_NEAR(ReadoutCursors[0].Freq, FreqAt(c), 1e-6);
    // The reading is in the cursor box, with the amplitude of the plotted bin.
    EXPECT_EQ(window_->findChild<QWidget*>("Grp_Cursor")->property("title").toString(), "Cursor [N]");
    EXPECT_GT(ReadoutCursors[1].Ampl, 0.0);
}

TEST_F(DisplayMouse, MovingShowsTheValuesBesideThePointer)
{
    auto* text = window_->findChild<QLabel*>("MovingCursorText");
    ASSERT_NE(text, nullptr);
    UConfig.ReadCursorOpts &= ~CFG_CURSOR_TEXT_AT_MOUSE;
    ++TimerCallCount;
    Send(QEvent::MouseMove, {150, 30}, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(text->isVisible());
    EXPECT_TRUE(text->text().contains("Hz")) << text->text().toStdString();
    const QPoint at = graph_->mapTo(text->parentWidget(), QPoint(150, 30));
    EXPECT_EQ(text->pos(), at + QPoint(8, 8));
    UConfig.ReadCursorOpts |= CFG_CURSOR_TEXT_AT_MOUSE;
    ++TimerCallCount;
    Send(QEvent::MouseMove, {160, 30}, Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(text->isVisible());
}

// The main loop hides the text beside the pointer once the pointer has left the display
// panel (no event tells the display so when it leaves over another window); while the pointer
// stays on the panel the text stays.
TEST_F(DisplayMouse, TheMovingTextGoesWhenThePointerLeavesTheDisplay)
{
    auto* text = window_->findChild<QLabel*>("MovingCursorText");
    QWidget* panel = window_->findChild<QWidget*>("Grp_Spectra");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(panel, nullptr);
    UConfig.ReadCursorOpts &= ~CFG_CURSOR_TEXT_AT_MOUSE;
    QCursor::setPos(graph_->mapToGlobal(QPoint(150, 30)));
    ++TimerCallCount;
    Send(QEvent::MouseMove, {150, 30}, Qt::NoButton, Qt::NoButton);
    ASSERT_TRUE(text->isVisible());
    HideMovingCursorText(window_->Core());
    EXPECT_TRUE(text->isVisible());
    QCursor::setPos(panel->mapToGlobal(QPoint(panel->width() + 40, panel->height() + 40)));
    HideMovingCursorText(window_->Core());
    EXPECT_FALSE(text->isVisible());
    EXPECT_FALSE(PointerView.MovingTextVisible);
    // Another move over the graph brings it back; the explicit hook hides it wherever the pointer is.
    QCursor::setPos(graph_->mapToGlobal(QPoint(160, 30)));
    ++TimerCallCount;
    Send(QEvent::MouseMove, {160, 30}, Qt::NoButton, Qt::NoButton);
    ASSERT_TRUE(text->isVisible());
    ASSERT_TRUE(window_->Core().Hooks.HideMovingCursorText);
    window_->Core().Hooks.HideMovingCursorText();
    EXPECT_FALSE(text->isVisible());
}

TEST_F(DisplayMouse, DeltaModeShowsDifferencesAndABadExpressionItsError)
{
    UConfig.ReadCursorMode = CFG_CURSOR_DELTA;
    std::snprintf(UConfig.UserCursorExpr1, sizeof UConfig.UserCursorExpr1, "%s", "str(");
    Click({300, 50});  // cursor 2
    Click({100, 50});  // cursor 1, left of cursor 2: a negative difference
    const QString memo = window_->findChild<QPlainTextEdit*>("Mem_Cursor")->toPlainText();
    const QStringList lines = memo.split('\n');
    ASSERT_EQ(lines.size(), 3) << memo.toStdString();
    EXPECT_TRUE(lines[0].startsWith("-")) << memo.toStdString();
    EXPECT_FALSE(lines[2].isEmpty());
    EXPECT_EQ(window_->findChild<QWidget*>("Grp_Cursor")->property("title").toString(), "Cursor [delta]");
    UConfig.UserCursorExpr1[0] = '\0';
    UConfig.ReadCursorMode = CFG_CURSOR_TWO_INDEPENDENT;
}

// The default expression line reads the time of the spectrum under the cursor, before and
// after the mouse has moved over it.
TEST_F(DisplayMouse, TheDefaultExpressionShowsTheCursorSpectrumsTime)
{
    const std::string saved = UConfig.UserCursorExpr1;
    const std::string expression = CFG_CursorTimeExpression(UConfig.Display[0].WaterScrollInterval);
    std::snprintf(UConfig.UserCursorExpr1, sizeof UConfig.UserCursorExpr1, "%s", expression.c_str());
    const QRegularExpression time("^\\d\\d:\\d\\d:\\d\\d(\\.\\d+)?$");
    for (const bool moveFirst : {false, true}) {
        if (moveFirst) {
            ++TimerCallCount;
            Send(QEvent::MouseMove, {150, 30}, Qt::NoButton, Qt::NoButton);
        }
        Click({150, 30});
        const QString memo = window_->findChild<QPlainTextEdit*>("Mem_Cursor")->toPlainText();
        const QStringList lines = memo.split('\n');
        ASSERT_EQ(lines.size(), 3) << memo.toStdString();
        EXPECT_TRUE(time.match(lines[2]).hasMatch()) << expression << ": " << memo.toStdString();
    }
    std::snprintf(UConfig.UserCursorExpr1, sizeof UConfig.UserCursorExpr1, "%s", saved.c_str());
}

}  // namespace

}  // namespace display_mouse_window_test
