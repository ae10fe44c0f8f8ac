// The sound thread's copy of the settings it reads: a plain record of the fields of UConfig,
// MConfig and the digimode channels that the sound-thread path uses, plus the rates and device
// kinds the main thread works out from them. The main thread, the only writer of the settings,
// publishes the record (each main-timer tick when something changed, and before the thread
// starts); the sound thread takes the newest one at the start of each chunk and reads only that
// copy until the chunk is done, so a setting changes between chunks, never inside one.
#pragma once

#include <cstdint>

#include "config/analyser_settings.h"
#include "config/blackbox_settings.h"
#include "config/circuit_settings.h"
#include "config/digimode_settings.h"

struct T_SoundAnalyserChannelSettings {
    int32_t RateDivisor;
    int32_t ComplexFFT;
    int32_t NeedPhaseInfo;
    double CenterFrequency;
};

struct T_SoundAnalyserSettings {
    int32_t ConnectSpectrumTo;
    int32_t TrigOptions;
    int32_t ApplyFOCalib;
    T_SoundAnalyserChannelSettings Channel[2];  // the engine uses the first two channels only
};

struct T_SoundScopeChannelSettings {
    int32_t UseFOCalib;
    double RefFrequency;
};

struct T_SoundDigimodeSettings {
    int32_t Active;
    int32_t DemodSource1;
    int32_t ModulatorDest1;
};

