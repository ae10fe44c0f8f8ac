// The kept output values and the frequency of bin 0 of a channel's FFT, by the channel's settings
// and its ring's rate and centre.
#include "analysis/channel_spectrum.h"

#include <gtest/gtest.h>

#include "config/analyser_settings.h"
#include "config/user_config.h"
#include "dsp/sample_ring.h"

namespace channel_spectrum_test {

namespace {

TEST(ChannelSpectrum, KeptBinsAndBinZero)
{
    T_AnalyserChannelConfig& c = UConfig.Analyser[0].Channel[0];
    const T_AnalyserChannelConfig saved = c;
    UConfig.Analyser[0].Same4AllChnls = 1;
    c.ComplexFFT = CFG_FFT_COMPLEX_SHIFTED;
    c.RateDivisor = 4;
    EXPECT_EQ(KeptBinCount(0, 0, 8192), 4096);
    c.RateDivisor = 1;
    EXPECT_EQ(KeptBinCount(0, 0, 8192), 8192);
    c.ComplexFFT = CFG_FFT_REAL;
    c.RateDivisor = 4;
    EXPECT_EQ(KeptBinCount(0, 0, 8192), 8192);

    ASSERT_EQ(BIGBUF_Configure(&BigBuffers[0], 1, 0, 48000.0, 4, 7000.0, 0.0, BIGBUF_TYPE_MIXED, 1, 65536), 1);
    c.ComplexFFT = CFG_FFT_COMPLEX_SHIFTED;
    EXPECT_NEAR(Bin0FrequencyOffset(0, 0), 7000.0 - 12000.0 * 0.25, 1e-6);
    c.RateDivisor = 1;
    BIGBUF_Configure(&BigBuffers[0], 1, 0, 48000.0, 1, 0.0, 0.0, BIGBUF_TYPE_MIXED, 1, 65536);
    EXPECT_NEAR(Bin0FrequencyOffset(0, 0), -0.5 * 48000.0, 1e-6);
    c.ComplexFFT = CFG_FFT_REAL;
    EXPECT_EQ(Bin0FrequencyOffset(0, 0), 0.0);
    BIGBUF_Delete(&BigBuffers[0]);
    UConfig.Analyser[0].Same4AllChnls = 0;
    c = saved;
}

}  // namespace

}  // namespace channel_spectrum_test
