// The settings of the two spectrum displays (display 0: the main window's spectrum graph and
// waterfall; display 1: the second spectrogram), their defaults and their part of the user
// file. Colours are Windows colour values (0x00BBGGRR, red in the low byte).
#pragma once

#include <cstdint>
#include <string>

#include "config/settings_rows.h"

constexpr int CFG_NUM_DISPLAYS = 2;
// Sections across the frequency axis: 0..3 the analyser channels 1..4, 4 the correlogram,
// 5 the amplitude bar. Section record 2 also carries the correlogram's lag and amplitude
// ranges in the files.
constexpr int CFG_NUM_DISPLAY_SECTIONS = 6;
constexpr int CFG_DISPLAY_SECTION_CORRELOGRAM = 4;
constexpr int CFG_DISPLAY_SECTION_AMPLITUDE_BAR = 5;
constexpr int CFG_NUM_SPECTRUM_PENS = 8;

// DrawingOptions bits.
constexpr int32_t CFG_DRAW_EMPHASISE_MIN_MAX = 0x0001;
constexpr int32_t CFG_DRAW_MULTICOLOUR_BARS = 0x0002;
constexpr int32_t CFG_DRAW_COARSE_GRAPH = 0x0004;
constexpr int32_t CFG_DRAW_PEAK_HOLD = 0x0008;
constexpr int32_t CFG_DRAW_MULTI_STRIP = 0x0010;
constexpr int32_t CFG_DRAW_LONG_TERM_AVERAGE = 0x0020;
constexpr int32_t CFG_DRAW_MOMENTARY_FFT = 0x0040;
constexpr int32_t CFG_DRAW_LAST_LINE_FFT = 0x0080;
constexpr int32_t CFG_DRAW_AUTO_RANGE = 0x0100;
constexpr int32_t CFG_DRAW_LABEL_DIAGRAMS = 0x0200;
constexpr int32_t CFG_DRAW_STEREO_COLOURS = 0x1000;
constexpr int32_t CFG_DRAW_CLEAR_UNBUFFERED = 0x2000;
constexpr int32_t CFG_DRAW_NO_REDRAW_ON_CHANGE = 0x4000;

// SpectrumStyleNPos arrangements.
constexpr int32_t CFG_STYLE_WATERFALL_ONLY = 0;
constexpr int32_t CFG_STYLE_GRAPH_LEFT = 1;
constexpr int32_t CFG_STYLE_GRAPH_RIGHT = 2;
constexpr int32_t CFG_STYLE_GRAPH_ONLY = 3;
constexpr int32_t CFG_STYLE_3D = 4;

// FreqScaleOptions bits.
constexpr int32_t CFG_FREQ_SCALE_RULER = 0x0001;     // labels along the scale, else across it
constexpr int32_t CFG_FREQ_SCALE_STATIONS = 0x0020;  // the radio station list on scale and graph

// FreqGridStyle bits.
constexpr int32_t CFG_FREQ_GRID_DOTTED = 0x1;

// AmplitudeBarOpts bits.
constexpr int32_t CFG_AMPL_BAR_SCALE = 0x2;        // a scale on the frequency-scale image
constexpr int32_t CFG_AMPL_BAR_LOGARITHMIC = 0x4;  // that scale in dB, else in percent

// SpectrumGridFontStyle: the font's style bits as GRAF_MakeFont takes them (1 bold, 2 italic,
// 4 underline), and the background of the amplitude labels.
constexpr int32_t CFG_GRID_FONT_STYLE_BITS = 0x7;
constexpr int32_t CFG_GRID_FONT_TRANSPARENT = 0x8;

// WaterTimeGrid bits.
constexpr int32_t CFG_TIME_GRID_ON = 0x1;
constexpr int32_t CFG_TIME_GRID_AUTOMATIC = 0x2;  // spacing from the waterfall's line interval

