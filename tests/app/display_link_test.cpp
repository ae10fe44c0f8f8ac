// The display's record of the main window (MainFormDisplay) never outlives the window whose
// bitmaps it points at: a painter that runs after the window went must find no link.
#include <gtest/gtest.h>

#include "app/main_window.h"
#include "display/main_form_display.h"

namespace display_link_test {

namespace {

class DisplayLink : public ::testing::Test {
protected:
    void SetUp() override { saved_ = MainFormDisplay; }
    void TearDown() override { MainFormDisplay = saved_; }
    T_MainFormDisplay saved_{};
};

void ExpectNoLinks()
{
    EXPECT_EQ(MainFormDisplay.WaterfallBitmaps[0], nullptr);
    EXPECT_EQ(MainFormDisplay.WaterfallBitmaps[1], nullptr);
    EXPECT_EQ(MainFormDisplay.WaterfallImage, nullptr);
    EXPECT_EQ(MainFormDisplay.FreqScaleImage, nullptr);
    EXPECT_EQ(MainFormDisplay.SpectrumPlotImage, nullptr);
}

TEST_F(DisplayLink, AWindowThatGoesTakesItsLinksWithIt)
{
    {
        T_MainWindow form;
        APP_LinkDisplay(form);
        ASSERT_EQ(MainFormDisplay.FreqScaleImage, &form.FreqScaleImage);
    }
    ExpectNoLinks();
}

// A second window linked the waterfall only: the first one's going still clears what points
// into it, and leaves the second window's link alone.
TEST_F(DisplayLink, EachLinkIntoTheGoingWindowIsClearedOnItsOwn)
{
    T_MainWindow second;
    {
        T_MainWindow first;
        APP_LinkDisplay(first);
        MainFormDisplay.WaterfallImage = &second.WaterfallImage;
    }
    EXPECT_EQ(MainFormDisplay.WaterfallImage, &second.WaterfallImage);
    MainFormDisplay.WaterfallImage = nullptr;
    ExpectNoLinks();
}

}  // namespace

}  // namespace display_link_test
