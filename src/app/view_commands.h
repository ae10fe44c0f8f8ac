// The View menu's and the graph popup's switches of the main display: which of graph and
// waterfall are shown and the spectrum graph's drawing options. They change the main
// display's settings and ask the main timer to rebuild or repaint; they draw nothing. Also the
// View menu's window items, the File menu's two exit commands and what follows a resized
// control panel.
#pragma once

#include <cstdint>

struct T_MainWindow;

// 1 while the system's handler of a web page is being started (the exit command warns then).
extern int32_t ShellExecuteBusy;

void Menu_SpectrumGraphVisibleClick(T_MainWindow& form);
void Menu_WaterfallVisibleClick(T_MainWindow& form);

// The graph's drawing options: inverts the bits of DrawingOptions and raises the requests.
enum class T_GraphOption {
    MinMax, Bars, Coarse, PeakHold, LongTermAverage, MomentaryFft, NormalFft, AutoRange,
    RadioStations, MultiStrip, Correlogram
};
void ToggleGraphOption(T_MainWindow& form, T_GraphOption option);

// The station list file item of the graph popup: the user picks the files.
void MI_Graph_RadioStationFilenameClick(T_MainWindow& form);
// The View menu's amplitude bar item: the waterfall popup's "Toggle on/off".
void MI_ViewAmplitudeBarClick(T_MainWindow& form);

// The debug window's pages; the error history's and the traffic monitor's clear the pending
// request of errors to show the window.
void MI_ShowDebugWindow_MainClick(T_MainWindow& form);
void Menu_ViewErrorHistoryClick(T_MainWindow& form);
void Menu_CpuPerformanceWindowClick(T_MainWindow& form);
void MI_ShowDebugWindow_MiscClick(T_MainWindow& form);
void MI_ViewCommsClick(T_MainWindow& form);
// The configuration dialog on its "Audio Files" page.
void MM_WaveFileSettingsClick(T_MainWindow& form);

// "Exit" saves the settings on closing; while the shell still opens a document the user is told
// once, and the window closes all the same. "Exit without saving" leaves the files as they are.
void ExitClick(T_MainWindow& form);
void ExitWithoutSavingClick(T_MainWindow& form);

// The splitter between control panel and display moved: the display is arranged for the
// panel's new size, the frequency fields' fonts fit their new sizes, and the colour controls
// and legend are refreshed.
void HSplit1Moved(T_MainWindow& form, int panelWidth, int panelHeight);
// The "Freq" page changed its size: fonts and colour controls as above, the display stays.
void TS_FreqResize(T_MainWindow& form);
