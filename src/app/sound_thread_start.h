// Starting and stopping audio processing: StartSoundThread and StartAudioProcessing, the one way
// every part of the main window (re)starts the sound thread after it changed the input, and the
// "Start/Stop" menu's three sound-thread commands. Main thread only.
#pragma once

struct T_MainWindow;

// Deletes a thread that ended by itself; asks a running thread to take the audio settings and to
// open the devices again, or creates a new one suspended (the main loop resumes it). The
// waterfall goes back to live and the status line's sound-thread slot is emptied.
void StartSoundThread();

// Ends a file analysis that is running (or that ran directly, without the thread) and switches
// to the configured input and output; then StartSoundThread.
void StartAudioProcessing();

// "Start Sound Thread": the first sample is stamped by the clock (now) again, the devices are
// opened again.
void Menu_StartSoundThdClick(T_MainWindow& form);
// "Start with arbitrary timestamp": asks for the time of the first sample ("YYYY-MM-DD
// hh:mm:ss", UTC) and starts with it; nothing changes when the question is cancelled.
void MI_StartWithArbitraryTimestampClick(T_MainWindow& form);
// "Stop Sound Thread".
void Stop1Click();

// The pattern the chosen start time is shown and read with.
constexpr const char* APP_START_TIME_PATTERN = "YYYY-MM-DD hh:mm:ss";
