// The impulse noise blanker: delay line sizes, the gate's timing around one impulse (closing
// before the impulse reaches the output, hold, reopening), trigger ratios, the average and peak
// levels against full scale, resizing, and the pass-through cases.
#include "dsp/noise_blanker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "util/memory.h"

namespace noise_blanker_test {

namespace {

// Drives the blanker with synthetic signals whose correct output can be worked out sample by
// sample. Make configures an instance, RunBlanker pushes a whole vector through it in chunks
// described by Chunk, and the tests then compare the output or read the getters. Where the trigger
// point matters, the average power is preset, because a sample triggers on the ratio of its own
// power to that average. Expected positions add up two start-up effects: the delay line has to
// fill, and the gate opens over one ramp.
constexpr double kRate = 48000.0;

T_ChunkInfo Chunk(int n, double fullScale)
{
    T_ChunkInfo info{};
    ChunkInfo_Init(&info);
    info.PrecSamplingRate = kRate;
    info.NrOfSamplePoints = n;
    info.SampleValueRange = fullScale;
    return info;
}

// Splits the input into consecutive chunks, the last one shorter when the size is no multiple, and
// carries the blanker's state across them. Results must not depend on the chunk size, so callers
// pass odd ones such as 777 or 512.
std::vector<float> RunBlanker(CNoiseBlanker& nb, const std::vector<float>& in, int chunk = 1000, double fullScale = 1.0)
{
    std::vector<float> out(in.size());
    for (size_t pos = 0; pos < in.size(); pos += static_cast<size_t>(chunk)) {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(chunk), in.size() - pos));
        const T_ChunkInfo info = Chunk(n, fullScale);
        EXPECT_EQ(nb.ProcessSamples(in.data() + pos, out.data() + pos, &info), 1);
    }
    return out;
}

// The rise constant of 5 s is 240000 samples at 48 kHz, so a single impulse hardly lifts the
// average and a preset power stays a usable reference for the few thousand samples of a test.
std::unique_ptr<CNoiseBlanker> Make(double ramp, double pre, double post, double trigger_dB = 13.0)
{
    auto nb = std::make_unique<CNoiseBlanker>();
    EXPECT_EQ(nb->Init(kRate), 1);
    EXPECT_EQ(nb->SetRampTime(ramp), 1);
    EXPECT_EQ(nb->SetPreTriggerTime(pre), 1);
    EXPECT_EQ(nb->SetPostTriggerTime(post), 1);
    EXPECT_EQ(nb->SetTriggerLevel_dB(trigger_dB), 1);
    EXPECT_EQ(nb->SetRiseTimeConst(5.0), 1);
    EXPECT_EQ(nb->SetDecayTimeConst(0.0), 1);
    return nb;
}

struct SizeCase {
    double ramp;
    double pre;
    int rampLength;
    int delayLength;
};

class DelayLineSize : public ::testing::TestWithParam<SizeCase> {};

// Lengths are seconds times 48000: 0.01 s of ramp gives 480 and 0.005 s of pre-trigger adds 240,
// total 720. The ramp is at least 1 sample and the line at least 10, so 1 + 48 = 49 stands but 1 +
// 0 becomes 10. Both stop at 200000, and negative or NaN times count as zero.
TEST_P(DelayLineSize, RampPlusPreTriggerWithinLimits)
{
    const SizeCase& c = GetParam();
    auto nb = Make(c.ramp, c.pre, 0.0);
    RunBlanker(*nb, std::vector<float>(10, 0.0F));
    EXPECT_EQ(nb->GetRampLength(), c.rampLength);
    EXPECT_EQ(nb->GetDelayLength(), c.delayLength);
}

INSTANTIATE_TEST_SUITE_P(Times, DelayLineSize,
                         ::testing::Values(SizeCase{0.01, 0.005, 480, 720}, SizeCase{0.0, 0.0, 1, 10},
                                           SizeCase{0.0, 0.0001, 1, 10}, SizeCase{0.0, 0.001, 1, 49},
                                           SizeCase{-1.0, -1.0, 1, 10}, SizeCase{10.0, 0.0, 200000, 200000},
                                           SizeCase{3.0, 3.0, 144000, 200000}, SizeCase{NAN, NAN, 1, 10}));

