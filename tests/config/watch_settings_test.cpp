// The watch window sections: harness tables per section, and the rules beyond one key per field
// (the default watch list, entry numbers from 1, pen keys only for changed pens, the pen width
// limits, the plot file of each instance, the sections' place in the file).
#include "config/watch_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/section_harness.h"
#include "config/user_config.h"
#include "platform/ini_file.h"
#include "platform/instance_info.h"
#include "support/test_support.h"

namespace watch_settings_test {

using section_harness::Colour;
using section_harness::Constant;
using section_harness::Current;
using section_harness::Double12;
using section_harness::FieldRef;
using section_harness::Integer;
using section_harness::ReadDefault;
using section_harness::SectionTable;
using section_harness::String;
using section_harness::Text;
using section_harness::Use;
using section_harness::ValueForm;
using test_support::TempDir;

namespace {

// The flag the table rows carry and the fixture's Save and Load use by default; a test that needs
// other sections passes its own flags to Save.
constexpr uint8_t kUser = CFG_USER_SECTIONS;

// Gives a built key a lifetime that lasts until the program ends. A row keeps only a const char*,
// so the c_str() of a temporary such as "Title" + number would dangle once the statement is over.
// The deque is local to the function, so it exists by the first call, even while the tables below
// are still being built before main.
const char* Name(const std::string& text)
{
    static std::deque<std::string> names;  // never moves its elements
    names.push_back(text);
    return names.back().c_str();
}

// The one global configuration that loading fills and saving reads. The tables keep pointers into
// it, so they see the same object as the tests.
T_WatchWindowConfig& Watch()
{
    return UConfig.Watch;
}

// The rows of one section, all loaded and saved with the user flag.
struct Rows {
    SectionTable* table;
    const char* section;
    // The operator is const, yet it appends to the table through the pointer. That pointer refers
    // to the local table of the building function, so a Rows object must not be used after that
    // function returns.
    void operator()(const char* key, FieldRef field, ValueForm form, ReadDefault def) const
    {
        table->rows.push_back({section, key, field, form, def, kUser});
    }
};

// Takes only the addresses of the fields, not their values, so it does not matter what UConfig
// holds while the table is built.
SectionTable WindowTable()
{
    SectionTable t;
    const Rows row{&t, "WatchWindow"};
    T_WindowPosition& p = Watch().Position;
    row("Left", &p.Left, Integer(), Constant(-9999));
    row("Top", &p.Top, Integer(), Constant(-9999));
    row("Width", &p.Width, Integer(), Constant(-9999));
    row("Height", &p.Height, Integer(), Constant(-9999));
    row("Visible", &p.Visible, Integer(), Constant(-9999));
    row("FormStyle", &p.FormStyle, Integer(), Constant(-9999));
    // This field lives in the WatchListAndPlotter struct, but its key belongs to the WatchWindow
    // section, as the key order checked in SectionsComeLastAndOnlyWithTheUserSections confirms.
    row("HideBorderAndMenus", &UConfig.WatchListAndPlotter.HideBorderAndMenus, Integer(),
        Constant(0));
    return t;
}
// Built during static initialisation. Within one source file this runs in the order of definition,
// so the table stays ahead of the macro line that uses it.
const SectionTable kWindow = WindowTable();
SECTION_HARNESS_TABLE(WatchWindow, kWindow);

SectionTable ListAndPlotterTable()
{
    SectionTable t;
    const Rows row{&t, "WatchListAndPlotter"};
    T_WatchListAndPlotterConfig& w = UConfig.WatchListAndPlotter;
    // The rows of this section use Current() instead of a Constant, so the table states no fixed
    // number for a missing key.
    row("Flags", &w.Flags, Integer(), Current());
    row("TextExportFlags", &w.TextExportFlags, Integer(), Current());
    row("CursorMode", &w.CursorMode, Integer(), Current());
    return t;
}
const SectionTable kListAndPlotter = ListAndPlotterTable();
SECTION_HARNESS_TABLE(WatchListAndPlotter, kListAndPlotter);

// What a file without the entry's keys must yield. The index is the position in the List array
// from 0; the number in the keys is one higher, so index 6 belongs to Title7, Expr7 and so on.
struct DefaultEntry {
    int index;
    const char* title;
    const char* expr;
    const char* form;
    const char* minV;
    const char* maxV;
};

// Entries with a default of their own (the first and the last of the table), the first empty
// one and the last one.
const DefaultEntry kSampleEntries[] = {
    {0, "Noise", "noise_n(500,1000)", "##0.0##", "-100", "0"},
    {6, "Peak3_Freq", "peak_f(1500,2000)", "###0.0##", "200", "2700"},
    {7, "", "", "", "", ""},
    {99, "", "", "", "", ""},
};

// Covers a sample of the entries in full, five text keys each, followed by the column widths and
// the scroll command. EveryEntryRoundTripsUnderItsNumberFromOne goes through the whole list.
SectionTable ListTable()
{
    SectionTable t;
    const Rows row{&t, "WatchList"};
    for (const DefaultEntry& d : kSampleEntries) {
        T_WatchListEntry& e = Watch().List[d.index];
        const std::string number = std::to_string(d.index + 1);
        row(Name("Title" + number), Text(e.Title), String(39), Constant(d.title));
        row(Name("Expr" + number), Text(e.Expr), String(254), Constant(d.expr));
        row(Name("Form" + number), Text(e.Form), String(79), Constant(d.form));
        row(Name("MinV" + number), Text(e.MinV), String(39), Constant(d.minV));
        row(Name("MaxV" + number), Text(e.MaxV), String(39), Constant(d.maxV));
    }
    // Column widths are numbered from 0, unlike the entries in the same section: ColWidth0 is
    // ColWidth[0], while Title1 is List[0].
    for (int n = 0; n < CFG_NUM_WATCH_COLUMN_WIDTHS; ++n) {
        row(Name("ColWidth" + std::to_string(n)), &Watch().ColWidth[n], Integer(), Constant(-1));
    }
    row("CmdsAfterScrollStep", Text(Watch().CmdsAfterScrollStep), String(254), Constant(""));
    return t;
}
const SectionTable kList = ListTable();
SECTION_HARNESS_TABLE(WatchList, kList);

// The tests run as instance 0.
SectionTable MemoryTable()
{
    SectionTable t;
    const Rows row{&t, "WatchHistoryMemory"};
    T_WatchWindowConfig& w = Watch();
    row("PlotMaxSamples", &w.PlotMaxSamples, Integer(), Constant(2000));
    row("PlotMaxChannels", &w.PlotMaxChannels, Integer(), Constant(6));
    // The digit in this name and in the export name is the instance number. Tests that change
    // InstanceNr must put it back to 0, or these two defaults no longer match; TearDown does that.
    row("PlotFileName", Text(w.PlotFileName), String(254), Constant("plotter0.tmp"));
    row("PlotExportName", Text(w.PlotExportName), String(254), Constant("pltexpt0.tmp"));
    row("PlotExportTimeColumn", &w.PlotExportTimeColumn, Integer(), Constant(0));
    row("PlotExportTimeFormat", Text(w.PlotExportTimeFormat), String(254),
        Constant("YYYY-MM-DD hh:mm:ss"));
    row("ColumnSeparator", &w.ColumnSeparator, Integer(), Constant(9));
    row("PlotExportPeriodic", &w.PlotExportPeriodic, Integer(), Constant(0));
    return t;
}
const SectionTable kMemory = MemoryTable();
SECTION_HARNESS_TABLE(WatchHistoryMemory, kMemory);

SectionTable PlotterTable()
{
    SectionTable t;
    const char* s = "WatchHistoryPlotter";
    const Rows row{&t, s};
    T_WatchWindowConfig& w = Watch();
    row("Running", &w.Running, Integer(), Constant(0));
    row("CaptureFileName", Text(w.CaptureFileName), String(254), Constant("plot.jpg"));
    row("SecPerStep", &w.SecPerStep, Double12(), Constant(1));
    row("SmallMarker", &w.SmallMarker, Integer(), Constant(3));
    row("SmallInterval", Text(w.SmallInterval), String(79), Constant("30"));
    row("LargeMarker", &w.LargeMarker, Integer(), Constant(1));
    row("LargeInterval", Text(w.LargeInterval), String(79), Constant("2*60"));
    row("TimeLabelFormat", Text(w.TimeLabelFormat), String(79), Constant("hh:mm"));
    row("DateLabelFormat", Text(w.DateLabelFormat), String(79), Constant("YY-MM-DD"));
    row("VertScalePenStyle", &w.VertScalePenStyle, Integer(), Constant(3));
    row("BkgndColor", &w.BkgndColor, Colour(), Constant(0));
    row("GridColor", &w.GridColor, Colour(), Constant(0xCFCFCF));
    row("LabelColor", &w.LabelColor, Colour(), Constant(0xFFFFFF));
    // Pens that are written (they differ from the read defaults) of entries whose default
    // colours differ; the pen width comes back within 1..6.
    for (int e : {0, 28, 29, 99}) {
        // Here e counts from 0 and the keys from 1, so e = 28 gives PenColor29. The default
        // colours repeat after 29 entries: 0 and 29 both take colour 0, 28 takes the last one, and
        // 99 takes colour 12 (99 - 3 * 29).
        T_WatchListEntry& entry = w.List[e];
        const std::string number = std::to_string(e + 1);
        row(Name("PenColor" + number), &entry.PenColor, Colour(),
            Constant(CFG_WATCH_DEFAULT_PEN_COLORS[e % CFG_NUM_WATCH_PEN_COLORS]));
        // Pushed directly because Rows has no parameter for the extra Use(4). The value 4 differs
        // from the read default 1, so a key is written, and it lies within the width limits, so it
        // comes back unchanged.
        t.rows.push_back(
            {s, Name("PenWidth" + number), &entry.PenWidth, Integer(), Constant(1), kUser, Use(4)});
        row(Name("ShowWhat" + number), &entry.ShowWhat, Integer(), Constant(7));
        row(Name("PenDisplayStyle" + number), &entry.PenDisplayStyle, Integer(), Constant(2));
    }
    row("VerticalSplit", &w.VerticalSplit, Integer(), Constant(0));
    row("VSplitUpperChannels", &w.VSplitUpperChannels, Integer(), Constant(10));
    row("LegendPos", &w.LegendPos, Integer(), Constant(4));
    row("LegendDetails", &w.LegendDetails, Integer(), Constant(1));
    row("LegendFontName", Text(w.LegendFontName), String(79), Constant("Arial"));
    row("LegendFontSize", &w.LegendFontSize, Integer(), Constant(8));
    row("HorzAxisFontName", Text(w.HorzAxisFontName), String(79), Constant("Arial"));
    row("HorzAxisFontSize", &w.HorzAxisFontSize, Integer(), Constant(8));
    row("VertAxisFontName", Text(w.VertAxisFontName), String(79), Constant("Arial"));
    row("VertAxisFontSize", &w.VertAxisFontSize, Integer(), Constant(8));
    for (int n : {0, 7}) {
        // Axis keys carry the array index itself, unlike the pen keys of this section, which are
        // one higher.
        row(Name("AxisAssign" + std::to_string(n)), &w.Axis[n].AxisAssign, Integer(), Constant(1));
        row(Name("AxisLabel" + std::to_string(n)), Text(w.Axis[n].AxisLabel), String(79),
            Constant(""));
    }
    return t;
}
const SectionTable kPlotter = PlotterTable();
SECTION_HARNESS_TABLE(WatchHistoryPlotter, kPlotter);

// ---- rules beyond one key per field ----

class WatchSections : public testing::Test {
  protected:
    // The tests write straight into the global configuration, so each one starts by emptying it.
    // After the watch defaults are set, the watch fields are zero and not yet the values a load
    // would give.
    void SetUp() override
    {
        CFG_ClearUserConfig();
        CFG_SetWatchDefaults();
    }
    void TearDown() override
    {
        CFG_ClearUserConfig();
        InstanceInfo.InstanceNr = 0;
    }

