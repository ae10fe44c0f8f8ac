// The calibrator window's logic without widgets: number texts, the settings shown and read
// back, the labels per algorithm, the readouts and the text areas' cut.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "config/user_config.h"
#include "references/calibrator_view.h"

namespace calibrator_view_test {

namespace {

// Checks the functions that turn calibrator settings and measurements into window texts and flags,
// and edited texts back into settings. The settings functions work on the global UConfig, so this
// fixture copies it before each test and puts it back afterwards. Tests whose functions get their
// data as arguments run without the fixture, under a suite name of their own, since GoogleTest
// does not allow TEST and TEST_F in one suite.
class CalibratorView : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = std::make_unique<T_UConfig>(UConfig); }
    void TearDown() override { UConfig = *saved_; }
    std::unique_ptr<T_UConfig> saved_;
};

TEST(CalibratorViewText, FixedDecimals)
{
    const struct {
        double v;
        // At least min decimals are shown and at most max: trailing zeros go only down to min, so
        // 1.0 with 1 to 5 stays "1.0", while 0.123456 is rounded to "0.12346". Negative zero loses
        // its sign.
        int min, max;
        const char* text;
    } cases[] = {{10.0, 0, 1, "10"},      {1.5, 0, 1, "1.5"},           {1.0, 1, 5, "1.0"},
                 {0.123456, 1, 5, "0.12346"}, {15625.0, 6, 10, "15625.000000"}, {3.0, 1, 2, "3.0"},
                 {-0.0, 0, 1, "0"},       {0.27777777, 2, 14, "0.27777777"}};
    for (const auto& k : cases) EXPECT_EQ(CALWIN_Fixed(k.v, k.min, k.max), k.text) << k.v;
}

TEST_F(CalibratorView, ReferenceShownPerAlgorithm)
{
    // The GPS wording needs both a GPS algorithm (3 or 4) and a fitting rate: 15625 under
    // algorithm 3, or 1.0 under algorithm 1, is shown as a plain frequency with six decimals.
    EXPECT_EQ(CALWIN_FormatReference(3, 1.0), "1.0 Hz [GPS pulse rate]");
    EXPECT_EQ(CALWIN_FormatReference(4, 100.0), "100.0 Hz [GPS pulse rate]");
    EXPECT_EQ(CALWIN_FormatReference(3, 15625.0), "15625.000000 Hz");
    EXPECT_EQ(CALWIN_FormatReference(1, 1.0), "1.000000 Hz");
    // The text has four decimals, yet the result has ten: a listed frequency is recognised and
    // replaced by its more exact value. 14880.95 is not close enough and stays as typed.
    // Unreadable text yields the second argument.
    EXPECT_DOUBLE_EQ(CALWIN_ParseReference("14880.9524 [\"Alpha\" f3]", 0.0), 14880.9523809524);
    EXPECT_DOUBLE_EQ(CALWIN_ParseReference("14880.95", 0.0), 14880.95);
    EXPECT_DOUBLE_EQ(CALWIN_ParseReference("%%", 123.0), 123.0);
}