TEST(NoiseBlanker, OutputLagsByTheLineLength)
{
    auto nb = Make(0.01, 0.005, 0.0);
    nb->SetAveragePower(1.0);  // nothing below 20 x 1 triggers
    std::vector<float> in(6000);
    // The peak power is 0.5 squared, 0.25, far below the threshold of about 20, so the gate stays
    // open and the comparison can be exact.
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(0.5 * std::sin(0.01 * static_cast<double>(i)));
    const std::vector<float> out = RunBlanker(*nb, in, 777);
    // The gate opens over one ramp after the start.
    for (size_t i = 720 + 480; i < in.size(); ++i) ASSERT_EQ(out[i], in[i - 720]) << i;
    for (size_t i = 0; i < 720; ++i) ASSERT_EQ(out[i], 0.0F) << i;
}

TEST(NoiseBlanker, OneImpulseClosesTheGateBeforeItArrives)
{
    // Ramp 480, pre-trigger 240, post-trigger 96 samples: the line holds 720.
    auto nb = Make(0.01, 0.005, 0.002);
    // Equal to the power of the steady 0.01 input, so the average starts out settled and the
    // impulse stands at 0.01 / 1e-4 = 100, well over the ratio of about 20.
    nb->SetAveragePower(1e-4);
    const size_t t0 = 5000;
    std::vector<float> in(9000, 0.01F);
    in[t0] = 0.1F;  // 100 times the average power
    const std::vector<float> out = RunBlanker(*nb, in, 512);
    // Starting at 1500 skips the 720 samples of empty line and the 480 of opening ramp, 1200
    // together.
    for (size_t t = 1500; t < t0; ++t) ASSERT_EQ(out[t], 0.01F) << t;
    // Closing: one ramp step per sample from the trigger on.
    for (size_t k = 0; k < 478; ++k) {
        ASSERT_NEAR(out[t0 + k], 0.01 * static_cast<double>(478 - k) / 480.0, 1e-7) << k;
    }
    // Shut from 478 samples after the trigger, 242 before the impulse leaves the line, for
    // ramp + pre + post = 816 samples.
    const size_t reopen = t0 + 478 + 816;
    for (size_t t = t0 + 478; t < reopen; ++t) ASSERT_EQ(out[t], 0.0F) << t - t0;
    EXPECT_EQ(out[t0 + 720], 0.0F);
    // Reopening over one ramp.
    for (size_t k = 0; k < 479; ++k) {
        ASSERT_NEAR(out[reopen + k], 0.01 * static_cast<double>(k + 1) / 480.0, 1e-7) << k;
    }
    for (size_t t = reopen + 479; t < in.size(); ++t) ASSERT_EQ(out[t], 0.01F) << t - t0;
}

TEST(NoiseBlanker, BelowTheTriggerRatioNothingIsBlanked)
{
    auto nb = Make(0.001, 0.0, 0.0, 20.0);  // power ratio 100
    nb->SetAveragePower(1e-4);
    std::vector<float> in(4000, 0.01F);
    in[2000] = 0.099F;  // 98 times
    const std::vector<float> out = RunBlanker(*nb, in);
    // The line holds just the 48-sample ramp, as the pre-trigger is zero. The impulse must come
    // out unchanged at 2048.
    for (size_t t = 200; t < in.size(); ++t) ASSERT_EQ(out[t], in[t - 48]) << t;
}

struct RatioCase {
    double dB;
    double ratio;
};

class TriggerLevel : public ::testing::TestWithParam<RatioCase> {};

TEST_P(TriggerLevel, PowerRatioFromDecibels)
{
    CNoiseBlanker nb;
    // The ratio before any setter call is exactly 20, slightly more than the 19.953 that 13 dB
    // gives by 10^(dB/10).
    EXPECT_EQ(nb.GetTriggerRatio(), 20.0F);
    EXPECT_EQ(nb.SetTriggerLevel_dB(GetParam().dB), 1);
    EXPECT_NEAR(nb.GetTriggerRatio(), GetParam().ratio, 1e-3 * GetParam().ratio);
}

