// Stand-ins for parts of the device layer that are not built yet: the speaker of the script's
// "sound", the transceiver's scope frequency range, the receivers' fixed rate tables, the
// sample rate an input plug-in reports, the sound-card device and the serial module as the
// main window drives it.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "devices/device_names.h"
#include "dsp/audio_error_codes.h"
#include "platform/alsa_pcm.h"
#include "util/debug_log.h"

// Hook of the script's "sound" statement; there is no speaker to drive, so it does nothing.
inline void SERIAL_SpeakerSound(int /*frequency*/) {}

// The transceiver-control context; the real record comes with the serial module. Until then
// no transceiver is connected and its VFO frequency is 0.
struct T_RigControl {
    double VfoFrequency;  // Hz
};
inline T_RigControl RigControl{};

// Frequency range of the transceiver's newest scope spectrum. With no spectrum and no span,
// as here: VFO -/+ 500 kHz, result 0.
inline int RigCtrl_GetScopeFrequencyRange(const T_RigControl* rig, double* lowest, double* highest,
                                          int* mode)
{
    const double vfo = rig != nullptr ? rig->VfoFrequency : 0.0;
    if (lowest != nullptr) *lowest = vfo - 500000.0;
    if (highest != nullptr) *highest = vfo + 500000.0;
    if (mode != nullptr) *mode = 0;
    return 0;
}

// The SDR-IQ / SDR-14 receiver: output sample rate of a bandwidth index (0..11; 12 is the
// network receiver's extra index), the A/D clock of 66,666,667 Hz divided by the index's total
// decimation.
class CSDR14Ctrl {
public:
    static int32_t DecimationForRateIndex(int32_t rateIndex)
    {
        static constexpr int32_t kDecimation[13] = {8192, 4096, 1764, 1200, 600, 420, 220,
                                                    116,  52,   32,   20,   16,  340};
        return rateIndex >= 0 && rateIndex < 13 ? kDecimation[rateIndex] : 8192;
    }
    static double SampleRateForRateIndex(int32_t rateIndex)
    {
        return 66666667.0 / DecimationForRateIndex(rateIndex);
    }
    // The receiver itself is not driven yet: it never runs and delivers nothing.
    double GetSampleRate(int rateIndex) const
    {
        return SampleRateForRateIndex(rateIndex < 0 ? 0 : rateIndex);
    }
    int ReadSamples(float* /*i*/, float* /*q*/, int /*count*/, int /*allOrNothing*/) { return 0; }
    double GetFrequency() const { return 0.0; }
    bool IsRunning() const { return false; }
    void Stop() {}
    void Close() {}
};
inline CSDR14Ctrl* SDR14Dev = nullptr;

// The Perseus receiver: output sample rate of a rate index (0..6) at an A/D clock in Hz (0 or
// below counts as the nominal 80 MHz).
class CPerseusCtrl {
public:
    static double SampleRateForRateIndex(double adcClockHz, int32_t rateIndex)
    {
        static constexpr int32_t kDivider[7] = {640, 320, 160, 80, 40, 1664, 832};
        if (adcClockHz <= 0.0) adcClockHz = 80e6;
        const int32_t divider = rateIndex >= 0 && rateIndex < 7 ? kDivider[rateIndex] : 640;
        return adcClockHz / divider;
    }
    // The receiver itself is not driven yet: it never runs and delivers nothing.
    double GetSampleRate(int rateIndex) const
    {
        return SampleRateForRateIndex(0.0, rateIndex < 0 ? 0 : rateIndex);
    }
    int ReadSamples(float* /*i*/, float* /*q*/, int /*count*/, int /*allOrNothing*/) { return 0; }
    bool IsInputRunning() const { return false; }
    void StartInput() {}
    void StopInput() {}
};
inline CPerseusCtrl* PerseusDev = nullptr;

// The host of an audio-I/O or ExtIO plug-in: the hardware sample rate the loaded plug-in
// reports (0 = unknown).
struct T_AIO_DLLHostInstanceData {
    double HardwareSampleRate;
};

// The sound device's input host.
inline T_AIO_DLLHostInstanceData SoundDevInputHost{0.0};

// The input rate of the host's plug-in: its hardware rate when known, else the nominal rate.
inline double AIO_Host_GetInputSampleRate(const T_AIO_DLLHostInstanceData* host,
                                          double nominalRate)
{
    return host != nullptr && host->HardwareSampleRate > 0.0 ? host->HardwareSampleRate
                                                             : nominalRate;
}

