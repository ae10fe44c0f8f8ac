// The scope's moving average: slot layout by length, the samples the average covers, and
// what a change of length keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/moving_average_filter.h"

namespace moving_average_filter_test {

namespace moving_average_filter_test {

namespace {

struct LayoutCase {
    int32_t length, group, slotCount;
};

class MovingAverageLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MovingAverageLayout, GroupsAndSlotsFollowTheLength)
{
    const LayoutCase c = GetParam();
    CMovingAvrgFilter f;
    f.SetLength(c.length);
    EXPECT_EQ(f.GroupSize(), c.group);
    EXPECT_EQ(f.SlotCount(), c.slotCount);
}

INSTANTIATE_TEST_SUITE_P(Lengths, MovingAverageLayout,
                         ::testing::Values(LayoutCase{1000, 4, 250}, LayoutCase{300, 2, 150},
                                           LayoutCase{256, 1, 256}, LayoutCase{257, 2, 128},
                                           LayoutCase{100, 1, 100}, LayoutCase{600, 3, 200},
                                           LayoutCase{601, 3, 200}, LayoutCase{100000, 391, 255}));

// Samples the average holds after n inputs: single samples up to the length; groups keep all
// but the slot being refilled, plus the current partial group.
int32_t ExpectedCount(int32_t n, int32_t length, int32_t group, int32_t slotCount)
{
    if (group == 1) return std::min(n, length);
    return std::min(n / group, slotCount - 1) * group + n % group;
}

class MovingAverageCoverage : public ::testing::TestWithParam<int32_t> {};

// A long plateau followed by zeros: any sample of the plateau that leaves the slots but stays
// in the sum shows as a lasting offset once the plateau has passed.
TEST_P(MovingAverageCoverage, AverageIsTheMeanOfTheSamplesItHolds)
{
    const int32_t length = GetParam();
    CMovingAvrgFilter f;
    std::vector<double> input;
    for (int32_t i = 0; i < 3 * length + 17; ++i) {
        input.push_back(i < length ? 100.0 : std::sin(0.37 * i) + 0.25);
    }
    f.SetLength(length);
    for (int32_t n = 1; n <= static_cast<int32_t>(input.size()); ++n) {
        const double out = f.ProcessSample(input[n - 1], length);
        const int32_t held = ExpectedCount(n, length, f.GroupSize(), f.SlotCount());
        ASSERT_EQ(f.SampleCount(), held) << "after " << n;
        double mean = 0.0;
        for (int32_t k = n - held; k < n; ++k) mean += input[k];
        mean /= held;
        // The running sum's leak (1e-7 a sample) over the plateau is all the error allowed; a
        // whole group of the plateau left in the sum would be at least 100 / length larger.
        ASSERT_NEAR(out, mean, 100.0 * length * 2e-7 + 1e-9) << "after " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, MovingAverageCoverage, ::testing::Values(2, 7, 256, 257, 300, 1000, 1001, 4000));

TEST(MovingAverage, ShortLengthsAndMissingSlotsPassTheSampleThrough)
{
    CMovingAvrgFilter f;
    EXPECT_EQ(f.ProcessSample(3.5, 1), 3.5);
    EXPECT_EQ(f.ProcessSample(-2.0, 0), -2.0);
    EXPECT_EQ(f.ProcessSample(7.0, -5), 7.0);
    EXPECT_EQ(f.SlotCount() > 0 ? 1 : 0, 0);
}

TEST(MovingAverage, ALengthThatKeepsTheSlotsKeepsTheirContents)
{
    CMovingAvrgFilter f;
    for (int i = 0; i < 900; ++i) f.ProcessSample(1.0, 600);
    const int32_t before = f.SampleCount();
    EXPECT_NEAR(f.ProcessSample(1.0, 601), 1.0, 1e-3);
    EXPECT_EQ(f.SlotCount(), 200);
    EXPECT_EQ(f.Length(), 601);
    EXPECT_GE(f.SampleCount(), before - 3);
    for (int i = 0; i < 5000; ++i) f.ProcessSample(2.0, 601);
    EXPECT_LE(f.SampleCount(), 601);
    EXPECT_NEAR(f.ProcessSample(2.0, 601), 2.0, 5e-3);
}

TEST(MovingAverage, ANewSlotCountStartsAfresh)
{
    CMovingAvrgFilter f;
    for (int i = 0; i < 500; ++i) f.ProcessSample(50.0, 300);
    EXPECT_NEAR(f.ProcessSample(1.0, 100), 1.0, 1e-6);
    EXPECT_EQ(f.SampleCount(), 1);
    f.Clear();
    EXPECT_EQ(f.SampleCount(), 0);
    EXPECT_NEAR(f.ProcessSample(4.0, 100), 4.0, 1e-6);
}

}  // namespace

}  // namespace moving_average_filter_test

}  // namespace moving_average_filter_test
