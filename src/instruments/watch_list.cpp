// The watch list: evaluation, accumulation, plot steps and lookups.
#include "instruments/watch_list.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "config/data_folders.h"
#include "config/display_settings.h"
#include "config/user_config.h"
#include "config/watch_settings.h"
#include "dsp/spectrum_feed.h"
#include "dsp/time_base.h"
#include "instruments/graph_renderer.h"
#include "instruments/plot_text_file.h"
#include "instruments/watch_script.h"
#include "script/interpreter.h"
#include "util/units.h"

// The last numeric result of each expression. An error or a string result leaves the old number in
// place, and WATCH_AppendSample starts the next interval from these values.
double WatchCurrentValues[WATCH_CHANNELS];
// The unit that each expression's last evaluation reported; -1 means none, and then no unit
// follows the number in the grid.
int32_t WatchUnitCodes[WATCH_CHANNELS];
// The interval being collected: Accumulate widens its minimum and maximum and updates its average
// until WATCH_AppendSample stores it as one row and starts it again.
T_PlotSample WatchStagingSample;
T_PlotBuffer WatchPlotBuffer;
T_PlotDiagram WatchDiagram;
// The time of the last row stored while running, 0 before the first. It is separate from
// WatchDiagram.dblLastPlotTime, which decides when the next step is due and moves on while the
// plotter is stopped too.
double WatchLastPlotTime = 0.0;
T_WatchFormState WatchFormState;
bool WatchWindowClosed = true;
bool WatchExportSettingsChanged = false;
// The window's callbacks, null until they are set. Each call here tests its pointer first, so the
// list evaluates and plots without a window.
T_WatchWindowHooks WATCH_WindowHooks{};

namespace {

// The watch list's place in the main analyser's feed: a line after it is a new spectrum that the
// list has not been evaluated on yet.
T_SpectrumFeedReader g_spectrumReader{0, 0, 0};

// With "scroll with the spectrum" the plotter steps once per line of the main analyser, at the
// line's time.
void StepWithSpectrumLine(int analyser)
{
    // Without the scroll flag nothing is stepped from here; WATCH_PlotterStep then goes by the
    // plot interval and the time it is given.
    if (analyser != 0 || (UConfig.WatchListAndPlotter.Flags & CFG_WATCH_SCROLL_WITH_SPECTRUM) == 0) return;
    if (IsValidSpectrum(CurrentSpectra[0])) WATCH_PlotterStepWhenVisible(CurrentSpectra[0]->dblUnixTime);
}

// After the interpreter's per-spectrum actions (order 10).
const bool g_stepRegistered = (SPECFEED_AddConsumer(StepWithSpectrumLine, 20), true);

const char* const kGridTitles[WATCH_GRID_COLUMNS] = {"Nr", "Title", "Expression", "Result (Value)",
                                                      "Format", "Scale Min", "Scale Max"};

// A string expression (the text after '@') evaluated in the watch list's context.
int EvalStringExpression(const char* text, char* out, int size)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_WATCH, text);
    const int n = CLI_EvalString(context, out, size);
    CLI_ReleaseContext(context);
    // A failed evaluation leaves an empty string, so callers never use half-written text. Success
    // is reduced to 0, so only a negative result has a meaning for them.
    if (n < 0) out[0] = '\0';
    return n < 0 ? n : 0;
}

// The channel name of a title: an '@' title is a string expression (15 characters kept).
void SetChannelName(int32_t c, const std::string& title)
{
    char name[CLI_STRING_CAPACITY + 1] = {};
    if (!title.empty() && title[0] == '@') {
        EvalStringExpression(title.c_str() + 1, name, 80);
    } else {
        std::snprintf(name, sizeof name, "%s", title.c_str());
    }
    // The name field takes 15 characters and the terminator: "Temperature outside" becomes
    // "Temperature out". A failed '@' expression gives an empty name.
    std::snprintf(WatchDiagram.szChannelNames[c], 16, "%.15s", name);
}

// The format of a format text: an '@' text is a string expression. 0 or an error code.
int ResolveFormat(const std::string& text, char* out, int size)
{
    if (!text.empty() && text[0] == '@') return EvalStringExpression(text.c_str() + 1, out, size);
    std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
    return 0;
}

