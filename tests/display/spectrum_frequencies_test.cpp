// Display frequencies, baseband frequencies and bin numbers.
#include "devices/rig_control.h"
#include "display/spectrum_frequencies.h"

#include <gtest/gtest.h>

#include <cmath>

#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "analysis/input/analysis_input.h"
#include "engine/node_rates.h"

namespace spectrum_frequencies_test {

namespace {

// Every function tested here reads global configuration, so the fixture starts each test from a
// cleared one. A rate of 48000 with divisor 1 puts the edge of the input band at 24000 Hz, which
// the expected values below build on.
class SpectrumFrequencies : public testing::Test {
  protected:
    void SetUp() override {
        CFG_ClearUserConfig();
        UConfig.SampleRate = 48000;
        UConfig.SampleRateDivisor = 1;
        RigControl.VfoFrequency = 0.0;
    }
    // Tests also change the audio file parameters and the VFO frequency, which clearing the user
    // configuration is not relied on to restore; left set, they would leak into later tests.
    void TearDown() override {
        CFG_ClearUserConfig();
        AudioFileParams = T_AudioFileParams{};
        RigControl.VfoFrequency = 0.0;
    }
};

// Builds a one-channel-layout spectrum with the given frequency axis. The caller owns it and must
// release it with DeleteSpectrum.
T_SPECTRUM* Spectrum(double f0, double width, int32_t bins) {
    T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 0, bins);
    s->dblFreqOffset_Hz = f0;
    s->dblBinWidth_Hz = width;
    return s;
}

TEST_F(SpectrumFrequencies, FrequencyToBin) {
    struct Case {
        double f0, width, f;
        int32_t want;
    };
    // The expected bins fit (f - f0) / width + 0.5 rounded to nearest: 4 Hz gives 0.9, so bin 1;
    // 985 Hz gives 99, the last of 100 bins. A result of -1 means no bin, so a computed bin of -1
    // has to be reported as 0 to stay distinct: -16 Hz gives -1.1, while -26 Hz gives -2.1 and is
    // refused.
    const Case cases[] = {
        {0.0, 10.0, 4.0, 1},  // bin 0 is centred on 0 Hz
        {5.0, 10.0, 14.0, 1},    {0.0, 10.0, 0.0, 0},
        {0.0, 10.0, -16.0, 0},  // -1 counts as bin 0
        {0.0, 10.0, -26.0, -1},  {0.0, 10.0, 985.0, 99},
        {0.0, 10.0, 1000.0, -1},  // beyond the last bin
        {0.0, 60000.0, 4.0, -1},  // bin width above 50 kHz
        {0.0, 0.0, 4.0, -1},
    };
    for (const Case& c : cases) {
        T_SPECTRUM* s = Spectrum(c.f0, c.width, 100);
        EXPECT_EQ(CLI_FreqToBin(s, c.f, CLI_FREQ_AUTO), c.want)
            << c.f0 << " " << c.width << " " << c.f;
        DeleteSpectrum(&s);
    }
    EXPECT_EQ(CLI_FreqToBin(nullptr, 4.0, 0), -1);
    // A radio frequency above the input band is taken back to baseband first.
    UConfig.Display[0].FreqOffset = 7e6;
    // Taking off the 7 MHz offset leaves 504 Hz, or 50.9 in bins, hence 51.
    T_SPECTRUM* s = Spectrum(0.0, 10.0, 100);
    EXPECT_EQ(CLI_FreqToBin(s, 7e6 + 504.0, CLI_FREQ_AUTO), 51);
    // NaN fails every ordered comparison, so it needs its own check that range tests alone may not
    // provide.
    EXPECT_EQ(CLI_FreqToBin(s, std::nan(""), CLI_FREQ_AUTO), -1);
    DeleteSpectrum(&s);
}

TEST_F(SpectrumFrequencies, ToBaseband) {
    UConfig.Display[0].FreqOffset = 10e6;
    EXPECT_EQ(CLI_ToBasebandFreq(0, 0, 10001000.0, CLI_FREQ_AUTO), 1000.0);
    EXPECT_EQ(CLI_ToBasebandFreq(0, 0, 1000.0, CLI_FREQ_AUTO), 1000.0);  // inside: kept
    // Folding takes the remainder by half the sample rate and keeps the sign: 30000 - 24000 =
    // 6000, not the alias at -18000.
    EXPECT_EQ(CLI_ToBasebandFreq(0, 0, 30000.0, CLI_FREQ_UNSHIFTED), 6000.0);
    EXPECT_EQ(CLI_ToBasebandFreq(0, 0, -30000.0, CLI_FREQ_UNSHIFTED), -6000.0);
    // The offset comes off even though 1000 Hz is already inside the band: -9999000 less 416 x
    // 24000 leaves -15000.
    EXPECT_EQ(CLI_ToBasebandFreq(0, 0, 1000.0, CLI_FREQ_REMOVE_OFFSET), -15000.0);
    EXPECT_EQ(CLI_ToBasebandFreq(-1, -3, 10001000.0, CLI_FREQ_AUTO), 1000.0);  // as 0, 0
    AudioFileParams.Mode = ANALYSIS_MODE_DIRECT;  // an input of 1 S/s: nothing to fold into
    AudioFileParams.FileSampleRate = 1.0;
    EXPECT_EQ(CLI_ToBasebandFreq(0, 0, 30000.0, CLI_FREQ_UNSHIFTED), 30000.0);
}

TEST_F(SpectrumFrequencies, RemoveOffset) {
    UConfig.Display[0].FreqOffset = 10e6;
    EXPECT_EQ(CLI_RemoveFreqOffset(0, 1000.0), 1000.0);
    // The band edge itself still counts as baseband and keeps its value.
    EXPECT_EQ(CLI_RemoveFreqOffset(0, 24000.0), 24000.0);
    EXPECT_EQ(CLI_RemoveFreqOffset(0, 10001000.0), 1000.0);
    EXPECT_EQ(CLI_RemoveFreqOffset(0, -5.0), -5.0);
    UConfig.Display[1].FreqOffset = -100.0;
    // Subtracting a negative offset raises the frequency, and unlike the baseband conversion
    // nothing is folded back below 24000.
    EXPECT_EQ(CLI_RemoveFreqOffset(1, 30000.0), 30100.0);
    EXPECT_EQ(CLI_RemoveFreqOffset(1, -200.0), -300.0);  // at or below -offset: offset added
}

TEST_F(SpectrumFrequencies, OffsetWithTheVfo) {
    UConfig.Display[0].FreqOffset = 100.0;
    UConfig.NcoFreqHz = 7e6;
    EXPECT_EQ(CLI_GetFreqOffset(0, 0), 100.0);
    UConfig.SdrOptions = CFG_SDR_ADD_VFO_TO_FREQUENCIES;
    EXPECT_EQ(CLI_GetFreqOffset(0, 0), 7e6 + 100.0);
    EXPECT_EQ(CLI_GetFreqOffset(0, 1), 7e6 + 100.0);
    // The option affects sections 0 and 1 only; section 2 keeps the plain display offset.
    EXPECT_EQ(CLI_GetFreqOffset(0, 2), 100.0);
    EXPECT_EQ(CLI_GetFreqOffset(0, 9), 7e6 + 100.0);  // counts as section 0
    // A section that shows the transceiver's scope is centred on the scope's range.
    UConfig.Display[0].Section[0].SpectrumSource = 1;
    // For such a section the transceiver's VFO replaces the NCO frequency in the sum instead of
    // adding to it.
    RigControl.VfoFrequency = 14.1e6;
    EXPECT_EQ(CLI_GetFreqOffset(0, 0), 14.1e6 + 100.0);
}

TEST_F(SpectrumFrequencies, AnalyserChannels) {
    EXPECT_EQ(CLI_ClampAnalyserChannel(3), 3);
    // Out-of-range channels fall back to 0, not to the nearest valid one.
    EXPECT_EQ(CLI_ClampAnalyserChannel(4), 0);
    EXPECT_EQ(CLI_ClampAnalyserChannel(-1), 0);
    EXPECT_FALSE(CLI_IsChannelConnected(1));
    UConfig.Analyser[0].ConnectSpectrumCh2To = 2;
    EXPECT_TRUE(CLI_IsChannelConnected(1));
    EXPECT_FALSE(CLI_IsChannelConnected(0));
    UConfig.Analyser[0].ConnectSpectrumCh2To = -1;
    // With the connection at -1 channel 2 becomes 0, whereas channel 3 was accepted under the
    // cleared configuration.
    EXPECT_EQ(CLI_ClampAnalyserChannel(2), 0);
}

// The correction is the current NCO frequency less the VFO frequency stored in the spectrum, here
// 7000100 - 7000000 = 100 Hz. It needs both the option and a section showing the scope, so the
// test enables them one at a time.
TEST_F(SpectrumFrequencies, VfoCorrectionOfScopeSpectra) {
    T_SPECTRUM* s = Spectrum(0.0, 10.0, 10);
    s->dblVfoFreq_Hz = 7000000.0;
    UConfig.NcoFreqHz = 7000100.0;
    EXPECT_EQ(CLI_GetVfoCorrection(0, 0, s), 0.0);  // option off
    UConfig.SdrOptions = CFG_SDR_ADD_VFO_TO_FREQUENCIES;
    EXPECT_EQ(CLI_GetVfoCorrection(0, 0, s), 0.0);  // section shows the analyser
    UConfig.Display[0].Section[0].SpectrumSource = 1;
    EXPECT_EQ(CLI_GetVfoCorrection(0, 0, s), 100.0);
    // A difference of 0.005 Hz is treated as no change and gives exactly 0.
    UConfig.NcoFreqHz = 7000000.005;
    EXPECT_EQ(CLI_GetVfoCorrection(0, 0, s), 0.0);
    // A stored VFO of 0 yields no correction; a plain difference would shift the spectrum by the
    // full 7000100 Hz.
    s->dblVfoFreq_Hz = 0.0;
    UConfig.NcoFreqHz = 7000100.0;
    EXPECT_EQ(CLI_GetVfoCorrection(0, 0, s), 0.0);
    DeleteSpectrum(&s);
}

}  // namespace

}  // namespace spectrum_frequencies_test
