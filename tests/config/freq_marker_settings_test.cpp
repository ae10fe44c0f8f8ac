// The frequency-marker and reference-spectrum sections: harness tables for a first, a middle
// and the last marker and for [SPECTRUM_REF], and the rules beyond one key per field (default
// names, conditional keys, marker values and their fallback to the info text, path
// separators).
#include "config/freq_marker_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/section_harness.h"
#include "config/user_config.h"
#include "platform/ini_file.h"
#include "platform/instance_info.h"
#include "support/test_support.h"

namespace freq_marker_settings_test {

using section_harness::Colour;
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
constexpr const char* kSection = "FREQ_MARKERS";

// Hands out pointers that stay valid after the caller's string is gone, as the tables need for
// keys and defaults put together at run time. A vector would not do: when it grows it moves its
// strings, and a short string keeps its characters inside itself, so earlier pointers would
// dangle.
const char* Name(const std::string& text)
{
    static std::deque<std::string> names;  // never moves its elements
    names.push_back(text);
    return names.back().c_str();
}

// Every marker in use and without an expression, so that all of its keys are written.
void MarkersInUse()
{
    CFG_SetFreqMarkerDefaults(&UConfig.FreqMarkers);
    CFG_SetSpectrumRefDefaults(&UConfig.SpectrumRef);
    for (int i = 0; i < CFG_NUM_FREQ_MARKERS; ++i) {
        T_FreqMarker& m = UConfig.FreqMarkers.Marker[i];
        // A marker without a name is saved as nothing but its empty name, so the rows for its
        // other keys would find nothing.
        std::snprintf(m.Name, sizeof m.Name, "marker %d", i);
        // The defaults give marker 0 an expression, and a marker that has one gets no CurrValue
        // key.
        m.GetFunc[0] = '\0';
        // An info text that is a number would stand in for a missing value, while the CurrValue
        // rows expect 0.0.
        m.InfoStr[0] = '\0';
        FreqMarkerState[i] = {};
    }
}

SectionTable MarkerTable()
{
    SectionTable t;
    t.reset = MarkersInUse;
    T_FreqMarkersConfig& f = UConfig.FreqMarkers;
    t.rows.push_back({kSection, "Hidden", &f.Hidden, Integer(), Constant(0), kUser});
    t.rows.push_back(
        {kSection, "ShowInScreenshot", &f.ShowInScreenshot, Integer(), Constant(0), kUser});
    for (int i : {0, 17, 39}) {
        T_FreqMarker& m = f.Marker[i];
        const std::string n = std::to_string(i);
        const auto key = [&](const char* base) { return Name(base + n); };
        // Keys count from 0 but default names from 1: marker 17 has the key Name17 and, when that
        // is missing, the name #18.
        t.rows.push_back({kSection, key("Name"), Text(m.Name), String(255),
                          Constant(Name("#" + std::to_string(i + 1))), kUser});
        t.rows.push_back({kSection, key("Type"), Text(m.Type), String(255), Constant(""), kUser});
        t.rows.push_back({kSection, key("Color"), &m.Color, Colour(),
                          Constant(CFG_DefaultFreqMarkerColor(i)), kUser});
        t.rows.push_back(
            {kSection, key("FreqIncludesVFO"), &m.FreqIncludesVFO, Integer(), Constant(0), kUser});
        // Unlike name and type, a missing expression or info text leaves the one in memory, hence
        // Current() in these three rows.
        t.rows.push_back(
            {kSection, key("SetProc"), Text(m.SetProc), String(255), Current(), kUser});
        t.rows.push_back(
            {kSection, key("GetFunc"), Text(m.GetFunc), String(255), Current(), kUser});
        t.rows.push_back(
            {kSection, key("InfoStr"), Text(m.InfoStr), String(255), Current(), kUser});
        // With an empty info text, a missing or unreadable value is 0.
        t.rows.push_back({kSection, key("CurrValue"), &FreqMarkerState[i].CurrValue, Double12(),
                          Constant(0.0), kUser});
    }
    return t;
}

SectionTable ReferenceTable()
{
    const char* s = "SPECTRUM_REF";
    T_SpectrumRefConfig& r = UConfig.SpectrumRef;
    SectionTable t;
    t.rows = {
        {s, "FileName", Text(r.FileName), String(255), Current(), kUser},
        {s, "Color", &r.Color, Colour(), Current(), kUser},
        {s, "Visible", &r.Visible, Integer(), Current(), kUser},
        {s, "Subtract", &r.Subtract, Integer(), Current(), kUser},
    };
    return t;
}

const SectionTable kMarkers = MarkerTable();
SECTION_HARNESS_TABLE(FreqMarkers, kMarkers);
const SectionTable kReference = ReferenceTable();
SECTION_HARNESS_TABLE(SpectrumRef, kReference);

// ---- rules beyond one key per field ----

class FreqMarkerSections : public testing::Test {
  protected:
    // Clearing comes first, since it would undo defaults set before it. The marker values live
    // outside UConfig in a global array, so they are reset on their own; a value from one test
    // could otherwise show up in the next.
    void SetUp() override
    {
        CFG_ClearUserConfig();
        CFG_SetFreqMarkerDefaults(&UConfig.FreqMarkers);
        CFG_SetSpectrumRefDefaults(&UConfig.SpectrumRef);
        for (T_FreqMarkerState& state : FreqMarkerState) state = {};
    }
    void TearDown() override { CFG_ClearUserConfig(); }

