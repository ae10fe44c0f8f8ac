// The direction finder's analysis: calibration file, nulling pattern, per-bin processing
// (against an independent Python reference over bins the test writes), the accumulated records,
// the power units and the analyser preset.
#include "analysis/direction_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/direction_finder_test_support.h"
#include "display/display_layout.h"

namespace direction_finder_test {

namespace {

using namespace direction_finder_test_support;

// Feeds small sets of two-channel bins through the fixture's Process and checks azimuth, elevation
// and level in the record it fills. Angles in the settings are whole degrees or fractions of them,
// while azimuths and pattern indices count tenths of a degree, so a full turn is 3600. The
// settings are globals read at processing time, so each test writes them before it calls Process
// or builds a table. The later tests call the pattern, calibration, unit and preset functions
// directly and read the global tables they fill.
TEST_F(ColorDirectionFinder, BinsMatchTheReferenceForEverySetup)
{
    // The same bins go to the code under test and, as text, to the reference. Number writes nine
    // significant digits, enough for a float to be read back without change.
    const std::vector<Bin> bins = TestBins();
    std::string rows;
    for (const Bin& b : bins) rows += Number(b.ar) + "," + Number(b.ai) + "," + Number(b.br) + "," + Number(b.bi) + "\n";
    for (const ProcessingCase& k : kProcessingCases) {
        SCOPED_TRACE(k.name);
        T_ColorDFConfig& c = ColorDFConfig;
        // RunReference writes its settings file from ColorDFConfig when it is called, so these
        // assignments steer both sides. They must come before Process and stay untouched until the
        // reference has run.
        c.AntennaSetup = k.setup;
        c.RotationalDir = k.rotation;
        c.AngleOffset = k.offset;
        c.IntensitySource = k.source;
        c.NullingCardioid = k.nulling;
        for (int j = 0; j < 3; ++j) c.NullDirection[j] = k.nulls[j];
        c.Null_H_E_Weight = 0.7f;
        c.NullPowerCorr = 0.5f;
        ASSERT_TRUE(Process(bins));
        ASSERT_EQ(s_->iDataType, SPECTRUM_TYPE_RDF);
        ASSERT_EQ(s_->iNrOfBins, static_cast<int32_t>(bins.size()));
        // The count comes from the channel's Average setting of 3 made in SetUp, not from the
        // number of calls.
        EXPECT_EQ(s_->iAvrgCount, 3);
        const auto expected = RunReference("bins", rows);
        ASSERT_EQ(expected.size(), bins.size());
        // Two crossed loops cannot tell a direction from its opposite, so their azimuth repeats
        // after 180 degrees, or 1800 tenths.
        const int turn = k.setup == 1 ? 1800 : 3600;
        // The cardioid's direction comes from the fast arctangent (about 0.01 radian).
        const int tolerance = k.nulling == 1 ? 8 : 1;
        // With the cardioid, 0.01 radian is 0.57 degrees or about 6 tenths, which the tolerance of
        // 8 covers. The other kinds must agree to one tenth.
        for (size_t i = 0; i < bins.size(); ++i) {
            SCOPED_TRACE("bin " + std::to_string(i));
            const T_RdfBin& o = Out(static_cast<int>(i));
            EXPECT_GE(o.i16Azimuth, 0);
            EXPECT_LT(o.i16Azimuth, turn);
            // With a silent channel there is no direction to compare (the fast and the exact
            // arctangent of (0, 0) differ).
            const bool silent = (bins[i].ar == 0 && bins[i].ai == 0) || (bins[i].br == 0 && bins[i].bi == 0);
            if (!(silent && k.nulling == 1)) {
                // The distance is taken around the circle, since 3599 against 0 is an error of one
                // tenth and not of a full turn.
                EXPECT_LE(CircularDistance(o.i16Azimuth, static_cast<int>(expected[i][0]), turn), tolerance);
            }
            EXPECT_NEAR(o.i16Elevation, expected[i][1], 1.0);
            // The relative part follows levels of any size. The small fixed part is needed for
            // silent bins, where the expected level can be 0 and a purely relative tolerance would
            // vanish.
            EXPECT_NEAR(o.fltLevel, expected[i][2], 1e-5 * std::fabs(expected[i][2]) + 1e-12);
        }
    }
}

TEST_F(ColorDirectionFinder, OffsetTurnsAzimuthPastNorth)
{
    // Measured 355 degrees (phase +5 degrees, counted against it) plus 10 degrees.
    ColorDFConfig.AngleOffset = 10;
    const double phase = 5.01 * M_PI / 180.0;
    ASSERT_TRUE(Process({{static_cast<float>(std::cos(phase)), static_cast<float>(std::sin(phase)), 1.0f, 0.0f}}));
    // In tenths: 3550 plus 100 is 3650, and taking off one turn of 3600 leaves 50.
    EXPECT_EQ(Out(0).i16Azimuth, 50);
}

TEST_F(ColorDirectionFinder, TwoLoopsReportTheHalfTurn)
{
    // One loop silent: sum and difference signals in phase, azimuth 0 plus 200 degrees.
    ColorDFConfig.AntennaSetup = CDF_ANTENNA_TWO_LOOPS;
    ColorDFConfig.RotationalDir = 1;
    ColorDFConfig.AngleOffset = 200;
    ASSERT_TRUE(Process({{1.0f, 0.0f, 0.0f, 0.0f}}));
    // 200 degrees are 2000 tenths, and the half turn of 1800 is taken off, which leaves 200 tenths
    // or 20 degrees.
    EXPECT_EQ(Out(0).i16Azimuth, 200);
    EXPECT_EQ(Out(0).i16Elevation, 0) << "a silent loop gives no correlation, not 0 / 0";
}

TEST_F(ColorDirectionFinder, OtherChannelKindsAndMissingDataGiveFalse)
{
    // Both channels have data here, so the refusal can only come from the output kind.
    Params().NeedPhaseInfo = CFG_OUTPUT_AMPLITUDE;
    EXPECT_FALSE(Process({{1, 0, 1, 0}}));
    // The right kind is restored before the next call, so that the missing values of channel B are
    // the one reason left for refusing.
    Params().NeedPhaseInfo = CFG_OUTPUT_DIRECTION_FINDER;
    const float a[2] = {1, 0};
    EXPECT_FALSE(CDF_ProcessFftOutput(&s_, 0, 1, a, nullptr, 8000.0, nullptr, 0.0, 0.0, &Params()));
}

TEST_F(ColorDirectionFinder, AccumulatedFramesGiveTheDirectResult)
{
    const std::vector<Bin> bins = TestBins();
    // Runs once without nulling and once with two nulls, so the accumulated path is also checked
    // with a pattern that weights the directions.
    for (int32_t nulling : {0, 2}) {
        SCOPED_TRACE(nulling);
        ColorDFConfig.NullingCardioid = nulling;
        ColorDFConfig.NullDirection[0] = 40.0f;
        ColorDFConfig.NullDirection[1] = 130.0f;
        ASSERT_TRUE(Process(bins));
        // Copied out because the record is deleted on the next line and the accumulating frames
        // then fill one of their own.
        std::vector<T_RdfBin> direct(SpectrumRdfBins(s_), SpectrumRdfBins(s_) + bins.size());
        DeleteSpectrum(&s_);
        // Four equal frames have the same mean as one frame, which is why the accumulated result
        // can be held against the direct one.
        for (int frame = 0; frame < 4; ++frame) ASSERT_TRUE(Process(bins, true));
        ASSERT_EQ(s_->iDataType, SPECTRUM_TYPE_TRIPLES);
        EXPECT_EQ(s_->iAvrgCount, 4);
        // Deliberately the wrong type and only 4 bins: CDF_MakeRdfSpectrum has to turn it into a
        // direction record with room for the 100 test bins.
        rdf_ = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 4);
        ASSERT_TRUE(CDF_MakeRdfSpectrum(s_, &rdf_));
        EXPECT_EQ(s_->iAvrgCount, 0) << "the accumulation restarts";
        ASSERT_EQ(rdf_->iDataType, SPECTRUM_TYPE_RDF);
        ASSERT_EQ(rdf_->iNrOfBins, static_cast<int32_t>(bins.size()));
        EXPECT_EQ(rdf_->iAvrgCount, 4);
        for (size_t i = 0; i < bins.size(); ++i) {
            SCOPED_TRACE(i);
            const T_RdfBin& r = SpectrumRdfBins(rdf_)[i];
            const bool silent = (bins[i].ar == 0 && bins[i].ai == 0) || (bins[i].br == 0 && bins[i].bi == 0);
            if (!silent) {
                EXPECT_LE(CircularDistance(r.i16Azimuth, direct[i].i16Azimuth, 3600), 1);
                EXPECT_NEAR(r.i16Elevation, direct[i].i16Elevation, 1);
                EXPECT_NEAR(r.fltLevel, direct[i].fltLevel, 1e-5 * std::fabs(direct[i].fltLevel) + 1e-12);
            } else {
                // Without a cross product the frames carry no direction: level and elevation 0.
                EXPECT_EQ(r.fltLevel, 0.0f);
                EXPECT_EQ(r.i16Elevation, 0) << "a silent bin has no elevation";
            }
        }
        // Both records go before the next pass, so the second nulling kind does not start from the
        // first one's sums.
        DeleteSpectrum(&s_);
        DeleteSpectrum(&rdf_);
    }
}

TEST_F(ColorDirectionFinder, MakeRdfRefusesAnythingButTriples)
{
    // The destination already has the right type, so the first refusal is due to the source being
    // a real spectrum. The second call has no source at all.
    s_ = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 8);
    rdf_ = NewSpectrum(SPECTRUM_TYPE_RDF, 1, 8);
    EXPECT_FALSE(CDF_MakeRdfSpectrum(s_, &rdf_));
    EXPECT_FALSE(CDF_MakeRdfSpectrum(nullptr, &rdf_));
}