TEST_F(CalibratorView, SettingsShownAndReadBack)
{
    UConfig.Algorithm = 3;
    UConfig.RefPeriodicity = 0.0;
    // Holds two settings in one number: 0x103 is shown as source node 3 plus the complex input
    // flag 0x100. Applying the view must join them again to 0x103.
    UConfig.SrCalConnectTo = 0x103;
    // Out of range on purpose, like the resampling mode 7 below: the scope option becomes -1, the
    // resampling mode 0.
    UConfig.ScopeOpt = 9;
    UConfig.ResampleInputMode = 7;
    UConfig.SrCalEnabled = 0;
    T_SrCalSettingsView v = CALWIN_ShowSrSettings();
    EXPECT_TRUE(v.PeriodicityLightRed);
    EXPECT_EQ(v.Periodicity, "");
    EXPECT_EQ(v.SourceNode, 3);
    EXPECT_TRUE(v.ComplexInput);
    EXPECT_EQ(v.ScopeOpt, -1);
    EXPECT_EQ(v.ResampleMode, 0);
    // Showing the settings corrected the mode only in the view. Without this line the stored 7
    // would differ from the view's 0, and the first apply would count as a resampling change.
    UConfig.ResampleInputMode = 0;
    // Only Enabled, MeasureOnly and the resampling ask for new audio settings.
    EXPECT_FALSE(CALWIN_ApplySrSettings(v));
    EXPECT_EQ(UConfig.SrCalConnectTo, 0x103);
    v.AlternativeAlgo = !v.AlternativeAlgo;
    EXPECT_FALSE(CALWIN_ApplySrSettings(v));
    v.Enabled = true;
    EXPECT_TRUE(CALWIN_ApplySrSettings(v));
    v.ResampleMode = 2;
    EXPECT_TRUE(CALWIN_ApplySrSettings(v));
    // The same view applied twice: the previous call already stored mode 2, so nothing differs any
    // more.
    EXPECT_FALSE(CALWIN_ApplySrSettings(v));

    UConfig.FoCalRefFrequency = 1000.5;
    UConfig.MaxFreqOffset = 2.25;
    T_FoCalSettingsView f = CALWIN_ShowFoSettings();
    EXPECT_EQ(f.RefFrequency, "1000.5000");
    EXPECT_EQ(f.MaxOffset, "2.25");
    f.Averages = "99999";
    f.MinRefAmpl = "loud";
    f.Bandwidth = "?";
    // Set after the view was made, so the 4.0 expected below can only be the value in UConfig at
    // the time of applying, kept because "?" is no number. The averages are limited instead, 99999
    // to 1024.
    UConfig.FoCalBandwidth = 4.0;
    CALWIN_ApplyFoSettings(f);
    EXPECT_EQ(UConfig.FoCalAverages, 1024);
    EXPECT_EQ(UConfig.FoCalMinRefAmpl, -80);
    EXPECT_DOUBLE_EQ(UConfig.FoCalBandwidth, 4.0);
}

TEST(CalibratorViewText, LabelsPerAlgorithm)
{
    const struct {
        int algorithm;
        const char* label;
        bool silver;
    } cases[] = {{0, "Periodicity:", true},
                 {1, "Periodicity:", true},
                 {2, "Bitrate:", true},
                 {3, "NMEA bit/s", false},
                 {4, "NMEA n/a", false}};
    for (const auto& k : cases) {
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(CALWIN_PeriodicityLabel(k.algorithm), k.label);
        EXPECT_EQ(CALWIN_PulseWidthSilver(k.algorithm), k.silver);
    }
    // Under the GPS algorithms a rate that does not fit, too high (15625) or too low (0.05), is
    // replaced by the GPS pulse rate. 10 Hz fits and needs no replacement, and algorithm 1 leaves
    // even 15625 alone.
    EXPECT_EQ(CALWIN_GpsReferenceFix(3, "15625", 0.0), CALWIN_GPS_PULSE_RATE);
    EXPECT_EQ(CALWIN_GpsReferenceFix(4, "0.05 Hz", 0.0), CALWIN_GPS_PULSE_RATE);
    EXPECT_EQ(CALWIN_GpsReferenceFix(3, "10 Hz", 0.0), "");
    EXPECT_EQ(CALWIN_GpsReferenceFix(1, "15625", 0.0), "");
    EXPECT_EQ(CALWIN_ScopeOptionItem(1, 0), "[0]  Spectrum");
    EXPECT_EQ(CALWIN_ScopeOptionItem(3, 4), "[4]  Sync'd Processed Waveform");
}

TEST(CalibratorViewText, PresetRowsExcludeEachOther)
{
    // An MSK transmitter on an "Alpha" frequency is taken as "Alpha".
    const T_RefPreset alphaMsk = CALWIN_ReferencePreset("11904.7619 [MSK200]", 0.0, 48000);
    EXPECT_EQ(alphaMsk.Algorithm, 1);
    EXPECT_EQ(alphaMsk.Periodicity, "0.27777777");
    const T_RefPreset none = CALWIN_ReferencePreset("12345", 0.0, 48000);
    EXPECT_FALSE(none.Matched);
    EXPECT_FALSE(none.SampleRateTooLow);
    // Half of an odd rate is its integer half.
    EXPECT_TRUE(CALWIN_ReferencePreset("5512.5", 0.0, 11025).SampleRateTooLow);
    EXPECT_FALSE(CALWIN_ReferencePreset("5512", 0.0, 11025).SampleRateTooLow);
}

