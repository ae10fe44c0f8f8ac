// What the digimode engine needs of the layers above it (the audio engine's rates and
// switches, the display's frequency conversions, message boxes and windows), installed by the
// application at start. An empty slot gives the neutral answer noted beside it.
#pragma once

struct T_DIGIMODE_Hooks {
    // The audio engine's current input sample rate (0 when unknown) and chunk size (0 = none).
    double (*GetInputSampleRate)() = nullptr;
    int (*GetChunkSize)() = nullptr;
    // Switches the audio input and output on or off; reports whether input and output both
    // already are the sound card (output also an audio-I/O plug-in), so that nothing changes.
    void (*SetInputOutputEnabled)(bool inputOn, bool outputOn) = nullptr;
    bool (*SoundCardInAndOut)() = nullptr;
    // Hands changed analyser source nodes to the analysers' sample rings.
    void (*UpdateFftInputSources)() = nullptr;
    // Switches the PTT or keying line at an exact UTC time (1 PTT on, 2 PTT off, 3 key down,
    // 4 key up); without a hook nothing is switched.
    int (*ScheduleLineAction)(int action, double unixTime) = nullptr;
    // The display's frequency conversions (without a hook: the frequency unchanged).
    double (*ToBasebandFreq)(double frequency, int mode) = nullptr;
    double (*RemoveFreqOffset)(double frequency) = nullptr;
    // A message box on the main thread.
    void (*ShowMessage)(const char* text) = nullptr;
    // Shows a window of the window table by its number (the terminal of channel 0 is 14).
    void (*ShowWindow)(int window) = nullptr;
};

extern T_DIGIMODE_Hooks DIGIMODE_Hooks;

// The hooks' answers, neutral when a slot is empty.
double DIGIMODE_HookInputSampleRate();
int DIGIMODE_HookChunkSize();
double DIGIMODE_HookToBaseband(double frequency);
double DIGIMODE_HookRemoveFreqOffset(double frequency);
