/*
 * Adapts the control objects of two receivers to the common input-source interface: plain
 * functions take an untyped context, cast it back to the control object and call it. Registration
 * creates the objects, fills two static source records and hands the registry their addresses;
 * release unregisters a record before its object is deleted. The settings are read from MConfig
 * and UConfig at the time of each call. The SDR-IQ is opened inside its start function, whereas
 * the Perseus is opened while its settings are applied, and its start function only starts the
 * input.
 */
#include "devices/receiver_sources.h"

#include <cmath>

#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/receiver_settings.h"
#include "config/user_config.h"
#include "devices/input_source.h"
#include "devices/perseus_control.h"
#include "devices/sdr14_control.h"
#include "util/debug_log.h"
#include "util/error_history.h"
#include "util/util_hooks.h"

namespace {

// --- SDR-IQ / SDR-14 ---

CSDR14Ctrl* SdrIq(void* context)
{
    return static_cast<CSDR14Ctrl*>(context);
}

// The window is the nominal 66666667 Hz plus or minus 2000 Hz, both ends included.
bool ClockInWindow(double hertz)
{
    return hertz >= 66664667.0 && hertz <= 66668667.0;
}

// Opens the receiver (USB, or the network address when the settings ask for it), takes over a
// clock it reports that is plausible but differs from ours, applies bandwidth, tuning and
// gains and starts it; true when it runs.
bool SdrIqStart(void* context)
{
    CSDR14Ctrl* dev = SdrIq(context);
    // A setting outside the window, such as 0, is replaced by the nominal clock before Open gets
    // it and before the reported clock is compared with it.
    if (!ClockInWindow(MConfig.SdrIqAdcClockFrequency)) {
        MConfig.SdrIqAdcClockFrequency = 66666667.0;
        SDRIQ_PanelNeedsRefresh.store(true);
    }
    const bool network = (UConfig.SdrOptions & CFG_SDR_IQ_OVER_NETWORK) != 0;
    if (!dev->Open(network ? 2 : 1, MConfig.SdrIqRemoteIPAddr, MConfig.SdrIqAdcClockFrequency)) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "SDR-IQ/IP : %s", dev->GetLastErrorText());
        return false;
    }
    const double clock = dev->GetADClockFrequency();
    // This only reports. With a setting of 66666667 Hz a reading of 66670000 Hz is 3333 Hz off and
    // gets logged; it also lies outside the window, so it is not stored, and the start goes on.
    if (std::fabs(clock - MConfig.SdrIqAdcClockFrequency) > 2000.0) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, -1.0, "SDR-IQ/IP : Suspicious ADC clock (%ld Hz) read from EEPROM !",
                                static_cast<long>(clock));
    }
    // A reading within 1 Hz of the nominal clock leaves the setting as it is, while 66667100 Hz,
    // for example, is stored.
    if (ClockInWindow(clock) && (clock < 66666666.0 || clock > 66666668.0)) {
        MConfig.SdrIqAdcClockFrequency = clock;
        SDRIQ_PanelNeedsRefresh.store(true);
    }
    // The receiver is stopped before it gets its settings and started after the last of them.
    // Whether that worked is asked with IsRunning, which decides both the log level and the
    // result.
    dev->Stop();
    dev->SetBandwidth(UConfig.SdrIqFilterNr);
    dev->SetReceiverMode(0x81);
    dev->SetFrequency(UConfig.NcoFreqHz);
    dev->SetRFGain(UConfig.SdrIqRFgain_dB);
    dev->SetIFGain(UConfig.SdrIqIFgain_dB);
    dev->Start(1, 0);
    const bool running = dev->IsRunning();
    DEBUG_EnterErrorHistory(running ? DEBUG_LEVEL_INFO : DEBUG_LEVEL_ERROR, 0, -1.0,
                            "SDR-IQ/IP started, 'running' = %d, clkin=%lf Hz, fs=%lf Hz, vfo=%lf Hz.", running ? 1 : 0,
                            MConfig.SdrIqAdcClockFrequency, dev->GetSampleRate(UConfig.SdrIqFilterNr), dev->GetFrequency());
    return running;
}