// --- Nulling pattern ---

TEST_F(ColorDirectionFinder, TwoNullsGiveZeroThereAndOneOppositeBetweenThem)
{
    ColorDFConfig.NullingCardioid = CDF_NULLING_DUAL;
    ColorDFConfig.NullDirection[0] = 0.0f;
    ColorDFConfig.NullDirection[1] = 90.0f;
    // Cleared first so that the count of 1 below belongs to this one rebuild.
    DisplayUpdateRequests[15] = 0;
    CDF_BuildNullingPattern();
    // Index 0 is 0 degrees and index 900 is 90 degrees, the two nulls.
    EXPECT_NEAR(ColorDFPattern[0], 0.0f, 1e-6);
    EXPECT_NEAR(ColorDFPattern[900], 0.0f, 1e-6);
    // 2250 is 225 degrees, exactly opposite 45 degrees, the middle between the nulls. The pattern
    // is scaled so that its largest value is 1, and that value lies here.
    EXPECT_FLOAT_EQ(ColorDFPattern[2250], 1.0f);
    float largest = 0.0f;
    for (float g : ColorDFPattern) largest = std::max(largest, g);
    EXPECT_FLOAT_EQ(largest, 1.0f);
    // At 45 degrees, squeezed between both nulls, less than a tenth of the maximum gets through.
    EXPECT_LT(ColorDFPattern[450], 0.1f);
    EXPECT_EQ(DisplayUpdateRequests[15], 1) << "the compass is redrawn";
    DisplayUpdateRequests[15] = 0;
}

