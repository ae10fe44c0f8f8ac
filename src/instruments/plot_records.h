// The description records of the graph renderer: one axis (T_PlotScale), how a channel is
// drawn (T_PlotChannelDisplay) and a whole plot with up to two curve areas, legend, scales
// and markers (T_PlotDiagram). The renderer keeps no state of its own: callers own these
// records (the watch window's plotter, the time-domain scope). They live in memory only.
#pragma once

#include <cstdint>

inline constexpr int32_t PLOT_MAX_CHANNELS = 100;
inline constexpr int32_t PLOT_NUM_SCALES = 8;
inline constexpr int32_t PLOT_NUM_RECTS = 104;
inline constexpr int32_t PLOT_NUM_DEFAULT_COLORS = 29;

// Scale types: 0..3 vertical value scales (0, 1 left of a diagram, 2, 3 right of it), 4..7
// horizontal scales (4, 5 above, 6, 7 below). The low bit names the diagram (0 upper).
inline constexpr int32_t PLOT_SCALE_LEFT_UPPER = 0;
inline constexpr int32_t PLOT_SCALE_LEFT_LOWER = 1;
inline constexpr int32_t PLOT_SCALE_RIGHT_UPPER = 2;
inline constexpr int32_t PLOT_SCALE_RIGHT_LOWER = 3;
inline constexpr int32_t PLOT_SCALE_TOP_UPPER = 4;
inline constexpr int32_t PLOT_SCALE_TOP_LOWER = 5;
inline constexpr int32_t PLOT_SCALE_BOTTOM_UPPER = 6;
inline constexpr int32_t PLOT_SCALE_BOTTOM_LOWER = 7;

// Scale channels besides 1..100 (the channel whose display range the scale shows).
inline constexpr int32_t PLOT_SCALE_CHANNEL_PERCENT = 0;
inline constexpr int32_t PLOT_SCALE_CHANNEL_TIME = 101;

// Scale flags.
inline constexpr int32_t PLOT_SCALE_FLAG_VALUE_WITH_UNIT = 1;

// Values drawn of a channel (T_PlotChannelDisplay::iValues).
inline constexpr int32_t PLOT_VALUE_MIN = 1;
inline constexpr int32_t PLOT_VALUE_MAX = 2;
inline constexpr int32_t PLOT_VALUE_AVG = 4;

// Graph styles.
inline constexpr int32_t PLOT_GRAPH_OFF = 0;
inline constexpr int32_t PLOT_GRAPH_DOTS = 1;
inline constexpr int32_t PLOT_GRAPH_MIXED = 2;
inline constexpr int32_t PLOT_GRAPH_LINES = 3;
inline constexpr int32_t PLOT_GRAPH_HATCHED = 4;

// Legend positions and styles.
inline constexpr int32_t PLOT_LEGEND_NONE = 0;
inline constexpr int32_t PLOT_LEGEND_LEFT = 1;
inline constexpr int32_t PLOT_LEGEND_RIGHT = 2;
inline constexpr int32_t PLOT_LEGEND_TOP = 3;
inline constexpr int32_t PLOT_LEGEND_BOTTOM = 4;
inline constexpr int32_t PLOT_LEGEND_NUMBERS = 0;
inline constexpr int32_t PLOT_LEGEND_NAMES = 1;
inline constexpr int32_t PLOT_LEGEND_LARGE = 2;

// Pen types of markers and grids: 0 off, 1 thin, 2 bold, 3 dotted, 4..6 small, medium and
// large ticks (markers only).
inline constexpr int32_t PLOT_PEN_OFF = 0;
inline constexpr int32_t PLOT_PEN_THIN = 1;
inline constexpr int32_t PLOT_PEN_BOLD = 2;
inline constexpr int32_t PLOT_PEN_DOTTED = 3;
inline constexpr int32_t PLOT_PEN_SMALL_TICKS = 4;
inline constexpr int32_t PLOT_PEN_MEDIUM_TICKS = 5;
inline constexpr int32_t PLOT_PEN_LARGE_TICKS = 6;

// Rectangles of a diagram: 0, 1 the curve areas, 2, 3 the legend areas, 4 + c the legend
// item of channel c.
inline constexpr int32_t PLOT_RECT_CURVES = 0;
inline constexpr int32_t PLOT_RECT_LEGEND = 2;
inline constexpr int32_t PLOT_RECT_LEGEND_ITEM = 4;

