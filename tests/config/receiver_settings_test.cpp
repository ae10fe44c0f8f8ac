// The receiver and calibrator settings: harness tables for [SDR], the user parts of [SDR_IQ]
// and [PERSEUS], [SR_CALIBRATOR] and [FO_CALIBRATOR], and the rules beyond one key per field
// (precise reference frequencies, the key order, the defaults).
#include "config/receiver_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/section_harness.h"
#include "config/user_config.h"
#include "platform/ini_file.h"
#include "support/test_support.h"

namespace receiver_settings_test {

using section_harness::Constant;
using section_harness::Current;
using section_harness::Double12;
using section_harness::Double16;
using section_harness::Integer;
using section_harness::SectionTable;
using section_harness::String;
using section_harness::Text;
using test_support::TempDir;

namespace {

// The same mask fills the last column of the rows below and is passed to the saves and loads in
// the tests, so both work on the user sections alone.
constexpr uint8_t kUser = CFG_USER_SECTIONS;

// A row ties a key to the address of its field, the form of the value on file and the value
// expected when the key is missing: Current() stands for what the field already held, Constant()
// for a fixed value. Since rows hold addresses, the table is built once and stays right while the
// fields change.
SectionTable SdrTable()
{
    T_WindowPosition& pos = UConfig.ReceiverPanelPosition;
    SectionTable t{{
        {"SDR", "NcoFreqHz", &UConfig.NcoFreqHz, Double12(), Current(), kUser},
        {"SDR", "Options", &UConfig.SdrOptions, Integer(), Current(), kUser},
        {"SDR", "TestToneFreq", &UConfig.TestToneFreq, Double12(), Current(), kUser},
        // A missing position value is "not set": the receiver window keeps its own.
        {"SDR", "Left", &pos.Left, Integer(), Constant(-9999), kUser},
        {"SDR", "Top", &pos.Top, Integer(), Constant(-9999), kUser},
        {"SDR", "Width", &pos.Width, Integer(), Constant(-9999), kUser},
        {"SDR", "Height", &pos.Height, Integer(), Constant(-9999), kUser},
        {"SDR", "Visible", &pos.Visible, Integer(), Constant(-9999), kUser},
        {"SDR", "FormStyle", &pos.FormStyle, Integer(), Constant(-9999), kUser},
    }};
    return t;
}
// Objects at namespace scope are initialised in the order of their definition within a file, so
// the table has to stand above the macro line that takes it.
const SectionTable kSdr = SdrTable();
SECTION_HARNESS_TABLE(Sdr, kSdr);

// The two kinds of fallback meet here: a missing number leaves the field alone, but a missing
// compensation file name becomes empty, so a name from an earlier load does not survive.
// RefFrequency takes sixteen digits because its value may be a repeating fraction.
const SectionTable kSdrIq{{
    {"SDR_IQ", "FilterNr", &UConfig.SdrIqFilterNr, Integer(), Current(), kUser},
    {"SDR_IQ", "RFgain_dB", &UConfig.SdrIqRFgain_dB, Integer(), Current(), kUser},
    {"SDR_IQ", "IFgain_dB", &UConfig.SdrIqIFgain_dB, Integer(), Current(), kUser},
    {"SDR_IQ", "RefFrequency", &UConfig.SdrIqRefFrequency, Double16(), Current(), kUser},
    {"SDR_IQ", "FftCompensationFile", Text(UConfig.SdrIqFftCompensationFile), String(255),
     Constant(""), kUser},
}};
SECTION_HARNESS_TABLE(UserSdrIq, kSdrIq);

// These rows cover the keys of the user part only. The panel position fields, checked with the
// defaults further down, have no key in this section and therefore no row.
const SectionTable kPerseus{{
    {"PERSEUS", "BitstreamNr", &UConfig.PerseusBitstreamNr, Integer(), Current(), kUser},
    {"PERSEUS", "RFgain_dB", &UConfig.PerseusRFgain_dB, Integer(), Current(), kUser},
    {"PERSEUS", "PreselectorNr", &UConfig.PerseusPreselectorNr, Integer(), Current(), kUser},
    {"PERSEUS", "RefFrequency", &UConfig.PerseusRefFrequency, Double16(), Current(), kUser},
    {"PERSEUS", "FftCompensationFile", Text(UConfig.PerseusFftCompensationFile), String(255),
     Constant(""), kUser},
}};
SECTION_HARNESS_TABLE(UserPerseus, kPerseus);

// Fields with Constant() fall back to that value whatever they held before, so a file without
// Algorithm gives 1 even after another choice was active. RefFrequency and RefPeriodicity are the
// two sixteen-digit rows; the other floating-point settings make do with twelve digits.
const SectionTable kSrCalibrator{{
    {"SR_CALIBRATOR", "Enabled", &UConfig.SrCalEnabled, Integer(), Current(), kUser},
    {"SR_CALIBRATOR", "Options", &UConfig.SrCalOptions, Integer(), Current(), kUser},
    {"SR_CALIBRATOR", "MeasureOnly", &UConfig.MeasureOnly, Integer(), Constant(0), kUser},
    {"SR_CALIBRATOR", "TestPulseOutput", &UConfig.TestPulseOutput, Integer(), Constant(0),
     kUser},
    {"SR_CALIBRATOR", "SubtractPulseFromInput", &UConfig.SubtractPulseFromInput, Integer(),
     Constant(0), kUser},
    {"SR_CALIBRATOR", "Algorithm", &UConfig.Algorithm, Integer(), Constant(1), kUser},
    {"SR_CALIBRATOR", "PhasesLockedToGPS", &UConfig.PhasesLockedToGPS, Integer(), Current(),
     kUser},
    {"SR_CALIBRATOR", "NMEA_late", &UConfig.NMEA_late, Integer(), Current(), kUser},
    {"SR_CALIBRATOR", "AlternativeAlgorithm", &UConfig.AlternativeAlgorithm, Integer(), Current(),
     kUser},
    {"SR_CALIBRATOR", "ResampleInputMode", &UConfig.ResampleInputMode, Integer(), Constant(0),
     kUser},
    {"SR_CALIBRATOR", "ConnectTo", &UConfig.SrCalConnectTo, Integer(), Current(), kUser},
    {"SR_CALIBRATOR", "MinRefAmpl", &UConfig.SrCalMinRefAmpl, Integer(), Current(), kUser},
    {"SR_CALIBRATOR", "RefFrequency", &UConfig.SrCalRefFrequency, Double16(), Current(), kUser},
    {"SR_CALIBRATOR", "RefPeriodicity", &UConfig.RefPeriodicity, Double16(), Current(), kUser},
    {"SR_CALIBRATOR", "RefPulseWidth", &UConfig.RefPulseWidth, Double12(), Constant(0.0), kUser},
    {"SR_CALIBRATOR", "UpdateCycle", &UConfig.UpdateCycle, Double12(), Current(), kUser},
    {"SR_CALIBRATOR", "CalibBandwidth", &UConfig.SrCalBandwidth, Double12(), Current(), kUser},
    {"SR_CALIBRATOR", "MaxOffset_ppm", &UConfig.MaxOffset_ppm, Double12(), Current(), kUser},
    {"SR_CALIBRATOR", "Averages", &UConfig.SrCalAverages, Integer(), Current(), kUser},
    {"SR_CALIBRATOR", "ScopeOpt", &UConfig.ScopeOpt, Integer(), Current(), kUser},
}};
SECTION_HARNESS_TABLE(SrCalibrator, kSrCalibrator);

// No row has a fixed fallback, so a file without this section leaves the fields as they were.
// RefFrequency is a twelve-digit value here, unlike the key of the same name in [SR_CALIBRATOR];
// the precision test below relies on that difference.
const SectionTable kFoCalibrator{{
    {"FO_CALIBRATOR", "Enabled", &UConfig.FoCalEnabled, Integer(), Current(), kUser},
    {"FO_CALIBRATOR", "ConnectTo", &UConfig.FoCalConnectTo, Integer(), Current(), kUser},
    {"FO_CALIBRATOR", "MinRefAmpl", &UConfig.FoCalMinRefAmpl, Integer(), Current(), kUser},
    {"FO_CALIBRATOR", "RefFrequency", &UConfig.FoCalRefFrequency, Double12(), Current(), kUser},
    {"FO_CALIBRATOR", "CalibBandwidth", &UConfig.FoCalBandwidth, Double12(), Current(), kUser},
    {"FO_CALIBRATOR", "MaxFreqOffset", &UConfig.MaxFreqOffset, Double12(), Current(), kUser},
    {"FO_CALIBRATOR", "Averages", &UConfig.FoCalAverages, Integer(), Current(), kUser},
}};
SECTION_HARNESS_TABLE(FoCalibrator, kFoCalibrator);

// ---- rules beyond one key per field ----

class ReceiverSettings : public testing::Test {
  protected:
    // UConfig is global and shared by the tests of this program. Clearing first and then setting
    // the defaults gives every test of this fixture the same start, whatever ran before; in the
    // other order the clearing would undo the defaults.
    void SetUp() override
    {
        CFG_ClearUserConfig();
        CFG_SetReceiverDefaults();
    }
    void TearDown() override { CFG_ClearUserConfig(); }

