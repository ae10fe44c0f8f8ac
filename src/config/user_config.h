// The user configuration: the one record of everything the user sets, with its guard words,
// the window layout and its sections, the stream URL history, the user menu table and the
// order in which the user sections are loaded and saved.
#pragma once

#include <cstdint>
#include <vector>

#include "config/action_settings.h"
#include "config/analyser_settings.h"
#include "config/blackbox_settings.h"
#include "config/circuit_settings.h"
#include "config/config_store.h"
#include "config/display_settings.h"
#include "config/export_gps_settings.h"
#include "config/fft_filter_settings.h"
#include "config/freq_marker_settings.h"
#include "config/settings_rows.h"
#include "config/tdscope_settings.h"
#include "config/watch_settings.h"
#include "platform/ini_file.h"

constexpr int32_t CFG_UCONFIG_GUARD_FIRST = 1234;
constexpr int32_t CFG_UCONFIG_GUARD_LAST = 4321;

constexpr int CFG_NUM_TERMINAL_WINDOWS = 4;
constexpr int CFG_URL_HISTORY_LENGTH = 10;
constexpr int CFG_NUM_USER_MENU_ENTRIES = 10;

// Colours of the monitor scopes after a reset (Windows colour values).
constexpr int32_t CFG_MONITOR_BACKGROUND_COLOR = 0;       // black
constexpr int32_t CFG_MONITOR_GRID_COLOR = 8421504;       // grey
constexpr int32_t CFG_MONITOR_CURVE_COLOR = 65280;        // green
constexpr int32_t CFG_MONITOR_CLIPPED_CURVE_COLOR = 255;  // red

// One digimode terminal window.
struct T_TerminalWindowConfig {
    T_WindowPosition Position;
    int32_t TuWidth;  // tuning pane, -1 = automatic
    int32_t TuHeight;
    int32_t TxHeight;  // transmit pane
    int32_t AutoLineBreak;
    char TxTextFilename[1024];  // text to send
    char RxTextFilename[1024];  // received text
};

// The input monitor scope (index 0) and the output monitor scope (index 1).
struct T_MonitorScopesConfig {
    T_WindowPosition Position[2];
    float XMagnify[2];
    float YMagnify[2];
    int32_t Trigger[2];
    int32_t Options[2];
    int32_t BackgndColor[2];
    int32_t GridColor[2];
    int32_t CurveColor[2];
    int32_t ClippedCurveColor[2];
};

// The groups marked "filled later" are settings whose sections are not part of this record
// yet; each keeps its place in the record's order.
struct T_UConfig {
    int32_t GuardFirst;  // CFG_UCONFIG_GUARD_FIRST

    int32_t UseRelativePaths;  // [GENERAL] 1 = file names relative to the data folder
    T_WindowPosition MainWindow;  // [MAIN_WINDOW]
    int32_t LockWindows;  // [GENERAL] 1 = main and watch window refuse mouse resizing
    int32_t UseMousewheelToZoomOrScroll;
    int32_t EnableDDE;
    int32_t ShowWindowsInTaskBar;
    int32_t MinimizeToSystemTray;
    int32_t HideBorderAndMenus;

    // The stream group of [WEB_STREAMS] (config/audio_io_settings.h has the codes).
    char AnalysedStream[256];  // URL or name of the analysed input stream
    int32_t StreamFormat;      // CFG_STREAM_FORMAT_...
    int32_t SaveURLHistory;    // 0 = the history is neither read nor written
    char URLHistory[CFG_URL_HISTORY_LENGTH][256];  // oldest first
    int32_t StreamOptions;           // key "Options", CFG_STREAM_...
    int32_t OutputStreamReconnTime;  // seconds
    char OutputStreamConfig[256];    // the output stream's configuration file
    char InputAudioLog[256];         // recording of the input stream (name template)
    char OutputAudioLog[256];
    int32_t AudioStreamServerPort;
    int32_t AudioStreamServerProtocol;  // CFG_STREAM_SERVER_...
    int32_t AudioStreamServerFormatAndCompression;  // CFG_STREAM_FORMAT_...
    int32_t DataTypeFlags;   // sample type of format 8: 0 integer, 2 floating point
    int32_t SizeOfDataType;  // bytes per sample value of format 8
    char FrequencyListFile[512];  // [GENERAL] comma-separated station list files

    // The main window's control panel.
    int32_t BottomCtrls;
    int32_t LeftCtrls;       // 1 = control panel at the left side
    int32_t LeftCtrlWidth;   // pixels, -1 = automatic
    int32_t LeftCtrlVSplit;  // -1 = automatic
    int32_t ContrastSliderUsage;