void SdrIqStop(void* context)
{
    SdrIq(context)->Stop();
}

void SdrIqClose(void* context)
{
    SdrIq(context)->Close();
}

bool SdrIqIsRunning(void* context)
{
    return SdrIq(context)->IsRunning();
}

int SdrIqRead(void* context, float* i, float* q, int n)
{
    return SdrIq(context)->ReadSamples(i, q, n, 1);
}

double SdrIqRate(void* context)
{
    // The rate follows from the configured filter number, the same one that SdrIqStart passes to
    // SetBandwidth.
    return SdrIq(context)->GetSampleRate(UConfig.SdrIqFilterNr);
}

double SdrIqFrequency(void* context)
{
    return SdrIq(context)->GetFrequency();
}

// --- Perseus ---

CPerseusCtrl* Perseus(void* context)
{
    return static_cast<CPerseusCtrl*>(context);
}

// Hands the receiver its settings, opens it (loading firmware and FPGA) and starts it; each
// failure goes into the error history with the receiver's own text.
void PerseusApplySettings(void* context)
{
    CPerseusCtrl* dev = Perseus(context);
    dev->SetDLLFolder(MConfig.PathToFPGAAndDriver);
    dev->SetADClockFrequency(MConfig.PerseusAdcClockFrequency);
    // A refused rate index ends the whole routine: the later settings are not handed over, and the
    // receiver is neither opened nor started.
    if (!dev->SetSampleRateIndex(UConfig.PerseusBitstreamNr)) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_WARNING, 0, -1.0, "Couldn't set PERSEUS bitstream : %s",
                                dev->GetLastErrorText());
        return;
    }
    dev->SetVFOFrequency(UConfig.NcoFreqHz);
    dev->SetAttenuator(UConfig.PerseusRFgain_dB);
    dev->SetPreselector(UConfig.PerseusPreselectorNr);
    // The option bit means "off", hence the inverted test.
    dev->SetPreamp((UConfig.SdrOptions & CFG_SDR_PERSEUS_PREAMP_OFF) == 0);
    // A receiver that is already open keeps its firmware and FPGA; it gets the settings above and
    // goes straight on to StartInput.
    if (!dev->IsOpen()) {
        UTL_ShowStartupProgress("Initialising PERSEUS");
        UTL_ShowStartupProgress("Loading Perseus firmware + FPGA");
        if (!dev->Open()) {
            DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "Couldn't init PERSEUS : %s", dev->GetLastErrorText());
            return;
        }
    }
    if (!dev->StartInput()) {
        DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "Couldn't start PERSEUS : %s", dev->GetLastErrorText());
    }
}

bool PerseusStart(void* context)
{
    return Perseus(context)->StartInput();
}

void PerseusStop(void* context)
{
    Perseus(context)->StopInput();
}

bool PerseusIsRunning(void* context)
{
    return Perseus(context)->IsInputRunning();
}

// All or nothing, but never more than the ring can hold: at 192 kS/s a chunk of the engine
// (a power of two) is larger than the ring, and would never be read.
int PerseusRead(void* context, float* i, float* q, int n)
{
    CPerseusCtrl* dev = Perseus(context);
    // The limit is the ring less one block, in samples. A larger n is cut to it, so the caller
    // must not count on n samples from one call. A limit of zero or below leaves n alone.
    const int most = (dev->GetRingSize() - dev->GetBlockSize()) / PERSEUS_BYTES_PER_SAMPLE;
    return dev->ReadSamples(i, q, most > 0 && n > most ? most : n, 1);
}

double PerseusRate(void* /*context*/)
{
    // Worked out from the settings alone, so it needs no open receiver.
    return CPerseusCtrl::SampleRateForRateIndex(MConfig.PerseusAdcClockFrequency, UConfig.PerseusBitstreamNr);
}

