// The monitor scopes' picture: a short snapshot of a tap point drawn as an oscilloscope trace
// with optional graticule, AC coupling, a trigger on the rising mean crossing and the clipping
// colour from the first sample above 0.707 of full scale. The windows (input and output) own
// one T_MonitorScopeState each and hand their snapshots here. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "util/bitmap_canvas.h"

inline constexpr int32_t MONSCOPE_OPTION_GRID = 0x01;
inline constexpr int32_t MONSCOPE_OPTION_AC = 0x02;
inline constexpr double MONSCOPE_CLIP_LEVEL = 0.707;

struct T_MonitorScopeState {
    int32_t Index = 0;         // 0 input monitor, 1 output monitor
    bool Initialised = false;  // settings loaded
    bool FirstDraw = true;
    int32_t CaptionNode = -1;  // the tap point the caption names
    std::string Caption;       // the window's caption, set when the tap point changes
    std::string InfoText;      // the grid step ("... /div") or empty
    std::string YField = "1";  // the magnification fields as typed
    std::string XField = "1";
};

// The number in a magnification field; 1 when empty or not a number.
double MONSCOPE_FieldValue(const std::string& text);

// Draws one snapshot of n samples into the target, which takes the given size (the image's).
// Returns true when a trace was drawn: the image is larger than 10 x 10, samples are given,
// n > 50 and the full-scale value is above 0.
bool MONSCOPE_DrawScope(T_MonitorScopeState* scope, TBitmap* target, int32_t width, int32_t height,
                        const float* samples, float sampleRate, float fullScale, int32_t n);
