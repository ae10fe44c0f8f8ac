// The watch list and plotter with the real interpreter and an injected clock: rows every
// plot interval from 10-ms ticks, plain-mean averages, the clock set back, a wrapping ring,
// live and stored values by time, strings and blank expressions, the periodic export and the
// commands after each step, and hours of steps into a real plot file.
#include "instruments/watch_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "config/user_config.h"
#include "config/watch_settings.h"
#include "dsp/spectrum_feed.h"
#include "instruments/graph_renderer.h"
#include "platform/instance_info.h"
#include "script/interpreter.h"
#include "support/test_support.h"

namespace watch_list_test {

namespace {

// The main analyser publishes a line, as the analysis does after each waterfall line.
void PublishSpectrumLine()
{
    // The spectrum still belongs to this function after publishing, so it is deleted here.
    T_SPECTRUM* spectrum = NewSpectrum(SPECTRUM_TYPE_REAL, 1, 4);
    SPECFEED_Publish(0, &spectrum, 1);
    DeleteSpectrum(&spectrum);
}

// Runs one command line in a context of its own and returns the error code. Variables outlive the
// context, which is how a value set here reaches the watch expressions.
int RunLine(const std::string& text)
{
    T_CLI_Context* c = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, text.c_str());
    const int error = CLI_ExecuteLine(c);
    CLI_ReleaseContext(c);
    return error;
}

// Returns the value instead of the error code. The value starts at 0.0, so a test should expect
// some other number, as the command counter does with 3.
double Evaluate(const std::string& text)
{
    T_CLI_Context* c = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, text.c_str());
    double v = 0.0;
    CLI_EvalDouble(c, &v);
    CLI_ReleaseContext(c);
    return v;
}

// Fills entry c, counted from 0, with settings that suit the tests. The range limits are text
// because they are expressions, evaluated when the grid is applied.
void SetEntry(int c, const char* title, const char* expr)
{
    T_WatchListEntry& e = UConfig.Watch.List[c];
    std::snprintf(e.Title, sizeof e.Title, "%s", title);
    std::snprintf(e.Expr, sizeof e.Expr, "%s", expr);
    std::snprintf(e.Form, sizeof e.Form, "##0.###");
    std::snprintf(e.MinV, sizeof e.MinV, "0");
    std::snprintf(e.MaxV, sizeof e.MaxV, "100");
    e.PenColor = CFG_WATCH_DEFAULT_PEN_COLORS[c];
    e.ShowWhat = 7;
    e.PenDisplayStyle = 2;
    e.PenWidth = 1;
}