    // Writes the configuration and reads the file back as plain keys for inspection. A failed
    // ASSERT here leaves only this helper, and the calling test goes on. A test may save twice
    // with the same ini, so the second read has to replace the first one's keys.
    void Save(CIniFile* ini, uint8_t flags = kUser)
    {
        ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), flags));
        ASSERT_TRUE(ini->LoadFromFile(path_));
    }
    // Replaces the settings file with the text and loads it into the global configuration. Passing
    // the content of path_ itself reloads what Save has just written.
    void Load(const std::string& text)
    {
        test_support::WriteFile(path_, text);
        CFG_LoadConfig(path_.c_str(), kUser);
    }

    // Must stay above path_: members are initialised in the order of their declaration, and path_
    // is made from dir_.
    TempDir dir_;
    std::string path_ = dir_.file("SETTINGS.INI");
};

TEST_F(WatchSections, FileWithoutAWatchListGivesTheSevenDefaultChannels)
{
    // Without this leftover, entry 50 would be empty from SetUp already, and the check of the
    // entries from 7 on could not show that loading clears old text.
    std::strcpy(Watch().List[50].Title, "stale");
    Load("[OTHER]\nx=1\n");
    const T_WatchListEntry* list = Watch().List;
    const char* const titles[] = {"Noise",      "Peak1_Ampl", "Peak1_Freq", "Peak2_Ampl",
                                  "Peak2_Freq", "Peak3_Ampl", "Peak3_Freq"};
    for (int e = 0; e < 7; ++e) EXPECT_STREQ(list[e].Title, titles[e]) << e;
    EXPECT_STREQ(list[3].Expr, "peak_a(1000,1500)");
    EXPECT_STREQ(list[4].Form, "###0.0##");
    EXPECT_STREQ(list[5].MinV, "-100");
    EXPECT_STREQ(list[6].MaxV, "2700");
    for (int e = 7; e < CFG_NUM_WATCH_ENTRIES; ++e) {
        EXPECT_STREQ(list[e].Title, "") << e;
        EXPECT_STREQ(list[e].Expr, "") << e;
        EXPECT_STREQ(list[e].MaxV, "") << e;
    }
    // Pens from their read defaults.
    EXPECT_EQ(list[0].PenColor, 0x0000FF);
    EXPECT_EQ(list[29].PenColor, 0x0000FF);  // the colours repeat after 29 entries
    // Entry 30 takes colour 1, because 30 % 29 = 1.
    EXPECT_EQ(list[30].PenColor, 0x00FF00);
    EXPECT_EQ(list[28].PenColor, 0xFF3FFF);
    EXPECT_EQ(list[99].PenWidth, 1);
    EXPECT_EQ(list[99].ShowWhat, 7);
    EXPECT_EQ(list[99].PenDisplayStyle, 2);
}

