// The least rebuild of the audio settings and the main timer's service of the engine's
// requests.
#include "engine/audio_settings.h"

#include "config/audio_io_settings.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "devices/sound_device.h"
#include "dsp/rate_converter.h"
#include "engine/audio_devices.h"
#include "engine/sound_settings.h"
#include "engine/tap_points.h"
#include "engine/sound_module.h"

std::atomic<int32_t> SOUND_InputDecimatorDivisor{0};

// It reads the settings as they are: it runs on the main thread, and rebuilds only while the
// sound thread is parked; it hands the settings over before the thread goes on.
void UpdateAudioSettings()
{
    // Devices that differ from what the settings ask for are opened again (InitAudioDevices).
    const int in = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver);
    const int out = CFG_GetInputDeviceType(MConfig.AudioOutputDeviceOrDriver);
    if (SoundDev != nullptr &&
        (SoundDev->IsOutputOpen() != SOUND_UsesOutputDevice() ||
         in != SOUND_InputDeviceType.load() || out != SOUND_OutputDeviceType.load() ||
         (UConfig.ConsADCactive != 0 && SOUND_IsInputRunning()) ||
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
        UConfig.ResampleInputMode != SOUND_AllocatedForResampleMode ||
        AllocdChunkSize.load() == 0) {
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
        if (UConfig.SampleRateDivisor < 1 || UConfig.SampleRateDivisor > 64) {
            UConfig.SampleRateDivisor = 1;
        }
        const double ncoFrequency =
            (UConfig.InputPreprocFlags & CFG_INPUT_PREPROC_NCO_SHIFT) != 0 ? UConfig.InputPreprocNCOFreq : 0.0;
        SOUND_InputDecimator.Init(0, SOUND_InputSampleRate.load(), UConfig.SampleRateDivisor,
                                  ncoFrequency, 0, UConfig.ADC_Channels);
        SOUND_InputDecimatorDivisor.store(UConfig.SampleRateDivisor);
    }
    InitBigBuffers(SOUND_RINGS_MAIN_ANALYSER | SOUND_RINGS_SECOND_SPECTROGRAM);
    SOUND_PublishSettings();
    SOUND_UpdateAudioSettingsRequest.store(0);
    SOUND_BusyFlag.store(0);
}

void SOUND_Housekeeping()
{
    if (SOUND_UpdateAudioSettingsRequest.load() != 0) UpdateAudioSettings();
    if (SOUND_InitAudioDevicesRequest.load() != 0) InitAudioDevices();
    if (SOUND_CircuitRequest.exchange(0) != 0) SOUND_InitFftInputBuffers();
    SOUND_PublishSettings();
}
