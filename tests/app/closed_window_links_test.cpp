// A main window that goes away takes its images out of the program-wide views that drew into
// them, so that nothing later reads a destroyed image.
#include <gtest/gtest.h>

#include <memory>

#include "app/app_test_support.h"
#include "app/main_window.h"
#include "display/spectrum_history.h"
#include "display/spectrum_buffer_preview.h"

namespace closed_window_links_test {

namespace {

class ClosedWindowLinks : public app_test::AppTest {};

TEST_F(ClosedWindowLinks, TheSpectrumBufferPreviewLetsGoOfAClosedWindowsTimescale)
{
    auto form = std::make_unique<T_MainWindow>();
    form->TimescaleImage = QImage(120, 16, QImage::Format_RGB32);
    SpectrumBufferPreview.Init(&SpectrumBuffer, &form->TimescaleImage, 10);
    ASSERT_TRUE(SpectrumBufferPreview.IsReady());
    form.reset();
    EXPECT_FALSE(SpectrumBufferPreview.IsReady());
    SpectrumBufferPreview.SetImage();  // nothing to draw into: nothing happens

    // A preview attached to another image keeps it when some other window goes.
    QImage other(80, 16, QImage::Format_RGB32);
    ASSERT_TRUE(SpectrumBufferPreview.Init(&SpectrumBuffer, &other, 10));
    { T_MainWindow passing; }
    EXPECT_TRUE(SpectrumBufferPreview.IsReady());
    SpectrumBufferPreview.Init(nullptr);
}

}  // namespace

}  // namespace closed_window_links_test