    // [GENERAL] group B (config/general_settings.h).
    int32_t PlainFreqInputFields;   // 1 = plain edit fields, no digit stepping
    int32_t FreqInputFieldsMinMax;  // 0 centre and span, 1 lower and upper frequency
    int32_t FreqInputFieldsNumDecimalPlaces;
    int32_t RigControlFlags;  // CFG_RIGCTRL_...
    int32_t CATMonitorFlags;  // traffic kinds the CAT monitor leaves out

    // Window layout.
    T_WindowPosition CircuitForm;
    T_WindowPosition GeneratorForm;
    int32_t FSliderMin;  // Hz, frequency range of the generator window's sliders
    int32_t FSliderMax;
    T_WindowPosition FilterControlForm;
    int32_t FFP_VSplit;
    int32_t FftEditSel;
    int32_t FftLogScale;
    double FftGraphFmin;  // Hz
    double FftGraphFmax;
    double FftGraphAmplMin;  // dB
    double FftGraphAmplMax;
    T_TerminalWindowConfig TerminalForm[CFG_NUM_TERMINAL_WINDOWS];
    T_WindowPosition ConfigWindow;  // [CONFIG_WINDOW]
    T_WindowPosition PaletteEditorForm;
    T_WindowPosition DebugForm;
    int32_t DebugFormActivePage;
    T_WindowPosition PeriodicActionForm;
    T_WindowPosition DCF77Form;
    T_WindowPosition ReceiverPanelPosition;  // [SDR], the SDR-IQ and Perseus windows
    T_WindowPosition HttpServerWindow;  // [HTTP_SRV_WINDOW]
    int32_t HttpServerWindowActivePage;

    // The watch window, its list and plotter: [WatchWindow], [WatchList],
    // [WatchHistoryMemory], [WatchHistoryPlotter].
    T_WatchWindowConfig Watch;

    T_WindowPosition SecondSpectrogram;
    int32_t SecondSpectrogramControlsVisible;
    T_WindowPosition TDScopeWindow;  // kept in [TDScope] with the scope's settings
    T_WindowPosition CommandForm;
    int32_t VSplit1;
    char EditorFindText[256];
    T_MonitorScopesConfig MonitorScopes;  // [InputMonitor], [OutputMonitor]
    T_WindowPosition Playlist;

