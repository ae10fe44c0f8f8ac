// The interpreter's spectrum functions on synthetic spectra with known answers, through the
// real interpreter: argument syntax, channel and range errors, the noise floor, the mean
// level, the interpolated peak, the effective value, the spread and the SINAD.
#include "display/spectrum_script_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "config/user_config.h"
#include "analysis/long_term_average.h"
#include "display/spectrum_frequencies.h"
#include "dsp/spectrum_feed.h"
#include "dsp/spectrum_record.h"
#include "script/interpreter.h"
#include "script/messages.h"
#include "script/script_hooks.h"
#include "script/script_test_support.h"
#include "script/spectrum_functions.h"
#include "util/units.h"

namespace spectrum_script_functions_test {

namespace {

using script_test::Evaluate;

// Checks the measuring functions on spectra filled by hand, whose results can be worked out on
// paper, both by direct calls and as script text run by the interpreter. Bin i lies at i * 10 Hz,
// so bin 100 is 1000 Hz. The fixture registers the functions and lends them its two spectra as
// channels #1 and #2, while sinad reads the feed's current spectra and so needs its own set-up. In
// direct calls 1e300 marks a result that could not be computed.
constexpr int32_t kBins = 1000;
constexpr double kWidth = 10.0;

// The caller owns the result and frees it with DeleteSpectrum. Window function 0 matters to the
// effective value, which is scaled by a factor for 1 and 2.
T_SPECTRUM* MakeSpectrum(int32_t unit, float fill)
{
    T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 1, kBins);
    s->dblBinWidth_Hz = kWidth;
    s->dblFreqOffset_Hz = 0.0;
    s->iScaleUnit = unit;
    s->dblScaleFactor = 1.0;
    s->iWindowFunc = 0;
    float* v = SpectrumFloats(s);
    for (int32_t i = 0; i < kBins; ++i) v[i] = fill;
    return s;
}

// The newest spectra that "sinad" reads: the spectrum feed's current spectra.
T_SPECTRUM* (&g_latest)[SPECFEED_SLOTS] = CurrentSpectra;

class SpectrumFunctionsTest : public script_test::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        savedAnalyser_ = UConfig.Analyser[0];
        savedOffset_ = UConfig.Display[0].FreqOffset;
        // Levels are converted to the analyser's physical unit, so dB here lets the dB spectra
        // come out with their own numbers.
        UConfig.Analyser[0].Channel[0].PhysicalUnit = UNIT_DB;
        ASSERT_EQ(CLI_RegisterSpectrumFunctions(), 0);
        spectrum_ = MakeSpectrum(UNIT_DB, -100.0f);
        second_ = MakeSpectrum(UNIT_DB, -50.0f);
        // The functions get the addresses of the pointers, not the spectra, so a test that deletes
        // or replaces a spectrum changes what they see at once.
        CLI_SetSpectrumRefs(&spectrum_, &second_);
    }
    void TearDown() override
    {
        // The references are withdrawn before the spectra are freed, since they point into this
        // fixture, which ends with the test.
        CLI_SetSpectrumRefs(nullptr, nullptr);
        g_latest[0] = g_latest[1] = nullptr;
        DeleteSpectrum(&spectrum_);
        DeleteSpectrum(&second_);
        UConfig.Analyser[0] = savedAnalyser_;
        UConfig.Display[0].FreqOffset = savedOffset_;
        ScriptTest::TearDown();
    }
    // The bins a range of frequencies names, as the functions find them.
    int32_t Bin(double f) const { return CLI_FreqToBin(spectrum_, f, CLI_FREQ_AUTO); }

    T_SPECTRUM* spectrum_ = nullptr;
    T_SPECTRUM* second_ = nullptr;
    T_AnalyserConfig savedAnalyser_{};
    double savedOffset_ = 0.0;
};

TEST_F(SpectrumFunctionsTest, NoiseIsTheLowerQuartilePlusThreeDecibels)
{
    float* v = SpectrumFloats(spectrum_);
    for (int32_t i = 0; i < kBins; ++i) v[i] = static_cast<float>(-(i % 100));  // 0 .. -99 dB
    // Sorted upwards the 100 bins run from -99 dB, and the one a quarter of the way up, index 25,
    // holds -74. Adding 3 gives -71, and the per-hertz form takes off 10 log10(10) = 10 dB more.
    EXPECT_DOUBLE_EQ(CLI_GetNoiseLevel(0, spectrum_, 0, 99), -74.0 + 3.0);
    EXPECT_DOUBLE_EQ(CLI_GetNoiseLevel(1, spectrum_, 0, 99), -71.0 - 10.0);  // per Hz: bins of 10 Hz
    const double viaScript = Evaluate("noise(100, 2000)").d;
    EXPECT_DOUBLE_EQ(viaScript, CLI_GetNoiseLevel(0, spectrum_, Bin(100), Bin(2000)));
    EXPECT_DOUBLE_EQ(Evaluate("noise_n(100, 2000)").d, viaScript - 10.0);
}

