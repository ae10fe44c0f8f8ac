// Stand-ins for parts of the device layer that are not built yet: the speaker of the script's
// "sound", the transceiver's scope frequency range and its ring of scope spectra, the
// receivers (with their fixed rate tables), the sample rate an input plug-in reports, and the
// serial module as the main window drives it. The sound-card device is devices/sound_device.h.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include <cstdint>

// Hook of the script's "sound" statement; there is no speaker to drive, so it does nothing.
inline void SERIAL_SpeakerSound(int /*frequency*/) {}

// One spectrum of the transceiver's built-in scope as the rig control received it.
constexpr int RIGCTRL_SCOPE_RING_SIZE = 4;
constexpr int RIGCTRL_SCOPE_MAX_VALUES = 1025;
struct T_RigScopeSpectrum {
    int32_t NumValues;
    double BinWidth_Hz;    // spacing of the values
    double FirstFreq_Hz;   // frequency of the first value
    double CenterFreq_Hz;
    int32_t FixedRange;    // 1: the scope shows a fixed range, 0: it is centred on the VFO
    double UnixTime;       // reception time
    float Levels_dBm[RIGCTRL_SCOPE_MAX_VALUES];
    float LevelCorrection_dB;  // added to every level
};

// The transceiver-control context; the real record comes with the serial module. Until then
// no transceiver is connected and its VFO frequency is 0.
struct T_RigControl {
    double VfoFrequency;  // Hz
    // The radio's parameters as the rig control reads them; 0 = not read yet.
    int32_t OpMode;       // low four bits: 1 CW, 2 LSB, 3 USB; bit 4: CW on the upper side
    int32_t FilterBW;     // Hz
    int32_t CW_Pitch;     // Hz
    int32_t SMeterLevel;
    // The newest scope spectra and how many were ever received (the ring's write position).
    T_RigScopeSpectrum ScopeRing[RIGCTRL_SCOPE_RING_SIZE];
    int32_t ScopeWriteIndex;
};
inline T_RigControl RigControl{};

// The receiving side of the scope ring: no radio sends yet, so only whoever stands in for
// one adds spectra here.
inline void RigCtrl_AddScopeSpectrum(T_RigControl* rig, const T_RigScopeSpectrum& spectrum)
{
    rig->ScopeRing[rig->ScopeWriteIndex % RIGCTRL_SCOPE_RING_SIZE] = spectrum;
    ++rig->ScopeWriteIndex;
}

// The next scope spectrum after the reader's index, oldest first, advancing the index; null
// when the reader has caught up. A reader that fell behind by more than the ring resumes at
// the oldest spectrum still held.
inline const T_RigScopeSpectrum* RigCtrl_GetScopeSpectrum(T_RigControl* rig, int32_t* readIndex)
{
    if (rig == nullptr || readIndex == nullptr) return nullptr;
    const int32_t written = rig->ScopeWriteIndex;
    if (*readIndex > written) *readIndex = written;  // the rig control started anew
    if (*readIndex == written) return nullptr;
    if (written - *readIndex > RIGCTRL_SCOPE_RING_SIZE) *readIndex = written - RIGCTRL_SCOPE_RING_SIZE;
    const T_RigScopeSpectrum* entry = &rig->ScopeRing[*readIndex % RIGCTRL_SCOPE_RING_SIZE];
    ++*readIndex;
    return entry;
}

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
    // What the audio device report shows: nothing is known of a receiver that never ran.
    const char* GetSerialNumber() const { return ""; }
    double GetAdcClock() const { return 0.0; }
    double GetOutputRate() const { return 0.0; }
    const char* GetLastErrorText() const { return ""; }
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

// The rig control's conversion of audio to radio frequencies (sign and mode offset, e.g. the
// CW pitch) for the operating mode. Without a transceiver: sign 1, no offset.
inline double RigConversionSign = 1.0;
inline double RigModeOffset = 0.0;
inline void RigCtrl_PrepareFreqConversion(T_RigControl* /*rig*/) {}


// Switches PTT (action 1) or back to receive (2), or the keying line down (3) or up (4), at an
// exact Unix time. No serial port is driven yet: nothing is scheduled, but the requests are
// kept in order (the newest 4096) so that their senders can be checked.
struct T_SerialScheduledAction {
    int Action;
    double UnixTime;
};
inline std::mutex SERIAL_ScheduledActionsLock;
inline std::vector<T_SerialScheduledAction> SERIAL_ScheduledActions;
inline bool SERIAL_ScheduleAction(int action, double unixTime)
{
    std::lock_guard<std::mutex> lock(SERIAL_ScheduledActionsLock);
    if (SERIAL_ScheduledActions.size() >= 4096) {
        SERIAL_ScheduledActions.erase(SERIAL_ScheduledActions.begin(), SERIAL_ScheduledActions.begin() + 2048);
    }
    SERIAL_ScheduledActions.push_back({action, unixTime});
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
// The rig control's radio frequency and mode, and the radio port. No radio yet: nothing is
// tuned or sent (negative = refused).
inline double SERIAL_GetRadioFrequency()
{
    return 0.0;
}
// Sends a frequency (Hz) to the transceiver. No rig control yet: the last request is kept and
// the request is refused.
inline double SERIAL_LastRadioFrequencyRequest = 0.0;
inline int SERIAL_SetRadioFrequency(double frequency)
{
    SERIAL_LastRadioFrequencyRequest = frequency;
    return -1;
}
inline int SERIAL_WriteRadioPort(int /*port*/, const char* /*text*/)
{
    return -1;
}
inline const char* RigCtrl_ModeName()
{
    return "";
}
// The PTT port's lines (CTS, DCD, DSR, RI read; DTR, RTS, TXD set). No port yet.
inline int SERIAL_GetPttPortLine(int /*line*/)
{
    return 0;
}
inline void SERIAL_SetPttPortLine(int /*line*/, int /*state*/) {}
// Retunes the SDR front end of the input device. No receiver control yet.
inline void SDR_SetReceiverFrequency(double /*frequency*/) {}

inline void SERIAL_Init() {}
inline void SERIAL_OpenPorts() {}
inline void SERIAL_ClosePorts() {}
// The PTT line's state as last set (read by the sound thread for the pilot tone). No serial
// port drives the line yet; only the state is kept.
inline std::atomic<int32_t> SERIAL_PttState{0};
inline void SERIAL_SetPTT(int on)
{
    SERIAL_PttState.store(on != 0 ? 1 : 0);
}
inline void SERIAL_Exit() {}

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
