// The time-domain scope sections: one harness table per section, and the rules beyond one key
// per field (amplitude clamps, fixed colours, the key that lives in the last channel section,
// and the window placement that travels with the user sections).
#include "config/tdscope_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/section_harness.h"
#include "config/user_config.h"
#include "platform/ini_file.h"
#include "support/test_support.h"

namespace tdscope_settings_test {

using section_harness::Colour;
using section_harness::Constant;
using section_harness::Current;
using section_harness::Double12;
using section_harness::Integer;
using section_harness::SectionTable;
using test_support::TempDir;

namespace {

// Used by the rows of the three tables and as the default flag of Load and Save; the placement
// test passes the window-layout flag instead where it needs the contrast.
constexpr uint8_t kUser = CFG_USER_SECTIONS;

// Takes no arguments so that it can serve as the reset function of the tables as well as in SetUp.
// It hands over the scope record alone; the window placement is a separate member of UConfig.
void ScopeDefaults()
{
    CFG_SetTDScopeDefaults(&UConfig.TDScope);
}

// Describes [TDScope] with the placement keys first. The row order matters:
// KeysAreWrittenInTheirOrder takes its expected key list from these rows, so a new row has to
// stand where the saver writes its key. SameLoForPhaseMeters is left out although its field is in
// this record, because its key is kept in the section of channel 1.
SectionTable ScopeTable()
{
    const char* s = "TDScope";
    T_TDScopeConfig& t = UConfig.TDScope;
    T_WindowPosition& w = UConfig.TDScopeWindow;
    SectionTable table;
    table.reset = ScopeDefaults;
    table.rows = {
        // The placement is read and written with the user sections, not the window layout.
        {s, "Left", &w.Left, Integer(), Constant(-9999), kUser},
        {s, "Top", &w.Top, Integer(), Constant(-9999), kUser},
        {s, "Width", &w.Width, Integer(), Constant(-9999), kUser},
        {s, "Height", &w.Height, Integer(), Constant(-9999), kUser},
        {s, "Visible", &w.Visible, Integer(), Constant(-9999), kUser},
        {s, "FormStyle", &w.FormStyle, Integer(), Constant(-9999), kUser},
        {s, "Active", &t.Active, Integer(), Current(), kUser},
        {s, "NrOfChannels", &t.NrOfChannels, Integer(), Current(), kUser},
        {s, "Mode", &t.Mode, Integer(), Current(), kUser},
        {s, "DebugMode", &t.DebugMode, Integer(), Current(), kUser},
        {s, "AutoRanging", &t.AutoRanging, Integer(), Current(), kUser},
        {s, "Decimation", &t.Decimation, Integer(), Current(), kUser},
        {s, "Averages", &t.Averages, Integer(), Current(), kUser},
        {s, "UseMovingAverage", &t.UseMovingAverage, Integer(), Current(), kUser},
        {s, "PeakDetect", &t.PeakDetect, Integer(), Current(), kUser},
        {s, "Persistance", &t.Persistance, Integer(), Current(), kUser},
        {s, "SlowFadeImage", &t.SlowFadeImage, Integer(), Constant(0), kUser},
        {s, "HorzScalePercent", &t.HorzScalePercent, Double12(), Constant(100.0), kUser},
        {s, "DispBufSamples", &t.DispBufSamples, Integer(), Constant(0), kUser},
        {s, "DispZoomedStart", &t.DispZoomedStart, Integer(), Constant(0), kUser},
        {s, "TriggerMode", &t.TriggerMode, Integer(), Current(), kUser},
        {s, "TriggerSlope", &t.TriggerSlope, Integer(), Current(), kUser},
        {s, "TriggerSource", &t.TriggerSource, Integer(), Current(), kUser},
        {s, "TriggerCoupling", &t.TriggerCoupling, Integer(), Current(), kUser},
        {s, "PretriggerPercent", &t.PretriggerPercent, Integer(), Current(), kUser},
        {s, "TriggerLevel", &t.TriggerLevel, Double12(), Current(), kUser},
        {s, "TriggerSyncTime", &t.TriggerSyncTime, Double12(), Current(), kUser},
        {s, "DispPhaseRange", &t.DispPhaseRange, Double12(), Current(), kUser},
        {s, "BkgndColor", &t.BkgndColor, Colour(), Constant(0), kUser},
        {s, "ScaleColor", &t.ScaleColor, Colour(), Constant(13619151), kUser},
        {s, "LabelColor", &t.LabelColor, Colour(), Constant(13619151), kUser},
        {s, "GridColor", &t.GridColor, Colour(), Constant(13619151), kUser},
        {s, "GridVisible", &t.GridVisible, Integer(), Constant(0), kUser},
    };
    return table;
}

// Describes the section of one channel; c is 0 or 1 and picks the section name, the channel record
// and the two fallback colours together.
SectionTable ChannelTable(int c)
{
    const char* s = c == 0 ? "TDScope_Chn0" : "TDScope_Chn1";
    T_TDScopeChannelConfig& ch = UConfig.TDScope.Channel[c];
    // The fallback pens differ by channel, so one constant for both would fail for one of them.
    // The same pairs appear as defaults in the Defaults test and have to change together.
    const int32_t pen = c == 0 ? 255 : 16744319;
    const int32_t phasePen = c == 0 ? 65280 : 16711935;
    SectionTable table;
    table.reset = ScopeDefaults;
    table.rows = {
        {s, "ShowWhat", &ch.ShowWhat, Integer(), Current(), kUser},
        {s, "DisplayStyle", &ch.DisplayStyle, Integer(), Current(), kUser},
        {s, "ConnectTo", &ch.ConnectTo, Integer(), Current(), kUser},
        {s, "RefFrequency", &ch.RefFrequency, Double12(), Current(), kUser},
        {s, "AmplMin", &ch.AmplMin, Double12(), Current(), kUser},
        {s, "AmplMax", &ch.AmplMax, Double12(), Current(), kUser},
        {s, "LogScale", &ch.LogScale, Integer(), Current(), kUser},
        {s, "ZeroDecibelValue", &ch.ZeroDecibelValue, Double12(), Constant(100.0), kUser},
        {s, "UseFOCalib", &ch.UseFOCalib, Integer(), Current(), kUser},
        {s, "PenColor", &ch.PenColor, Colour(), Constant(pen), kUser},
        {s, "PhzColor", &ch.PhzColor, Colour(), Constant(phasePen), kUser},
    };
    // The switch belongs to the whole scope, but its key is stored at the end of the last channel
    // section. Appending it after the common rows gives it that place, and channel 0 gets no such
    // row.
    if (c == 1) {
        table.rows.push_back({s, "SameLoForPhaseMeters", &UConfig.TDScope.SameLoForPhaseMeters,
                              Integer(), Current(), kUser});
    }
    return table;
}

// Within one file, namespace-scope objects are initialised from top to bottom, so each table
// stands above the macro that uses it.
const SectionTable kScope = ScopeTable();
SECTION_HARNESS_TABLE(TDScope, kScope);
const SectionTable kChannel0 = ChannelTable(0);
SECTION_HARNESS_TABLE(TDScopeChannel0, kChannel0);
const SectionTable kChannel1 = ChannelTable(1);
SECTION_HARNESS_TABLE(TDScopeChannel1, kChannel1);

// ---- rules beyond one key per field ----

class TDScopeSections : public testing::Test {
  protected:
    // Clearing covers the whole user record, including the window placement that ScopeDefaults is
    // not given; the defaults have to follow, or they would be wiped.
    void SetUp() override
    {
        CFG_ClearUserConfig();
        ScopeDefaults();
    }
    void TearDown() override { CFG_ClearUserConfig(); }

