// Building the FFT filters from their settings: the built-in responses, response files taken
// over by the configuration, and the passband the frequency scale reads and moves.
#include "engine/fft_filter_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine/fft_filter_settings_scope.h"
#include "platform/instance_info.h"
#include "support/test_support.h"

namespace fft_filter_setup_test {

namespace {

// Fixture for building filters from UConfig. A test writes settings through S(), applies them with
// Build() or FFTFILT_ApplyConfig(), and checks the result in R() or in FftFilters. These are
// globals, so the settings scope puts them into a known state before a test and closes the filters
// after it. The scope sets the input rate to 8000 Hz; tests that need another rate call
// SetInputRate themselves.
class FftFilterSetup : public testing::Test {
  protected:
    void SetUp() override
    {
        // Remembered because the response file test points the data-files directory at its own
        // temporary one, which is gone when that test ends.
        savedFolder_ = APP_DataFilesDirectory();
        settings_ = std::make_unique<fftf_test::SettingsScope>();
    }
    void TearDown() override
    {
        // Resetting the scope closes the filters and clears the user record before the old
        // data-files directory comes back.
        settings_.reset();
        APP_SetDataFilesDirectory(savedFolder_);
    }

    T_FftFilterConfig& S(int k) { return UConfig.FftFilters.Filter[k]; }
    T_FftFilterResponse& R(int k) { return FftFilterResponses[k]; }

    // The order matters: the sync carries the settings from UConfig into FftFilterResponses, and
    // the rebuild then computes the curve of filter k from there. A rebuild without the sync would
    // work from the earlier settings.
    void Build(int k)
    {
        FFTFILT_SyncResponsesFromConfig();
        FFTFILT_RebuildFilter(k);
    }

