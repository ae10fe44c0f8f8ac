// Stand-in for the audio engine until it exists: the sample rates at the nodes of the
// processing chain, the radio frequency in effect, the engine's copy of the VFO frequency, the
// rounding of measured rates to standard ones, the output's fallback rate, and the sound module
// and thread as the main window starts, serves and ends them (nothing runs yet).
#pragma once

#include <atomic>
#include <cstdint>

#include "config/user_config.h"
#include "display/spectrum_buffer.h"

// Sample rate at a node of the processing chain (samples per second); no chain runs yet.
inline double SOUND_UpdateSampleRates(int /*node*/)
{
    return 0.0;
}

// The engine's copy of the radio's VFO (receiver NCO) frequency, Hz. The main window hands
// [SDR] NcoFreqHz to it after loading settings; the receiver control tunes from it.
inline double SOUND_VfoFrequency = 0.0;

// The nominal rate at every node until the chain exists: 0 = no input. Tests set it.
inline double SOUND_StandInNodeSampleRate = 0.0;

// Nominal sample rate at a node of the processing chain.
inline double SOUND_GetNodeSampleRate(int /*node*/)
{
    return SOUND_StandInNodeSampleRate;
}

// The radio (VFO) frequency in effect: without a receiver that reports its own, the
// configured one.
inline double SOUND_GetRadioFrequency()
{
    return UConfig.NcoFreqHz;
}

// The standard rate within 1 S/s of the rate, else the rate unchanged. The standard rates are
// the common sound-card rates and those of receivers clocked at 66.666667 MHz, each divided
// by 2^i x 3^j (i, j 0..7); the first match in that order wins.
inline double SOUND_RoundToStandardSampleRate(double rate)
{
    static constexpr double kBaseRates[17] = {
        5512.5, 8000, 11025, 22050, 44100, 48000, 96000, 192000, 8138.0208740234375,
        16276.041748046875, 37792.89512471655, 111111.11166666666, 196078.43235294116,
        125000, 250000, 500000, 1000000};
    for (double base : kBaseRates) {
        double byTwo = base;
        for (int i = 0; i < 8; ++i, byTwo /= 2.0) {
            double candidate = byTwo;
            for (int j = 0; j < 8; ++j, candidate /= 3.0) {
                const double difference = rate - candidate;
                if (difference > -1.0 && difference < 1.0) return candidate;
            }
        }
    }
    return rate;
}

// The output rate the sound thread had to fall back to because the output device refused the
// nominal one; 0 when none. Written by the sound thread, read by the configuration.
inline std::atomic<int32_t> SoundOutputFallbackRate{0};

// --- The sound module and its thread, as the main window starts, serves and ends them ---

// The sound thread object. Created suspended; the main timer resumes it.
class TSoundThread {
public:
    explicit TSoundThread(bool createSuspended) : Suspended(createSuspended) {}
    virtual ~TSoundThread() = default;
    void Resume() { Suspended = false; }
    bool Suspended;
};

inline TSoundThread* SoundThread = nullptr;
inline int32_t SOUND_TerminateRequest = 0;  // asks the thread to end
inline int32_t SOUND_ThreadLoopExits = 0;   // times the thread's loop ended

// The spectrum history, one object of the sound module.
inline CSpectrumBuffer SpectrumBuffer;

// Set-up at start: chunk buffers, meters, the analysers' input rings. Nothing to set up yet.
inline void SOUND_Init() {}

// The main timer's per-tick service of the engine. Nothing to serve yet.
inline void SOUND_Housekeeping() {}

inline bool SOUND_IsThreadRunning()
{
    return SoundThread != nullptr && !SoundThread->Suspended;
}

// Stops the sound thread and deletes it; true when it ended in time or none existed.
inline bool SOUND_TerminateAndDeleteThread()
{
    delete SoundThread;
    SoundThread = nullptr;
    return true;
}

// At exit: the thread, the devices and every audio buffer.
inline void SOUND_TerminateAll()
{
    SOUND_TerminateAndDeleteThread();
}

// The recorder pump on the main thread. No recorder yet.
inline void SOUND_DrainWaveSaveBuffer() {}

// Published states of the circuit components (0 passive .. 7 unknown); 50 is the main analyser.
inline int32_t SOUND_ComponentStates[128] = {};
inline int SOUND_GetComponentState(int component)
{
    return component >= 0 && component < 128 ? SOUND_ComponentStates[component] : 7;
}
inline void SOUND_SetComponentState(int component, int state)
{
    if (component >= 0 && component < 128) SOUND_ComponentStates[component] = state;
}

// The earliest stored trigger time after the given time; negative when there is none.
inline double SOUND_GetNextTriggerTime(double /*afterTime*/)
{
    return -1.0;
}

// Re-initialises the analysers' input rings (1 the main analyser's, 3 all). No rings yet.
inline void InitBigBuffers(int /*mask*/) {}

// Recorder state for display: 0 off, 1 waiting, 2 recording, ... 5 not enabled.
inline int SOUND_GetRecorderState()
{
    return 0;
}

// Builds the generator's arbitrary waveform. No generator yet.
inline void GENERATOR_InitArbitraryWaveform() {}

// The text of up to 20 characters that the sound thread posts for the status line, and
// whether one is posted.
inline char SOUND_StatusLinePost[21] = "";
inline int32_t SOUND_StatusLinePosted = 0;

// Set by the sound thread when the PC seems overloaded; the main timer asks the user.
inline int32_t SOUND_OverloadReported = 0;

inline void SOUND_RequestBigBufferCheck() {}
inline void SOUND_RequestInitAudioDevices() {}
inline double SOUND_GetCalibratedNodeSampleRate(int node)
{
    return SOUND_GetNodeSampleRate(node);
}
// The process rate that an external audio source asks for; 0 = none.
inline double SOUND_RequestedProcessRate()
{
    return 0.0;
}
// Applies changed audio settings to the running chain. No chain yet.
inline void UpdateAudioSettings() {}
