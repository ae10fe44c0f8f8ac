// What other parts of the program ask of the main window directly: its caption and the
// application's title as the command line and scripts set them, the settings caption and what
// the window takes over after a script loaded settings, closing it, hiding its menus and
// border, a message box, the main timer's interval, the sound thread's loop exits the status
// line has shown, and restarting the averaging of the analysers' spectra. Main thread only.
// Without a main window (tests, start-up) the requests are kept and the window takes them when
// it exists.
#pragma once

#include <cstdint>
#include <string>

#include "display/spectrum_history_feed.h"

// The caption and the application's (task-bar) title; whether a script set the caption in
// this run (the command line's title then no longer overrides it).
extern std::string MainWindowCaption;
extern std::string ApplicationTitle;
extern int32_t CaptionSetByScript;

// The name of the loaded settings that the main window shows in its settings caption (at most
// 20 characters). Code outside the window sets the text and the request; the main timer shows
// the text and clears the request.
extern std::string MainWindowSettingsCaption;
extern int32_t MainWindowSettingsCaptionRequest;

// What the main window takes over after a script loaded a settings file: the receiver takes
// the loaded VFO frequency, the watch window shows the loaded list, and the settings caption
// shows the name of the settings.
void TakeOverLoadedSettings();

// Closes the main window (the shut-down runs from there).
void CloseMainWindow();

// Shows or hides the main window's menus and border.
void ShowMenusAndBorder(bool show);

// A point of the receiver's track (degrees, metres above sea level, km/h) to the direction-finding
// program Bearvane.
void APP_SendTrackPoint(double latitude, double longitude, double heightAsl, double speedKmh);

// A message box of the main window with an OK button; without a window the text goes to the
// error history.
void APP_ShowMessageBox(const char* text, const char* caption);

// The main timer's interval in ms (10; the fastest file analysis lowers it to 20 at most).
extern int32_t MainTimerIntervalMs;

// TimeScrollOffset, the waterfall's time-scroll offset, belongs to the spectrum history.

// The sound thread's loop-exit count for which "Audio Thread Stopped" was last posted.
extern int32_t ShownThreadExitCount;

// The next transform of every channel starts its averaging afresh.
void RestartAveraging();