TEST_F(ColorDirectionFinder, TwoLoopsRepeatTheHalfPattern)
{
    ColorDFConfig.AntennaSetup = CDF_ANTENNA_TWO_LOOPS;
    ColorDFConfig.NullingCardioid = CDF_NULLING_SINGLE;
    ColorDFConfig.NullDirection[0] = 30.0f;
    CDF_BuildNullingPattern();
    // The pattern still has 3600 entries in this setup, so its second half has to mirror the
    // first. Steps of 7 tenths sample the half turn without comparing each entry.
    for (int i = 0; i < 1800; i += 7) ASSERT_FLOAT_EQ(ColorDFPattern[i], ColorDFPattern[i + 1800]) << i;
    EXPECT_NEAR(ColorDFPattern[300], 0.0f, 1e-6);
}

TEST_F(ColorDirectionFinder, ChangedNullsRebuildThePatternAtTheNextFft)
{
    ColorDFConfig.NullingCardioid = CDF_NULLING_DUAL;
    ColorDFConfig.NullDirection[0] = 10.0f;
    ColorDFConfig.NullDirection[1] = 100.0f;
    // No rebuild is asked for here: the changed null directions alone make the next processing
    // call build the pattern.
    ASSERT_TRUE(Process({{1, 0, 1, 0}}));
    EXPECT_NEAR(ColorDFPattern[100], 0.0f, 1e-6);
    // Only the kind of pattern changed: the settings page's apply asks for the rebuild.
    ColorDFConfig.NullingCardioid = CDF_NULLING_OFF;
    ASSERT_TRUE(Process({{1, 0, 1, 0}}));
    // Still the old null at 10 degrees, index 100, because switching the kind of nulling is not
    // noticed without the flag.
    EXPECT_NEAR(ColorDFPattern[100], 0.0f, 1e-6);
    CDF_NullingChanged = 1;
    ASSERT_TRUE(Process({{1, 0, 1, 0}}));
    EXPECT_FLOAT_EQ(ColorDFPattern[100], 1.0f);
    // The processing call consumes the request, so the pattern is not built again for each FFT.
    EXPECT_EQ(CDF_NullingChanged, 0);
}

