// The black-box sections: one harness table for the four sections, and the rules beyond one
// key per field (constant read defaults that differ from the defaults, independent boxes, the
// key order and the 16-digit values).
#include "config/blackbox_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/section_harness.h"
#include "config/user_config.h"
#include "platform/ini_file.h"
#include "support/test_support.h"

namespace blackbox_settings_test {

using section_harness::Constant;
using section_harness::Current;
using section_harness::Double12;
using section_harness::Double16;
using section_harness::Integer;
using section_harness::ReadDefault;
using section_harness::SectionTable;
using section_harness::String;
using section_harness::Text;
using section_harness::ValueForm;
using test_support::TempDir;

namespace {

// Stored in the table rows and passed to the loads and saves of the fixture, so both kinds of test
// work on the same group of sections.
constexpr uint8_t kUser = CFG_USER_SECTIONS;

// Gives a string a lifetime that lasts as long as the tables. Rows hold plain char pointers, so a
// pointer into a temporary std::string would dangle as soon as the table builder returned. A
// deque's push_back leaves references to existing elements valid, while a growing vector would
// move the strings, and with them the characters of short ones.
const char* Name(const std::string& text)
{
    static std::deque<std::string> names;  // never moves its elements
    names.push_back(text);
    return names.back().c_str();
}

void AllDefaults()
{
    for (T_BlackboxConfig& b : UConfig.Blackbox) CFG_SetBlackboxDefaults(&b);
}

// Builds 49 rows for each of two boxes. A row holds the address of a field in the global UConfig,
// so it refers to the live configuration and not to a copy. The order of the rows is part of the
// test data: SectionsHoldEveryKeyInOrder compares it with the key order in a saved file.
SectionTable BlackboxTable()
{
    SectionTable t;
    t.reset = AllDefaults;
    // The first and the last box; the boxes between them go through the same code, and their
    // independence has a case of its own below.
    for (int n : {0, CFG_NUM_BLACKBOXES - 1}) {
        const char* s = Name("CIRCUIT_BLACKBOX" + std::to_string(n));
        T_BlackboxConfig& b = UConfig.Blackbox[n];
        // Fills in the section and the section group, which are the same for all rows of a box.
        // The captured t and s are locals, so the lambda must not be kept beyond the loop pass.
        const auto row = [&](const char* key, section_harness::FieldRef field, ValueForm form,
                             ReadDefault def) {
            t.rows.push_back({s, key, field, form, def, kUser});
        };
        // Current() means that a missing key leaves the field as it was before the load.
        // Constant(x) means that a missing key sets the field to x, whatever it held.
        row("CompType", &b.CompType, Integer(), Current());
        row("BandpassFC", &b.BandpassFC, Double12(), Current());
        row("BandpassBW", &b.BandpassBW, Double12(), Current());
        row("BandpassRespType", &b.BandpassRespType, Integer(), Current());
        row("AdderInputGainA", &b.AdderInputGainA, Double12(), Constant(1));
        row("AdderInputGainB", &b.AdderInputGainB, Double12(), Constant(1));
        row("AdderMultiplierMode", &b.AdderMultiplierMode, Integer(), Constant(0));
        row("DCRejectTimeConst", &b.DCRejectTimeConst, Double12(), Current());
        // The 16-digit form; SixteenDigitValuesSurviveExactly checks that this field, ChirpRate
        // and HumFiltFC reload as the same double.
        row("DelaySeconds", &b.DelaySeconds, Double16(), Current());
        row("AdderGain", &b.AdderGain, Double12(), Current());
        row("InputGain", &b.InputGain, Double12(), Current());
        row("FeedbackGain", &b.FeedbackGain, Double12(), Current());
        row("BypassGain", &b.BypassGain, Double12(), Current());
        row("SignalSource", &b.SignalSource, Integer(), Current());
        row("DeModType", &b.DeModType, Integer(), Current());
        row("DeModOptions", &b.DeModOptions, Integer(), Current());
        row("DeModFC", &b.DeModFC, Double12(), Current());
        row("DeModBW", &b.DeModBW, Double12(), Current());
        row("DeModFact", &b.DeModFact, Double12(), Current());
        row("DeModCarr", &b.DeModCarr, Double12(), Current());
        row("DeemphTimeConst", &b.DeemphTimeConst, Double12(), Constant(0.00005));
        // The constant is not the default: CFG_SetBlackboxDefaults leaves ChirpRate at 0, but
        // loading a section without the key gives 2000. HumFiltTrkCycle below differs in the same
        // way, 0.5 against 1. Changing one of the two numbers must not change the other.
        row("ChirpRate", &b.ChirpRate, Double16(), Constant(2000));
        row("ChirpStartFreq", &b.ChirpStartFreq, Double16(), Constant(500));
        row("ChirpLength", &b.ChirpLength, Double16(), Constant(1));
        row("ChirpFilterOpt", &b.ChirpFilterOpt, Integer(), Constant(0));
        row("Limiter_dB_above_FS", &b.Limiter_dB_above_FS, Double12(), Current());
        row("Limiter_dB_above_AVRG", &b.Limiter_dB_above_AVRG, Double12(), Current());
        row("NbRampTime", &b.NbRampTime, Double12(), Current());
        row("NbTrigLevel", &b.NbTrigLevel, Double12(), Current());
        row("NbAvrgDetTimeConst", &b.NbAvrgDetTimeConst, Double12(), Current());
        row("NbAvrgDetFallTimeConst", &b.NbAvrgDetFallTimeConst, Double12(), Current());
        row("NbPreTriggerTime", &b.NbPreTriggerTime, Double12(), Constant(0.0005));
        row("NbPostTriggerTime", &b.NbPostTriggerTime, Double12(), Constant(0.0005));
        row("EVE_NB_TrigLevel", &b.EVE_NB_TrigLevel, Double12(), Constant(1500));
        row("HumFiltFC", &b.HumFiltFC, Double16(), Current());
        row("HumFiltEndStop", &b.HumFiltEndStop, Double12(), Constant(0.5));
        row("HumFiltTrkCycle", &b.HumFiltTrkCycle, Double12(), Constant(1));
        row("HumFiltSlewRate", &b.HumFiltSlewRate, Double12(), Constant(0.01));
        row("HumFiltStages", &b.HumFiltStages, Integer(), Current());
        row("HumFiltTrackAlgo", &b.HumFiltTrackAlgo, Integer(), Current());
        row("HumFiltFlags", &b.HumFiltFlags, Integer(), Current());
        row("HumFreqExpr", Text(b.HumFreqExpr), String(255), Current());
        row("AGCMode", &b.AGCMode, Integer(), Current());
        row("AGCFlags", &b.AGCFlags, Integer(), Current());
        row("AGCTargetLevel", &b.AGCTargetLevel, Double12(), Current());
        row("AGCMinGain", &b.AGCMinGain, Double12(), Current());
        row("AGCMaxGain", &b.AGCMaxGain, Double12(), Current());
        row("AGCCustomAttack", &b.AGCCustomAttack, Double12(), Constant(1));
        row("AGCCustomDecay", &b.AGCCustomDecay, Double12(), Constant(0.1));
    }
    return t;
}

// Built during static initialisation, before any test runs, so the builder takes addresses of
// UConfig fields and reads none of their values.
const SectionTable kBlackboxes = BlackboxTable();
SECTION_HARNESS_TABLE(Blackbox, kBlackboxes);

// ---- rules beyond one key per field ----

class BlackboxSections : public testing::Test {
  protected:
    // UConfig is global and keys with a current-value default keep what is in memory, so values
    // left by an earlier test would show up in the results without this reset.
    void SetUp() override
    {
        CFG_ClearUserConfig();
        AllDefaults();
    }
    void TearDown() override { CFG_ClearUserConfig(); }

