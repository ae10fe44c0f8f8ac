// The colour direction finder: calibration file, nulling pattern, per-bin processing and colours
// (against an independent Python reference over bins the test writes), the accumulated records
// and the peak colours of a waterfall line.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "config/color_df_settings.h"
#include "config/user_config.h"
#include "display/color_direction_finder.h"
#include "display/display_layout.h"
#include "display/display_test_support.h"
#include "display/palettes.h"
#include "dsp/spectrum_record.h"
#include "support/test_support.h"
#include "util/error_history.h"
#include "util/memory.h"
#include "util/units.h"

namespace color_direction_finder_test {

namespace {

using display_test::SetPlainDisplay;
using test_support::ReadFile;
using test_support::SplitLines;
using test_support::TempDir;
using test_support::WriteFile;

struct Bin {
    float ar, ai, br, bi;
};

class ColorDirectionFinder : public testing::Test {
protected:
    void SetUp() override
    {
        UTL_Init();
        SetPlainDisplay();
        CDF_InitSettings();
        T_AnalyserChannelConfig& c = Params();
        c.NeedPhaseInfo = CFG_OUTPUT_DIRECTION_FINDER;
        c.PhysicalUnit = UNIT_NORM_POWER;  // the level is the power itself
        c.ComplexFFT = CFG_FFT_REAL;
        c.NrOfSamples = 1024;
        c.Average = 3;
    }
    void TearDown() override
    {
        DeleteSpectrum(&s_);
        DeleteSpectrum(&rdf_);
        CDF_InitSettings();
        while (DEBUG_ReadErrorHistory(&entry_) != 0) {
        }
    }
    static T_AnalyserChannelConfig& Params() { return UConfig.Analyser[0].Channel[0]; }

    // Processes the bins into s_ (type 4, or type 3 with accumulate).
    bool Process(const std::vector<Bin>& bins, bool accumulate = false)
    {
        a_.clear();
        b_.clear();
        for (const Bin& x : bins) {
            a_.insert(a_.end(), {x.ar, x.ai});
            b_.insert(b_.end(), {x.br, x.bi});
        }
        return CDF_ProcessFftOutput(&s_, accumulate ? CDF_ACCUMULATE_TRIPLES : 0, static_cast<int32_t>(bins.size()),
                                    a_.data(), b_.data(), 8000.0, nullptr, 0.0, 0.0, &Params());
    }
    const T_RdfBin& Out(int i) const { return SpectrumRdfBins(s_)[i]; }

    T_SPECTRUM* s_ = nullptr;
    T_SPECTRUM* rdf_ = nullptr;
    std::vector<float> a_, b_;
    T_ErrorHistoryEntry entry_{};
};

// Bins with every kind of phase and amplitude ratio, and the silent cases.
std::vector<Bin> TestBins()
{
    std::vector<Bin> bins;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) % 20001) / 10000.0f - 1.0f;
    };
    for (int i = 0; i < 96; ++i) bins.push_back({next(), next(), next(), next()});
    bins.push_back({0.0f, 0.0f, 0.5f, -0.25f});  // silent channel A
    bins.push_back({0.5f, 0.25f, 0.0f, 0.0f});   // silent channel B
    bins.push_back({0.0f, 0.0f, 0.0f, 0.0f});    // silent bin
    bins.push_back({1e-3f, 0.0f, 1e-3f, 0.0f});  // equal and in phase
    return bins;
}