// Takes one value into the channel's running minimum, maximum and average. The channels share one
// count, which WATCH_EvaluateWatchList raises once after its loop; raising it here would weight
// later channels differently. With average 4, count 1 and a new value of 10, the average becomes
// (4 * 1 + 10) / 2 = 7.
void Accumulate(int32_t c, double v)
{
    T_PlotChannelSample& cell = WatchStagingSample.Channels[c];
    // A cell without data starts its interval here, rather than from the zeros it holds.
    if (cell.iValid != 1) cell.dblMin = cell.dblMax = v;
    cell.iValid = 1;
    if (v > cell.dblMax) cell.dblMax = v;
    // The negated comparison is also true when the minimum is NaN, so the next number replaces it;
    // v < dblMin would leave the NaN there.
    if (!(v >= cell.dblMin)) cell.dblMin = v;
    double& count = WatchDiagram.dblAverageCount;
    // A negative or NaN count becomes 0, which gives a finite old average no weight.
    if (!(count >= 0.0)) count = 0.0;
    cell.dblAvg = (cell.dblAvg * count + v) / (count + 1.0);
}

// Fits the grid to the channel count plus the heading row, with at least two channel rows: 1
// channel gives 3 rows, 24 give 25. Rows that exist keep their texts, including edits not yet in
// the settings; only added rows are filled from the settings. Row r belongs to channel r - 1.
void SetUpGrid()
{
    const int32_t rows = std::clamp(WatchDiagram.iChannelCount, 2, WATCH_CHANNELS) + 1;
    auto& grid = WatchFormState.Grid;
    const size_t old = grid.size();
    grid.resize(static_cast<size_t>(rows));
    for (int k = 0; k < WATCH_GRID_COLUMNS; ++k) grid[0][k] = kGridTitles[k];
    for (size_t r = std::max<size_t>(old, 1); r < grid.size(); ++r) {
        const T_WatchListEntry& e = UConfig.Watch.List[r - 1];
        grid[r] = {std::to_string(r - 1), e.Title, e.Expr, "", e.Form, e.MinV, e.MaxV};
    }
    WatchFormState.bGridSetUp = true;
}

void CopyText(char* destination, size_t room, const std::string& text, size_t maxChars)
{
    // Copies at most maxChars characters and always terminates. The room must be at least 1,
    // because room - 1 is unsigned and would wrap at 0.
    std::snprintf(destination, room, "%.*s", static_cast<int>(std::min(maxChars, room - 1)), text.c_str());
}

}  // namespace

bool WATCH_NewSpectrumPending()
{
    // This only compares and takes nothing from the feed, so a line stays pending until
    // WATCH_PlotterStep has evaluated the list and calls SPECFEED_Take.
    return SPECFEED_Sequence(0) > g_spectrumReader.LastSequence;
}

void WATCH_Init()
{
    (void)g_stepRegistered;
    // The reader starts at the feed's present sequence number, so that lines from before this call
    // do not count as new.
    g_spectrumReader = T_SpectrumFeedReader{0, SPECFEED_Sequence(0), 0};
    PLOT_InitBuffer(&WatchPlotBuffer);
    TIM_ReadPerformanceCounter(&WatchFormState.llRedrawStamp);
    WATCH_RegisterScriptHandlers();
}

std::string WATCH_ResolvePath(const char* name)
{
    // A null name counts as empty, and an empty path is returned as it is, which the functions
    // that open a plot file test for. "plots\run1.dat" becomes "plots/run1.dat" below the data
    // folder; a path that starts with a slash is kept.
    std::string path = name != nullptr ? name : "";
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || path[0] == '/') return path;
    return CFG_GetDataSubfolder("") + path;
}

bool WATCH_OpenPlotFile(const char* name)
{
    const T_WatchWindowConfig& w = UConfig.Watch;
    const uint32_t rows = static_cast<uint32_t>(std::clamp(w.PlotMaxSamples, 100, 1000000));
    const uint32_t channels = static_cast<uint32_t>(std::clamp(w.PlotMaxChannels, 1, 100));
    const std::string path = WATCH_ResolvePath(name);
    if (!path.empty() && PLOT_OpenFile(&WatchPlotBuffer, path.c_str(), rows, channels, true)) return true;
    // The file could not be opened, so plotting goes on in memory. The channel count must be in
    // the header first, as the allocation is given only the rows. False therefore means "no file",
    // not "no buffer".
    WatchPlotBuffer.Header.dwChannels = channels;
    PLOT_AllocRamBuffer(&WatchPlotBuffer, static_cast<int32_t>(rows));
    return false;
}

