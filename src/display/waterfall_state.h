// The bookkeeping of the two waterfalls (display 0 the main window's, display 1 the second
// spectrogram's): lines that fit, the current line, the newest line's time, the line
// interval, restarts, the automatic level offsets of the sections, the mapping of a time and
// frequency to a waterfall pixel, and the reading back of buffered spectra. The sweep that the
// trigger drives is the analyser's of the display's number (T_Analyser::Sweep): the waterfall
// reads it, and tells the analyser its lines. Main thread only.
#pragma once

#include <cstdint>

#include "analysis/analyser.h"
#include "config/display_settings.h"
#include "dsp/spectrum_record.h"

class QImage;

constexpr int32_t SPECDISP_WATERFALL_SCROLLING = ANALYSER_SWEEP_SCROLLING;

// One per display. Fields marked "main window" get their meaning from the main window's
// waterfall update; the painters only initialise them.
struct T_WATERFALL_STATE {
    int64_t LineCounter;        // main window
    int32_t TextHeight;         // of the last waterfall-text font, 16 at init
    double UpdateTime;          // main window; -1 at restart
    int32_t UpdateIndex;        // main window; -1 at restart
    int32_t Lines;              // lines that fit into the bitmap
    int32_t CurrentLine;
    uint32_t SweepStartsSeen;   // the analyser's sweeps started that this waterfall began
    double NewestTime;          // Unix seconds of the newest line
    double LineInterval;        // seconds per line
    int32_t NewStripIndex;      // main window; -1 at init, 0 at restart
    // Restart values.
    int32_t RestartLine;
    int64_t RestartBufferIndex;  // spectrum-buffer index of the newest spectrum
    int32_t RestartIndex;        // -1
    double RestartTime;          // -1
    double RestartLineInterval;
    double RestartTime2;         // 0
    uint8_t StripBookkeeping[16];
    int64_t RestartLineCounter;
    // The rest is the main window's: the strips, the event circle of a repaint, the live time
    // grid, the buffer index of the newest line, and the analysis scheduler's stamps.
    int32_t StripCounter;       // strips begun ("sweeps" in the interpreter)
    int32_t StripLineCount;     // lines since the strip began
    int32_t StripState;         // 0 free-running, 1 requested, 2 running after a request, 3 stopped
    double StripStartTimes[4];  // requested strip starts, Unix seconds; 0 = unused
    double EventFrequency;      // of the event the repaint marks with a circle
    char EventText[2000];
    uint64_t NewestIndex;       // spectrum-buffer index of the newest line
    double LastGridTime;        // time of the live time grid's last line
    int32_t LinesSinceLabel;
    double NewestLabelTime;     // time of the live grid's newest label (0: none yet)
    int64_t NewestLabelLine;    // LineCounter when it was drawn
    int32_t NewestLabelHeight;  // its text height in pixels
    uint64_t PendingLabelIndex;  // buffer index of the repaint's pending time label
    double RepaintLabelTime;     // time of the repaint's last label (0: none yet)
    int64_t LastProductiveCall;  // performance-counter stamps of the analysis scheduler
    int64_t LastIdleCall;
};

extern T_WATERFALL_STATE WaterfallStates[CFG_NUM_DISPLAYS];
// The line whose label is being evaluated (for the label expressions' "water.line_nr").
extern int32_t SPECDISP_LabelledLine;

// The smoothed automatic level offsets of the six sections (1e300 = not yet set).
constexpr double SPECDISP_AGC_NOT_SET = 1e300;
extern double WaterfallAgcOffsets[CFG_NUM_DISPLAY_SECTIONS];

int32_t SPECDISP_GetWaterfallCapacity(const QImage* bitmap, int display);
// A current line outside 0..Lines - 1 becomes the last row, except in single-sweep mode.
void SPECDISP_ClampWaterfallLine(int display);
// The display's analyser starts a sweep (unless one is running); the waterfall begins it at its
// last row.
T_WATERFALL_STATE* SPECDISP_StartWaterfallScrolling(int display);
// Both waterfalls and their analysers meet: a waterfall whose analyser started a sweep begins it
// at its last row, and each analyser is told its waterfall's lines, current line and capacity.
// Called wherever those change, so an analyser always runs with its waterfall's values.
void SPECDISP_ShareWaterfallsWithAnalysers();
// A state of the two waterfalls also restarts the sweep and the read index of its analyser.
void SPECDISP_InitWaterfallState(T_WATERFALL_STATE* state);
// flag 0 asks the main timer to restart the main waterfall.
void SPECDISP_RequestWaterfallRestart(int flag);
void SPECDISP_RestartWaterfall(T_WATERFALL_STATE* state);

// Time of the oldest line that fits.
double SPECDISP_GetWaterfallStartTime(const T_WATERFALL_STATE* state);
// SPECDISP_TimeFreqToWaterfallXY clamp bit: both fractions are limited to 0..1.
constexpr int SPECDISP_XY_CLAMP = 0x1;
// Pixel of a time and frequency in the main waterfall's layout (WaterfallLayout, current
// section); clamp: SPECDISP_XY_CLAMP or 0. 1 on success.
int SPECDISP_TimeFreqToWaterfallXY(int display, int section, int clamp, double t, double f,
                                   int32_t* x, int32_t* y);

// Reads the record at *index from the spectrum buffer (replacing *spectrum as needed) and
// advances the index past it; text records are skipped (at most 1000). 0 when the buffer has
// no record there.
int SPECDISP_ReadNextBufferedSpectrum(uint64_t* index, T_SPECTRUM** spectrum);

// Unit start: level offsets not set, the waterfall layout cleared, both states initialised.
void SPECDISP_InitWaterfallUnit();
