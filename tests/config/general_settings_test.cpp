// The general settings: harness tables for [ABOUT] MenuText/InfoText and [GENERAL], and the
// rules beyond one key per field (the debug log's switch, empty and Windows-style station
// lists, the user header only without the machine sections, the remote-spectrum switch).
#include "config/general_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/display_settings.h"
#include "config/section_harness.h"
#include "config/section_io.h"
#include "config/user_config.h"
#include "platform/ini_file.h"
#include "support/test_support.h"
#include "util/debug_log.h"

namespace general_settings_test {

using section_harness::Constant;
using section_harness::Current;
using section_harness::Double12;
using section_harness::Integer;
using section_harness::SectionTable;
using section_harness::String;
using section_harness::Text;
using test_support::TempDir;

namespace {

constexpr uint8_t kUser = CFG_USER_SECTIONS;

// A missing key leaves the text in memory as it is. The limit of 63 for MenuText counts bytes, not
// characters.
const SectionTable kAbout{{
    {"ABOUT", "MenuText", Text(UConfig.MenuText), String(63), Current(), kUser},
    {"ABOUT", "InfoText", Text(UConfig.InfoText), String(254), Current(), kUser},
}};
SECTION_HARNESS_TABLE(UserAbout, kAbout);

// Rows with Constant go back to a fixed value when the key is missing, rows with Current keep what
// is in memory: without its key LockWindows becomes 0, while UseRelativePaths does not change.
// UseOutputDebugString is stored in this section too but has no row, as it is a variable outside
// UConfig with a test of its own.
const SectionTable kGeneral{{
    {"GENERAL", "UseRelativePaths", &UConfig.UseRelativePaths, Integer(), Current(), kUser},
    {"GENERAL", "LockWindows", &UConfig.LockWindows, Integer(), Constant(0), kUser},
    {"GENERAL", "UseMousewheelToZoomOrScroll", &UConfig.UseMousewheelToZoomOrScroll, Integer(),
     Current(), kUser},
    {"GENERAL", "EnableDDE", &UConfig.EnableDDE, Integer(), Constant(0), kUser},
    {"GENERAL", "DebugFlags", &UConfig.DebugFlags, Integer(), Constant(0), kUser},
    {"GENERAL", "PrefRxAudioCenterFreq", &UConfig.PrefRxAudioCenterFreq, Double12(),
     Constant(-1.0), kUser},
    {"GENERAL", "PrefTxAudioCenterFreq", &UConfig.PrefTxAudioCenterFreq, Double12(),
     Constant(-1.0), kUser},
    {"GENERAL", "FrequencyListFile", Text(UConfig.FrequencyListFile), String(511), Current(),
     kUser},
    {"GENERAL", "PlainFreqInputFields", &UConfig.PlainFreqInputFields, Integer(), Constant(0),
     kUser},
    {"GENERAL", "FreqInputFieldsMinMax", &UConfig.FreqInputFieldsMinMax, Integer(), Constant(0),
     kUser},
    {"GENERAL", "FreqInputFieldsNumDecimalPlaces", &UConfig.FreqInputFieldsNumDecimalPlaces,
     Integer(), Current(), kUser},
    {"GENERAL", "RigControlFlags", &UConfig.RigControlFlags, Integer(), Constant(0), kUser},
    {"GENERAL", "CATMonitorFlags", &UConfig.CATMonitorFlags, Integer(), Constant(0), kUser},
}};
SECTION_HARNESS_TABLE(General, kGeneral);

// ---- rules beyond one key per field ----

class GeneralSettings : public testing::Test {
  protected:
    void SetUp() override
    {
        CFG_ClearUserConfig();
        CFG_SetGeneralDefaults();
        savedDebugString_ = UseOutputDebugString.load();
    }
    void TearDown() override
    {
        UseOutputDebugString = savedDebugString_;
        CFG_ClearUserConfig();
    }

    // Writes the file anew and reads it over the settings already in memory, so several calls in
    // one test build on each other.
    void Load(const std::string& text, uint8_t flags = kUser)
    {
        test_support::WriteFile(path_, text);
        CFG_LoadConfig(path_.c_str(), flags);
    }

