// Applying the circuit settings, switching input and output, the component states' names and
// the spectrum replay's start.
#include "engine/circuit_switching.h"

#include <cstdio>

#include "config/audio_io_settings.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/receiver_settings.h"
#include "config/recorder_settings.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "devices/input_source.h"
#include "engine/audio_devices.h"
#include "devices/sound_device.h"
#include "dsp/frequency_counter.h"
#include "engine/chain_handover.h"
#include "engine/circuit_nodes.h"
#include "engine/frequency_mixers.h"
#include "engine/input_sources.h"
#include "engine/node_rates.h"
#include "engine/recorder.h"
#include "engine/processing_chain.h"
#include "engine/sound_chunks.h"
#include "engine/sound_module.h"
#include "engine/sound_thread.h"
#include "engine/spectrum_player_link.h"
#include "engine/tap_points.h"
#include "media/analysis_input_record.h"
#include "util/error_history.h"
#include "util/util_hooks.h"

std::atomic<int32_t> SOUND_CachedInputDeviceType{CFG_INPUT_SOUNDCARD};
std::atomic<int32_t> SOUND_OutputErrorCount{0};

void SOUND_ApplyCircuitSettings()
{
    SoundOutputFallbackRate.store(0);
    SOUND_CachedInputDeviceType.store(CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver));
    SOUND_ReportedNcoFrequency.store(UConfig.NcoFreqHz);
    for (int i = 0; i < CFG_NUM_FREQ_MIXERS; ++i) {
        SOUND_FreqMixers[i].Enabled = UConfig.Mixer[i].FreqMixerEnabled;
        SOUND_SetMixerFrequency(&SOUND_FreqMixers[i], static_cast<float>(UConfig.Mixer[i].MixerFrequency));
    }
    SOUND_PublishSettings();
    SOUND_CircuitRequest.store(1);
    if (UConfig.ResampleInputMode > 0) {
        const double rate = (UConfig.UseDifferentOutputSR != 0 && UConfig.NominalOutputSampleRate > 0)
                                ? UConfig.NominalOutputSampleRate
                                : UConfig.SampleRate;
        int channels = UConfig.ADC_Channels;
        if (UConfig.ResampleInputMode == 1 && channels > 1) --channels;
        RESAMPLER_Init(&SOUND_InputResampler, rate, channels, AllocdChunkSize.load());
    }
    // The running counter belongs to the sound thread: it is set up there, before its next chunk.
    SOUND_RequestCounterInit();
    // The selected receiver takes the new settings over (one that runs from them starts).
    const T_InputSource* source = INPUTSRC_ForDeviceType(SOUND_CachedInputDeviceType.load());
    if (source != nullptr && source->ApplySettings != nullptr) source->ApplySettings(source->Context);
    if ((UConfig.RecorderFlags & CFG_RECORDER_TRIGGERED) != 0) SOUND_PrepareWaveFileOutput(0);
}

void SOUND_SetInputOutputEnabled(bool inputOn, bool outputOn)
{
    const int32_t i = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver);
    const int32_t o = CFG_GetInputDeviceType(MConfig.AudioOutputDeviceOrDriver);
    bool reinit = false;
    if (i != CFG_INPUT_NONE && inputOn) {
        SOUND_InputEnabled.store(1);
        int32_t kind = SOUND_IO_ADC;
        bool device = false;
        if (SOUND_IsFileAnalysisRunning()) {
            kind = SOUND_InputFile.IsStream() != 0 ? SOUND_IO_STREAM : SOUND_IO_AUDIO_FILE;
        } else if (UConfig.ConsADCactive != 0) {
            kind = SOUND_IO_AD_SERVER;
        } else if (UConfig.RcvAudioViaCopydata != 0 ||
                   (UConfig.AudioViaIPOptions & (CFG_AUDIO_VIA_IP_RECEIVE_UDP | CFG_AUDIO_VIA_IP_RECEIVE_TCP)) != 0) {
            kind = SOUND_IO_AUDIO_MSG;
        } else {
            kind = i == CFG_INPUT_SERIAL_PORT ? SOUND_IO_COM_PORT : (i == CFG_INPUT_DLL ? SOUND_IO_AUDIOIO : SOUND_IO_ADC);
            device = true;
        }
        SOUND_InputKind.store(kind);
        if (device && !SOUND_IsInputRunning()) reinit = true;
    } else {
        SOUND_InputEnabled.store(0);
        if (SOUND_IsInputRunning()) reinit = true;
    }
    if (o != CFG_INPUT_NONE && outputOn) {
        SOUND_OutputEnabled.store(1);
        int32_t kind = SOUND_IO_DAC;
        if (UConfig.ProdDACactive != 0) {
            kind = SOUND_IO_DA_SERVER;
        } else if (UConfig.SendAudioViaCopydata != 0 || (UConfig.AudioViaIPOptions & CFG_AUDIO_VIA_IP_SEND_UDP) != 0) {
            kind = SOUND_IO_AUDIO_MSG;
        } else if (o == CFG_INPUT_DLL) {
            kind = SOUND_IO_AUDIOIO;
        } else if (!SOUND_IsOutputOpen()) {
            reinit = true;
        }
        SOUND_OutputKind.store(kind);
        SOUND_PauseFlag.store(0);
    } else {
        const bool wasEnabled = SOUND_OutputEnabled.exchange(0) != 0;
        if (wasEnabled || SOUND_IsOutputOpen()) reinit = true;
    }
    if (reinit) SOUND_RequestInitAudioDevices();
    SOUND_OutputErrorCount.store(0);
    SOUND_UpdateSampleRates(NODE_L1);
}

void SOUND_SetComponentState(int component, int32_t state)
{
    if (component < 0 || component >= SOUND_NUM_COMPONENTS) return;
    if (SOUND_PublishedComponentStates[component].load() != state) SOUND_PublishedComponentStates[component].store(state);
}

const char* SOUND_ComponentStateName(int component)
{
    if ((component == 50 || component == 51) && UConfig.Display[component - 50].SpectrumActive == 0) {
        return "disabled via config";
    }
    static const char* const kNames[8] = {"passive", "active",  "selected",      "error",
                                          "changing", "warning", "missing input", "unknown"};
    const int32_t state = SOUND_GetComponentState(component);
    if (state >= 0 && state < 8) return kNames[state];
    static char text[32];
    std::snprintf(text, sizeof text, "state=%d", static_cast<int>(state));
    return text;
}

int SOUND_StartSpectrumReplay()
{
    if (UConfig.StartSoundOutput == 0) {
        UConfig.StartSoundOutput = 1;
        SOUND_SetInputOutputEnabled(UConfig.StartSoundInput != 0, true);
    }
    T_SpectrumReplaySettings settings{};
    settings.OutputRate = CFG_GetOutputSampleRate();
    settings.Gain_dB = UConfig.Gain_dB;
    settings.LoopMode = UConfig.LoopMode;
    settings.Speed = UConfig.PlayerSpeed > 0.0 ? UConfig.PlayerSpeed : 1.0;
    settings.FinMin = UConfig.FinMin;
    settings.FinMax = UConfig.FinMax;
    settings.FoutMin = UConfig.FoutMin;
    settings.LimitBand = (UConfig.PlayerOptions & CFG_PLAYER_LIMIT_INPUT_BAND) != 0;
    settings.ShiftBand = (UConfig.PlayerOptions & CFG_PLAYER_SHIFT_TO_FOUT) != 0;
    return SOUND_StartSpectrumPlayer(&settings);
}
