// The mouse on the spectrum graph and the waterfall: the text beside the pointer, the readout
// cursor set by a click, and the range marked by dragging (the marker frame with its popup).
#pragma once

#include "app/pointer_areas.h"

#include <cstdint>
#include <string>

#include "app/readout_cursors.h"

struct T_MainWindow;
struct T_MainFormDisplay;
struct T_MARKER_RANGE;
struct T_SPECTRUM;

// The spectra under the cursors live in MainFormDisplay.CursorSpectra, where the interpreter's
// "cursor.spectrum" finds them.


struct T_MouseEvent {
    T_PointerPoint Point;
    int32_t Buttons = 0;  // held (moves) or released (up): APP_BUTTON_...
    bool Shift = false;
};

void Img_SpectrumPlotMouseDown(T_MainWindow& form, const T_MouseEvent& event);
void Img_SpectrumPlotMouseMove(T_MainWindow& form, const T_MouseEvent& event);
void Img_SpectrumPlotMouseUp(T_MainWindow& form, const T_MouseEvent& event);
void Img_WaterfallMouseDown(T_MainWindow& form, const T_MouseEvent& event);
void Img_WaterfallMouseMove(T_MainWindow& form, const T_MouseEvent& event);
void Img_WaterfallMouseUp(T_MainWindow& form, const T_MouseEvent& event);

// Section, bin, frequency and level at a waterfall pixel, read back from the spectrum buffer
// into the cursor spectra; false when the line is older than the buffer holds.
bool GetWaterfallPointInfo(T_MainWindow& form, int32_t x, int32_t y, int* section, int32_t* bin,
                           double* freq, double* level);
// Points the graph at the cursor spectra.
void SelectCursorSpectra();

// flags: bit 0 activate (range mode), bit 1 deactivate, bit 2 place the corners from the
// range's values first.
void ShowMarkerFrame(T_MainFormDisplay* mainForm, T_MARKER_RANGE* range, int flags);
// True when a marked range on the waterfall is shown and not being dragged.
bool MarkerFrameOnWaterfallActive();
// The caption of the marker-frame popup's info line.
std::string MarkerFrameInfoText(const T_MARKER_RANGE& range);

void ShowMovingCursorText(T_MainWindow& form, const T_PointerPoint& point, const std::string& text);
std::string MovingCursorValues(int section, double freq, double level, int32_t unit);