// The rig control's conversion of audio to radio frequencies (sign and mode offset, e.g. the
// CW pitch) for the operating mode. Without a transceiver: sign 1, no offset.
inline double RigConversionSign = 1.0;
inline double RigModeOffset = 0.0;
inline void RigCtrl_PrepareFreqConversion(T_RigControl* /*rig*/) {}

// The sound-card device as the sound thread and the device set-up see it. No capture or
// playback path exists yet: the device reads nothing (input not open, code 2111) and writes
// nothing (output not open, 2115). Opening the input only tries the sound card: ALSA opens it
// and it is closed again at once, as the probe of an open with a buffer length of 0 does, and
// the input stays closed. A sound card that cannot be opened fails with the multimedia code
// its ALSA error stands for, so that a machine without one is told so where the input is
// opened. Other kinds of input (plug-in, low-latency driver, serial port) are not tried yet;
// the output opens nothing. The main window creates the one object, SoundDev, at start.
struct T_ChunkInfo;
struct T_SoundFormat {
    int Channels;
    int SampleRate;
    int BitsPerSample;
};
class CSound {
public:
    // A source of input frames while no device path exists (tests set one): it fills the
    // destinations and returns the frames, or a value below 1 with InputErrorCode set.
    using T_Feeder = int (*)(CSound* device, float* const* destinations, int channels, int n,
                             T_ChunkInfo* chunkInfo);
    T_Feeder Feeder = nullptr;
    bool InputOpen = false;
    bool IsInputOpen() const { return InputOpen; }
    bool IsOutputOpen() const { return false; }

    int InOpen(const char* deviceName, const char* /*parameters*/, const char* /*streamId*/,
               const char* /*clientName*/, int sampleRate, int bitsPerSample, int channels,
               int /*bufferFrames*/, unsigned /*sampleLimit*/, int /*start*/)
    {
        InClose();
        InputFormat = {channels, sampleRate, bitsPerSample};
        InputErrorCode = 0;
        InputErrorText[0] = '\0';
        const char* name = ParseDeviceName(deviceName, &InputDeviceId);
        std::snprintf(InputDeviceName, sizeof InputDeviceName, "%s", name);
        if (InputDeviceId < DEVICE_ID_DEFAULT) return 0;
        // A name that is only a number, or the default device's number, means ALSA's default.
        const char* pcm = (name[0] == '\0' || InputDeviceId == DEVICE_ID_DEFAULT) ? "default" : name;
        std::string alsaText;
        const int alsaResult = PLAT_TryOpenAlsaCapture(pcm, &alsaText);
        UTL_WriteLog("CSound::InOpen: ALSA PCM '%s' for input, %d S/sec, %d bit, %d channel(s): %s", pcm,
                     sampleRate, bitsPerSample, channels, alsaResult == 0 ? "ok" : alsaText.c_str());
        if (alsaResult != 0) {
            InputErrorCode = WaveErrorOfAlsa(alsaResult);
            UTL_WriteLog("CSound::InOpen: Failed to open multimedia audio device for input");
            return InputErrorCode;
        }
        std::snprintf(InputDeviceName, sizeof InputDeviceName, "%d %s (wave-In)", static_cast<int>(InputDeviceId), pcm);
        return 0;
    }
    int InRead(float* const* destinations, int channels, int n, int /*timeoutMs*/, int* /*waited*/,
               T_ChunkInfo* chunkInfo)
    {
        if (Feeder != nullptr && InputOpen) return Feeder(this, destinations, channels, n, chunkInfo);
        InputErrorCode = SOUND_ERROR_INPUT_NOT_OPEN;
        return -1;
    }
    int OutOpen(const char* deviceName, const char* /*streamId*/, const char* /*clientName*/, int sampleRate,
                int bitsPerSample, int channels, int bufferFrames, unsigned /*sampleLimit*/)
    {
        std::snprintf(OutputDeviceName, sizeof OutputDeviceName, "%s", deviceName != nullptr ? deviceName : "");
        OutputFormat = {channels, sampleRate, bitsPerSample};
        OutputBufferFramesAsked = bufferFrames;
        OutputErrorText[0] = '\0';
        OutputErrorCode = SOUND_ERROR_OUTPUT_NOT_OPEN;
        return OutputErrorCode;
    }
    int OutWrite(const float* /*left*/, const float* /*right*/, int /*n*/, int /*timeoutMs*/,
                 int* /*waited*/, const T_ChunkInfo* /*chunkInfo*/)
    {
        OutputErrorCode = SOUND_ERROR_OUTPUT_NOT_OPEN;
        return -1;
    }
    // Starts an ExtIO input or the low-latency driver; neither exists yet.
    void Start() {}
    double GetOutputLatency() const { return 0.0; }
    int GetInputSampleRate() const { return InputFormat.SampleRate; }
    int GetOutputSampleRate() const { return 0; }
    int GetNumInputBuffers() const { return 0; }
    int GetInputBufferSize() const { return 0; }
    int GetNumOutputBuffers() const { return 0; }
    int GetOutputBufferSize() const { return 0; }
    const char* GetInputDeviceName() const { return InputDeviceName; }
    const char* GetOutputDeviceName() const { return OutputDeviceName; }
    void SetInputTimeout(int ms) { InputTimeoutMs = ms < 100 ? 100 : (ms > 5000 ? 5000 : ms); }
    void SetInputChannelMask(int mask) { InputChannelMask = mask; }
    void SetOutputChannelMask(int mask) { OutputChannelMask = mask; }
    // Hands the VFO frequency to an ExtIO input; 0 when it took it. There is none yet.
    int SetInputVFO(int frequency)
    {
        InputVfoFrequency = frequency;
        return -1;
    }
    void InClose() { InputOpen = false; }
    void OutClose() {}
    int InputErrorCode = 0;
    int OutputErrorCode = 0;
    char InputErrorText[256] = "";
    char OutputErrorText[256] = "";
    int32_t InputDeviceId = 0;
    int InputTimeoutMs = 500;
    int InputChannelMask = 3;
    int OutputChannelMask = 3;
    int InputVfoFrequency = 0;
    int OutputBufferFramesAsked = 0;  // the buffer length of the last output open
    T_SoundFormat InputFormat{};
    T_SoundFormat OutputFormat{};

private:
    // The multimedia code that an ALSA open failure stands for.
    static int WaveErrorOfAlsa(int alsaResult)
    {
        switch (-alsaResult) {
            case ENOENT:
            case ENODEV:
            case ENXIO: return MMSYSERR_NODRIVER;
            case EBUSY:
            case EAGAIN: return MMSYSERR_ALLOCATED;
            case ENOMEM: return MMSYSERR_NOMEM;
            case EINVAL: return MMSYSERR_INVALPARAM;
            default: return MMSYSERR_ERROR;
        }
    }
    char InputDeviceName[256] = "";
    char OutputDeviceName[256] = "";
};
inline CSound* SoundDev = nullptr;

