// The geometry that every painter of the spectrum displays shares: how an image is divided
// into sections along the frequency axis, how the frequency axis of a section maps pixels to
// frequencies and FFT bins (linear or logarithmic), how amplitudes map to graph pixels, the
// automatic amplitude range, the marked range, the status-message slots and the request flags
// through which painters and setters ask the main timer for redraws. Nothing here draws.
//
// Display d is 0 (main window) or 1 (second spectrogram); section s is 0..5 (0..3 the analyser
// channels, 4 the correlogram, 5 the amplitude bar). Main thread only.
#pragma once

#include <cstdint>

#include "config/display_settings.h"
#include "dsp/spectrum_record.h"

// The division of one image across its frequency axis.
struct T_SPECDISP_LAYOUT {
    int32_t Valid;        // 1, except 0 for the 3-D style with CFG_3D_HIDE_MAIN_FREQ_SCALE
    int32_t Orientation;  // SpectrumOrient: 0 frequency axis horizontal, 1 vertical
    int32_t SeparatorPos[CFG_NUM_DISPLAY_SECTIONS];  // end of the section + 2
    int32_t SectionStart[CFG_NUM_DISPLAY_SECTIONS];  // along the frequency axis
    int32_t SectionSize[CFG_NUM_DISPLAY_SECTIONS];   // 0 for an absent section
    int32_t CurrentStart;                            // filled by SPECDISP_SelectLayoutSection
    int32_t CurrentEnd;                              // start + size
    int32_t CurrentSize;
    int32_t StripCount;  // waterfall strips
    int32_t WidthM1;     // image width - 1
    int32_t HeightM1;    // image height - 1
    // Extent of the waterfall's time axis (first pixel and pixel count); the waterfall update
    // fills them, the layout computation leaves them 0.
    int32_t TimeAxisStart;
    int32_t TimeAxisSize;
};

constexpr int32_t SPECDISP_AXIS_CHECK_WORD = 1234;
constexpr int32_t SPECDISP_MAX_BIN_INDEX = 0x400000;

// The frequency axis of one section for one spectrum. Fields of the scale not in use are 0.
struct T_SPECDISP_FREQ_AXIS {
    int32_t LogScale;
    int32_t PixelCount;
    double FMin;              // Hz
    double FMax;              // Hz
    double BinWidth;          // Hz, at least 1e-6
    double PixelsPerLogUnit;  // logarithmic: pixel count / ln(fmax / fmin)
    double FirstBin;          // logarithmic: fmin / bin width
    double BinOffset;         // linear: (fmin - frequency of bin 0) / bin width + 0.5
    double BinsPerPixel;      // linear: (fmax - fmin) / (pixel count x bin width)
    int32_t CheckWord;        // SPECDISP_AXIS_CHECK_WORD
};

// A region marked with the mouse in the graph or the waterfall.
constexpr int32_t SPECDISP_MARKER_TIME_FREQ = 3;  // kind: follows the waterfall's scrolling
struct T_MARKER_RANGE {
    int32_t Active;
    int32_t FrameShown;
    int32_t Kind;
    int32_t FrameX;
    int32_t FrameY;
    int32_t Section;
    double Freq1, Ampl1, Time1;  // Hz, the section's unit, Unix seconds
    double Freq2, Ampl2, Time2;
};

// Request flags shared with the main timer, which polls them once per tick.
constexpr int SPECDISP_NUM_UPDATE_REQUESTS = 19;
constexpr int SPECDISP_REQ_RESTART_WATERFALL = 8;
constexpr int SPECDISP_REQ_FREQ_SCALE = 9;
constexpr int SPECDISP_REQ_MARKER_IMAGES = 10;
constexpr int SPECDISP_REQ_SPECTRUM_GRAPH = 11;
constexpr int SPECDISP_REQ_MARKER_FRAME = 12;
constexpr int SPECDISP_REQ_FREQ_CONTROLS = 14;
// Members 0..7 count the peak-hold windows (-1 = empty); 10, 13 and 15..18 belong to the main
// window.
extern int32_t DisplayUpdateRequests[SPECDISP_NUM_UPDATE_REQUESTS];

// Status-message slots.
constexpr int SPECDISP_STATUS_SLOTS = 16;
constexpr int SPECDISP_STATUS_TEXT_SIZE = 81;  // 80 characters and the terminator
// SPECDISP_SetStatusMessage takes the slot in the low bits, beside the flag.
constexpr int SPECDISP_STATUS_SLOT_MASK = SPECDISP_STATUS_SLOTS - 1;
constexpr int SPECDISP_STATUS_MAKE_CURRENT = 0x10;
extern char SpecDispStatusText[SPECDISP_STATUS_SLOTS][SPECDISP_STATUS_TEXT_SIZE];
// The lifetime in ms of each slot's text: 0 keeps it until it is replaced; above 0 the main
// loop counts it down and empties the slot.
extern int32_t SpecDispStatusLifetimeMs[SPECDISP_STATUS_SLOTS];
extern int32_t SpecDispCurrentStatusSlot;

// The layout of the main waterfall, recomputed by the waterfall update before it draws.
extern T_SPECDISP_LAYOUT WaterfallLayout;

