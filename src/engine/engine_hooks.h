// What the audio engine asks of the layers above it, through hooks that the program installs at
// start (app/layer_hooks.cpp): the status line of the spectrum display, the restart of the
// waterfall, and the servers that take the chain's output (the web receiver, the audio-via-TCP
// server, the stream output's log and its restart). Until a hook is installed its call does
// nothing and no web-receiver client counts as connected. The display's spectrum player
// registers itself (engine/spectrum_player_link.h).
#pragma once

struct T_ChunkInfo;

struct T_SoundHooks {
    // Shows the text in a slot of the status line; makeCurrent brings the slot to the front.
    void (*SetStatusMessage)(int slot, bool makeCurrent, const char* text);
    // Asks the display to start the waterfall afresh (a looped file began again).
    void (*RestartWaterfall)();
    // The web receiver: its connected clients, and one chunk of the output (L6) for them.
    int (*WebReceiverClients)();
    void (*WebReceiverAudio)(const float* samples, const T_ChunkInfo* chunkInfo);
    // The audio-via-TCP server: n samples of the output's channels at the rate and time.
    void (*AudioViaTcpSamples)(double rate, double unixTime, int channels, int n, const float* left,
                               const float* right);
    // A line for the stream output's log.
    void (*StreamOutputLog)(const char* text);
    // Starts the stream output afresh (its reconnection); the open result, 1 = open.
    int (*StreamOutputStart)();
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

inline int SOUND_GetWebReceiverClients()
{
    return SOUND_Hooks.WebReceiverClients != nullptr ? SOUND_Hooks.WebReceiverClients() : 0;
}

inline void SOUND_HandToWebReceiver(const float* samples, const T_ChunkInfo* chunkInfo)
{
    if (SOUND_Hooks.WebReceiverAudio != nullptr) SOUND_Hooks.WebReceiverAudio(samples, chunkInfo);
}

inline void SOUND_HandToAudioViaTcp(double rate, double unixTime, int channels, int n,
                                    const float* left, const float* right)
{
    if (SOUND_Hooks.AudioViaTcpSamples != nullptr) {
        SOUND_Hooks.AudioViaTcpSamples(rate, unixTime, channels, n, left, right);
    }
}

inline void SOUND_LogStreamOutput(const char* text)
{
    if (SOUND_Hooks.StreamOutputLog != nullptr) SOUND_Hooks.StreamOutputLog(text);
}

inline int SOUND_StartStreamOutput()
{
    return SOUND_Hooks.StreamOutputStart != nullptr ? SOUND_Hooks.StreamOutputStart() : 0;
}
