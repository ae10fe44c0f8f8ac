// The hand-over of the settings from the main thread to the sound thread: the capture from the
// configuration records, the sequence-locked published copy, and the copy a chunk reads.
#include "engine/sound_settings.h"

#include <cstring>
#include <type_traits>

#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "dsp/seq_lock.h"
#include "engine/node_rates.h"

// Carries the settings across threads as one flat record. SOUND_CaptureSettings gathers it from
// the configuration records, and SOUND_PublishSettings writes it to the sequence lock when its
// bytes differ from the last hand-over. A CSoundSettingsScope takes the newest hand-over into the
// chunk's copy, which SOUND_Settings returns while the scope lives; outside a scope it captures
// afresh. A changed setting thus reaches chunk code after a publish and the next scope. The record
// must stay trivially copyable because it is zeroed and compared as raw bytes: a std::string
// member would break that.
static_assert(std::is_trivially_copyable_v<T_SoundSettings>);

namespace {

// Written by the main thread only, read by the sound thread without blocking the writer.
T_SeqLocked<T_SoundSettings> s_published;

// Main thread: what was handed over last, so that an unchanged record is not handed over again.
T_SoundSettings s_lastPublished;
// Makes the first publish go through even if the capture happens to equal the initial bytes of
// s_lastPublished.
bool s_anyPublished = false;

// Sound thread: the copy the current chunk reads and the hand-over it came from (0: none yet).
T_SoundSettings s_chunkSettings;
uint32_t s_chunkSequence = 0;

// Per thread: inside a chunk of the sound thread; the capture that other callers read.
thread_local bool t_inChunk = false;
// One per thread, so a capture on one thread cannot overwrite the record another thread is still
// reading through its reference.
thread_local T_SoundSettings t_current;

void CaptureAnalyser(T_SoundAnalyserSettings& to, const T_AnalyserConfig& from)
{
    to.ConnectSpectrumTo = from.ConnectSpectrumTo;
    to.TrigOptions = from.TrigOptions;
    to.ApplyFOCalib = from.ApplyFOCalib;
    for (int c = 0; c < 2; ++c) {
        to.Channel[c].RateDivisor = from.Channel[c].RateDivisor;
        to.Channel[c].ComplexFFT = from.Channel[c].ComplexFFT;
        to.Channel[c].NeedPhaseInfo = from.Channel[c].NeedPhaseInfo;
        to.Channel[c].CenterFrequency = from.Channel[c].CenterFrequency;
    }
}

}  // namespace

