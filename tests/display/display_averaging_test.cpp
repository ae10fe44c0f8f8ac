// The triggered average, which averages each line position of the waterfall.
#include "display/display_averaging.h"

#include <gtest/gtest.h>

#include <QImage>

#include "display/main_form_display.h"
#include "display_test_support.h"

namespace display_averaging_test {

namespace {

using display_test::SetPlainDisplay;

// Feeds spectra with one changing bin into the triggered average and reads the mean back from the
// output spectrum. Sums and counts persist between calls and are kept apart for each waterfall
// line, so the order of the calls decides the expected numbers. The buffers are freed afterwards,
// so that no sums carry over into another test.
class DisplayAveraging : public testing::Test {
  protected:
    void SetUp() override { SetPlainDisplay(); }
    void TearDown() override { SPECDISP_FreeAveragingBuffers(); }
    T_DisplayConfig& D() { return UConfig.Display[0]; }
};

TEST_F(DisplayAveraging, TriggeredAverageMeansEachLinePosition)
{
    QImage waterfall(100, 10, QImage::Format_RGB32);
    MainFormDisplay.WaterfallBitmaps[0] = MainFormDisplay.WaterfallBitmaps[1] = nullptr;
    MainFormDisplay.WaterfallImage = &waterfall;
    T_SPECTRUM* in = display_test::MakeSpectrum(8, 1.0, 0.0f, {});
    T_SPECTRUM* out = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 8);
    SpectrumFloats(in)[3] = 10.0f;
    ASSERT_TRUE(SPECDISP_AccumulateTriggeredAverage(0, 2, in, out));
    SpectrumFloats(in)[3] = 20.0f;
    ASSERT_TRUE(SPECDISP_AccumulateTriggeredAverage(0, 12, in, out));  // line 12 mod 10 = 2
    EXPECT_FLOAT_EQ(SpectrumFloats(out)[3], 15.0f);
    EXPECT_EQ(out->dblUnixTime, in->dblUnixTime);
    ASSERT_TRUE(SPECDISP_AccumulateTriggeredAverage(0, 3, in, out));  // another line: its own mean
    EXPECT_FLOAT_EQ(SpectrumFloats(out)[3], 20.0f);
    SPECDISP_ScaleTriggeredAverage(0, 50.0);
    SpectrumFloats(in)[3] = 0.0f;
    ASSERT_TRUE(SPECDISP_AccumulateTriggeredAverage(0, 2, in, out));
    EXPECT_FLOAT_EQ(SpectrumFloats(out)[3], 7.5f);  // (30 x 0.5 + 0) / (2 x 0.5 + 1)
    // A waterfall of no lines: nothing.
    MainFormDisplay.WaterfallImage = nullptr;
    EXPECT_FALSE(SPECDISP_AccumulateTriggeredAverage(0, 2, in, out));
    DeleteSpectrum(&in);
    DeleteSpectrum(&out);
}

}  // namespace

}  // namespace display_averaging_test