std::string Number(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

std::string SettingsCsv()
{
    const T_ColorDFConfig& c = ColorDFConfig;
    const T_DisplayChannelConfig& s0 = UConfig.Display[0].Section[0];
    std::ostringstream out;
    out << "setup," << c.AntennaSetup << "\nrot," << c.RotationalDir << "\noffset," << c.AngleOffset << "\nsource,"
        << c.IntensitySource << "\nnulling," << c.NullingCardioid << "\nnull1," << Number(c.NullDirection[0])
        << "\nnull2," << Number(c.NullDirection[1]) << "\nnull3," << Number(c.NullDirection[2]) << "\nweight,"
        << Number(c.Null_H_E_Weight) << "\npowercorr," << Number(c.NullPowerCorr) << "\nextrasat,"
        << Number(c.ExtraColourSat) << "\nscheme," << c.ColourSchemeNr << "\ncontrast," << s0.ColorPalContrast
        << "\nbrightness," << s0.ColorPalBrightness << "\namin," << Number(s0.AmplMin) << "\namax,"
        << Number(s0.AmplMax) << "\n";
    for (int i = 0; i < 256; ++i) {
        const T_PaletteEntry& p = SpecDispUserPalettes[0].palPalEntry[i];
        out << "pal," << i << "," << int(p.peRed) << "," << int(p.peGreen) << "," << int(p.peBlue) << "\n";
    }
    return out.str();
}

// Runs the reference over the rows; its output lines split at commas.
std::vector<std::vector<double>> RunReference(const std::string& mode, const std::string& rows)
{
    TempDir dir;
    WriteFile(dir.file("settings.csv"), SettingsCsv());
    WriteFile(dir.file("data.csv"), rows);
    // posix_spawn rather than system(): forking the sanitized test process costs seconds.
    std::string script = TELVORO_SOURCE_DIR "/tests/display/cdf_reference.py";
    std::vector<std::string> args = {"python3", script, mode, dir.file("settings.csv"), dir.file("data.csv"),
                                     dir.file("out.csv")};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    EXPECT_EQ(posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ), 0);
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "python3 " << script;
    std::vector<std::vector<double>> out;
    for (const std::string& line : SplitLines(ReadFile(dir.file("out.csv")))) {
        std::vector<double> values;
        std::istringstream fields(line);
        for (std::string f; std::getline(fields, f, ',');) values.push_back(std::stod(f));
        out.push_back(values);
    }
    return out;
}

int CircularDistance(int a, int b, int turn)
{
    const int d = std::abs(a - b) % turn;
    return std::min(d, turn - d);
}

struct ProcessingCase {
    const char* name;
    int32_t setup, rotation, offset, source, nulling;
    float nulls[3];
};

const ProcessingCase kProcessingCases[] = {
    {"plain", 0, 0, 0, 2, 0, {0, 0, 0}},
    {"counter-clockwise, offset, E-field power", 0, 1, 10, 0, 0, {0, 0, 0}},
    {"offset -4000", 0, 0, -4000, 1, 0, {0, 0, 0}},
    {"offset 36000, dual nulls", 0, 0, 36000, 2, 2, {30, 120, 0}},
    {"offset -36000, triple nulls", 0, 1, -36000, 2, 3, {10, 200, 300}},
    {"two loops", 1, 0, 0, 2, 0, {0, 0, 0}},
    {"two loops, triple nulls", 1, 1, 25, 2, 3, {10, 50, 100}},
    {"two loops, offset -4000, dual nulls", 1, 0, -4000, 2, 2, {20, 70, 0}},
    {"cardioid", 0, 0, 0, 2, 1, {45, 0, 0}},
    {"cardioid, two loops", 1, 1, 15, 2, 1, {30, 0, 0}},
};

