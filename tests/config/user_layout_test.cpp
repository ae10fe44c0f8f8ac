// The user record's frame and the window layout: one harness table per window section, and
// the rules beyond one key per field (instance-dependent positions, monitor colours, the play
// list, window rectangles, the URL history, the user menu table and the guard words).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "config/config_store.h"
#include "config/section_harness.h"
#include "config/user_config.h"
#include "media/play_list.h"
#include "platform/ini_file.h"
#include "platform/instance_info.h"
#include "support/test_support.h"
#include "util/error_history.h"

namespace user_layout_test {

using section_harness::Constant;
using section_harness::Current;
using section_harness::Double12;
using section_harness::Integer;
using section_harness::SectionTable;
using section_harness::String;
using section_harness::Text;
using section_harness::Use;
using test_support::TempDir;

namespace {

// The instance number and the desktop rectangle (left, right, top, bottom) of InstanceInfo.
void SetInstanceAndDesktop(int32_t instance, int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    // A call with 0, 0, 1279, 0, 767 therefore means instance 0 on a desktop from 0 to 1279 across
    // and 0 to 767 down. Right comes before top, unlike the usual order of rectangle corners.
    InstanceInfo.InstanceNr = instance;
    InstanceInfo.DesktopLeft = left;
    InstanceInfo.DesktopRight = right;
    InstanceInfo.DesktopTop = top;
    InstanceInfo.DesktopBottom = bottom;
}

// Used by the rows, loads and saves of the window layout throughout this file.
constexpr uint8_t kLayout = CFG_WINDOW_LAYOUT;

// Appends the six placement rows in a fixed order: left, top, width, height, visible, form style.
// CircuitFormTable and MonitorsTable afterwards reach single rows by their index, so inserting or
// moving a row here would make them change the fallback of the wrong key.
void AddPositionRows(SectionTable* t, const char* section, T_WindowPosition* pos)
{
    // A missing position value is "not set", which the window keeps as it is.
    t->rows.push_back({section, "Left", &pos->Left, Integer(), Constant(-9999), kLayout});
    t->rows.push_back({section, "Top", &pos->Top, Integer(), Constant(-9999), kLayout});
    t->rows.push_back({section, "Width", &pos->Width, Integer(), Constant(-9999), kLayout});
    t->rows.push_back({section, "Height", &pos->Height, Integer(), Constant(-9999), kLayout});
    t->rows.push_back({section, "Visible", &pos->Visible, Integer(), Constant(-9999), kLayout});
    t->rows.push_back({section, "FormStyle", &pos->FormStyle, Integer(), Constant(-9999), kLayout});
}

// Gives a table that starts with the six placement rows. Windows without further settings use it
// as it is; the others append their own rows, which therefore begin at index 6.
SectionTable PositionTable(const char* section, T_WindowPosition* pos)
{
    SectionTable t;
    AddPositionRows(&t, section, pos);
    return t;
}

// The eight rows added here continue the placement keys in the order the saver uses;
// SectionsAreWrittenInLayoutOrder spells out the resulting 14 keys by hand.
SectionTable MainWindowTable()
{
    SectionTable t = PositionTable("MAIN_WINDOW", &UConfig.MainWindow);
    const char* s = "MAIN_WINDOW";
    t.rows.push_back(
        {s, "ShowWindowsInTaskBar", &UConfig.ShowWindowsInTaskBar, Integer(), Current(), kLayout});
    t.rows.push_back(
        {s, "MinimizeToSystemTray", &UConfig.MinimizeToSystemTray, Integer(), Current(), kLayout});
    t.rows.push_back({s, "BottomCtrls", &UConfig.BottomCtrls, Integer(), Constant(0.0), kLayout});
    t.rows.push_back({s, "LeftCtrls", &UConfig.LeftCtrls, Integer(), Constant(1), kLayout});
    t.rows.push_back(
        {s, "LeftCtrlWidth", &UConfig.LeftCtrlWidth, Integer(), Constant(-1), kLayout});
    t.rows.push_back(
        {s, "LeftCtrlVSplit", &UConfig.LeftCtrlVSplit, Integer(), Constant(-1), kLayout});
    t.rows.push_back(
        {s, "HideBorderAndMenus", &UConfig.HideBorderAndMenus, Integer(), Constant(0.0), kLayout});
    t.rows.push_back({s, "ContrastSliderUsage", &UConfig.ContrastSliderUsage, Integer(),
                      Constant(0.0), kLayout});
    return t;
}
// The functions that build these tables run before main, and each macro has to follow the table it
// names, since objects in one file are initialised from top to bottom.
const SectionTable kMainWindow = MainWindowTable();
SECTION_HARNESS_TABLE(MainWindow, kMainWindow);

// The fallback place of the circuit window depends on the instance number: instance 2 gets 184,
// 116 instead of 200, 100. The table holds one fixed pair, so the number is set to 0 for it.
void SetInstanceZero()
{
    InstanceInfo.InstanceNr = 0;
}

// Starts from the common placement rows and then replaces the fallbacks of the first two, left and
// top. The other four keep -9999 for "not set".
SectionTable CircuitFormTable()
{
    SectionTable t = PositionTable("CircuitForm", &UConfig.CircuitForm);
    t.reset = SetInstanceZero;
    // Where the file has no place, the first instance's circuit window opens at 200, 100.
    t.rows[0].readDefault = Constant(200);
    t.rows[1].readDefault = Constant(100);
    return t;
}
const SectionTable kCircuitForm = CircuitFormTable();
SECTION_HARNESS_TABLE(CircuitForm, kCircuitForm);

// Without their keys the slider range becomes 0 to 5512, whatever the record held before.
SectionTable GeneratorFormTable()
{
    SectionTable t = PositionTable("GeneratorForm", &UConfig.GeneratorForm);
    t.rows.push_back(
        {"GeneratorForm", "FSliderMin", &UConfig.FSliderMin, Integer(), Constant(0.0), kLayout});
    t.rows.push_back(
        {"GeneratorForm", "FSliderMax", &UConfig.FSliderMax, Integer(), Constant(5512), kLayout});
    return t;
}
const SectionTable kGeneratorForm = GeneratorFormTable();
SECTION_HARNESS_TABLE(GeneratorForm, kGeneratorForm);

// The four graph limits are floating-point rows, so fractions survive;
// FilterGraphLimitsKeepTheirFractions checks this with 2500.5 and 12.25. The selection, scale and
// split settings are integers.
SectionTable FilterControlFormTable()
{
    const char* s = "FilterControlForm";
    SectionTable t = PositionTable(s, &UConfig.FilterControlForm);
    t.rows.push_back({s, "FFP_VSplit", &UConfig.FFP_VSplit, Integer(), Constant(-1), kLayout});
    t.rows.push_back({s, "FftEditSel", &UConfig.FftEditSel, Integer(), Constant(0.0), kLayout});
    t.rows.push_back({s, "FftLogScale", &UConfig.FftLogScale, Integer(), Constant(1), kLayout});
    t.rows.push_back(
        {s, "FftGraphFmin", &UConfig.FftGraphFmin, Double12(), Constant(0.0), kLayout});
    t.rows.push_back(
        {s, "FftGraphFmax", &UConfig.FftGraphFmax, Double12(), Constant(3000), kLayout});
    t.rows.push_back(
        {s, "FftGraphAmplMin", &UConfig.FftGraphAmplMin, Double12(), Constant(-100), kLayout});
    t.rows.push_back(
        {s, "FftGraphAmplMax", &UConfig.FftGraphAmplMax, Double12(), Constant(0.0), kLayout});
    return t;
}
const SectionTable kFilterControlForm = FilterControlFormTable();
SECTION_HARNESS_TABLE(FilterControlForm, kFilterControlForm);

// One table covers the terminal windows, since their sections have the same keys and differ in
// name and record alone.
SectionTable TerminalFormsTable()
{
    // Indexed by the window number below, so it needs one name for each of the
    // CFG_NUM_TERMINAL_WINDOWS windows. The first name has no digit, so the names cannot simply be
    // built from the index.
    static const char* const sections[] = {"TerminalForm", "TerminalForm2", "TerminalForm3",
                                           "TerminalForm4"};
    SectionTable t;
    for (int i = 0; i < CFG_NUM_TERMINAL_WINDOWS; ++i) {
        const char* s = sections[i];
        T_TerminalWindowConfig& w = UConfig.TerminalForm[i];
        AddPositionRows(&t, s, &w.Position);
        t.rows.push_back({s, "TuWidth", &w.TuWidth, Integer(), Constant(-1), kLayout});
        t.rows.push_back({s, "TuHeight", &w.TuHeight, Integer(), Constant(-1), kLayout});
        t.rows.push_back({s, "TxHeight", &w.TxHeight, Integer(), Constant(-1), kLayout});
        t.rows.push_back({s, "AutoLineBreak", &w.AutoLineBreak, Integer(), Constant(0.0), kLayout});
        // The two file names have fallbacks of their own, test.txt for this key and rcvd.txt for
        // the next, so a mix-up of the two fields would show.
        t.rows.push_back({s, "TxTextFilename", Text(w.TxTextFilename), String(1023),
                          Constant("test.txt"), kLayout});
        t.rows.push_back({s, "RxTextFilename", Text(w.RxTextFilename), String(1023),
                          Constant("rcvd.txt"), kLayout});
    }
    return t;
}
const SectionTable kTerminalForms = TerminalFormsTable();
SECTION_HARNESS_TABLE(TerminalForms, kTerminalForms);

// This window stores nothing beyond its placement, so the common rows are the whole table.
const SectionTable kConfigWindow = PositionTable("CONFIG_WINDOW", &UConfig.ConfigWindow);
SECTION_HARNESS_TABLE(ConfigWindow, kConfigWindow);

// The key ActivePage also occurs in [DebugForm]; the section name is what keeps the two settings,
// and their two fields, apart.
SectionTable HttpServerWindowTable()
{
    SectionTable t = PositionTable("HTTP_SRV_WINDOW", &UConfig.HttpServerWindow);
    t.rows.push_back({"HTTP_SRV_WINDOW", "ActivePage", &UConfig.HttpServerWindowActivePage,
                      Integer(), Constant(0.0), kLayout});
    return t;
}
const SectionTable kHttpServerWindow = HttpServerWindowTable();
SECTION_HARNESS_TABLE(HttpServerWindow, kHttpServerWindow);

const SectionTable kPaletteEditorForm =
    PositionTable("PaletteEditorForm", &UConfig.PaletteEditorForm);
SECTION_HARNESS_TABLE(PaletteEditorForm, kPaletteEditorForm);

// Uses the same key name as the HTTP server window but a field of its own.
SectionTable DebugFormTable()
{
    SectionTable t = PositionTable("DebugForm", &UConfig.DebugForm);
    t.rows.push_back({"DebugForm", "ActivePage", &UConfig.DebugFormActivePage, Integer(),
                      Constant(0.0), kLayout});
    return t;
}
const SectionTable kDebugForm = DebugFormTable();
SECTION_HARNESS_TABLE(DebugForm, kDebugForm);

const SectionTable kPeriodicActionForm =
    PositionTable("PeriodicActionForm", &UConfig.PeriodicActionForm);
SECTION_HARNESS_TABLE(PeriodicActionForm, kPeriodicActionForm);

const SectionTable kDCF77Form = PositionTable("DCF77Form", &UConfig.DCF77Form);
SECTION_HARNESS_TABLE(DCF77Form, kDCF77Form);

// The controls count as visible when the key is missing, so the fallback is 1 and not 0 as for the
// active pages.
SectionTable SecondSpectrogramTable()
{
    SectionTable t = PositionTable("SecondSpectrogram", &UConfig.SecondSpectrogram);
    t.rows.push_back({"SecondSpectrogram", "ControlsVisible",
                      &UConfig.SecondSpectrogramControlsVisible, Integer(), Constant(1), kLayout});
    return t;
}
const SectionTable kSecondSpectrogram = SecondSpectrogramTable();
SECTION_HARNESS_TABLE(SecondSpectrogram, kSecondSpectrogram);

// The search text is a character array in the user record, which is why its row uses Text and
// String where the numbers use a field address and Integer.
SectionTable CommandFormTable()
{
    SectionTable t = PositionTable("CommandForm", &UConfig.CommandForm);
    t.rows.push_back(
        {"CommandForm", "VSplit1", &UConfig.VSplit1, Integer(), Constant(-1), kLayout});
    t.rows.push_back({"CommandForm", "EditorFindText", Text(UConfig.EditorFindText), String(255),
                      Constant(""), kLayout});
    return t;
}
const SectionTable kCommandForm = CommandFormTable();
SECTION_HARNESS_TABLE(CommandForm, kCommandForm);

// The colour rows need the other colours of their monitor to differ from the background.
void SetStandardMonitorColours()
{
    // Loading resets the four colours of a monitor together when its background equals the grid or
    // the curve. If the record held such a pair, a row that changes one colour would be answered
    // with the standard set instead of its own value.
    for (int m = 0; m < 2; ++m) {
        UConfig.MonitorScopes.BackgndColor[m] = CFG_MONITOR_BACKGROUND_COLOR;
        UConfig.MonitorScopes.GridColor[m] = CFG_MONITOR_GRID_COLOR;
        UConfig.MonitorScopes.CurveColor[m] = CFG_MONITOR_CURVE_COLOR;
        UConfig.MonitorScopes.ClippedCurveColor[m] = CFG_MONITOR_CLIPPED_CURVE_COLOR;
    }
}

// Covers both monitors, which keep their settings in arrays with index 0 for input and 1 for
// output. The reset function is needed because the colour keys of a section affect one another on
// loading.
SectionTable MonitorsTable()
{
    using section_harness::Colour;
    SectionTable t;
    t.reset = SetStandardMonitorColours;
    static const char* const sections[] = {"InputMonitor", "OutputMonitor"};
    T_MonitorScopesConfig& m = UConfig.MonitorScopes;
    for (int i = 0; i < 2; ++i) {
        const char* s = sections[i];
        // The two index expressions below count back from the end of the table, so they must
        // follow this call directly, before more rows are appended.
        AddPositionRows(&t, s, &m.Position[i]);
        // Without a place the input monitor opens at 40, the output monitor at 180, hidden.
        t.rows[t.rows.size() - 5].readDefault = Constant(i == 0 ? 40 : 180);
        // The sixth placement row is the last one here, so size - 2 is Visible and size - 5 is
        // Top. For the input monitor with 6 rows these are 4 and 1; for the output monitor, after
        // 14 earlier rows and its own 6, they are 18 and 15.
        t.rows[t.rows.size() - 2].readDefault = Constant(0.0);
        t.rows.push_back({s, "YMagnify", &m.YMagnify[i], Double12(), Constant(1), kLayout});
        t.rows.push_back({s, "XMagnify", &m.XMagnify[i], Double12(), Constant(1), kLayout});
        t.rows.push_back({s, "Trigger", &m.Trigger[i], Integer(), Constant(1), kLayout});
        t.rows.push_back({s, "Options", &m.Options[i], Integer(), Constant(0.0), kLayout});
        // These four fallbacks are the standard colours that the reset also gives, as the expected
        // values 0, 8421504, 65280 and 255 in the colour test show.
        t.rows.push_back({s, "BackgndColor", &m.BackgndColor[i], Colour(), Constant(0.0), kLayout});
        t.rows.push_back({s, "GridColor", &m.GridColor[i], Colour(), Constant(8421504), kLayout});
        t.rows.push_back({s, "CurveColor", &m.CurveColor[i], Colour(), Constant(65280), kLayout});
        t.rows.push_back(
            {s, "ClippedCurveColor", &m.ClippedCurveColor[i], Colour(), Constant(255), kLayout});
    }
    return t;
}
const SectionTable kMonitors = MonitorsTable();
SECTION_HARNESS_TABLE(Monitors, kMonitors);

// The list name is kept in AudioPlayList, not in the user record. The section's other key,
// AnalysedFileName, has no row because it has no field of its own: it is taken from the current
// list entry on saving and selects or adds an entry on loading.
SectionTable PlaylistTable()
{
    SectionTable t = PositionTable("Playlist", &UConfig.Playlist);
    // A list file that does not exist leaves the list as it is, its name taken.
    t.rows.push_back({"Playlist", "PlaylistName", Text(AudioPlayList.PlaylistName), String(255),
                      Current(), kLayout});
    return t;
}
const SectionTable kPlaylist = PlaylistTable();
SECTION_HARNESS_TABLE(Playlist, kPlaylist);

// ---- rules beyond one key per field ----

class WindowLayout : public testing::Test {
  protected:
    // Resets four pieces of global state. The playlist and the command-line count are separate
    // from the user record, so clearing that record is not enough; a count left above 0 would keep
    // the next test from loading its playlist.
    void SetUp() override
    {
        CFG_ClearUserConfig();
        SetInstanceAndDesktop(0, 0, 1279, 0, 767);
        AudioPlayList = T_PLAYLIST{};
        CmdLineAudioFileCount = 0;
    }
    // The starting state is also the state to leave behind for the tests that follow.
    void TearDown() override { SetUp(); }

