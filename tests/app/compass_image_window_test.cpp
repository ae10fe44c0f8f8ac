// The "RDF" page of the running main window, offscreen: Img_CDF_Compass's bitmap takes the
// image's size, a plain click on it opens the direction finder's settings for the selected
// section, a drag does not, and the redraw request of the main loop repaints it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSplitter>
#include <QTabWidget>

#include <cmath>

#include "app/compass_image.h"
#include "analysis/direction_finder.h"
#include "app/ui/child_windows.h"
#include "app/window_registry.h"
#include "config/color_df_settings.h"
#include "display/color_direction_finder.h"
#include "display/df_compass.h"
#include "display/display_layout.h"
#include "platform/instance_info.h"
#include "window_test_support.h"

namespace compass_image_window_test {

namespace {

using app_test::TelvoroWindow;
using app_test::WaitFor;

class CompassPage : public TelvoroWindow {
protected:
    void SetUp() override
    {
        TelvoroWindow::SetUp();
        StartWindow();
        tabs_ = window_->findChild<QTabWidget*>("PC_Controls");
        ASSERT_NE(tabs_, nullptr);
        QWidget* page = window_->findChild<QWidget*>("TS_Compass");
        ASSERT_NE(page, nullptr);
        tabs_->setCurrentWidget(page);
        image_ = page->findChild<QWidget*>("Img_CDF_Compass");
        ASSERT_NE(image_, nullptr);
        ASSERT_TRUE(WaitFor([this] { return image_->isVisible() && image_->width() > 20; }));
    }
    void TearDown() override
    {
        if (QWidget* dialog = APPUI_ChildForm(CHILD_CONFIG_DIALOG)) dialog->hide();
        if (window_ != nullptr) CloseWindow();
        TelvoroWindow::TearDown();
    }
    void Send(QEvent::Type type, QPoint at, Qt::MouseButtons held)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), image_->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(image_, &event);
    }
    bool DialogShowsDirectionFinder() const
    {
        QWidget* dialog = APPUI_ChildForm(CHILD_CONFIG_DIALOG);
        if (dialog == nullptr || !dialog->isVisible()) return false;
        auto* pages = dialog->findChild<QTabWidget*>("PC_Config");
        return pages != nullptr && pages->currentWidget()->objectName() == "TS_CDF";
    }

    QTabWidget* tabs_ = nullptr;
    QWidget* image_ = nullptr;
};

TEST_F(CompassPage, BitmapHasTheImagesSize)
{
    EXPECT_EQ(tabs_->tabText(tabs_->indexOf(window_->findChild<QWidget*>("TS_Compass"))), "RDF");
    const T_CompassImage& c = window_->Core().Compass;
    EXPECT_EQ(c.Bitmap.size(), image_->size());
    const QSize before = image_->size();
    // The user widens the control panel by its splitter: the page and its image grow.
    QSplitter* split = window_->findChild<QSplitter*>("HSplit1");
    ASSERT_NE(split, nullptr);
    const QList<int> sizes = split->sizes();
    split->setSizes({sizes[0] + 80, sizes[1] - 80});
    ASSERT_TRUE(WaitFor([&] { return image_->size() != before; }));
    EXPECT_EQ(c.Bitmap.size(), image_->size());
}

TEST_F(CompassPage, ClickOpensDirectionFinderSettingsButDragDoesNot)
{
    window_->Core().SelectedDisplaySection = 1;
    const QPoint centre = image_->rect().center();
    Send(QEvent::MouseButtonPress, centre, Qt::LeftButton);
    Send(QEvent::MouseMove, centre + QPoint(5, 3), Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, centre + QPoint(5, 3), Qt::NoButton);
    EXPECT_FALSE(DialogShowsDirectionFinder());
    EXPECT_EQ(window_->Core().Compass.CompassPressed, 0);

    // Moving without a button held is no drag.
    Send(QEvent::MouseMove, centre, Qt::NoButton);
    Send(QEvent::MouseButtonPress, centre, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, centre, Qt::NoButton);
    EXPECT_TRUE(DialogShowsDirectionFinder());
    EXPECT_EQ(window_->Core().Compass.CompassPressed, 0);
}