// Sets up three channels (a, a*2 and b) on an empty RAM ring with one row per second. The plotter
// keeps its state in globals, so the constructor puts back what an earlier test may have changed.
struct WatchFixture {
    explicit WatchFixture(int32_t rows = 100)
    {
        CLI_Init();
        CFG_SetWatchDefaults();
        SetEntry(0, "A", "a");
        SetEntry(1, "B", "a*2");
        SetEntry(2, "C", "b");
        T_WatchWindowConfig& w = UConfig.Watch;
        w.PlotMaxSamples = rows;
        w.PlotMaxChannels = 3;
        w.SecPerStep = 1.0;
        w.Running = 1;
        std::strcpy(w.SmallInterval, "30");
        std::strcpy(w.LargeInterval, "2*60");
        UConfig.Display[0].AmplBarShowChannelsFromWatchWindow = 0;
        PLOT_InitDiagram(&WatchDiagram, nullptr, 8);
        WatchFormState = T_WatchFormState{};
        WATCH_WindowHooks = {};
        // The accumulated sample, the current values and the last plot time would otherwise carry
        // over, and the first row of a test would average in numbers from the test before.
        std::memset(&WatchStagingSample, 0, sizeof WatchStagingSample);
        std::memset(WatchCurrentValues, 0, sizeof WatchCurrentValues);
        WatchLastPlotTime = 0.0;
        WATCH_Init();
        // Copies the entries into the grid that the evaluation reads. Grid rows are one ahead of
        // the entries: List[0] is Grid[1].
        WATCH_SettingsToState();
        // The channel count is set before the ring is allocated, so that the ring is made for
        // three channels.
        WatchPlotBuffer.Header.dwChannels = 3;
        PLOT_AllocRamBuffer(&WatchPlotBuffer, rows);
        // Both variables must exist before the first step, because an unknown name is an error and
        // leaves the channel without a new value.
        RunLine("a=0");
        RunLine("b=0");
    }
    ~WatchFixture()
    {
        WATCH_ClosePlotFile();
        // A hook may point at a test's local variable, so none is left installed when the test
        // ends.
        WATCH_WindowHooks = {};
    }
    // Ticks every 10 ms from `from` (in ticks of 1000 s + k / 100); before each, a = k.
    void Ticks(int from, int to, bool setA = true)
    {
        // The end is exclusive: Ticks(0, 301) makes its last step with k = 300. The time is
        // computed from k instead of adding 0.01 repeatedly, so whole seconds are exact and 300
        // gives 1003.0.
        for (int k = from; k < to; ++k) {
            if (setA) RunLine("a=" + std::to_string(k));
            WATCH_PlotterStep(1000.0 + k / 100.0);
        }
    }
    // Age 1 is the newest row. A failed read is reported with the age, and the row returned then
    // starts from zeros.
    T_PlotSample Row(int32_t age) const
    {
        T_PlotSample s{};
        EXPECT_TRUE(PLOT_ReadSample(&WatchPlotBuffer, PLOT_RowIndex(&WatchPlotBuffer, age), &s)) << age;
        return s;
    }
    uint32_t Rows() const { return WatchPlotBuffer.Header.dwValidRows; }
};

TEST(WatchPlotter, TenMillisecondTicksGiveARowEveryPlotInterval)
{
    WatchFixture f;
    f.Ticks(0, 301);
    ASSERT_EQ(f.Rows(), 4u);  // at 1000, 1001, 1002 and 1003 s
    EXPECT_EQ(f.Row(1).dblTime, 1003.0);
    EXPECT_EQ(f.Row(4).dblTime, 1000.0);
    EXPECT_EQ(WatchLastPlotTime, 1003.0);
    // Only the steps evaluate: each row holds the value at the previous row and its own.
    EXPECT_EQ(f.Row(1).Channels[0].dblAvg, (200 + 300) / 2.0);
    // Channel 1 is a*2, so the values 200 and 300 of a, at the previous row and at this one, give
    // a minimum of 400 and a maximum of 600.
    EXPECT_EQ(f.Row(1).Channels[1].dblMax, 600.0);
    EXPECT_EQ(f.Row(1).Channels[1].dblMin, 400.0);
    // The format ##0.### drops empty decimals, so the result reads 300 without a point.
    EXPECT_EQ(WatchFormState.Grid[1][WATCH_COL_RESULT], "300");
}

// With the list evaluated after every new spectrum, a row's average is the plain mean of the
// value carried from the previous row and every evaluation since.
TEST(WatchPlotter, AveragesArePlainMeansOfTheIntervalsEvaluations)
{
    WatchFixture f;
    UConfig.WatchListAndPlotter.Flags = CFG_WATCH_UPDATE_EVERY_FFT;
    f.Ticks(0, 1);  // the first row
    for (int k = 1; k <= 100; ++k) {
        RunLine("a=" + std::to_string(k));
        // Published before the step so that the same step sees it. At k = 100 the new line and the
        // due row fall together and count as one evaluation, which makes five values with the
        // carried 0: 250 / 5 = 50.
        if (k % 25 == 0) PublishSpectrumLine();  // four evaluations between the rows
        WATCH_PlotterStep(1000.0 + k / 100.0);
    }
    ASSERT_EQ(f.Rows(), 2u);
    const T_PlotSample row = f.Row(1);
    EXPECT_DOUBLE_EQ(row.Channels[0].dblAvg, (0 + 25 + 50 + 75 + 100) / 5.0);
    EXPECT_EQ(row.Channels[0].dblMin, 0.0);
    EXPECT_EQ(row.Channels[0].dblMax, 100.0);
    // The step has used up the last spectrum, so nothing is left to trigger another evaluation.
    EXPECT_FALSE(WATCH_NewSpectrumPending());
}