    // Loads with the layout flag alone, so the sections in the text are read as window layout.
    void Load(const std::string& text)
    {
        test_support::WriteFile(path_, text);
        CFG_LoadConfig(path_.c_str(), kLayout);
    }

    // Has to be declared before path_, which is initialised from it.
    TempDir dir_;
    std::string path_ = dir_.file("SETTINGS.INI");
};

TEST_F(WindowLayout, FreshStartPlacesWindowsByInstance)
{
    // An empty file is the case of a first start: no section is there, and the fallbacks alone
    // decide.
    Load("");
    EXPECT_EQ(UConfig.CircuitForm.Left, 200);
    EXPECT_EQ(UConfig.CircuitForm.Top, 100);
    EXPECT_EQ(UConfig.MonitorScopes.Position[0].Top, 40);
    EXPECT_EQ(UConfig.MonitorScopes.Position[1].Top, 180);
    EXPECT_EQ(UConfig.MonitorScopes.Position[0].Visible, 0);
    EXPECT_EQ(UConfig.MonitorScopes.Position[1].Visible, 0);
    // Of the monitor's placement, just the top and the visibility have special fallbacks; the left
    // edge stays "not set".
    EXPECT_EQ(UConfig.MonitorScopes.Position[0].Left, -9999);

    // Each further instance is moved so that the windows do not cover one another: 200 - 2 * 8 =
    // 184 and 100 + 2 * 8 = 116. The section exists this time, which shows that the place is
    // completed key by key.
    InstanceInfo.InstanceNr = 2;
    Load("[CircuitForm]\nWidth=300\n");
    EXPECT_EQ(UConfig.CircuitForm.Left, 184);
    EXPECT_EQ(UConfig.CircuitForm.Top, 116);
    EXPECT_EQ(UConfig.CircuitForm.Width, 300);
}

TEST_F(WindowLayout, MonitorColoursThatHideTheCurveAreReset)
{
    struct Case {
        const char* colours;
        int32_t background, grid, curve, clipped;
    };
    // In the first case the curve equals the background, in the second the grid does; both bring
    // back the four standard colours, even those that were usable. In the third case only the
    // clipped curve equals the background, and the colours stay as they are in the file.
    const Case cases[] = {
        {"BackgndColor=65280\nCurveColor=65280\nGridColor=1\nClippedCurveColor=2\n", 0, 8421504,
         65280, 255},
        {"BackgndColor=7\nGridColor=7\nCurveColor=3\nClippedCurveColor=2\n", 0, 8421504, 65280,
         255},
        {"BackgndColor=16777215\nGridColor=1\nCurveColor=3\nClippedCurveColor=16777215\n", 16777215,
         1, 3, 16777215},
    };
    for (const Case& c : cases) {
        // The cases are written for the output monitor alone, so the checks use index 1.
        Load(std::string("[OutputMonitor]\n") + c.colours);
        const T_MonitorScopesConfig& m = UConfig.MonitorScopes;
        EXPECT_EQ(m.BackgndColor[1], c.background) << c.colours;
        EXPECT_EQ(m.GridColor[1], c.grid) << c.colours;
        EXPECT_EQ(m.CurveColor[1], c.curve) << c.colours;
        EXPECT_EQ(m.ClippedCurveColor[1], c.clipped) << c.colours;
        // The input monitor's section is missing: its standard colours.
        EXPECT_EQ(m.CurveColor[0], 65280);
    }
}

TEST_F(WindowLayout, FilterGraphLimitsKeepTheirFractions)
{
    // Three situations in one file: two limits with fractions, an unreadable one that falls back
    // to -100, and the upper amplitude, which is missing and becomes 0.
    Load("[FilterControlForm]\nFftGraphFmax=2500.5\nFftGraphFmin=12.25\nFftGraphAmplMin=bad\n");
    EXPECT_EQ(UConfig.FftGraphFmax, 2500.5);
    EXPECT_EQ(UConfig.FftGraphFmin, 12.25);
    EXPECT_EQ(UConfig.FftGraphAmplMin, -100.0);
    EXPECT_EQ(UConfig.FftGraphAmplMax, 0.0);
}

TEST_F(WindowLayout, PlaylistIsLoadedAndTheAnalysedFileSelected)
{
    const std::string list = dir_.file("session.m3u");
    // The comment line must not become an entry, and the line ends must not become part of the
    // names; the count of 2 and the match on two.ogg depend on this.
    test_support::WriteFile(list,
                            "# Audio playlist, one file or URL per line\r\none.wav\r\ntwo.ogg\r\n");
    const std::string section = "[Playlist]\nPlaylistName=" + list + "\n";

    // The file analysed last is already the second entry of the list, so it is selected at index 1
    // and the count remains 2.
    Load(section + "AnalysedFileName=two.ogg\n");
    EXPECT_STREQ(AudioPlayList.PlaylistName, list.c_str());
    ASSERT_EQ(AudioPlayList.Count, 2);
    EXPECT_EQ(AudioPlayList.CurrentIndex, 1);  // selected, not added twice

    // This name is not in the list, so it is appended after the two entries from the file, at
    // index 2.
    Load(section + "AnalysedFileName=three.wav\n");
    ASSERT_EQ(AudioPlayList.Count, 3);
    EXPECT_STREQ(AudioPlayList.Entries[2].Name, "three.wav");

    // Files named on the command line win over the saved list and the file analysed last.
    PLAYLIST_Clear(&AudioPlayList);
    PLAYLIST_Add(&AudioPlayList, "from_command_line.wav", 0, 1);
    // Adding the entry is not enough: this count tells the loader that the list came from the
    // command line. Without it, the saved list would be loaded as above.
    CmdLineAudioFileCount = 1;
    Load(section + "AnalysedFileName=three.wav\n");
    ASSERT_EQ(AudioPlayList.Count, 1);
    EXPECT_STREQ(AudioPlayList.Entries[0].Name, "from_command_line.wav");
    // The list's name is still taken from the settings even though its contents are not.
    EXPECT_STREQ(AudioPlayList.PlaylistName, list.c_str());
}

// The saver writes the name of the entry at CurrentIndex, so the selection has to be put in place
// before saving.
TEST_F(WindowLayout, SaverWritesThePlaylistsCurrentEntry)
{
    PLAYLIST_Add(&AudioPlayList, "a.wav", 0, 1);
    PLAYLIST_Add(&AudioPlayList, "b.wav", 0, 1);
    std::strcpy(AudioPlayList.PlaylistName, "list.m3u");
    AudioPlayList.CurrentIndex = 1;
    ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), kLayout));
    CIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path_));
    EXPECT_EQ(ini.ReadString("Playlist", "PlaylistName", ""), "list.m3u");
    EXPECT_EQ(ini.ReadString("Playlist", "AnalysedFileName", ""), "b.wav");
    // An index beyond the two entries must not be used to read the array; the saver falls back to
    // the first entry, a.wav.
    AudioPlayList.CurrentIndex = 1000;
    ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), kLayout));
    ASSERT_TRUE(ini.LoadFromFile(path_));
    EXPECT_EQ(ini.ReadString("Playlist", "AnalysedFileName", ""), "a.wav");
}

