#include "devices/sound_device_sources.h"

#include <cstdio>

#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/input_source.h"
#include "devices/output_sink.h"
#include "devices/sound_device.h"
#include "dsp/audio_error_codes.h"
#include "util/debug_log.h"
#include "util/error_history.h"

namespace {

// The records reach the device object as it is at the call, which its owner makes and frees;
// each record's context is the record itself.

// A message of the attempt: in the error history, or only in the debug log for a retry.
void AttemptMessage(const T_InputOpen* open, const char* text)
{
    if (open->Retry) {
        UTL_WriteLog("%s", text);
    } else {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "%s", text);
    }
}

int OpenDevice(void* /*context*/, const T_InputOpen* open)
{
    CSound* dev = SoundDev;
    if (dev == nullptr) return MMSYSERR_NODRIVER;
    const char* name = MConfig.AudioInputDeviceOrDriver;
    char text[512];
    std::snprintf(text, sizeof text,
                  "Trying to open input device, \"%s\", %d bit/sample, %d S/sec, %d S/chunk, %d channel[s] .", name,
                  static_cast<int>(UConfig.BitsPerSample), open->SampleRate, open->ChunkFrames,
                  static_cast<int>(UConfig.ADC_Channels));
    AttemptMessage(open, text);
    dev->SetInputVFO(static_cast<int>(UConfig.NcoFreqHz));
    dev->SetInputTimeout(MConfig.InputTimeout_ms);
    const int result = dev->InOpen(name, MConfig.AudioInputDriverParamStr, UConfig.AudioInputStreamID, open->ClientName,
                                   open->SampleRate, UConfig.BitsPerSample, UConfig.ADC_Channels, open->ChunkFrames, 0, 0);
    std::snprintf(text, sizeof text, "Back from SoundDev->InOpen, result=%d", result);
    AttemptMessage(open, text);
    dev->SetInputChannelMask(MConfig.ASIOInputSelector);
    dev->SetOutputChannelMask(MConfig.ASIOOutputSelector);
    if (result != 0) return result;
    const long opened = dev->GetInputSampleRate();
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Input device opened, \"%s\", %ld S/sec, %d S/chunk, %d chunks .",
                            dev->GetInputDeviceName(), opened, dev->GetInputBufferSize(), dev->GetNumInputBuffers());
    // A card that runs far from the configured rate sets it: the chain must follow the card.
    if (opened < UConfig.SampleRate * 9 / 10 || opened > UConfig.SampleRate * 11 / 10) {
        UConfig.SampleRate = static_cast<int32_t>(opened);
    }
    dev->SetInputVFO(static_cast<int>(UConfig.NcoFreqHz));
    return 0;
}

int ReadDevice(void* /*context*/, float* const* destinations, int channels, int n, int timeoutMs, int* waited,
               T_ChunkInfo* chunkInfo)
{
    CSound* dev = SoundDev;
    return dev != nullptr ? dev->InRead(destinations, channels, n, timeoutMs, waited, chunkInfo) : 0;
}

void CloseDevice(void* /*context*/)
{
    if (SoundDev != nullptr) SoundDev->InClose();
}

bool DeviceIsOpen(void* /*context*/)
{
    return SoundDev != nullptr && SoundDev->IsInputOpen();
}

int DeviceErrorCode(void* /*context*/)
{
    return SoundDev != nullptr ? SoundDev->InputErrorCode.load() : 0;
}

const char* DeviceErrorText(void* /*context*/)
{
    return SoundDev != nullptr ? SoundDev->InputErrorText : "";
}

void ClearDeviceError(void* /*context*/)
{
    if (SoundDev != nullptr) SoundDev->InputErrorCode = 0;
}

const char* DeviceName(void* /*context*/)
{
    return SoundDev != nullptr ? SoundDev->GetInputDeviceName() : "";
}

// The library in the device's input host is an ExtIO receiver driver.
bool HoldsExtIO(void* /*context*/)
{
    return SoundDev != nullptr && AIO_Host_IsLoaded(&SoundDev->InputHost) && SoundDev->InputHost.IsExtIO.load() != 0;
}

// An ExtIO receiver stops delivering while its library and the input stay open. Only a running
// driver is stopped: the device set-up stops every source but the selected one, and a driver's
// StopHW is not called again after the close has stopped it.
void StopExtIO(void* /*context*/)
{
    if (SoundDev != nullptr && SoundDev->InputHost.Running.load() != 0) SoundDev->Stop();
}

void ReleaseSource(void* context)
{
    INPUTSRC_Unregister(static_cast<const T_InputSource*>(context)->Name);
}

constexpr T_InputSource DeviceSource(const char* name, int32_t type, T_InputSource* self)
{
    T_InputSource s{};
    s.Name = name;
    s.DeviceType = type;
    s.Context = self;
    s.Close = CloseDevice;
    s.IsRunning = DeviceIsOpen;
    s.Release = ReleaseSource;
    s.Open = OpenDevice;
    s.ReadChunk = ReadDevice;
    s.ErrorCode = DeviceErrorCode;
    s.ErrorText = DeviceErrorText;
    s.ClearError = ClearDeviceError;
    s.DeviceName = DeviceName;
    return s;
}