    // Writes the current settings and reads the file back as plain keys, so a test can look at the
    // text itself without going through the config loader. The result goes out through a pointer
    // because the ASSERT macros can only be used in a function returning void.
    void Save(CIniFile* ini)
    {
        ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), kUser));
        ASSERT_TRUE(ini->LoadFromFile(path_));
    }

    // Must stay declared before path_: members are initialised in declaration order, and the
    // initialiser of path_ calls dir_.file().
    TempDir dir_;
    std::string path_ = dir_.file("SETTINGS.INI");
};

// Checks the values set by the defaults routine with no file involved. They are whole numbers that
// a double holds exactly, so comparing with EXPECT_EQ needs no tolerance.
TEST_F(ReceiverSettings, DefaultsOfTheReceiverSettings)
{
    const T_UConfig& u = UConfig;
    EXPECT_EQ(u.NcoFreqHz, 10700000.0);
    EXPECT_EQ(u.SdrOptions, 0);
    const T_WindowPosition& p = u.ReceiverPanelPosition;
    // The position starts at -1, which is not the -9999 that a load stores for a missing key. The
    // two must not be merged, as this test and the [SDR] table each expect their own value.
    EXPECT_EQ(p.Left, -1);
    EXPECT_EQ(p.Top, -1);
    EXPECT_EQ(p.Width, -1);
    EXPECT_EQ(p.Height, -1);
    EXPECT_EQ(p.FormStyle, -1);
    EXPECT_EQ(p.Visible, 0);
    EXPECT_EQ(u.SdrIqFilterNr, 3);
    EXPECT_EQ(u.SdrIqIFgain_dB, 24);
    EXPECT_EQ(u.SdrIqRefFrequency, 198000.0);
    EXPECT_EQ(u.PerseusRFgain_dB, -10);
    EXPECT_EQ(u.PerseusPreselectorNr, CFG_PERSEUS_PRESELECTOR_AUTO);
    EXPECT_EQ(u.PerseusPanelLeft, 0);
    EXPECT_EQ(u.PerseusPanelTop, 0);
    EXPECT_EQ(u.Algorithm, CFG_SRCAL_ALGO_GOERTZEL);
    EXPECT_EQ(u.SrCalConnectTo, 1);
    EXPECT_EQ(u.SrCalMinRefAmpl, -80);
    EXPECT_EQ(u.SrCalRefFrequency, 15625.0);
    EXPECT_EQ(u.UpdateCycle, 10.0);
    EXPECT_EQ(u.SrCalBandwidth, 1.0);
    EXPECT_EQ(u.MaxOffset_ppm, 5.0);
    EXPECT_EQ(u.SrCalAverages, 200);
    EXPECT_EQ(u.FoCalConnectTo, 1);
    EXPECT_EQ(u.FoCalMinRefAmpl, -60);
    EXPECT_EQ(u.FoCalRefFrequency, 2000.0);
    EXPECT_EQ(u.FoCalBandwidth, 10.0);
    EXPECT_EQ(u.MaxFreqOffset, 10.0);
    EXPECT_EQ(u.FoCalAverages, 200);
}