// Right and bottom edges belong to the rectangle.
struct T_PlotRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
// The legend item of a channel that is not drawn: empty, so that no point lies in it.
inline constexpr T_PlotRect PLOT_NO_LEGEND_ITEM{0, 0, -1, -1};

struct T_PlotScale {
    T_PlotRect rect;          // area of the scale
    int32_t iType;            // PLOT_SCALE_...
    int32_t iVisible;         // 0: nothing of the scale is drawn
    char szFontName[84];
    int32_t iFontSize;        // points
    int32_t iChannel;         // 1..100 a channel's range, 101 time, 0 percent, < 0 none
    int32_t iFlags;           // PLOT_SCALE_FLAG_...
    int32_t iUnitCode;        // unit of labels with PLOT_SCALE_FLAG_VALUE_WITH_UNIT
    char szCaption[81];       // drawn along the scale; empty for none
    char szUnitSuffix[11];    // after the first label of a horizontal scale
    int32_t iPixelStart;      // horizontal: x of the minimum; vertical: top (the maximum)
    int32_t iPixelEnd;        // horizontal: x of the maximum; vertical: bottom (the minimum)
    int32_t iMinTickSpacing;  // pixels between ticks of a horizontal scale, at least
    double dblMin;
    double dblMax;            // may be below the minimum (a reversed axis)
    char szNumberFormat[88];  // picture of labels
};

struct T_PlotChannelDisplay {
    int32_t iValues;      // PLOT_VALUE_... bits
    int32_t iGraphStyle;  // PLOT_GRAPH_...
    int32_t iPenWidth;    // pixels; 0 a one-pixel pen
    uint32_t dwColor;     // colour value 0x00BBGGRR
    double dblDisplayMin;  // value at the bottom of the channel's diagram
    double dblDisplayMax;  // value at the top
};

struct T_PlotDiagram {
    int32_t iChannelCount;
    int32_t iSplit;               // nonzero: two diagrams above each other
    int32_t iFirstLowerChannel;   // with split: channels from here on go to the lower one
    char szChannelNames[PLOT_MAX_CHANNELS][16];
    char szDisplayFormats[PLOT_MAX_CHANNELS][81];
    int32_t iLegendPosition;      // PLOT_LEGEND_NONE .. PLOT_LEGEND_BOTTOM
    int32_t iLegendStyle;         // PLOT_LEGEND_NUMBERS .. PLOT_LEGEND_LARGE
    double dblPlotInterval;       // seconds per plot step (the watch window's plotter)
    double dblLastPlotTime;
    double dblLastMarkerTime;     // Unix seconds
    double dblLastLabelTime;
    double dblAverageCount;       // values averaged into the current plot step
    T_PlotChannelDisplay Channel[PLOT_MAX_CHANNELS];
    char szDateLabelFormat[81];   // used when the day changed since the last label
    char szTimeLabelFormat[81];
    int32_t iSmallMarkerStyle;
    char szSmallMarkerInterval[80];
    double dblSmallMarkerInterval;  // seconds
    int32_t iLargeMarkerStyle;
    char szLargeMarkerInterval[84];
    double dblLargeMarkerInterval;  // seconds
    int32_t iGridStyle;           // pen type of the horizontal value grid (0..3)
    uint32_t dwBackgroundColor;
    uint32_t dwScaleColor;        // axes, labels, grid
    uint32_t dwTimeLabelColor;
    uint32_t dwMarkerColor;
    int32_t iGridFromScales;      // nonzero: grid lines at the scales' steps
    double dblValueStep;          // label step of the last value scale drawn
    double dblTimeStep;           // label step of the last time scale drawn
    char szLegendFontName[84];
    int32_t iLegendFontSize;
    int32_t iBitmapHeight;
    int32_t iBitmapWidth;
    int32_t iCurveLeft;           // x0, shared by both diagrams
    int32_t iCurveRight;          // x1
    int32_t iCurveTop[2];
    int32_t iCurveBottom[2];
    T_PlotRect Rect[PLOT_NUM_RECTS];
    double dblPixelsPerSample;    // horizontal distance of successive samples
    T_PlotScale Scale[PLOT_NUM_SCALES];
    int32_t iDebugLayout;         // nonzero: the layout's rectangles are painted in colours
    int32_t iLastX[PLOT_MAX_CHANNELS];
    int32_t iLastY[3 * PLOT_MAX_CHANNELS];  // minimum, maximum, average of each channel
    int32_t iRestart;             // nonzero: the next curve point starts a new line
};