INSTANTIATE_TEST_SUITE_P(Levels, TriggerLevel,
                         ::testing::Values(RatioCase{13.0, 19.953}, RatioCase{10.0, 10.0}, RatioCase{0.0, 1.0},
                                           RatioCase{30.0, 1000.0}, RatioCase{-3.0, 0.50119}));

TEST(NoiseBlanker, AverageLevelOfAFullScaleSineIsMinus3dB)
{
    // The short constants set next let the average settle: 96000 samples are 2 s, or 40 time
    // constants of 0.05 s.
    auto nb = Make(0.001, 0.0, 0.0);
    nb->SetRiseTimeConst(0.05);
    nb->SetDecayTimeConst(0.05);
    const double a = 8000.0;
    std::vector<float> in(96000);
    for (size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<float>(a * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / kRate));
    }
    RunBlanker(*nb, in, 4096, a);
    // A sine's mean power is a²/2, and 10 log10(0.5) = -3.01 dB. The peak reads 0 dB because 48
    // samples per cycle put one right on the crest.
    EXPECT_NEAR(nb->GetAverageLevel_dB(), -3.01, 0.1);
    EXPECT_NEAR(nb->GetAveragePower(), a * a / 2.0, 0.03 * a * a / 2.0);
    EXPECT_NEAR(nb->GetPeakLevel_dB(), 0.0, 0.01);
}

TEST(NoiseBlanker, AverageSetInDecibelsNeedsAFullScale)
{
    CNoiseBlanker nb;
    nb.Init(kRate);
    EXPECT_EQ(nb.GetAverageLevel_dB(), 0.0);
    nb.SetAverageLevel_dB(-20.0);  // no full scale known yet
    EXPECT_EQ(nb.GetAveragePower(), 0.0);
    EXPECT_EQ(nb.GetPeakLevel_dB(), 0.0);

    // A chunk without samples is enough to make the full scale known, after which decibels convert
    // to power: -20 dB is 0.01 times 32768 squared.
    std::vector<float> none;
    const T_ChunkInfo info = Chunk(0, 32768.0);
    EXPECT_EQ(nb.ProcessSamples(none.data(), none.data(), &info), 1);
    nb.SetAverageLevel_dB(-20.0);
    EXPECT_NEAR(nb.GetAveragePower(), 0.01 * 32768.0 * 32768.0, 1e-6);
    EXPECT_NEAR(nb.GetAverageLevel_dB(), -20.0, 1e-9);
    nb.SetAveragePower(32768.0 * 32768.0 / 1000.0);
    EXPECT_NEAR(nb.GetAverageLevel_dB(), -30.0, 1e-9);
}

TEST(NoiseBlanker, PeakHeldOverSixtySecondWindows)
{
    auto nb = std::make_unique<CNoiseBlanker>();
    // Chunk still writes 48000 as the chunk's rate, so the sixty-call window below relies on the
    // rate given to Init.
    nb->Init(1000.0);
    nb->SetRampTime(0.01);
    std::vector<float> quiet(1000, 0.1F);
    std::vector<float> loud(1000, 0.1F);
    loud[500] = 0.5F;
    std::vector<float> out(1000);
    const T_ChunkInfo info = Chunk(1000, 1.0);  // one second per chunk at 1 kHz
    auto second = [&](const std::vector<float>& in) { ASSERT_EQ(nb->ProcessSamples(in.data(), out.data(), &info), 1); };
    second(loud);
    EXPECT_NEAR(nb->GetPeakLevel_dB(), 10.0 * std::log10(0.25 + 1e-10), 1e-6);
    // With the loud chunk this makes 59 seconds, one short of the window's end.
    for (int s = 1; s < 59; ++s) second(quiet);
    EXPECT_NEAR(nb->GetPeakLevel_dB(), 10.0 * std::log10(0.25 + 1e-10), 1e-6);
    second(quiet);  // 60 s: the window closes with the loud peak in it
    EXPECT_NEAR(nb->GetPeakLevel_dB(), 10.0 * std::log10(0.25 + 1e-10), 1e-6);
    for (int s = 0; s < 60; ++s) second(quiet);  // a whole quiet window
    EXPECT_NEAR(nb->GetPeakLevel_dB(), 10.0 * std::log10(0.01 + 1e-10), 1e-5);
}

