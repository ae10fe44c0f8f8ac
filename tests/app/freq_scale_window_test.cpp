// The frequency scale and the VFO field of the running main window under the offscreen
// platform, driven by Qt's mouse, wheel and key events as a user's would be. A double click on a
// frequency marker's glyph shows that marker on the settings' markers page.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>

#include "app/ui/child_windows.h"
#include "config/freq_marker_settings.h"
#include "config/ui/config_dialog.h"
#include "config/user_config.h"
#include "display/frequency_scale_mapping.h"
#include "display/main_form_display.h"
#include "window_test_support.h"

namespace freq_scale_window_test {

namespace {

using app_test::TelvoroWindow;
using app_test::WaitFor;

// The fixture runs the real main window and finds its scale widget by object name. The tests work
// out their expected values from the pixel start and width of section 0 that SetUp measured, so a
// change of layout moves the pointer positions and the expectations together.
class FreqScaleWindow : public TelvoroWindow {
protected:
    void SetUp() override
    {
        // StartWindow has to come before findChild, which searches the widgets of a window that
        // exists. A fatal assertion in here skips the test body, but TearDown still runs.
        TelvoroWindow::SetUp();
        StartWindow();
        scale_ = window_->findChild<QWidget*>("Img_FreqScale1");
        ASSERT_NE(scale_, nullptr);
        // The running window keeps its settings but for the scale's.
        T_DisplayConfig& d = UConfig.Display[0];
        // Orientation, mirroring, logarithmic scaling and offset are neutralised because the tests
        // convert pixels to Hz with a plain linear formula along x.
        d.SpectrumOrient = 0;
        d.SpectrumMirror = 0;
        d.LogFreqScale = 0;
        d.FreqOffset = 0.0;
        UConfig.UseMousewheelToZoomOrScroll = 1;
        UConfig.PlainFreqInputFields = 0;
        UConfig.FreqInputFieldsNumDecimalPlaces = 0;
        SetRange(0.0, 4000.0);
        // Layout and painting need the event loop, so the section's pixels are read only once the
        // scale has an image and a usable width.
        ASSERT_TRUE(WaitFor([this] { return !window_->Core().FreqScaleImage.isNull() && scale_->width() > 100; }));
        SPECDISP_FreqScaleSectionPixels(&MainFormDisplay, 0, &start_, &size_);
        ASSERT_GT(size_, 100);
    }
    // Closed as the user closes it: the shut-down stops what the window started.
    void TearDown() override
    {
        // The window can be missing after a failed start, or be closed already, and is then not
        // closed a second time.
        if (window_ != nullptr && window_->Core().FormClosed == 0) CloseWindow();
        TelvoroWindow::TearDown();
    }
    // Writes the limits straight into the settings, without calling the window. Min and Max read
    // the same two fields, so they show whatever the window's handlers wrote there last.
    static void SetRange(double lo, double hi)
    {
        UConfig.Display[0].Section[0].FreqMin = lo;
        UConfig.Display[0].Section[0].FreqMax = hi;
    }
    static double Min() { return UConfig.Display[0].Section[0].FreqMin; }
    static double Max() { return UConfig.Display[0].Section[0].FreqMax; }
    // A wheel event as the main window receives it, with the pointer over pixel x of the scale.
    void Wheel(int x, int delta)
    {
        // The event carries two positions, one relative to the main window and one global. Both
        // are derived from the same point on the scale, because the event is sent to the main
        // window and not to the scale. A delta of 120 is one notch of an ordinary wheel.
        const QPointF global = scale_->mapToGlobal(QPointF(x, scale_->height() / 2));
        QWheelEvent event(window_->mapFromGlobal(global), global, QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window_.get(), &event);
    }

