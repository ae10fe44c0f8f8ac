// The long-term average: accumulation by kind, normalisation, decay, and publishing as a
// spectrum in the channel's unit.
#include "analysis/long_term_average.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "config/user_config.h"
#include "dsp/sample_ring.h"

namespace long_term_average_test {

namespace {

// Adds short spectra with known powers to the global averages and reads the sums, weight and
// normalising factor back from them. The averages, their published spectra and the sample ring are
// globals, so the fixture clears them around each test. The last test follows the whole path:
// accumulate, divide by the weight, convert to the channel's unit and store a spectrum record.
// That path needs a ring for the sample rate and an existing destination record.
class LongTermAverage : public testing::Test {
  protected:
    void SetUp() override {
        CFG_ClearUserConfig();
        for (int c = 0; c < CLI_LTA_CHANNELS; ++c) {
            // Any accumulator still held is released before the structure is initialised again.
            CLI_FreeLongTermAverage(c);
            CLI_InitLongTermAverage(&CLI_LongTermAverages[c]);
        }
    }
    void TearDown() override {
        for (int c = 0; c < CLI_LTA_CHANNELS; ++c) {
            CLI_FreeLongTermAverage(c);
            DeleteSpectrum(&CLI_LongTermAverageSpectra[c]);
        }
        // Only the publishing test creates this ring, but it is deleted here so that a failed
        // assertion there does not leave it behind.
        BIGBUF_Delete(&BigBuffers[0]);
        CFG_ClearUserConfig();
    }
    static const T_LongTermAverage& Average(int c) { return CLI_LongTermAverages[c]; }
};

TEST_F(LongTermAverage, AccumulatesPowersByKind) {
    const std::vector<float> v = {1.0f, 2.0f, 3.0f, 4.0f};
    CLI_AccumulateLongTermAverage(0, v.data(), 4, CLI_LTA_MAGNITUDES, nullptr);
    ASSERT_NE(Average(0).Accumulator, nullptr);
    EXPECT_EQ(Average(0).Capacity, 4);
    // Magnitudes are squared before they are added, so 4 gives 16. The next call passes powers,
    // which are added as they are: 16 plus 4 is 20.
    EXPECT_EQ(Average(0).Accumulator[3], 16.0);
    CLI_AccumulateLongTermAverage(0, v.data(), 4, CLI_LTA_POWERS, nullptr);
    EXPECT_EQ(Average(0).Accumulator[3], 20.0);
    // Without decay each spectrum adds 1 to the weight.
    EXPECT_EQ(Average(0).Weight, 2.0);
    EXPECT_EQ(Average(0).UsedBins, 4);

    // Complex pairs: kind 1 always goes to channel 0 and reads count / 2 pairs.
    CLI_ResetLongTermAverage(0, 0);
    // Channel 1 is passed, yet the sums land in channel 0. The four floats are the pairs (1, 2)
    // and (3, 4), with powers 1 + 4 = 5 and 9 + 16 = 25.
    CLI_AccumulateLongTermAverage(1, v.data(), 4, CLI_LTA_COMPLEX_HALF, nullptr);
    EXPECT_EQ(Average(0).Accumulator[0], 5.0);
    EXPECT_EQ(Average(0).Accumulator[1], 25.0);
    EXPECT_EQ(Average(0).Accumulator[2], 0.0);
    EXPECT_EQ(Average(1).Accumulator, nullptr);
    // For this kind the count is the number of pairs, so 2 covers the same four floats, and the
    // channel passed is the one used.
    CLI_AccumulateLongTermAverage(1, v.data(), 2, CLI_LTA_COMPLEX_PAIRS, nullptr);
    EXPECT_EQ(Average(1).Accumulator[1], 25.0);

    // Channels 2 and 3 keep no average; a longer spectrum gets a larger accumulator.
    CLI_AccumulateLongTermAverage(2, v.data(), 4, CLI_LTA_MAGNITUDES, nullptr);
    EXPECT_EQ(Average(2).Accumulator, nullptr);
    const std::vector<float> longer(10, 1.0f);
    CLI_AccumulateLongTermAverage(1, longer.data(), 10, CLI_LTA_MAGNITUDES, nullptr);
    EXPECT_EQ(Average(1).Capacity, 10);
    // The old sums belonged to a shorter spectrum, so the larger accumulator begins again and
    // holds just this one.
    EXPECT_EQ(Average(1).Weight, 1.0);  // restarted
}

TEST_F(LongTermAverage, NormalisesToTheFirstSpectrumsEnergy) {
    UConfig.Display[0].LongTermAvrgOptions = CLI_LTA_NORMALISE;
    const std::vector<float> one(4, 1.0f);
    const std::vector<float> twice(4, std::sqrt(2.0f));
    CLI_AccumulateLongTermAverage(0, one.data(), 4, CLI_LTA_MAGNITUDES, nullptr);
    EXPECT_EQ(Average(0).NormFactor, 1.0);
    CLI_AccumulateLongTermAverage(0, twice.data(), 4, CLI_LTA_MAGNITUDES, nullptr);
    // The first spectrum has energy 4, the second 4 times 2 = 8, so the factor is 4 / 8 = 0.5.
    // Each bin then gains 2 times 0.5, which makes 2 in all.
    EXPECT_NEAR(Average(0).NormFactor, 0.5, 1e-6);
    EXPECT_NEAR(Average(0).Accumulator[0], 2.0, 1e-6);
}

TEST_F(LongTermAverage, SilentSpectrumLeavesTheSumsFinite) {
    UConfig.Display[0].LongTermAvrgOptions = CLI_LTA_NORMALISE;
    const std::vector<float> silence(4, 0.0f);
    const std::vector<float> one(4, 1.0f);
    // Silence comes first on purpose: an energy of 0 must not become the reference that later
    // spectra are scaled to.
    CLI_AccumulateLongTermAverage(0, silence.data(), 4, CLI_LTA_MAGNITUDES, nullptr);
    CLI_AccumulateLongTermAverage(0, one.data(), 4, CLI_LTA_MAGNITUDES, nullptr);
    CLI_AccumulateLongTermAverage(0, silence.data(), 4, CLI_LTA_MAGNITUDES, nullptr);
    // Only the middle spectrum contributes, with its full power of 1. The silent one after it
    // would otherwise mean a division by its energy of 0.
    EXPECT_EQ(Average(0).Accumulator[0], 1.0);
    EXPECT_TRUE(std::isfinite(Average(0).NormFactor));
}

TEST_F(LongTermAverage, DecaysWithTheHalfLife) {
    UConfig.Display[0].LTAvrgHalfLife = 1.0;
    UConfig.Display[0].WaterScrollInterval = 41.5884;  // one line: a factor of 1/e
    const std::vector<float> one(2, 1.0f);
    CLI_AccumulateLongTermAverage(0, one.data(), 2, CLI_LTA_MAGNITUDES, nullptr);
    // The spectrum just added is decayed too. Sum and weight shrink by the same factor, so the
    // average they give is still 1.
    EXPECT_NEAR(Average(0).Accumulator[1], std::exp(-1.0), 1e-12);
    EXPECT_NEAR(Average(0).Weight, std::exp(-1.0), 1e-12);
}

TEST_F(LongTermAverage, PublishesInTheChannelsUnit) {
    BigBuffers[0] = BIGBUF_Create(48000.0, 1, 0);
    ASSERT_NE(BigBuffers[0].load(), nullptr);
    // The record starts with one bin, and publishing has to make room for the 8 of the average.
    CLI_LongTermAverageSpectra[0] = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 1);
    T_AnalyserChannelConfig& channel = UConfig.Analyser[0].Channel[0];
    channel.NrOfSamples = 16;
    channel.PhysicalUnit = 9;
    channel.WindowFunc = 3;

