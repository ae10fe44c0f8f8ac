// The spectrum player as the engine reaches it. The display's player turns stored spectra back
// into audio that the chain mixes into its output; it fills this record and registers it with
// the engine, so the engine starts, feeds and drains it without knowing the display. Until a
// player is registered it counts as stopped and every call does nothing.
#pragma once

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

struct T_SpectrumPlayerLink {
    void* Context;  // handed to every call
    // The state (1 = playing).
    int (*State)(void* context);
    // n samples of its audio into left and right, added to what is there when add is set
    // (sound thread).
    void (*ReadAudio)(void* context, int n, int channels, float* left, float* right, bool add);
    // The spectrum buffer it plays from (null = none), and the release of its buffers.
    void (*SetBuffer)(void* context, void* buffer);
    void (*FreeBuffers)(void* context);
    // Configures the player and starts it; 0 when it could not start.
    int (*Start)(void* context, const T_SpectrumReplaySettings* settings);
    // Its synthesis step of one main-timer tick (main thread).
    void (*Process)(void* context);
    // Frames synthesised and not yet given out (safe on the sound thread).
    int (*BufferedFrames)(void* context);
};

// Registers the player (a record of static storage: the engine keeps the pointer); null
// removes it. Main thread; the sound thread sees the change at its next call.
void SOUND_RegisterSpectrumPlayer(const T_SpectrumPlayerLink* player);
// The registered player, or null.
const T_SpectrumPlayerLink* SOUND_SpectrumPlayer();

inline int SOUND_GetSpectrumPlayerState()
{
    const T_SpectrumPlayerLink* p = SOUND_SpectrumPlayer();
    return p != nullptr ? p->State(p->Context) : 0;
}

inline void SOUND_ReadSpectrumPlayerAudio(int n, int channels, float* left, float* right, bool add)
{
    if (const T_SpectrumPlayerLink* p = SOUND_SpectrumPlayer()) p->ReadAudio(p->Context, n, channels, left, right, add);
}

inline void SOUND_SetSpectrumPlayerBuffer(void* buffer)
{
    if (const T_SpectrumPlayerLink* p = SOUND_SpectrumPlayer()) p->SetBuffer(p->Context, buffer);
}

inline void SOUND_FreeSpectrumPlayerBuffers()
{
    if (const T_SpectrumPlayerLink* p = SOUND_SpectrumPlayer()) p->FreeBuffers(p->Context);
}

inline int SOUND_StartSpectrumPlayer(const T_SpectrumReplaySettings* settings)
{
    const T_SpectrumPlayerLink* p = SOUND_SpectrumPlayer();
    return p != nullptr ? p->Start(p->Context, settings) : 0;
}

inline int SOUND_GetSpectrumPlayerBufferedFrames()
{
    const T_SpectrumPlayerLink* p = SOUND_SpectrumPlayer();
    return p != nullptr ? p->BufferedFrames(p->Context) : 0;
}

// The spectrum player turns its stored spectra into audio while it plays (main thread).
inline void SOUND_ProcessSpectrumPlayer()
{
    if (const T_SpectrumPlayerLink* p = SOUND_SpectrumPlayer()) p->Process(p->Context);
}
