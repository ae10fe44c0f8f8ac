// The colour direction finder's section [ColorDF]: the harness table, and the rules beyond
// one key per field (floats written as doubles, the saturation's constant read default).
#include "config/color_df_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/section_harness.h"
#include "config/user_config.h"
#include "platform/ini_file.h"
#include "support/test_support.h"

namespace color_df_settings_test {

using section_harness::Constant;
using section_harness::Current;
using section_harness::Double12;
using section_harness::Integer;
using section_harness::SectionTable;
using section_harness::String;
using section_harness::Text;

namespace {

// The same flag marks every table row and is passed to each save and load below, so the rows and
// the tests address one group of sections.
constexpr uint8_t kUser = CFG_USER_SECTIONS;

// A reference, not a copy: the table's pointers, the fixture and the assertions all reach the one
// global record.
T_ColorDFConfig& c = ColorDFConfig;

// Each row ties a key to the field it fills, with its text form and what a load leaves there when
// the key is absent: Current() keeps the field's present value, Constant(0.0) overwrites it. The
// first array element has no number in its key, so index 1 is "NullDirection2". ScaleFactor has no
// row because it is not stored.
const SectionTable kColorDF{{
    {"ColorDF", "AntennaSetup", &c.AntennaSetup, Integer(), Current(), kUser},
    {"ColorDF", "IntensityScaling", &c.IntensityScaling, Integer(), Current(), kUser},
    {"ColorDF", "IntensitySource", &c.IntensitySource, Integer(), Current(), kUser},
    {"ColorDF", "ColourSchemeNr", &c.ColourSchemeNr, Integer(), Current(), kUser},
    {"ColorDF", "RotationalDir", &c.RotationalDir, Integer(), Current(), kUser},
    {"ColorDF", "AngleOffset", &c.AngleOffset, Integer(), Current(), kUser},
    {"ColorDF", "ExtraColourSat", &c.ExtraColourSat, Double12(), Constant(0.0), kUser},
    {"ColorDF", "CalibFile", Text(c.CalibFile), String(255), Current(), kUser},
    {"ColorDF", "UseCalib", &c.UseCalib, Integer(), Current(), kUser},
    {"ColorDF", "NullingCardioid", &c.NullingCardioid, Integer(), Current(), kUser},
    {"ColorDF", "NullDirection", &c.NullDirection[0], Double12(), Current(), kUser},
    {"ColorDF", "NullDirection2", &c.NullDirection[1], Double12(), Current(), kUser},
    {"ColorDF", "NullDirection3", &c.NullDirection[2], Double12(), Current(), kUser},
    {"ColorDF", "Null_H_E_Weight", &c.Null_H_E_Weight, Double12(), Current(), kUser},
    {"ColorDF", "NullPowerCorr", &c.NullPowerCorr, Double12(), Current(), kUser},
}};
SECTION_HARNESS_TABLE(ColorDF, kColorDF);

// The record as the program starts, taken before any test runs (the record itself is
// initialised before any code runs: its values are constants).
const T_ColorDFConfig kRecordAtStart = ColorDFConfig;

TEST(ColorDFRecord, StartsWithTheDirectionFindersValues)
{
    const T_ColorDFConfig& start = kRecordAtStart;  // before any test changed it
    EXPECT_EQ(start.AntennaSetup, CDF_ANTENNA_LOOPS_AND_E_FIELD);
    EXPECT_EQ(start.IntensityScaling, CDF_SCALING_LOGARITHMIC);
    EXPECT_EQ(start.IntensitySource, CDF_SOURCE_BOTH);
    // Exact comparison is sound for these floats: 0, 0.5 and 1 have exact binary forms.
    EXPECT_EQ(start.ExtraColourSat, 0.0f);
    EXPECT_STREQ(start.CalibFile, "");
    EXPECT_EQ(start.ScaleFactor, 1.0f);
    EXPECT_EQ(start.NullingCardioid, CDF_NULLING_OFF);
    EXPECT_EQ(start.Null_H_E_Weight, 1.0f);
    EXPECT_EQ(start.NullPowerCorr, 0.5f);
}

// Every test here edits the global record, so the fixture copies it first and puts it back
// afterwards. GoogleTest runs TearDown even when an ASSERT ends the test body early, so no change
// leaks into other tests.
class ColorDFSection : public testing::Test {
  protected:
    void SetUp() override
    {
        // Must come before the memset, or TearDown would restore zeros.
        saved_ = c;
        // What the direction finder's start-up gives the record.
        std::memset(&c, 0, sizeof c);
        // The non-zero values go in after the memset, which would wipe them. Fields not listed
        // stay zero, and CalibFile is an empty string.
        c.IntensityScaling = CDF_SCALING_LOGARITHMIC;
        c.IntensitySource = CDF_SOURCE_BOTH;
        c.Null_H_E_Weight = 1.0f;
        c.NullPowerCorr = 0.5f;
        c.ScaleFactor = 1.0f;
    }
    void TearDown() override { c = saved_; }