// Checks that the channels accumulate side by side, each with its own sum over the same six
// evaluations.
TEST(WatchPlotter, ThreeChannelsFourForcedEvaluationsBetweenRows)
{
    WatchFixture f;
    RunLine("a=10");
    RunLine("b=1");
    WATCH_PlotterStep(1000.0);
    const double values[] = {20, 30, 40, 50};
    for (int i = 0; i < 4; ++i) {
        RunLine("a=" + std::to_string(values[i]));
        RunLine("b=" + std::to_string(i + 2));
        // Set again before each of the four steps, at 1000.1 to 1000.4 s, so that they evaluate
        // although no row is due until 1001.
        WatchFormState.bForceEvaluation = true;
        WATCH_PlotterStep(1000.1 + 0.1 * i);
    }
    WATCH_PlotterStep(1001.0);  // evaluates once more with the values as they stand
    const T_PlotSample row = f.Row(1);
    // 50 is counted twice, once for the last forced evaluation and once for the row itself: 200 /
    // 6 for channel 0, twice that for channel 1 and 20 / 6 for channel 2.
    EXPECT_DOUBLE_EQ(row.Channels[0].dblAvg, (10 + 20 + 30 + 40 + 50 + 50) / 6.0);
    EXPECT_DOUBLE_EQ(row.Channels[1].dblAvg, 2 * (10 + 20 + 30 + 40 + 50 + 50) / 6.0);
    EXPECT_DOUBLE_EQ(row.Channels[2].dblAvg, (1 + 2 + 3 + 4 + 5 + 5) / 6.0);
}

// With the clock an hour back, waiting for the old time plus one interval would stop the plotter
// for more than an hour. It stores a row at once and counts on from the new time, so a step 10 ms
// later adds none.
TEST(WatchPlotter, ClockSetBackStepsAtOnce)
{
    WatchFixture f;
    f.Ticks(0, 51);
    ASSERT_EQ(f.Rows(), 1u);
    WATCH_PlotterStep(1000.51 - 3600.0);
    EXPECT_EQ(f.Rows(), 2u);
    EXPECT_EQ(WatchDiagram.dblLastPlotTime, 1000.51 - 3600.0);
    WATCH_PlotterStep(1000.52 - 3600.0);
    EXPECT_EQ(f.Rows(), 2u);
}

TEST(WatchPlotter, HundredRowRingWrapsAfterHundredFiftySteps)
{
    WatchFixture f(100);
    for (int k = 0; k < 150; ++k) WATCH_PlotterStep(2000.0 + k);
    EXPECT_EQ(f.Rows(), 100u);
    // The index names the next row to write: 150 steps in a ring of 100 leave it at 50, so the
    // newest row, from 2149 s, is at 49.
    EXPECT_EQ(WatchPlotBuffer.Header.dwWriteIndex, 50u);
    EXPECT_EQ(f.Row(1).dblTime, 2149.0);
}

// Stopping suspends the storing only; the evaluation goes on, so the current values stay fresh.
// The caption hook fires when the running state changes, not at each tick: 201 stopped steps give
// one call and the restart gives the second.
TEST(WatchPlotter, StoppedPlotterEvaluatesButStoresNothing)
{
    WatchFixture f;
    UConfig.Watch.Running = 0;
    int captions = 0;
    // The hook's lambda captures nothing, so it reaches the local count through a static pointer.
    static int* counter = nullptr;
    counter = &captions;
    WATCH_WindowHooks.UpdateRunStopCaption = [] { ++*counter; };
    f.Ticks(0, 201);
    EXPECT_EQ(f.Rows(), 0u);
    EXPECT_EQ(WatchCurrentValues[0], 200.0);
    EXPECT_EQ(captions, 1);
    UConfig.Watch.Running = 1;
    WATCH_PlotterStep(1003.0);
    EXPECT_EQ(captions, 2);
    EXPECT_EQ(f.Rows(), 1u);
}

