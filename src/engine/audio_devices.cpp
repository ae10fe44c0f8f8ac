// The device set-up of the sound module: closes and re-opens the input and output devices.
#include "engine/audio_devices.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "config/audio_io_settings.h"
#include "platform/instance_info.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "devices/input_source.h"
#include "devices/output_sink.h"
#include "devices/sound_device.h"
#include "dsp/audio_error_codes.h"
#include "engine/device_retry.h"
#include "engine/engine_hooks.h"
#include "engine/file_servers.h"
#include "engine/receiver_start.h"
#include "engine/sound_module.h"
#include "engine/sound_thread.h"
#include "platform/instance_info.h"
#include "util/debug_log.h"
#include "util/error_history.h"

std::atomic<uint8_t> SOUND_InputOpenFailed{0};
std::atomic<uint8_t> SOUND_OutputOpenFailed{0};
std::atomic<const T_OutputSink*> SOUND_OutputSink{nullptr};

namespace {

// The status slot of the sound thread's messages; a click on it opens the error history.
constexpr int kSoundThreadStatusSlot = 12;

// A close that failed leaves its code in the device; a stale code of an earlier call is
// cleared before the close, so that only this close is judged.
void ReportClose(int code, const char* closedText, const char* where)
{
    if (code == 0) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "%s", closedText);
    } else {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_WARNING, 0, -1, "%s in %s", SOUND_ErrorCodeToString(code), where);
    }
}

void CloseInput()
{
    INPUTSRC_CloseDevices(
        [](const T_InputSource* source) {
            UTL_WriteLog("Closing audio input");
            if (source->ClearError != nullptr) source->ClearError(source->Context);
        },
        [](const T_InputSource* source) {
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Input device (\"%s\") closed.", INPUTSRC_DeviceName(source));
            ReportClose(INPUTSRC_ErrorCode(source), "Sound input closed", "SoundInClose");
        });
}

// Only an output that was open is reported closed: one that failed to open (no sound card)
// would otherwise be "closed" at every set-up.
void CloseOutput()
{
    const T_OutputSink* sink = SOUND_OutputSink.load();
    if (sink == nullptr) return;
    const bool wasOpen = OUTSINK_IsOpen(sink);
    sink->ClearError(sink->Context);
    sink->Close(sink->Context);
    if (wasOpen) ReportClose(sink->ErrorCode(sink->Context), "Sound output closed", "SoundOutClose");
}

// What chooses a side's device and how it is opened: when any of it changes, the device is
// chosen anew and an episode of failed opens ends.
std::string InputChoice()
{
    char text[400];
    std::snprintf(text, sizeof text, "%s|%d|%d|%d|%d|%d", MConfig.AudioInputDeviceOrDriver,
                  static_cast<int>(SOUND_InputKind.load()), static_cast<int>(SOUND_InputEnabled.load()),
                  static_cast<int>(CFG_GetInputSampleRate()), static_cast<int>(UConfig.ADC_Channels),
                  static_cast<int>(UConfig.BitsPerSample));
    return text;
}

std::string OutputChoice()
{
    char text[400];
    std::snprintf(text, sizeof text, "%s|%d|%d|%d|%d|%d", MConfig.AudioOutputDeviceOrDriver,
                  static_cast<int>(SOUND_OutputKind.load()), static_cast<int>(SOUND_OutputEnabled.load()),
                  CFG_GetOutputSampleRate(), static_cast<int>(UConfig.DAC_Channels),
                  static_cast<int>(UConfig.BitsPerSample));
    return text;
}

// Whether the chosen device is one whose failed opens are being counted.
bool RetriesSameDevice(const T_DeviceRetry& retry, const std::string& choice)
{
    return retry.Attempts > 0 && retry.Choice == choice;
}

// An attempt's note: in the error history for the chosen device's first attempt, in the debug
// log while its failures are only counted.
__attribute__((format(printf, 3, 4))) void NoteAttempt(const T_DeviceRetry& retry, const std::string& choice,
                                                       const char* format, ...)
{
    char text[600];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (RetriesSameDevice(retry, choice)) {
        UTL_WriteLog("%s", text);
    } else {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "%s", text);
    }
}

bool MayOpenInput()
{
    const int kind = SOUND_InputKind.load();
    const bool deviceKind = kind == SOUND_IO_ADC || kind == SOUND_IO_COM_PORT || kind == SOUND_IO_AUDIOIO;
    return !SOUND_IsInputRunning() && !SOUND_IsFileAnalysisRunning() && deviceKind &&
           SOUND_InputEnabled.load() != 0 && UConfig.ConsADCactive == 0;
}

