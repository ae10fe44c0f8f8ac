// The rebuild of the audio settings, the calibrators' re-initialisation and the main timer's
// service of the engine's requests.
#include "engine/audio_settings.h"

#include "config/audio_io_settings.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "devices/input_source.h"
#include "devices/output_sink.h"
#include "devices/sound_device.h"
#include "dsp/rate_converter.h"
#include "dsp/sample_ring.h"
#include "engine/audio_devices.h"
#include "engine/extio_notices.h"
#include "engine/file_servers.h"
#include "engine/receiver_start.h"
#include "engine/blackboxes.h"
#include "engine/device_retry.h"
#include "engine/recorder.h"
#include "engine/signal_generator.h"
#include "engine/sound_module.h"
#include "engine/sound_settings.h"
#include "engine/sound_thread.h"
#include "engine/spectrum_player_link.h"
#include "engine/tap_points.h"
#include "engine/udp_audio_input.h"
#include "media/analysis_input_record.h"
#include "references/freq_calibrator.h"
#include "references/gps_fix.h"
#include "references/time_signal_decoder.h"
#include "util/debug_log.h"
#include "util/error_history.h"

std::atomic<int32_t> SOUND_InputDecimatorDivisor{0};
std::atomic<int32_t> SOUND_RestartRequest{0};

