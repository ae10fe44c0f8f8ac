// The plot sample array: size limits, keeping or clearing on resize, partial stores and
// reads, and the neutral sample.
#include "instruments/plot_sample_array.h"

#include <gtest/gtest.h>

#include <cstring>

namespace plot_sample_array_test {

namespace {

// Fills every channel, including those a test leaves unstored, with values that depend on the
// channel index, so a wrong channel or field shows up as a different number. MakeSample(5.0, 1.0)
// gives channel 1 a minimum of 2.0, a maximum of 2.5 and an average of 2.25. Quarters and halves
// are exact in a double, which is why the tests can compare with EXPECT_EQ.
T_PlotSample MakeSample(double time, double base)
{
    T_PlotSample s{};
    s.dblTime = time;
    for (int c = 0; c < PLOT_SAMPLE_CHANNELS; ++c) {
        s.Channels[c] = {1, 0, base + c, base + c + 0.5, base + c + 0.25};
    }
    return s;
}

TEST(PlotSampleArray, RefusesSizesOutsideTheLimitsAndKeepsItsContents)
{
    CPlotSampleArray a;
    ASSERT_TRUE(a.Resize(2, 10));
    const T_PlotSample s = MakeSample(5.0, 1.0);
    ASSERT_TRUE(a.PutSample(&s, 3, 2));
    // One value breaks a limit in each pair: one channel or one point too many, a zero, or a
    // negative count.
    struct Case { int channels, points; } cases[] = {{101, 10}, {0, 10}, {2, 0}, {2, 1000001}, {-1, 5}};
    for (const auto& c : cases) {
        EXPECT_FALSE(a.Resize(c.channels, c.points)) << c.channels << "x" << c.points;
        EXPECT_EQ(a.Channels(), 2);
        EXPECT_EQ(a.Points(), 10);
    }
    // A refused Resize must fail before it touches the storage, so the sample put in earlier still
    // reads back.
    T_PlotSample out{};
    ASSERT_TRUE(a.GetSample(&out, 3, 2));
    EXPECT_EQ(out.Channels[1].dblMax, 2.5);
}

TEST(PlotSampleArray, SameSizeKeepsSamplesAnotherSizeClears)
{
    CPlotSampleArray a;
    ASSERT_TRUE(a.Resize(4, 8));
    const T_PlotSample s = MakeSample(7.0, 10.0);
    ASSERT_TRUE(a.PutSample(&s, 7, 4));
    ASSERT_TRUE(a.Resize(4, 8));
    T_PlotSample out{};
    ASSERT_TRUE(a.GetSample(&out, 7, 4));
    EXPECT_EQ(out.Channels[3].dblAvg, 13.25);
    EXPECT_EQ(a.PointTime(7), 7.0);
    // Point 7 also exists in the larger array, yet its sample must be gone: a change of size does
    // not carry old samples over.
    ASSERT_TRUE(a.Resize(4, 9));
    ASSERT_TRUE(a.GetSample(&out, 7, 4));
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(out.Channels[c].iValid, 0);
        EXPECT_EQ(out.Channels[c].dblMin, 0.0);
    }
    EXPECT_EQ(a.PointTime(7), 0.0);
}

TEST(PlotSampleArray, LargestSizeIsAcceptedWhenMemoryAllowsElseLeftEmpty)
{
    CPlotSampleArray a;
    // This asks for 100 million cells, which a machine may not be able to provide. Both outcomes
    // pass, but a failed allocation must leave 0 x 0 and not the requested counts without memory
    // behind them.
    const bool ok = a.Resize(100, 1000000);
    if (ok) {
        EXPECT_EQ(a.Points(), 1000000);
    } else {
        EXPECT_EQ(a.Channels(), 0);
        EXPECT_EQ(a.Points(), 0);
        const T_PlotSample s = MakeSample(1.0, 1.0);
        EXPECT_FALSE(a.PutSample(&s, 0, 1));
    }
}

TEST(PlotSampleArray, StoresAtMostItsChannelsAndChecksPoints)
{
    CPlotSampleArray a;
    ASSERT_TRUE(a.Resize(2, 4));
    const T_PlotSample s = MakeSample(1.0, 100.0);
    // Five channels are offered to an array of two. The surplus is dropped and the call still
    // succeeds, whereas a channel count of zero or a point outside 0..3 is refused.
    EXPECT_TRUE(a.PutSample(&s, 0, 5));
    EXPECT_FALSE(a.PutSample(&s, 0, 0));
    EXPECT_FALSE(a.PutSample(&s, 4, 2));
    EXPECT_FALSE(a.PutSample(&s, -1, 2));
    // Prefilled with values that were never stored, so that whatever GetSample leaves alone can be
    // told from what it writes.
    T_PlotSample out = MakeSample(42.0, -7.0);
    EXPECT_FALSE(a.GetSample(&out, 4, 2));
    EXPECT_FALSE(a.GetSample(&out, -1, 2));
    ASSERT_TRUE(a.GetSample(&out, 0, 5));
    EXPECT_EQ(out.dblTime, 42.0);                // the caller's time is left
    EXPECT_EQ(out.Channels[1].dblMin, 101.0);    // two channels stored and read
    EXPECT_EQ(out.Channels[2].dblMin, -7.0 + 2);  // channels beyond n untouched
}

TEST(PlotSampleArray, ClearMarksEveryCellEmptyNeutralSampleIsValidZero)
{
    CPlotSampleArray a;
    ASSERT_TRUE(a.Resize(3, 5));
    const T_PlotSample s = MakeSample(3.0, 1.0);
    for (int p = 0; p < 5; ++p) ASSERT_TRUE(a.PutSample(&s, p, 3));
    a.Clear();
    for (int p = 0; p < 5; ++p) {
        T_PlotSample out{};
        ASSERT_TRUE(a.GetSample(&out, p, 3));
        for (int c = 0; c < 3; ++c) EXPECT_EQ(out.Channels[c].iValid, 0);
    }
    T_PlotSample n = MakeSample(9.0, 9.0);
    // The neutral sample differs from a cleared cell: its zeros count as data (iValid 1), while
    // Clear leaves iValid at 0.
    PLOT_ClearSample(&n);
    EXPECT_EQ(n.dblTime, 0.0);
    for (const auto& cell : n.Channels) {
        EXPECT_EQ(cell.iValid, 1);
        EXPECT_EQ(cell.dblMin, 0.0);
        EXPECT_EQ(cell.dblMax, 0.0);
        EXPECT_EQ(cell.dblAvg, 0.0);
    }
}

TEST(PlotSampleArray, FreeArraysEmptiesAndOperationsThenFail)
{
    CPlotSampleArray a;
    ASSERT_TRUE(a.Resize(1, 1));
    a.FreeArrays();
    EXPECT_EQ(a.Points(), 0);
    T_PlotSample s{};
    EXPECT_FALSE(a.PutSample(&s, 0, 1));
    a.Clear();  // nothing to clear, no crash
}

}  // namespace

}  // namespace plot_sample_array_test
