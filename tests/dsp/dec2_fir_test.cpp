// The half-rate FIR's delay line: uninitialised until its channel resets it.
#include <gtest/gtest.h>

#include "dsp/dec2_fir.h"

TEST(Dec2Fir, ResetZeroesTheDelayLineAndRewindsThePointer)
{
    CDec2FIR fir;
    EXPECT_FALSE(fir.IsInitialised());
    EXPECT_EQ(fir.NextPlace(), fir.DelayLine());
    fir.Reset();
    EXPECT_TRUE(fir.IsInitialised());
    EXPECT_EQ(fir.NextPlace(), fir.DelayLine());
    for (int i = 0; i < CDec2FIR::kTaps; ++i) EXPECT_EQ(fir.DelayLine()[i], 0.0f) << i;
}
