// What the audio engine asks of the layers above it, through hooks that the program installs at
// start (app/layer_hooks.cpp): the status line of the spectrum display, the restart of the
// waterfall, the spectrum player of the display, which turns stored spectra back into audio
// that the chain mixes into its output, and the servers that take the chain's output (the web
// receiver, the audio-via-TCP server, the stream output's log and its restart). Until a hook is installed its
// call does nothing, the player counts as stopped and no web-receiver client as connected.
#pragma once

struct T_ChunkInfo;

// How the spectrum player is to replay: output rate, gain, end mode, speed, input frequency
// range, output base frequency, and whether it limits and shifts the band.
struct T_SpectrumReplaySettings {
    int OutputRate;
    double Gain_dB;
    int LoopMode;
    double Speed;
    double FinMin, FinMax, FoutMin;
    bool LimitBand;
    bool ShiftBand;
};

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
    // Configures the spectrum player and starts it; its result (0 when it could not start).
    int (*SpectrumPlayerStart)(const struct T_SpectrumReplaySettings* settings);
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
    // The spectrum player's synthesis step of one main-timer tick.
    void (*SpectrumPlayerProcess)();
    // Frames the spectrum player has synthesised and not yet given out (safe on the sound
    // thread).
    int (*SpectrumPlayerBufferedFrames)();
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

inline int SOUND_StartSpectrumPlayer(const T_SpectrumReplaySettings* settings)
{
    return SOUND_Hooks.SpectrumPlayerStart != nullptr ? SOUND_Hooks.SpectrumPlayerStart(settings) : 0;
}

inline int SOUND_GetSpectrumPlayerBufferedFrames()
{
    return SOUND_Hooks.SpectrumPlayerBufferedFrames != nullptr ? SOUND_Hooks.SpectrumPlayerBufferedFrames() : 0;
}

// The spectrum player turns its stored spectra into audio while it plays (main thread).
inline void SOUND_ProcessSpectrumPlayer()
{
    if (SOUND_Hooks.SpectrumPlayerProcess != nullptr) SOUND_Hooks.SpectrumPlayerProcess();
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