    // The audio block. Sample rates and formats ([GENERAL] DebugFlags, user part of
    // [SOUNDCARD]; config/audio_io_settings.h).
    int32_t DebugFlags;  // CFG_DEBUG_...
    int32_t SampleRate;  // nominal input sample rate, samples per second
    int32_t ResampleToNominalOutputSR;
    int32_t UseDifferentOutputSR;  // 1 = output at NominalOutputSampleRate
    int32_t TEST_JitterFreeTimestamps;
    int32_t NominalOutputSampleRate;
    char AudioInputStreamID[256];  // parameter text for the input driver
    char AudioOutputStreamID[256];
    int32_t BitsPerSample;  // 8, 16 or 24
    // [SOUND_THREAD] channels, latencies, routing, I/Q correction
    // (config/sound_thread_settings.h).
    int32_t ADC_Channels;  // 1..4
    int32_t MinimizeLatency;
    int32_t AudioOutputLatency_ms;
    int32_t AudioInputLatency_ms;
    int32_t ChainBothChannels;
    int32_t DAC_Channels;
    int32_t DAC_Switches;  // CFG_DAC_...
    int32_t FreeRunningSpeedPcnt;
    int32_t IQInputSwapChannels;
    int32_t IQInputAdjustEnable;
    double IQAdjustBalance;  // percent
    double IQAdjustPhase;    // degrees
    double PrefRxAudioCenterFreq;  // [GENERAL] Hz, 0 or below = none
    double PrefTxAudioCenterFreq;
    // [SR_CALIBRATOR] (config/receiver_settings.h).
    int32_t SrCalEnabled;
    int32_t SrCalOptions;    // CFG_SRCAL_SCOPE_...
    int32_t SrCalConnectTo;  // tap point of the reference, +256 = I/Q pair
    int32_t PhasesLockedToGPS;
    int32_t NMEA_late;
    int32_t AlternativeAlgorithm;
    int32_t SrCalMinRefAmpl;  // dB over full scale
    int32_t MeasureOnly;
    int32_t TestPulseOutput;
    int32_t SubtractPulseFromInput;
    int32_t ResampleInputMode;  // CFG_SRCAL_RESAMPLE_...
    int32_t Algorithm;          // CFG_SRCAL_ALGO_...
    int32_t SrCalAverages;
    int32_t ScopeOpt;
    double UpdateCycle;        // seconds
    double SrCalRefFrequency;  // Hz
    double RefPeriodicity;     // Hz
    double RefPulseWidth;      // seconds, 0 = detect
    double SrCalBandwidth;     // Hz
    double MaxOffset_ppm;
    // [FO_CALIBRATOR].
    int32_t FoCalEnabled;
    int32_t FoCalConnectTo;
    int32_t FoCalMinRefAmpl;  // dB
    int32_t FoCalAverages;
    double FoCalRefFrequency;  // Hz
    double FoCalBandwidth;     // Hz
    double MaxFreqOffset;      // Hz
    int32_t ExternalAudioOptions;  // [SOUNDCARD], only stored
    // [SDR], user parts of [SDR_IQ] and [PERSEUS].
    int32_t SdrOptions;  // key "Options", CFG_SDR_...
    double NcoFreqHz;    // the radio's tuning frequency
    double TestToneFreq;  // Hz above the VFO, 0 = off
    int32_t SdrIqFilterNr;
    int32_t SdrIqRFgain_dB;
    int32_t SdrIqIFgain_dB;
    double SdrIqRefFrequency;  // Hz
    char SdrIqFftCompensationFile[256];
    int32_t PerseusBitstreamNr;
    int32_t PerseusRFgain_dB;
    int32_t PerseusPreselectorNr;
    int32_t PerseusPanelLeft;  // no key; below 0 = not set
    int32_t PerseusPanelTop;
    double PerseusRefFrequency;  // Hz
    char PerseusFftCompensationFile[256];
    // [SOUND_THREAD] time source.
    int32_t PrimaryTimeSource;       // CFG_TIME_SOURCE_...
    double ManualAnalysisStartTime;  // Unix seconds, UTC
    // [AUDIO_FILE_IO]: audio through files of another program, or window messages.
    int32_t ConsADCactive;
    char ConsADCfile[256];
    char CmdToStartADCfile[256];  // command line: posix_spawn with arguments, no shell
    char CmdToStopADCfile[256];   // command line: posix_spawn with arguments, no shell
    int32_t ProdDACactive;
    char ProdDACfile[256];
    char CmdToStartDACfile[256];  // command line: posix_spawn with arguments, no shell
    char CmdToStopDACfile[256];   // command line: posix_spawn with arguments, no shell
    int32_t MaxServerFileSizeKb;
    int32_t RcvAudioViaCopydata;
    int32_t SendAudioViaCopydata;
    char SendCopydataTo[256];  // the receiving program's message endpoint
    // [AUDIO_VIA_IP].
    int32_t AudioViaIPOptions;  // key "Options", CFG_AUDIO_VIA_IP_...
    char RcvFromIp[24];         // dotted decimal, at most 20 characters
    int32_t RcvFromPort;
    char SendToIp[24];
    int32_t SendToPort;
    // [SOUNDCARD] input decimation and preprocessing, resampler quality.
    int32_t SampleRateDivisor;  // 1, 2, 4 .. 256
    int32_t InputPreprocFlags;  // CFG_INPUT_PREPROC_...
    double InputPreprocNCOFreq;  // Hz
    int32_t ResampleQuality1;    // CFG_RESAMPLE_QUALITY_...
    T_TriggerConfig Trigger;  // [CIRCUIT] the universal trigger (config/circuit_settings.h)
    T_CounterConfig Counter;  // [COUNTER_TIMER]
    T_BlackboxConfig Blackbox[CFG_NUM_BLACKBOXES];  // [CIRCUIT_BLACKBOX0] .. [CIRCUIT_BLACKBOX3]

    T_AnalyserConfig Analyser[CFG_NUM_ANALYSERS];  // [FFT_INPUT], [FFT_OUTPUT] (+ "2")
    T_DisplayConfig Display[CFG_NUM_DISPLAYS];     // [DISPLAY], [DISPLAY2]
    // [SPECTRUM_BUFFER] (config/spectrum_buffer_settings.h).
    int32_t PeriodicUpdateOvw;  // above 0 = redraw the buffer preview periodically
    int32_t MaxSpectrumBufferFftBins;
    // The main window's cursor read-out, kept in [DISPLAY] (config/display_settings.h).
    int32_t ReadCursorMode;  // CFG_CURSOR_OFF, _TWO_INDEPENDENT or _DELTA
    int32_t ReadCursorOpts;  // CFG_CURSOR_... bits
    int32_t PeakDetCursor;   // 1 = the cursor snaps to a nearby peak
    char UserCursorExpr1[256];  // expression shown with the read-out, at most 255 characters