TEST_F(SpectrumFunctionsTest, EqualNeighboursPeakMidwayAndHigher)
{
    float* v = SpectrumFloats(spectrum_);
    v[100] = -20.0f;
    v[101] = -20.0f;
    double amplitude = 0, frequency = 0;
    EXPECT_EQ(CLI_FindSpectrumPeak(spectrum_, 50, 150, &amplitude, &frequency), 100);
    // With no difference between the two bins only the fixed 1.475 dB is added, and the frequency
    // is the midpoint of 1000 and 1010 Hz.
    EXPECT_NEAR(amplitude, -20.0 + 1.475, 1e-9);
    EXPECT_NEAR(frequency, 1005.0, 1e-9);
    EXPECT_NEAR(Evaluate("peak(500, 1500)").d, -18.525, 1e-9);
    EXPECT_NEAR(Evaluate("peak_a(500, 1500)").d, -18.525, 1e-9);
    EXPECT_NEAR(Evaluate("peak_f(500, 1500)").d, 1005.0, 1e-9);
    UConfig.Display[0].FreqOffset = 7000000.0;
    EXPECT_NEAR(Evaluate("peak_rf(500, 1500)").d - Evaluate("peak_f(500, 1500)").d, CLI_GetFreqOffset(0, 0), 1e-6);
    // Keeps the comparison above from holding merely because both sides are zero.
    EXPECT_NE(CLI_GetFreqOffset(0, 0), 0.0);
}

TEST_F(SpectrumFunctionsTest, NeighboursFarApartGiveTheStrongerBin)
{
    float* v = SpectrumFloats(spectrum_);
    v[100] = -20.0f;
    v[101] = -28.9f;  // 8.9 dB below
    double amplitude = 0, frequency = 0;
    CLI_FindSpectrumPeak(spectrum_, 50, 150, &amplitude, &frequency);
    EXPECT_DOUBLE_EQ(amplitude, -20.0);
    EXPECT_DOUBLE_EQ(frequency, 1000.0);
    v[101] = -28.0f;  // 8 dB: interpolated towards the neighbour
    CLI_FindSpectrumPeak(spectrum_, 50, 150, &amplitude, &frequency);
    // The 8 dB difference shifts the midpoint of 1005 Hz by 80 / 11.8 = 6.78 Hz, to 998.22 Hz. The
    // amplitude starts from the mean of both bins, -24 dB, and becomes 2.71 - 24 + 1.475 = -19.81
    // dB.
    EXPECT_NEAR(frequency, 1005.0 - 8.0 * 10.0 / 11.8, 1e-9);
    EXPECT_NEAR(amplitude, 64.0 / 23.6 - 24.0 + 1.475, 1e-9);
}

TEST_F(SpectrumFunctionsTest, SinadOfAPureToneIsMinus200)
{
    T_SPECTRUM* tone = MakeSpectrum(UNIT_VOLT, 0.0f);
    SpectrumFloats(tone)[100] = 1.0f;
    g_latest[0] = tone;
    // Nothing is left once the tone is taken out, so there is no ratio to form and the fixed value
    // -200 is returned.
    EXPECT_DOUBLE_EQ(Evaluate("sinad()").d, -200.0);
    EXPECT_DOUBLE_EQ(CLI_GetSinad(tone, 1000.0, 30.0, 0), -200.0);
    // Noise of a hundredth of the tone's power in one far bin: 20 dB.
    SpectrumFloats(tone)[300] = 0.1f;
    // The ratio is signal plus noise over noise, 1.01 / 0.01 = 101, or 20.04 dB. Bin 300 is 3000
    // Hz, far outside the 30 Hz around the tone.
    EXPECT_NEAR(Evaluate("sinad(#1, 1000, 30)").d, 10.0 * std::log10(1.01 / 0.01), 1e-5);
    EXPECT_DOUBLE_EQ(CLI_GetSinad(nullptr, 1000.0, 30.0, 0), 1e300);
    // Taken out of the feed before it is freed, so that no later reader finds a dangling pointer.
    g_latest[0] = nullptr;
    DeleteSpectrum(&tone);
}