// A sound card, plug-in, serial port or pipe that did not open: the error history gets the
// source's own text, or the code's; the status line shows the same, so that a machine without
// a sound card says so where the user looks first.
void ReportInputOpenFailure(const T_InputSource* source, int result)
{
    char text[300];
    const char* own = INPUTSRC_ErrorText(source);
    if (own[0] != '\0') {
        std::snprintf(text, sizeof text, "%s", own);
    } else {
        std::snprintf(text, sizeof text, "%s in SoundInOpen", SOUND_ErrorCodeToString(result));
    }
    SOUND_NoteOpenFailure(&SOUND_InputRetry, DEBUG_LEVEL_ERROR, text, InputChoice(), SOUND_CounterSeconds());
    SOUND_ShowStatusMessage(kSoundThreadStatusSlot, true, text);
    SOUND_InputOpenFailed.store(1);
}

void OpenDeviceInput(const T_InputSource* source, int rate, const char* clientName)
{
    const T_InputOpen open{rate, SOUND_PowerOfTwoChunkSize.load(), clientName,
                           RetriesSameDevice(SOUND_InputRetry, InputChoice())};
    const int result = source->Open(source->Context, &open);
    if (result != 0) {
        ReportInputOpenFailure(source, result);
    } else {
        SOUND_EndOpenFailures(&SOUND_InputRetry, "opened");
    }
}

// The receivers' device types: without a registered source they cannot open at all.
bool IsReceiverType(int type)
{
    return type == CFG_INPUT_SDR_IQ || type == CFG_INPUT_PERSEUS;
}

// Only the selected source delivers: every other registered source stops.
void StopOtherSources(int selectedType)
{
    INPUTSRC_ForEach(
        [](const T_InputSource* source, void* arg) {
            if (source->DeviceType != *static_cast<const int*>(arg)) INPUTSRC_Stop(source);
        },
        &selectedType);
}

// Stops every registered source (the devices are being set up afresh).
void StopAllSources()
{
    INPUTSRC_ForEach([](const T_InputSource* source, void*) { INPUTSRC_Stop(source); }, nullptr);
}

// The calibrators measure against the input rate: a receiver that now delivers at another rate
// (another bandwidth, another clock) has them start afresh.
void NoteReceiverRate(const T_InputSource* source)
{
    static double lastRate = 0.0;
    const double rate = source->SampleRate != nullptr ? source->SampleRate(source->Context) : 0.0;
    if (rate == lastRate) return;
    lastRate = rate;
    SOUND_CalibratorRequest.store(1);
}

// A receiver that did not start is an input that failed to open.
void ReportReceiverStart(const T_InputSource* source, int type, bool started)
{
    if (!started) {
        SOUND_InputOpenFailed.store(1);
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1, "Error configuring %s !",
                                source != nullptr ? source->Name : CFG_InputDeviceTypeToString(type).c_str());
    } else if (type == CFG_INPUT_SDR_IQ) {
        NoteReceiverRate(source);
    }
}

void OpenInput(int in, int rate, const char* clientName)
{
    NoteAttempt(SOUND_InputRetry, InputChoice(), "Opening or re-opening %s for input",
                CFG_InputDeviceTypeToString(in).c_str());
    SOUND_InputDeviceType.store(in);
    StopOtherSources(in);
    const T_InputSource* source = INPUTSRC_ForDeviceType(in);
    if (source != nullptr && source->Open != nullptr) {
        OpenDeviceInput(source, rate, clientName);
        return;
    }
    if (source != nullptr && source->Start != nullptr && SOUND_BeginReceiverStart(source)) return;
    if (source != nullptr || IsReceiverType(in)) ReportReceiverStart(source, in, INPUTSRC_Start(source));
}

bool MayOpenOutput(int out)
{
    return !SOUND_IsOutputOpen() && SOUND_UsesOutputDevice() && out != CFG_INPUT_NONE &&
           SOUND_OutputEnabled.load() != 0 && SOUND_OutputOpenFailed.load() == 0 && UConfig.ProdDACactive == 0;
}

