// The triggered average, which averages each line position of the waterfall.
#include "analysis/triggered_average.h"

#include <gtest/gtest.h>

#include "display/display_test_support.h"

namespace triggered_average_test {

namespace {

using display_test::SetPlainDisplay;

class TriggeredAverage : public testing::Test {
  protected:
    void SetUp() override { SetPlainDisplay(); }
    void TearDown() override { SPECDISP_FreeTriggeredAverages(); }
};

TEST_F(TriggeredAverage, TriggeredAverageMeansEachLinePosition)
{
    constexpr int32_t kLines = 10;  // a waterfall 10 lines high
    T_SPECTRUM* in = display_test::MakeSpectrum(8, 1.0, 0.0f, {});
    T_SPECTRUM* out = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 8);
    SpectrumFloats(in)[3] = 10.0f;
    ASSERT_TRUE(SPECDISP_AccumulateTriggeredAverage(0, 2, kLines, in, out));
    SpectrumFloats(in)[3] = 20.0f;
    ASSERT_TRUE(SPECDISP_AccumulateTriggeredAverage(0, 12, kLines, in, out));  // line 12 mod 10 = 2
    EXPECT_FLOAT_EQ(SpectrumFloats(out)[3], 15.0f);
    EXPECT_EQ(out->dblUnixTime, in->dblUnixTime);
    ASSERT_TRUE(SPECDISP_AccumulateTriggeredAverage(0, 3, kLines, in, out));  // another line: its own mean
    EXPECT_FLOAT_EQ(SpectrumFloats(out)[3], 20.0f);
    SPECDISP_ScaleTriggeredAverage(0, 50.0);
    SpectrumFloats(in)[3] = 0.0f;
    ASSERT_TRUE(SPECDISP_AccumulateTriggeredAverage(0, 2, kLines, in, out));
    EXPECT_FLOAT_EQ(SpectrumFloats(out)[3], 7.5f);  // (30 x 0.5 + 0) / (2 x 0.5 + 1)
    // A waterfall of no lines: nothing.
    EXPECT_FALSE(SPECDISP_AccumulateTriggeredAverage(0, 2, 0, in, out));
    DeleteSpectrum(&in);
    DeleteSpectrum(&out);
}

}  // namespace

}  // namespace triggered_average_test