    TempDir dir_;
    std::string path_ = dir_.file("SETTINGS.INI");
    int32_t savedDebugString_ = 0;
};

TEST_F(GeneralSettings, DefaultsOfTheGeneralSettings)
{
    // SetUp has already left the switch at 0; turning it on and setting the defaults again proves
    // that the setter itself turns it off.
    UseOutputDebugString = 1;
    CFG_SetGeneralDefaults();
    const T_UConfig& u = UConfig;
    EXPECT_STREQ(u.MenuText, "Default settings");
    EXPECT_STREQ(u.InfoText, "");
    EXPECT_EQ(u.UseRelativePaths, 1);
    EXPECT_EQ(u.LockWindows, 0);
    EXPECT_EQ(u.UseMousewheelToZoomOrScroll, 1);
    EXPECT_EQ(u.EnableDDE, 0);
    EXPECT_EQ(u.DebugFlags, 0);
    EXPECT_EQ(UseOutputDebugString.load(), 0);
    EXPECT_EQ(u.PrefRxAudioCenterFreq, -1.0);
    EXPECT_EQ(u.PrefTxAudioCenterFreq, -1.0);
    // The built-in lists are relative names, kept with '/'.
    EXPECT_STREQ(u.FrequencyListFile, "frequencies/default.txt, frequencies/Eu_NDB_list.txt");
    EXPECT_EQ(u.FreqInputFieldsNumDecimalPlaces, 0);
    EXPECT_EQ(u.RigControlFlags, 0);
    EXPECT_EQ(u.CATMonitorFlags, 0);
}

// The debug log owns the switch; the general section stores it.
TEST_F(GeneralSettings, DebuggerCopySwitchBelongsToTheDebugLog)
{
    UseOutputDebugString = 1;
    ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), kUser));
    CIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path_));
    EXPECT_EQ(ini.ReadString("GENERAL", "UseOutputDebugString", ""), "1");

    UseOutputDebugString = 0;
    CFG_LoadConfig(path_.c_str(), kUser);
    EXPECT_EQ(UseOutputDebugString.load(), 1);

    // Missing or not a number: off, whatever it was.
    for (const char* text : {"[GENERAL]\n", "[GENERAL]\nUseOutputDebugString=yes\n"}) {
        // Set again in each pass, since the pass before ended with 0 and would hide a load that
        // leaves the switch alone.
        UseOutputDebugString = 1;
        Load(text);
        EXPECT_EQ(UseOutputDebugString.load(), 0) << text;
    }
}

// An empty value is treated like a missing key, so the first load leaves the two built-in names.
// The second shows that a value that is not empty replaces the whole list, not one entry.
TEST_F(GeneralSettings, EmptyStationListKeepsTheCurrentOne)
{
    Load("[GENERAL]\nFrequencyListFile=\n");
    EXPECT_STREQ(UConfig.FrequencyListFile,
                 "frequencies/default.txt, frequencies/Eu_NDB_list.txt");
    Load("[GENERAL]\nFrequencyListFile=frequencies/mine.txt\n");
    EXPECT_STREQ(UConfig.FrequencyListFile, "frequencies/mine.txt");
}

TEST_F(GeneralSettings, StationListsWrittenOnWindowsReadWithSlashes)
{
    // The whole text is converted, not only its first name: both backslashes of the second entry
    // change, while the comma and the space stay.
    Load("[GENERAL]\nFrequencyListFile=frequencies\\default.txt, lists\\sub\\ndb.txt\n");
    EXPECT_STREQ(UConfig.FrequencyListFile, "frequencies/default.txt, lists/sub/ndb.txt");

    // A name set in memory with '\' (as some presets spell it) is written with '/'.
    cfg_io::CopyText(UConfig.FrequencyListFile, sizeof UConfig.FrequencyListFile,
                     "frequencies\\default.txt");
    // The save converts on its own and does not rely on the load, as this name never came from a
    // file.
    ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), kUser));
    CIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path_));
    EXPECT_EQ(ini.ReadString("GENERAL", "FrequencyListFile", ""), "frequencies/default.txt");
}

