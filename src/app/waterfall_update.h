// The waterfall is drawn only from the spectrum buffer: the live update turns the newest
// buffered spectra into lines (one line per group of channel spectra), the redraw paints older
// lines again, a limited batch per main-timer tick, after the view or the settings changed. The
// waterfall does that itself (display/main_waterfall.h); these hand it the main window's view.
// Also the user dB offset that the analysis driver uses.
#pragma once

#include <QImage>

#include <cstdint>

#include "app/main_graph.h"
#include "dsp/spectrum_record.h"

struct T_MainWindow;

// Draws the n newest waterfall lines (the caller has just appended them).
void UpdateWaterfallFromBuffer(T_MainWindow& form, int n);

// One batch of a repaint in progress; true when it drew anything.
bool RedrawWaterfallFromBuffer(T_MainWindow& form);

// Reads the spectra of one line from the buffer index on (which it advances) into
// WaterfallReadSpectra; returns how many, at most maxOut.
int ReadWaterfallLineSpectra(uint64_t* index, T_SPECTRUM** out, int maxOut);

// Re-evaluates the display's user dB offset when due (or when forced).
void RefreshUserDbOffset(T_MainWindow& form, bool force);

double GetDisplayChannelCentreFreq(int display, int channel);

// Draws the spectrum graph from up to two spectra into Img_SpectrumPlot's bitmap.
void APP_DrawSpectrumGraph(T_MainWindow& form, const T_SPECTRUM* a, const T_SPECTRUM* b);

// The bitmap the live update draws into and the one shown.
QImage* APP_HiddenWaterfallBitmap(T_MainWindow& form);
QImage* APP_ShownWaterfallBitmap(T_MainWindow& form);
