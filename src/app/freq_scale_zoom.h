// Zooming a display section from the frequency scale's popup and the spectrum graph's popup:
// in around the clicked frequency to a tenth of the span, out by steps or completely, and
// centred with one pixel per FFT bin. Main thread only.
#pragma once

#include "app/main_window.h"

// Zooms section `section` (0 or 1, else 0) in around `freq`, a displayed frequency (with the
// section's display offset).
void ZoomInSectionAt(T_MainWindow& form, int section, double freq);
// what 1: frequency and amplitude, 2: frequency only; full: to the whole possible range.
void ZoomOutSection(T_MainWindow& form, int what, bool full, int section);

void Pop_ZoomInClick(T_MainWindow& form);
void MI_SPC_ZoomInClick(T_MainWindow& form);
void MI_SPC_ZoomOutClick(T_MainWindow& form);
void Pop_FScale_ZoomOutHalfClick(T_MainWindow& form);
void Pop_FScaleZoomOutCompleteClick(T_MainWindow& form);
void Pop_Center1PixPerBinClick(T_MainWindow& form);
