// What the audio engine asks of the layers above it, through hooks that the program installs at
// start (app/layer_hooks.cpp): the status line of the spectrum display, the restart of the
// waterfall, and the spectrum player of the display, which turns stored spectra back into
// audio that the chain mixes into its output. Until a hook is installed its call does nothing
// and the player counts as stopped.
#pragma once

struct T_SoundHooks {
    // Shows the text in a slot of the status line; makeCurrent brings the slot to the front.
    void (*SetStatusMessage)(int slot, bool makeCurrent, const char* text);
    // Asks the display to start the waterfall afresh (a looped file began again).
    void (*RestartWaterfall)();
    // The spectrum player: its state (1 = playing), n samples of its audio into left and right
    // (added to what is there when add is set), the spectrum buffer it plays from (null = none)
    // and the release of its buffers.
    int (*SpectrumPlayerState)();
    void (*SpectrumPlayerReadAudio)(int n, int channels, float* left, float* right, bool add);
    void (*SpectrumPlayerSetBuffer)(void* buffer);
    void (*SpectrumPlayerFreeBuffers)();
};

extern T_SoundHooks SOUND_Hooks;

inline void SOUND_ShowStatusMessage(int slot, bool makeCurrent, const char* text)
{
    if (SOUND_Hooks.SetStatusMessage != nullptr) {
        SOUND_Hooks.SetStatusMessage(slot, makeCurrent, text);
    }
}

inline void SOUND_RequestWaterfallRestart()
{
    if (SOUND_Hooks.RestartWaterfall != nullptr) SOUND_Hooks.RestartWaterfall();
}

inline int SOUND_GetSpectrumPlayerState()
{
    return SOUND_Hooks.SpectrumPlayerState != nullptr ? SOUND_Hooks.SpectrumPlayerState() : 0;
}

inline void SOUND_ReadSpectrumPlayerAudio(int n, int channels, float* left, float* right, bool add)
{
    if (SOUND_Hooks.SpectrumPlayerReadAudio != nullptr) {
        SOUND_Hooks.SpectrumPlayerReadAudio(n, channels, left, right, add);
    }
}

inline void SOUND_SetSpectrumPlayerBuffer(void* buffer)
{
    if (SOUND_Hooks.SpectrumPlayerSetBuffer != nullptr) SOUND_Hooks.SpectrumPlayerSetBuffer(buffer);
}

inline void SOUND_FreeSpectrumPlayerBuffers()
{
    if (SOUND_Hooks.SpectrumPlayerFreeBuffers != nullptr) SOUND_Hooks.SpectrumPlayerFreeBuffers();
}
