// The main waterfall drawn for a view of plain images, with no window.
#include "display/main_waterfall.h"

#include <gtest/gtest.h>

#include <QImage>

#include <functional>

#include "analysis/analyser_queries.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "display/main_form_display.h"
#include "display/spectrum_buffer.h"
#include "display/spectrum_history.h"
#include "display/waterfall_state.h"
#include "display_test_support.h"

namespace main_waterfall_test {

namespace {

class MainWaterfall : public testing::Test {
protected:
    void SetUp() override
    {
        display_test::SetPlainDisplay();
        T_DisplayConfig& d = UConfig.Display[0];
        d.WaterScrollEnabled = 1;
        d.WaterTimeGrid = 0;
        d.WaterFreqGrid = 0;
        ASSERT_TRUE(SpectrumBuffer.Init(1 << 20, nullptr, SPECTRUM_TYPE_REAL, 1024, 0, false));
        savedBuffer_ = MainSpectrumBuffer;
        savedForm_ = MainFormDisplay;
        MainSpectrumBuffer = &SpectrumBuffer;
        QImage blank(200, 40, QImage::Format_RGB32);
        blank.fill(Qt::black);
        image_ = blank;
        bitmaps_[0] = blank.copy();
        bitmaps_[1] = blank.copy();
        // The waterfall scrolls the bitmaps it was given, as a window gives them at its start.
        MainFormDisplay.WaterfallBitmaps[0] = &bitmaps_[0];
        MainFormDisplay.WaterfallBitmaps[1] = &bitmaps_[1];
        MainFormDisplay.WaterfallImage = &image_;
        MainFormDisplay.CurrentWaterfallBitmap = 0;
        WaterfallStates[0].Lines = SPECDISP_GetWaterfallCapacity(&image_, 0);
        view_.WaterfallImage = &image_;
        view_.WaterfallBitmaps = bitmaps_;
        view_.LastDrawnBufferIndex = &lastIndex_;
        view_.LastDrawnLine = &lastLine_;
        for (T_SPECTRUM*& s : read_) s = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 1024);  // as the window makes them
        view_.ReadSpectra = read_;
        view_.ImagesChanged = &imagesChanged_;
    }
    void TearDown() override
    {
        MainFormDisplay = savedForm_;
        MainSpectrumBuffer = savedBuffer_;
        SpectrumBuffer.Clear();
        for (T_SPECTRUM*& s : read_) DeleteSpectrum(&s);
    }

    QImage image_;
    QImage bitmaps_[2];
    T_SPECTRUM* read_[4] = {};
    uint64_t lastIndex_ = 0;
    int32_t lastLine_ = -1;
    int changes_ = 0;
    std::function<void()> imagesChanged_ = [this] { ++changes_; };
    T_MainWaterfallView view_;
    CSpectrumBuffer* savedBuffer_ = nullptr;
    T_MainFormDisplay savedForm_{};
};

// A line appended to the spectrum history is drawn on the top row of the hidden bitmap, which
// becomes the shown one; the rows below stay as they were, and the view notes the line and hears
// that its images changed.
TEST_F(MainWaterfall, DrawsTheNewestLineOnTheTopRow)
{
    T_SPECTRUM* line = display_test::MakeSpectrum(1024, 1000.0 / 1024, -100.0F, {{512, 0.0F}});
    line->iChannel = 0;
    SpectrumBuffer.AppendSpectrum(line);
    DeleteSpectrum(&line);
    ASSERT_EQ(SPECDISP_CountInputGroups(0), 1);
    SPECDISP_UpdateMainWaterfall(view_, 1);

    EXPECT_EQ(lastLine_, 0);
    EXPECT_EQ(lastIndex_, SpectrumBuffer.GetLastAppendedIndex() + 1);
    EXPECT_EQ(changes_, 1);
    EXPECT_EQ(WaterfallStates[0].LineCounter, 1);
    EXPECT_EQ(MainFormDisplay.CurrentWaterfallBitmap, 1);
    EXPECT_EQ(SPECDISP_ShownWaterfallBitmap(view_), &bitmaps_[1]);
    const QImage& shown = bitmaps_[1];
    int lit = 0;
    for (int x = 0; x < shown.width(); ++x) lit += shown.pixel(x, 0) != qRgb(0, 0, 0) ? 1 : 0;
    EXPECT_GT(lit, 0);
    for (int y = 1; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) ASSERT_EQ(shown.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
    }
    EXPECT_EQ(image_, shown);
}

}  // namespace

}  // namespace main_waterfall_test