// Three cases by time: after the last row the live values, between rows the row before, and ahead
// of the oldest row that oldest row.
TEST(WatchPlotter, SampleAtTimeIsLiveAfterTheLastRowStoredBefore)
{
    WatchFixture f;
    f.Ticks(0, 201);  // rows at 1000, 1001, 1002
    RunLine("a=777");
    WatchFormState.bForceEvaluation = true;
    WATCH_PlotterStep(1002.5);
    T_PlotSample s{};
    EXPECT_EQ(WATCH_GetSampleAtTime(1002.7, &s), 1);
    EXPECT_EQ(s.Channels[0].dblAvg, 777.0);
    EXPECT_EQ(WATCH_GetSampleAtTime(1001.3, &s), 1);
    EXPECT_EQ(s.dblTime, 1001.0);
    // The row at 1001 averages the values at 1000 and 1001: (0 + 100) / 2 = 50.
    EXPECT_EQ(s.Channels[0].dblAvg, (0 + 100) / 2.0);
    EXPECT_EQ(WATCH_GetSampleAtTime(500.0, &s), 1);
    EXPECT_EQ(s.dblTime, 1000.0);
    // An index outside the channel range, here -1 and 100, falls back to channel 0.
    EXPECT_EQ(WATCH_GetChannel(-1), &WatchDiagram.Channel[0]);
    EXPECT_EQ(WATCH_GetChannel(100), &WatchDiagram.Channel[0]);
    EXPECT_EQ(WATCH_GetChannel(2), &WatchDiagram.Channel[2]);
}

// A result that is no number must not reach the plot as 0. The channels keep 5 and 10 from the
// first step, although a is 9 by the second evaluation.
TEST(WatchList, StringResultsAndBlankExpressionsKeepTheChannelsValues)
{
    WatchFixture f;
    RunLine("a=5");
    WatchFormState.bForceEvaluation = true;
    WATCH_PlotterStep(1000.0);
    WatchFormState.Grid[1][WATCH_COL_EXPR] = "\"text\"";
    WatchFormState.Grid[2][WATCH_COL_EXPR] = "  ";
    RunLine("a=9");
    WATCH_EvaluateWatchList(false);
    EXPECT_EQ(WatchFormState.Grid[1][WATCH_COL_RESULT], "text");
    EXPECT_EQ(WatchFormState.Grid[2][WATCH_COL_RESULT], "");
    EXPECT_EQ(WatchCurrentValues[0], 5.0);
    EXPECT_EQ(WatchCurrentValues[1], 10.0);
    // The sample being accumulated is untouched too, so the next row's extremes are not disturbed.
    EXPECT_EQ(WatchStagingSample.Channels[0].dblMax, 5.0);
    // An error shows its text and keeps the value.
    WatchFormState.Grid[1][WATCH_COL_EXPR] = "nosuchname+1";
    WATCH_EvaluateWatchList(false);
    EXPECT_NE(WatchFormState.Grid[1][WATCH_COL_RESULT].find("unknown"), std::string::npos)
        << WatchFormState.Grid[1][WATCH_COL_RESULT];
    EXPECT_EQ(WatchCurrentValues[0], 5.0);
}

