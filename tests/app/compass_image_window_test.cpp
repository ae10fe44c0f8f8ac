// The "RDF" page of the running main window, offscreen: Img_CDF_Compass's bitmap takes the
// image's size, a plain click on it opens the direction finder's settings for the selected
// section, a drag does not, and the redraw request of the main loop repaints it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSplitter>
#include <QTabWidget>

#include "app/compass_image.h"
#include "app/ui/child_windows.h"
#include "app/window_registry.h"
#include "display/display_layout.h"
#include "platform/instance_info.h"
#include "window_test_support.h"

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

}  // namespace