    // The reset reserves 8 bins but leaves the weight at 0, and there is no average to divide out
    // yet.
    CLI_ResetLongTermAverage(0, 8);
    EXPECT_FALSE(CLI_GetLongTermAverageSpectrum(0));  // no weight yet

    const std::vector<float> half(8, 0.5f);
    T_ChunkInfo chunk;
    ChunkInfo_Init(&chunk);
    chunk.UnixTime = 1700000100.0L;
    CLI_AccumulateLongTermAverage(0, half.data(), 8, CLI_LTA_MAGNITUDES, &chunk);
    CLI_AccumulateLongTermAverage(0, half.data(), 8, CLI_LTA_MAGNITUDES, &chunk);
    EXPECT_EQ(Average(0).Published, 0);
    ASSERT_TRUE(CLI_GetLongTermAverageSpectrum(0));
    // Publishing sets this mark, and accumulating alone left it at 0.
    EXPECT_EQ(Average(0).Published, 1);
    const T_SPECTRUM* s = CLI_LongTermAverageSpectra[0];
    ASSERT_TRUE(IsValidSpectrum(s));
    EXPECT_EQ(s->iNrOfBins, 8);
    EXPECT_EQ(s->iAvrgCount, 2);
    EXPECT_EQ(s->iChannel, 0);
    EXPECT_EQ(s->iWindowFunc, 3);
    EXPECT_EQ(s->iScaleUnit, 9);
    // The ring's 48000 Hz over 16 samples per FFT gives 3000 Hz per bin.
    EXPECT_DOUBLE_EQ(s->dblBinWidth_Hz, 3000.0);
    EXPECT_DOUBLE_EQ(s->dblUnixTime, 1700000100.0);
    // The magnitude 0.5 is a power of 0.25. Two of them over a weight of 2 give 0.25 again, about
    // -6.02 dB.
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(SpectrumFloats(s)[i], 10.0 * std::log10(0.25), 1e-5);

    EXPECT_FALSE(CLI_GetLongTermAverageSpectrum(1));  // no ring, no accumulator
    EXPECT_FALSE(CLI_GetLongTermAverageSpectrum(2));
}

}  // namespace

}  // namespace long_term_average_test