// Navigation reference frequencies are fractions such as 250000/21 Hz; twelve digits would
// leave an error of several nano-hertz, which the calibration would carry into every rate.
TEST_F(ReceiverSettings, ReferenceFrequenciesKeepSixteenDigits)
{
    // This is 11904.76190476..., which never ends in decimal. Twelve digits give 11904.7619048,
    // about 3.8e-8 Hz too high; sixteen digits give 11904.76190476190, off by about 5e-12 Hz.
    const double exact = 250000.0 / 21.0;
    T_UConfig& u = UConfig;
    u.SrCalRefFrequency = exact;
    u.RefPeriodicity = 265625.0 / 21.0;
    u.SdrIqRefFrequency = exact;
    u.PerseusRefFrequency = 312500.0 / 21.0;
    u.FoCalRefFrequency = exact;  // written with twelve digits
    CIniFile ini;
    Save(&ini);
    // Wipes the fields before loading. A missing key would leave these fields unchanged, so
    // without this step the checks could pass on values still in memory from before the save.
    u.SrCalRefFrequency = u.RefPeriodicity = u.SdrIqRefFrequency = 0.0;
    u.PerseusRefFrequency = u.FoCalRefFrequency = 0.0;
    CFG_LoadConfig(path_.c_str(), kUser);
    // The tolerance of 1e-10 lies between the two precisions: sixteen digits pass with room to
    // spare, while the twelve-digit error of 3.8e-8 would fail.
    EXPECT_NEAR(u.SrCalRefFrequency, exact, 1e-10);
    EXPECT_NEAR(u.RefPeriodicity, 265625.0 / 21.0, 1e-10);
    EXPECT_NEAR(u.SdrIqRefFrequency, exact, 1e-10);
    EXPECT_NEAR(u.PerseusRefFrequency, 312500.0 / 21.0, 1e-10);
    // Compares the text in the saved file, not the loaded number, which pins the count of digits:
    // five before the point and seven after it.
    EXPECT_EQ(ini.ReadString("FO_CALIBRATOR", "RefFrequency", ""), "11904.7619048");
}