    T_SpectrumRefConfig SpectrumRef;  // [SPECTRUM_REF]
    T_TDScopeConfig TDScope;          // [TDScope], [TDScope_Chn0], [TDScope_Chn1]

    // [WAVE_ANALYSIS]: audio-file analysis (config/recorder_settings.h).
    int32_t PlayInLoops;
    int32_t StopAnalyzerOnEOF;
    int32_t PlayUpsampled;
    int32_t WaveAnalysisNumThreads;
    int32_t WaveAnalysisSp;      // CFG_FILE_ANALYSIS_SPEED_...
    int32_t WaveAnalysisScMode;  // CFG_FILE_ANALYSIS_SCROLL_...
    int32_t WaveAnalysisOptions;  // CFG_FILE_ANALYSIS_DEBUG
    int32_t WaveAnalysisRawDataType;   // bytes per value of raw files, 0 unknown
    int32_t WaveAnalysisRawTypeFlags;  // CFG_RAW_...
    int32_t WaveAnalysisRawNChannels;
    double WaveAnalysisRawFileSampleRate;
    double WaveAnalysisFullScaleSampleValue;
    // [WAVE_SAVE]: the audio recorder.
    int32_t Downsampled;
    double WaveSaveSampleRate;  // key "SampleRate"
    int32_t WaveFileFormat;     // CFG_WAVE_FORMAT_...
    int32_t WaveSaveFileMode;   // CFG_WAVE_SAVE_...
    int32_t InfoInHeader;
    int32_t WriteAuxFile;
    int32_t TimestampsMandatory;
    int32_t AsComplexPairs;
    int32_t InvertQChannel;
    int32_t WaveSaveBitsPerSample;  // key "BitsPerSample"; 32 = floating point
    double CenterFrequency;         // Hz
    int32_t MaxFileSize;            // kilobytes
    int32_t RecorderFlags;          // key "Flags", CFG_RECORDER_...
    int32_t RecorderSource;         // key "Source", tap point
    int32_t FileIndex;
    char TrigRecorderFile[256];
    double PreTrigSeconds;
    double PostTrigSeconds;
    int32_t TrigRecorderFileMode;  // CFG_RECORDER_FILE_...
    // [SpectrumPlayer].
    int32_t PlayerOptions;  // key "Options", CFG_PLAYER_...
    int32_t LoopMode;       // CFG_PLAYER_LOOP_...
    int32_t Gain_dB;
    double FinMin;  // Hz
    double FinMax;
    double FoutMin;
    double PlayerSpeed;  // no key; powers of two
    // [DCF77] and [PTT_VOX] (config/ptt_vox_settings.h).
    int32_t DCF77Active;      // key "Active"
    double DCF77F_center;     // key "F_center", Hz
    char DigiTrmCWIdent[256];  // no key; reached by the script's settings table
    int32_t VoxSource;        // tap point, 0 = none
    int32_t RelayLeadTime;    // ms
    int32_t FollowUpTime;     // ms
    int32_t VoxTrigLevel;
    int32_t DigimodePreambleFlags;  // CFG_DIGIMODE_NO_...
    // [CIRCUIT] monitors, generator connections, gains, slider and info box; the generator
    // ([SIGNAL_GENERATOR]); the mixers ([CIRCUIT], [CIRCUIT2]); config/circuit_settings.h.
    int32_t InputMonitorSource;   // nodes shown by the monitor scopes
    int32_t OutputMonitorSource;
    int32_t ConnectGeneratorToInput;   // CFG_GENERATOR_LEFT / _RIGHT bits
    int32_t ConnectGeneratorToOutput;
    double Gain[CFG_NUM_CIRCUIT_GAINS];  // left/right pairs; 4 and 5 generator to output
    int32_t ConnectSlider1;   // component driven by the circuit window's value slider
    int32_t ConnectInfoText;  // component shown in the info box (black box n: 22 + n), -1 none
    T_GeneratorConfig Generator;
    int32_t MixerHilbertLength;  // taps of the single-sideband mixers' Hilbert filter
    int32_t FreqCvtSameLO;       // 1 = both mixers use the same oscillator frequency
    int32_t FreqCvtQuadLO;       // 1 = the second oscillator is 90 degrees behind (I/Q)
    T_FreqMixerConfig Mixer[CFG_NUM_FREQ_MIXERS];
    // [SOUND_THREAD] start flags (config/sound_thread_settings.h).
    int32_t StartSoundThread;
    int32_t StartSoundInput;
    int32_t StartSoundOutput;
    int32_t StartSignalGenerator;
    int32_t SignalGeneratorUnits;  // CFG_GENERATOR_..._AS_PERIOD
    int32_t StartDigitalFilter;    // bit n = FFT filter n active
    int32_t DigitalFilterBypass;   // bit n = FFT filter n bypassed
    T_FftFiltersConfig FftFilters;  // the two FFT filters: [FILTER], [FILTER0], [FILTER1]
    // [CAPTURE], [SCHEDULE], [SCHEDULE0..49], [CONDITIONAL_ACTIONS].
    T_PeriodicActionConfig PeriodicActions;
    T_ConditionalActionConfig ConditionalActions;
    T_ScreenCaptureConfig ScreenCapture;
    // [WatchListAndPlotter], with the watch window's [WatchWindow] HideBorderAndMenus.
    T_WatchListAndPlotterConfig WatchListAndPlotter;
    T_ExportConfig Export;            // [EXPORT_FORMAT], [EXPORT_ACTIONS], [EXPORT]
    T_GpsUserConfig Gps;              // the user part of [GPS_RECEIVER]
    T_InterpreterConfig Interpreter;  // [INTERPRETER]