    // Replaces the file and loads it over UConfig as it stands. Nothing is reset first, so
    // whatever a test put into the fields beforehand is the fallback for missing keys.
    void Load(const std::string& text)
    {
        test_support::WriteFile(path_, text);
        CFG_LoadConfig(path_.c_str(), kUser);
    }
    // The ASSERT macros need a function returning void, so the parsed file is handed back through
    // the pointer.
    void Save(CIniFile* ini)
    {
        ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), kUser));
        ASSERT_TRUE(ini->LoadFromFile(path_));
    }

    // Must stay declared before path_, whose initialiser calls dir_.file(); members are
    // initialised in the order of their declaration.
    TempDir dir_;
    std::string path_ = dir_.file("SETTINGS.INI");
};

TEST_F(BlackboxSections, DefaultsAreTheSameForAllFour)
{
    const T_BlackboxConfig& b = UConfig.Blackbox[0];
    EXPECT_EQ(b.CompType, 0);
    EXPECT_EQ(b.BandpassFC, 1500.0);
    EXPECT_EQ(b.BandpassBW, 1400.0);
    EXPECT_EQ(b.DCRejectTimeConst, 10.0);
    EXPECT_EQ(b.DelaySeconds, 0.5);
    EXPECT_EQ(b.FeedbackGain, 0.9);
    EXPECT_EQ(b.DeModFC, 2500.0);
    EXPECT_EQ(b.DeModBW, 1000.0);
    EXPECT_EQ(b.DeemphTimeConst, 0.00005);
    EXPECT_EQ(b.ChirpRate, 0.0);
    EXPECT_EQ(b.Limiter_dB_above_FS, -6.0);
    EXPECT_EQ(b.NbRampTime, 0.002);
    EXPECT_EQ(b.EVE_NB_TrigLevel, 1500.0);
    EXPECT_EQ(b.HumFiltFC, 50.0);
    EXPECT_EQ(b.HumFiltTrkCycle, 0.5);
    EXPECT_EQ(b.HumFiltStages, 4);
    EXPECT_EQ(b.HumFiltTrackAlgo, CFG_BB_HUM_TRACKING_V11);
    EXPECT_STREQ(b.HumFreqExpr, "peak_f(#1,49.8,50.2)");
    EXPECT_EQ(b.AGCMode, CFG_BB_AGC_OFF);
    EXPECT_EQ(b.AGCMaxGain, 80.0);
    EXPECT_EQ(b.AGCCustomAttack, 1.0);
    EXPECT_EQ(b.AGCCustomDecay, 0.1);
    // Box 0 was checked field by field, so the others need only match it. Comparing bytes also
    // covers the fields without an EXPECT above, and the bytes of HumFreqExpr behind the end of
    // its text.
    for (int n = 1; n < CFG_NUM_BLACKBOXES; ++n) {
        EXPECT_EQ(0, std::memcmp(&UConfig.Blackbox[n], &b, sizeof b)) << "black box " << n;
    }
}

