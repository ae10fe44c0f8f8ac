// The display areas of the main window a pointer can be over, and the mouse buttons, as the
// pointer handlers of graph, frequency scale and waterfall share them.
#pragma once

#include <cstdint>

constexpr int32_t APP_AREA_NONE = 0;
constexpr int32_t APP_AREA_GRAPH = 1;
constexpr int32_t APP_AREA_FREQ_SCALE = 2;
constexpr int32_t APP_AREA_WATERFALL = 3;

constexpr int32_t APP_BUTTON_LEFT = 1;
constexpr int32_t APP_BUTTON_RIGHT = 2;