double PerseusFrequency(void* context)
{
    return Perseus(context)->GetVFOFrequency();
}

bool PerseusTune(void* context, double hertz)
{
    return Perseus(context)->SetVFOFrequency(hertz);
}

// What every receiver source has: start, stop, running state, reading and its rate.
struct T_ReceiverCalls {
    bool (*Start)(void*);
    void (*Stop)(void*);
    bool (*IsRunning)(void*);
    int (*Read)(void*, float*, float*, int);
    double (*SampleRate)(void*);
};

T_InputSource ReceiverSource(const char* name, int32_t type, void* context, const T_ReceiverCalls& calls)
{
    // Value initialisation leaves each call that is not set here null. Callers test for that, as
    // SDR_SetReceiverFrequency does with Tune, and RECEIVER_RegisterSources adds the calls that
    // only one receiver has.
    T_InputSource s{};
    s.Name = name;
    s.DeviceType = type;
    s.Context = context;
    s.Start = calls.Start;
    s.Stop = calls.Stop;
    s.IsRunning = calls.IsRunning;
    s.Read = calls.Read;
    s.SampleRate = calls.SampleRate;
    return s;
}

T_InputSource s_sdrIqSource{};
T_InputSource s_perseusSource{};

void SdrIqRelease(void* /*context*/)
{
    // Unregistering comes first so that no registered source is left with a context pointing at a
    // deleted object. The pointer is cleared afterwards, which makes a second release harmless to
    // it and lets a later registration create a new object.
    INPUTSRC_Unregister(s_sdrIqSource.Name);
    if (SDR14Dev != nullptr) {
        UTL_WriteLog("Deleting SDR14Dev...");
        delete SDR14Dev;
        SDR14Dev = nullptr;
    }
}

void PerseusRelease(void* /*context*/)
{
    INPUTSRC_Unregister(s_perseusSource.Name);
    if (PerseusDev != nullptr) {
        UTL_WriteLog("Deleting PerseusDev...");
        delete PerseusDev;
        PerseusDev = nullptr;
    }
}

}  // namespace

void RECEIVER_RegisterSources()
{
    // An existing control object is kept; the record is filled anew with its address.
    if (SDR14Dev == nullptr) SDR14Dev = new CSDR14Ctrl();
    s_sdrIqSource = ReceiverSource("SDR-IQ", CFG_INPUT_SDR_IQ, SDR14Dev,
                                   {SdrIqStart, SdrIqStop, SdrIqIsRunning, SdrIqRead, SdrIqRate});
    s_sdrIqSource.Close = SdrIqClose;
    s_sdrIqSource.Frequency = SdrIqFrequency;
    s_sdrIqSource.Release = SdrIqRelease;
    INPUTSRC_Register(&s_sdrIqSource);

    if (PerseusDev == nullptr) PerseusDev = new CPerseusCtrl();
    s_perseusSource = ReceiverSource("Perseus", CFG_INPUT_PERSEUS, PerseusDev,
                                     {PerseusStart, PerseusStop, PerseusIsRunning, PerseusRead, PerseusRate});
    s_perseusSource.ApplySettings = PerseusApplySettings;
    s_perseusSource.Frequency = PerseusFrequency;
    s_perseusSource.Tune = PerseusTune;
    s_perseusSource.Release = PerseusRelease;
    INPUTSRC_Register(&s_perseusSource);
}

void RECEIVER_ReleaseSources()
{
    SdrIqRelease(nullptr);
    PerseusRelease(nullptr);
}

void SDR_SetReceiverFrequency(double frequency)
{
    const T_InputSource* source = INPUTSRC_ForDeviceType(CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver));
    // Of the two sources here only the Perseus has a Tune call. With the SDR-IQ configured nothing
    // happens, and its frequency is set when it starts.
    if (source != nullptr && source->Tune != nullptr) source->Tune(source->Context, frequency);
}
