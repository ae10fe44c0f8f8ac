// The "plot" and "wv" script objects through the real interpreter, in command and function
// use and from a remote caller, with the files they write in a temporary data folder.
#include "instruments/watch_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "config/user_config.h"
#include "config/watch_settings.h"
#include "instruments/graph_renderer.h"
#include "instruments/plotter_display.h"
#include "instruments/watch_list.h"
#include "platform/instance_info.h"
#include "script/interpreter.h"
#include "support/gui_application.h"
#include "support/test_support.h"
#include "support/script_call.h"

namespace watch_script_test {

namespace {

// Stands in for the window's geometry. The hook reads and writes it by index; the tests rely on 0
// for the left edge and 2 for the width.
int32_t g_window[4] = {10, 20, 300, 200};

// Gives the script handlers an open window, one channel named Noise and five stored rows, without
// creating a real form. It sets globals, so only one should exist at a time.
struct ScriptFixture {
    ScriptFixture() : bitmap(120, 80)
    {
        saved = APP_DataFilesDirectory();
        // Relative names in the script lines are resolved against this directory, so the files
        // they write land in the temporary folder.
        APP_SetDataFilesDirectory(dir.path());
        CLI_Init();
        WATCH_RegisterScriptHandlers();
        CFG_SetWatchDefaults();
        T_WatchWindowConfig& w = UConfig.Watch;
        std::strcpy(w.List[0].Title, "Noise");
        std::strcpy(w.List[1].Title, "A_B");
        std::strcpy(w.PlotExportName, "pltexpt0.tmp");
        std::strcpy(w.PlotExportTimeFormat, "YYYY-MM-DD hh:mm:ss");
        w.ColumnSeparator = ',';
        UConfig.ScreenCapture.JpegQuality = 80;
        PLOT_InitDiagram(&WatchDiagram, nullptr, 8);
        WatchDiagram.iChannelCount = 1;
        std::strcpy(WatchDiagram.szChannelNames[0], "Noise");
        // Both ends count: columns 0, 1 and 2 are visible, which limits a visible-only export to
        // three rows.
        WatchDiagram.iCurveLeft = 0;
        WatchDiagram.iCurveRight = 2;  // three columns visible
        WatchCurrentValues[0] = 12.5;
        PLOT_InitBuffer(&WatchPlotBuffer);
        WatchPlotBuffer.Header.dwChannels = 1;
        PLOT_AllocRamBuffer(&WatchPlotBuffer, 100);
        for (int i = 0; i < 5; ++i) {
            T_PlotSample s{};
            s.dblTime = 1700000000.0 + i;
            // The three values grow at different rates, so a number in an export shows which kind
            // was written: the row with i = 4 gives 4.0 as minimum and 40.0 as average.
            s.Channels[0] = {1, 0, 1.0 * i, 2.0 * i, 10.0 * i};
            PLOT_AppendSample(&WatchPlotBuffer, &s);
        }
        WatchWindowClosed = false;
        WatchPlotBitmap = &bitmap;
        WatchExportSettingsChanged = false;
        WATCH_WindowHooks = {};
        // Reading and writing share one hook, which returns the value as it stands after a write.
        WATCH_WindowHooks.WindowDimension = [](int32_t which, bool set, int32_t value) {
            if (set) g_window[which] = value;
            return g_window[which];
        };
    }
    // The members are destroyed after this body, so the plot file is closed and the old data
    // folder restored before the temporary folder goes.
    ~ScriptFixture()
    {
        WATCH_ClosePlotFile();
        // The global points at the fixture's own bitmap and must not outlive it.
        WatchPlotBitmap = nullptr;
        WatchWindowClosed = true;
        WATCH_WindowHooks = {};
        APP_SetDataFilesDirectory(saved);
    }
    test_support::TempDir dir;
    std::string saved;
    TBitmap bitmap;
};

using Outcome = test_support::ScriptOutcome;

// The flag chooses between use as a function, whose value lands in the outcome, and use as a
// command. The kind tells the interpreter who is calling.
Outcome Call(const std::string& line, bool function, int kind)
{
    return test_support::CallScript(line, function, kind);
}

constexpr int kLocal = CLI_KIND_COMMAND_WINDOW;
constexpr int kRemote = CLI_KIND_REMOTE;

// The cases share one fixture and run in order, so later ones build on earlier ones: the remote
// attempts are checked against the 1 and the 42 that local lines have set. Insert or move a case
// with that in mind.
TEST(WatchScript, PlotAndWvFromScripts)
{
    // A null check means that only the error code is compared.
    struct Case {
        const char* line;
        bool function;
        int kind;
        int error;
        std::function<void(const ScriptFixture&, const Outcome&)> check;
    };
    const Case cases[] = {
        {"plot.export_active", true, kLocal, 0, [](auto&, auto& o) { EXPECT_EQ(o.number, 0.0); }},
        {"plot.export_active=1", false, kLocal, 0,
         [](auto&, auto&) {
             EXPECT_EQ(UConfig.Watch.PlotExportPeriodic, 1);
             EXPECT_TRUE(WatchExportSettingsChanged);
             // Cleared here so that the next case starts clean: assigning 7 counts as on, which is
             // already the state, so it must not signal a change.
             WatchExportSettingsChanged = false;
         }},
        {"plot.export_active=7", false, kLocal, 0, [](auto&, auto&) { EXPECT_FALSE(WatchExportSettingsChanged); }},
        {"plot.export_active", true, kLocal, 0, [](auto&, auto& o) { EXPECT_EQ(o.number, 1.0); }},
        {"plot.export_file", true, kLocal, 0, [](auto&, auto& o) { EXPECT_EQ(o.text, "pltexpt0.tmp"); }},
        {"plot.export_file=\"other.txt\"", false, kLocal, 0,
         [](auto&, auto&) {
             EXPECT_STREQ(UConfig.Watch.PlotExportName, "other.txt");
             EXPECT_TRUE(WatchExportSettingsChanged);
         }},
        {"plot.capture", false, kLocal, CLI_ERR_ARGUMENT_MISSING, nullptr},
        {"plot.capture(\"shot.png\",150)", false, kLocal, 0,
         [](auto& f, auto&) { EXPECT_TRUE(std::filesystem::exists(f.dir.file("shot.png"))); }},
        {"plot.capture(\"shot.png\" 3", false, kLocal, CLI_ERR_SYNTAX, nullptr},
        {"plot.export(\"all.csv\")", false, kLocal, 0,
         [](auto& f, auto&) {
             const auto lines = test_support::SplitLines(test_support::ReadFile(f.dir.file("all.csv")));
             // A title line and all five rows. Without flags the export writes averages, 10 * i,
             // which gives 0.0 in the first row and 40.0 in the last.
             ASSERT_EQ(lines.size(), 6u);
             EXPECT_EQ(lines[1], "2023-11-14 22:13:20,0.0\r");
             EXPECT_EQ(lines[5], "2023-11-14 22:13:24,40.0\r");
         }},
        // Flags 12: averages of the rows visible at the present end (three columns).
        {"plot.export(\"view.csv\",12,99)", true, kLocal, 0,
         [](auto& f, auto& o) {
             // In function use the export returns 0 when it succeeds.
             EXPECT_EQ(o.number, 0.0);
             const auto lines = test_support::SplitLines(test_support::ReadFile(f.dir.file("view.csv")));
             // Three of the five rows and the title. The position 99 lies past the stored rows and
             // ends up at the newest, so the rows are i = 2, 3 and 4.
             ASSERT_EQ(lines.size(), 4u);
             EXPECT_EQ(lines[1], "2023-11-14 22:13:22,20.0\r");
             EXPECT_EQ(lines[3], "2023-11-14 22:13:24,40.0\r");
         }},
        {"plot.export(\"min.csv\",1)", false, kLocal, 0,
         [](auto& f, auto&) {
             EXPECT_EQ(test_support::SplitLines(test_support::ReadFile(f.dir.file("min.csv")))[5],
                       "2023-11-14 22:13:24,4.0\r");
         }},
        {"plot.export(\"x.csv\"", false, kLocal, CLI_ERR_PARENTHESIS, nullptr},
        {"plot.export", false, kLocal, CLI_ERR_COMMAND_UNKNOWN, nullptr},
        {"plot.export(\"no/such/folder/x.csv\")", false, kLocal, CLI_ERR_FUNCTION_FAILED, nullptr},
        {"plot.window.width=50", false, kLocal, 0, [](auto&, auto&) { EXPECT_EQ(g_window[2], 300); }},
        {"plot.window.width=640", false, kLocal, 0, [](auto&, auto&) { EXPECT_EQ(g_window[2], 640); }},
        {"plot.window.left", true, kLocal, 0, [](auto&, auto& o) { EXPECT_EQ(o.number, 10.0); }},
        {"plot.window.depth", true, kLocal, CLI_ERR_COMMAND_UNKNOWN, nullptr},
        {"plot.Capture(\"a.png\")", false, kLocal, CLI_ERR_SYNTAX, nullptr},
        {"plot.nothing", false, kLocal, CLI_ERR_COMMAND_UNKNOWN, nullptr},
        {"wv.Noise", true, kLocal, 0, [](auto&, auto& o) { EXPECT_EQ(o.number, 12.5); }},
        {"wv.Noise=42", false, kLocal, 0, [](auto&, auto&) { EXPECT_EQ(WatchCurrentValues[0], 42.0); }},
        {"wv.Missing", true, kLocal, CLI_ERR_COMMAND_UNKNOWN, nullptr},
        {"wv.A_B", true, kLocal, CLI_ERR_COMMAND_UNKNOWN, nullptr},  // the word ends at "_"
        // Remote callers read, but change nothing.
        {"plot.export_active", true, kRemote, 0, nullptr},
        {"wv.Noise", true, kRemote, 0, nullptr},
        {"plot.export_active=0", false, kRemote, CLI_ERR_REMOTE_DENIED,
         [](auto&, auto&) { EXPECT_EQ(UConfig.Watch.PlotExportPeriodic, 1); }},
        {"plot.capture(\"r.png\")", true, kRemote, CLI_ERR_REMOTE_DENIED,
         [](auto& f, auto&) { EXPECT_FALSE(std::filesystem::exists(f.dir.file("r.png"))); }},
        {"plot.export(\"r.csv\")", true, kRemote, CLI_ERR_REMOTE_DENIED,
         [](auto& f, auto&) { EXPECT_FALSE(std::filesystem::exists(f.dir.file("r.csv"))); }},
        {"wv.Noise=1", false, kRemote, CLI_ERR_REMOTE_DENIED, [](auto&, auto&) { EXPECT_EQ(WatchCurrentValues[0], 42.0); }},
    };
    ScriptFixture f;
    for (const Case& c : cases) {
        const Outcome o = Call(c.line, c.function, c.kind);
        // The script line is printed with a failure, since the loop gives no other hint which case
        // it was.
        EXPECT_EQ(o.error, c.error) << c.line;
        if (c.check) c.check(f, o);
    }
}

// A closed window is no error for a script: the capture reports success but writes no file, and
// the width reads 0 instead of the value the hook would return.
TEST(WatchScript, CaptureOfAClosedWindowSavesNothing)
{
    ScriptFixture f;
    WatchWindowClosed = true;
    EXPECT_EQ(Call("plot.capture(\"closed.png\")", false, kLocal).error, 0);
    EXPECT_FALSE(std::filesystem::exists(f.dir.file("closed.png")));
    EXPECT_EQ(Call("plot.window.width", true, kLocal).number, 0.0);
}

}  // namespace

}  // namespace watch_script_test
