// The delay-line noise blanker: a clean signal delayed by two chunks, blanking before and
// after every sample above the level (also across chunk starts and the ring's wrap), complex
// pairs, the blanked share, and two real channels sharing the ring without blanking each
// other.
#include "dsp/delay_line_blanker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace delay_line_blanker_test {

namespace {

class DelayLineBlanker : public ::testing::Test {
protected:
    void SetUp() override
    {
        ENB_Reset();
        SetParams(0.0, 0.0, 1e9);
    }
    void TearDown() override
    {
        ENB_Reset();
        SetParams(0.0, 0.0, 0.0);
    }
    static void SetParams(double tv, double tn, double tl)
    {
        ENB_Params.PreTriggerTime = tv;
        ENB_Params.PostTriggerTime = tn;
        ENB_Params.TriggerLevel = tl;
    }
};

// A signal that is nowhere zero, with spikes of 5 at the given places.
std::vector<float> Signal(size_t n, const std::set<size_t>& spikes, double phase = 0.0)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = static_cast<float>(0.5 + 0.3 * std::sin(0.01 * static_cast<double>(i) + phase));
    for (size_t s : spikes) x[s] = 5.0F;
    return x;
}

// What a channel blanked by itself gives: the input two chunks late, zero in [s - pre, s + post)
// around every spike s.
std::vector<float> Expected(const std::vector<float>& in, const std::set<size_t>& spikes, int lag, int pre, int post)
{
    std::vector<bool> zero(in.size(), false);
    for (size_t s : spikes) {
        for (int64_t k = static_cast<int64_t>(s) - pre; k < static_cast<int64_t>(s) + post; ++k) {
            if (k >= 0 && k < static_cast<int64_t>(in.size())) zero[static_cast<size_t>(k)] = true;
        }
    }
    std::vector<float> out(in.size(), 0.0F);
    for (size_t t = static_cast<size_t>(lag); t < in.size(); ++t) {
        const size_t from = t - static_cast<size_t>(lag);
        out[t] = zero[from] ? 0.0F : in[from];
    }
    return out;
}

TEST_F(DelayLineBlanker, CleanRealChannelIsDelayedByTwoChunks)
{
    const int n = 480;
    const std::vector<float> in = Signal(48000 * 2, {});
    std::vector<float> out(in.size());
    for (size_t pos = 0; pos < in.size(); pos += n) DSP_DelayLine(ENB_MODE_REAL, 48000.0, in.data() + pos, out.data() + pos, n);
    EXPECT_EQ(out, Expected(in, {}, 2 * n, 0, 0));
    EXPECT_EQ(ENB_Params.BlankedPercent.load(), 0.0);
}

struct SpikeCase {
    const char* name;
    int chunk;
    double tvSamples;
    double tnSamples;
    std::set<size_t> spikes;
};

class DelayLineSpikes : public DelayLineBlanker, public ::testing::WithParamInterface<SpikeCase> {};

TEST_P(DelayLineSpikes, RealChannelBlanksAroundEachSpike)
{
    const SpikeCase& c = GetParam();
    const double rate = 48000.0;
    SetParams(c.tvSamples / rate, c.tnSamples / rate, 2.0);
    const size_t total = static_cast<size_t>(c.chunk) * 40;  // past the ring's wrap
    const std::vector<float> in = Signal(total, c.spikes);
    std::vector<float> out(total);
    for (size_t pos = 0; pos < total; pos += static_cast<size_t>(c.chunk)) {
        DSP_DelayLine(ENB_MODE_REAL, rate, in.data() + pos, out.data() + pos, c.chunk);
    }
    const int pre = static_cast<int>(std::trunc(c.tvSamples + 0.99));
    const int post = static_cast<int>(std::trunc(c.tnSamples + 0.99));
    EXPECT_EQ(out, Expected(in, c.spikes, 2 * c.chunk, pre, post));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DelayLineSpikes,
    ::testing::Values(SpikeCase{"MidChunk", 256, 10.0, 5.0, {1000}},
                      SpikeCase{"AtChunkStart", 256, 40.0, 3.0, {2560}},               // pre reaches one chunk back
                      SpikeCase{"HoldIntoNextChunk", 256, 2.0, 30.0, {2550}},
                      SpikeCase{"AcrossTheRingWrap", 256, 20.0, 20.0, {8190, 8195, 9000}},
                      SpikeCase{"FractionalTimesRoundUp", 300, 7.2, 0.5, {4000, 4400}},
                      SpikeCase{"NoPostTimeLeavesTheSpike", 128, 4.0, 0.0, {700}}),
    [](const ::testing::TestParamInfo<SpikeCase>& info) { return std::string(info.param.name); });