// A title that starts with @ is evaluated as a string expression, and range limits as numeric
// ones. The settings keep the typed text; the diagram gets the results.
TEST(WatchList, EditedGridRowsBecomeChannelNamesFormatsAndRanges)
{
    WatchFixture f;
    WatchFormState.Grid[1][WATCH_COL_TITLE] = "@\"Volt\"+\"age\"";
    WatchFormState.Grid[1][WATCH_COL_MIN] = "-5*2";
    WatchFormState.Grid[1][WATCH_COL_MAX] = "broken(";
    // A value set beforehand, so that the broken maximum can be seen to leave it alone.
    WatchDiagram.Channel[0].dblDisplayMax = 33.0;
    // Tells the evaluation to apply the grid's titles, formats and ranges; it clears the flag when
    // done.
    WatchFormState.bGridEdited = true;
    WATCH_EvaluateWatchList(false);
    EXPECT_STREQ(WatchDiagram.szChannelNames[0], "Voltage");
    EXPECT_EQ(WatchDiagram.Channel[0].dblDisplayMin, -10.0);
    EXPECT_EQ(WatchDiagram.Channel[0].dblDisplayMax, 33.0);
    EXPECT_STREQ(WatchDiagram.szDisplayFormats[0], "##0.###");
    EXPECT_STREQ(UConfig.Watch.List[0].Title, "@\"Volt\"+\"age\"");
    EXPECT_FALSE(WatchFormState.bGridEdited);
}

// A ring whose file and RAM ring both failed has no rows: a step stores nothing and the
// accumulation starts again.
TEST(WatchPlotter, StepWithoutRingRowsAppendsNothing)
{
    WatchFixture f;
    WATCH_ClosePlotFile();
    ASSERT_EQ(WatchPlotBuffer.Header.dwCapacity, 0u);
    // A marker: any append would move the index away from 7. The ticks still bring due steps at
    // 1000, 1001 and 1002 s.
    WatchPlotBuffer.Header.dwWriteIndex = 7;
    f.Ticks(0, 201);
    EXPECT_EQ(f.Rows(), 0u);
    EXPECT_EQ(WatchPlotBuffer.Header.dwWriteIndex, 7u);
    EXPECT_EQ(WatchPlotBuffer.iHeaderModified, 0);
}

TEST(WatchPlotter, PeriodicExportAndCommandsAfterEachStep)
{
    WatchFixture f;
    test_support::TempDir dir;
    const std::string path = dir.file("pe.txt");
    T_WatchWindowConfig& w = UConfig.Watch;
    std::snprintf(w.PlotExportName, sizeof w.PlotExportName, "%s", path.c_str());
    std::strcpy(w.PlotExportTimeFormat, "YYYY-MM-DD hh:mm:ss");
    w.ColumnSeparator = '\t';
    w.PlotExportPeriodic = 1;
    std::strcpy(w.CmdsAfterScrollStep, "n=n+1");
    // The counter needs a value before the first command reads it. It ends at 3, one for each row,
    // not one for each of the 201 ticks.
    RunLine("n=0");
    UConfig.WatchListAndPlotter.TextExportFlags = 0;
    f.Ticks(0, 201);
    EXPECT_EQ(Evaluate("n"), 3.0);
    const auto lines = test_support::SplitLines(test_support::ReadFile(path));
    // One title line and three rows. The lines in the file end in CR LF and the split leaves the
    // CR, hence the \r in the expected text.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "YYYY-MM-DD hh:mm:ss\tA\tB\tC\r");
    // The last row was taken at 1002 s, which is 16 minutes 42 seconds after the epoch. Its maxima
    // are a = 200, a*2 = 400 and b = 0.
    EXPECT_EQ(lines[3], "1970-01-01 00:16:42\t200\t400\t0\r");  // maxima, the default
    // The flags started at 0, without a value kind; the export filled in 4 and stored it.
    EXPECT_EQ(UConfig.WatchListAndPlotter.TextExportFlags, 4);
}

// The column is found by its name. A, B and C give -1, and after the renaming the result is the
// channel index counted from 0.
TEST(WatchPlotter, FindsTheTimeChannel)
{
    WatchFixture f;
    EXPECT_EQ(WATCH_FindTimeColumn(), -1);
    std::strcpy(WatchDiagram.szChannelNames[2], "Date_Time");
    EXPECT_EQ(WATCH_FindTimeColumn(), 2);
}