// CorrelogramOptions bit: the correlation uses only CorrelFmin..CorrelFmax.
constexpr int32_t CFG_CORREL_LIMIT_BAND = 0x1;

// TDDisplayOptions bits (the 3-D spectrum).
constexpr int32_t CFG_3D_AMPLITUDE_GRID = 0x01;
constexpr int32_t CFG_3D_SCROLL_LEFT = 0x02;           // else right
constexpr int32_t CFG_3D_HIDE_MAIN_FREQ_SCALE = 0x10;  // the two-dimensional frequency scale

// WaterTimeLabel codes.
constexpr int32_t CFG_TIME_LABEL_NONE = 0;
constexpr int32_t CFG_TIME_LABEL_SECONDS = 1;
constexpr int32_t CFG_TIME_LABEL_HH_MM = 2;
constexpr int32_t CFG_TIME_LABEL_HH_MM_SS = 3;
constexpr int32_t CFG_TIME_LABEL_USER = 4;  // the format of UserTimeLabel

// One section of a display across its frequency axis.
struct T_DisplayChannelConfig {
    int32_t SpectrumSource;  // 0 the display's analyser, 1 the transceiver's spectrum
    double FreqMin;          // Hz
    double FreqMax;          // Hz
    int32_t OnePixelPerBin;
    double AmplMin;  // in the analyser's unit
    double AmplMax;
    char WaterColorPalette[256];  // palette file, at most 255 characters
    int32_t VisualAGCMode;        // 0 off, 1 slow, 2 medium, 3 fast
    double VisualAGCRef;          // dB
    int32_t ColorPalContrast;
    int32_t ColorPalBrightness;
    int32_t ColorPalSaturation;
};

// One spectrum display.
struct T_DisplayConfig {
    int32_t EditFWithoutOffset;  // 1 = range fields without the VFO offset
    char UserDbOffset[260];      // expression of the "dB" reference, at most 255 characters
    double FreqOffset;           // Hz, added on the frequency scale
    int32_t SpectrumOrient;      // 1 = vertical frequency axis
    int32_t SpecGraphArea;       // pixels
    int32_t DrawingOptions;      // CFG_DRAW_...
    int32_t LogFreqScale;
    int32_t SplitFreqScale;
    int32_t SplitFreqPercent[4];  // widths of sections 0..3, percent
    int32_t WaterStripPixels;
    int32_t CorrelogramVisible;
    int32_t CorrelogramWidthPercent;
    int32_t CorrelogramOptions;  // CFG_CORREL_LIMIT_BAND
    double CorrelFmin;
    double CorrelFmax;
    int32_t AmplitudeBar;
    int32_t AmplitudeBarOpts;                    // CFG_AMPL_BAR_...
    int32_t AmplitudeBarSize;                    // pixels
    double AmplitudeBarRange;                    // percent of the full converter swing
    int32_t AmplBarShowChannelsFromWatchWindow;  // bit n-1 for watch channel n
    int32_t SpectrumMirror;
    int32_t SpectrumStyleNPos;  // CFG_STYLE_...
    char WaterLabelFontName[44];
    int32_t WaterLabelFontSize;
    char ScaleFontName[44];
    int32_t ScaleFontSize;
    char SpectrumGridFontName[44];
    int32_t SpectrumGridFontSize;
    int32_t SpectrumGridFontStyle;  // CFG_GRID_FONT_...
    int32_t FreqScaleOptions;     // CFG_FREQ_SCALE_...
    int32_t FreqScaleFixedSize;   // pixels, 0 = automatic
    int32_t SpectrumMathOptions;  // 0 none, 1 ch1 - ch2, 2 ch2 - ch1
    int32_t LongTermAvrgOptions;  // CLI_LTA_... bits (analysis/long_term_average.h)
    double LTAvrgHalfLife;       // minutes, 0 = no decay
    int32_t SpecialDisplayMode;  // 0 mono, 1 stereo, 2 phase waterfall, 3 azimuth diagram
    int32_t ReassignmentFlags;
    int32_t AmplitudeGrid;
    int32_t FrequencyGrid;
    int32_t FreqGridStyle;  // CFG_FREQ_GRID_...
    int32_t TDDisplayOptions;  // CFG_3D_... bits
    char TDFontName[44];
    int32_t TDFontSize;
    int32_t SpectrumBgColor;
    int32_t SpectrumGridColor;
    int32_t SpectrumPenColor[CFG_NUM_SPECTRUM_PENS];
    int32_t PenWidth;
    int32_t FreqscaleBgColor;
    int32_t FreqscaleFgColor;
    int32_t StationFreqColor;
    int32_t AmplBarBgColor;
    int32_t WaterFreqGrid;
    int32_t WaterBadColor;
    int32_t WaterGridColor;
    int32_t WaterLabelTextColor;
    int32_t WaterLabelBkgndColor;
    int32_t WaterLabelTransparent;
    int32_t CursorTextColor;
    int32_t CursorBkgndColor;
    int32_t WaterTimeGrid;   // CFG_TIME_GRID_...
    int32_t WaterTimeLabel;  // CFG_TIME_LABEL_...
    int32_t TDTimeLabel;
    char UserTimeLabel[84];  // at most 80 characters
    int32_t TimeGridStyle;   // 0 solid, 1 dotted, 2 small ticks
    double TimeGridSeconds;
    char TimeGridSource[88];     // expression giving the grid's time; at most 80 characters
    double WaterScrollInterval;  // seconds
    double PeakInterval;         // seconds
    int32_t WaterLineWidth;
    int32_t WaterScrollEnabled;
    int32_t AutoScrollSpeed;
    int32_t AutoScrollOverlap;  // 1 50 %, 2 75 %, 3 87.5 %, 4 93.75 %
    int32_t SmoothScroll;
    int32_t WaterfallAveraging;
    int32_t SpectrumActive;
    int32_t ChnIndividualContrast;
    T_DisplayChannelConfig Section[CFG_NUM_DISPLAY_SECTIONS];
};