// --- Calibration ---

TEST_F(ColorDirectionFinder, CalibrationInterpolatesGainAndPhaseBetweenPoints)
{
    TempDir dir;
    // A line of three numbers gives frequency, gain and phase in degrees for both channels. The
    // lines before them check that comments, even indented ones, and empty lines are skipped.
    WriteFile(dir.file("cal.fre"), "; antenna set, channel B the same\n\n   ; indented comment\n1000 2 0\n2000 1 90\n");
    // 40 bins of 100 Hz starting at 0 Hz, so bin 15 lies at 1500 Hz and bin 20 at 2000 Hz.
    ASSERT_TRUE(CDF_LoadCalibrationFile(dir.file("cal.fre").c_str(), 40, 100.0, 0.0));
    ASSERT_EQ(ColorDFCalibration.Bins, 40);
    const float* e = ColorDFCalibration.Table;
    // Halfway between the two points the gain is 1.5 and the phase 45 degrees. The table holds the
    // correcting factor, so the gain appears as a divisor.
    const double c45 = std::cos(M_PI / 4) / 1.5, s45 = std::sin(M_PI / 4) / 1.5;
    for (int ch = 0; ch < 2; ++ch) {
        // Each bin takes four floats: real and imaginary part for channel A, then the same for
        // channel B.
        EXPECT_NEAR(e[4 * 15 + 2 * ch], c45, 1e-6);
        EXPECT_NEAR(e[4 * 15 + 2 * ch + 1], s45, 1e-6);
        EXPECT_NEAR(e[4 * 5 + 2 * ch], 1.0 / 1.5, 1e-6);  // from 0 Hz at gain 1 towards gain 2
        EXPECT_NEAR(e[4 * 5 + 2 * ch + 1], 0.0, 1e-6);
    }
    // From the last point at 2000 Hz upwards the factor is 1 + 0i, which leaves a bin as it is.
    for (int i = 20; i < 40; ++i) {
        EXPECT_EQ(e[4 * i], 1.0f);
        EXPECT_EQ(e[4 * i + 1], 0.0f);
        EXPECT_EQ(e[4 * i + 2], 1.0f);
        EXPECT_EQ(e[4 * i + 3], 0.0f);
    }
}

TEST_F(ColorDirectionFinder, CalibrationLinesWithFiveNumbersCorrectEachChannel)
{
    TempDir dir;
    // Five numbers are the frequency, then gain and phase of channel A, then gain and phase of
    // channel B.
    WriteFile(dir.file("cal.fre"), "1000 1 0 2 90\n2000 0 0 0 0\n3000 0 0 0 0\n");
    ASSERT_TRUE(CDF_LoadCalibrationFile(dir.file("cal.fre").c_str(), 30, 100.0, 0.0));
    const float* e = ColorDFCalibration.Table;
    EXPECT_NEAR(e[4 * 5 + 0], 1.0, 1e-6);
    EXPECT_NEAR(e[4 * 5 + 1], 0.0, 1e-6);
    // Bin 5 is 500 Hz, halfway from the start at gain 1 and phase 0 to gain 2 and 90 degrees, so
    // channel B gets gain 1.5 and 45 degrees while channel A stays at 1.
    EXPECT_NEAR(e[4 * 5 + 2], std::cos(M_PI / 4) / 1.5, 1e-6);
    EXPECT_NEAR(e[4 * 5 + 3], std::sin(M_PI / 4) / 1.5, 1e-6);
    EXPECT_NEAR(e[4 * 10 + 0], 1.0, 1e-6);  // the span towards gain 0 starts at the point
    // Bin 19 is 1900 Hz, nine tenths of the way from gain 1 to gain 0. The gain left is 0.1 and
    // the factor 10, hence the wider tolerance.
    EXPECT_NEAR(e[4 * 19 + 0], 1.0 / 0.1, 1e-4);
    // A gain of 0 gives a factor of 0, not a division by zero.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(e[4 * 25 + k], 0.0f);
}