// Switches PTT (action 1) or back to receive (2) at an exact Unix time. No serial port is
// driven yet: nothing is scheduled.
inline bool SERIAL_ScheduleAction(int /*action*/, double /*unixTime*/)
{
    return false;
}

// --- The serial module, the receivers' panels and the drivers, as the main window drives them ---

// True when the serial module has a timed action pending; its timer is then started.
inline bool SERIAL_IsActionPending()
{
    return false;
}
inline void SERIAL_StartActionTimer() {}

// Counts the alert bell's on-time down by the elapsed milliseconds; no bell line yet.
inline void SERIAL_CountDownAlertBell(int /*elapsedMs*/) {}

// Asks the radio for a parameter. No radio yet.
inline void SERIAL_RequestRadioParameter(int /*parameter*/) {}

inline void SERIAL_Init() {}
inline void SERIAL_OpenPorts() {}
inline void SERIAL_SetPTT(int /*on*/) {}
inline void SERIAL_Exit() {}

// Refreshes the SDR-IQ and Perseus panels when they are open. No panels yet.
inline void RefreshReceiverPanels() {}
// Records whether a receiver's panel was open (when saving) and closes the panels.
inline void CloseReceiverPanels(bool /*saving*/) {}
// Applies the receiver's (Perseus or SDR-IQ) gain compensation to a spectrum. No receivers yet.
inline void ApplyReceiverGainCompensation(float* /*values*/, int /*bins*/) {}

// The low-latency driver list and the Winamp plug-in host: not built yet.
inline void AsioWrap_Init() {}
inline void AsioWrap_Exit() {}
inline void WPH_Exit() {}
// Initialises the plug-in host and scans its plug-ins; the number of input plug-ins.
inline int WPH_InitAndScan()
{
    return 0;
}