TEST(NoiseBlanker, ChangedRampOrPreTriggerResizesAndClearsTheLine)
{
    auto nb = Make(0.01, 0.005, 0.0);
    // Puts the threshold near 2000, out of reach of a 0.5 input, so zeros in the output can come
    // from the emptied line and not from a closed gate.
    nb->SetAveragePower(100.0);
    std::vector<float> in(3000, 0.5F);
    RunBlanker(*nb, in);
    EXPECT_EQ(nb->GetDelayLength(), 720);
    nb->SetPreTriggerTime(0.01);
    // Exactly one new line length, 480 + 480 = 960 samples, so the whole output is what the line
    // held after the resize.
    std::vector<float> out = RunBlanker(*nb, std::vector<float>(960, 0.5F), 960);
    EXPECT_EQ(nb->GetDelayLength(), 960);
    for (float v : out) ASSERT_EQ(v, 0.0F);  // the new line starts empty
    nb->SetRampTime(0.005);
    RunBlanker(*nb, std::vector<float>(10, 0.5F));
    EXPECT_EQ(nb->GetDelayLength(), 720);
    EXPECT_EQ(nb->GetRampLength(), 240);
}

TEST(NoiseBlanker, WithoutAChunkInfoNothingIsDone)
{
    auto nb = Make(0.01, 0.0, 0.0);
    std::vector<float> in(10, 1.0F);
    // The value -1 marks the output, so a blanker that wrote zeros or copied the input would be
    // noticed.
    std::vector<float> out(10, -1.0F);
    EXPECT_EQ(nb->ProcessSamples(in.data(), out.data(), nullptr), 0);
    EXPECT_EQ(out, std::vector<float>(10, -1.0F));
}

TEST(NoiseBlanker, ConfiguredLineNeedsNoAllocationInTheBlocks)
{
    const int32_t before = UTL_GetAllocatedBlockCount();
    auto nb = Make(0.01, 0.005, 0.001);
    EXPECT_EQ(nb->GetDelayLength(), 720);
    // The one extra block belongs to the blanker. Vectors do not enter these counters, which is
    // why the byte count can stay equal while the input vector is alive.
    EXPECT_EQ(UTL_GetAllocatedBlockCount(), before + 1);
    const int64_t bytes = UTL_GetAllocatedBytes();
    std::vector<float> in(20000);
    for (size_t i = 0; i < in.size(); ++i) in[i] = (i % 3001 == 0) ? 3.0F : 0.01F;
    RunBlanker(*nb, in, 1024);
    EXPECT_EQ(UTL_GetAllocatedBytes(), bytes);
    nb.reset();
    EXPECT_EQ(UTL_GetAllocatedBlockCount(), before);
}

TEST(NoiseBlanker, InPlaceBlocksGiveTheSameResult)
{
    // Two blankers with equal settings, average and chunk size, so the results can be compared bit
    // for bit. The 2.0 impulses have 400 times the preset power and make the gate work during the
    // run.
    auto a = Make(0.002, 0.001, 0.001);
    auto b = Make(0.002, 0.001, 0.001);
    a->SetAveragePower(0.01);
    b->SetAveragePower(0.01);
    std::vector<float> in(5000);
    for (size_t i = 0; i < in.size(); ++i) in[i] = (i % 997 == 0) ? 2.0F : static_cast<float>(0.1 * std::cos(0.05 * static_cast<double>(i)));
    const std::vector<float> expected = RunBlanker(*a, in, 333);
    std::vector<float> inPlace = in;
    for (size_t pos = 0; pos < inPlace.size(); pos += 333) {
        const int n = static_cast<int>(std::min<size_t>(333, inPlace.size() - pos));
        const T_ChunkInfo info = Chunk(n, 1.0);
        ASSERT_EQ(b->ProcessSamples(inPlace.data() + pos, inPlace.data() + pos, &info), 1);
    }
    EXPECT_EQ(inPlace, expected);
}

}  // namespace

}  // namespace noise_blanker_test