    T_ColorDFConfig saved_;

    // Declared before path_, whose initialiser calls dir_: members are initialised in declaration
    // order.
    test_support::TempDir dir_;
    std::string path_ = dir_.file("SETTINGS.INI");
};

TEST_F(ColorDFSection, FloatsAreWrittenAsTheDoubleTheyHold)
{
    // The float nearest 45.7 is about 45.70000076294, and twelve significant digits of that give
    // "45.7000007629". Formatting the double 45.7 instead would give "45.7".
    c.NullDirection[0] = 45.7f;
    ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), kUser));
    CIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path_));
    EXPECT_EQ(ini.ReadString("ColorDF", "NullDirection", ""), "45.7000007629");
    // Cleared so that the final check can pass only if the load brings the value back. The
    // rounding of the text is far smaller than the gap between neighbouring floats, so the same
    // float returns.
    c.NullDirection[0] = 0.0f;
    CFG_LoadConfig(path_.c_str(), kUser);
    EXPECT_EQ(c.NullDirection[0], 45.7f);
}

TEST_F(ColorDFSection, OnlyTheSaturationFallsBackToAConstant)
{
    // These values differ from those of SetUp, so a field that was kept can be told from one that
    // was reset.
    c.ExtraColourSat = 0.75f;
    c.AngleOffset = 12;
    c.UseCalib = 1;
    std::strcpy(c.CalibFile, "calib/loops.txt");
    // The section is there but holds no keys, so each field gets its fallback for an absent key.
    test_support::WriteFile(path_, "[ColorDF]\n");
    CFG_LoadConfig(path_.c_str(), kUser);
    EXPECT_EQ(c.ExtraColourSat, 0.0f);
    EXPECT_EQ(c.AngleOffset, 12);
    EXPECT_EQ(c.UseCalib, 1);
    EXPECT_STREQ(c.CalibFile, "calib/loops.txt");
    EXPECT_EQ(c.IntensityScaling, CDF_SCALING_LOGARITHMIC);
    EXPECT_EQ(c.IntensitySource, CDF_SOURCE_BOTH);
    EXPECT_EQ(c.Null_H_E_Weight, 1.0f);
    EXPECT_EQ(c.NullPowerCorr, 0.5f);
}

TEST_F(ColorDFSection, CalibrationNameIsLoadedAsWritten)
{
    // Only a quoted value of the oldest format can begin with a blank. It loads unchanged;
    // the direction finder then does not use it.
    test_support::WriteFile(path_,
                            "[ABOUT]\nInfo1=old\n[ColorDF]\nCalibFile=\" x.txt\"\nUseCalib=1\n");
    CFG_LoadConfig(path_.c_str(), kUser);
    EXPECT_STREQ(c.CalibFile, " x.txt");
    // SetUp left this at 0, so the 1 comes from the file: loading such a name does not switch the
    // calibration off.
    EXPECT_EQ(c.UseCalib, 1);
}

TEST_F(ColorDFSection, KeysAreWrittenInTheirOrderAndTheWorkingScaleIsNot)
{
    c.ScaleFactor = 3.5f;
    ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), kUser));
    CIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path_));
    // Comparing whole vectors checks order and completeness, and fails on any extra key such as
    // one for ScaleFactor. The parentheses around the vector keep the macro from splitting it at
    // its commas.
    EXPECT_EQ(ini.ReadSectionKeys("ColorDF"),
              (std::vector<std::string>{"AntennaSetup", "IntensityScaling", "IntensitySource",
                                        "ColourSchemeNr", "RotationalDir", "AngleOffset",
                                        "ExtraColourSat", "CalibFile", "UseCalib",
                                        "NullingCardioid", "NullDirection", "NullDirection2",
                                        "NullDirection3", "Null_H_E_Weight", "NullPowerCorr"}));
    // Unlike both the 3.5 held during the save and the 1.0 of SetUp, so a value restored from the
    // file or reset by the load would show.
    c.ScaleFactor = 2.0f;
    CFG_LoadConfig(path_.c_str(), kUser);
    EXPECT_EQ(c.ScaleFactor, 2.0f);
}

}  // namespace

}  // namespace color_df_settings_test
