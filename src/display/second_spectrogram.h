// The second spectrogram: the picture of the second analyser (analyser 1, display 1) as a
// scrolling waterfall with its own time and frequency scales. The analysis scheduler runs the
// analyser in the main loop's analysis row while the shown window wants lines, and the analyser
// publishes them to the spectrum feed; this unit keeps each new line from there until the
// window's timer paints it with the shared waterfall painter. It also keeps the analyser's FFT
// matched to the settings, notices settings changes by a checksum, and moves and zooms the
// frequency range. The window itself is display/ui/second_spectrogram_window.*. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "dsp/spectrum_feed.h"
#include "instruments/plot_records.h"
#include "util/bitmap_canvas.h"

inline constexpr int SCNDGRAM_DISPLAY = 1;   // display and analyser index of everything here
inline constexpr int SCNDGRAM_RIGHT_SCALE = 2;
inline constexpr int SCNDGRAM_BOTTOM_SCALE = 6;
inline constexpr int SCNDGRAM_LEFT_MARGIN = 0;
inline constexpr int SCNDGRAM_TOP_MARGIN = 4;
inline constexpr double SCNDGRAM_MIN_LINE_INTERVAL = 0.005;  // seconds
inline constexpr int32_t SCNDGRAM_MAX_COMPLEX_FFT = 32768;
inline constexpr int32_t SCNDGRAM_MAX_LINE_VALUES = 2097152;
inline constexpr int32_t SCNDGRAM_MIN_IMAGE_SIZE = 21;  // pixels in either direction

// What the window keeps between its ticks.
struct T_SecondSpectrogram {
    T_PlotRect PlotArea{};  // right and bottom inclusive
    int32_t LineCounter = 0;
    T_PlotScale Scales[PLOT_NUM_SCALES]{};
    int32_t Checksum = -1;  // of the analyser's and the display's settings, -1: not taken yet
    T_SpectrumFeedReader Reader{SCNDGRAM_DISPLAY, 0, 0};
    int64_t LinesDrawn = 0;
    // The lines published since the last tick, oldest first, while the window is shown.
    std::deque<std::shared_ptr<const T_SpectrumLine>> Pending;
    // Of the settings the analyser's FFT was last prepared for by the analysis row; -1: none.
    int32_t AnalyserChecksum = -1;
};

// The window was shown: from now on its state keeps every line the second analyser publishes,
// and the analysis row runs the analyser for it. Null: no window wants lines.
void SCNDGRAM_SetShownState(T_SecondSpectrogram* state);
// The window goes: its state no longer keeps lines (nothing when another state is the shown one).
void SCNDGRAM_ForgetState(const T_SecondSpectrogram* state);

// The second analyser's turn in the main loop's analysis row: while the shown window wants lines
// (its spectrum active and its line drawable: a ring, a line width, a plot area), the analyser's
// FFT follows changed settings and the analysis scheduler runs it at its own pace. now: the
// performance counter, counterFrequency its counts per second. True when it made a line.
bool SCNDGRAM_ServeAnalyser(int64_t now, int64_t counterFrequency);

// The checksum of analyser 1's and display 1's settings records.
int32_t SCNDGRAM_SettingsChecksum();

// Keeps the second analyser's FFT as the settings ask: its ring rebuilt when the complex mode
// changed, a complex FFT limited to 32,768 points in the settings, the FFT object made anew
// when length, complex input or complex output differ. True when a new FFT object was made.
bool SCNDGRAM_PrepareFft();

// Lays out and draws the two scales and the margins into the bitmap, and sets the plot area.
void SCNDGRAM_UpdateScales(T_SecondSpectrogram* state, TBitmap* bitmap);

// The settings part of a timer tick: when the checksum changed, the FFT is prepared, the
// scales are redrawn and the palette file of channel 0 (when named) is loaded into the
// display's user palette 0. True when the settings had changed; *timerMs then holds the
// timer interval the line interval asks for (-1: keep the interval).
bool SCNDGRAM_FollowSettings(T_SecondSpectrogram* state, TBitmap* bitmap, int* timerMs);

// A step before the line is taken (a test publishes its line there); true when it published one.
using SCNDGRAM_AnalyserStep = std::function<bool()>;

// One line: the step runs (when given), and the oldest line kept since the last one (else the
// feed's newest line that the reader has not taken) is painted at the plot area's newest edge,
// the area scrolled first when scrolling is on. 0 when nothing could be done (no ring status, a
// line width below 1, an empty plot area), else 1 (also while the analyser waits for samples).
int SCNDGRAM_DrawNextLine(T_SecondSpectrogram* state, TBitmap* bitmap, const SCNDGRAM_AnalyserStep& analyse);

// The frequency buttons: "<", ">", "+" (zoom in) and "-" (zoom out) on section 0's range.
void SCNDGRAM_ScrollLeft();
void SCNDGRAM_ScrollRight();
void SCNDGRAM_ZoomIn();
void SCNDGRAM_ZoomOut();

// A palette of the palettes folder (by its name without ".pal") for channel 0: it becomes
// WaterColorPalette, is loaded into the display's user palette 0 and the effective palettes
// are rebuilt. False, with nothing changed, when the file does not exist or cannot be read.
bool SCNDGRAM_SelectPalette(const std::string& caption);