    QWidget* scale_ = nullptr;
    int32_t start_ = 0, size_ = 0;
};

TEST_F(FreqScaleWindow, AClickOpensThePopupForTheFrequencyUnderThePointer)
{
    const int x = start_ + size_ / 3;
    QTest::mouseClick(scale_, Qt::LeftButton, Qt::NoModifier, QPoint(x, scale_->height() / 2));
    // Linear inverse of the scale: with a section 900 pixels wide, the pointer is 300 pixels in,
    // and 300 * 4000 / 900 gives 1333.3 Hz.
    const double expected = (x - start_) * (Max() - Min()) / size_ + Min();
    EXPECT_NEAR(window_->Core().ClickFreq, expected, 1e-6);
    QMenu* popup = window_->findChild<QMenu*>("Popup_FreqScale");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    const QAction* zoom = window_->findChild<QAction*>("Pop_ZoomIn");
    ASSERT_NE(zoom, nullptr);
    EXPECT_TRUE(zoom->text().startsWith("Zoom in on ")) << zoom->text().toStdString();
    popup->hide();
}

TEST_F(FreqScaleWindow, AWheelNotchZoomsAroundThePointerAndBack)
{
    // A quarter of the way in is about 1000 Hz. One notch shrinks the distance to either limit to
    // 95 %, giving about 50 to 3850 Hz. The pointer is still a quarter of the way along that span,
    // so the opposite notch at the same x restores 0 to 4000 Hz.
    const int x = start_ + size_ / 4;
    const double f = (x - start_) * 4000.0 / size_;
    Wheel(x, 120);
    EXPECT_NEAR(Min(), f - 0.95 * f, 1e-6);
    EXPECT_NEAR(Max(), f + 0.95 * (4000.0 - f), 1e-6);
    Wheel(x, -120);
    EXPECT_NEAR(Min(), 0.0, 1e-6);
    EXPECT_NEAR(Max(), 4000.0, 1e-6);
}

TEST_F(FreqScaleWindow, APanMovesTheRangeByTheDraggedShareOfTheSpan)
{
    SetRange(1000.0, 3000.0);
    const int y = scale_->height() / 2;
    const int x = start_ + size_ / 2, d = 25;
    QTest::mousePress(scale_, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    QTest::mouseMove(scale_, QPoint(x + d, y));
    QTest::mouseRelease(scale_, Qt::LeftButton, Qt::NoModifier, QPoint(x + d, y));
    // Dragging to the right brings lower frequencies into view. With 500 pixels for the 2000 Hz
    // span, 25 pixels are 100 Hz, and the range becomes 900 to 2900 Hz.
    const double df = d * 2000.0 / size_;
    EXPECT_NEAR(Min(), 1000.0 - df, 1e-6);
    EXPECT_NEAR(Max(), 3000.0 - df, 1e-6);
    // The release ends a drag here, so it must not open the popup that a plain click opens.
    EXPECT_FALSE(window_->findChild<QMenu*>("Popup_FreqScale")->isVisible());
}

TEST_F(FreqScaleWindow, UpStepsTheVfoDigitAtTheCaretAndReturnApplies)
{
    QLineEdit* vfo = window_->findChild<QLineEdit*>("Ed_VFO");
    ASSERT_NE(vfo, nullptr);
    // The stored VFO and the shown text start out equal, so the step of 100 Hz can be checked in
    // both.
    UConfig.NcoFreqHz = 14200000.0;
    vfo->setText("14 200 000");
    vfo->setCursorPosition(7);  // before the hundreds digit
    vfo->setFocus();
    QTest::keyClick(vfo, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 14200100.0);
    EXPECT_EQ(vfo->text().toStdString(), "14 200 100");
    EXPECT_EQ(vfo->cursorPosition(), 7);
    vfo->setText("7.05M");
    QTest::keyClick(vfo, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 7050000.0);
}

TEST_F(FreqScaleWindow, ADoubleClickOnAMarkersGlyphShowsItOnTheMarkersPage)
{
    // The markers belong to the global settings, so they are copied first and put back at the end.
    const T_FreqMarkersConfig saved = UConfig.FreqMarkers;
    T_FreqMarker& marker = UConfig.FreqMarkers.Marker[2];
    std::snprintf(marker.Name, sizeof marker.Name, "%s", "beacon");
    std::snprintf(marker.Type, sizeof marker.Type, "%s", "s");
    marker.GetFunc[0] = '\0';
    UConfig.FreqMarkers.Hidden = 0;
    // 1500 Hz lies inside the 0 to 4000 Hz range from SetUp, so the marker has a place on the
    // scale.
    FreqMarkerState[2].CurrValue = 1500.0;
    DisplayUpdateRequests[10] = 1;
    QWidget* glyph = nullptr;
    // Each poll asks for another repaint and looks the glyph up afresh, as it may not exist or be
    // visible yet.
    ASSERT_TRUE(WaitFor([&] {
        scale_->update();
        glyph = window_->findChild<QWidget*>("Img_FreqMarker2");
        return glyph != nullptr && glyph->isVisible();
    }, 20000));
    QTest::mouseDClick(glyph, Qt::LeftButton, {}, QPoint(4, 4));
    auto* dialog = qobject_cast<TConfigDlg*>(APPUI_ChildForm(CHILD_CONFIG_DIALOG));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QTabWidget*>("PC_Config")->currentWidget()->objectName(), "TS_Markers");
    EXPECT_EQ(dialog->SelectedMarker(), 2);
    // The table's row is one more than the marker's index, so marker 2 is on row 3.
    EXPECT_EQ(dialog->findChild<QTableWidget*>("Sg_Markers")->currentRow(), 3);
    dialog->hide();
    UConfig.FreqMarkers = saved;
}

}  // namespace

}  // namespace freq_scale_window_test