// While the program closes, the release leaves everything as it was.
TEST_F(CompassPage, ReleaseWhileClosingDoesNothing)
{
    const QPoint centre = image_->rect().center();
    Send(QEvent::MouseButtonPress, centre, Qt::LeftButton);
    InstanceInfo.Closing = 1;
    Send(QEvent::MouseButtonRelease, centre, Qt::NoButton);
    InstanceInfo.Closing = 0;
    EXPECT_FALSE(DialogShowsDirectionFinder());
    EXPECT_EQ(window_->Core().Compass.CompassPressed, 1);
    Send(QEvent::MouseButtonRelease, centre, Qt::NoButton);
    EXPECT_EQ(window_->Core().Compass.CompassPressed, 0);
}

// The main loop's request to redraw the compass gives the bitmap the image's size anew.
TEST_F(CompassPage, RedrawRequestRedrawsTheCompass)
{
    T_CompassImage& c = window_->Core().Compass;
    c.Bitmap = QImage();
    DisplayUpdateRequests[15] = 1;
    ASSERT_TRUE(WaitFor([&] { return DisplayUpdateRequests[15] == 0; }));
    EXPECT_EQ(c.Bitmap.size(), image_->size());
}

// A null arrow picked in the ring round the disc follows the mouse; releasing it opens nothing.
TEST_F(CompassPage, DraggingANullArrowTurnsItsDirection)
{
    const T_ColorDFConfig saved = ColorDFConfig;
    ColorDFConfig.NullingCardioid = CDF_NULLING_TRIPLE;
    ColorDFConfig.NullDirection[0] = 0.0f;
    ColorDFConfig.NullDirection[1] = 90.0f;
    ColorDFConfig.NullDirection[2] = 200.0f;
    RedrawCompassImage(window_->Core());
    const QImage& bitmap = window_->Core().Compass.Bitmap;
    const double radius = CDF_CompassRadius(bitmap.width(), bitmap.height());
    const QPoint centre((bitmap.width() - 1) / 2, (bitmap.height() - 1) / 2);
    auto ring = [&](double degrees, double r) {
        const double a = degrees * M_PI / 180.0;
        return centre + QPoint(static_cast<int>(std::lround(r * std::sin(a))), static_cast<int>(std::lround(-r * std::cos(a))));
    };
    Send(QEvent::MouseButtonPress, ring(88.0, radius + 4.0), Qt::LeftButton);
    Send(QEvent::MouseMove, ring(88.0, radius + 4.0), Qt::LeftButton);
    Send(QEvent::MouseMove, ring(60.0, radius + 4.0), Qt::LeftButton);
    Send(QEvent::MouseMove, ring(45.0, radius + 4.0), Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, ring(45.0, radius + 4.0), Qt::NoButton);
    EXPECT_NEAR(ColorDFConfig.NullDirection[1], 45.0, 1.5);
    EXPECT_EQ(ColorDFConfig.NullDirection[0], 0.0f);
    EXPECT_EQ(ColorDFConfig.NullDirection[2], 200.0f);
    EXPECT_EQ(CDF_CompassText(), "045\xC2\xB0");
    EXPECT_FALSE(DialogShowsDirectionFinder());
    EXPECT_EQ(CDF_CompassDrag.NullIndex, -1) << "the release ends the drag";
    // The arrow is drawn at its new place, in the second null's green.
    EXPECT_EQ(bitmap.pixel(ring(ColorDFConfig.NullDirection[1], radius + 5.0)), qRgb(0, 0x7F, 0));
    ColorDFConfig = saved;
    CDF_BuildNullingPattern();
}

}  // namespace

}  // namespace compass_image_window_test