TEST_F(ColorDirectionFinder, MissingCalibrationFileIsReportedAndLeavesTheTableNeutral)
{
    // Empties the history first, so that a message found below was written by this load.
    while (DEBUG_ReadErrorHistory(&entry_) != 0) {
    }
    EXPECT_FALSE(CDF_LoadCalibrationFile("/nonexistent/telvoro/cal.fre", 8, 100.0, 0.0));
    // The load returns false but still sizes the table for the 8 bins asked for and fills it with
    // neutral factors.
    ASSERT_EQ(ColorDFCalibration.Bins, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ColorDFCalibration.Table[4 * i], 1.0f);
    bool found = false;
    while (DEBUG_ReadErrorHistory(&entry_) != 0) {
        if (std::strstr(entry_.sz511Text, "Can't open calibration file, the system says \"No such file or directory\".")) {
            found = true;
            EXPECT_EQ(entry_.iLevel, 20);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(ColorDirectionFinder, FrequenciesFarFromTheGridAreClamped)
{
    TempDir dir;
    WriteFile(dir.file("cal.fre"), "1e300 2 0\n-1e300 3 0\n1e300 4 45\n");
    ASSERT_TRUE(CDF_LoadCalibrationFile(dir.file("cal.fre").c_str(), 16, 100.0, 0.0));
    // At 100 Hz per bin, 1e300 Hz is bin 1e298, far outside an int32_t, and converting such a
    // value to an integer is undefined in C++. The points are also out of order, yet the factors
    // must stay finite.
    for (int i = 0; i < 16 * 4; ++i) EXPECT_TRUE(std::isfinite(ColorDFCalibration.Table[i])) << i;
    // A table of a single bin and a bin width of 0 Hz are both refused, although the file itself
    // can be read.
    EXPECT_FALSE(CDF_LoadCalibrationFile(dir.file("cal.fre").c_str(), 1, 100.0, 0.0));
    EXPECT_FALSE(CDF_LoadCalibrationFile(dir.file("cal.fre").c_str(), 16, 0.0, 0.0));
}

TEST_F(ColorDirectionFinder, CalibrationCorrectsTheBinsWhenEnabled)
{
    TempDir dir;
    // Channel B lags by 90 degrees in the antenna: the table turns it back.
    WriteFile(dir.file("cal.fre"), "0 1 0 1 90\n100000 1 0 1 90\n");
    std::snprintf(ColorDFConfig.CalibFile, sizeof ColorDFConfig.CalibFile, "%s", dir.file("cal.fre").c_str());
    ColorDFConfig.RotationalDir = 1;
    // Channel A is 1 and channel B is -i, a quarter turn apart, which reads as 900 tenths without
    // correction.
    ASSERT_TRUE(Process({{1, 0, 0, -1}, {1, 0, 0, -1}}));
    // Kept by value, since the next Process call writes its results over the record.
    const int16_t uncorrected = Out(0).i16Azimuth;
    ColorDFConfig.UseCalib = 1;
    ASSERT_TRUE(Process({{1, 0, 0, -1}, {1, 0, 0, -1}}));
    // The test never loads the file itself: Process does so once UseCalib is set, with a table as
    // long as the spectrum.
    EXPECT_EQ(ColorDFCalibration.Bins, 2);
    EXPECT_EQ(uncorrected, 900);
    // The factor for channel B is +i, and -i times i is 1, so both channels are in phase and the
    // azimuth becomes 0.
    EXPECT_EQ(Out(0).i16Azimuth, 0);
    EXPECT_EQ(Out(1).i16Azimuth, 0);
}

TEST_F(ColorDirectionFinder, PowerInUnits)
{
    AdcFullScaleInputVoltage = 2.0;
    AdcInputImpedance = 50.0;
    // The power is relative to full scale, so its root 0.5 is the linear value, 50 percent, and 1
    // V of the 2 V full scale.
    EXPECT_DOUBLE_EQ(CDF_ConvertPowerToUnit(0.25, UNIT_LINEAR), 0.5);
    EXPECT_DOUBLE_EQ(CDF_ConvertPowerToUnit(0.25, UNIT_PERCENT), 50.0);
    EXPECT_DOUBLE_EQ(CDF_ConvertPowerToUnit(0.25, UNIT_VOLT), 1.0);
    // Power in watts is voltage squared over impedance: 1 V squared over 50 ohms gives 0.02 W.
    EXPECT_DOUBLE_EQ(CDF_ConvertPowerToUnit(0.25, UNIT_WATT), 4.0 * 0.25 / 50.0);
    EXPECT_DOUBLE_EQ(CDF_ConvertPowerToUnit(0.25, UNIT_NORM_POWER), 0.25);
    // Such tiny powers give a fixed floor of -400 dB, where the logarithm alone would give -210.
    EXPECT_DOUBLE_EQ(CDF_ConvertPowerToUnit(1e-21, UNIT_DBFS), -400.0);
    EXPECT_NEAR(CDF_ConvertPowerToUnit(0.01, UNIT_DBFS), -20.0 + UTL_GetDbOffsetForUnit(UNIT_DBFS), 1e-9);
    // Both are globals, so they are set again here to keep the 2 V and 50 ohms out of later tests.
    AdcFullScaleInputVoltage = 1.0;
    AdcInputImpedance = 600.0;
}

TEST_F(ColorDirectionFinder, PresetPreparesTheAnalyser)
{
    T_AnalyserConfig& a = UConfig.Analyser[0];
    // Starts from settings that do not suit direction finding: one input channel, amplitude output
    // and a first channel connected to node 4.
    a.ConnectSpectrumTo = 4;
    a.ConnectSpectrumCh2To = 6;
    a.ConnectSpectrumTo_Q = 3;
    a.Channel[0].ComplexFFT = CFG_FFT_COMPLEX_IQ;
    a.Channel[0].NeedPhaseInfo = CFG_OUTPUT_AMPLITUDE;
    UConfig.ADC_Channels = 1;
    UConfig.ChainBothChannels = 1;
    CDF_ApplyAnalyserPreset();
    EXPECT_EQ(UConfig.ADC_Channels, 2);
    EXPECT_EQ(UConfig.ChainBothChannels, 0);
    EXPECT_EQ(a.Channel[0].NeedPhaseInfo, CFG_OUTPUT_DIRECTION_FINDER);
    EXPECT_EQ(a.ConnectSpectrumTo, 1);
    EXPECT_EQ(a.ConnectSpectrumTo_Q, 0);
    EXPECT_EQ(a.ConnectSpectrumCh2To, 6);  // already a second-channel node
    EXPECT_EQ(a.Channel[0].ComplexFFT, CFG_FFT_REAL);
    EXPECT_EQ(UConfig.Display[0].Section[0].ColorPalContrast, 127);
    EXPECT_EQ(UConfig.Display[0].Section[0].ColorPalBrightness, 127);
    // The second round swaps the cases: node 7 is kept for the first channel, while node 3 does
    // not suit the second channel and becomes 2. The shifted complex FFT also survives, unlike the
    // I/Q kind above.
    a.ConnectSpectrumTo = 7;
    a.ConnectSpectrumCh2To = 3;
    a.Channel[0].ComplexFFT = CFG_FFT_COMPLEX_SHIFTED;
    CDF_ApplyAnalyserPreset();
    EXPECT_EQ(a.ConnectSpectrumTo, 7);
    EXPECT_EQ(a.ConnectSpectrumCh2To, 2);
    EXPECT_EQ(a.Channel[0].ComplexFFT, CFG_FFT_COMPLEX_SHIFTED);
}

}  // namespace

}  // namespace direction_finder_test
