// Stand-ins for the parts of the audio engine that are not built yet: the black boxes, the
// frequency mixers and output adders, the signal generator, the recorder with its trigger-time
// ring, wave-save pump and output preparation, the housekeeping of the main timer with the
// least rebuild of the audio settings, the SDR-IQ input's start and stop and the external
// sample-file reader. Each passes the samples on unchanged or takes no part, as the chain does
// when the stage is switched off.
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

// --- Frequency mixers and adders ---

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

// destination += gain x source; counts the sums beyond the value range into *clips.
inline void SOUND_AddScaledSamples(const float* source, float* destination, int n, double gain,
                                   double valueRange, int32_t* clips)
{
    if (source == nullptr || destination == nullptr) return;
    const float g = static_cast<float>(gain);
    const float limit = static_cast<float>(valueRange);
    for (int i = 0; i < n; ++i) {
        destination[i] += g * source[i];
        if (clips != nullptr && std::fabs(destination[i]) > limit) ++*clips;
    }
}

// The PTT pilot tone: no serial port drives PTT yet, so no tone is added.
inline void SOUND_AddPttPilotTone(float* /*samples*/, const T_ChunkInfo* /*chunkInfo*/) {}

// --- Signal generator: its outputs stay silent ---

inline void GENERATOR_ProcessChunk(float* out0, float* out1, const T_ChunkInfo* chunkInfo)
{
    DSP_ZeroFloats(out0, chunkInfo->NrOfSamplePoints);
    DSP_ZeroFloats(out1, chunkInfo->NrOfSamplePoints);
}

// --- Recorder: its wave-save buffer is never active; the trigger-time ring ---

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

// The trigger-time ring: the sound thread adds, the main thread reads the next time; both
// under SOUND_TriggerTimesLock, held for a few lines only.
inline constexpr int SOUND_TRIGGER_RING_SIZE = 16;
inline long double SOUND_TriggerTimes[SOUND_TRIGGER_RING_SIZE] = {};
inline int32_t SOUND_TriggerTimeHead = 0;  // entries written
inline std::mutex SOUND_TriggerTimesLock;
inline void SOUND_ClearTriggerTimes()
{
    const std::lock_guard<std::mutex> lock(SOUND_TriggerTimesLock);
    for (long double& t : SOUND_TriggerTimes) t = 0.0L;
    SOUND_TriggerTimeHead = 0;
}
inline void SOUND_AddTriggerTime(long double unixTime)
{
    const std::lock_guard<std::mutex> lock(SOUND_TriggerTimesLock);
    SOUND_TriggerTimes[SOUND_TriggerTimeHead % SOUND_TRIGGER_RING_SIZE] = unixTime;
    ++SOUND_TriggerTimeHead;
}
inline long double SOUND_GetLatestTriggerTime()
{
    const std::lock_guard<std::mutex> lock(SOUND_TriggerTimesLock);
    return SOUND_TriggerTimeHead > 0
               ? SOUND_TriggerTimes[(SOUND_TriggerTimeHead - 1) % SOUND_TRIGGER_RING_SIZE]
               : 0.0L;
}

// --- Audio settings, devices and housekeeping ---

