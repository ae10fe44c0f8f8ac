// The labels the painters put over the spectrum graph and the frequency scale: the markers of
// the digimode terminals (dragged in the graph to retune a terminal, named when hovered) and
// the stations of the frequency list (their database entry shown on a click). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct T_MainWindow;

// The terminal whose marker the mouse holds in the graph; -1 none.
extern int32_t DraggedTerminalMarker;

// The identifier of the label under the point in one of the click-area lists, -1 for none.
int32_t DisplayLabelAt(int list, int32_t x, int32_t y);

// A value with `digits` significant digits, never in exponent form, a blank and the unit.
std::string FormatSignificant(double value, int digits, const char* unit);

// The text of a frequency-list entry as the station info shows it; empty for an unknown id.
std::string FreqListEntryText(int32_t id);

// The read-only memo window: caption, info line, text.
using T_StationInfoWindow =
    std::function<void(const std::string& caption, const std::string& info, const std::string& text)>;
// Installed by the window layer; without one the entry is not shown.
extern T_StationInfoWindow StationInfoWindow;

// Shows the database entry of a station; false for an unknown id.
bool ShowFreqListEntry(int32_t id);

// Retunes the dragged terminal to the displayed frequency `freq` of section `section`.
void DragTerminalMarker(int section, double freq);

// A double click over a terminal marker in the graph opens that terminal's window; false when
// the point is over none.
bool Img_SpectrumPlotDblClick(T_MainWindow& form, int32_t x, int32_t y);