TEST_F(BlackboxSections, MissingKeysOfTheChirpAndHumFilterTakeConstantsUnlikeTheDefaults)
{
    // The defaults have no chirp and a tracking cycle of 0.5 s; a section without those keys
    // still gives a usable chirp filter and a 1 s cycle.
    Load("[CIRCUIT_BLACKBOX1]\nCompType=4096\n");
    const T_BlackboxConfig& b = UConfig.Blackbox[1];
    // The file holds the bare number 4096, so this also pins the value of the constant, on which
    // stored files depend.
    EXPECT_EQ(b.CompType, CFG_BB_CHIRP_FILTER);
    // SetUp left 0 here, so 2000 can only come from the read default.
    EXPECT_EQ(b.ChirpRate, 2000.0);
    EXPECT_EQ(b.ChirpStartFreq, 500.0);
    EXPECT_EQ(b.ChirpLength, 1.0);
    EXPECT_EQ(b.HumFiltTrkCycle, 1.0);
    EXPECT_EQ(b.HumFiltFC, 50.0);  // a current-value key keeps the default
}

TEST_F(BlackboxSections, EachBoxFallsBackToItsOwnValues)
{
    // The values differ by box, so reading a neighbour's section would be noticed: box 2 gets
    // 1002, 102, 5, 12 and "expr2".
    for (int n = 0; n < CFG_NUM_BLACKBOXES; ++n) {
        T_BlackboxConfig& b = UConfig.Blackbox[n];
        b.BandpassFC = 1000.0 + n;
        b.EVE_NB_TrigLevel = 100.0 + n;
        b.AdderInputGainA = 3.0 + n;
        b.HumFiltStages = 10 + n;
        std::snprintf(b.HumFreqExpr, sizeof b.HumFreqExpr, "expr%d", n);
    }
    CIniFile ini;
    Save(&ini);
    ini.EraseSection("CIRCUIT_BLACKBOX2");
    ASSERT_TRUE(ini.SaveToFile(path_));
    // With -1 in the numeric fields, the result of the load tells where it came from: 1000 + n is
    // from the file, -1 was kept, and 1500 or 1 is a constant. HumFreqExpr is left alone, which is
    // why box 2 still expects "expr2".
    for (T_BlackboxConfig& b : UConfig.Blackbox) {
        b.BandpassFC = -1.0;
        b.EVE_NB_TrigLevel = -1.0;
        b.AdderInputGainA = -1.0;
        b.HumFiltStages = -1;
    }
    // Not Load(), which would overwrite the file that has just had a section removed.
    CFG_LoadConfig(path_.c_str(), kUser);

    for (int n = 0; n < CFG_NUM_BLACKBOXES; ++n) {
        const T_BlackboxConfig& b = UConfig.Blackbox[n];
        if (n == 2) {
            // Without its section: the constants, and the box's own current values.
            EXPECT_EQ(b.BandpassFC, -1.0);
            EXPECT_EQ(b.HumFiltStages, -1);
            EXPECT_EQ(b.EVE_NB_TrigLevel, 1500.0);
            EXPECT_EQ(b.AdderInputGainA, 1.0);
            EXPECT_STREQ(b.HumFreqExpr, "expr2");
        } else {
            EXPECT_EQ(b.BandpassFC, 1000.0 + n) << n;
            EXPECT_EQ(b.EVE_NB_TrigLevel, 100.0 + n) << n;
            EXPECT_EQ(b.AdderInputGainA, 3.0 + n) << n;
            EXPECT_EQ(b.HumFiltStages, 10 + n) << n;
            EXPECT_EQ(b.HumFreqExpr, "expr" + std::to_string(n)) << n;
        }
    }
}

