// Stand-ins for the instruments that are not built yet: the monitor scopes and the watch
// window's plotter, as far as the main loop drives them.
#pragma once

// Draws each visible monitor scope whose snapshot is complete and not yet drawn. No scopes yet.
inline void DrawMonitorScopes() {}

// One plotter step of the watch window when it is visible. No watch window yet.
inline void WATCH_PlotterStepWhenVisible(double /*unixTime*/) {}

// Initialises the plot buffer and the plotter's time base.
inline void WATCH_Init() {}