// A field added to T_SoundSettings must also be filled here, or it reads as zero both in the
// published copy and in the captures made outside a chunk.
void SOUND_CaptureSettings(T_SoundSettings* s)
{
    // Zeroed first, padding included, so that two captures of the same settings compare equal
    // byte for byte.
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    const T_UConfig& u = UConfig;
    s->SampleRate = u.SampleRate;
    s->NominalOutputSampleRate = u.NominalOutputSampleRate;
    s->UseDifferentOutputSR = u.UseDifferentOutputSR;
    s->ResampleToNominalOutputSR = u.ResampleToNominalOutputSR;
    s->ResampleInputMode = u.ResampleInputMode;
    s->ResampleQuality1 = u.ResampleQuality1;
    s->SampleRateDivisor = u.SampleRateDivisor;
    s->InputPreprocFlags = u.InputPreprocFlags;
    s->InputPreprocNCOFreq = u.InputPreprocNCOFreq;
    s->TEST_JitterFreeTimestamps = u.TEST_JitterFreeTimestamps;
    s->PrimaryTimeSource = u.PrimaryTimeSource;

    s->ADC_Channels = u.ADC_Channels;
    s->DAC_Channels = u.DAC_Channels;
    s->DAC_Switches = u.DAC_Switches;
    s->ChainBothChannels = u.ChainBothChannels;
    s->AudioOutputLatency_ms = u.AudioOutputLatency_ms;
    s->FreeRunningSpeedPcnt = u.FreeRunningSpeedPcnt;
    s->IQInputSwapChannels = u.IQInputSwapChannels;
    s->IQInputAdjustEnable = u.IQInputAdjustEnable;
    s->IQAdjustBalance = u.IQAdjustBalance;
    s->IQAdjustPhase = u.IQAdjustPhase;
    std::memcpy(s->Gain, u.Gain, sizeof s->Gain);

    s->StartSoundInput = u.StartSoundInput;
    s->StreamOptions = u.StreamOptions;
    s->PlayInLoops = u.PlayInLoops;
    s->WaveAnalysisSp = u.WaveAnalysisSp;
    s->PlayerOptions = u.PlayerOptions;
    s->RcvAudioViaCopydata = u.RcvAudioViaCopydata;
    s->SendAudioViaCopydata = u.SendAudioViaCopydata;
    s->ProdDACactive = u.ProdDACactive;
    s->AudioViaIPOptions = u.AudioViaIPOptions;
    // The whole array is copied, so bytes behind the terminator count in the publisher's
    // comparison too. The last byte is then forced to zero: a text that fills the array loses its
    // final character but stays terminated.
    std::memcpy(s->SendToIp, u.SendToIp, sizeof s->SendToIp);
    s->SendToIp[sizeof s->SendToIp - 1] = '\0';
    s->SendToPort = u.SendToPort;

    s->SdrOptions = u.SdrOptions;
    s->NcoFreqHz = u.NcoFreqHz;

    s->SrCalEnabled = u.SrCalEnabled;
    s->SrCalConnectTo = u.SrCalConnectTo;
    s->PhasesLockedToGPS = u.PhasesLockedToGPS;
    s->NMEA_late = u.NMEA_late;
    s->AlternativeAlgorithm = u.AlternativeAlgorithm;
    s->SrCalMinRefAmpl = u.SrCalMinRefAmpl;
    s->MeasureOnly = u.MeasureOnly;
    s->TestPulseOutput = u.TestPulseOutput;
    s->SubtractPulseFromInput = u.SubtractPulseFromInput;
    s->Algorithm = u.Algorithm;
    s->ScopeOpt = u.ScopeOpt;
    s->UpdateCycle = u.UpdateCycle;
    s->SrCalRefFrequency = u.SrCalRefFrequency;
    s->RefPeriodicity = u.RefPeriodicity;
    s->RefPulseWidth = u.RefPulseWidth;
    s->SrCalBandwidth = u.SrCalBandwidth;
    s->MaxOffset_ppm = u.MaxOffset_ppm;
    s->FoCalEnabled = u.FoCalEnabled;
    s->FoCalConnectTo = u.FoCalConnectTo;
    s->FoCalMinRefAmpl = u.FoCalMinRefAmpl;
    s->FoCalAverages = u.FoCalAverages;
    s->FoCalRefFrequency = u.FoCalRefFrequency;
    s->FoCalBandwidth = u.FoCalBandwidth;

    s->StartSignalGenerator = u.StartSignalGenerator;
    s->GeneratorIQOutput = u.Generator.IQOutput;
    s->ConnectGeneratorToInput = u.ConnectGeneratorToInput;
    s->ConnectGeneratorToOutput = u.ConnectGeneratorToOutput;
    s->FreqCvtSameLO = u.FreqCvtSameLO;
    s->FreqCvtQuadLO = u.FreqCvtQuadLO;
    s->StartDigitalFilter = u.StartDigitalFilter;
    s->DigitalFilterBypass = u.DigitalFilterBypass;
    for (int i = 0; i < 2; ++i) {
        s->FftFilterOptions[i] = u.FftFilters.Filter[i].FftFilterOptions;
        s->DecimateOutputSRateBy[i] = u.FftFilters.Filter[i].DecimateOutputSRateBy;
    }
    // Raw copy sized by the destination: the array in UConfig must have the same layout and be at
    // least as large. The same holds for Gain above and Trigger below.
    std::memcpy(s->Blackbox, u.Blackbox, sizeof s->Blackbox);

    std::memcpy(&s->Trigger, &u.Trigger, sizeof s->Trigger);
    s->CounterSource = u.Counter.Source[0];
    s->InputMonitorSource = u.InputMonitorSource;
    s->OutputMonitorSource = u.OutputMonitorSource;
    s->RecorderFlags = u.RecorderFlags;
    s->RecorderSource = u.RecorderSource;
    s->AudioStreamServerProtocol = u.AudioStreamServerProtocol;
    s->StartSoundOutput = u.StartSoundOutput;
    s->DCF77Active = u.DCF77Active;
    s->VoxSource = u.VoxSource;
    s->RelayLeadTime = u.RelayLeadTime;
    s->FollowUpTime = u.FollowUpTime;
    s->VoxTrigLevel = u.VoxTrigLevel;
    for (int a = 0; a < CFG_NUM_ANALYSERS; ++a) CaptureAnalyser(s->Analyser[a], u.Analyser[a]);
    s->TDScopeTriggerSource = u.TDScope.TriggerSource;
    s->TDScopeSameLoForPhaseMeters = u.TDScope.SameLoForPhaseMeters;
    for (int c = 0; c < 2; ++c) {
        s->TDScopeChannel[c].UseFOCalib = u.TDScope.Channel[c].UseFOCalib;
        s->TDScopeChannel[c].RefFrequency = u.TDScope.Channel[c].RefFrequency;
    }
    for (int c = 0; c < CFG_NUM_DIGIMODE_CHANNELS; ++c) {
        s->Digimode[c].Active = DigiModeSettings[c].Active;
        s->Digimode[c].DemodSource1 = DigiModeSettings[c].DemodSource1;
        s->Digimode[c].ModulatorDest1 = DigiModeSettings[c].ModulatorDest1;
    }

    s->AudioChunkSize_ms = MConfig.AudioChunkSize_ms;
    s->DisableOverloadDetection = MConfig.DisableOverloadDetection;
    s->PTTPilotFreq = MConfig.PTTPilotFreq;
    s->InitialLat_asec = MConfig.InitialLat_asec;
    s->InitialLon_asec = MConfig.InitialLon_asec;

    SOUND_CaptureAnalysisInput(s);
    s->InputSampleRate = CFG_GetInputSampleRate();
    // Uses the InputSampleRate stored just before, so the order matters; the cast cuts off any
    // fraction of a hertz.
    s->CalibratedInputRate = SOUND_GetCalibratedSampleRate(static_cast<int>(s->InputSampleRate));
    s->OutputSampleRate = CFG_GetOutputSampleRate();
    s->InputDeviceType = CFG_GetInputDeviceType(MConfig.AudioInputDeviceOrDriver);
    // The output device goes through the input classifier as well, which is why
    // SOUND_UsesOutputDevice compares this type with CFG_INPUT_ constants.
    s->OutputDeviceType = CFG_GetInputDeviceType(MConfig.AudioOutputDeviceOrDriver);
}

