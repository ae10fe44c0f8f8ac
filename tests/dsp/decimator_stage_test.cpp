// Decimator stages: the filter tables, the stage planner and nearest ratio, and what one
// stage does with its inputs.
#include "dsp/decimator_stage.h"

#include <gtest/gtest.h>

#include <vector>

namespace decimator_stage_test {

namespace {

// Checks the decimator from its coefficient tables up to a chain of stages. Planning turns a
// requested ratio into per-stage ratios and coefficients, with unused stages left at ratio 1.
// Running then pushes one sample at a time through the stages, which replace it in place and
// return true when an output is due. Stages carry their delay line and phase from call to call, so
// the tests that run samples start from freshly planned or reset stages.
std::vector<int32_t> PlannedRatios(const T_DecimatorStage* stages, int n)
{
    std::vector<int32_t> ratios;
    for (int i = 0; i < n; ++i) ratios.push_back(stages[i].Ratio);
    return ratios;
}

}  // namespace

TEST(DecimatorTables, AreSymmetricWithTheirDcGains)
{
    double half = 0.0;
    double third = 0.0;
    for (int k = 0; k < DEC_FIR_TAPS; ++k) {
        EXPECT_EQ(DEC_FirHalf[k], DEC_FirHalf[DEC_FIR_TAPS - 1 - k]) << k;
        EXPECT_EQ(DEC_FirThird[k], DEC_FirThird[DEC_FIR_TAPS - 1 - k]) << k;
        half += DEC_FirHalf[k];
        third += DEC_FirThird[k];
    }
    // The sum of the taps is the gain for a constant input, so a halving stage raises a steady
    // level by about 1.1 percent and a third stage lowers it by about 0.2 percent.
    EXPECT_NEAR(half, 1.0111, 1e-4);
    EXPECT_NEAR(third, 0.9976, 1e-4);
    EXPECT_FLOAT_EQ(DEC_FirHalf[12], 0.33956116f);
    EXPECT_FLOAT_EQ(DEC_FirThird[12], 0.17710662f);
}

TEST(DecimatorPlanner, SplitsRatiosIntoStagesOfTwoThenThree)
{
    struct Case {
        int32_t Requested;
        int32_t Achieved;
        std::vector<int32_t> Ratios;  // of the 12 stages
    };
    const std::vector<int32_t> ones(12, 1);
    auto with = [&](std::vector<int32_t> head) {
        head.resize(12, 1);
        return head;
    };
    // The nearest reachable product wins. For 1000 the neighbours are 1024 (24 away) and 972 = 4 *
    // 243 (28 away), so ten stages of 2 are planned. A request of 1000000 is capped at 3^12 =
    // 531441, and zero or negative requests give 1.
    const Case cases[] = {
        {6, 6, with({2, 3})},
        {48, 48, with({2, 2, 2, 2, 3})},
        {1000000, 531441, std::vector<int32_t>(12, 3)},
        {0, 1, ones},
        {-5, 1, ones},
        {1, 1, ones},
        {5, 6, with({2, 3})},  // ties keep fewer factors of 2: 6, not 4
        {7, 6, with({2, 3})},  // 6, not 8
        {100, 96, with({2, 2, 2, 2, 2, 3})},
        {1000, 1024, with(std::vector<int32_t>(10, 2))},
        {4096, 4096, std::vector<int32_t>(12, 2)},
    };
    for (const Case& c : cases) {
        T_DecimatorStage stages[DEC_MAX_STAGES];
        // Starts at a value no plan can give, so a planner that leaves the count unwritten fails
        // the check below.
        int32_t active = -1;
        EXPECT_EQ(DEC_PlanStages(stages, DEC_MAX_STAGES, c.Requested, &active), c.Achieved)
            << c.Requested;
        EXPECT_EQ(PlannedRatios(stages, DEC_MAX_STAGES), c.Ratios) << c.Requested;
        int32_t expectedActive = 0;
        for (int32_t r : c.Ratios) expectedActive += r > 1 ? 1 : 0;
        EXPECT_EQ(active, expectedActive) << c.Requested;
        for (const T_DecimatorStage& s : stages) {
            // Stages at ratio 1 are expected to point at the halving table too, not at null.
            EXPECT_EQ(s.Coefficients, s.Ratio == 3 ? DEC_FirThird : DEC_FirHalf) << c.Requested;
            EXPECT_EQ(s.PhaseCount, 0);
        }
    }
}

TEST(DecimatorPlanner, NearestRatioKeepsEveryProductAndHonoursTheStageLimit)
{
    for (int i = 0; i <= 12; ++i) {
        for (int j = 0; i + j <= 12; ++j) {
            int32_t product = 1;
            for (int k = 0; k < i; ++k) product *= 2;
            for (int k = 0; k < j; ++k) product *= 3;
            EXPECT_EQ(DEC_GetNearestRatio(product, 12), product) << i << " " << j;
        }
    }
    // The products of three factors are 8, 12, 18 and 27, so the largest is the closest to 64.
    // With no stages, as in the next check, only the empty product 1 remains.
    EXPECT_EQ(DEC_GetNearestRatio(64, 3), 27);  // with three stages 2^6 is out of reach
    EXPECT_EQ(DEC_GetNearestRatio(64, 0), 1);
    EXPECT_EQ(DEC_GetNearestRatio(10, 12), 9);
    EXPECT_EQ(DEC_GetNearestRatio(2000000000, 12), 531441);
}

TEST(DecimatorStage, ResetClearsTheDelayLineAndPicksCoefficients)
{
    T_DecimatorStage stage;
    stage.Ratio = 3;
    stage.PhaseCount = 2;
    stage.WritePos = 7;
    stage.Delay[3][1] = 5.0f;
    // The argument selects the coefficients only: Ratio comes back as 1 even though 3 is passed. A
    // caller that wants the stage to decimate must set Ratio after the reset, as the impulse test
    // does.
    DEC_ResetStage(&stage, 3);
    EXPECT_EQ(stage.Ratio, 1);
    EXPECT_EQ(stage.PhaseCount, 0);
    EXPECT_EQ(stage.WritePos, 0);
    EXPECT_EQ(stage.Coefficients, DEC_FirThird);
    EXPECT_EQ(stage.Delay[3][1], 0.0f);
    DEC_ResetStage(&stage, 2);
    EXPECT_EQ(stage.Coefficients, DEC_FirHalf);
}

// An impulse through a stage of ratio r: an output with every r-th input, and the outputs
// are the coefficients taken at every r-th tap, on both lanes independently.
TEST(DecimatorStage, ImpulseResponseIsTheDecimatedFilter)
{
    for (int32_t ratio : {2, 3}) {
        T_DecimatorStage stage;
        DEC_ResetStage(&stage, ratio);
        stage.Ratio = ratio;
        const float* c = stage.Coefficients;
        std::vector<float> outRe;
        std::vector<float> outIm;
        for (int i = 0; i < 60; ++i) {
            float re = i == 0 ? 1.0f : 0.0f;
            // The different amplitude on this lane would expose samples leaking from one lane to
            // the other.
            float im = i == 0 ? -2.0f : 0.0f;
            const bool emitted = DEC_RunStage(stage, re, im);
            EXPECT_EQ(emitted, (i + 1) % ratio == 0) << i;
            if (emitted) {
                outRe.push_back(re);
                outIm.push_back(im);
            }
        }
        // Output m is emitted with input m*r + r - 1; the impulse then sits r*m + r - 1 taps back.
        for (size_t m = 0; m < outRe.size(); ++m) {
            // With ratio 3, output 1 comes with input 5 and so reads tap 1 * 3 + 2 = 5. Once the
            // impulse has moved past the last tap, the output must be zero.
            const size_t tap = m * static_cast<size_t>(ratio) + static_cast<size_t>(ratio) - 1;
            const float expected = tap < static_cast<size_t>(DEC_FIR_TAPS) ? c[tap] : 0.0f;
            EXPECT_FLOAT_EQ(outRe[m], expected) << ratio << " " << m;
            EXPECT_FLOAT_EQ(outIm[m], -2.0f * expected) << ratio << " " << m;
        }
    }
}

TEST(DecimatorStage, RealLaneMatchesTheComplexRealLane)
{
    T_DecimatorStage a[DEC_MAX_STAGES];
    T_DecimatorStage b[DEC_MAX_STAGES];
    int32_t active = 0;
    DEC_PlanStages(a, DEC_MAX_STAGES, 12, &active);
    DEC_PlanStages(b, DEC_MAX_STAGES, 12, nullptr);
    int outputs = 0;
    for (int i = 0; i < 1200; ++i) {
        float x = static_cast<float>((i * 7919) % 101) / 50.0f - 1.0f;
        float re = x;
        // A constant nonzero imaginary input, so any leak into the real lane would make the two
        // chains differ.
        float im = 0.5f;
        const bool realOut = DEC_RunChainReal(a, active, x);
        const bool complexOut = DEC_RunChain(b, active, re, im);
        ASSERT_EQ(realOut, complexOut) << i;
        if (realOut) {
            ++outputs;
            EXPECT_FLOAT_EQ(x, re) << i;
        }
    }
    // 1200 inputs at ratio 12 give 100 outputs; without this count, two chains that never emitted
    // would also pass.
    EXPECT_EQ(outputs, 100);
}

TEST(DecimatorStage, PassThroughStageReturnsItsInput)
{
    T_DecimatorStage stage;
    DEC_ResetStage(&stage, 2);
    float re = 0.25f;
    float im = -4.0f;
    // Reset leaves Ratio at 1, so the very first call emits and the values stay bit-exact, with no
    // filter gain applied despite the halving coefficients.
    EXPECT_TRUE(DEC_RunStage(stage, re, im));
    EXPECT_EQ(re, 0.25f);
    EXPECT_EQ(im, -4.0f);
}

}  // namespace decimator_stage_test