namespace {

// The first UpdateAudioSettings of a run tells the debug log more of what it does.
bool s_firstUpdate = true;
// Only the first two of each of these housekeeping messages are logged.
int s_updateMessages = 0;
int s_deviceMessages = 0;
// Every 20th tick counts the stream output's reconnect countdown down.

void FirstRunLog(const char* text)
{
    if (s_firstUpdate) UTL_WriteLog("%s", text);
}

// The thread must sit at an idle pass before anything it uses is rebuilt: the busy flag makes
// it idle at the top of its next pass, and the wait ends once it says so (or after the
// configured time, when nothing may be touched).
bool ParkSoundThread()
{
    SOUND_BusyFlag.store(1);
    if (SOUND_WaitUntilThreadIdle(SOUND_IdleWaitMs.load())) return true;
    SOUND_BusyFlag.store(0);
    return false;
}

// Devices that no longer match the settings are opened again by InitAudioDevices.
void RaiseDeviceRequestWhenDevicesDiffer(int in, int out)
{
    const bool outputOpen = SOUND_IsOutputOpen();
    // An output that failed to open is not opened by the set-up until its flag is cleared.
    const bool outputDiffers = outputOpen ? !SOUND_UsesOutputDevice()
                                          : SOUND_UsesOutputDevice() && SOUND_OutputOpenFailed.load() == 0;
    if (outputDiffers || in != SOUND_InputDeviceType.load() ||
        out != SOUND_OutputDeviceType.load() || (UConfig.ConsADCactive != 0 && SOUND_IsInputRunning()) ||
        (UConfig.ProdDACactive != 0 && outputOpen)) {
        SOUND_RequestInitAudioDevicesWhenDue();
    }
}

// The rates of the input, after the input decimator and of the processing, and the decimated
// chunk length. The calibration table is looked up for the input's own rate, so that a divisor
// is applied only once.
void UpdateRates()
{
    const int lastGood = SOUND_LastGoodChunkSize.load();
    if (lastGood == 0) DEBUG_BreakHook();
    double input = SOUND_IsFileAnalysisRunning()
                       ? AudioFileParams.FileSampleRate
                       : SOUND_GetCalibratedSampleRate(static_cast<int>(CFG_GetInputSampleRate()));
    if (!(input > 0.0)) input = CFG_GetInputSampleRate();
    SOUND_InputSampleRate.store(input);
    double decimated = input;
    int chunk = lastGood;
    if (UConfig.SampleRateDivisor > 1) {
        decimated = input / UConfig.SampleRateDivisor;
        chunk = lastGood / UConfig.SampleRateDivisor;
        if (chunk == 0) DEBUG_BreakHook();
    }
    SOUND_DecimatedSampleRate.store(decimated);
    SOUND_ProcessingSampleRate.store(decimated);
    SOUND_DecimatedChunkCount.store(chunk);
}

// The output resamplers are taken from the chain before they are closed; the thread is parked,
// so none is in use.
void ReopenOutputResamplers(int r)
{
    for (auto& slot : SOUND_OutputResampler) {
        T_ResampleState* old = slot.exchange(nullptr);
        if (old != nullptr) {
            UTL_WriteLog("Closing audio resampler");
            RESAMPLE_Close(old);
        }
    }
    const int o = CFG_GetOutputSampleRate();
    const double oc = CFG_GetCalibratedOutputSampleRate(o);
    const double decimated = SOUND_DecimatedSampleRate.load();
    if (!SOUND_IsOutputResamplerNeeded() || r == 0 || o == 0) return;
    // Where both sides run near their calibrated rates, the calibrated ratio keeps the output
    // from drifting against the input; far off, the nominal one.
    const bool nearCalibrated = r > 0.9 * decimated && r < 1.1 * decimated && o > 0.9 * oc && o < 1.1 * oc;
    const double ratio = nearCalibrated && decimated > 0.0 ? oc / decimated : static_cast<double>(o) / r;
    SOUND_OutputResampleRatio.store(ratio);
    FirstRunLog("Opening resampler");
    for (auto& slot : SOUND_OutputResampler) {
        slot.store(RESAMPLE_Open(UConfig.ResampleQuality1, 0.95 * ratio, 1.05 * ratio));
    }
}

// Returns true when the decimator was initialised anew (the black boxes then start afresh).
bool InitInputDecimator()
{
    const int32_t previous = SOUND_InputDecimatorDivisor.load();
    if (UConfig.SampleRateDivisor == previous) return false;
    if (UConfig.SampleRateDivisor < 1 || UConfig.SampleRateDivisor > 64) UConfig.SampleRateDivisor = 1;
    const double ncoFrequency =
        (UConfig.InputPreprocFlags & CFG_INPUT_PREPROC_NCO_SHIFT) != 0 ? UConfig.InputPreprocNCOFreq : 0.0;
    SOUND_InputDecimator.Init(0, SOUND_InputSampleRate.load(), UConfig.SampleRateDivisor, ncoFrequency, 0,
                              UConfig.ADC_Channels);
    SOUND_InputDecimatorDivisor.store(UConfig.SampleRateDivisor);
    // The samples already in the first FFT-input rings were taken at the old rate (a decimator
    // that was not set up yet had none).
    for (int i = 0; i < 4 && previous > 0 && previous != UConfig.SampleRateDivisor; ++i) {
        T_BigBuf* ring = BigBuffers[i].load();
        if (ring != nullptr) BIGBUF_ResetChunkInfos(ring);
    }
    return true;
}

void InitExternalSampleBuffers(int r)
{
    int size = r + r / 4;
    if (size < SOUND_LastGoodChunkSize.load()) size = SOUND_LastGoodChunkSize.load();
    FirstRunLog("Init upsampling buffer");
    SOUND_UpsamplingBuffer.Init(size, static_cast<float>(r), 1, 0.0f, UPS_TYPE_REAL, UConfig.ADC_Channels);
    SOUND_PublishedComponentStates[SOUND_PUB_UPSAMPLING_SAMPLES].store(0);
    FirstRunLog("Init decimating buffer");
    SOUND_DacOutputBuffer.Init(size, r, 1, 0.0, DEC_TYPE_REAL, UConfig.ADC_Channels);
}

void ConfigureBlackboxes()
{
    for (int i = 0; i < CFG_NUM_BLACKBOXES; ++i) {
        SOUND_Blackboxes[i].Config = UConfig.Blackbox[i];
        SOUND_ConfigureBlackbox(&SOUND_Blackboxes[i]);
    }
}

// The devices are closed and opened again only while the thread is parked: a pass still inside
// a read or write would otherwise use a device being closed.
void ServeDeviceRequest()
{
    if (SOUND_IsReceiverStarting()) return;  // the request stays until the receiver's start is done
    // A request put off is not kept pending: the sound thread idles while it is set.
    const bool immediate = SOUND_ImmediateDeviceRequest.exchange(0) != 0;
    if (SOUND_IsDeviceRetryWaiting() && !immediate) {
        SOUND_InitAudioDevicesRequest.store(0);
        SOUND_DeviceRequestPutOff = true;
        return;
    }
    SOUND_DeviceRequestPutOff = false;
    SOUND_HousekeepingBusy.store(1);
    if (SOUND_WaitUntilThreadIdle(SOUND_IdleWaitMs.load())) {
        if (s_deviceMessages < 2) {
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "(Re-)Initialising audio devices..");
        }
        InitAudioDevices();
        if (s_deviceMessages < 2) DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Back from InitAudioDevices .");
        ++s_deviceMessages;
    } else if (immediate) {
        SOUND_ImmediateDeviceRequest.store(1);  // the request stays for the next tick, as it was
    }
    SOUND_HousekeepingBusy.store(0);
}