    std::unique_ptr<fftf_test::SettingsScope> settings_;
    std::string savedFolder_;
};

TEST_F(FftFilterSetup, LowpassHasARaisedSineSlopeCentredOnTheCutoff)
{
    S(0).FilterFftSize = 1024;
    S(0).FftFilterType = CFG_FFTF_TYPE_LOWPASS;
    S(0).FftFilterOptions = 0;
    S(0).FftFilterFC = 1000.0;
    S(0).FftFilterSW = 200.0;
    Build(0);
    // A real filter keeps the points from 0 Hz to half the rate, both included: 1024 / 2 + 1 =
    // 513, spaced 8000 / 1024 = 7.8125 Hz.
    ASSERT_EQ(R(0).NumPoints, 513);
    // The cutoff is point 1000 / 7.8125 = 128. The 200 Hz slope spans 25.6 points, so about 12 lie
    // on either side: full gain up to 128 - 12 = 116, half gain at 128, nothing from 128 + 12 =
    // 140.
    for (int i = 0; i <= 116; ++i) ASSERT_FLOAT_EQ(R(0).ResponseRe[i], 1.0f) << i;
    EXPECT_FLOAT_EQ(R(0).ResponseRe[128], 0.5f);
    EXPECT_GT(R(0).ResponseRe[127], 0.5f);
    EXPECT_LT(R(0).ResponseRe[129], 0.5f);
    for (int i = 140; i < 513; ++i) ASSERT_FLOAT_EQ(R(0).ResponseRe[i], 0.0f) << i;
    // The filter took the curve and is ready to run.
    EXPECT_EQ(FftFilters[0].IsReady(), 1);
    EXPECT_EQ(FftFilters[0].GetFftSize(), 1024);
    float taken[600];
    ASSERT_EQ(FftFilters[0].GetResponse(taken, 513), 513);
    EXPECT_FLOAT_EQ(taken[128], 0.5f);
}

// Pins down which side of an edge the edge point itself belongs to, where an error of one point is
// easily made.
TEST_F(FftFilterSetup, BuiltInTypesTable)
{
    struct Case {
        int32_t type;
        double fc, bw;
        int index;
        float expected;
    };
    // rate 8000, N 1024: 7.8125 Hz per point; no slope.
    const Case cases[] = {
        {CFG_FFTF_TYPE_HIGHPASS, 1000.0, 0.0, 127, 0.0f},  {CFG_FFTF_TYPE_HIGHPASS, 1000.0, 0.0, 128, 1.0f},
        {CFG_FFTF_TYPE_BANDPASS, 1000.0, 500.0, 96, 0.0f}, {CFG_FFTF_TYPE_BANDPASS, 1000.0, 500.0, 97, 1.0f},
        {CFG_FFTF_TYPE_BANDPASS, 1000.0, 500.0, 159, 1.0f}, {CFG_FFTF_TYPE_BANDPASS, 1000.0, 500.0, 160, 0.0f},
        {CFG_FFTF_TYPE_BANDREJECT, 1000.0, 500.0, 96, 1.0f}, {CFG_FFTF_TYPE_BANDREJECT, 1000.0, 500.0, 128, 0.0f},
        {CFG_FFTF_TYPE_BANDREJECT, 1000.0, 500.0, 160, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " point " << c.index);
        S(0).FilterFftSize = 1024;
        S(0).FftFilterType = c.type;
        S(0).FftFilterFC = c.fc;
        S(0).FftFilterBW = c.bw;
        S(0).FftFilterSW = 0.0;
        Build(0);
        EXPECT_FLOAT_EQ(R(0).ResponseRe[c.index], c.expected);
    }
}

// Half the bandwidth is 2.5 Hz, or 0.32 of a point, which becomes h = 0, so no flat top is left.
// Half of the 78.125 Hz slope is s = 5 points, so the curve may differ from zero only in 128 - 5
// to 128 + 5.
TEST_F(FftFilterSetup, BandpassNarrowerThanABinPassesOnlyTheSlopeShape)
{
    S(0).FilterFftSize = 1024;
    S(0).FftFilterType = CFG_FFTF_TYPE_BANDPASS;
    S(0).FftFilterFC = 1000.0;
    S(0).FftFilterBW = 5.0;   // h = 0
    S(0).FftFilterSW = 78.125;  // s = 5
    Build(0);
    for (int i = 0; i < 513; ++i) {
        if (i < 123 || i > 133) {
            ASSERT_EQ(R(0).ResponseRe[i], 0.0f) << i;
        }
    }
    EXPECT_FLOAT_EQ(R(0).ResponseRe[128], 0.5f);  // both slopes meet at the centre
    EXPECT_GT(R(0).ResponseRe[127], 0.0f);
    EXPECT_LT(R(0).ResponseRe[127], 0.5f);
}

// With I/Q output the curve has as many points as the FFT and runs from -4000 Hz at point 0
// through 0 Hz at point 512. A band centred on 0 Hz must therefore be symmetric about 512, and its
// 500 Hz edge lies 500 / 7.8125 = 64 points away.
TEST_F(FftFilterSetup, ComplexBandpassAtZeroIsCentredOnTheMiddlePoint)
{
    S(0).FilterFftSize = 1024;
    S(0).FftFilterType = CFG_FFTF_TYPE_BANDPASS;
    S(0).FftFilterOptions = CFG_FFTF_IQ_OUTPUT;
    S(0).FftFilterFC = 0.0;
    S(0).FftFilterBW = 1000.0;
    S(0).FftFilterSW = 100.0;
    Build(0);
    ASSERT_EQ(R(0).NumPoints, 1024);
    EXPECT_FLOAT_EQ(R(0).ResponseRe[512], 1.0f);
    for (int d = 0; d < 100; ++d) ASSERT_FLOAT_EQ(R(0).ResponseRe[512 - d], R(0).ResponseRe[512 + d]) << d;
    EXPECT_FLOAT_EQ(R(0).ResponseRe[512 + 64], 0.5f);  // the edge, 500 Hz up
    EXPECT_EQ(R(0).ResponseRe[0], 0.0f);
}

// The arguments are low edge, high edge and shift. Since 500 Hz lies below the shift of 1000 Hz,
// the band is stored mirrored. The stored numbers still give the request back: shift 500 plus
// InvertTo 500 is 1000, and 1000 minus the centre of -500 is 1500, the middle of 500 to 2500 Hz.
TEST_F(FftFilterSetup, PassbandEdgesBelowTheShiftSwitchInversionOn)
{
    S(0).FftFilterType = CFG_FFTF_TYPE_BANDPASS;
    S(0).FftFilterOptions = CFG_FFTF_SHOW_PASSBAND;
    fftf_test::SetInputRate(48000.0);
    FFTFILT_SetPassbandEdges(&S(0), &R(0), 500.0, 2500.0, 1000.0);
    EXPECT_NE(S(0).FftFilterOptions & CFG_FFTF_INVERSION, 0);
    EXPECT_DOUBLE_EQ(R(0).InvertTo, 500.0);
    EXPECT_DOUBLE_EQ(R(0).InvertFrom, 0.0);
    EXPECT_DOUBLE_EQ(R(0).FreqShift, 500.0);
    EXPECT_DOUBLE_EQ(R(0).Bandwidth, 2000.0);
    EXPECT_DOUBLE_EQ(R(0).CenterFreq, -500.0);
    EXPECT_DOUBLE_EQ(S(0).FftFreqShift, 500.0);
    double low = 0, high = 0, shift = 0;
    ASSERT_TRUE(FFTFILT_GetPassband(0, &low, &high, &shift));
    EXPECT_DOUBLE_EQ(low, 500.0);
    EXPECT_DOUBLE_EQ(high, 2500.0);
}

TEST_F(FftFilterSetup, PassbandFollowsTheTypeAndTheShowOption)
{
    fftf_test::SetInputRate(48000.0);
    S(0).FftFilterOptions = 0;
    S(0).FftFilterType = CFG_FFTF_TYPE_LOWPASS;
    S(0).FftFilterFC = 3000.0;
    FFTFILT_SyncResponsesFromConfig();
    // The type is set straight in the response because FFTFILT_GetPassband takes it from there,
    // whereas a change of the show option in the settings counts at once, without another sync.
    R(0).FilterType = CFG_FFTF_TYPE_LOWPASS;
    double low = -1, high = -1, shift = -1;
    EXPECT_FALSE(FFTFILT_GetPassband(0, &low, &high, &shift));  // not shown
    S(0).FftFilterOptions = CFG_FFTF_SHOW_PASSBAND;
    EXPECT_TRUE(FFTFILT_GetPassband(0, &low, &high, &shift));
    EXPECT_DOUBLE_EQ(low, 0.0);
    EXPECT_DOUBLE_EQ(high, 3000.0);
    R(0).FilterType = CFG_FFTF_TYPE_HIGHPASS;
    EXPECT_TRUE(FFTFILT_GetPassband(0, &low, &high, &shift));
    EXPECT_DOUBLE_EQ(low, 3000.0);
    // A highpass has no upper edge of its own, so the passband ends at half the input rate, 48000
    // / 2.
    EXPECT_DOUBLE_EQ(high, 24000.0);
    R(0).FilterType = CFG_FFTF_TYPE_CUSTOM;
    EXPECT_FALSE(FFTFILT_GetPassband(0, &low, &high, &shift));
    EXPECT_FALSE(FFTFILT_GetPassband(2, &low, &high, &shift));
    // The highpass case left 3000 in low, so the zero shows that a refused call still overwrites
    // its output.
    EXPECT_EQ(low, 0.0);
}

// Parameter 3 moves the centre and keeps the width: 1600 Hz with 1000 Hz of bandwidth gives 1100
// to 2100 Hz. Parameter 2 moves the upper edge and keeps the lower one, so the band becomes 1100
// to 2600 Hz. The return value tells whether anything changed.
TEST_F(FftFilterSetup, CentreMovesOfATenthHertzOrLessAreIgnored)
{
    fftf_test::SetInputRate(48000.0);
    S(0).FftFilterOptions = CFG_FFTF_SHOW_PASSBAND;
    S(0).FftFilterType = CFG_FFTF_TYPE_BANDPASS;
    S(0).FftFilterFC = 1500.0;
    S(0).FftFilterBW = 1000.0;
    FFTFILT_ApplyConfig();
    EXPECT_FALSE(FFTFILT_SetFrequencyParam(0, 3, 1500.1));
    EXPECT_FALSE(FFTFILT_SetFrequencyParam(0, 3, 1499.9));
    EXPECT_DOUBLE_EQ(R(0).CenterFreq, 1500.0);
    EXPECT_TRUE(FFTFILT_SetFrequencyParam(0, 3, 1600.0));
    double low, high, shift;
    ASSERT_TRUE(FFTFILT_GetPassband(0, &low, &high, &shift));
    EXPECT_NEAR(low, 1100.0, 1e-9);
    EXPECT_NEAR(high, 2100.0, 1e-9);
    EXPECT_TRUE(FFTFILT_SetFrequencyParam(0, 2, 2600.0));
    ASSERT_TRUE(FFTFILT_GetPassband(0, &low, &high, &shift));
    EXPECT_NEAR(high, 2600.0, 1e-9);
    EXPECT_NEAR(low, 1100.0, 1e-9);
}

// The preset keeps the band's centre on 10000 Hz and moves the shift to suit. The middle of 300 to
// 3000 Hz is 1650, so the shift becomes 10000 - 1650 = 8350, and the edges are 8350 + 300 and 8350
// + 3000.
TEST_F(FftFilterSetup, UpperSidebandPresetOnABandAtTenKilohertz)
{
    fftf_test::SetInputRate(48000.0);
    S(0).FftFilterOptions = CFG_FFTF_SHOW_PASSBAND;
    S(0).FftFilterType = CFG_FFTF_TYPE_BANDPASS;
    S(0).FftFilterFC = 10000.0;
    S(0).FftFilterBW = 2000.0;
    FFTFILT_ApplyConfig();
    ASSERT_EQ(FFTFILT_SetPassbandPreset(0, 300.0, 3000.0, false), 1);
    double low, high, shift;
    ASSERT_TRUE(FFTFILT_GetPassband(0, &low, &high, &shift));
    EXPECT_NEAR(shift, 8350.0, 1e-9);
    EXPECT_NEAR(low, 8650.0, 1e-9);
    EXPECT_NEAR(high, 11350.0, 1e-9);
    // The lower sideband puts the band below the shift: received inverted.
    ASSERT_EQ(FFTFILT_SetPassbandPreset(0, 300.0, 3000.0, true), 1);
    EXPECT_NE(S(0).FftFilterOptions & CFG_FFTF_INVERSION, 0);
    ASSERT_TRUE(FFTFILT_GetPassband(0, &low, &high, &shift));
    EXPECT_NEAR(low, 8650.0, 1e-6);
    EXPECT_NEAR(high - low, 2700.0, 1e-6);
}

TEST_F(FftFilterSetup, AnExistingResponseFileOverridesTheSettings)
{
    test_support::TempDir dir;
    APP_SetDataFilesDirectory(dir.path());
    S(0).FilterFftSize = 1024;
    S(0).FftFilterType = CFG_FFTF_TYPE_LOWPASS;
    S(0).FftFilterFC = 1000.0;
    FFTFILT_SyncResponsesFromConfig();
    // Filter 1's response serves here only as a place to put together the curve for the file; the
    // file is then loaded into filter 0.
    T_FftFilterResponse& r = R(1);
    r.FilterType = CFG_FFTF_TYPE_CUSTOM;
    r.Options = 0;
    // 257 points of a real curve mean an FFT size of (257 - 1) * 2 = 512, which must replace the
    // 1024 set above.
    r.NumPoints = 257;
    r.CenterFreq = 777.0;
    // Neighbouring points differ, so a curve loaded one point off would fail the checks on points
    // 2 and 3.
    for (int i = 0; i < 257; ++i) r.ResponseRe[i] = i % 2 == 0 ? 1.0f : 0.25f;
    // A relative name is found in the data-files directory.
    ASSERT_EQ(FFTFILT_WriteResponseFile("custom.frs", &r), 1);
    std::strcpy(S(0).FftFilterResponse, "custom.frs");
    FFTFILT_ApplyConfig();
    EXPECT_EQ(S(0).FftFilterType, CFG_FFTF_TYPE_CUSTOM);
    EXPECT_EQ(S(0).FilterFftSize, 512);
    EXPECT_DOUBLE_EQ(S(0).FftFilterFC, 777.0);
    EXPECT_EQ(FftFilters[0].GetFftSize(), 512);
    float taken[300];
    ASSERT_EQ(FftFilters[0].GetResponse(taken, 257), 257);
    EXPECT_FLOAT_EQ(taken[2], 1.0f);
    EXPECT_FLOAT_EQ(taken[3], 0.25f);
    // exchange reads the flag and clears it in one step, so it does not stay set for later tests.
    EXPECT_EQ(FftFilterSettingsApplied.exchange(0), 1);
    EXPECT_EQ(FftFilterGraphRedraw.exchange(0), 1);
}

// Filter 1 starts with a different size and notch speed, so 2048 and 0.25 can only have come from
// filter 0.
TEST_F(FftFilterSetup, SameForAllCopiesFilterZerosSettingsAndNotchesComeFromFilterZero)
{
    S(0).FftSame4All = 1;
    S(0).FilterFftSize = 2048;
    S(0).FftFilterType = CFG_FFTF_TYPE_HIGHPASS;
    S(0).FftFilterFC = 300.0;
    S(0).FftANotchSpeed = 0.25;
    S(1).FftANotchSpeed = 0.75;
    S(1).FilterFftSize = 256;
    FFTFILT_ApplyConfig();
    EXPECT_EQ(S(1).FilterFftSize, 2048);
    EXPECT_EQ(S(1).FftFilterType, CFG_FFTF_TYPE_HIGHPASS);
    EXPECT_EQ(FftFilters[1].GetFftSize(), 2048);
    EXPECT_FLOAT_EQ(FftFilters[1].NotchSpeed, 0.25f);
    EXPECT_FLOAT_EQ(FftFilters[0].NotchSpeed, 0.25f);
}

// Load copies from the settings to the plug-in block, save copies the other way. Both return true
// only when something differed, so repeating a call gives false. Filter numbers 2 and -1 are
// refused.
TEST_F(FftFilterSetup, PluginParametersGoBetweenSettingsAndBlock)
{
    S(1).FFPluginParam[5] = 2.5;
    S(1).PluginWinX = 40;
    EXPECT_TRUE(FFTFILT_LoadPluginParams(1));
    EXPECT_EQ(FftFilters[1].PluginBlock.Params[5].Value, 2.5);
    EXPECT_EQ(FftFilters[1].PluginBlock.PanelX, 40);
    EXPECT_FALSE(FFTFILT_LoadPluginParams(1));
    FftFilters[1].PluginBlock.Params[7].Value = -1.0;
    EXPECT_TRUE(FFTFILT_SavePluginParams(1));
    EXPECT_EQ(S(1).FFPluginParam[7], -1.0);
    EXPECT_FALSE(FFTFILT_SavePluginParams(1));
    EXPECT_FALSE(FFTFILT_SavePluginParams(2));
    EXPECT_FALSE(FFTFILT_LoadPluginParams(-1));
}

// Edge 0 is the lower and edge 1 the upper; another edge number or filter 3 reads as 0. Moving the
// upper edge to 3000 Hz keeps the lower at 1000, so the settings must take a new width, 2000, and
// a new centre, 2000.
TEST_F(FftFilterSetup, BandEdgesReadAndMoveOneEdge)
{
    S(0).FftFilterType = CFG_FFTF_TYPE_BANDPASS;
    S(0).FftFilterFC = 1500.0;
    S(0).FftFilterBW = 1000.0;
    FFTFILT_ApplyConfig();
    EXPECT_DOUBLE_EQ(FFTFILT_GetBandEdge(0, 0), 1000.0);
    EXPECT_DOUBLE_EQ(FFTFILT_GetBandEdge(0, 1), 2000.0);
    EXPECT_DOUBLE_EQ(FFTFILT_GetBandEdge(0, 2), 0.0);
    EXPECT_DOUBLE_EQ(FFTFILT_GetBandEdge(3, 0), 0.0);
    EXPECT_TRUE(FFTFILT_SetBandEdge(0, 1, 3000.0));
    EXPECT_DOUBLE_EQ(FFTFILT_GetBandEdge(0, 0), 1000.0);
    EXPECT_DOUBLE_EQ(FFTFILT_GetBandEdge(0, 1), 3000.0);
    EXPECT_DOUBLE_EQ(S(0).FftFilterBW, 2000.0);
    EXPECT_DOUBLE_EQ(S(0).FftFilterFC, 2000.0);
}

}  // namespace

}  // namespace fft_filter_setup_test