    // Takes the complete file text with its section headers, because the tests here need several
    // sections, or need one to be absent.
    void Load(const std::string& text, uint8_t flags = kUser)
    {
        test_support::WriteFile(path_, text);
        CFG_LoadConfig(path_.c_str(), flags);
    }
    // Saves and reads the file back into the caller's object. The result goes out through a
    // pointer because the ASSERT macros can be used only in functions that return void.
    void Save(CIniFile* ini, uint8_t flags = kUser)
    {
        ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), flags));
        ASSERT_TRUE(ini->LoadFromFile(path_));
    }

    // Declared before path_, whose initialiser calls it.
    TempDir dir_;
    std::string path_ = dir_.file("SETTINGS.INI");
};

// Reads what SetUp left, with no file involved. The doubles are compared exactly, which works
// because they are stored constants and not results of a calculation.
TEST_F(TDScopeSections, Defaults)
{
    const T_TDScopeConfig& t = UConfig.TDScope;
    EXPECT_EQ(t.Active, 0);
    EXPECT_EQ(t.NrOfChannels, 1);
    EXPECT_EQ(t.Mode, CFG_TDS_MODE_YT);
    EXPECT_EQ(t.Decimation, 1);
    EXPECT_EQ(t.UseMovingAverage, 1);
    EXPECT_EQ(t.HorzScalePercent, 100.0);
    EXPECT_EQ(t.PretriggerPercent, 50);
    EXPECT_EQ(t.TriggerSyncTime, 0.07499);
    EXPECT_EQ(t.DispPhaseRange, 360.0);
    EXPECT_EQ(t.BkgndColor, 0);
    EXPECT_EQ(t.ScaleColor, 13619151);
    EXPECT_EQ(t.LabelColor, 13619151);
    EXPECT_EQ(t.GridColor, 13619151);
    // These three arrays are indexed by channel, so they need as many entries as
    // CFG_NUM_TDSCOPE_CHANNELS.
    const double refFrequencies[] = {650.0, 800.0};
    const int32_t pens[] = {255, 16744319};
    const int32_t phasePens[] = {65280, 16711935};
    for (int c = 0; c < CFG_NUM_TDSCOPE_CHANNELS; ++c) {
        const T_TDScopeChannelConfig& ch = t.Channel[c];
        EXPECT_EQ(ch.ShowWhat, CFG_TDS_SHOW_AVERAGE) << c;
        EXPECT_EQ(ch.DisplayStyle, CFG_TDS_STYLE_MIXED) << c;
        EXPECT_EQ(ch.PenColor, pens[c]) << c;
        EXPECT_EQ(ch.PhzColor, phasePens[c]) << c;
        EXPECT_EQ(ch.ConnectTo, c + 1) << c;  // the left and the right input
        EXPECT_EQ(ch.RefFrequency, refFrequencies[c]) << c;
        EXPECT_EQ(ch.AmplMin, -1.0) << c;
        EXPECT_EQ(ch.AmplMax, 1.0) << c;
        EXPECT_EQ(ch.ZeroDecibelValue, 100.0) << c;
        EXPECT_EQ(ch.UseFOCalib, 1) << c;
    }
}

