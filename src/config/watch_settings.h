// The settings of the watch window: its list of watched expressions with their plot pens, the
// history memory and plot file, the plotter's layout, and their sections of the user file,
// [WatchWindow], [WatchListAndPlotter], [WatchList], [WatchHistoryMemory] and
// [WatchHistoryPlotter].
#pragma once

#include <cstdint>
#include <string>

#include "config/config_store.h"
#include "config/settings_rows.h"

constexpr int CFG_NUM_WATCH_ENTRIES = 100;
constexpr int CFG_NUM_WATCH_COLUMN_WIDTHS = 5;
constexpr int CFG_NUM_WATCH_AXES = 8;
constexpr int CFG_NUM_WATCH_PEN_COLORS = 29;

// ShowWhat bits of a pen.
constexpr int32_t CFG_WATCH_SHOW_MIN = 0x1;
constexpr int32_t CFG_WATCH_SHOW_MAX = 0x2;
constexpr int32_t CFG_WATCH_SHOW_AVERAGE = 0x4;

// PenDisplayStyle codes.
constexpr int32_t CFG_WATCH_PEN_OFF = 0;
constexpr int32_t CFG_WATCH_PEN_DOTS = 1;
constexpr int32_t CFG_WATCH_PEN_MIXED = 2;
constexpr int32_t CFG_WATCH_PEN_LINES = 3;
constexpr int32_t CFG_WATCH_PEN_MIN_MAX_HATCHED = 4;

constexpr int32_t CFG_WATCH_MIN_PEN_WIDTH = 1;
constexpr int32_t CFG_WATCH_MAX_PEN_WIDTH = 6;

// Styles of the time markers (SmallMarker, LargeMarker); the vertical grid uses codes 0..3.
constexpr int32_t CFG_WATCH_MARKER_OFF = 0;
constexpr int32_t CFG_WATCH_MARKER_THIN_LINE = 1;
constexpr int32_t CFG_WATCH_MARKER_BOLD_LINE = 2;
constexpr int32_t CFG_WATCH_MARKER_DOTTED_LINE = 3;
constexpr int32_t CFG_WATCH_MARKER_SMALL_TICKS = 4;
constexpr int32_t CFG_WATCH_MARKER_MEDIUM_TICKS = 5;
constexpr int32_t CFG_WATCH_MARKER_LARGE_TICKS = 6;

// LegendPos codes.
constexpr int32_t CFG_WATCH_LEGEND_OFF = 0;
constexpr int32_t CFG_WATCH_LEGEND_LEFT = 1;
constexpr int32_t CFG_WATCH_LEGEND_RIGHT = 2;
constexpr int32_t CFG_WATCH_LEGEND_TOP = 3;
constexpr int32_t CFG_WATCH_LEGEND_BOTTOM = 4;

// LegendDetails codes.
constexpr int32_t CFG_WATCH_LEGEND_NUMBER = 0;
constexpr int32_t CFG_WATCH_LEGEND_NAME = 1;
constexpr int32_t CFG_WATCH_LEGEND_NAME_AND_RANGE = 2;

// Flags of the watch list and plotter: update the values after every FFT (else once per
// scroll step); stop scrolling while the main analyser is stopped or paused; scroll at the
// speed of the main spectrum display.
constexpr int32_t CFG_WATCH_UPDATE_EVERY_FFT = 0x1;
constexpr int32_t CFG_WATCH_STOP_WITH_ANALYSER = 0x2;
constexpr int32_t CFG_WATCH_SCROLL_WITH_SPECTRUM = 0x4;

// CursorMode codes.
constexpr int32_t CFG_WATCH_CURSOR_OFF = 0;       // plotter controls and time slider shown instead
constexpr int32_t CFG_WATCH_CURSOR_NORMAL = 1;    // at the mouse pointer
constexpr int32_t CFG_WATCH_CURSOR_TRACKING = 2;  // on the selected channel's measured value

// The default pen colours (Windows colour values); channel n uses entry n modulo 29.
inline constexpr int32_t CFG_WATCH_DEFAULT_PEN_COLORS[CFG_NUM_WATCH_PEN_COLORS] = {
    0x0000FF, 0x00FF00, 0xFF3F3F, 0xFF00CF, 0x00FFFF, 0x007FFF, 0xFFFF00, 0x00FFAF,
    0xCF00FF, 0xCFCFCF, 0x5F5FFF, 0xFF7F7F, 0x7FFF7F, 0xFF7FCF, 0x6FCFCF, 0x6FCFFF,
    0xCFFFCF, 0xCF7F7F, 0xFFCFFF, 0xCFFFFF, 0x0000FF, 0x00FF00, 0xFF7F7F, 0xFF00FF,
    0x00FFFF, 0x3F3FFF, 0x3FFF3F, 0x3F7F7F, 0xFF3FFF,
};