TEST_F(ColorDirectionFinder, BinsMatchTheReferenceForEverySetup)
{
    const std::vector<Bin> bins = TestBins();
    std::string rows;
    for (const Bin& b : bins) rows += Number(b.ar) + "," + Number(b.ai) + "," + Number(b.br) + "," + Number(b.bi) + "\n";
    for (const ProcessingCase& k : kProcessingCases) {
        SCOPED_TRACE(k.name);
        T_ColorDFConfig& c = ColorDFConfig;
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
        EXPECT_EQ(s_->iAvrgCount, 3);
        const auto expected = RunReference("bins", rows);
        ASSERT_EQ(expected.size(), bins.size());
        const int turn = k.setup == 1 ? 1800 : 3600;
        // The cardioid's direction comes from the fast arctangent (about 0.01 radian).
        const int tolerance = k.nulling == 1 ? 8 : 1;
        for (size_t i = 0; i < bins.size(); ++i) {
            SCOPED_TRACE("bin " + std::to_string(i));
            const T_RdfBin& o = Out(static_cast<int>(i));
            EXPECT_GE(o.i16Azimuth, 0);
            EXPECT_LT(o.i16Azimuth, turn);
            // With a silent channel there is no direction to compare (the fast and the exact
            // arctangent of (0, 0) differ).
            const bool silent = (bins[i].ar == 0 && bins[i].ai == 0) || (bins[i].br == 0 && bins[i].bi == 0);
            if (!(silent && k.nulling == 1)) {
                EXPECT_LE(CircularDistance(o.i16Azimuth, static_cast<int>(expected[i][0]), turn), tolerance);
            }
            EXPECT_NEAR(o.i16Elevation, expected[i][1], 1.0);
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
    EXPECT_EQ(Out(0).i16Azimuth, 50);
}

TEST_F(ColorDirectionFinder, TwoLoopsReportTheHalfTurn)
{
    // One loop silent: sum and difference signals in phase, azimuth 0 plus 200 degrees.
    ColorDFConfig.AntennaSetup = CDF_ANTENNA_TWO_LOOPS;
    ColorDFConfig.RotationalDir = 1;
    ColorDFConfig.AngleOffset = 200;
    ASSERT_TRUE(Process({{1.0f, 0.0f, 0.0f, 0.0f}}));
    EXPECT_EQ(Out(0).i16Azimuth, 200);
    EXPECT_EQ(Out(0).i16Elevation, 0) << "a silent loop gives no correlation, not 0 / 0";
}

TEST_F(ColorDirectionFinder, OtherChannelKindsAndMissingDataGiveFalse)
{
    Params().NeedPhaseInfo = CFG_OUTPUT_AMPLITUDE;
    EXPECT_FALSE(Process({{1, 0, 1, 0}}));
    Params().NeedPhaseInfo = CFG_OUTPUT_DIRECTION_FINDER;
    const float a[2] = {1, 0};
    EXPECT_FALSE(CDF_ProcessFftOutput(&s_, 0, 1, a, nullptr, 8000.0, nullptr, 0.0, 0.0, &Params()));
}

TEST_F(ColorDirectionFinder, AccumulatedFramesGiveTheDirectResult)
{
    const std::vector<Bin> bins = TestBins();
    for (int32_t nulling : {0, 2}) {
        SCOPED_TRACE(nulling);
        ColorDFConfig.NullingCardioid = nulling;
        ColorDFConfig.NullDirection[0] = 40.0f;
        ColorDFConfig.NullDirection[1] = 130.0f;
        ASSERT_TRUE(Process(bins));
        std::vector<T_RdfBin> direct(SpectrumRdfBins(s_), SpectrumRdfBins(s_) + bins.size());
        DeleteSpectrum(&s_);
        for (int frame = 0; frame < 4; ++frame) ASSERT_TRUE(Process(bins, true));
        ASSERT_EQ(s_->iDataType, SPECTRUM_TYPE_TRIPLES);
        EXPECT_EQ(s_->iAvrgCount, 4);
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
        DeleteSpectrum(&s_);
        DeleteSpectrum(&rdf_);
    }
}

TEST_F(ColorDirectionFinder, MakeRdfRefusesAnythingButTriples)
{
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
    DisplayUpdateRequests[15] = 0;
    CDF_BuildNullingPattern();
    EXPECT_NEAR(ColorDFPattern[0], 0.0f, 1e-6);
    EXPECT_NEAR(ColorDFPattern[900], 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(ColorDFPattern[2250], 1.0f);
    float largest = 0.0f;
    for (float g : ColorDFPattern) largest = std::max(largest, g);
    EXPECT_FLOAT_EQ(largest, 1.0f);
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
    for (int i = 0; i < 1800; i += 7) ASSERT_FLOAT_EQ(ColorDFPattern[i], ColorDFPattern[i + 1800]) << i;
    EXPECT_NEAR(ColorDFPattern[300], 0.0f, 1e-6);
}

TEST_F(ColorDirectionFinder, ChangedNullsRebuildThePatternAtTheNextFft)
{
    ColorDFConfig.NullingCardioid = CDF_NULLING_DUAL;
    ColorDFConfig.NullDirection[0] = 10.0f;
    ColorDFConfig.NullDirection[1] = 100.0f;
    ASSERT_TRUE(Process({{1, 0, 1, 0}}));
    EXPECT_NEAR(ColorDFPattern[100], 0.0f, 1e-6);
    // Only the kind of pattern changed: the settings page's apply asks for the rebuild.
    ColorDFConfig.NullingCardioid = CDF_NULLING_OFF;
    ASSERT_TRUE(Process({{1, 0, 1, 0}}));
    EXPECT_NEAR(ColorDFPattern[100], 0.0f, 1e-6);
    CDF_NullingChanged = 1;
    ASSERT_TRUE(Process({{1, 0, 1, 0}}));
    EXPECT_FLOAT_EQ(ColorDFPattern[100], 1.0f);
    EXPECT_EQ(CDF_NullingChanged, 0);
}

// --- Calibration ---

TEST_F(ColorDirectionFinder, CalibrationInterpolatesGainAndPhaseBetweenPoints)
{
    TempDir dir;
    WriteFile(dir.file("cal.fre"), "; antenna set, channel B the same\n\n   ; indented comment\n1000 2 0\n2000 1 90\n");
    ASSERT_TRUE(CDF_LoadCalibrationFile(dir.file("cal.fre").c_str(), 40, 100.0, 0.0));
    ASSERT_EQ(ColorDFCalibration.Bins, 40);
    const float* e = ColorDFCalibration.Table;
    const double c45 = std::cos(M_PI / 4) / 1.5, s45 = std::sin(M_PI / 4) / 1.5;
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_NEAR(e[4 * 15 + 2 * ch], c45, 1e-6);
        EXPECT_NEAR(e[4 * 15 + 2 * ch + 1], s45, 1e-6);
        EXPECT_NEAR(e[4 * 5 + 2 * ch], 1.0 / 1.5, 1e-6);  // from 0 Hz at gain 1 towards gain 2
        EXPECT_NEAR(e[4 * 5 + 2 * ch + 1], 0.0, 1e-6);
    }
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
    WriteFile(dir.file("cal.fre"), "1000 1 0 2 90\n2000 0 0 0 0\n3000 0 0 0 0\n");
    ASSERT_TRUE(CDF_LoadCalibrationFile(dir.file("cal.fre").c_str(), 30, 100.0, 0.0));
    const float* e = ColorDFCalibration.Table;
    EXPECT_NEAR(e[4 * 5 + 0], 1.0, 1e-6);
    EXPECT_NEAR(e[4 * 5 + 1], 0.0, 1e-6);
    EXPECT_NEAR(e[4 * 5 + 2], std::cos(M_PI / 4) / 1.5, 1e-6);
    EXPECT_NEAR(e[4 * 5 + 3], std::sin(M_PI / 4) / 1.5, 1e-6);
    EXPECT_NEAR(e[4 * 10 + 0], 1.0, 1e-6);  // the span towards gain 0 starts at the point
    EXPECT_NEAR(e[4 * 19 + 0], 1.0 / 0.1, 1e-4);
    // A gain of 0 gives a factor of 0, not a division by zero.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(e[4 * 25 + k], 0.0f);
}

TEST_F(ColorDirectionFinder, MissingCalibrationFileIsReportedAndLeavesTheTableNeutral)
{
    while (DEBUG_ReadErrorHistory(&entry_) != 0) {
    }
    EXPECT_FALSE(CDF_LoadCalibrationFile("/nonexistent/telvoro/cal.fre", 8, 100.0, 0.0));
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
    for (int i = 0; i < 16 * 4; ++i) EXPECT_TRUE(std::isfinite(ColorDFCalibration.Table[i])) << i;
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
    ASSERT_TRUE(Process({{1, 0, 0, -1}, {1, 0, 0, -1}}));
    const int16_t uncorrected = Out(0).i16Azimuth;
    ColorDFConfig.UseCalib = 1;
    ASSERT_TRUE(Process({{1, 0, 0, -1}, {1, 0, 0, -1}}));
    EXPECT_EQ(ColorDFCalibration.Bins, 2);
    EXPECT_EQ(uncorrected, 900);
    EXPECT_EQ(Out(0).i16Azimuth, 0);
    EXPECT_EQ(Out(1).i16Azimuth, 0);
}

// --- Colours ---

TEST_F(ColorDirectionFinder, ColoursMatchTheReference)
{
    std::string rows;
    std::vector<std::array<int32_t, 3>> points;
    for (double level : {-120.0, -80.0, -45.0, -10.0, 5.0}) {
        for (int a = -3500; a < 3600; a += 290) {
            for (int e : {0, 150, 450, 900, 1300, -300, -4000}) {
                points.push_back({static_cast<int32_t>(level), a, e});
                rows += Number(level) + "," + std::to_string(a) + "," + std::to_string(e) + "\n";
            }
        }
    }
    struct Scheme {
        int32_t scheme, setup;
        float extra;
        int32_t contrast, brightness;
    };
    for (const Scheme& k : {Scheme{0, 0, 0.0f, 82, 128}, Scheme{0, 1, 0.3f, 127, 127}, Scheme{1, 0, 0.0f, 100, 90},
                            Scheme{1, 1, 0.6f, 127, 160}}) {
        SCOPED_TRACE(testing::Message() << "scheme " << k.scheme << " setup " << k.setup);
        ColorDFConfig.ColourSchemeNr = k.scheme;
        ColorDFConfig.AntennaSetup = k.setup;
        ColorDFConfig.ExtraColourSat = k.extra;
        UConfig.Display[0].Section[0].ColorPalContrast = k.contrast;
        UConfig.Display[0].Section[0].ColorPalBrightness = k.brightness;
        const auto expected = RunReference("colours", rows);
        ASSERT_EQ(expected.size(), points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            const int32_t c = CDF_AzimuthToColour(&UConfig.Display[0], points[i][0], points[i][1], points[i][2]);
            SCOPED_TRACE(testing::Message() << "level " << points[i][0] << " az " << points[i][1] << " el " << points[i][2]);
            EXPECT_NEAR(c & 0xFF, expected[i][0], 1);
            EXPECT_NEAR((c >> 8) & 0xFF, expected[i][1], 1);
            EXPECT_NEAR((c >> 16) & 0xFF, expected[i][2], 1);
            EXPECT_EQ(c >> 24, 0);
        }
    }
}

TEST_F(ColorDirectionFinder, ExtraSaturationIsTheFloorOfTheColours)
{
    UConfig.Display[0].Section[0].ColorPalContrast = 127;
    UConfig.Display[0].Section[0].ColorPalBrightness = 127;
    auto spread = [](int32_t c) {
        const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        return std::max({r, g, b}) - std::min({r, g, b});
    };
    ColorDFConfig.ExtraColourSat = 0.0f;
    EXPECT_EQ(spread(CDF_AzimuthToColour(&UConfig.Display[0], -50.0, 1200, 0)), 0) << "no elevation: grey";
    ColorDFConfig.ExtraColourSat = 1.0f;
    const int32_t full = CDF_AzimuthToColour(&UConfig.Display[0], -50.0, 1200, 0);
    EXPECT_EQ(full, CDF_AzimuthToColour(&UConfig.Display[0], -50.0, 1200, 900));
    EXPECT_GT(spread(full), 60);
}

T_SPECTRUM* MakeRdf(int32_t bins, double width)
{
    T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_RDF, 1, bins);
    s->dblBinWidth_Hz = width;
    s->dblFreqOffset_Hz = 0.0;
    for (int32_t i = 0; i < bins; ++i) SpectrumRdfBins(s)[i] = T_RdfBin{-90.0f, 0, 900};
    return s;
}

TEST_F(ColorDirectionFinder, PeakColoursTakeTheStrongestBinOfEachPixel)
{
    s_ = MakeRdf(100, 10.0);  // 0..1000 Hz over 50 pixels: two bins per pixel
    SpectrumRdfBins(s_)[41] = T_RdfBin{-5.0f, 1800, 900};
    std::vector<uint8_t> pixels(50 * 4, 0x55);
    ASSERT_TRUE(CDF_PeakColoursForPixels(0, s_, &UConfig.Display[0], 0, pixels.data(), 50));
    const int32_t strong = CDF_AzimuthToColour(&UConfig.Display[0], -5.0, 1800, 900);
    const int32_t weak = CDF_AzimuthToColour(&UConfig.Display[0], -90.0, 0, 900);
    ASSERT_NE(strong, weak);
    auto colourAt = [&](int i) { return pixels[4 * i + 2] | (pixels[4 * i + 1] << 8) | (pixels[4 * i] << 16); };
    int strongPixels = 0;
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(pixels[4 * i + 3], 0);
        const int32_t c = colourAt(i);
        EXPECT_TRUE(c == strong || c == weak || (i == 49 && c == 0)) << i;  // the last pixel lies past the bins
        strongPixels += c == strong;
    }
    EXPECT_EQ(strongPixels, 1) << "the strong bin colours exactly one pixel";
}