void OpenOutput(const char* clientName)
{
    UTL_WriteLog("Opening audio device for output");
    const char* name = MConfig.AudioOutputDeviceOrDriver;
    const int type = CFG_GetInputDeviceType(name);
    SOUND_OutputDeviceType.store(type);
    int frames = SOUND_LastGoodChunkSize.load();
    const int o = CFG_GetOutputSampleRate();
    const int i = static_cast<int>(SOUND_GetNodeSampleRate(NODE_L1));
    // Far below the chain's rate the output needs fewer frames per chunk: keep its buffers
    // from holding seconds of sound.
    if (o < i) {
        int k = i / (o + 1);
        while (k > 1 && frames > 4096) {
            frames /= 2;
            k /= 2;
        }
    }
    const std::string choice = OutputChoice();
    NoteAttempt(SOUND_OutputRetry, choice, "Trying to open output device \"%s\": %d S/sec, %d channels, %d bit .", name,
                o, static_cast<int>(UConfig.DAC_Channels), static_cast<int>(UConfig.BitsPerSample));
    // A device type no sink plays (a receiver's or a stream's name) fails like a device that
    // does not open.
    const T_OutputSink* sink = OUTSINK_ForDeviceType(type);
    SOUND_OutputSink.store(sink);
    const T_OutputOpen open{o, UConfig.BitsPerSample, UConfig.DAC_Channels, frames, clientName};
    if (sink != nullptr && sink->Open(sink->Context, &open) == 0) {
        SOUND_EndOpenFailures(&SOUND_OutputRetry, "opened");
        return;
    }
    const char* own = OUTSINK_ErrorText(sink);
    char text[300];
    if (own[0] != '\0') {
        std::snprintf(text, sizeof text, " (%s) in SoundOutOpen", own);
    } else {
        std::snprintf(text, sizeof text, " in SoundOutOpen");
    }
    SOUND_NoteOpenFailure(&SOUND_OutputRetry, DEBUG_LEVEL_ERROR, text, choice, SOUND_CounterSeconds());
    SOUND_OutputOpenFailed.store(1);
}

}  // namespace

bool SOUND_IsDeviceRetryWaiting()
{
    const double now = SOUND_CounterSeconds();
    // Both are asked first: an episode whose settings changed ends here.
    const bool inputWaits = SOUND_IsRetryWaiting(&SOUND_InputRetry, InputChoice(), now);
    const bool outputWaits = SOUND_IsRetryWaiting(&SOUND_OutputRetry, OutputChoice(), now);
    // Put off only what would try nothing but waiting devices: a set-up that opens another
    // side, or opens nothing (it closes), goes ahead.
    const bool inputTried = MayOpenInput();
    const bool outputTried = MayOpenOutput(CFG_GetInputDeviceType(MConfig.AudioOutputDeviceOrDriver));
    return (inputTried || outputTried) && (!inputTried || inputWaits) && (!outputTried || outputWaits);
}

bool SOUND_IsOutputOpen()
{
    return OUTSINK_IsOpen(SOUND_OutputSink.load());
}

void SOUND_ServeReceiverStart()
{
    const T_InputSource* source = nullptr;
    bool started = false;
    if (SOUND_TakeFinishedReceiverStart(&source, &started)) ReportReceiverStart(source, source->DeviceType, started);
}

// It reads the settings as they are: the sound thread idles while the device request is served.
void InitAudioDevices()
{
    // The sound thread found the chain's rate far from the output's: fall back to the rate
    // nearest to the chain's that the output device supports.
    const int32_t mismatch = SOUND_OutputRateMismatch.exchange(0);
    if (mismatch > 0) {
        const int w = CFG_GetNearestSupportedSampleRate(MConfig.AudioOutputDeviceOrDriver, mismatch);
        SoundOutputFallbackRate.store(w == UConfig.SampleRate ? 0 : w);
    }
    if (SoundDev == nullptr) {
        SOUND_InitAudioDevicesRequest.store(0);
        return;
    }
    const int in = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver);
    const int out = CFG_GetInputDeviceType(MConfig.AudioOutputDeviceOrDriver);
    UTL_WriteLog("InitAudioDevices, IN:  DeviceName='%s' -> DeviceType=%s .", MConfig.AudioInputDeviceOrDriver,
                 CFG_InputDeviceTypeToString(in).c_str());
    UTL_WriteLog("InitAudioDevices, OUT: DeviceName='%s' -> DeviceType=%s .", MConfig.AudioOutputDeviceOrDriver,
                 CFG_InputDeviceTypeToString(out).c_str());
    char clientName[32];
    std::snprintf(clientName, sizeof clientName, "Telvoro%d", static_cast<int>(InstanceInfo.InstanceNr) + 1);
    CloseInput();
    CloseOutput();
    SOUND_CloseAdcFileReader();
    StopAllSources();
    // An earlier open's failure no longer describes the input (a file analysed now, or another
    // device): its text leaves the status line, and this run reports its own.
    if (SOUND_InputOpenFailed.exchange(0) != 0) SOUND_ShowStatusMessage(kSoundThreadStatusSlot, false, nullptr);
    const int rate = static_cast<int>(CFG_GetInputSampleRate());
    if (MayOpenInput()) OpenInput(in, rate, clientName);
    if (MayOpenOutput(out)) OpenOutput(clientName);
    SoundDev->Start();
    UTL_WriteLog("Sound devices started");
    SOUND_InitAudioDevicesRequest.store(0);
}