    // Replaces the whole file and reads its user sections over the settings in memory. Nothing is
    // cleared first, so for keys with a current-value default the result depends on what the test
    // set before the call.
    void Load(const std::string& text)
    {
        test_support::WriteFile(path_, text);
        CFG_LoadConfig(path_.c_str(), kUser);
    }
    // Fills the caller's object instead of returning one because the ASSERT macros need a void
    // function. A failure ends only this helper; the test itself goes on.
    void Save(CIniFile* ini)
    {
        ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), kUser));
        ASSERT_TRUE(ini->LoadFromFile(path_));
    }
    T_FreqMarker& Marker(int i) { return UConfig.FreqMarkers.Marker[i]; }

    TempDir dir_;
    // Must stay below dir_: members are initialised in order of declaration, and this one calls
    // dir_.file().
    std::string path_ = dir_.file("SETTINGS.INI");
};

TEST_F(FreqMarkerSections, Defaults)
{
    const T_FreqMarkersConfig& f = UConfig.FreqMarkers;
    EXPECT_EQ(f.Hidden, 1);
    EXPECT_EQ(f.ShowInScreenshot, 0);
    EXPECT_STREQ(f.Marker[0].Name, "decoder");
    EXPECT_STREQ(f.Marker[0].SetProc, "digimode.decoder.afc.freq=x");
    EXPECT_STREQ(f.Marker[0].GetFunc, "digimode.decoder.afc.freq");
    EXPECT_STREQ(f.Marker[1].Name, "");
    EXPECT_STREQ(f.Marker[1].GetFunc, "");
    // Each sample is checked both in the default settings and in the function that gives the
    // colour for an index, so the two cannot drift apart for these markers.
    const int32_t someColors[][2] = {{0, 255}, {1, 65280}, {2, 16711680}, {15, 8355711},
                                     {24, 255}, {36, 12550015}, {39, 13619199}};
    for (const auto& [index, color] : someColors) {
        EXPECT_EQ(f.Marker[index].Color, color) << index;
        EXPECT_EQ(CFG_DefaultFreqMarkerColor(index), color) << index;
    }
    const T_SpectrumRefConfig& r = UConfig.SpectrumRef;
    EXPECT_EQ(std::string(r.FileName), APP_DataFilesDirectory() + "/spectrum.ref");
    EXPECT_EQ(r.Visible, 0);
    EXPECT_EQ(r.Subtract, 0);
    EXPECT_EQ(r.Color, 16744319);
}