void WATCH_ClosePlotFile()
{
    // Both calls are made whichever kind of storage is in use, so callers need not know whether a
    // file or a RAM ring is behind the buffer.
    PLOT_FreeRamBuffer(&WatchPlotBuffer);
    PLOT_CloseFile(&WatchPlotBuffer);
}

void WATCH_SettingsToState()
{
    // iUpdating is a counter, not a flag, so that updates can nest. Each raise needs its matching
    // decrement on every way out.
    ++WatchFormState.iUpdating;
    const T_WatchWindowConfig& w = UConfig.Watch;
    T_PlotDiagram& d = WatchDiagram;
    auto& grid = WatchFormState.Grid;
    // All channels get a row here, whatever the channel count, and grid edits not yet in the
    // settings are lost. SetUpGrid cuts the grid to the channel count later.
    grid.assign(WATCH_CHANNELS + 1, T_WatchGridRow{});
    for (int k = 0; k < WATCH_GRID_COLUMNS; ++k) grid[0][k] = kGridTitles[k];
    for (int c = 0; c < WATCH_CHANNELS; ++c) {
        const T_WatchListEntry& e = w.List[c];
        grid[c + 1] = {std::to_string(c), e.Title, e.Expr, "", e.Form, e.MinV, e.MaxV};
        SetChannelName(c, e.Title);
        d.Channel[c].dwColor = static_cast<uint32_t>(e.PenColor);
        d.Channel[c].iPenWidth = std::clamp(e.PenWidth, 1, 6);
        d.Channel[c].iValues = e.ShowWhat;
        d.Channel[c].iGraphStyle = e.PenDisplayStyle;
    }
    // A count of zero or less in the settings leaves the diagram's present count alone.
    if (w.PlotMaxChannels > 0) d.iChannelCount = std::min(w.PlotMaxChannels, WATCH_CHANNELS);
    d.dblPlotInterval = w.SecPerStep;
    d.iSmallMarkerStyle = w.SmallMarker;
    d.iLargeMarkerStyle = w.LargeMarker;
    CopyText(d.szSmallMarkerInterval, sizeof d.szSmallMarkerInterval, w.SmallInterval, 79);
    CopyText(d.szLargeMarkerInterval, sizeof d.szLargeMarkerInterval, w.LargeInterval, 80);
    CopyText(d.szTimeLabelFormat, sizeof d.szTimeLabelFormat, w.TimeLabelFormat, 80);
    CopyText(d.szDateLabelFormat, sizeof d.szDateLabelFormat, w.DateLabelFormat, 80);
    d.iGridStyle = w.VertScalePenStyle;
    d.dwBackgroundColor = static_cast<uint32_t>(w.BkgndColor);
    d.dwScaleColor = static_cast<uint32_t>(w.GridColor);
    d.dwMarkerColor = static_cast<uint32_t>(w.GridColor);
    d.dwTimeLabelColor = static_cast<uint32_t>(w.LabelColor);
    d.iSplit = w.VerticalSplit;
    d.iFirstLowerChannel = w.VSplitUpperChannels;
    d.iLegendPosition = w.LegendPos;
    d.iLegendStyle = w.LegendDetails;
    CopyText(d.szLegendFontName, sizeof d.szLegendFontName, w.LegendFontName, 80);
    d.iLegendFontSize = w.LegendFontSize;
    for (int s = 0; s < PLOT_NUM_SCALES; ++s) {
        const bool horizontal = s >= PLOT_SCALE_TOP_UPPER;
        CopyText(d.Scale[s].szFontName, sizeof d.Scale[s].szFontName,
                 horizontal ? w.HorzAxisFontName : w.VertAxisFontName, 80);
        d.Scale[s].iFontSize = horizontal ? w.HorzAxisFontSize : w.VertAxisFontSize;
    }
    // Settings axes 0..6 are the diagram's scales 0, 2, 4, 6, 1, 3, 5.
    static constexpr int kScaleOfAxis[7] = {0, 2, 4, 6, 1, 3, 5};
    for (int a = 0; a < 7; ++a) {
        // For example, settings axis 4 fills scale 1, and axis 1 fills scale 2.
        T_PlotScale& s = d.Scale[kScaleOfAxis[a]];
        s.iChannel = w.Axis[a].AxisAssign;
        CopyText(s.szCaption, sizeof s.szCaption, w.Axis[a].AxisLabel, 80);
    }
    // A negative channel means that the scale is unused. This has to follow the loop above, which
    // assigns the channels.
    for (auto& s : d.Scale) s.iVisible = s.iChannel >= 0 ? 1 : 0;
    // The scale limits are expressions and are not worked out here; this flag makes the next
    // evaluation do it, together with the display formats.
    WatchFormState.bGridEdited = true;
    WatchFormState.bRedrawRequest = true;
    WatchFormState.bOptionControlsUpdate = true;
    WatchExportSettingsChanged = true;
    --WatchFormState.iUpdating;
}

