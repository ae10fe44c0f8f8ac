// The watch window's plot options without the window: the diagram (pens, markers, labels,
// colours, legend, fonts, axes) back into the settings, the settings' axes as the diagram's
// scales, and moving a row of the watch list's grid. Main thread only.
#pragma once

#include <cstdint>

// The settings keep seven axes (upper left, upper right, upper top, upper bottom, lower left,
// lower right, lower top); these are the diagram's scales they describe.
inline constexpr int32_t WATCH_SETTINGS_AXES = 7;
inline constexpr int32_t WATCH_SCALE_OF_AXIS[WATCH_SETTINGS_AXES] = {0, 2, 4, 6, 1, 3, 5};

// Plot interval, markers, label formats, grid style, colours, per-channel pens, split, legend,
// fonts and axes from WatchDiagram into UConfig.Watch (the eighth axis of the settings stays).
void WATCH_DiagramToSettings();

// Moves grid row `from` to `to` (both 1-based rows of channels, the titles' row 0 stays),
// numbers the first column 1, 2, 3 ... from the top, marks the grid edited and evaluates the
// list. False when a row is outside the grid.
bool WATCH_MoveGridRow(int32_t from, int32_t to);