    // [ABOUT]: the name and description of the current settings (read and written by the
    // configuration store's user header).
    char MenuText[65];   // at most 63 characters
    char InfoText[263];  // at most 254 characters

    T_FreqMarkersConfig FreqMarkers;  // [FREQ_MARKERS]

    // Kept at an 8-byte boundary so that it is always the record's last-but-one word.
    alignas(8) int32_t GuardLast;  // CFG_UCONFIG_GUARD_LAST
    int32_t Reserved;
};

extern T_UConfig UConfig;

// One entry of the user-defined Quick Settings menu.
struct T_UserMenuEntry {
    char MenuText[65];   // at most 64 characters
    char InfoText[256];  // at most 255
    char Filename[256];  // the ".usr" settings file that the entry loads, at most 255
};

extern T_UserMenuEntry UserMenuTable[CFG_NUM_USER_MENU_ENTRIES];

// Zeroes the whole record and writes both guard words.
void CFG_ClearUserConfig();

// Checks the guard words of UConfig; when one was overwritten, reports "PANIC: Integrity
// check failed, module '<module>', line <line> !" in the error history. Returns 1 when
// both are intact, else 0.
int CheckIntegrity(char module, int line);

// Reads and writes the window-layout sections, [MAIN_WINDOW] to [Playlist].
void CFG_LoadWindowLayout(const CIniFile& ini);
void CFG_SaveWindowLayout(CIniFile& ini);
// Their rows.
T_CFG_SectionList CFG_WindowLayoutSections();
// The window layout's built-in defaults: the monitor scopes' colours; the windows of the
// generator, the FFT filter, the configuration dialog and the receiver panel have no
// position yet.
void CFG_SetWindowLayoutDefaults();

// Reads and writes the user sections from [SOUNDCARD] on, in their file order.
void CFG_LoadUserSections(const CIniFile& ini);
void CFG_SaveUserSections(CIniFile& ini);
// Their rows, one list per group of sections, in the file order.
std::vector<T_CFG_SectionList> CFG_UserSectionLists();

// Completes and limits a window rectangle to the desktop work area (-9999 = not set).
// current: the window's present geometry (Left, Top, Width, Height), or null when there is
// no window; the caller moves and sizes the window to the result.
void CFG_ClampWindowRect(int32_t* left, int32_t* top, int32_t* width, int32_t* height,
                         const T_WindowPosition* current);
// Moves a point (a dialog's top-left corner) into the desktop work area.
void CFG_ClampPointToScreen(int32_t* x, int32_t* y);

// Adds a stream URL to the history unless it is there; a full history drops its oldest.
void CFG_AddToURLHistory(const char* url);
// Adds the built-in example stream URLs.
void CFG_AddDefaultURLsToHistory();

// Index 0..9 of the user menu entry whose MenuText equals the current settings' MenuText
// (ASCII case ignored); -1 when none.
int CFG_FindUserMenuEntry();

// The stereo pair (left + 256) when right is the node after left, else left.
int32_t CFG_CombineStereoNode(int32_t left, int32_t right);
