// The "Start/Stop" menu's states and switches: captions that tell where the audio comes from and
// goes to and whether that path works, the two analysers' pause and resume, and audio input and
// output switched on and off. The three sound-thread items are in app/sound_thread_start.h.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct T_MainWindow;

// 1 while the first analyser is paused (also set and cleared by the interpreter's spectrum
// object and by the file commands); the analysis driver reads it.
extern int32_t& AnalyserPaused;  // the main analyser's pause

struct T_StartStopMenuState {
    bool SoundThreadChecked = false;
    std::string InputCaption;
    bool InputChecked = false;
    std::string OutputCaption;
    bool OutputChecked = false;
    std::string MainSpectrumCaption;
    bool MainSpectrumChecked = false;
    bool RightSpectrumChecked = false;
    bool RightSpectrumEnabled = false;
};

// The menu opens: captions, check marks and enabled states of this moment.
T_StartStopMenuState MI_StartStopClick();
// The same for a sound thread that runs or not.
T_StartStopMenuState APP_StartStopMenuState(bool threadRunning);
void Menu_AudioOutputActiveClick();
void Menu_AudioInputActiveClick();
// Pauses a running first analyser, resumes a paused one, starts a stopped one at the live view.
void Menu_MainSpectrumActiveClick(T_MainWindow& form);
void Menu_RightSpectrumActiveClick();