void SOUND_PublishSettings()
{
    T_SoundSettings fresh;
    SOUND_CaptureSettings(&fresh);
    // Leaving here keeps the sequence number as it is, so the next chunk does not copy the record
    // again for nothing.
    if (s_anyPublished && std::memcmp(&fresh, &s_lastPublished, sizeof fresh) == 0) return;
    s_published.Write(fresh);
    s_lastPublished = fresh;
    s_anyPublished = true;
}

// Inside a chunk, calls share one copy that changes when a scope takes a newer hand-over. Outside,
// each call repeats the full capture into the same per-thread record, so a reference kept from an
// earlier call shows the new values: SOUND_GetChainChannelCount holds one while
// SOUND_GetInputChannelCount refreshes it.
const T_SoundSettings& SOUND_Settings()
{
    if (t_inChunk) return s_chunkSettings;
    SOUND_CaptureSettings(&t_current);
    return t_current;
}

// For one thread only: the flag is per thread, but the chunk copy and its sequence number are
// shared and have no lock.
CSoundSettingsScope::CSoundSettingsScope() : m_Outer(t_inChunk)
{
    // A hand-over that lands between the two reads is taken at the next chunk.
    const uint32_t sequence = s_published.Sequence();
    if (sequence != s_chunkSequence) {
        s_chunkSettings = s_published.Read();
        // Stores the number read before the copy. If a write moves it from n to n+k in between,
        // the copy may already be new while n is recorded; the next scope sees a difference and
        // reads again. Reading the number after the copy could pair old settings with the new
        // number and miss the change until another publish.
        s_chunkSequence = sequence;
    }
    t_inChunk = true;
}

CSoundSettingsScope::~CSoundSettingsScope()
{
    // Restores the saved state instead of clearing it, so scopes can nest: the inner one saved
    // true and leaves the flag true, the outer one saved false and ends the chunk. They must
    // therefore end in reverse order, on the thread that opened them.
    t_inChunk = m_Outer;
}
