// The View menu's and the graph popup's switches of the main display: which of graph and
// waterfall are shown and the spectrum graph's drawing options. They change the main
// display's settings and ask the main timer to rebuild or repaint; they draw nothing.
#pragma once

#include <cstdint>

struct T_MainWindow;

void Menu_SpectrumGraphVisibleClick(T_MainWindow& form);
void Menu_WaterfallVisibleClick(T_MainWindow& form);

// The graph's drawing options: inverts the bits of DrawingOptions and raises the requests.
enum class T_GraphOption {
    MinMax, Bars, Coarse, PeakHold, LongTermAverage, MomentaryFft, NormalFft, AutoRange,
    RadioStations, MultiStrip, Correlogram
};
void ToggleGraphOption(T_MainWindow& form, T_GraphOption option);