// Writes the grid's texts back for every row, also those without an expression, which
// WATCH_EvaluateWatchList skips. Channels beyond the grid's last row keep their settings, and pens
// are not touched.
void WATCH_GridToSettings()
{
    const auto& grid = WatchFormState.Grid;
    const size_t rows = std::min<size_t>(grid.size(), WATCH_CHANNELS + 1);
    for (size_t r = 1; r < rows; ++r) {
        T_WatchListEntry& e = UConfig.Watch.List[r - 1];
        CopyText(e.Title, sizeof e.Title, grid[r][WATCH_COL_TITLE], 40);
        CopyText(e.Expr, sizeof e.Expr, grid[r][WATCH_COL_EXPR], 255);
        CopyText(e.Form, sizeof e.Form, grid[r][WATCH_COL_FORMAT], 80);
        CopyText(e.MinV, sizeof e.MinV, grid[r][WATCH_COL_MIN], 40);
        CopyText(e.MaxV, sizeof e.MaxV, grid[r][WATCH_COL_MAX], 40);
    }
}

// Evaluates each row's expression, writes its result or error text into the grid and feeds numbers
// to Accumulate. After an edit it also brings the titles, formats and scale limits up to date.
// With force the grid is first fitted to the channel count; the evaluation itself runs either way.
void WATCH_EvaluateWatchList(bool force)
{
    T_CLI_Context* probe = CLI_GetContext(CLI_KIND_WATCH, "");
    // Without an interpreter context nothing has changed yet: the edit and force flags stay set
    // for the next call, and iUpdating has not been raised.
    if (probe == nullptr) return;
    ++WatchFormState.iUpdating;
    if (force || !WatchFormState.bGridSetUp) SetUpGrid();
    auto& grid = WatchFormState.Grid;
    const int32_t last = std::min<int32_t>(static_cast<int32_t>(grid.size()) - 1, WATCH_CHANNELS);
    T_CLI_Value value;
    CLI_InitValue(&value, CLI_TYPE_VOID);
    char text[CLI_STRING_CAPACITY + 1];
    char format[CLI_STRING_CAPACITY + 1];
    for (int32_t r = 1; r <= last; ++r) {
        const int32_t c = r - 1;
        T_WatchGridRow& row = grid[static_cast<size_t>(r)];
        const std::string& expr = row[WATCH_COL_EXPR];
        // The row open in the editor is left out, so a half-typed expression is not run. A text
        // that starts with a blank or control character counts as empty. The cast keeps bytes from
        // 0x80 up from comparing as negative and so as blank.
        const bool evaluated = WatchFormState.iEditorRow != r && !expr.empty() &&
                               static_cast<unsigned char>(expr[0]) > ' ';
        if (!evaluated) {
            row[WATCH_COL_RESULT].clear();
            continue;
        }
        CLI_SetSpectrumRefs(&CurrentSpectra[0], &CurrentSpectra[1]);
        T_CLI_Context* context = CLI_GetContext(CLI_KIND_WATCH, expr.c_str());
        // Set before the evaluation, so that an expression which reports no unit leaves -1.
        context->iResultUnit = -1;
        // One value serves all rows, so what the previous row left in it is released before it is
        // filled again.
        CLI_FreeValue(&value);
        int error = CLI_EvalValue(context, &value);
        WatchUnitCodes[c] = context->iResultUnit;
        text[0] = '\0';
        if (error >= 0) {
            if (value.iType == CLI_TYPE_INT || value.iType == CLI_TYPE_DOUBLE) {
                const double v = value.iType == CLI_TYPE_INT ? static_cast<double>(value.iValue) : value.dblValue;
                WatchCurrentValues[c] = v;
                // A bad format only replaces the text in the cell by an error. The number is
                // already kept above and still goes to Accumulate below.
                error = ResolveFormat(row[WATCH_COL_FORMAT], format, 80);
                if (error >= 0) {
                    const int n = CLI_FormatNumber(format, v, text, 80);
                    if (n < 0) error = n;
                    else if (WatchUnitCodes[c] != -1) {
                        std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), " %s",
                                      UTL_UnitName(WatchUnitCodes[c], 1));
                    }
                }
                Accumulate(c, v);
            } else if (value.iType == CLI_TYPE_STRING) {
                // A string result is shown but not plotted: neither WatchCurrentValues nor the
                // staging sample changes.
                std::snprintf(text, sizeof text, "%s", value.pszString != nullptr ? value.pszString : "");
            } else {
                error = CLI_ERR_TYPE_CONFLICT;
            }
        }
        // This must come before the context is released, since the error text is asked for with
        // it.
        if (error < 0) std::snprintf(text, sizeof text, "%s", CLI_ErrorCodeToString(context, error));
        CLI_ReleaseContext(context);
        row[WATCH_COL_RESULT] = text;
        if (c == WatchFormState.iSelectedChannel) WatchFormState.MeasureText = text;
        // Only an edit makes this work necessary, so the title, format and limit expressions are
        // not run on each evaluation. Rows skipped above do not get here.
        if (WatchFormState.bGridEdited) {
            T_WatchListEntry& e = UConfig.Watch.List[c];
            CopyText(e.Title, sizeof e.Title, row[WATCH_COL_TITLE], 40);
            SetChannelName(c, row[WATCH_COL_TITLE]);
            // A format that fails to evaluate leaves the channel's earlier display format in use.
            if (ResolveFormat(row[WATCH_COL_FORMAT], format, 80) >= 0)
                CopyText(WatchDiagram.szDisplayFormats[c], 81, format, 80);
            for (int k : {WATCH_COL_MIN, WATCH_COL_MAX}) {
                const std::string& scale = row[static_cast<size_t>(k)];
                // A blank limit keeps the channel's present one, and so does an expression that
                // fails below.
                if (scale.empty() || static_cast<unsigned char>(scale[0]) <= ' ') continue;
                double v = 0.0;
                T_CLI_Context* sc = CLI_GetContext(CLI_KIND_WATCH, scale.c_str());
                if (CLI_EvalDouble(sc, &v) >= 0) {
                    (k == WATCH_COL_MIN ? WatchDiagram.Channel[c].dblDisplayMin : WatchDiagram.Channel[c].dblDisplayMax) = v;
                }
                CLI_ReleaseContext(sc);
            }
        }
    }
    // One more evaluation of the list in the current interval.
    WatchDiagram.dblAverageCount += 1.0;
    // The flag is cleared only after the loop, because every row tests it.
    WatchFormState.bGridEdited = false;
    WatchFormState.bForceEvaluation = false;
    CLI_FreeValue(&value);
    CLI_ReleaseContext(probe);
    --WatchFormState.iUpdating;
    if (WATCH_WindowHooks.ShowEvaluation != nullptr) WATCH_WindowHooks.ShowEvaluation();
}