// A pixel covering many bins shows the first of its strongest bins wherever that bin lies in
// its range, whatever an equal bin after it or a level that is not a number says.
TEST_F(ColorDirectionFinder, PeakColoursOfWideRangesTakeTheFirstOfEqualStrongestBins)
{
    constexpr int32_t kPixels = 20;
    constexpr int kPixel = 10;
    s_ = MakeRdf(1000, 1.0);  // 0..1000 Hz over 20 pixels: about 50 bins per pixel
    T_SPECDISP_FREQ_AXIS axis;
    SPECDISP_InitFreqAxis(0, 0, 0, kPixels - 1, 0.0, 1.0, &axis);
    // The pixel shows the bins from the previous pixel's bin up to its own.
    const int32_t first = SPECDISP_FreqAxisPixelToBin(&axis, kPixel - 1);
    const int32_t end = SPECDISP_FreqAxisPixelToBin(&axis, kPixel);
    ASSERT_GT(end - first, 40);
    const int32_t winner = CDF_AzimuthToColour(&UConfig.Display[0], -5.0, 1200, 900);
    const int32_t loser = CDF_AzimuthToColour(&UConfig.Display[0], -5.0, 2400, 900);
    ASSERT_NE(winner, loser);
    T_RdfBin* bins = SpectrumRdfBins(s_);
    for (int32_t strong = first; strong < end; ++strong) {
        for (int32_t gap : {0, 1, 2, 3, 4, 5}) {
            SCOPED_TRACE(testing::Message() << "strong bin " << strong << " equal bin " << strong + gap);
            for (int32_t i = 0; i < 1000; ++i) bins[i] = T_RdfBin{-90.0f, 0, 900};
            const int32_t equal = strong + gap;
            if (gap > 0 && equal < end) bins[equal] = T_RdfBin{-5.0f, 2400, 900};
            bins[strong] = T_RdfBin{-5.0f, 1200, 900};
            if (strong + 1 < end && strong + 1 != equal) bins[strong + 1].fltLevel = std::nanf("");
            std::vector<uint8_t> pixels(kPixels * 4, 0x55);
            ASSERT_TRUE(CDF_PeakColoursForPixels(0, s_, &UConfig.Display[0], 0, pixels.data(), kPixels));
            const int32_t shown = pixels[4 * kPixel + 2] | (pixels[4 * kPixel + 1] << 8) | (pixels[4 * kPixel] << 16);
            EXPECT_EQ(shown, winner);
        }
    }
}