struct AmplitudeCase {
    const char* key;
    const char* text;  // null: the key is missing
    double field;      // the value before loading
    double expected;
};

// The lower limit is kept only if it is above -32000 and the upper one only if it is below 32000.
// A value outside does not stop at the limit but starts again at -100 or 100: -50000 gives -100,
// while -31999.5 stays. The check is one-sided, so an AmplMax of -50000 is accepted.
TEST_F(TDScopeSections, AmplitudeRangesFarOutsideFullScaleStartAgain)
{
    // Every ordered comparison with NaN is false. It is therefore replaced only if the loader asks
    // whether the value is within the limit, and not whether it is beyond it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const AmplitudeCase cases[] = {
        {"AmplMin", "-50000", -1.0, -100.0},
        {"AmplMin", "-32000", -1.0, -100.0},  // not above the limit
        {"AmplMin", "-31999.5", -1.0, -31999.5},
        {"AmplMin", nullptr, -40000.0, -100.0},  // the clamp also holds for the kept value
        {"AmplMin", nullptr, nan, -100.0},
        {"AmplMin", "not a number", -32001.0, -100.0},
        {"AmplMax", "32000", 1.0, 100.0},
        {"AmplMax", "1e9", 1.0, 100.0},
        {"AmplMax", "31999", 1.0, 31999.0},
        {"AmplMax", nullptr, 50000.0, 100.0},
        {"AmplMax", "-50000", 1.0, -50000.0},
    };
    for (const AmplitudeCase& k : cases) {
        for (int c = 0; c < CFG_NUM_TDSCOPE_CHANNELS; ++c) {
            T_TDScopeChannelConfig& ch = UConfig.TDScope.Channel[c];
            // One reference lets the same lines set and check either field. The key is turned into
            // a std::string because comparing two char pointers would compare addresses.
            double& field = std::string(k.key) == "AmplMin" ? ch.AmplMin : ch.AmplMax;
            // Set anew in each round: a missing or unreadable key keeps this value, and the limit
            // is then applied to it. That is how "not a number" with -32001 before loading ends at
            // -100.
            field = k.field;
            std::string text = "[TDScope_Chn" + std::to_string(c) + "]\n";
            // Without a text the file has just the section header, so the section is present and
            // the key is missing.
            if (k.text != nullptr) text += std::string(k.key) + "=" + k.text + "\n";
            Load(text);
            EXPECT_EQ(field, k.expected) << k.key << "=" << (k.text ? k.text : "(missing)")
                                         << " in channel " << c;
        }
    }
}

// With the whole section absent, the two colours return to fixed values while frequency, input and
// oscillator switch keep what they had.
TEST_F(TDScopeSections, MissingChannelSectionGivesTheFixedPenColours)
{
    T_TDScopeChannelConfig& ch = UConfig.TDScope.Channel[1];
    // None of the values set here is a default, so a kept value and a restored one can be told
    // apart.
    ch.PenColor = 1;
    ch.PhzColor = 2;
    ch.RefFrequency = 1234.0;
    ch.ConnectTo = 7;
    UConfig.TDScope.SameLoForPhaseMeters = 1;
    // Channel 0 has a pen of its own in this file, which shows that it is not carried over to
    // channel 1.
    Load("[TDScope]\nActive=1\n[TDScope_Chn0]\nPenColor=42\n");
    EXPECT_EQ(ch.PenColor, 16744319);
    EXPECT_EQ(ch.PhzColor, 16711935);
    EXPECT_EQ(ch.RefFrequency, 1234.0);
    EXPECT_EQ(ch.ConnectTo, 7);
    EXPECT_EQ(UConfig.TDScope.SameLoForPhaseMeters, 1);
    EXPECT_EQ(UConfig.TDScope.Channel[0].PenColor, 42);
}