TEST(CalibratorViewText, Readouts)
{
    T_FreqCalShown s{};
    const int ratios[DEC_MAX_STAGES] = {2, 2, 2, 3, 1, 1, 1, 1, 1, 1, 1, 1};
    for (int i = 0; i < DEC_MAX_STAGES; ++i) s.StageRatios[i] = ratios[i];
    s.DecimationRatio = 24;
    // Zero has no logarithm, so the level is shown as -200.0 dB.
    s.RefAmplitude = 0.0;
    s.BroadbandAmplitude = 2.5;
    s.SSN_dB = -3.0;
    // Phases are held in radians and shown in degrees: pi / 2 becomes 90.0.
    s.LastPhase = 3.14159265358979323846 / 2;
    s.DeltaPhi = 0.0;
    s.AveragedRate = 48000.123;
    // Carries the measurement count of the last history entry from call to call. Here it equals
    // the count in s, both 0, so no entry is made.
    int32_t last = 0;
    T_SrCalReadout r = CALWIN_SrReadout(s, 0, &last, 0.0);
    EXPECT_EQ(r.DecimationScheme, "Decimation: 2*2*2*3*1*1*1*1*1*1*1*1 = 24");
    EXPECT_EQ(r.SignalLevels, "S=-200.0 dB  S/(S+N)=0.000/2.500 = -3.0 dB");
    EXPECT_EQ(r.RefLockPhase, "Phase=90.0 °  DeltaPhi=0.000 °");
    EXPECT_EQ(r.LockedRate, "48000.123000");
    EXPECT_FALSE(r.HistoryEntry);

    // Levels are relative to 32767, so this amplitude gives 0.0 dB. Only the first nine characters
    // are compared, because the rest depends on the other fields.
    s.RefAmplitude = 32767.0;
    EXPECT_EQ(CALWIN_SignalLevels(s).substr(0, 9), "S=0.0 dB ");

    // The GPS algorithms show the pulse detector's lines; far off GPS time in red.
    std::snprintf(s.PulseInfo[0], sizeof s.PulseInfo[0], "%s", "line one");
    std::snprintf(s.PulseInfo[3], sizeof s.PulseInfo[3], "%s", "line four");
    // Differs from the 0 in last, so the next readout yields one history entry, the deviation with
    // its sign, and moves last on to 3.
    s.MeasurementCount = 3;
    s.Deviation_ppm = 1.5;
    r = CALWIN_SrReadout(s, 3, &last, -6.0);
    EXPECT_EQ(r.DecimationScheme, "line one");
    EXPECT_EQ(r.TimeInfo, "line four");
    EXPECT_TRUE(r.TimeInfoRed);
    ASSERT_TRUE(r.HistoryEntry);
    EXPECT_EQ(*r.HistoryEntry, "+1.500");
    EXPECT_EQ(last, 3);
    // An offset of 4.0 is still within the tolerance, where -6.0 above was not.
    EXPECT_FALSE(CALWIN_SrReadout(s, 3, &last, 4.0).TimeInfoRed);

    s.Algorithm = 2;
    s.DecimationRatio = 8;
    s.BinSpacing = 2.0;
    s.ErrorIntegral = -1.5;
    // Algorithm 2 puts the error integral, decimation and bin spacing where the others show the
    // phase.
    EXPECT_EQ(CALWIN_SrReadout(s, 2, &last, 0.0).RefLockPhase, "Error Integral=-1.50000 Dec=8 Rbw=2.000 Hz");

    T_FreqCalShown fo{};
    fo.MeasuredFrequency = 1000.25;
    fo.AverageOffset = 0.0012345;
    // The lock phase appears as "Ref", pi as 180.0; the phase itself was left at zero.
    fo.LockPhase = 3.14159265358979323846;
    const T_FoCalReadout f = CALWIN_FoReadout(fo);
    EXPECT_EQ(f.MeasuredFreq, "1000.25");
    EXPECT_EQ(f.AverageOffset, "0.0012345");
    EXPECT_EQ(f.Phase, "Phase=0.0 °  Ref=180.0 °");
}

TEST(CalibratorViewText, TextAreaCut)
{
    EXPECT_EQ(CALWIN_CutText(std::string(12000, 'a')).size(), 12000u);
    // One character over the 12000 that are still kept whole. The cut then drops the oldest text
    // from the front, here the 2001 a's, and leaves the last 10000 characters, so the text can
    // grow again before the next cut.
    const std::string long_ = std::string(2001, 'a') + std::string(10000, 'b');
    EXPECT_EQ(CALWIN_CutText(long_), std::string(10000, 'b'));
}

}  // namespace

}  // namespace calibrator_view_test