// An ExtIO driver loads where an audio-I/O library does (the same device type): it claims the
// input once loaded, and besides can be stopped without closing.
constexpr T_InputSource ExtIOSource(T_InputSource* self)
{
    T_InputSource s = DeviceSource("ExtIO receiver", CFG_INPUT_DLL, self);
    s.Stop = StopExtIO;
    s.Claims = HoldsExtIO;
    return s;
}

// Constant: the sound thread may read a record while the main thread registers it again.
constinit T_InputSource s_soundCard = DeviceSource("Sound card", CFG_INPUT_SOUNDCARD, &s_soundCard);
constinit T_InputSource s_serialPort = DeviceSource("Serial port", CFG_INPUT_SERIAL_PORT, &s_serialPort);
constinit T_InputSource s_library = DeviceSource("Audio-I/O library", CFG_INPUT_DLL, &s_library);
constinit T_InputSource s_extIO = ExtIOSource(&s_extIO);

constexpr const T_InputSource* kSources[] = {&s_soundCard, &s_serialPort, &s_library, &s_extIO};

// The outputs: a sound card (or the low-latency driver) and an audio-I/O library, both played
// through the device object, which tells them apart by the configured output name.

int OpenOutput(void* /*context*/, const T_OutputOpen* open)
{
    CSound* dev = SoundDev;
    if (dev == nullptr) return MMSYSERR_NODRIVER;
    const int result = dev->OutOpen(MConfig.AudioOutputDeviceOrDriver, UConfig.AudioOutputStreamID, open->ClientName,
                                    open->SampleRate, open->BitsPerSample, open->Channels, open->ChunkFrames, 0);
    UTL_WriteLog("Back from SoundDev->OutOpen, result=%d", result);
    if (result == 0) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1, "Output device opened, \"%s\", %ld S/sec, %d S/chunk, %d chunks .",
                                dev->GetOutputDeviceName(), static_cast<long>(dev->GetOutputSampleRate()),
                                dev->GetOutputBufferSize(), dev->GetNumOutputBuffers());
    }
    return result;
}

// The device plays one or two channels: a left buffer, and a right one for stereo.
int WriteOutput(void* /*context*/, const float* const* sources, int channels, int n, int timeoutMs, int* waited,
                const T_ChunkInfo* chunkInfo)
{
    CSound* dev = SoundDev;
    if (dev == nullptr || channels < 1) return 0;
    return dev->OutWrite(sources[0], channels > 1 ? sources[1] : nullptr, n, timeoutMs, waited, chunkInfo);
}

void CloseOutput(void* /*context*/)
{
    if (SoundDev != nullptr) SoundDev->OutClose();
}

bool OutputIsOpen(void* /*context*/)
{
    return SoundDev != nullptr && SoundDev->IsOutputOpen();
}

int OutputErrorCode(void* /*context*/)
{
    return SoundDev != nullptr ? SoundDev->OutputErrorCode.load() : 0;
}

const char* OutputErrorText(void* /*context*/)
{
    return SoundDev != nullptr ? SoundDev->OutputErrorText : "";
}

void ClearOutputError(void* /*context*/)
{
    if (SoundDev != nullptr) SoundDev->OutputErrorCode = 0;
}

const char* OutputDeviceName(void* /*context*/)
{
    return SoundDev != nullptr ? SoundDev->GetOutputDeviceName() : "";
}

int OutputSampleRate(void* /*context*/)
{
    return SoundDev != nullptr ? SoundDev->GetOutputSampleRate() : 0;
}

double OutputLatency(void* /*context*/)
{
    return SoundDev != nullptr ? SoundDev->GetOutputLatency() : 0.0;
}

void ReleaseSink(void* context)
{
    OUTSINK_Unregister(static_cast<const T_OutputSink*>(context)->Name);
}

constexpr T_OutputSink DeviceSink(const char* name, int32_t type, T_OutputSink* self)
{
    T_OutputSink s{};
    s.Name = name;
    s.DeviceType = type;
    s.Context = self;
    s.Open = OpenOutput;
    s.Write = WriteOutput;
    s.Close = CloseOutput;
    s.IsOpen = OutputIsOpen;
    s.ErrorCode = OutputErrorCode;
    s.ErrorText = OutputErrorText;
    s.ClearError = ClearOutputError;
    s.DeviceName = OutputDeviceName;
    s.SampleRate = OutputSampleRate;
    s.Latency = OutputLatency;
    s.Release = ReleaseSink;
    return s;
}

constinit T_OutputSink s_soundCardOut = DeviceSink("Sound card", CFG_INPUT_SOUNDCARD, &s_soundCardOut);
constinit T_OutputSink s_libraryOut = DeviceSink("Audio-I/O library", CFG_INPUT_DLL, &s_libraryOut);

constexpr const T_OutputSink* kSinks[] = {&s_soundCardOut, &s_libraryOut};

}  // namespace

void SOUNDDEV_RegisterSources()
{
    for (const T_InputSource* s : kSources) INPUTSRC_Register(s);
    for (const T_OutputSink* s : kSinks) OUTSINK_Register(s);
}

void SOUNDDEV_ReleaseSources()
{
    for (const T_InputSource* s : kSources) INPUTSRC_Unregister(s->Name);
    for (const T_OutputSink* s : kSinks) OUTSINK_Unregister(s->Name);
}
