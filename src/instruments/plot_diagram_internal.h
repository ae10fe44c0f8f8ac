// Helpers shared by the files of the plot diagram.
#pragma once

#include <cstdint>
#include <string>

#include "instruments/plot_records.h"
#include "util/bitmap_canvas.h"

// The time scale below diagram d: scale 6 + d, except that the upper diagram uses scale 7
// when that is visible and shows the time.
int32_t PLOT_BottomScaleIndex(const T_PlotDiagram* diagram, int32_t d);

// A canvas without pixels, in the legend font, for measuring.
TBitmap PLOT_LegendFontProbe(const T_PlotDiagram* diagram);

// The channel's name (at most its 15 characters, even without a terminator).
std::string PLOT_ChannelName(const T_PlotDiagram* diagram, int32_t channel);