TEST_F(FreqMarkerSections, FileWithoutMarkersNamesAllFortyAndSavesThem)
{
    Marker(5).Color = 1;
    std::snprintf(Marker(5).Type, sizeof Marker(5).Type, "sw");
    Load("[FREQ_MARKERS]\n");
    for (int i = 0; i < CFG_NUM_FREQ_MARKERS; ++i) {
        EXPECT_EQ(std::string(Marker(i).Name), "#" + std::to_string(i + 1));
        EXPECT_EQ(Marker(i).Color, CFG_DefaultFreqMarkerColor(i)) << i;
        EXPECT_STREQ(Marker(i).Type, "") << i;
    }
    // The expressions of marker 0 have current-value read defaults.
    EXPECT_STREQ(Marker(0).GetFunc, "digimode.decoder.afc.freq");
    // Two defaults meet here: the setter called in SetUp makes Hidden 1, but a section without the
    // key reads as 0.
    EXPECT_EQ(UConfig.FreqMarkers.Hidden, 0);

    CIniFile ini;
    Save(&ini);
    for (int i = 0; i < CFG_NUM_FREQ_MARKERS; ++i) {
        EXPECT_EQ(ini.ReadString(kSection, "Name" + std::to_string(i), ""),
                  "#" + std::to_string(i + 1));
    }
}

TEST_F(FreqMarkerSections, MarkersNotInUseWriteOnlyTheirEmptyName)
{
    std::snprintf(Marker(3).Name, sizeof Marker(3).Name, "beacon");
    std::snprintf(Marker(3).SetProc, sizeof Marker(3).SetProc, "vfo=x");
    std::snprintf(Marker(3).InfoStr, sizeof Marker(3).InfoStr, "info");
    FreqMarkerState[3].CurrValue = 10140.5;
    FreqMarkerState[4].CurrValue = 99.0;  // unnamed: nothing but its name is written
    CIniFile ini;
    Save(&ini);
    // The order is checked as well as the set. Marker 0 has an expression, so it gets GetFunc0 and
    // no CurrValue0; marker 3 has none, so CurrValue3 follows SetProc3, and then its info text.
    // Markers 1 and 2 are unnamed and leave one key each.
    std::vector<std::string> expected{"Hidden", "ShowInScreenshot", "Name0", "Type0", "Color0",
                                      "FreqIncludesVFO0", "SetProc0", "GetFunc0", "Name1", "Name2",
                                      "Name3", "Type3", "Color3", "FreqIncludesVFO3", "SetProc3",
                                      "CurrValue3", "InfoStr3"};
    for (int i = 4; i < 40; ++i) expected.push_back("Name" + std::to_string(i));
    EXPECT_EQ(ini.ReadSectionKeys(kSection), expected);
    // The fallback text tells a key with an empty value from an absent key, which would read as
    // "missing".
    EXPECT_EQ(ini.ReadString(kSection, "Name4", "missing"), "");
    EXPECT_EQ(ini.ReadString(kSection, "CurrValue3", ""), "10140.5");
}

// The empty name has to be in the file because a missing one means something else: without a Name1
// key marker 1 would become #2, while an empty Name1 keeps it unused.
TEST_F(FreqMarkerSections, ClearedMarkersStayClearedThroughSaveAndLoad)
{
    CIniFile ini;
    Save(&ini);
    Load(ini.ToText());
    EXPECT_STREQ(Marker(0).Name, "decoder");
    for (int i = 1; i < 40; ++i) EXPECT_STREQ(Marker(i).Name, "") << i;
}

TEST_F(FreqMarkerSections, ValueIsWrittenOnlyWithoutExpressionAndWhenNotZero)
{
    std::snprintf(Marker(1).Name, sizeof Marker(1).Name, "one");
    std::snprintf(Marker(2).Name, sizeof Marker(2).Name, "two");
    FreqMarkerState[0].CurrValue = 7040.0;  // marker 0 has an expression
    FreqMarkerState[1].CurrValue = 0.0;
    FreqMarkerState[2].CurrValue = -3.25;
    CIniFile ini;
    Save(&ini);
    EXPECT_FALSE(ini.ValueExists(kSection, "CurrValue0"));
    EXPECT_TRUE(ini.ValueExists(kSection, "GetFunc0"));
    EXPECT_FALSE(ini.ValueExists(kSection, "CurrValue1"));
    EXPECT_EQ(ini.ReadString(kSection, "CurrValue2", ""), "-3.25");
}