TEST_F(SpectrumFunctionsTest, EffectiveValueInPercentIsAHundredthOfVolts)
{
    T_SPECTRUM* volts = MakeSpectrum(UNIT_VOLT, 0.0f);
    float* v = SpectrumFloats(volts);
    v[10] = 3.0f;
    v[11] = 4.0f;
    // The root of the summed squares: 9 + 16 = 25 gives 5.
    EXPECT_DOUBLE_EQ(CLI_GetEffectiveValue(volts, 0, 20), 5.0);
    volts->iScaleUnit = UNIT_PERCENT;
    EXPECT_DOUBLE_EQ(CLI_GetEffectiveValue(volts, 0, 20), 0.05);
    volts->iWindowFunc = 1;
    EXPECT_DOUBLE_EQ(CLI_GetEffectiveValue(volts, 0, 20), 0.05 * 0.83864475008386454223);
    volts->iWindowFunc = 2;
    EXPECT_DOUBLE_EQ(CLI_GetEffectiveValue(volts, 0, 20), 0.05 * 0.81819669448535431054);
    volts->iScaleUnit = 6;  // no rule for it
    EXPECT_DOUBLE_EQ(CLI_GetEffectiveValue(volts, 0, 20), 1e300);
    volts->iScaleUnit = UNIT_VOLT;
    // The first bin lies above the last, which is refused rather than swapped.
    EXPECT_DOUBLE_EQ(CLI_GetEffectiveValue(volts, 20, 10), 1e300);
    // Decibels: the root of the summed powers.
    EXPECT_NEAR(CLI_GetEffectiveValue(spectrum_, 0, 99), std::sqrt(100 * 1e-10), 1e-15);
    DeleteSpectrum(&volts);
}

TEST_F(SpectrumFunctionsTest, SpreadIsThePopulationStandardDeviation)
{
    float* v = SpectrumFloats(spectrum_);
    v[0] = 2;
    v[1] = 4;
    v[2] = 4;
    v[3] = 4;
    v[4] = 5;
    v[5] = 5;
    v[6] = 7;
    v[7] = 9;
    // The mean is 5 and the squared deviations add up to 32; divided by all 8 values that is 4,
    // whose root is 2. Dividing by 7 would give about 2.14.
    EXPECT_DOUBLE_EQ(CLI_GetStdDeviation(spectrum_, 0, 7), 2.0);
    EXPECT_DOUBLE_EQ(CLI_GetStdDeviation(spectrum_, -1, 7), 1e300);
}

TEST_F(SpectrumFunctionsTest, AverageLevelPerHertzDividesByTheBinWidthInEveryUnit)
{
    // Decibels: the mean power, minus 10 log10 of the bin width per hertz.
    EXPECT_NEAR(CLI_GetAverageLevel(0, spectrum_, 0, 99), -100.0, 1e-9);
    EXPECT_NEAR(CLI_GetAverageLevel(1, spectrum_, 0, 99), -110.0, 1e-9);
    // Linear volts into a power unit of the analyser: per hertz is the power over 10 Hz.
    UConfig.Analyser[0].Channel[0].PhysicalUnit = UNIT_DBFS;
    T_SPECTRUM* volts = MakeSpectrum(UNIT_VOLT, 0.5f);
    // All bins are equal, so the mean power is that of any single bin, which is why bin 0 can
    // serve as the reference below.
    const double plain = CLI_GetAverageLevel(0, volts, 0, 99);
    const double perHz = CLI_GetAverageLevel(1, volts, 0, 99);
    EXPECT_NEAR(plain - perHz, 10.0, 1e-9);  // a tenth of the power: 10 dB less
    EXPECT_NEAR(plain, UTL_ConvertPowerToUnit(GetSpectrumBinPower(volts, 0), UNIT_DBFS), 1e-9);
    DeleteSpectrum(&volts);
}

TEST_F(SpectrumFunctionsTest, ChannelAndRangeErrors)
{
    const script_test::Result bad = Evaluate("avrg(#3, 1000)");
    EXPECT_EQ(bad.error, CLI_ERR_BAD_INDEX);
    // The text is a global that the next failing call overwrites, so it is compared before the
    // next Evaluate.
    EXPECT_STREQ(CLI_ErrorText, "Error: illegal analyser channel");
    const script_test::Result descending = Evaluate("noise(100, 50)");
    EXPECT_EQ(descending.error, CLI_ERR_BAD_FREQ_RANGE);
    EXPECT_STREQ(CLI_ErrorText, "Error: illegal freq range");
    // No spectrum yet: the same call gives 0.0 without an error.
    DeleteSpectrum(&spectrum_);
    // The missing spectrum is noticed before the range is checked, so even these descending limits
    // raise no error.
    const script_test::Result none = Evaluate("noise(100, 50)");
    EXPECT_EQ(none.error, 0);
    EXPECT_DOUBLE_EQ(none.d, 0.0);
}