// The lists are compared whole, so a key that is added, dropped, renamed or moved fails here. A
// new key needs its place in the list as well as a row in its table.
TEST_F(ReceiverSettings, KeysAreWrittenInTheirOrder)
{
    CIniFile ini;
    Save(&ini);
    using Keys = std::vector<std::string>;
    EXPECT_EQ(ini.ReadSectionKeys("SDR"),
              (Keys{"NcoFreqHz", "Options", "TestToneFreq", "Left", "Top", "Width", "Height",
                    "Visible", "FormStyle"}));
    EXPECT_EQ(ini.ReadSectionKeys("SDR_IQ"),
              (Keys{"FilterNr", "RFgain_dB", "IFgain_dB", "RefFrequency", "FftCompensationFile"}));
    EXPECT_EQ(ini.ReadSectionKeys("PERSEUS"),
              (Keys{"BitstreamNr", "RFgain_dB", "PreselectorNr", "RefFrequency",
                    "FftCompensationFile"}));
    EXPECT_EQ(ini.ReadSectionKeys("SR_CALIBRATOR"),
              (Keys{"Enabled", "Options", "MeasureOnly", "TestPulseOutput",
                    "SubtractPulseFromInput", "Algorithm", "PhasesLockedToGPS", "NMEA_late",
                    "AlternativeAlgorithm", "ResampleInputMode", "ConnectTo", "MinRefAmpl",
                    "RefFrequency", "RefPeriodicity", "RefPulseWidth", "UpdateCycle",
                    "CalibBandwidth", "MaxOffset_ppm", "Averages", "ScopeOpt"}));
    EXPECT_EQ(ini.ReadSectionKeys("FO_CALIBRATOR"),
              (Keys{"Enabled", "ConnectTo", "MinRefAmpl", "RefFrequency", "CalibBandwidth",
                    "MaxFreqOffset", "Averages"}));
    // The receiver sections follow the stream section in this order.
    const Keys all = ini.ReadSections();
    const auto web = std::find(all.begin(), all.end(), "WEB_STREAMS");
    // Guards the range built next, which is half-open and holds the five names after WEB_STREAMS.
    // If that name were the sixth from the end, web + 6 would equal end(), which is still allowed.
    ASSERT_LE(web + 6, all.end());
    EXPECT_EQ(Keys(web + 1, web + 6),
              (Keys{"SDR", "SDR_IQ", "PERSEUS", "SR_CALIBRATOR", "FO_CALIBRATOR"}));
}

TEST_F(ReceiverSettings, CompensationFilesFromWindowsReadWithSlashes)
{
    // The doubled backslash is C++ escaping; the file holds a single one, as a Windows path would.
    test_support::WriteFile(path_,
                            "[SDR_IQ]\nFftCompensationFile=calib\\sdriq.txt\n"
                            "[PERSEUS]\nFftCompensationFile=calib\\perseus.txt\n");
    CFG_LoadConfig(path_.c_str(), kUser);
    // The fields must hold forward slashes after the load. EXPECT_STREQ compares the characters,
    // where EXPECT_EQ on character arrays would compare addresses.
    EXPECT_STREQ(UConfig.SdrIqFftCompensationFile, "calib/sdriq.txt");
    EXPECT_STREQ(UConfig.PerseusFftCompensationFile, "calib/perseus.txt");
}

}  // namespace

}  // namespace receiver_settings_test