TEST_F(FreqMarkerSections, LoadedValuesGoIntoBothValuesOfEveryMarker)
{
    // Start values other than 0 show that the load reaches each marker: one that was skipped would
    // still hold them and would not be valid.
    for (T_FreqMarkerState& state : FreqMarkerState) state = {5.0, 6.0, 0, 0, 0, 0};
    Load("[FREQ_MARKERS]\nName2=two\nCurrValue2=1234.5\nCurrValue30=77\n"
         "InfoStr7=3.5\nInfoStr8=7 MHz band\nInfoStr9=2.5\nCurrValue9=12\n");
    for (int i = 0; i < CFG_NUM_FREQ_MARKERS; ++i) {
        // Applies to the markers not listed below. Marker 8 is one of them: its info text "7 MHz
        // band" begins with a number but is not one as a whole, so it gives 0 and not 7.
        double expected = 0.0;
        if (i == 2) expected = 1234.5;
        if (i == 30) expected = 77.0;  // named or not
        if (i == 7) expected = 3.5;    // no value: the info text stands in when it is a number
        if (i == 9) expected = 12.0;   // a value wins over the info text
        EXPECT_EQ(FreqMarkerState[i].CurrValue, expected) << i;
        EXPECT_EQ(FreqMarkerState[i].NewValue, expected) << i;
        EXPECT_EQ(FreqMarkerState[i].Valid, 1) << i;
    }
}

// A zero is saved as no key at all, so the load cannot tell it from a value never given. Marker 1
// has no info text and gets 0 back; marker 2 comes back as 14.2, the number in its info text, and
// not as the 0 it had.
TEST_F(FreqMarkerSections, ValueZeroWithoutExpressionComesBackAsZeroOrAsTheInfoNumber)
{
    std::snprintf(Marker(1).Name, sizeof Marker(1).Name, "plain");
    std::snprintf(Marker(2).Name, sizeof Marker(2).Name, "numbered info");
    std::snprintf(Marker(2).InfoStr, sizeof Marker(2).InfoStr, "14.2");
    FreqMarkerState[1].CurrValue = 0.0;
    FreqMarkerState[2].CurrValue = 0.0;
    CIniFile ini;
    Save(&ini);
    FreqMarkerState[1].CurrValue = FreqMarkerState[2].CurrValue = 99.0;
    CFG_LoadConfig(path_.c_str(), kUser);
    EXPECT_EQ(FreqMarkerState[1].CurrValue, 0.0);
    EXPECT_EQ(FreqMarkerState[2].CurrValue, 14.2);
}

// Compares addresses, not values: with both ends at the same place, a value stored through one
// name is seen through the other without copying.
TEST_F(FreqMarkerSections, TheMainLoopsTableIsTheSameState)
{
    EXPECT_EQ(&FreqMarkerValues[0], &FreqMarkerState[0]);
    EXPECT_EQ(&FreqMarkerValues[CFG_NUM_FREQ_MARKERS - 1],
              &FreqMarkerState[CFG_NUM_FREQ_MARKERS - 1]);
}

TEST_F(FreqMarkerSections, ReferenceFileNameFromWindowsReadsWithSlashes)
{
    // The file holds single backslashes; the doubled ones are C++ escapes. The save further down
    // shows that the converted name is also what gets written.
    Load("[SPECTRUM_REF]\nFileName=..\\refs\\quiet band.ref\nVisible=1\n");
    EXPECT_STREQ(UConfig.SpectrumRef.FileName, "../refs/quiet band.ref");
    EXPECT_EQ(UConfig.SpectrumRef.Visible, 1);
    std::remove(path_.c_str());  // a fresh file shows the saver's key order
    CIniFile ini;
    Save(&ini);
    EXPECT_EQ(ini.ReadString("SPECTRUM_REF", "FileName", ""), "../refs/quiet band.ref");
    EXPECT_EQ(ini.ReadSectionKeys("SPECTRUM_REF"),
              (std::vector<std::string>{"FileName", "Color", "Visible", "Subtract"}));
}

TEST_F(FreqMarkerSections, MarkersComeBeforeTheReference)
{
    CIniFile ini;
    Save(&ini);
    const std::vector<std::string> sections = ini.ReadSections();
    const auto markers = std::find(sections.begin(), sections.end(), "FREQ_MARKERS");
    ASSERT_NE(markers, sections.end());
    // Guards the next line: with FREQ_MARKERS as the last section, markers + 1 would be the end
    // and must not be dereferenced.
    ASSERT_NE(markers + 1, sections.end());
    EXPECT_EQ(*(markers + 1), "SPECTRUM_REF");
}

}  // namespace

}  // namespace freq_marker_settings_test