// ReadCursorMode: the main window's cursor read-out.
constexpr int32_t CFG_CURSOR_OFF = 0;
constexpr int32_t CFG_CURSOR_TWO_INDEPENDENT = 1;
constexpr int32_t CFG_CURSOR_DELTA = 2;  // differences between two points

// ReadCursorOpts bits.
constexpr int32_t CFG_CURSOR_AMPLITUDE_FROM_MOUSE = 0x04;  // not from the plotted data
constexpr int32_t CFG_CURSOR_FOLLOWS_MOUSE = 0x08;         // cursor 1 follows the pointer
constexpr int32_t CFG_CURSOR_TEXT_AT_MOUSE = 0x10;         // information text near the pointer
constexpr int32_t CFG_CURSOR_OPAQUE_TEXT = 0x20;           // background behind the cursor text

// Gives one display its built-in defaults. defaultPalette: the waterfall palette file of
// every section. Display 1 differs from display 0 only in that its analyser is off.
void CFG_SetDisplayDefaults(T_DisplayConfig* display, int displayIndex, const char* defaultPalette);

// The cursor expression that shows the time of the spectrum under the cursor as hh:mm:ss,
// with as many decimals of the second as a waterfall scrolling at this interval (seconds)
// needs: one below 1 s, two below 0.1 s, three below 0.01 s.
std::string CFG_CursorTimeExpression(double waterScrollInterval);

// Gives the cursor settings of UConfig (kept in [DISPLAY]) their defaults; the cursor
// expression follows display 0's scroll interval, so the displays get theirs first.
void CFG_SetDisplayCursorDefaults();

// The rows of [DISPLAY] and [DISPLAY2], the display part of the user file (loaded after the
// analyser sections, which hold the displays' dB references).
T_CFG_SectionList CFG_DisplaySections();