void CloseDevicesBeforeSuspend()
{
    if (SoundDev == nullptr || SOUND_IsReceiverStarting()) return;  // closed on a later tick
    SOUND_HousekeepingBusy.store(1);
    if (SOUND_WaitUntilThreadIdle(SOUND_IdleWaitMs.load())) {
        const T_OutputSink* sink = SOUND_OutputSink.load();
        if (OUTSINK_IsOpen(sink)) {
            sink->Close(sink->Context);
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Closed '%s' before suspend.", OUTSINK_DeviceName(sink));
        }
        INPUTSRC_CloseDevices(nullptr, [](const T_InputSource* source) {
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Closed '%s' before suspend.", INPUTSRC_DeviceName(source));
        });
    }
    SOUND_HousekeepingBusy.store(0);
}

}  // namespace

// Main thread. It reads the settings as they are and hands them to the sound thread before the
// thread goes on.
void UpdateAudioSettings()
{
    const int in = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver);
    const int out = CFG_GetInputDeviceType(MConfig.AudioOutputDeviceOrDriver);
    // Without the device object (before the main window made it, and in file-only set-ups)
    // the devices are left alone, but the engine is still brought up to the settings.
    const bool fileAnalysis = SOUND_IsFileAnalysisRunning();
    int r = 0;
    if (fileAnalysis) {
        r = static_cast<int>(AudioFileParams.FileSampleRate);
    } else {
        r = static_cast<int>(SOUND_GetNodeSampleRate(NODE_L1));
        if (SoundDev != nullptr && r != SoundDev->GetInputSampleRate()) {
            SRCalibrator.ReinitRequest = 1;
            FOCalibrator.ReinitRequest = 1;
        }
    }
    if (r <= 0) DEBUG_BreakHook();
    bool reinitBlackboxes = !fileAnalysis && SOUND_InitAudioDevicesRequest.load() != 0;
    if (SoundDev != nullptr) RaiseDeviceRequestWhenDevicesDiffer(in, out);

    if (SOUND_InitAudioDevicesRequest.load() != 0 || SOUND_UpdateAudioSettingsRequest.load() != 0) {
        if (!ParkSoundThread()) return;  // nothing rebuilt; the requests stay for the next tick
        if (r != SOUND_AllocatedForRate || MConfig.AudioChunkSize_ms != SOUND_AllocatedForChunkMs ||
            UConfig.ResampleInputMode != SOUND_AllocatedForResampleMode || AllocdChunkSize.load() == 0) {
            UTL_WriteLog("Deleting audio chunk buffers");
            DeleteAudioBuffers();
            SOUND_AllocAudioChunks(r);
        }
        UpdateRates();
        ReopenOutputResamplers(r);
        if (InitInputDecimator()) reinitBlackboxes = true;
        const int allocated = AllocdChunkSize.load();
        const int lastGood = SOUND_LastGoodChunkSize.load();
        if (lastGood < 1 || lastGood > allocated) SOUND_LastGoodChunkSize.store(allocated);
        SOUND_CircuitRequest.store(1);
        InitExternalSampleBuffers(r);
        ConfigureBlackboxes();
        UTL_WriteLog("Init FFT input buffers");
        InitBigBuffers(SOUND_RINGS_MAIN_ANALYSER | SOUND_RINGS_SECOND_SPECTROGRAM);
        SOUND_CalibratorRequest.store(1);
        GENERATOR_MarkOscillatorsChanged();
        if (reinitBlackboxes) {
            for (tSoundBlackbox& box : SOUND_Blackboxes) box.ReinitFlag = 1;
        }
        SOUND_UpdateAudioSettingsRequest.store(0);
        FirstRunLog("Leaving critial section");
        SOUND_PublishSettings();
        SOUND_BusyFlag.store(0);
        FirstRunLog("Returning from UpdateAudioSettings");
        s_firstUpdate = false;
    }
    if (SOUND_CalibratorRequest.exchange(0) != 0) InitFrequencyCalibrator();
}