// Stores the collected interval as a row and begins the next one. The append must come first,
// because the loop then overwrites the cells with the current values. That start counts as one
// evaluation, hence the average count of 1.
void WATCH_AppendSample(double unixTime)
{
    WatchStagingSample.dblTime = unixTime;
    // A ring without rows (file and RAM ring both failed) takes nothing.
    PLOT_AppendSample(&WatchPlotBuffer, &WatchStagingSample);
    int32_t n = static_cast<int32_t>(std::min<uint32_t>(WatchPlotBuffer.Header.dwChannels, WATCH_CHANNELS));
    n = std::min<int32_t>(n, static_cast<int32_t>(WatchFormState.Grid.size()));
    for (int32_t c = 0; c < n; ++c) {
        T_PlotChannelSample& cell = WatchStagingSample.Channels[c];
        cell.iValid = 1;
        cell.dblMin = cell.dblMax = cell.dblAvg = WatchCurrentValues[c];
    }
    WatchDiagram.dblAverageCount = 1.0;
}

// The intervals are texts that may hold expressions, so they are worked out again at each due step
// and before a requested redraw rather than once when the settings load.
void WATCH_EvaluateMarkerIntervals()
{
    T_PlotDiagram& d = WatchDiagram;
    d.dblSmallMarkerInterval = CLI_EvalNumericText(CLI_KIND_WATCH, d.szSmallMarkerInterval, d.dblSmallMarkerInterval);
    d.dblLargeMarkerInterval = CLI_EvalNumericText(CLI_KIND_WATCH, d.szLargeMarkerInterval, d.dblLargeMarkerInterval);
}