TEST_F(GeneralSettings, MachineAndUserInOneFileCarryNoUserTexts)
{
    cfg_io::CopyText(UConfig.MenuText, sizeof UConfig.MenuText, "Bats");
    cfg_io::CopyText(UConfig.InfoText, sizeof UConfig.InfoText, "bat detector");
    // With both groups in one file, [ABOUT] carries the machine header, and the user texts are
    // left out although memory holds them.
    ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), CFG_MACHINE_SECTIONS | kUser));
    CIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path_));
    EXPECT_FALSE(ini.ValueExists("ABOUT", "MenuText"));
    EXPECT_FALSE(ini.ValueExists("ABOUT", "InfoText"));
    EXPECT_EQ(ini.ReadString("ABOUT", "Info1", ""),
              "MACHINE-DEPENDENT configuration file for Telvoro");
    EXPECT_TRUE(ini.SectionExists("GENERAL"));

    // Reading it keeps the current texts.
    cfg_io::CopyText(UConfig.MenuText, sizeof UConfig.MenuText, "Whistlers");
    // The file has neither text, so their current-value defaults apply. MenuText was changed after
    // the save so that "Bats" here would give away a value taken from the file.
    CFG_LoadConfig(path_.c_str(), kUser);
    EXPECT_STREQ(UConfig.MenuText, "Whistlers");
    EXPECT_STREQ(UConfig.InfoText, "bat detector");

    // A user file carries its header before the texts.
    ASSERT_EQ(1, CFG_SaveConfig(dir_.file("user.usr").c_str(), 18));
    ASSERT_TRUE(ini.LoadFromFile(dir_.file("user.usr")));
    EXPECT_EQ(ini.ReadSectionKeys("ABOUT"),
              (std::vector<std::string>{"FormatVersion", "Info1", "Info2", "MenuText",
                                        "InfoText"}));
    EXPECT_EQ(ini.ReadString("ABOUT", "Info1", ""), "Configuration file for Telvoro");
}

// The text has 65 bytes: 62 letters, two for the next character and one for the b. A plain cut at
// 63 would leave half a character, which is not valid UTF-8, so the whole character goes and 62
// bytes remain. The b is a literal of its own because it is also a hex digit and would be read as
// part of the escape before it.
TEST_F(GeneralSettings, MenuTextIsCutBetweenCharacters)
{
    // 62 ASCII characters and a two-byte character: the 63-character limit falls inside it.
    const std::string text = std::string(62, 'a') + "\xC3\xA4" + "b";
    Load("[ABOUT]\nMenuText=" + text + "\n");
    EXPECT_EQ(std::string(UConfig.MenuText), std::string(62, 'a'));
}

// The remote-spectrum switch lives both in the rig-control flags and in display 0's spectrum
// source; loading a file makes the two agree, whichever of them the file sets.
TEST_F(GeneralSettings, RemoteSpectrumSwitchSurvivesInEitherPlace)
{
    struct Case {
        const char* text;
        int32_t flags;
        int32_t source0;
    };
    // The switch is the flag of value 2. In the first case 3 contains it, so the source becomes 1;
    // in the second a source of 1 adds it to 1, giving 3. In the third SpectrumSource2 alone sets
    // the flag, and the source of section 0 stays 0. The last two have the switch in neither
    // place, so it ends up off in both.
    const Case cases[] = {
        {"[GENERAL]\nRigControlFlags=3\n", 3, 1},
        {"[GENERAL]\nRigControlFlags=1\n[DISPLAY]\nSpectrumSource=1\n", 3, 1},
        {"[GENERAL]\nRigControlFlags=0\n[DISPLAY]\nSpectrumSource2=1\n", 2, 0},
        {"[GENERAL]\nRigControlFlags=1\n", 1, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        // Both places start switched on, so a result without the switch shows that the load goes
        // by the file and carries nothing over from memory. Each case needs this again because the
        // load before it changed them.
        UConfig.RigControlFlags = CFG_RIGCTRL_REMOTE_SPECTRUM;
        UConfig.Display[0].Section[0].SpectrumSource = 1;
        Load(c.text);
        EXPECT_EQ(UConfig.RigControlFlags, c.flags) << c.text;
        EXPECT_EQ(UConfig.Display[0].Section[0].SpectrumSource, c.source0) << c.text;
    }
}

}  // namespace

}  // namespace general_settings_test