TEST_F(BlackboxSections, SixteenDigitValuesSurviveExactly)
{
    T_BlackboxConfig& b = UConfig.Blackbox[3];
    // The three literals have 16 significant digits, so a 16-digit decimal text can give back the
    // same double. An arbitrary double may need 17 digits, and exact comparison could then fail.
    const double delay = 0.1234567890123456;
    const double hum = 49.98765432101234;
    b.DelaySeconds = delay;
    b.HumFiltFC = hum;
    b.ChirpRate = 1234.567890123456;
    CIniFile ini;
    Save(&ini);
    EXPECT_EQ(ini.ReadString("CIRCUIT_BLACKBOX3", "DelaySeconds", ""), "0.1234567890123456");
    // Wipes the box in UConfig, to which b refers, so the values compared below must come from the
    // file.
    b = {};
    CFG_LoadConfig(path_.c_str(), kUser);
    EXPECT_EQ(b.DelaySeconds, delay);
    EXPECT_EQ(b.HumFiltFC, hum);
    EXPECT_EQ(b.ChirpRate, 1234.567890123456);
}

TEST_F(BlackboxSections, SectionsHoldEveryKeyInOrder)
{
    CIniFile ini;
    Save(&ini);
    std::vector<std::string> expected;
    // The table holds rows for two boxes; filtering on box 0 gives the key list once, in table
    // order.
    for (const section_harness::Row& row : kBlackboxes.rows) {
        if (std::strcmp(row.section, "CIRCUIT_BLACKBOX0") == 0) expected.push_back(row.key);
    }
    // Pins the number of keys, so that a key dropped from both the table and the saver is still
    // noticed.
    ASSERT_EQ(expected.size(), 49u);
    for (int n = 0; n < CFG_NUM_BLACKBOXES; ++n) {
        EXPECT_EQ(ini.ReadSectionKeys("CIRCUIT_BLACKBOX" + std::to_string(n)), expected) << n;
    }
    const std::vector<std::string> sections = ini.ReadSections();
    const auto first = std::find(sections.begin(), sections.end(), "CIRCUIT_BLACKBOX0");
    ASSERT_NE(first, sections.end());
    ASSERT_LE(first + 4, sections.end());
    // The four sections must follow one another directly and in ascending order; being present
    // somewhere in the file is not enough.
    EXPECT_EQ(std::vector<std::string>(first, first + 4),
              (std::vector<std::string>{"CIRCUIT_BLACKBOX0", "CIRCUIT_BLACKBOX1",
                                        "CIRCUIT_BLACKBOX2", "CIRCUIT_BLACKBOX3"}));
}

}  // namespace

}  // namespace blackbox_settings_test
