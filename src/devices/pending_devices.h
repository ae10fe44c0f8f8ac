// Stand-ins for parts of the device layer that are not built yet: the speaker of the script's
// "sound", the alert bell's count-down, the receivers' control (registered as input sources by
// devices/receiver_sources.cpp), and the sample rate an input plug-in reports. The sound-card
// device is devices/sound_device.h.
#pragma once

#include <cstdint>

#include "devices/receiver_rates.h"
#include "devices/sdr14_control.h"
// The serial module and the transceiver control that stood here before.
#include "devices/rig_scope.h"
#include "devices/serial_ports.h"

// Hook of the script's "sound" statement; there is no speaker to drive, so it does nothing.
inline void SERIAL_SpeakerSound(int /*frequency*/) {}

// The SDR-IQ / SDR-14 receiver: devices/sdr14_control.h.
inline CSDR14Ctrl* SDR14Dev = nullptr;

// The Perseus receiver (its rate table: devices/receiver_rates.h).
class CPerseusCtrl {
public:
    // The receiver itself is not driven yet: it never runs and delivers nothing.
    double GetSampleRate(int rateIndex) const
    {
        return PERSEUS_SampleRateForRateIndex(0.0, rateIndex < 0 ? 0 : rateIndex);
    }
    int ReadSamples(float* /*i*/, float* /*q*/, int /*count*/, int /*allOrNothing*/) { return 0; }
    bool IsInputRunning() const { return false; }
    // Nothing to start without a driver: reports failure.
    bool StartInput() { return false; }
    void StopInput() {}
    // The settings the circuit applies before a start; kept, as no driver takes them yet.
    void SetDriverFolder(const char* /*folder*/) {}
    bool SetSampleRateIndex(int32_t /*index*/) { return true; }
    void SetVfoFrequency(double /*hertz*/) {}
    void SetAttenuator(int32_t /*dB*/) {}
    void SetPreselector(int32_t /*filter*/) {}
    void SetPreamp(bool /*on*/) {}
    bool IsOpen() const { return false; }
    // No driver can be loaded yet: opening fails.
    bool Open() { return false; }
    // What the audio device report shows: nothing is known of a receiver that never ran.
    const char* GetSerialNumber() const { return ""; }
    double GetOutputRate() const { return 0.0; }
    const char* GetLastErrorText() const { return ""; }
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

// Whether the sound device's input (true) or output plug-in offers a control panel of its own,
// and showing that panel. The plug-in host cannot load plug-ins yet: none has a panel.
inline bool AIO_DllHasControlPanel(bool /*input*/)
{
    return false;
}
inline bool AIO_DllShowControlPanel(bool /*input*/)
{
    return false;
}

// --- The serial module, the receivers' panels and the drivers, as the main window drives them ---

// Counts the alert bell's on-time down by the elapsed milliseconds; no bell line yet.
inline void SERIAL_CountDownAlertBell(int /*elapsedMs*/) {}

// Retunes the SDR front end of the input device. No receiver control yet.
inline void SDR_SetReceiverFrequency(double /*frequency*/) {}

// Refreshes the SDR-IQ and Perseus panels when they are open. No panels yet.
inline void RefreshReceiverPanels() {}
// Records whether a receiver's panel was open (when saving) and closes the panels.
inline void CloseReceiverPanels(bool /*saving*/) {}
// Applies the receiver's (Perseus or SDR-IQ) gain compensation to a spectrum. No receivers yet.
inline void ApplyReceiverGainCompensation(float* /*values*/, int /*bins*/) {}

// The Winamp plug-in host: not built yet.
inline void WPH_Exit() {}
// Initialises the plug-in host and scans its plug-ins; the number of input plug-ins.
inline int WPH_InitAndScan()
{
    return 0;
}