// One watched channel.
struct T_WatchListEntry {
    char Title[44];  // at most 39 characters
    char Expr[256];  // interpreter expression, at most 254
    char Form[84];   // display format, at most 79
    char MinV[44];   // limits of the plot scale as expressions, at most 39 each
    char MaxV[44];
    int32_t PenColor;         // Windows colour value
    int32_t ShowWhat;         // CFG_WATCH_SHOW_... bits
    int32_t PenDisplayStyle;  // CFG_WATCH_PEN_...
    int32_t PenWidth;         // pixels, 1..6
};

// One vertical axis of the plotter.
struct T_WatchAxis {
    int32_t AxisAssign;  // the channel the axis belongs to
    char AxisLabel[84];  // at most 79 characters
};

// The watch window, its list and its plotter.
struct T_WatchWindowConfig {
    T_WindowPosition Position;  // [WatchWindow]
    T_WatchListEntry List[CFG_NUM_WATCH_ENTRIES];
    int32_t ColWidth[CFG_NUM_WATCH_COLUMN_WIDTHS];  // pixels, the table's columns 2 to 6
    char CmdsAfterScrollStep[256];  // interpreter commands after each plotter step, at most 254
    int32_t PlotMaxSamples;         // capacity of the plot history in samples
    int32_t PlotMaxChannels;        // plotted channels kept in the history
    char CaptureFileName[256];      // screen captures of the plotter
    char PlotFileName[256];         // the memory-mapped plot file
    char PlotExportName[256];       // text export of the plotted data
    char PlotExportTimeFormat[256];
    int32_t PlotExportTimeColumn;  // time column of the export and import, 0 = detect on import
    int32_t ColumnSeparator;       // 44 comma, 59 semicolon (decimal comma), 9 tab
    int32_t PlotExportPeriodic;    // 1 = export the plotted data periodically
    int32_t Running;               // 1 = the plotter runs
    double SecPerStep;             // seconds per plotter step
    int32_t SmallMarker;           // CFG_WATCH_MARKER_...
    char TimeLabelFormat[84];      // label of the large markers, and on a new day
    char DateLabelFormat[84];
    char SmallInterval[84];  // marker intervals in seconds, as expressions
    char LargeInterval[84];
    int32_t LargeMarker;        // CFG_WATCH_MARKER_...
    int32_t VertScalePenStyle;  // vertical grid: 0 off, 1 thin, 2 bold, 3 dotted
    int32_t BkgndColor;         // Windows colour values
    int32_t GridColor;
    int32_t LabelColor;
    int32_t LegendPos;            // CFG_WATCH_LEGEND_...
    int32_t LegendDetails;        // CFG_WATCH_LEGEND_NUMBER, _NAME, _NAME_AND_RANGE
    int32_t VerticalSplit;        // 1 = the diagram is split vertically
    int32_t VSplitUpperChannels;  // channels in the upper part of a split diagram
    char LegendFontName[84];      // at most 79 characters each
    char HorzAxisFontName[84];
    char VertAxisFontName[84];
    int32_t LegendFontSize;  // points
    int32_t HorzAxisFontSize;
    int32_t VertAxisFontSize;
    T_WatchAxis Axis[CFG_NUM_WATCH_AXES];
};

// Four more fields of the watch window, kept further on in the user record.
struct T_WatchListAndPlotterConfig {
    int32_t Flags;  // CFG_WATCH_UPDATE_EVERY_FFT, _STOP_WITH_ANALYSER, _SCROLL_WITH_SPECTRUM
    int32_t HideBorderAndMenus;  // 1 = the window without border and menus
    int32_t CursorMode;          // CFG_WATCH_CURSOR_...
    int32_t TextExportFlags;     // options of the text export of plotted data
};

// The defaults before any file is loaded: every field 0 or empty, so that a file without
// these sections gives the read defaults.
void CFG_SetWatchDefaults();

// The plot file of this instance when the file names none: "plotter<instance>.tmp".
std::string CFG_DefaultPlotFileName();

// The rows of the watch sections. Loading replaces a plot file name that is another
// instance's default by this instance's, so that two instances never share a plot file;
// saving leaves out the pen keys that equal their read defaults.
T_CFG_SectionList CFG_WatchSections();
