// Stand-ins for the parts of the audio engine that are not built yet: the black boxes, the
// frequency mixers, the PTT pilot tone, the signal generator, the recorder with its wave-save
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
#include "script/formatting.h"
#include "util/debug_log.h"

// --- Black boxes: a run copies the input to the output ---

// The sound thread's, in its chunks (it copies the settings into them there); SOUND_Init sets
// them up before the thread starts.
struct tSoundBlackbox {
    T_BlackboxConfig Config;  // the run-time copy of the box's settings
    int32_t ChangeFlag;       // set by the windows after a change
    int32_t ReinitFlag;       // set when the chain's rate changed
    int32_t ComponentNr;      // 55 + index
    T_ChunkInfo LastRunInfo;  // the record of the channel it ran on last (rate, time)
};
inline tSoundBlackbox SOUND_Blackboxes[CFG_NUM_BLACKBOXES];

inline void SOUND_ConfigureBlackbox(tSoundBlackbox* box)
{
    box->ReinitFlag = 0;
}

// Returns the box's state: active.
inline int SOUND_RunBlackbox(const float* input, const float* /*partnerInput*/, float* output,
                             float* /*partnerOutput*/, const T_ChunkInfo* chunkInfo,
                             tSoundBlackbox* box)
{
    box->LastRunInfo = *chunkInfo;
    SOUND_CopySamples(input, output, chunkInfo->NrOfSamplePoints);
    return COMPONENT_ACTIVE;
}

// --- Frequency mixers ---

struct T_FreqMixer {
    int32_t Enabled;
    double Frequency;   // Hz
    double SampleRate;
    double Phase;       // cosine-table steps
    int32_t Sideband;   // CFG_MIXER_...
};
// Set up by SOUND_Init before the thread starts; the sound thread's in its chunks.
inline T_FreqMixer SOUND_FreqMixers[CFG_NUM_FREQ_MIXERS];

inline void SOUND_InitFrequencyMixers()
{
    for (int i = 0; i < CFG_NUM_FREQ_MIXERS; ++i) {
        SOUND_FreqMixers[i] = {};
        SOUND_FreqMixers[i].Enabled = UConfig.Mixer[i].FreqMixerEnabled;
        SOUND_FreqMixers[i].Frequency = UConfig.Mixer[i].MixerFrequency;
        SOUND_FreqMixers[i].Sideband = UConfig.Mixer[i].MixerSideband;
    }
}

// A mixer run copies its inputs to its outputs (no frequency shift yet).
inline void SOUND_RunFrequencyMixer(T_FreqMixer* /*mixer*/, const float* inI, const float* inQ,
                                    float* outI, float* outQ, int n)
{
    SOUND_CopySamples(inI, outI, n);
    if (inQ != nullptr && outQ != nullptr) SOUND_CopySamples(inQ, outQ, n);
}

// The PTT pilot tone: no serial port drives PTT yet, so no tone is added.
inline void SOUND_AddPttPilotTone(float* /*samples*/, const T_ChunkInfo* /*chunkInfo*/) {}

// --- Signal generator: its outputs stay silent ---

inline void GENERATOR_ProcessChunk(float* out0, float* out1, const T_ChunkInfo* chunkInfo)
{
    DSP_ZeroFloats(out0, chunkInfo->NrOfSamplePoints);
    DSP_ZeroFloats(out1, chunkInfo->NrOfSamplePoints);
}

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

// The triggered recorder's trigger (1) and its release (0); the state follows at once, as no
// recorder thread runs yet. The seconds of audio its pre-trigger buffer holds: none.
inline void SOUND_TriggerRecorder(int on)
{
    SOUND_RecorderState = on != 0 ? 2 : 1;
}
inline double SOUND_GetRecorderBufferedSeconds()
{
    return 0.0;
}
// The name of the file a recording started at that time would create: the recorder's file name
// with its date and time tags expanded.
inline void SOUND_MakeRecorderFileName(double unixTime, char* buffer, int size)
{
    CLI_ExpandDateTimeTags(UConfig.TrigRecorderFile, buffer, size, unixTime);
}

// Builds the generator's arbitrary waveform from the configured expression or file. No
// generator yet.
inline void GENERATOR_InitArbitraryWaveform() {}

// The generator marks its three oscillators changed after the rates changed; no generator yet.
inline void GENERATOR_MarkOscillatorsChanged() {}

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

// The request that the sound housekeeping closes the audio devices before the computer
// suspends (set by the main window's power events, cleared on resume). The housekeeping does
// not look at it yet.
inline std::atomic<int32_t> SOUND_CloseDevicesForSuspend{0};

// The sound thread's "hold" request: the main thread raises and clears it; the thread does not
// look at it yet.
inline std::atomic<int32_t> SOUND_HoldRequest{0};

// Whether the thread has its input and its output device open: main thread. Nothing reads them
// yet; the device set-up opens both again when it is asked to.
inline int32_t SOUND_InputOpened = 0;
inline int32_t SOUND_OutputOpened = 0;

// Applies the circuit settings to the chain: hands the current settings over to the thread
// (no oscillators, resamplers or receivers to set up yet).
inline void SOUND_ApplyCircuitSettings()
{
    SOUND_PublishSettings();
}

// Switches the audio input and output on or off, the input to the sound card and the output to
// the speaker, and asks for the devices to be opened again when anything changed.
inline void SOUND_SetInputOutputEnabled(bool inputOn, bool outputOn)
{
    bool changed = SOUND_InputEnabled.exchange(inputOn ? 1 : 0) != (inputOn ? 1 : 0);
    changed = (SOUND_OutputEnabled.exchange(outputOn ? 1 : 0) != (outputOn ? 1 : 0)) || changed;
    changed = (SOUND_InputKind.exchange(SOUND_IO_ADC) != SOUND_IO_ADC) || changed;
    changed = (SOUND_OutputKind.exchange(SOUND_IO_DAC) != SOUND_IO_DAC) || changed;
    if (changed) SOUND_RequestInitAudioDevices();
}