// Runs on a new file, where the order of the sections is the saver's own. The comparison covers
// the full list, so a new window section has to be entered here at the place where it is written.
TEST_F(WindowLayout, SectionsAreWrittenInLayoutOrder)
{
    ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), kLayout));
    CIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path_));
    const std::vector<std::string> expected = {
        "MAIN_WINDOW",        "CircuitForm",     "GeneratorForm",     "FilterControlForm",
        "TerminalForm",       "TerminalForm2",   "TerminalForm3",     "TerminalForm4",
        "CONFIG_WINDOW",      "HTTP_SRV_WINDOW", "PaletteEditorForm", "DebugForm",
        "PeriodicActionForm", "DCF77Form",       "SecondSpectrogram", "CommandForm",
        "InputMonitor",       "OutputMonitor",   "Playlist"};
    EXPECT_EQ(ini.ReadSections(), expected);
    const std::vector<std::string> mainKeys = {"Left",
                                               "Top",
                                               "Width",
                                               "Height",
                                               "Visible",
                                               "FormStyle",
                                               "ShowWindowsInTaskBar",
                                               "MinimizeToSystemTray",
                                               "BottomCtrls",
                                               "LeftCtrls",
                                               "LeftCtrlWidth",
                                               "LeftCtrlVSplit",
                                               "HideBorderAndMenus",
                                               "ContrastSliderUsage"};
    EXPECT_EQ(ini.ReadSectionKeys("MAIN_WINDOW"), mainKeys);
}