// Section presence and layout.
bool SPECDISP_ShowsSeparateChannels(int display);
int SPECDISP_GetLastSection(int display);
bool SPECDISP_HasAmplitudeBar(const T_DisplayConfig* record);
bool SPECDISP_HasCorrelogram(const T_DisplayConfig* record);
bool SPECDISP_IsSectionVisible(int display, int section);
void SPECDISP_CalcWaterfallStrips(const T_DisplayConfig* record, int32_t width, int32_t height,
                                  int32_t* count, int32_t* stripSize);
// strip -1: the image is not divided into strips. layout may be null.
void SPECDISP_CalcLayout(int display, int32_t width, int32_t height, int32_t strip,
                         T_SPECDISP_LAYOUT* layout);
// The size in pixels of a section along the frequency axis, for the display's image of the
// size it has now (DisplayImageWidth, DisplayImageHeight).
int32_t SPECDISP_GetSectionSize(int display, int section);
// The end frequency at which a section of display 0 from `start` shows one pixel per FFT bin.
double SPECDISP_OnePixelPerBinEndFreq(int section, double start);
void SPECDISP_SelectLayoutSection(T_SPECDISP_LAYOUT* layout, int section);
void SPECDISP_ClearDisplayLayout(T_SPECDISP_LAYOUT* layout);

// The display index a settings record belongs to (0 for any record but display 1's).
int SPECDISP_DisplayOfRecord(const T_DisplayConfig* record);

// Frequency ranges and axes.
void SPECDISP_GetFrequencyLimits(int display, int section, double* fmin, double* fmax, int wide);
void SPECDISP_GetSectionFreqRange(const T_DisplayConfig* record, int section, double* fmin,
                                  double* fmax);
void SPECDISP_InitFreqAxis(int display, int section, int strip, int32_t pixelCount,
                           double bin0Frequency, double binWidth, T_SPECDISP_FREQ_AXIS* axis);
int32_t SPECDISP_FreqAxisPixelToBin(const T_SPECDISP_FREQ_AXIS* axis, int32_t pixel);
double SPECDISP_FreqAxisPixelToFreq(const T_SPECDISP_FREQ_AXIS* axis, int32_t pixel,
                                    int32_t* inside);
// mode 2: a frequency that lies inside the axis once the display offset is removed is taken
// so.
int32_t SPECDISP_FreqAxisFreqToPixel(const T_SPECDISP_FREQ_AXIS* axis, double frequency,
                                     int mode);
bool SPECDISP_IsInsideNyquist(double frequency);
void SPECDISP_FoldFrequency(double* frequency);
const char* SPECDISP_GetFreqUnitText(int display, int section);
int32_t SPECDISP_GetFreqUnitCode(int display, int section);
int32_t SPECDISP_GetCorrelogramAmplUnit();

// Amplitude mapping of the spectrum graph.
void SPECDISP_GetAmplitudeRange(int display, int section, double* min, double* max,
                                int32_t* unit);
// The configured range, or the displayed automatic range of the section's group when
// DrawingOptions bit 8 is set and that range is usable. Every curve of one repaint gets the
// same range.
void SPECDISP_GetAmplitudeDisplayRange(const T_DisplayConfig* record, int section, double* min,
                                       double* max, int32_t* unit);
// Widens the running automatic range of a section's group by one value.
void SPECDISP_UpdateAutoRange(double value, int section = 0);
// At the start of a graph repaint: fixes the displayed automatic ranges from the values
// plotted in the previous repaint and resets the running ranges.
void SPECDISP_BeginAutoRange(const T_DisplayConfig* record);
void SPECDISP_CalcAmplitudeScale(int32_t width, int32_t height, double min, double max,
                                 double* scale, double* offset, int32_t* lastPixel,
                                 int display = 0);
bool SPECDISP_AmplitudeToPixel(double amplitude, int32_t* pixel, double scale, double offset,
                               int32_t lastPixel);
int SPECDISP_SpectrumToGraphXY(int32_t width, int32_t height, int section, int strip,
                               double frequency, int mode, double amplitude, int32_t* x,
                               int32_t* y);
int SPECDISP_GraphXYToSpectrum(int32_t width, int32_t height, int32_t x, int32_t y,
                               int* section, double* frequency, double* amplitude);

// Waterfall mapping.
int SPECDISP_FindSectionAtPixel(const T_SPECTRUM* spectrum, int32_t width, int32_t height,
                                int32_t x, int32_t y, T_SPECDISP_FREQ_AXIS* axis);
bool SPECDISP_WaterfallPixelToBin(const T_DisplayConfig* record, const T_SPECTRUM* spectrum,
                                  int32_t width, int32_t height, int32_t x, int32_t y,
                                  int32_t* sectionSize, int* section, int32_t* binsPerPixel,
                                  int32_t* bin);

// Unit services.
void SPECDISP_InitMarkerRange(T_MARKER_RANGE* range);
void SPECDISP_SortMarkerRange(T_MARKER_RANGE* range);
int32_t SPECDISP_ManhattanDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void SPECDISP_SetStatusMessage(int slotAndFlags, const char* text);

// VFO.
void SPECDISP_OnVfoFrequencyChanged(double frequency);
