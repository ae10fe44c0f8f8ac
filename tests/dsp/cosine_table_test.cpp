// The shared cosine table and the oscillator parameters derived from a frequency.
#include "dsp/cosine_table.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ring_test_support.h"

TEST(CosineTable, HoldsOneCycleAndItsQuadratureReadings)
{
    DEC_InitCosTable();
    for (int i = 0; i < DEC_COS_TABLE_SIZE; i += 97) {
        const double angle = 2.0 * ring_test::kPi * i / DEC_COS_TABLE_SIZE;
        ASSERT_NEAR(DEC_CosTable[i], std::cos(angle), 1e-7) << i;
        // A quarter cycle further on reads -sin, three quarters further on +sin.
        EXPECT_NEAR(DEC_CosTable[(i + DEC_QUARTER_CYCLE) & DEC_COS_TABLE_MASK], -std::sin(angle),
                    1e-7)
            << i;
        EXPECT_NEAR(DEC_CosTable[(i + DEC_THREE_QUARTER_CYCLE) & DEC_COS_TABLE_MASK],
                    std::sin(angle), 1e-7)
            << i;
    }
    EXPECT_EQ(DEC_CosTable[0], 1.0f);
    EXPECT_EQ(DEC_CosTable[DEC_COS_TABLE_SIZE / 2], -1.0f);
}

TEST(CosineTable, SecondInitialisationLeavesTheTableAlone)
{
    DEC_InitCosTable();
    const float original = DEC_CosTable[5];
    DEC_CosTable[5] = 42.0f;  // a second fill would repair this
    DEC_InitCosTable();
    EXPECT_EQ(DEC_CosTable[5], 42.0f);
    DEC_CosTable[5] = original;
}

TEST(CosineTable, NcoIncrementAndQuadratureOffsetFollowTheSign)
{
    struct Case {
        double Normalised;
        int32_t Offset;
        double Increment;
    };
    const Case cases[] = {
        {0.25, DEC_THREE_QUARTER_CYCLE, 8192.0},
        {-0.25, DEC_QUARTER_CYCLE, 8192.0},
        {0.0, DEC_QUARTER_CYCLE, 0.0},
        {1000.0 / 48000.0, DEC_THREE_QUARTER_CYCLE, 1000.0 / 48000.0 * 32768.0},
    };
    for (const Case& c : cases) {
        int32_t offset = -1;
        double increment = -1.0;
        DEC_GetNcoIncrement(c.Normalised, &offset, &increment);
        EXPECT_EQ(offset, c.Offset) << c.Normalised;
        EXPECT_DOUBLE_EQ(increment, c.Increment) << c.Normalised;
    }
}