TEST_F(ColorDirectionFinder, PeakColoursOfARealSpectrumLeaveThePixels)
{
    s_ = display_test::MakeSpectrum(100, 10.0, -90.0f, {});
    std::vector<uint8_t> pixels(40 * 4, 0x55);
    EXPECT_FALSE(CDF_PeakColoursForPixels(0, s_, &UConfig.Display[0], 0, pixels.data(), 40));
    for (uint8_t p : pixels) ASSERT_EQ(p, 0x55);
}

TEST_F(ColorDirectionFinder, PowerInUnits)
{
    AdcFullScaleInputVoltage = 2.0;
    AdcInputImpedance = 50.0;
    EXPECT_DOUBLE_EQ(CDF_ConvertPowerToUnit(0.25, UNIT_LINEAR), 0.5);
    EXPECT_DOUBLE_EQ(CDF_ConvertPowerToUnit(0.25, UNIT_PERCENT), 50.0);
    EXPECT_DOUBLE_EQ(CDF_ConvertPowerToUnit(0.25, UNIT_VOLT), 1.0);
    EXPECT_DOUBLE_EQ(CDF_ConvertPowerToUnit(0.25, UNIT_WATT), 4.0 * 0.25 / 50.0);
    EXPECT_DOUBLE_EQ(CDF_ConvertPowerToUnit(0.25, UNIT_NORM_POWER), 0.25);
    EXPECT_DOUBLE_EQ(CDF_ConvertPowerToUnit(1e-21, UNIT_DBFS), -400.0);
    EXPECT_NEAR(CDF_ConvertPowerToUnit(0.01, UNIT_DBFS), -20.0 + UTL_GetDbOffsetForUnit(UNIT_DBFS), 1e-9);
    AdcFullScaleInputVoltage = 1.0;
    AdcInputImpedance = 600.0;
}

TEST_F(ColorDirectionFinder, PresetPreparesTheAnalyser)
{
    T_AnalyserConfig& a = UConfig.Analyser[0];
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
    a.ConnectSpectrumTo = 7;
    a.ConnectSpectrumCh2To = 3;
    a.Channel[0].ComplexFFT = CFG_FFT_COMPLEX_SHIFTED;
    CDF_ApplyAnalyserPreset();
    EXPECT_EQ(a.ConnectSpectrumTo, 7);
    EXPECT_EQ(a.ConnectSpectrumCh2To, 2);
    EXPECT_EQ(a.Channel[0].ComplexFFT, CFG_FFT_COMPLEX_SHIFTED);
}

}  // namespace

}  // namespace color_direction_finder_test
