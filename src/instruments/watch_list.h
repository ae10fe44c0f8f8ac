// The watch list and its long-term plotter, without the window: up to 100 script expressions
// evaluated on the main thread, each channel's minimum, maximum and average accumulated
// between plot steps and stored as one row of the plot buffer at every step, the step timing,
// the periodic export of the newest row, and the lookup of stored or live values by time
// that the waterfall uses. The watch window shows this state and installs the hooks below.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "instruments/plot_buffer.h"
#include "instruments/plot_records.h"
#include "instruments/plot_sample_array.h"

struct T_SPECTRUM;

inline constexpr int32_t WATCH_CHANNELS = 100;
inline constexpr int32_t WATCH_GRID_COLUMNS = 7;
// Grid columns.
inline constexpr int32_t WATCH_COL_NR = 0;
inline constexpr int32_t WATCH_COL_TITLE = 1;
inline constexpr int32_t WATCH_COL_EXPR = 2;
inline constexpr int32_t WATCH_COL_RESULT = 3;
inline constexpr int32_t WATCH_COL_FORMAT = 4;
inline constexpr int32_t WATCH_COL_MIN = 5;
inline constexpr int32_t WATCH_COL_MAX = 6;


extern double WatchCurrentValues[WATCH_CHANNELS];  // latest numeric result per channel
extern int32_t WatchUnitCodes[WATCH_CHANNELS];     // unit of that result, -1 none
extern T_PlotSample WatchStagingSample;            // the interval since the last stored row
extern T_PlotBuffer WatchPlotBuffer;
extern T_PlotDiagram WatchDiagram;
extern double WatchLastPlotTime;                   // time of the last appended row, 0 before

using T_WatchGridRow = std::array<std::string, WATCH_GRID_COLUMNS>;

// The watch window's state that the list and the plotter work on; the window shows it.
struct T_WatchFormState {
    std::vector<T_WatchGridRow> Grid;  // row 0 the titles, row r channel r - 1
    int32_t iUpdating = 0;             // above 0: control handlers do nothing
    bool bGridSetUp = false;
    int32_t iSelectedChannel = -1;
    int32_t iEditorRow = -1;           // row whose in-place editor is open in column 0
    bool bRedrawRequest = false;
    bool bForceEvaluation = false;
    bool bGridEdited = false;
    bool bOptionControlsUpdate = false;
    int32_t iRunningSeen = -1;         // "Running" at the previous plot step
    std::string MeasureText;           // the selected channel's result
    // Plotter display.
    int32_t iScrollPos = 0;            // 0 present .. 100 oldest
    int32_t iShownScrollPos = -1;
    int32_t iLastMouseX = 0, iLastMouseY = 0;
    bool bCursorRedrawRequest = false;
    bool bGradientLine = false;
    double dblGradT1 = 0.0, dblGradV1 = 0.0, dblGradT2 = 0.0, dblGradV2 = 0.0;
    int32_t iGradChannel = -1, iGradHitIndex = 0;
    std::string CursorText;            // the cursor field below the plot
    std::string TitleReadout;          // readout in the title bar (cursor mode 0)
    int64_t llRedrawStamp = 0;         // performance counter after the last redraw
};
extern T_WatchFormState WatchFormState;

// Module state: the window is closed (set by close and destroy, cleared by show); the export
// settings were changed by a script.
extern bool WatchWindowClosed;
extern bool WatchExportSettingsChanged;

// What the watch window does for the plotter; null members do nothing.
struct T_WatchWindowHooks {
    bool (*IsVisible)();
    void (*UpdateRunStopCaption)();
    void (*ShowEvaluation)();  // result cells and measurement label changed
    void (*UpdateTimeScrollBar)();
    void (*DrawPlot)(bool scroll);
    void (*UpdateOptionControls)();
    void (*ExportSettingsToControls)();
    // Left, top, width or height (0..3) of the window; with `set` the value is applied first.
    int32_t (*WindowDimension)(int32_t which, bool set, int32_t value);
    // Normal layout again when the window shows the plot alone.
    void (*RestoreBorderAndMenus)();
    // The settings were loaded anew: grid, fields and diagram from them.
    void (*SettingsToControls)();
};
extern T_WatchWindowHooks WATCH_WindowHooks;


// The plot buffer closed; the redraw stamp taken; the script objects "plot" and "wv"
// registered.
void WATCH_Init();
// True while the main analyser has published a line that the list was not evaluated on yet
// (the list takes it from the spectrum feed when it evaluates).
bool WATCH_NewSpectrumPending();
// Settings into the grid and the diagram; requests a redraw and an update of the controls.
void WATCH_SettingsToState();
// The grid's rows back into the watch-list entries (entries beyond the grid stay).
void WATCH_GridToSettings();
// A relative file name resolved against the data-files directory ('\' read as '/').
std::string WATCH_ResolvePath(const char* name);
// Opens the plot file (relative to the data-files directory) with the configured rows and
// channels; a RAM ring of the same rows when that fails. True when a file is open.
bool WATCH_OpenPlotFile(const char* name);
void WATCH_ClosePlotFile();

void WATCH_EvaluateWatchList(bool force);
// Stores the staging sample with the time as the next row and restarts the accumulation.
void WATCH_AppendSample(double unixTime);
// One tick of the plotter: decides whether a plot step is due and performs it.
void WATCH_PlotterStep(double unixTime);
// The same, when the watch window is there and visible.
void WATCH_PlotterStepWhenVisible(double unixTime);
void WATCH_EvaluateMarkerIntervals();
bool WATCH_ExportNewestRow();
// Index of the first channel named "date", "time" or "date_time", or -1.
int32_t WATCH_FindTimeColumn();
// The channel's display record; an index outside 0..99 gives channel 0.
const T_PlotChannelDisplay* WATCH_GetChannel(int32_t channel);
// The stored row nearest to the time, or the live values when the time is not older than the
// last row (1); else the result of reading the row.
int32_t WATCH_GetSampleAtTime(double unixTime, T_PlotSample* out);
// Gives the watch window back its border and menus when it exists, is open and hides them
// (the main window's Escape key).
void WATCH_RestoreBorderAndMenus();
// A user settings file was loaded: the watch window, when it exists, shows the new settings.
void WATCH_SettingsLoaded();
