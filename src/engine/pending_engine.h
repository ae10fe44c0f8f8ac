// Stand-ins for the parts of the audio engine that are not built yet: the recorder with its wave-save
// pump and output preparation, the SDR-IQ input's start and stop, the ExtIO notices, the
// spectrum player, the stream output's reconnect countdown, the status-line post and the
// process rate that an external source asks for. Each passes the samples on unchanged or takes
// no part, as the chain does when the stage is switched off.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "config/blackbox_settings.h"
#include "config/circuit_settings.h"
#include "config/user_config.h"
#include "devices/pending_devices.h"
#include "dsp/chunk_info.h"
#include "dsp/dsp_maths.h"
#include "engine/audio_devices.h"
#include "engine/sound_module.h"
#include "util/debug_log.h"

// --- Recorder: its wave-save buffer is never active ---

inline bool SOUND_IsWaveSaveBufferActive()
{
    return false;
}
inline int SOUND_GetRecorderSourceNode()
{
    return SOUND_Settings().RecorderSource;
}
// The recorder's state: main thread.
inline uint64_t SOUND_RecorderReadIndex = 0;
inline int32_t SOUND_RecorderState = 0;  // T_RecorderState: off
inline const char* SOUND_RecorderStateName(int state)
{
    static const char* const kNames[6] = {"off", "preTrig", "beginRec", "on", "postTrig", "error"};
    return state >= 0 && state < 6 ? kNames[state] : "??";
}
inline void SOUND_DrainWaveSaveBuffer() {}

// The recorder's channel count, the radio frequency of what it records, and its buffer's
// preparation for a new output file: returns the rate the buffer will deliver.
inline int SOUND_GetRecorderChannelCount()
{
    return 1;
}
inline double SOUND_GetRecorderRadioFrequency()
{
    return SOUND_GetRadioFrequency();
}
inline double SOUND_PrepareWaveFileOutput(int /*flag*/)
{
    return UConfig.WaveSaveSampleRate > 0.0 ? UConfig.WaveSaveSampleRate
                                            : static_cast<double>(UConfig.SampleRate);
}
// Puts the recorder into its begin-recording state; counted, as no recorder runs yet.
inline int32_t SOUND_RecorderBeginRequests = 0;
inline void SOUND_BeginRecording()
{
    ++SOUND_RecorderBeginRequests;
}

// --- Receivers and the external sample-file reader ---

// Starts (1) or stops (0) the SDR-IQ / SDR-14 input; true on success. The receiver control
// is not built: a receiver that exists is stopped, none can be started.
inline bool SOUND_ControlSdrIq(int on)
{
    if (SDR14Dev == nullptr) return false;
    if (on == 0) {
        SDR14Dev->Stop();
        return true;
    }
    return false;
}

// --- What the main window reads and asks of the engine that the engine does not keep yet ---

// The recorder's state for display: 0 off, 1 waiting, 2 recording, ... 5 not enabled.
inline int SOUND_GetRecorderState()
{
    return SOUND_RecorderState;
}

// --- What the main timer's housekeeping serves of parts not built yet ---

// The notices of an ExtIO receiver plug-in (its hardware rate changed, start, stop): no ExtIO
// host yet, so none arrives.
inline void SOUND_ServeExtIoNotices() {}

// The spectrum player turns its stored spectra into audio while it plays: not built yet.
inline void SOUND_ProcessSpectrumPlayer() {}

// The stream output's reconnect countdown in units of 20 main-timer ticks; no stream output yet
// (main thread).
inline int32_t SOUND_StreamOutputReconnectCountdown = 0;

// The text of up to 20 characters that the sound thread posts for the status line, and
// whether one is posted (the text is written before the flag is raised, and read after it was
// seen). Nothing posts one yet.
inline char SOUND_StatusLinePost[21] = "";
inline std::atomic<int32_t> SOUND_StatusLinePosted{0};

// The process rate that an external audio source asks for; 0 = none asks (no audio-message
// input yet).
inline double SOUND_RequestedProcessRate()
{
    return 0.0;
}

// --- What the main window's start commands ask of the engine that it does not keep yet ---

// The sound thread's "hold" request: the main thread raises and clears it; the thread does not
// look at it yet.
inline std::atomic<int32_t> SOUND_HoldRequest{0};

// Whether the thread has its input and its output device open: main thread. Nothing reads them
// yet; the device set-up opens both again when it is asked to.
inline int32_t SOUND_InputOpened = 0;
inline int32_t SOUND_OutputOpened = 0;
