// A resize of the spectrum panel shows its size in the caption for one second, then the main
// timer puts the normal caption back.
#include "app/form_resize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/frequency_fields.h"
#include "app/view_commands.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "display/display_arrangement.h"
#include "display/display_layout.h"
#include "display/main_form_display.h"
#include "main_loop_harness.h"

namespace form_resize_test {

namespace {

// Drives the resize handlers on a started window and observes them through a caption hook, the
// display update requests and the form's fields. Resizing sets the temporary caption at once,
// while its removal needs main timer steps, which the tests supply with Ticks. The display
// settings and GuiBusyCount are global, so tests that change them put them back.
class FormResizing : public app_test::MainWindowHarness {};

TEST_F(FormResizing, TheCaptionShowsThePanelSizeForOneSecond)
{
    StartAndRunUp();
    Ticks(3);
    const std::string normal = form_.Caption;
    std::vector<std::string> captions;
    form_.Hooks.SetCaption = [&](const std::string& text) { captions.push_back(text); };
    form_.ResizePending = 1;
    // Cleared first, so that the 1 found after the call must come from the resize.
    DisplayUpdateRequests[8] = 0;
    APP_FormResize(form_, 812, 433);
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.back(), "Resizing.. 812 * 433 pixels");
    EXPECT_EQ(form_.ResizePending, 0);
    EXPECT_EQ(GuiBusyCount, 0);
    EXPECT_EQ(MainFormDisplay.PanelWidth, 812);
    EXPECT_EQ(DisplayUpdateRequests[8], 1);
    // 98 steps still lie within the second; the three that follow make 101 and pass its end.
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

TEST_F(FormResizing, ASectionWithOnePixelPerBinTakesTheRangeTheNewWidthHolds)
{
    StartAndRunUp();
    T_DisplayChannelConfig& s = UConfig.Display[0].Section[0];
    const int32_t saved = s.OnePixelPerBin;
    const double savedMax = s.FreqMax;
    s.OnePixelPerBin = 1;
    s.FreqMin = 100.0;
    std::vector<double> ends;
    for (const int width : {500, 812}) {
        APP_FormResize(form_, width, 433);
        ends.push_back(s.FreqMax);
        // The section's pixels times the bin width, counted from where it starts.
        EXPECT_DOUBLE_EQ(s.FreqMax, GetOnePixelPerBinEndFreq(form_, 0, 100.0));
        EXPECT_EQ(DisplayUpdateRequests[14], 0);  // the frequency fields were rewritten
    }
    EXPECT_GT(ends[1], ends[0]);
    EXPECT_GT(ends[0], 100.0);
    s.OnePixelPerBin = saved;
    s.FreqMax = savedMax;
    s.FreqMin = 0.0;
}

TEST_F(FormResizing, TheSplitterResizesAndFitsTheFieldsTheFreqPageOnlyFits)
{
    StartAndRunUp();
    Ticks(3);
    std::vector<std::string> captions;
    form_.Hooks.SetCaption = [&](const std::string& text) { captions.push_back(text); };
    form_.Ed_VFO.Text = "14 200 000";
    form_.Ed_VFO.Width = 100;
    form_.Ed_VFO.Height = 40;
    TS_FreqResize(form_);
    EXPECT_TRUE(captions.empty());
    // The text has 10 characters, so the width allows 1600 / 110 = 14 in integer arithmetic, well
    // below the height limit of 38.
    EXPECT_EQ(form_.Ed_VFO.FontHeight, 100 * 16 / (10 * 10 + 10));
    form_.Ed_VFO.Width = 300;
    HSplit1Moved(form_, 640, 300);
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.back(), "Resizing.. 640 * 300 pixels");
    // At width 300 the same formula gives 4800 / 110 = 43, more than the field's height of 40 less
    // 2, so the height decides.
    EXPECT_EQ(form_.Ed_VFO.FontHeight, 40 - 2);
}

}  // namespace

}  // namespace form_resize_test
