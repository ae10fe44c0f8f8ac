// The pulse subtraction at the sample-rate calibrator's input: the remover's period is the
// reference's period (one over its frequency), a pulse per second is learnt and removed, and a
// reference whose period needs too many bins leaves the samples alone.
#include <cmath>
#include <vector>

#include "engine/tap_points.h"

#include "engine_test_support.h"

namespace pulse_subtraction_test {

namespace {

using engine_test::Chunk;
using engine_test::EngineTest;

class PulseSubtraction : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        UConfig.SrCalEnabled = 0;
        UConfig.SrCalConnectTo = NODE_L0;
        UConfig.SubtractPulseFromInput = 1;
        UConfig.TestPulseOutput = 0;
    }
    // One chunk of n samples at the calibrator's tap, starting at time t, with a trustworthy time.
    void Feed(std::vector<float>& x, long double t)
    {
        T_ChunkInfo ci = Chunk(static_cast<int>(x.size()), 48000.0, t);
        ci.ValidityFlags |= CHUNK_INFO_SAMPLE_RATE_OK | CHUNK_INFO_TIME_OK;
        SOUND_FeedCalibrators(NODE_L0, x.data(), NODE_NONE, nullptr, &ci);
    }
};

TEST_F(PulseSubtraction, PeriodIsOneOverTheReferenceFrequency)
{
    UConfig.SrCalRefFrequency = 15625.0;  // the default: 49 bins of 64 us
    std::vector<float> x(480, 0.0f);
    Feed(x, 1.7e9L);
    ASSERT_TRUE(PPRMV_IsValid(&SOUND_PulseRemover));
    EXPECT_DOUBLE_EQ(SOUND_PulseRemover.Period.load(), 1.0 / 15625.0);
    EXPECT_EQ(SOUND_PulseRemover.NrOfBins.load(), 49);
}

TEST_F(PulseSubtraction, PulsePerSecondIsRemoved)
{
    UConfig.SrCalRefFrequency = 1.0;
    std::vector<float> x(4800);
    float residual = 0.0f;
    for (int second = 0; second < 3; ++second) {
        for (int chunk = 0; chunk < 10; ++chunk) {
            for (int i = 0; i < 4800; ++i) x[i] = (chunk == 0 && i >= 100 && i < 110) ? 1000.0f : 0.0f;
            Feed(x, 1.7e9L + second + chunk * 0.1L);
            if (chunk == 0) residual = x[105];
        }
    }
    EXPECT_EQ(SOUND_PulseRemover.NrOfBins.load(), 768000);
    EXPECT_NEAR(residual, 0.0f, 1e-3f);
}

TEST_F(PulseSubtraction, ReferenceNeedingTooManyBinsLeavesTheSamples)
{
    for (const double frequency : {1e-6, 0.0, -1.0}) {
        UConfig.SrCalRefFrequency = frequency;
        std::vector<float> x(480, 0.0f);
        Feed(x, 1.7e9L);  // nothing to learn from
        x[10] = 5.0f;
        Feed(x, 1.7e9L);
        EXPECT_FALSE(PPRMV_IsValid(&SOUND_PulseRemover)) << frequency;
        EXPECT_EQ(x[10], 5.0f) << frequency;
    }
}

}  // namespace

}  // namespace pulse_subtraction_test
