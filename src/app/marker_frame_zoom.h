// The marker frame's popup: zooming the display into the marked range (each zoom remembers the
// range it leaves, so that the zoom-out items can step back), hiding the mark, and replaying the
// marked time and frequency range from the spectrum buffer through the spectrum player.
// Main thread only.
#pragma once

#include "app/main_window.h"

// Forgets the remembered ranges; entry 0 holds the range shown now.
void ResetZoomHistory(T_MainWindow& form);
// Remembers the range shown now before a zoom; nothing when the history is full.
void PushZoomHistory(T_MainWindow& form);
// Takes the newest remembered range back into *entry; false when none is left.
bool PopZoomHistory(T_MainWindow& form, T_ZoomHistoryEntry* entry);

void PM_MarkerFrame_ZoomInClick(T_MainWindow& form);
void PM_MarkerFrame_ClosePopupClick(T_MainWindow& form);
void PM_MarkerFrame_HideClick(T_MainWindow& form);
void PM_MarkerFrame_ReplayClick(T_MainWindow& form);
void PM_MarkerFrame_ReplaySettingsClick(T_MainWindow& form);
void MI_SpectrumReplayClick(T_MainWindow& form);
