// The triggered audio recorder's menu behind the recorder icon of the menu bar: its state,
// the start/stop item (also the File menu's recording item) and the file it names. Main thread.
#pragma once

#include <string>

struct T_RecorderMenuState {
    std::string StatusCaption;
    bool StatusEnabled = false;
    std::string StartStopCaption;
    std::string CurrentFileCaption;
};

// The submenu opens at `now` (Unix seconds).
T_RecorderMenuState MI_TrigAudioRecClick(double now);
// Triggers or releases the triggered recorder; without it starts or stops the plain recording.
void MI_TAR_StartStopClick(double now);
// The recorder's settings (page "TS_WaveFile" of the configuration dialog) with the list of its
// sources dropped down; 0 when the dialog could not be shown.
int ShowRecorderSourceOptions();
// The File menu's recording item: "Stop recording <file>" or "Start recording <node>, <file>".
std::string APP_RecordingItemCaption(double now);