// ---- window rectangles ----

TEST(WindowRect, CompletesAndLimitsToTheWorkArea)
{
    // These tests have no fixture, so they set the desktop themselves and put back the usual one
    // at the end.
    SetInstanceAndDesktop(0, 0, 1920, 0, 1080);
    struct Case {
        int32_t left, top, width, height;
        int instance;
        int32_t wantLeft, wantTop, wantWidth, wantHeight;
    };
    // Unset positions start at 100, 200 and move by 8 for each instance: instance 3 gives 100 + 24
    // = 124 and 200 - 24 = 176. At the far edges the limits are 1920 - 20 = 1900 and 1080 - 10 =
    // 1070. In the last case the missing size ends the work early, so even the position is left
    // alone.
    const Case cases[] = {
        {-9999, -9999, 5000, 300, 0, 100, 200, 1920, 300},  // too wide: the whole width
        {-9999, -9999, 400, 300, 3, 124, 176, 400, 300},    // per-instance places
        {-500, 50, 400, 300, 0, -379, 50, 400, 300},        // at least 20 pixels stay visible
        {1950, 5000, 400, 300, 0, 1900, 1070, 400, 300},    // right and bottom edges
        {10, -80, 5, 5, 0, 10, -29, 20, 20},                // at least 20 x 20; the caption stays
        {10, 10, -9999, -9999, 0, 10, 10, -9999, -9999},    // no size: nothing to do
    };
    for (const Case& c : cases) {
        InstanceInfo.InstanceNr = c.instance;
        // The function changes its arguments in place. Working on copies keeps the original values
        // for the failure messages.
        int32_t left = c.left, top = c.top, width = c.width, height = c.height;
        // Without a window to ask, an unset position has to come from the per-instance place.
        CFG_ClampWindowRect(&left, &top, &width, &height, nullptr);
        EXPECT_EQ(left, c.wantLeft) << c.left << "," << c.top << " " << c.width << "x" << c.height;
        EXPECT_EQ(top, c.wantTop) << c.left << "," << c.top << " " << c.width << "x" << c.height;
        EXPECT_EQ(width, c.wantWidth)
            << c.left << "," << c.top << " " << c.width << "x" << c.height;
        EXPECT_EQ(height, c.wantHeight)
            << c.left << "," << c.top << " " << c.width << "x" << c.height;
    }
    SetInstanceAndDesktop(0, 0, 1279, 0, 767);
}