// One turn of the plotter at time t: it decides whether a step is due, evaluates the list if
// needed, then stores and draws a row while running. The evaluation comes before the append so
// that the row includes the newest values, and the append before the drawing so that the picture
// shows the row.
void WATCH_PlotterStep(double t)
{
    T_WatchWindowConfig& w = UConfig.Watch;
    const int32_t flags = UConfig.WatchListAndPlotter.Flags;
    if (w.Running != WatchFormState.iRunningSeen) {
        WatchFormState.iRunningSeen = w.Running;
        if (WATCH_WindowHooks.UpdateRunStopCaption != nullptr) WATCH_WindowHooks.UpdateRunStopCaption();
    }
    // Read once before the evaluation, as SPECFEED_Take below marks the spectrum as seen.
    const bool spectrumBits = WATCH_NewSpectrumPending();
    bool due = false;
    T_PlotDiagram& d = WatchDiagram;
    if ((flags & CFG_WATCH_SCROLL_WITH_SPECTRUM) != 0) {
        due = spectrumBits;
        if (due && CurrentSpectra[0] != nullptr) {
            const double latest = CurrentSpectra[0]->dblUnixTime;
            if (latest > 0.0) d.dblLastPlotTime = latest;
        }
    } else {
        const double s = d.dblPlotInterval;
        double& last = d.dblLastPlotTime;
        due = t >= last + s || t < last;  // also when the clock went back
        if (due) {
            // With interval 1 and last 10, t = 11.3 first gives 11, which is before t, so last
            // becomes 11.3. A clock set back to 9 gives 11 too, beyond 9 + 1, so last becomes 9. A
            // late step thus delays the next one instead of causing a burst to catch up.
            last += s;
            if (last < t || last > t + s) last = t;
        }
    }
    if (due) WATCH_EvaluateMarkerIntervals();
    // In these modes each new spectrum is evaluated even when no step is due, so that peaks
    // between two steps reach the minimum and maximum of the row.
    const bool perSpectrum = (flags & (CFG_WATCH_UPDATE_EVERY_FFT | CFG_WATCH_SCROLL_WITH_SPECTRUM)) != 0 ||
                             UConfig.Display[0].AmplBarShowChannelsFromWatchWindow != 0;
    if (due || WatchFormState.bForceEvaluation || (perSpectrum && spectrumBits)) {
        WATCH_EvaluateWatchList(false);
        SPECFEED_Take(&g_spectrumReader);
    }
    // A stopped plotter still evaluates the list, so the grid stays current; it only stores no
    // rows.
    if (w.Running != 0 && due) {
        WatchLastPlotTime = t;
        WATCH_AppendSample(t);
        if (WATCH_WindowHooks.UpdateTimeScrollBar != nullptr) WATCH_WindowHooks.UpdateTimeScrollBar();
        if (WATCH_WindowHooks.DrawPlot != nullptr) WATCH_WindowHooks.DrawPlot(true);
        WatchFormState.bRedrawRequest = false;
        if (w.PlotExportPeriodic != 0) WATCH_ExportNewestRow();
    } else if (WatchFormState.bRedrawRequest) {
        // A redraw can follow a change of the settings with no step due, so the marker intervals
        // are refreshed here as well.
        WATCH_EvaluateMarkerIntervals();
        if (WATCH_WindowHooks.DrawPlot != nullptr) WATCH_WindowHooks.DrawPlot(false);
        WatchFormState.bRedrawRequest = false;
    }
    // This flag and the export one are not cleared here, so the callbacks run at each step for as
    // long as they stay set.
    if (WatchFormState.bOptionControlsUpdate && WATCH_WindowHooks.UpdateOptionControls != nullptr)
        WATCH_WindowHooks.UpdateOptionControls();
    if (WatchExportSettingsChanged && WATCH_WindowHooks.ExportSettingsToControls != nullptr)
        WATCH_WindowHooks.ExportSettingsToControls();
    // The commands run last, when the row is stored and drawn. They depend on a due step alone, so
    // they also run while the plotter is stopped.
    if (due) {
        char commands[256];
        std::snprintf(commands, sizeof commands, "%.255s", w.CmdsAfterScrollStep);
        if (commands[0] != '\0') {
            T_CLI_Context* context = CLI_GetContext(CLI_KIND_WATCH, commands);
            CLI_ExecuteLine(context);
            CLI_ReleaseContext(context);
        }
    }
}