TEST_F(TDScopeSections, FourScopeColoursFallBackToFixedValuesNotCurrentOnes)
{
    T_TDScopeConfig& t = UConfig.TDScope;
    // A colour that equals none of the fallbacks; a loader that kept the current colours would
    // leave it in place.
    t.BkgndColor = t.ScaleColor = t.LabelColor = t.GridColor = 0x123456;
    // The section exists and has another key, so it is the missing colour keys, not a missing
    // section, that bring the fallbacks.
    Load("[TDScope]\nActive=1\n");
    EXPECT_EQ(t.BkgndColor, 0);
    EXPECT_EQ(t.ScaleColor, 13619151);
    EXPECT_EQ(t.LabelColor, 13619151);
    EXPECT_EQ(t.GridColor, 13619151);
}

TEST_F(TDScopeSections, PhaseMeterOscillatorSwitchIsReadFromTheLastChannelSectionOnly)
{
    // The key stands in both wrong places with the value 1, and the switch still keeps its default
    // of 0.
    Load("[TDScope]\nSameLoForPhaseMeters=1\n[TDScope_Chn0]\nSameLoForPhaseMeters=1\n");
    EXPECT_EQ(UConfig.TDScope.SameLoForPhaseMeters, 0);
    Load("[TDScope_Chn1]\nSameLoForPhaseMeters=1\n");
    EXPECT_EQ(UConfig.TDScope.SameLoForPhaseMeters, 1);

    std::remove(path_.c_str());  // a fresh file shows the saver's key order
    CIniFile ini;
    Save(&ini);
    EXPECT_FALSE(ini.ValueExists("TDScope", "SameLoForPhaseMeters"));
    EXPECT_FALSE(ini.ValueExists("TDScope_Chn0", "SameLoForPhaseMeters"));
    EXPECT_EQ(ini.ReadSectionKeys("TDScope_Chn1").back(), "SameLoForPhaseMeters");
}

// Saves and loads the same file with each flag in turn, so that the flag alone decides whether the
// placement is handled.
TEST_F(TDScopeSections, PlacementTravelsWithTheUserSectionsNotTheWindowLayout)
{
    // The order is left, top, width, height, visible, form style.
    UConfig.TDScopeWindow = {10, 20, 300, 200, 1, 0};
    CIniFile ini;
    // This save has to come first: after the user save below, the file would contain the section
    // anyway.
    Save(&ini, CFG_WINDOW_LAYOUT);
    EXPECT_FALSE(ini.SectionExists("TDScope"));
    Save(&ini, kUser);
    EXPECT_EQ(ini.ReadInteger("TDScope", "Width", 0), 300);

    // Different values in memory make it visible whether a load has touched the record; the layout
    // load must leave the width at 1, and the user load brings back 300.
    UConfig.TDScopeWindow = {1, 1, 1, 1, 0, 0};
    CFG_LoadConfig(path_.c_str(), CFG_WINDOW_LAYOUT);
    EXPECT_EQ(UConfig.TDScopeWindow.Width, 1);
    CFG_LoadConfig(path_.c_str(), kUser);
    EXPECT_EQ(UConfig.TDScopeWindow.Left, 10);
    EXPECT_EQ(UConfig.TDScopeWindow.Top, 20);
    EXPECT_EQ(UConfig.TDScopeWindow.Width, 300);
    EXPECT_EQ(UConfig.TDScopeWindow.Height, 200);
    EXPECT_EQ(UConfig.TDScopeWindow.Visible, 1);
}

// The expected lists come from the harness tables, so the order is written down in one place.
// Channel 1 has the keys of channel 0 plus one, which is why the same list is extended and used
// again.
TEST_F(TDScopeSections, KeysAreWrittenInTheirOrder)
{
    CIniFile ini;
    Save(&ini);
    std::vector<std::string> scope;
    for (const section_harness::Row& row : kScope.rows) scope.push_back(row.key);
    EXPECT_EQ(ini.ReadSectionKeys("TDScope"), scope);
    std::vector<std::string> channel;
    for (const section_harness::Row& row : kChannel0.rows) channel.push_back(row.key);
    EXPECT_EQ(ini.ReadSectionKeys("TDScope_Chn0"), channel);
    channel.push_back("SameLoForPhaseMeters");
    EXPECT_EQ(ini.ReadSectionKeys("TDScope_Chn1"), channel);
}

}  // namespace

}  // namespace tdscope_settings_test