TEST_F(DelayLineBlanker, ComplexPairIsExaminedByMagnitude)
{
    const int n = 200;
    const double rate = 48000.0;
    SetParams(8.0 / rate, 4.0 / rate, 1.0);
    // |I + jQ| = 0.5 except where Q alone jumps: I and Q are blanked together.
    std::vector<float> i(4000);
    std::vector<float> q(4000);
    for (size_t k = 0; k < i.size(); ++k) {
        const double a = 0.02 * static_cast<double>(k);
        i[k] = static_cast<float>(0.5 * std::cos(a));
        q[k] = static_cast<float>(0.5 * std::sin(a));
    }
    q[1500] = 0.95F;  // magnitude above 1 only with its I part
    i[1500] = 0.4F;
    std::vector<float> outI(i.size());
    std::vector<float> outQ(q.size());
    for (size_t pos = 0; pos < i.size(); pos += n) {
        DSP_DelayLine(ENB_MODE_IN_PHASE, rate, i.data() + pos, outI.data() + pos, n);
        DSP_DelayLine(ENB_MODE_QUADRATURE, rate, q.data() + pos, outQ.data() + pos, n);
    }
    EXPECT_EQ(outI, Expected(i, {1500}, 2 * n, 8, 4));
    EXPECT_EQ(outQ, Expected(q, {1500}, 2 * n, 8, 4));
}

TEST_F(DelayLineBlanker, BlankedShareAboutEverySecond)
{
    const double rate = 1000.0;
    SetParams(0.003, 0.002, 2.0);  // 3 samples before, 2 from the spike on
    const std::vector<float> in = Signal(2200, {500});
    std::vector<float> out(in.size());
    for (size_t pos = 0; pos < 1100; pos += 100) DSP_DelayLine(ENB_MODE_REAL, rate, in.data() + pos, out.data() + pos, 100);
    EXPECT_NEAR(ENB_Params.BlankedPercent.load(), 5.0 * 100.0 / 1100.0, 1e-12);
    // The next second has nothing to blank.
    for (size_t pos = 1100; pos < 2200; pos += 100) DSP_DelayLine(ENB_MODE_REAL, rate, in.data() + pos, out.data() + pos, 100);
    EXPECT_EQ(ENB_Params.BlankedPercent.load(), 0.0);
}

TEST_F(DelayLineBlanker, InPlaceChunks)
{
    const int n = 256;
    SetParams(10.0 / 48000.0, 5.0 / 48000.0, 2.0);
    const std::vector<float> in = Signal(5000, {1234, 3000});
    std::vector<float> buffer = in;
    for (size_t pos = 0; pos + n <= buffer.size(); pos += n) DSP_DelayLine(ENB_MODE_REAL, 48000.0, buffer.data() + pos, buffer.data() + pos, n);
    const std::vector<float> expected = Expected(in, {1234, 3000}, 2 * n, 10, 5);
    for (size_t t = 0; t + n <= buffer.size(); ++t) ASSERT_EQ(buffer[t], expected[t]) << t;
}

TEST_F(DelayLineBlanker, TwoRealChannelsNeverBlankEachOther)
{
    // Both input boxes on real samples: their chunks alternate in the ring, so each channel
    // lags by one chunk of its own. A spike near the start of the right channel's chunk must
    // not clear the end of the left channel's chunk before it, and a hold running past the end
    // of the left channel's chunk must not reach the right channel's next one.
    const int n = 256;
    const double rate = 48000.0;
    SetParams(40.0 / rate, 30.0 / rate, 2.0);
    const std::set<size_t> leftSpikes = {n * 10 + 250};  // hold reaches into the next own chunk
    const std::set<size_t> rightSpikes = {n * 6 + 3};    // pre-trigger reaches back 37 samples
    const std::vector<float> left = Signal(n * 20, leftSpikes);
    const std::vector<float> right = Signal(n * 20, rightSpikes, 1.0);
    std::vector<float> outLeft(left.size());
    std::vector<float> outRight(right.size());
    for (size_t pos = 0; pos < left.size(); pos += n) {
        DSP_DelayLine(ENB_MODE_REAL, rate, left.data() + pos, outLeft.data() + pos, n, 0);
        DSP_DelayLine(ENB_MODE_REAL, rate, right.data() + pos, outRight.data() + pos, n, 1);
    }
    EXPECT_EQ(outLeft, Expected(left, leftSpikes, n, 40, 30));
    // The right channel's own previous chunk has left the ring's output already, so its
    // pre-trigger clearing shows only inside the chunk.
    std::vector<float> expectedRight = Expected(right, {}, n, 0, 0);
    for (size_t k = n * 6; k < n * 6 + 3 + 30; ++k) expectedRight[k + n] = 0.0F;
    EXPECT_EQ(outRight, expectedRight);
}

TEST_F(DelayLineBlanker, ClearRangeWrapsAroundTheRingAndCountsOnlyWhatItZeroes)
{
    const int n = 4096;
    std::vector<float> ones(n, 1.0F);
    std::vector<float> out(n);
    // Two chunks fill the whole ring with ones; the high rate keeps the share from being
    // taken yet.
    DSP_DelayLine(ENB_MODE_REAL, 1e9, ones.data(), out.data(), n);
    DSP_DelayLine(ENB_MODE_REAL, 1e9, ones.data(), out.data(), n);
    ENB_ClearRange(8190, 8194);  // entries 8190, 8191, 0 and 1
    ENB_ClearRange(-3, -2);      // entry 8189
    ENB_ClearRange(8190, 8194);  // already zero: not counted again
    // One more sample at a rate of 1 takes the share: 5 blanked of 8,193 processed.
    float one = 1.0F;
    DSP_DelayLine(ENB_MODE_REAL, 1.0, &one, out.data(), 1);
    EXPECT_NEAR(ENB_Params.BlankedPercent.load(), 5.0 * 100.0 / 8193.0, 1e-12);
}

}  // namespace

}  // namespace delay_line_blanker_test