void InitFrequencyCalibrator()
{
    const double rate = SOUND_GetCalibratedInputRate();
    if (!ParkSoundThread()) {
        SOUND_CalibratorRequest.store(1);  // asked again on the next tick
        return;
    }
    UTL_WriteLog("Initialising frequency calibrator");
    FREQCAL_Init(&SRCalibrator, 1, UConfig.Algorithm, rate, UConfig.SrCalRefFrequency, UConfig.RefPeriodicity,
                 UConfig.RefPulseWidth, UConfig.SrCalBandwidth, UConfig.UpdateCycle, UConfig.MaxOffset_ppm,
                 UConfig.SrCalMinRefAmpl, UConfig.SrCalAverages, 1);
    FREQCAL_SetScopeOptions(&SRCalibrator, UConfig.ScopeOpt);
    FREQCAL_Init(&FOCalibrator, 0, 0, rate, UConfig.FoCalRefFrequency, 0.0, 0.0, UConfig.FoCalBandwidth,
                 UConfig.UpdateCycle, UConfig.MaxOffset_ppm, UConfig.FoCalMinRefAmpl, UConfig.FoCalAverages, 1);
    UTL_WriteLog("Back from InitFrequencyCalibrator.");
    SOUND_BusyFlag.store(0);
    SOUND_CalibratorRequest.store(0);
}

void SOUND_Housekeeping()
{
    const bool suspended = SOUND_PowerSuspend.load() != 0;
    SOUND_ServeExtIoNotices();
    if (SOUND_UpdateAudioSettingsRequest.load() != 0) {
        if (s_updateMessages < 2) DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Updating audio settings..");
        UpdateAudioSettings();
        if (s_updateMessages < 2) DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Back from UpdateAudioSettings .");
        ++s_updateMessages;
    }
    SOUND_ServeReceiverStart();
    if (suspended) CloseDevicesBeforeSuspend();
    if (SOUND_DeviceRequestPutOff && !SOUND_IsDeviceRetryWaiting()) SOUND_RequestInitAudioDevicesWhenDue();
    if (SOUND_InitAudioDevicesRequest.load() != 0 && !suspended) ServeDeviceRequest();
    if (SOUND_RestartRequest.load() != 0 && SOUND_UpdateAudioSettingsRequest.load() == 0 && !suspended) {
        if (SoundDev != nullptr) SoundDev->Start();
        SOUND_RestartRequest.store(0);
    }
    if (SOUND_CalibratorRequest.load() != 0 && !suspended) {
        SOUND_CalibratorRequest.store(0);
        InitFrequencyCalibrator();
    }
    SOUND_CountDownStreamReconnect(SOUND_CounterSeconds());
    if (SOUND_CircuitRequest.exchange(0) != 0) SOUND_InitFftInputBuffers();
    SOUND_ServeUdpAudioSocket();
    // The sound thread reads its own copy of the settings: hand over what changed this tick.
    SOUND_PublishSettings();
    if (UConfig.ConsADCactive != 0 && !SOUND_ServeAdcFileServer()) return;  // no room: next tick
    if (UConfig.ProdDACactive != 0) SOUND_ServeDacFileServer();
    if (SOUND_GetSpectrumPlayerState() == 1) SOUND_ProcessSpectrumPlayer();
}

void SOUND_ResetHousekeeping()
{
    s_firstUpdate = true;
    s_updateMessages = 0;
    s_deviceMessages = 0;
    SOUND_ResetDeviceRetries();
    SOUND_RestartRequest.store(0);
}