// Values above the range become 6 and those below it 1, so 9 gives 6 and -2 gives 1. A missing key
// and text that is no number both end at 1. Key PenWidth5 belongs to List[4].
TEST_F(WatchSections, PenWidthIsLimitedToOneToSix)
{
    struct Case {
        const char* value;  // null: no key
        int32_t width;
    };
    const Case cases[] = {{"9", 6},  {"6", 6},     {"3", 3}, {"0", 1},
                          {"-2", 1}, {nullptr, 1}, {"x", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "missing");
        std::string text = "[WatchHistoryPlotter]\n";
        if (c.value != nullptr) text += std::string("PenWidth5=") + c.value + "\n";
        Load(text);
        EXPECT_EQ(Watch().List[4].PenWidth, c.width);
    }
}

// -1 switches an axis off; numbers past the last watch channel are taken back to it.
TEST_F(WatchSections, AxisAssignKeepsOffAndLimitsTheChannel)
{
    struct Case {
        const char* value;
        int32_t channel;
    };
    // The accepted range is -1 to 100 with both ends included. Anything lower ends at -1, so -5
    // means off, and 250 comes back as 100. The 0 case shows that only -1 stands for off.
    const Case cases[] = {{"-1", -1}, {"0", 0}, {"7", 7}, {"100", 100}, {"-5", -1}, {"250", 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Load(std::string("[WatchHistoryPlotter]\nAxisAssign3=") + c.value + "\n");
        EXPECT_EQ(Watch().Axis[3].AxisAssign, c.channel);
    }
}

TEST_F(WatchSections, UnchangedPensLeaveNoKeys)
{
    // SetUp leaves the pens zeroed, which is not their read default: a ShowWhat of 0 differs from
    // 7 and would be written. Every pen is therefore set to its read defaults first, so that only
    // the deliberate changes below can produce keys.
    for (int e = 0; e < CFG_NUM_WATCH_ENTRIES; ++e) {
        T_WatchListEntry& entry = Watch().List[e];
        entry.PenColor = CFG_WATCH_DEFAULT_PEN_COLORS[e % CFG_NUM_WATCH_PEN_COLORS];
        entry.PenWidth = e == 10 ? 0 : 1;  // a width below 1 reads back as 1: no key either
        entry.ShowWhat = 7;
        entry.PenDisplayStyle = 2;
    }
    // One field changes in each of two entries. Only that field may get a key, numbered one above
    // the index: List[20] gives PenWidth21 and List[30] gives ShowWhat31.
    Watch().List[20].PenWidth = 2;
    Watch().List[30].ShowWhat = 3;
    CIniFile ini;
    Save(&ini);
    std::vector<std::string> penKeys;
    for (const std::string& key : ini.ReadSectionKeys("WatchHistoryPlotter")) {
        for (const char* prefix : {"PenColor", "PenWidth", "ShowWhat", "PenDisplayStyle"}) {
            // A match at position 0 means the key starts with the prefix. This keeps the section's
            // other keys, such as GridColor or LegendPos, out of the comparison.
            if (key.rfind(prefix, 0) == 0) penKeys.push_back(key);
        }
    }
    EXPECT_EQ(penKeys, (std::vector<std::string>{"PenWidth21", "ShowWhat31"}));
    Load(test_support::ReadFile(path_));
    // Entry 10 was saved with width 0 and no key, so the load turns it into the read default 1.
    EXPECT_EQ(Watch().List[10].PenWidth, 1);
    EXPECT_EQ(Watch().List[20].PenWidth, 2);
    EXPECT_EQ(Watch().List[30].ShowWhat, 3);
}

TEST_F(WatchSections, PenSetBackToItsDefaultLosesItsOldKey)
{
    // A reference into the global configuration, so the checks after the last Load see the loaded
    // values. Each field gets a value other than its read default, so all four keys reach the
    // file.
    T_WatchListEntry& pen = Watch().List[12];
    pen.PenColor = 0x123456;
    pen.PenWidth = 5;
    pen.ShowWhat = 1;
    pen.PenDisplayStyle = 4;
    CIniFile ini;
    Save(&ini);
    ASSERT_TRUE(ini.ValueExists("WatchHistoryPlotter", "PenColor13"));
    pen.PenColor = CFG_WATCH_DEFAULT_PEN_COLORS[12];
    pen.PenWidth = 1;
    pen.ShowWhat = 7;
    pen.PenDisplayStyle = 2;
    // This save goes over a file that still holds the four keys. Merely skipping unchanged pens
    // would leave the old keys there, and the next load would bring back the old pen.
    Save(&ini);
    for (const char* key : {"PenColor13", "PenWidth13", "ShowWhat13", "PenDisplayStyle13"}) {
        EXPECT_FALSE(ini.ValueExists("WatchHistoryPlotter", key)) << key;
    }
    Load(test_support::ReadFile(path_));
    EXPECT_EQ(pen.PenColor, CFG_WATCH_DEFAULT_PEN_COLORS[12]);
    EXPECT_EQ(pen.PenWidth, 1);
    EXPECT_EQ(pen.ShowWhat, 7);
    EXPECT_EQ(pen.PenDisplayStyle, 2);
}

TEST_F(WatchSections, EveryEntryRoundTripsUnderItsNumberFromOne)
{
    for (int e = 0; e < CFG_NUM_WATCH_ENTRIES; ++e) {
        T_WatchListEntry& entry = Watch().List[e];
        std::snprintf(entry.Title, sizeof entry.Title, "T%d", e);
        std::snprintf(entry.Expr, sizeof entry.Expr, "peak_f(%d,%d)", e, e + 100);
        std::snprintf(entry.Form, sizeof entry.Form, "F%d", e);
        std::snprintf(entry.MinV, sizeof entry.MinV, "-%d", e);
        std::snprintf(entry.MaxV, sizeof entry.MaxV, "%d", e);
        entry.PenColor = 0x010101 * e;
        // Stays within 1 to 6, since any other width would be limited on loading and the
        // comparison would fail. Some pen values equal their read default, such as ShowWhat 7 at e
        // = 7; they get no key but still come back the same.
        entry.PenWidth = 1 + e % 6;
        entry.ShowWhat = e % 8;
        entry.PenDisplayStyle = e % 5;
    }
    for (int n = 0; n < CFG_NUM_WATCH_AXES; ++n) {
        Watch().Axis[n].AxisAssign = 10 + n;
        std::snprintf(Watch().Axis[n].AxisLabel, sizeof Watch().Axis[n].AxisLabel, "axis %d", n);
    }
    // Copied before saving, as the state the reloaded configuration has to match.
    const auto saved = std::make_unique<T_WatchWindowConfig>(Watch());
    CIniFile ini;
    Save(&ini);
    EXPECT_EQ(ini.ReadString("WatchList", "Title100", ""), "T99");
    EXPECT_EQ(ini.ReadString("WatchList", "Expr1", ""), "peak_f(0,100)");
    EXPECT_FALSE(ini.ValueExists("WatchList", "Title0"));
    // Colours are stored as decimal text: 0x010101 * 99 is 0x636363, written as 6513507.
    EXPECT_EQ(ini.ReadString("WatchHistoryPlotter", "PenColor100", ""),
              std::to_string(0x010101 * 99));
    EXPECT_EQ(ini.ReadString("WatchHistoryPlotter", "AxisLabel7", ""), "axis 7");

    // Wipes the configuration so that the values compared below can only come from the file or
    // from read defaults, not from what the test set earlier.
    std::memset(&Watch(), 0, sizeof Watch());
    Load(test_support::ReadFile(path_));
    for (int e = 0; e < CFG_NUM_WATCH_ENTRIES; ++e) {
        // The comparison is bytewise and includes what follows the end of each text. It works
        // because both sides start from zeroed memory, and it also requires loading to leave no
        // remains behind a shorter text.
        EXPECT_EQ(std::memcmp(&saved->List[e], &Watch().List[e], sizeof saved->List[e]), 0) << e;
    }
    EXPECT_EQ(std::memcmp(saved->Axis, Watch().Axis, sizeof saved->Axis), 0);
}

// A bare default name of instances 0 to 5, in upper or lower case, is replaced by the running
// instance's own default: instance 7 reading plotter1.tmp gets plotter7.tmp. Names with a folder
// and other names stay as they are. Even an instance's own name comes back in the default
// spelling, as Plotter2.Tmp shows.
TEST_F(WatchSections, EachInstanceKeepsItsOwnPlotFile)
{
    struct Case {
        int instance;
        const char* value;  // null: no key
        const char* plotFile;
    };
    const Case cases[] = {
        {3, "PLOTTER0.TMP", "plotter3.tmp"},  // another instance's default
        {3, "plotter5.tmp", "plotter3.tmp"},
        {2, "Plotter2.Tmp", "plotter2.tmp"},
        {3, "plotter6.tmp", "plotter6.tmp"},  // not a default of instances 0..5
        {3, "data/plotter0.tmp", "data/plotter0.tmp"},
        {3, "my_plot.tmp", "my_plot.tmp"},
        {0, nullptr, "plotter0.tmp"},
        {7, nullptr, "plotter7.tmp"},
        {7, "plotter1.tmp", "plotter7.tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.instance << ' ' << (c.value != nullptr ? c.value : "missing"));
        // Has to be set before Load, because the file name defaults are formed from it during
        // loading.
        InstanceInfo.InstanceNr = c.instance;
        std::string text = "[WatchHistoryMemory]\n";
        if (c.value != nullptr) text += std::string("PlotFileName=") + c.value + "\n";
        Load(text);
        EXPECT_STREQ(Watch().PlotFileName, c.plotFile);
        // The text never contains this key, so the export name is the instance's default in each
        // case, whatever the plot file is called.
        EXPECT_STREQ(Watch().PlotExportName,
                     ("pltexpt" + std::to_string(c.instance) + ".tmp").c_str());
        EXPECT_EQ(CFG_DefaultPlotFileName(), "plotter" + std::to_string(c.instance) + ".tmp");
    }
}

TEST_F(WatchSections, FileNamesFromWindowsReadWithSlashes)
{
    // As instance 1, a bare plotter0.tmp would be replaced by plotter1.tmp. The folder in front is
    // what keeps it, and it is still recognised after the backslashes have become slashes.
    InstanceInfo.InstanceNr = 1;
    Load(
        "[WatchHistoryMemory]\nPlotFileName=..\\plots\\plotter0.tmp\nPlotExportName=exp\\p.txt\n"
        "[WatchHistoryPlotter]\nCaptureFileName=shots\\plot.jpg\n");
    EXPECT_STREQ(Watch().PlotFileName, "../plots/plotter0.tmp");  // in a folder of its own: kept
    EXPECT_STREQ(Watch().PlotExportName, "exp/p.txt");
    EXPECT_STREQ(Watch().CaptureFileName, "shots/plot.jpg");
}

TEST_F(WatchSections, SectionsComeLastAndOnlyWithTheUserSections)
{
    CIniFile ini;
    // Saving the window layout alone must not write the watch sections, although WatchWindow holds
    // a window position.
    Save(&ini, CFG_WINDOW_LAYOUT);
    EXPECT_FALSE(ini.SectionExists("WatchWindow"));
    EXPECT_FALSE(ini.SectionExists("WatchList"));

    // Starts from no file, so that the order of the sections comes from this save alone and not
    // from what the first one left.
    std::remove(path_.c_str());
    Save(&ini, CFG_USER_SECTIONS | CFG_WINDOW_LAYOUT);
    const std::vector<std::string> sections = ini.ReadSections();
    // An ASSERT and not an EXPECT, because end() - 5 below is valid only with at least five
    // sections.
    ASSERT_GE(sections.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(sections.end() - 5, sections.end()),
              (std::vector<std::string>{"WatchWindow", "WatchListAndPlotter", "WatchList",
                                        "WatchHistoryMemory", "WatchHistoryPlotter"}));
    EXPECT_EQ(ini.ReadSectionKeys("WatchWindow"),
              (std::vector<std::string>{"Left", "Top", "Width", "Height", "Visible", "FormStyle",
                                        "HideBorderAndMenus"}));
    EXPECT_EQ(ini.ReadSectionKeys("WatchListAndPlotter"),
              (std::vector<std::string>{"Flags", "TextExportFlags", "CursorMode"}));
    const std::vector<std::string> list = ini.ReadSectionKeys("WatchList");
    // 100 entries with five keys each, five column widths and the scroll command make 506 keys.
    // Empty entries are written too, unlike unchanged pens, which get no keys.
    ASSERT_EQ(list.size(), 100u * 5u + 5u + 1u);
    // The keys are grouped by entry, not by kind: all five of entry 1 come before Title2.
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.begin() + 6),
              (std::vector<std::string>{"Title1", "Expr1", "Form1", "MinV1", "MaxV1", "Title2"}));
    EXPECT_EQ(list.back(), "CmdsAfterScrollStep");
}

TEST_F(WatchSections, DefaultsAreEmptySoThatReadDefaultsApply)
{
    // Fills the structs with a nonzero byte, so any field that CFG_SetWatchDefaults leaves alone
    // shows up in the comparison with zero.
    std::memset(&Watch(), 0x33, sizeof Watch());
    std::memset(&UConfig.WatchListAndPlotter, 0x33, sizeof UConfig.WatchListAndPlotter);
    CFG_SetWatchDefaults();
    const auto zero = std::make_unique<T_WatchWindowConfig>();
    // Clears padding bytes as well, since memcmp compares those too.
    std::memset(zero.get(), 0, sizeof *zero);
    EXPECT_EQ(std::memcmp(zero.get(), &Watch(), sizeof Watch()), 0);
    EXPECT_EQ(UConfig.WatchListAndPlotter.Flags, 0);
    EXPECT_EQ(UConfig.WatchListAndPlotter.TextExportFlags, 0);
}

}  // namespace

}  // namespace watch_settings_test
