// A resize of the spectrum panel shows its size in the caption for one second, then the main
// timer puts the normal caption back.
#include "app/form_resize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display_layout.h"
#include "display/main_form_display.h"
#include "main_loop_harness.h"

namespace {

class FormResizing : public app_test::MainWindowHarness {};

TEST_F(FormResizing, TheCaptionShowsThePanelSizeForOneSecond)
{
    StartAndRunUp();
    Ticks(3);
    const std::string normal = form_.Caption;
    std::vector<std::string> captions;
    form_.Hooks.SetCaption = [&](const std::string& text) { captions.push_back(text); };
    form_.ResizePending = 1;
    DisplayUpdateRequests[8] = 0;
    APP_FormResize(form_, 812, 433);
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.back(), "Resizing.. 812 * 433 pixels");
    EXPECT_EQ(form_.ResizePending, 0);
    EXPECT_EQ(GuiBusyCount, 0);
    EXPECT_EQ(MainFormDisplay.PanelWidth, 812);
    EXPECT_EQ(DisplayUpdateRequests[8], 1);
    Ticks(98);
    EXPECT_EQ(captions.back(), "Resizing.. 812 * 433 pixels");
    Ticks(3);
    EXPECT_EQ(captions.back(), normal);
}

TEST_F(FormResizing, NothingHappensWhileTheFormIsBusy)
{
    StartAndRunUp();
    form_.Caption = "Telvoro";
    GuiBusyCount = 1;
    APP_FormResize(form_, 300, 200);
    GuiBusyCount = 0;
    EXPECT_EQ(form_.Caption, "Telvoro");
}

}  // namespace