// Field names follow UConfig's (and MConfig's, marked); nested records keep their paths where
// the engine reads only a few of their fields.
struct T_SoundSettings {
    // Rates and formats.
    int32_t SampleRate;
    int32_t NominalOutputSampleRate;
    int32_t UseDifferentOutputSR;
    int32_t ResampleToNominalOutputSR;
    int32_t ResampleInputMode;
    int32_t ResampleQuality1;
    int32_t SampleRateDivisor;
    int32_t InputPreprocFlags;
    double InputPreprocNCOFreq;
    int32_t TEST_JitterFreeTimestamps;
    int32_t PrimaryTimeSource;
    // Channels, routing, gains.
    int32_t ADC_Channels;
    int32_t DAC_Channels;
    int32_t DAC_Switches;
    int32_t ChainBothChannels;
    int32_t AudioOutputLatency_ms;
    int32_t FreeRunningSpeedPcnt;
    int32_t IQInputSwapChannels;
    int32_t IQInputAdjustEnable;
    double IQAdjustBalance;
    double IQAdjustPhase;
    double Gain[CFG_NUM_CIRCUIT_GAINS];
    // Sources and outputs besides the sound card.
    int32_t StartSoundInput;
    int32_t StreamOptions;
    int32_t PlayInLoops;
    int32_t WaveAnalysisSp;
    int32_t PlayerOptions;
    int32_t RcvAudioViaCopydata;
    int32_t SendAudioViaCopydata;
    int32_t ProdDACactive;
    int32_t AudioViaIPOptions;
    char SendToIp[24];  // where the output's audio blocks go by UDP
    int32_t SendToPort;
    // Receiver.
    int32_t SdrOptions;
    double NcoFreqHz;
    // Calibrators.
    int32_t SrCalEnabled;
    int32_t SrCalConnectTo;
    int32_t PhasesLockedToGPS;
    int32_t NMEA_late;
    int32_t AlternativeAlgorithm;
    int32_t SrCalMinRefAmpl;
    int32_t MeasureOnly;
    int32_t TestPulseOutput;
    int32_t SubtractPulseFromInput;
    int32_t Algorithm;
    int32_t ScopeOpt;
    double UpdateCycle;
    double SrCalRefFrequency;
    double RefPeriodicity;
    double RefPulseWidth;
    double SrCalBandwidth;
    double MaxOffset_ppm;
    int32_t FoCalEnabled;
    int32_t FoCalConnectTo;
    int32_t FoCalMinRefAmpl;
    int32_t FoCalAverages;
    double FoCalRefFrequency;
    double FoCalBandwidth;
    // Stages of the chain.
    int32_t StartSignalGenerator;
    int32_t GeneratorIQOutput;  // Generator.IQOutput
    int32_t ConnectGeneratorToInput;
    int32_t ConnectGeneratorToOutput;
    int32_t FreqCvtSameLO;
    int32_t FreqCvtQuadLO;
    int32_t StartDigitalFilter;
    int32_t DigitalFilterBypass;
    int32_t FftFilterOptions[2];       // FftFilters.Filter[i].FftFilterOptions
    int32_t DecimateOutputSRateBy[2];  // FftFilters.Filter[i].DecimateOutputSRateBy
    T_BlackboxConfig Blackbox[CFG_NUM_BLACKBOXES];
    // Consumers at the tap points.
    T_TriggerConfig Trigger;
    int32_t CounterSource;  // Counter.Source[0]
    int32_t InputMonitorSource;
    int32_t OutputMonitorSource;
    int32_t RecorderFlags;
    int32_t RecorderSource;
    int32_t AudioStreamServerProtocol;
    int32_t StartSoundOutput;
    int32_t DCF77Active;
    int32_t VoxSource;
    int32_t RelayLeadTime;
    int32_t FollowUpTime;
    int32_t VoxTrigLevel;
    T_SoundAnalyserSettings Analyser[CFG_NUM_ANALYSERS];
    int32_t TDScopeTriggerSource;          // TDScope.TriggerSource
    int32_t TDScopeSameLoForPhaseMeters;   // TDScope.SameLoForPhaseMeters
    T_SoundScopeChannelSettings TDScopeChannel[2];  // TDScope.Channel[i]
    T_SoundDigimodeSettings Digimode[CFG_NUM_DIGIMODE_CHANNELS];
    // MConfig.
    int32_t AudioChunkSize_ms;
    int32_t DisableOverloadDetection;
    int32_t PTTPilotFreq;
    int32_t InitialLat_asec;
    int32_t InitialLon_asec;
    // The state of the analysis input that the chain reads on every chunk: AudioFileParams.Mode,
    // .FileSampleRate and .StartTime, and AnalysisArbitraryTimeStamp. The main thread writes
    // them too.
    int32_t AnalysisMode;
    double AnalysisFileSampleRate;
    int32_t AnalysisArbitraryTimeStamp;
    double AnalysisStartTime;
    // Worked out by the main thread from the settings (and the stream-information cache and the
    // receivers): CFG_GetInputSampleRate, SOUND_GetCalibratedInputRate, CFG_GetOutputSampleRate,
    // and the kinds of the configured input and output devices (CFG_INPUT_...).
    double InputSampleRate;
    double CalibratedInputRate;
    int32_t OutputSampleRate;
    int32_t InputDeviceType;
    int32_t OutputDeviceType;
};

// Main thread: fills the record from the settings as they are now. It calls nothing that asks
// SOUND_Settings() (that would capture again, without end).
void SOUND_CaptureSettings(T_SoundSettings* settings);

// Main thread (the only writer of the settings): hands the settings over to the sound thread
// when they differ from the last record handed over. Called by the engine's housekeeping on
// every main-timer tick, after a rebuild of the audio settings, and when the thread is made.
void SOUND_PublishSettings();

// The settings the calling code must use. Inside a chunk of the sound thread (see
// CSoundSettingsScope): the copy taken at the chunk's start. On any other thread, or outside
// a chunk: the settings as they are now (a fresh capture, good until the caller's next call).
const T_SoundSettings& SOUND_Settings();

// Sound thread, at a chunk boundary: takes up the newest published settings and makes
// SOUND_Settings() answer from them on this thread until the scope ends. Scopes nest: the
// thread's body holds one for its whole run, so that nothing it calls between chunks reads
// the settings as they are; each chunk opens its own to take the newest.
class CSoundSettingsScope {
public:
    CSoundSettingsScope();
    ~CSoundSettingsScope();
    CSoundSettingsScope(const CSoundSettingsScope&) = delete;
    CSoundSettingsScope& operator=(const CSoundSettingsScope&) = delete;

private:
    bool m_Outer;  // whether an outer scope was open
};