void WATCH_PlotterStepWhenVisible(double unixTime)
{
    // With no IsVisible callback the window counts as hidden and no step is made.
    if (WATCH_WindowHooks.IsVisible != nullptr && WATCH_WindowHooks.IsVisible()) WATCH_PlotterStep(unixTime);
}

bool WATCH_ExportNewestRow()
{
    const T_WatchWindowConfig& w = UConfig.Watch;
    // An empty file name turns the export off.
    if (w.PlotExportName[0] == '\0') return false;
    const std::string path = WATCH_ResolvePath(w.PlotExportName);
    T_PlotTextFileOptions options;
    PLOT_InitTextFileOptions(&options, &WatchDiagram, path.c_str(), static_cast<char>(w.ColumnSeparator),
                             WATCH_FindTimeColumn(), w.PlotExportTimeFormat);
    // The row is held within the valid ones: with 50 valid rows an index of 70 becomes 49, and an
    // empty buffer gives -1, then 0.
    int32_t row = PLOT_RowIndex(&WatchPlotBuffer, 1);
    const int32_t valid = static_cast<int32_t>(WatchPlotBuffer.Header.dwValidRows);
    if (row >= valid) row = valid - 1;
    if (row < 0) row = 0;
    options.iFirstRow = options.iLastRow = row;
    // Each call adds its row to the file. These fields are set after PLOT_InitTextFileOptions,
    // which would otherwise have the last word on them.
    options.iAppend = 1;
    int32_t& exportFlags = UConfig.WatchListAndPlotter.TextExportFlags;
    int32_t values = (exportFlags >> 1) & 7;
    if (values == 0) {
        // With no value kind chosen, the maximum is exported and its flag (4) is stored in the
        // settings, so the choice holds from then on.
        exportFlags |= 4;
        values = PLOT_VALUE_MAX;
    }
    options.iValueFlags = values;
    return ExportTextFile(&options, &WatchPlotBuffer);
}

// Returns the first channel in use whose name marks it as a time, in upper or lower case, or -1.
// For an '@' title the evaluated name counts, not the expression.
int32_t WATCH_FindTimeColumn()
{
    const int32_t n = std::clamp(WatchDiagram.iChannelCount, 0, WATCH_CHANNELS);
    for (int32_t c = 0; c < n; ++c) {
        // The extra byte ends a name that fills all 16 characters.
        char name[17] = {};
        std::memcpy(name, WatchDiagram.szChannelNames[c], 16);
        if (strcasecmp(name, "date") == 0 || strcasecmp(name, "time") == 0 || strcasecmp(name, "date_time") == 0)
            return c;
    }
    return -1;
}

// A number out of range gives channel 0, so the result is never null. It points into WatchDiagram
// and shows later changes.
const T_PlotChannelDisplay* WATCH_GetChannel(int32_t channel)
{
    if (channel < 0 || channel >= WATCH_CHANNELS) channel = 0;
    return &WatchDiagram.Channel[channel];
}

// From the last stored step on, the interval still being collected is returned, with the latest
// values in place of its averages. Earlier times, and any time before the first step, are looked
// up in the buffer. Returns 1 when a sample was found, else 0.
int32_t WATCH_GetSampleAtTime(double unixTime, T_PlotSample* out)
{
    if (out == nullptr) return 0;
    if (WatchLastPlotTime > 0.0 && unixTime >= WatchLastPlotTime) {
        *out = WatchStagingSample;
        for (int c = 0; c < WATCH_CHANNELS; ++c) out->Channels[c].dblAvg = WatchCurrentValues[c];
        return 1;
    }
    return PLOT_ReadSample(&WatchPlotBuffer, PLOT_FindSampleByTime(&WatchPlotBuffer, unixTime), out) ? 1 : 0;
}

void WATCH_RestoreBorderAndMenus()
{
    if (WATCH_WindowHooks.RestoreBorderAndMenus != nullptr) WATCH_WindowHooks.RestoreBorderAndMenus();
}

// Only tells the window, if there is one; the settings are not copied into the state here.
void WATCH_SettingsLoaded()
{
    if (WATCH_WindowHooks.SettingsToControls != nullptr) WATCH_WindowHooks.SettingsToControls();
}