// The least rebuild after a settings change: the thread is parked, the chunks rebuilt when
// the rate, the chunk duration or the input resampling changed, the rates, output resamplers,
// input decimator and FFT-input rings brought up to date.
// The divisor of the input decimator's last initialisation, 0 = none (main thread).
inline std::atomic<int32_t> SOUND_InputDecimatorDivisor{0};
// It reads the settings as they are: it runs on the main thread, and rebuilds only while the
// sound thread is parked; it hands the settings over before the thread goes on.
inline void UpdateAudioSettings()
{
    // Devices that differ from what the settings ask for are opened again (InitAudioDevices).
    const int in = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver);
    const int out = CFG_GetInputDeviceType(MConfig.AudioOutputDeviceOrDriver);
    if (SoundDev != nullptr &&
        (SoundDev->IsOutputOpen() != SOUND_UsesOutputDevice() || in != SOUND_InputDeviceType.load() ||
         out != SOUND_OutputDeviceType.load() || (UConfig.ConsADCactive != 0 && SOUND_IsInputRunning()) ||
         (UConfig.ProdDACactive != 0 && SoundDev->IsOutputOpen()))) {
        SOUND_RequestInitAudioDevices();
    }
    SOUND_BusyFlag.store(1);
    if (!SOUND_WaitUntilThreadIdle(SOUND_IdleWaitMs.load())) {
        SOUND_BusyFlag.store(0);
        return;  // the thread did not park: nothing it uses is rebuilt; asked again later
    }
    const int rate = static_cast<int>(CFG_GetInputSampleRate());
    if (rate != SOUND_AllocatedForRate || MConfig.AudioChunkSize_ms != SOUND_AllocatedForChunkMs ||
        UConfig.ResampleInputMode != SOUND_AllocatedForResampleMode || AllocdChunkSize.load() == 0) {
        DeleteAudioBuffers();
        SOUND_AllocAudioChunks(rate);
    }
    SOUND_UpdateSampleRates(NODE_L1);
    for (auto& slot : SOUND_OutputResampler) {
        T_ResampleState* old = slot.exchange(nullptr);
        RESAMPLE_Close(old);
    }
    const int o = CFG_GetOutputSampleRate();
    const double decimated = SOUND_DecimatedSampleRate.load();
    if (SOUND_IsOutputResamplerNeeded() && rate != 0 && o != 0 && decimated > 0.0) {
        const double ratio = o / decimated;
        SOUND_OutputResampleRatio.store(ratio);
        for (auto& slot : SOUND_OutputResampler) {
            slot.store(RESAMPLE_Open(UConfig.ResampleQuality1, 0.95 * ratio, 1.05 * ratio));
        }
    }
    if (UConfig.SampleRateDivisor != SOUND_InputDecimatorDivisor.load()) {
        if (UConfig.SampleRateDivisor < 1 || UConfig.SampleRateDivisor > 64) UConfig.SampleRateDivisor = 1;
        SOUND_InputDecimator.Init(0, SOUND_InputSampleRate.load(), UConfig.SampleRateDivisor,
                                  (UConfig.InputPreprocFlags & 1) != 0 ? UConfig.InputPreprocNCOFreq : 0.0,
                                  0, UConfig.ADC_Channels);
        SOUND_InputDecimatorDivisor.store(UConfig.SampleRateDivisor);
    }
    InitBigBuffers(3);
    SOUND_PublishSettings();
    SOUND_UpdateAudioSettingsRequest.store(0);
    SOUND_BusyFlag.store(0);
}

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

// Closes the external sample-file server's reader when it is open; that server is not built.
inline void SOUND_CloseAdcFileReader() {}

// The main timer's service of the engine's requests.
inline void SOUND_Housekeeping()
{
    if (SOUND_UpdateAudioSettingsRequest.load() != 0) UpdateAudioSettings();
    if (SOUND_InitAudioDevicesRequest.load() != 0) InitAudioDevices();
    if (SOUND_CircuitRequest.exchange(0) != 0) SOUND_InitFftInputBuffers();
    SOUND_PublishSettings();
}

// --- What the main window reads and asks of the engine that the engine does not keep yet ---

// The earliest stored trigger time after the given time (Unix seconds); negative when none.
inline double SOUND_GetNextTriggerTime(double afterTime)
{
    const std::lock_guard<std::mutex> lock(SOUND_TriggerTimesLock);
    double next = -1.0;
    const int count = SOUND_TriggerTimeHead < SOUND_TRIGGER_RING_SIZE ? SOUND_TriggerTimeHead : SOUND_TRIGGER_RING_SIZE;
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(SOUND_TriggerTimes[i]);
        if (t > afterTime && (next < 0.0 || t < next)) next = t;
    }
    return next;
}

// The recorder's state for display: 0 off, 1 waiting, 2 recording, ... 5 not enabled.
inline int SOUND_GetRecorderState()
{
    return SOUND_RecorderState;
}

// Builds the generator's arbitrary waveform from the configured expression or file. No
// generator yet.
inline void GENERATOR_InitArbitraryWaveform() {}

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