TEST_F(SpectrumFunctionsTest, ChannelSelectorsAndBandwidths)
{
    // The two channels have different levels, so the result shows which one was read; without a
    // selector it is channel #1.
    EXPECT_NEAR(Evaluate("avrg(#2, 100, 900)").d, -50.0, 1e-9);
    EXPECT_NEAR(Evaluate("avrg(#1, 100, 900)").d, -100.0, 1e-9);
    EXPECT_NEAR(Evaluate("avrg(100, 900)").d, -100.0, 1e-9);
    SpectrumFloats(second_)[Bin(1000)] = -20.0f;
    // A centre of 1000 Hz with a bandwidth of 200 means 100 Hz to either side, the same range as
    // 900 to 1100.
    EXPECT_NEAR(Evaluate("peak_f(#2, 1000, bw:200)").d, Evaluate("peak_f(#2, 900, 1100)").d, 1e-9);
    T_SPECTRUM* average = MakeSpectrum(UNIT_DB, -60.0f);
    // The averages are global, so the old pointer is put back before the test's own spectrum is
    // freed. Index 1 is the one that #LTA2 names.
    T_SPECTRUM* saved = CLI_LongTermAverageSpectra[1];
    CLI_LongTermAverageSpectra[1] = average;
    EXPECT_NEAR(Evaluate("avrg(#LTA2, 100, 900)").d, -60.0, 1e-9);
    CLI_LongTermAverageSpectra[1] = saved;
    DeleteSpectrum(&average);
}

TEST_F(SpectrumFunctionsTest, DirectionFindingPeak)
{
    T_SPECTRUM* rdf = NewSpectrum(SPECTRUM_TYPE_RDF, 1, 50);
    rdf->dblBinWidth_Hz = kWidth;
    T_RdfBin* bins = SpectrumRdfBins(rdf);
    for (int i = 0; i < 50; ++i) bins[i] = {-90.0f, 0, 0};
    bins[20] = {-10.0f, 1234, 456};
    double azimuth = 0, elevation = 0;
    EXPECT_EQ(CLI_FindRdfPeak(rdf, 0, 49, &azimuth, &elevation), 20);
    // Angles are stored as whole tenths, so 1234 reads as 123.4.
    EXPECT_DOUBLE_EQ(azimuth, 123.4);
    EXPECT_DOUBLE_EQ(elevation, 45.6);
    // A spectrum of another type is refused with -1. The azimuth still held 123.4 from the call
    // before, so the zero below shows that it is cleared on failure.
    EXPECT_EQ(CLI_FindRdfPeak(spectrum_, 0, 49, &azimuth, &elevation), -1);
    EXPECT_EQ(azimuth, 0.0);
    DeleteSpectrum(&rdf);
}

TEST(SinadWeightingTest, InterpolationAndExtrapolation)
{
    // The tables hold pairs of frequency and value, ended by a negative frequency. Between two
    // entries the value is linear: 80 Hz lies halfway from 60 to 100 and gives -49.1.
    EXPECT_NEAR(CLI_InterpolateTable(CLI_SinadWeighting1, 1000.0), 0.0, 1e-6);
    EXPECT_NEAR(CLI_InterpolateTable(CLI_SinadWeighting1, 60.0), -55.7, 1e-5);
    EXPECT_NEAR(CLI_InterpolateTable(CLI_SinadWeighting1, 80.0), (-55.7 - 42.5) / 2, 1e-5);
    // Below the first entry the slope of the first segment continues: 13.2 dB over 40 Hz makes 3.3
    // dB for 10 Hz, so -59.0. Above the last entry the last segment's slope continues in the same
    // way, to -46.5 at 6500 Hz.
    EXPECT_NEAR(CLI_InterpolateTable(CLI_SinadWeighting1, 50.0), -55.7 - 10.0 * (55.7 - 42.5) / 40.0, 1e-5);
    EXPECT_NEAR(CLI_InterpolateTable(CLI_SinadWeighting2, 6500.0), -43.0 - 500.0 * 7.0 / 1000.0, 1e-5);
    // A single entry has no slope to continue, so its value holds at any distance.
    const float one[] = {100.0f, 3.0f, -1.0f, 0.0f};
    EXPECT_DOUBLE_EQ(CLI_InterpolateTable(one, 5000.0), 3.0);
    // With no entries before the end mark, the value next to the mark is returned.
    const float none[] = {-1.0f, 7.0f};
    EXPECT_DOUBLE_EQ(CLI_InterpolateTable(none, 5.0), 7.0);
}

}  // namespace

}  // namespace spectrum_script_functions_test
