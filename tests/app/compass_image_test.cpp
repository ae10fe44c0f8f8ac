// The compass image's core without a window: nothing is drawn before the page was laid out,
// the bitmap follows the size the window gives, and the control panel opens on the compass
// page while the main analyser's first channel finds directions.
#include <gtest/gtest.h>

#include <string>

#include "app/compass_image.h"
#include "config/analyser_settings.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "main_loop_harness.h"

namespace compass_image_test {

namespace {

using app_test::MainWindowHarness;

class CompassCore : public MainWindowHarness {
protected:
    void SetUp() override
    {
        MainWindowHarness::SetUp();
        savedPhase_ = UConfig.Analyser[0].Channel[0].NeedPhaseInfo;
        savedCorrelogram_ = UConfig.Display[0].CorrelogramVisible;
        form_.Hooks.CompassImageChanged = [this] { ++redraws_; };
        form_.Hooks.ShowControlPage = [this](const std::string& page) { pages_ += page + ";"; };
    }
    void TearDown() override
    {
        MainWindowHarness::TearDown();
        UConfig.Analyser[0].Channel[0].NeedPhaseInfo = savedPhase_;
        UConfig.Display[0].CorrelogramVisible = savedCorrelogram_;
    }
    int32_t savedPhase_ = 0;
    int32_t savedCorrelogram_ = 0;
    int redraws_ = 0;
    std::string pages_;
};

TEST_F(CompassCore, BitmapFollowsTheImagesSize)
{
    RedrawCompassImage(form_);
    EXPECT_TRUE(form_.Compass.Bitmap.isNull());
    EXPECT_EQ(redraws_, 0);
    for (const QSize size : {QSize(120, 90), QSize(64, 200), QSize(64, 200)}) {
        form_.Compass.Width = size.width();
        form_.Compass.Height = size.height();
        RedrawCompassImage(form_);
        EXPECT_EQ(form_.Compass.Bitmap.size(), size);
    }
    EXPECT_EQ(redraws_, 3);
}

TEST_F(CompassCore, StartPageFollowsTheDirectionFinderMode)
{
    const struct {
        int32_t phase;
        int32_t correlogram;
        const char* page;
    } rows[] = {
        {CFG_OUTPUT_DIRECTION_FINDER, 0, "TS_Compass;"},
        {CFG_OUTPUT_AMPLITUDE, 0, "TS_Freq;"},
        {CFG_OUTPUT_DIRECTION_FINDER, 1, "TS_Freq;"},  // the correlogram needs complex spectra
    };
    for (const auto& row : rows) {
        pages_.clear();
        UConfig.Analyser[0].Channel[0].NeedPhaseInfo = row.phase;
        UConfig.Display[0].CorrelogramVisible = row.correlogram;
        ShowStartControlPage(form_);
        EXPECT_EQ(pages_, row.page) << row.phase << " " << row.correlogram;
    }
}

// The window's start shows the page by the loaded settings.
TEST_F(CompassCore, WindowStartShowsAPage)
{
    Start();
    EXPECT_TRUE(pages_ == "TS_Freq;" || pages_ == "TS_Compass;") << pages_;
    const bool finder = UConfig.Analyser[0].Channel[0].NeedPhaseInfo == CFG_OUTPUT_DIRECTION_FINDER &&
                        UConfig.Display[0].CorrelogramVisible == 0;
    EXPECT_EQ(pages_, finder ? "TS_Compass;" : "TS_Freq;");
}

}  // namespace

}  // namespace compass_image_test
