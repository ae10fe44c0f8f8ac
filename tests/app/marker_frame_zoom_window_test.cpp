// Zooming into a range marked with the mouse on the main window (offscreen) and back out again
// through the remembered ranges, and the replay of a marked range: the player is set up from
// the mark and the replay settings, and without a replay window nothing plays and the mark stays.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <vector>

#include "app/display_mouse.h"
#include "app/marker_frame_zoom.h"
#include "config/analyser_settings.h"
#include "config/recorder_settings.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/main_form_display.h"
#include "display/spectrum_buffer.h"
#include "display/spectrum_history.h"
#include "dsp/spectrum_record.h"
#include "support/alsa_config.h"
#include "support/modal_dialog.h"
#include "util/ui/yes_no_dialog.h"
#include "window_test_support.h"
#include "display/spectrum_player.h"

namespace marker_frame_zoom_window_test {

namespace {

using app_test::WaitFor;

class MarkerFrameZoom : public app_test::TelvoroWindow {
protected:
    void SetUp() override
    {
        TelvoroWindow::SetUp();
        StartWindow();
        SetUpDisplay();
    }
    void SetUpDisplay()
    {
        // The test drives the display itself: no main-loop tick changes what it shows.
        window_->Timer1->stop();
        window_->Core().SelectedDisplaySection = 0;
        T_DisplayChannelConfig& s = Section();
        s.OnePixelPerBin = 0;
        s.FreqMin = 0.0;
        s.FreqMax = 5000.0;
        s.AmplMin = -100.0;
        s.AmplMax = 0.0;
        savedOffset_ = UConfig.Display[0].FreqOffset;
        savedSpeed_ = UConfig.PlayerSpeed;
        ResetZoomHistory(window_->Core());
    }
    void TearDown() override
    {
        UConfig.Display[0].FreqOffset = savedOffset_;
        UConfig.PlayerSpeed = savedSpeed_;
        // Hidden as the user would: the cursor box goes back to the readout cursors.
        if (window_ != nullptr) ShowMarkerFrame(&MainFormDisplay, &MainFormDisplay.MarkerRange, 2);
        if (window_ != nullptr) window_->Timer1->start();
        if (window_ != nullptr) CloseWindow();
        TelvoroWindow::TearDown();
    }
    static T_DisplayChannelConfig& Section() { return UConfig.Display[0].Section[0]; }
    QWidget* Widget(const char* name) const { return window_->findChild<QWidget*>(name); }
    void Send(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    // A drag with the left button that marks a range; the marker-frame popup opens at its end.
    void Mark(QWidget* target, QPoint from, QPoint to)
    {
        Send(target, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        Send(target, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        Send(target, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Send(target, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        auto* popup = window_->findChild<QMenu*>("Popup_MarkerFrame");
        ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }, 5000));
        popup->hide();
        ASSERT_EQ(MainFormDisplay.MarkerRange.Active, 1);
    }
    void Choose(const char* item) { window_->findChild<QAction*>(item)->trigger(); }
    struct Range {
        double f1, f2, a1, a2;
    };
    static Range Shown()
    {
        const T_DisplayChannelConfig& s = Section();
        return {s.FreqMin, s.FreqMax, s.AmplMin, s.AmplMax};
    }
    static void ExpectShown(const Range& r)
    {
        EXPECT_NEAR(Section().FreqMin, r.f1, 1e-6);
        EXPECT_NEAR(Section().FreqMax, r.f2, 1e-6);
        EXPECT_NEAR(Section().AmplMin, r.a1, 1e-6);
        EXPECT_NEAR(Section().AmplMax, r.a2, 1e-6);
    }

    double savedOffset_ = 0.0;
    double savedSpeed_ = 0.0;
};

// On the graph the marked levels become the amplitude range as well; the marked frequencies
// lose the display offset.
TEST_F(MarkerFrameZoom, TheGraphZoomsFrequencyAndLevelsTheWaterfallFrequencyOnly)
{
    UConfig.Display[0].FreqOffset = 1000.0;
    QWidget* graph = Widget("Img_SpectrumPlot");
    ASSERT_GT(graph->width(), 300);
    Mark(graph, {300, 30}, {120, 80});  // dragged right to left
    const T_MARKER_RANGE m = MainFormDisplay.MarkerRange;
    ASSERT_EQ(m.Kind, 1);
    Choose("PM_MarkerFrame_ZoomIn");
    EXPECT_EQ(MainFormDisplay.MarkerRange.Active, 0);  // the zoom hides the frame
    EXPECT_NEAR(Section().FreqMin, std::min(m.Freq1, m.Freq2) - 1000.0, 1e-6);
    EXPECT_NEAR(Section().FreqMax, std::max(m.Freq1, m.Freq2) - 1000.0, 1e-6);
    EXPECT_NEAR(Section().AmplMin, std::min(m.Ampl1, m.Ampl2), 1e-6);
    EXPECT_NEAR(Section().AmplMax, std::max(m.Ampl1, m.Ampl2), 1e-6);
    EXPECT_EQ(window_->Core().ZoomHistoryCount, 1);

    Section().FreqMin = 0.0;
    Section().FreqMax = 5000.0;
    const Range before = Shown();
    // The range a drag on the waterfall leaves (the waterfall reads its points back from the
    // spectrum buffer, which this test leaves empty).
    T_MARKER_RANGE& w = MainFormDisplay.MarkerRange;
    w.Active = 0;
    w.Kind = 3;
    w.Section = 0;
    w.Freq1 = 2500.0;
    w.Freq2 = 2000.0;
    w.Ampl1 = -20.0;
    w.Ampl2 = -10.0;
    w.Active = 1;
    Choose("PM_MarkerFrame_ZoomIn");
    EXPECT_NEAR(Section().FreqMin, 1000.0, 1e-6);
    EXPECT_NEAR(Section().FreqMax, 1500.0, 1e-6);
    EXPECT_NEAR(Section().AmplMin, before.a1, 1e-6);
    EXPECT_NEAR(Section().AmplMax, before.a2, 1e-6);

    // A frame on the frequency scale does not zoom, nor is anything remembered.
    const int remembered = window_->Core().ZoomHistoryCount;
    MainFormDisplay.MarkerRange.Kind = 2;
    MainFormDisplay.MarkerRange.Freq1 = 3000.0;
    MainFormDisplay.MarkerRange.Freq2 = 4000.0;
    Choose("PM_MarkerFrame_ZoomIn");
    EXPECT_NEAR(Section().FreqMin, 1000.0, 1e-6);
    EXPECT_EQ(window_->Core().ZoomHistoryCount, remembered);

    // "close this menu" leaves the mark, "hide" removes it.
    MainFormDisplay.MarkerRange.Active = 1;
    Choose("PM_MarkerFrame_ClosePopup");
    EXPECT_EQ(MainFormDisplay.MarkerRange.Active, 1);
    Choose("PM_MarkerFrame_Hide");
    EXPECT_EQ(MainFormDisplay.MarkerRange.Active, 0);
}

// With live input the waterfall fills from the spectrum buffer, and a drag on it marks a range
// that zooms the frequency range only.
class MarkerFrameZoomLive : public MarkerFrameZoom {
protected:
    void SetUp() override
    {
        app_test::TelvoroWindow::SetUp();
        StartWindow();
        // A few lines of the waterfall are enough: the drag stays in its newest lines.
        ASSERT_TRUE(WaitFor([] { return MainSpectrumBuffer != nullptr && MainSpectrumBuffer->GetCount() > 8; }, 60000));
        MarkerFrameZoom::SetUpDisplay();
    }
    // "default" opens a sound card of the tests' own that keeps real time.
    test_support::ScopedAlsaConfig alsa_{test_support::AlsaTestPluginPcm("!default")};
};

TEST_F(MarkerFrameZoomLive, ADragOnTheWaterfallZoomsTheFrequencyRangeOnly)
{
    UConfig.Display[0].FreqOffset = 1000.0;
    const Range before = Shown();
    QWidget* waterfall = Widget("Img_Waterfall");
    ASSERT_GT(waterfall->width(), 300);
    Mark(waterfall, {300, 1}, {120, 3});
    const T_MARKER_RANGE m = MainFormDisplay.MarkerRange;
    ASSERT_EQ(m.Kind, 3);
    Choose("PM_MarkerFrame_ZoomIn");
    EXPECT_EQ(MainFormDisplay.MarkerRange.Active, 0);
    EXPECT_NEAR(Section().FreqMin, std::min(m.Freq1, m.Freq2) - 1000.0, 1e-6);
    EXPECT_NEAR(Section().FreqMax, std::max(m.Freq1, m.Freq2) - 1000.0, 1e-6);
    EXPECT_NEAR(Section().AmplMin, before.a1, 1e-6);
    EXPECT_NEAR(Section().AmplMax, before.a2, 1e-6);
    EXPECT_EQ(window_->Core().ZoomHistoryCount, 1);
}

// Three zooms, then the spectrum popup's "Zoom out" three times: back through the ranges left,
// newest first; a fourth widens the range shown.
TEST_F(MarkerFrameZoom, ZoomingOutStepsBackThroughTheRemeberedRangesNewestFirst)
{
    UConfig.Display[0].FreqOffset = 0.0;
    QWidget* graph = Widget("Img_SpectrumPlot");
    const QPoint drags[3][2] = {{{100, 20}, {400, 90}}, {{150, 30}, {350, 70}}, {{200, 40}, {300, 60}}};
    std::vector<Range> left;
    for (const auto& d : drags) {
        left.push_back(Shown());
        Mark(graph, d[0], d[1]);
        Choose("PM_MarkerFrame_ZoomIn");
    }
    ASSERT_EQ(window_->Core().ZoomHistoryCount, 3);
    const Range innermost = Shown();
    EXPECT_LT(innermost.f2 - innermost.f1, left[2].f2 - left[2].f1);
    for (int i = 2; i >= 0; --i) {
        SCOPED_TRACE(i);
        Choose("MI_SPC_ZoomOut");
        ExpectShown(left[static_cast<size_t>(i)]);
        EXPECT_EQ(window_->Core().ZoomHistoryCount, i);
    }
    Section().FreqMin = 1000.0;
    Section().FreqMax = 2000.0;
    Section().AmplMin = -60.0;
    Section().AmplMax = -40.0;
    Choose("MI_SPC_ZoomOut");
    EXPECT_NEAR(Section().FreqMin, 0.0, 1e-6);  // 1000 - 1000
    EXPECT_NEAR(Section().FreqMax, 3000.0, 1e-6);
    EXPECT_NEAR(Section().AmplMin, -100.0, 1e-6);
    EXPECT_NEAR(Section().AmplMax, 0.0, 1e-6);
}

// A fifth zoom still zooms; the range it leaves is not remembered.
TEST_F(MarkerFrameZoom, AFifthZoomIsNotRemembered)
{
    T_MainWindow& form = window_->Core();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        T_MARKER_RANGE& m = MainFormDisplay.MarkerRange;
        m.Kind = 3;
        m.Section = 0;
        m.Freq1 = 1000.0 + 100.0 * i;
        m.Freq2 = 4000.0 - 100.0 * i;
        m.Active = 1;
        PM_MarkerFrame_ZoomInClick(form);
        EXPECT_NEAR(Section().FreqMin, 1000.0 + 100.0 * i, 1e-6);
        EXPECT_EQ(form.ZoomHistoryCount, std::min(i + 1, 4));
    }
    EXPECT_NEAR(form.ZoomHistory[3].FreqMin, 1200.0, 1e-6);  // left by the fourth zoom
    ResetZoomHistory(form);
    EXPECT_EQ(form.ZoomHistoryCount, 0);
    EXPECT_NEAR(form.ZoomHistory[0].FreqMin, Section().FreqMin, 1e-6);
    EXPECT_NEAR(form.ZoomHistory[0].FreqMax, Section().FreqMax, 1e-6);
}

// The replay sets the player up from the mark (display offset included) and the settings; a
// speed of 0 becomes 1. Settings that do not suit the replay make it ask first; declined, no
// replay window opens, nothing plays and the range stays marked.
TEST_F(MarkerFrameZoom, ReplayTakesTheMarkedRangeAndDeclinedLeavesItMarked)
{
    UConfig.Display[0].FreqOffset = 7000.0;
    const int32_t scroll = UConfig.Display[0].AutoScrollSpeed;
    UConfig.Display[0].AutoScrollSpeed = 0;  // a waterfall that does not scroll cannot replay
    bool asked = false;
    test_support::WhenModal<TYesNoForm>([&asked](TYesNoForm* f) {
        asked = true;
        QTest::mouseClick(f->BtnNo, Qt::LeftButton);
    });
    QWidget* graph = Widget("Img_SpectrumPlot");
    Mark(graph, {120, 30}, {300, 80});
    T_MARKER_RANGE& m = MainFormDisplay.MarkerRange;
    m.Time1 = 1.7e9;
    m.Time2 = 1.7e9 + 12.5;
    UConfig.PlayerSpeed = 0.0;
    const int32_t options = UConfig.PlayerOptions;
    UConfig.PlayerOptions = CFG_PLAYER_SHIFT_TO_FOUT;
    Choose("PM_MarkerFrame_Replay");
    UConfig.PlayerOptions = options;
    UConfig.Display[0].AutoScrollSpeed = scroll;

    EXPECT_TRUE(asked);

    EXPECT_EQ(UConfig.PlayerSpeed, 1.0);
    EXPECT_EQ(SpectrumPlayer.GetSpeed(), 1.0);
    EXPECT_EQ(UConfig.FinMin, m.Freq1);
    EXPECT_EQ(UConfig.FinMax, m.Freq2);
    EXPECT_GT(UConfig.FinMin, 7000.0);
    EXPECT_EQ(SpectrumPlayer.GetInputFreqMin(), std::min(m.Freq1, m.Freq2));
    EXPECT_EQ(SpectrumPlayer.GetInputFreqMax(), std::max(m.Freq1, m.Freq2));
    EXPECT_EQ(SpectrumPlayer.GetStartTime(), 1.7e9);
    EXPECT_EQ(SpectrumPlayer.GetEndTime(), 1.7e9 + 12.5);
    EXPECT_EQ(SpectrumPlayer.GetFreqLimit(), false);
    EXPECT_EQ(SpectrumPlayer.GetFreqShift(), true);
    EXPECT_EQ(SpectrumPlayer.GetEndMode(), UConfig.LoopMode);
    EXPECT_EQ(SpectrumPlayer.GetSpectrumLength(), UConfig.Analyser[0].Channel[0].NrOfSamples);
    EXPECT_EQ(SpectrumPlayer.GetState(), 0);  // nothing plays
    EXPECT_EQ(m.Active, 1);
    EXPECT_EQ(window_->Core().ReplayMarkerRange.Active, 0);
}

}  // namespace

}  // namespace marker_frame_zoom_window_test
