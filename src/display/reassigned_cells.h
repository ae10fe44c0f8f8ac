// The waterfall line of a reassigned spectrum: the strongest bin per pixel, the bins painted at
// their reassigned frequencies, or time- and frequency-reassigned cells that hold energy back
// until the line of the block part it belongs to; and the switch of the reassigned display.
// Main thread only.
#pragma once

#include <cstdint>

#include "config/display_settings.h"
#include "dsp/reassigned_spectrum.h"

// ReassignmentFlags styles (its two low bits).
inline constexpr int32_t RASP_STYLE_STRONGEST_BIN = 0;
inline constexpr int32_t RASP_STYLE_FREQUENCY = 1;
inline constexpr int32_t RASP_STYLE_TIME_AND_FREQUENCY = 2;

// Draws count pixels (blue, green, red, 0) of display 0's section from the reassigned spectrum
// with the record's ReassignmentFlags style; row: the analyser channel row (0 or 1) whose cells
// are used. Returns 1 when the line was drawn, 0 when the spectrum is not a reassigned one or
// the cell grid cannot be had (then the caller draws the line itself).
int RASP_DrawCells(int row, const T_SPECTRUM* spectrum, const T_DisplayConfig* record, int section, uint8_t* pixels,
                   int32_t count);

// Sets the main analyser's first channel to complex output and the main display's
// ReassignmentFlags to value (0 = classic spectrogram).
void RASP_SetMode(int32_t value);