TEST(WindowRect, MissingValuesComeFromTheWindow)
{
    SetInstanceAndDesktop(0, 0, 1279, 0, 767);
    // The members are left, top, width, height, visible and form style; the height of 10 is
    // deliberately below the minimum of 20.
    const T_WindowPosition window{300, 250, 640, 10, 1, 0};
    // Only the height is given, so it is the one value that must not be replaced by the window's.
    int32_t left = -9999, top = -9999, width = -9999, height = 400;
    CFG_ClampWindowRect(&left, &top, &width, &height, &window);
    EXPECT_EQ(left, 300);
    EXPECT_EQ(top, 250);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 400);
    // The other three values are set by now, so this call fills in the height alone. The minimum
    // is applied after the filling in: the window's 10 becomes 20.
    height = -9999;
    CFG_ClampWindowRect(&left, &top, &width, &height, &window);
    EXPECT_EQ(height, 20);  // the window's own height is below the minimum
}

TEST(WindowRect, PointsStayOnTheWorkArea)
{
    // The work area does not start at 0 here, so a limit that ignored its left and top edges would
    // leave the first point at 0, 0.
    SetInstanceAndDesktop(0, 100, 1379, 50, 817);
    int32_t x = 0, y = 0;
    CFG_ClampPointToScreen(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    x = 5000;
    y = 5000;
    CFG_ClampPointToScreen(&x, &y);
    // The point stays 24 short of the right edge, 1379 - 24 = 1355, and below 12 short of the
    // bottom edge, 817 - 12 = 805.
    EXPECT_EQ(x, 1355);
    EXPECT_EQ(y, 805);
    SetInstanceAndDesktop(0, 0, 1279, 0, 767);
}

TEST(StereoNode, PairsOnlyNeighbouringNodes)
{
    // If the second node is the first plus 1, the result is the first node plus 256: 4 and 5 give
    // 260, 1 and 2 give 257. Otherwise the first node is returned alone, also for a pair in
    // descending order such as 2 and 1.
    EXPECT_EQ(CFG_CombineStereoNode(4, 5), 260);
    EXPECT_EQ(CFG_CombineStereoNode(4, 6), 4);
    EXPECT_EQ(CFG_CombineStereoNode(1, 2), 257);
    EXPECT_EQ(CFG_CombineStereoNode(2, 1), 2);
}

// ---- URL history ----

class UrlHistory : public testing::Test {
  protected:
    void SetUp() override { CFG_ClearUserConfig(); }
    void TearDown() override { CFG_ClearUserConfig(); }

    // Copies the character arrays into strings so that they are compared by content. Unused slots
    // are included as empty strings, so an index here equals the slot number in the record.
    static std::vector<std::string> History()
    {
        std::vector<std::string> h;
        for (const auto& entry : UConfig.URLHistory) h.emplace_back(entry);
        return h;
    }
};

TEST_F(UrlHistory, FillsInOrderAndDropsTheOldestWhenFull)
{
    // The history has ten slots, so this loop fills it exactly, with the number in each URL equal
    // to its slot.
    for (int i = 0; i < 10; ++i) CFG_AddToURLHistory(("http://host/" + std::to_string(i)).c_str());
    EXPECT_EQ(History().front(), "http://host/0");
    EXPECT_EQ(History().back(), "http://host/9");
    CFG_AddToURLHistory("http://host/5");  // already there: nothing changes
    EXPECT_EQ(History()[5], "http://host/5");
    EXPECT_EQ(History().back(), "http://host/9");
    CFG_AddToURLHistory("http://host/10");
    EXPECT_EQ(History().front(), "http://host/1");
    EXPECT_EQ(History()[8], "http://host/9");
    EXPECT_EQ(History().back(), "http://host/10");
}

TEST_F(UrlHistory, ComparesCaseSensitivelyAndInTheKeptLength)
{
    CFG_AddToURLHistory("http://Host/a");
    // Differs from the first URL in one capital letter, and still gets a slot of its own.
    CFG_AddToURLHistory("http://host/a");
    EXPECT_EQ(History()[1], "http://host/a");
    // With its 12 leading characters this URL is 312 long, but an entry keeps 255. The second call
    // must compare that shortened form; comparing the full text would find no match and fill slot
    // 3 as well.
    const std::string longUrl = "http://host/" + std::string(300, 'x');
    CFG_AddToURLHistory(longUrl.c_str());
    CFG_AddToURLHistory(longUrl.c_str());
    EXPECT_EQ(History()[2], longUrl.substr(0, 255));
    EXPECT_EQ(History()[3], "");
}

TEST_F(UrlHistory, DefaultsAddNineDistinctExamplesOnce)
{
    // One entry of the user's own leaves exactly nine free slots for the examples. If the second
    // call added them again, this oldest entry would be pushed out of slot 0.
    CFG_AddToURLHistory("http://mine/");
    CFG_AddDefaultURLsToHistory();
    CFG_AddDefaultURLsToHistory();
    const std::vector<std::string> h = History();
    EXPECT_EQ(h[0], "http://mine/");
    for (int i = 1; i < 10; ++i) {
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix, and an empty slot fails it.
        EXPECT_EQ(h[i].rfind("http://", 0), 0u) << h[i];
        for (int j = 1; j < i; ++j) EXPECT_NE(h[i], h[j]);
    }
}

// ---- user menu table ----

TEST(UserMenu, FindsTheEntryOfTheCurrentSettings)
{
    CFG_ClearUserConfig();
    // The menu table is a global separate from the user record, so it is cleared on its own, here
    // and again at the end.
    std::memset(UserMenuTable, 0, sizeof UserMenuTable);
    std::strcpy(UConfig.MenuText, "QRSS 3");
    EXPECT_EQ(CFG_FindUserMenuEntry(), -1);
    std::strcpy(UserMenuTable[2].MenuText, "\xC3\x84qrss 3");  // begins above code 127
    std::strcpy(UserMenuTable[4].MenuText, "qrss 3");
    std::strcpy(UserMenuTable[7].MenuText, "QRSS 3");
    // Entries 4 and 7 both match, since upper and lower case count as equal; the search returns
    // the first of them.
    EXPECT_EQ(CFG_FindUserMenuEntry(), 4);
    // Entry 2 has the same text apart from the case of its plain letters, yet it is not found,
    // because it begins above code 127.
    std::strcpy(UConfig.MenuText, "\xC3\x84QRSS 3");
    EXPECT_EQ(CFG_FindUserMenuEntry(), -1);
    UConfig.MenuText[0] = '\0';
    EXPECT_EQ(CFG_FindUserMenuEntry(), -1);  // empty entries never match
    std::memset(UserMenuTable, 0, sizeof UserMenuTable);
    CFG_ClearUserConfig();
}

// ---- guard words ----

std::vector<std::string> DrainErrorHistory()
{
    std::vector<std::string> texts;
    T_ErrorHistoryEntry e;
    while (DEBUG_ReadErrorHistory(&e)) texts.emplace_back(e.sz511Text);
    return texts;
}

// Reads the guards by their position in the record and not by member name, so a member added
// before the first guard or moved behind the last one makes the test fail.
TEST(GuardWords, StandFirstAndLastButOne)
{
    CFG_ClearUserConfig();
    int32_t words[2];
    // Copying the bytes reads the record as plain integers without breaking the language's
    // aliasing rules.
    std::memcpy(&words[0], &UConfig, sizeof(int32_t));
    std::memcpy(&words[1],
                reinterpret_cast<const char*>(&UConfig) + sizeof UConfig - 2 * sizeof(int32_t),
                sizeof(int32_t));
    EXPECT_EQ(words[0], 1234);
    EXPECT_EQ(words[1], 4321);
}

TEST(GuardWords, CheckIntegrityReportsAnOverwrittenGuard)
{
    CFG_ClearUserConfig();
    // Other tests in the same program may have left messages, which would spoil the counts below.
    DrainErrorHistory();
    // With both guards intact the check returns 1 and adds nothing to the history.
    EXPECT_EQ(CheckIntegrity('c', 120), 1);
    EXPECT_TRUE(DrainErrorHistory().empty());

    // A runaway write over the end of the display records reaches the last guard.
    UConfig.GuardLast = 0;
    EXPECT_EQ(CheckIntegrity('c', 345), 0);
    std::vector<std::string> entries = DrainErrorHistory();
    // Has to stop the test on failure, because the next line reads the first entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].find("PANIC: Integrity check failed, module 'c', line 345 !"),
              std::string::npos)
        << entries[0];

    // Restores the last guard, so that the next failure can come from the first guard alone.
    CFG_ClearUserConfig();
    UConfig.GuardFirst = 1;
    EXPECT_EQ(CheckIntegrity('m', 7), 0);
    entries = DrainErrorHistory();
    // One damaged guard gives one message, with the module letter and line number passed by the
    // caller.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].find("module 'm', line 7 !"), std::string::npos);
    CFG_ClearUserConfig();
}

}  // namespace

}  // namespace user_layout_test