// A watch expression over simulated hours into a real plot file, reopened afterwards.
TEST(WatchPlotter, HoursOfStepsIntoThePlotFileSurviveAReopen)
{
    WatchFixture f(1000);
    test_support::TempDir dir;
    const std::string path = dir.file("plotter0.tmp");
    ASSERT_TRUE(WATCH_OpenPlotFile(path.c_str()));
    UConfig.Watch.SecPerStep = 10.0;
    // The fixture has already copied its settings to the diagram, so the interval is changed in
    // both places, and the expression below likewise in the list and the grid.
    WatchDiagram.dblPlotInterval = 10.0;
    std::strcpy(UConfig.Watch.List[0].Expr, "sin(now/600)");
    WatchFormState.Grid[1][WATCH_COL_EXPR] = "sin(now/600)";
    const double start = 1700000000.0;
    for (int k = 0; k < 3 * 3600 * 100; ++k) WATCH_PlotterStep(start + k / 100.0);
    EXPECT_EQ(f.Rows(), 1000u);  // 1080 steps in three hours: the ring wrapped
    // Rows fall at 0, 10, ... 10790 s, so the newest is one interval short of three hours.
    EXPECT_NEAR(f.Row(1).dblTime, start + 3 * 3600 - 10, 1e-3);
    WATCH_ClosePlotFile();
    ASSERT_TRUE(WATCH_OpenPlotFile(path.c_str()));
    EXPECT_EQ(f.Rows(), 1000u);
    EXPECT_NEAR(f.Row(1).dblTime, start + 3 * 3600 - 10, 1e-3);
    // Age 1 is at 10790 s and each older row 10 s earlier, which puts age 999 at 10800 - 9990 =
    // 810 s. It shows that the order of the wrapped rows survives the reopen too.
    EXPECT_NEAR(f.Row(999).dblTime, start + 3 * 3600 - 10 * 999, 1e-3);
}

// A plot file that another opener holds (another instance) leaves the plotter a RAM ring of
// the configured rows.
TEST(WatchFiles, AHeldPlotFileGivesARamRing)
{
    WatchFixture f(300);
    test_support::TempDir dir;
    const std::string path = dir.file("held.tmp");
    T_PlotBuffer other;
    PLOT_InitBuffer(&other);
    ASSERT_TRUE(PLOT_OpenFile(&other, path.c_str(), 100, 1, true));
    // False means that no file is in use, not that the plotter is without a ring. The ring has the
    // configured 300 rows and 3 channels, not the 100 and 1 of the held file.
    EXPECT_FALSE(WATCH_OpenPlotFile(path.c_str()));
    EXPECT_EQ(WatchPlotBuffer.iState, PLOT_BUFFER_RAM);
    EXPECT_EQ(WatchPlotBuffer.Header.dwCapacity, 300u);
    EXPECT_EQ(WatchPlotBuffer.Header.dwChannels, 3u);
    f.Ticks(0, 201);
    EXPECT_EQ(f.Rows(), 3u);
    PLOT_CloseFile(&other);
}

// Backslashes in a relative name become slashes, and an absolute path is left alone. The directory
// is global, so the old one is put back for the tests that follow.
TEST(WatchFiles, RelativeNamesResolveAgainstTheDataFilesDirectory)
{
    const std::string saved = APP_DataFilesDirectory();
    test_support::TempDir dir;
    APP_SetDataFilesDirectory(dir.path());
    EXPECT_EQ(WATCH_ResolvePath("plotter3.tmp"), dir.path() + "/plotter3.tmp");
    EXPECT_EQ(WATCH_ResolvePath("sub\\x.txt"), dir.path() + "/sub/x.txt");
    EXPECT_EQ(WATCH_ResolvePath("/abs/y.txt"), "/abs/y.txt");
    APP_SetDataFilesDirectory(saved);
}

}  // namespace

}  // namespace watch_list_test
