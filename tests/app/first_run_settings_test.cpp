// The first run in an empty data folder: the settings files that the window writes when it
// closes hold the documented defaults, section by section (a missing file loads as an empty
// one, so a key with a constant read default holds that constant), and the file names into
// the data folder are stored the way [GENERAL] UseRelativePaths asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_store.h"
#include "main_loop_harness.h"
#include "platform/ini_file.h"

namespace first_run_settings_test {

namespace {

using app_test::MainWindowHarness;

// Compares what one start and close of the main window leaves on disk with tables of section, key
// and expected text. RunOnce produces the files, CIniFile parses them again, and ExpectKeys walks
// a table over the parsed result, so the checks see stored text and not the records in memory. The
// digimode table is applied once per channel by adding a suffix to its section names. The path
// tests use the same start and close: one reads the file again after a second window has rewritten
// it, the other puts a settings file in place before the start.
struct Expected {
    // Section name without brackets. In the digimode table it is the first channel's name, to
    // which ExpectKeys adds the channel suffix.
    const char* section;
    const char* key;
    // The comparison is between strings, not numbers: "0.0" for UserDbOffset would not match "0",
    // although both mean zero. An empty string, as for [MODE_DLL] name, still requires the key to
    // be present, only with nothing as its value.
    const char* value;  // as the file spells it
};

// The user file. Not every key: the defaults that matter for each section.
const std::vector<Expected> kUserFile = {
    {"ABOUT", "MenuText", "Default settings"},
    {"GENERAL", "UseRelativePaths", "1"},
    {"GENERAL", "UseMousewheelToZoomOrScroll", "1"},
    {"GENERAL", "PrefRxAudioCenterFreq", "-1"},
    {"GENERAL", "FrequencyListFile", "frequencies/default.txt, frequencies/Eu_NDB_list.txt"},
    {"MAIN_WINDOW", "LeftCtrls", "1"},
    {"MAIN_WINDOW", "LeftCtrlWidth", "-1"},
    {"MAIN_WINDOW", "LeftCtrlVSplit", "-1"},
    {"CircuitForm", "Left", "200"},
    {"CircuitForm", "Top", "100"},
    {"GeneratorForm", "FSliderMax", "5512"},
    {"FilterControlForm", "FftLogScale", "1"},
    {"FilterControlForm", "FftGraphFmax", "3000"},
    {"FilterControlForm", "FftGraphAmplMin", "-100"},
    {"TerminalForm", "TxTextFilename", "test.txt"},
    {"TerminalForm4", "RxTextFilename", "rcvd.txt"},
    {"SecondSpectrogram", "ControlsVisible", "1"},
    {"InputMonitor", "Top", "40"},
    {"InputMonitor", "Visible", "0"},
    {"InputMonitor", "GridColor", "8421504"},
    {"InputMonitor", "CurveColor", "65280"},
    {"InputMonitor", "ClippedCurveColor", "255"},
    {"OutputMonitor", "Top", "180"},
    {"SOUNDCARD", "SampleRate", "11025"},
    {"SOUNDCARD", "NominalOutputSampleRate", "11025"},
    {"SOUNDCARD", "BitsPerSample", "16"},
    {"SOUNDCARD", "SampleRateDivisor", "1"},
    {"SOUNDCARD", "ResampleQuality1", "1"},
    {"AUDIO_VIA_IP", "RcvFromPort", "1024"},
    {"AUDIO_VIA_IP", "SendToIp", "192.168.0.200"},
    {"AUDIO_FILE_IO", "ConsADCfile", "audio.dat"},
    {"AUDIO_FILE_IO", "MaxServerFileSizeKb", "64"},
    {"AUDIO_FILE_IO", "AdcFullScaleInputVoltage", "1"},
    {"AUDIO_FILE_IO", "AdcInputImpedance", "600"},
    {"WEB_STREAMS", "SaveURLHistory", "1"},
    {"WEB_STREAMS", "OutputStreamReconnTime", "30"},
    {"WEB_STREAMS", "InputAudioLog", "logfiles/stream_log_in.ogg"},
    {"WEB_STREAMS", "SizeOfDataType", "2"},
    {"SDR", "NcoFreqHz", "10700000"},
    {"SDR_IQ", "FilterNr", "3"},
    {"SDR_IQ", "IFgain_dB", "24"},
    {"SDR_IQ", "RefFrequency", "198000"},
    {"PERSEUS", "RFgain_dB", "-10"},
    {"PERSEUS", "PreselectorNr", "11"},
    {"SR_CALIBRATOR", "Algorithm", "1"},
    {"SR_CALIBRATOR", "MinRefAmpl", "-80"},
    {"SR_CALIBRATOR", "RefFrequency", "15625"},
    {"SR_CALIBRATOR", "UpdateCycle", "10"},
    {"SR_CALIBRATOR", "MaxOffset_ppm", "5"},
    {"SR_CALIBRATOR", "Averages", "200"},
    {"FO_CALIBRATOR", "MinRefAmpl", "-60"},
    {"FO_CALIBRATOR", "RefFrequency", "2000"},
    {"FO_CALIBRATOR", "CalibBandwidth", "10"},
    {"WAVE_ANALYSIS", "StopAnalyzerOnEOF", "1"},
    {"WAVE_ANALYSIS", "PlayUpsampled", "1"},
    {"WAVE_ANALYSIS", "WaveAnalysisRawDataType", "2"},
    {"WAVE_ANALYSIS", "WaveAnalysisRawFileSampleRate", "11025"},
    {"WAVE_SAVE", "SampleRate", "4000"},
    {"WAVE_SAVE", "WaveFileFormat", "2"},
    {"WAVE_SAVE", "MaxFileSize", "1400"},
    {"WAVE_SAVE", "Source", "3"},
    {"WAVE_SAVE", "TrigRecorderFile", "RecordedAudio_nnnn.WAV"},
    {"WAVE_SAVE", "PreTrigSeconds", "5"},
    {"SpectrumPlayer", "FinMax", "3000"},
    {"SOUND_THREAD", "StartSoundThread", "1"},
    {"SOUND_THREAD", "StartSoundInput", "1"},
    {"SOUND_THREAD", "DigitalFilterBypass", "1"},
    {"SOUND_THREAD", "FreeRunningSpeedPcnt", "100"},
    {"SOUND_THREAD", "DAC_Switches", "9"},
    {"SOUND_THREAD", "PrimaryTimeSource", "1"},
    {"PTT_VOX", "RelayLeadTime", "50"},
    {"PTT_VOX", "FollowUpTime", "500"},
    {"PTT_VOX", "VoxTrigLevel", "1024"},
    {"DCF77", "F_center", "650"},
    {"SPECTRUM_BUFFER", "MaxSpectrumBufferFftBins", "2048"},
    {"FFT_INPUT", "ConnectSpectrumTo", "1"},
    {"FFT_INPUT", "Same4AllChnls", "1"},
    {"FFT_INPUT", "AntiAlias", "1"},
    {"FFT_INPUT", "NrOfSamples", "16384"},
    {"FFT_INPUT", "Average", "1"},
    {"FFT_INPUT", "WindowFunc", "2"},
    {"FFT_OUTPUT", "PhysicalUnit", "dB"},
    {"FFT_OUTPUT", "UserDbOffset", "0.0"},
    {"FFT_INPUT2", "ConnectSpectrumTo", "2"},
    {"FFT_INPUT2", "NrOfSamples", "8192"},
    {"DISPLAY", "FreqMax", "5000"},
    {"DISPLAY", "FreqMin2", "600"},
    {"DISPLAY", "FreqMax2", "800"},
    {"DISPLAY", "AmplMin", "-120"},
    {"DISPLAY", "SpecGraphArea", "100"},
    {"DISPLAY", "SplitFreqPercent", "50"},
    {"DISPLAY", "WaterStripPixels", "100"},
    {"DISPLAY", "CorrelogramWidthPercent", "33"},
    {"DISPLAY", "CorrelatorLagMin", "-0.1"},
    {"DISPLAY", "CorrelatorAmplMax", "10"},
    {"DISPLAY", "AmplitudeBarOpts", "2"},
    {"DISPLAY", "AmplitudeBarSize", "75"},
    {"DISPLAY", "AmplitudeBarRange", "100"},
    {"DISPLAY", "ScaleFontName", "Courier New"},
    {"DISPLAY", "FreqScaleOptions", "257"},
    {"DISPLAY", "WaterTimeLabel", "3"},
    {"DISPLAY", "TimeGridSeconds", "60"},
    {"DISPLAY", "WaterScrollInterval", "0.3"},
    {"DISPLAY", "AutoScrollOverlap", "2"},
    {"DISPLAY", "ReadCursorOpts", "40"},
    {"DISPLAY", "ColorPalContrast", "100"},
    {"DISPLAY", "ColorPalBrightness", "128"},
    {"DISPLAY", "ColorPalSaturation6", "128"},
    {"DISPLAY", "VisualAGCRef", "-100"},
    {"DISPLAY", "WaterColorPalette", "palettes/sunrise.pal"},
    {"DISPLAY", "SpectrumActive", "1"},
    {"DISPLAY2", "SpectrumActive", "0"},
    {"ColorDF", "IntensitySource", "2"},
    {"ColorDF", "NullPowerCorr", "0.5"},
    {"TDScope", "NrOfChannels", "1"},
    {"TDScope", "PretriggerPercent", "50"},
    {"TDScope", "TriggerSyncTime", "0.07499"},
    {"TDScope", "DispPhaseRange", "360"},
    {"TDScope", "ScaleColor", "13619151"},
    {"TDScope_Chn0", "ShowWhat", "4"},
    {"TDScope_Chn0", "RefFrequency", "650"},
    {"TDScope_Chn0", "ZeroDecibelValue", "100"},
    {"TDScope_Chn1", "PenColor", "16744319"},
    {"TDScope_Chn1", "ConnectTo", "2"},
    {"TDScope_Chn1", "RefFrequency", "800"},
    {"FREQ_MARKERS", "Hidden", "0"},
    {"FREQ_MARKERS", "Name0", "#1"},
    {"FREQ_MARKERS", "Name39", "#40"},
    {"FREQ_MARKERS", "Color0", "255"},
    {"SPECTRUM_REF", "FileName", "spectrum.ref"},
    {"SPECTRUM_REF", "Color", "16744319"},
    {"CAPTURE", "Time_To", "86399"},
    {"CAPTURE", "TimeInterval", "900"},
    {"CAPTURE", "Options", "2"},
    {"CAPTURE", "SequenceName", "screenshots/capt"},
    {"CAPTURE", "JpegQuality", "50"},
    {"SCHEDULE", "NumEvents", "12"},
    {"SCHEDULE0", "ActionCmd", "capture"},
    {"CONDITIONAL_ACTIONS", "EvalIntv", "200"},
    {"CIRCUIT", "ConnectGeneratorToInput", "3"},
    {"CIRCUIT", "OutputMonitorSource", "3"},
    {"CIRCUIT", "TrigHysteresis", "20"},
    {"CIRCUIT", "MixerHilbertLength", "37"},
    {"CIRCUIT", "ConnectSlider1", "5"},
    {"CIRCUIT", "ConnectInfoText", "-1"},
    {"CIRCUIT", "Gain5", "1"},
    {"CIRCUIT", "Gain6", "0"},
    {"CIRCUIT", "MixerFrequency", "700"},
    {"COUNTER_TIMER", "TriggerLevel", "50"},
    {"COUNTER_TIMER", "Hysteresis", "1"},
    {"COUNTER_TIMER", "GateTime", "1"},
    {"FILTER", "DisplayOptions", "3"},
    {"FILTER0", "CoeffFile", "default.flt"},
    {"FILTER0", "FilterFftSize", "32768"},
    {"FILTER0", "FftANotchSpeed", "0.1"},
    {"FILTER0", "FftANRegionWidth", "20"},
    {"FILTER0", "FftANotchBurstReject", "6"},
    {"FILTER0", "FftANotchRangeFlags1", "1"},
    {"FILTER0", "FftDenoiserLvl", "-80"},
    {"FILTER0", "FftFilterOptions", "32768"},
    {"FILTER0", "FftFilterFC", "650"},
    {"FILTER0", "FftFilterBW", "200"},
    {"FILTER0", "FftFilterResponse", "default.frs"},
    {"FILTER0", "PluginWinWidth", "320"},
    {"FILTER1", "FftFilterOptions", "0"},
    {"SIGNAL_GENERATOR", "NoiseLevel", "-50"},
    {"SIGNAL_GENERATOR", "FmModDeviation", "240.5"},
    {"SIGNAL_GENERATOR", "ArbitraryWaveformFormula", "sin(2*pi*x)"},
    {"SIGNAL_GENERATOR", "SinFreq0", "900"},
    {"SIGNAL_GENERATOR", "SinFreq2", "1100"},
    {"SIGNAL_GENERATOR", "SinAmpl1", "0.1"},
    {"CIRCUIT_BLACKBOX0", "BandpassFC", "1500"},
    {"CIRCUIT_BLACKBOX0", "DelaySeconds", "0.5"},
    {"CIRCUIT_BLACKBOX0", "FeedbackGain", "0.9"},
    {"CIRCUIT_BLACKBOX0", "DeModFC", "2500"},
    {"CIRCUIT_BLACKBOX0", "ChirpRate", "2000"},
    {"CIRCUIT_BLACKBOX0", "HumFiltTrkCycle", "1"},
    {"CIRCUIT_BLACKBOX0", "HumFiltTrackAlgo", "11"},
    {"CIRCUIT_BLACKBOX3", "AGCMaxGain", "80"},
    {"GPS_RECEIVER", "PosEmitInterval", "10"},
    {"GPS_RECEIVER", "ExportColumnSeparator", "32"},
    {"INTERPRETER", "MsgDisplay", "15"},
    {"INTERPRETER", "CommandFileName", "command_files/testcmd.txt"},
    {"EXPORT", "FftExportMaxNrBins", "1024"},
    {"EXPORT", "FftExportFileName", "FftLog1.txt"},
    {"EXPORT_FORMAT", "NrOfColumns", "5"},
    {"EXPORT_FORMAT", "FileName", "test.txt"},
    {"EXPORT_FORMAT", "Title4", "Col4"},
    {"EXPORT_ACTIONS", "PwrFailSafe", "1"},
    {"MACRO_BUTTONS", "Exprs0", "\"Capture now\""},
    {"MACRO_BUTTONS", "Options0", "3"},
    {"USER_MENU_ITEMS", "Exprs5", "\"user-defineable entry: use 'Options', 'Customize Menus'\""},
    {"WatchList", "Title1", "Noise"},
    {"WatchList", "Expr7", "peak_f(1500,2000)"},
    {"WatchList", "ColWidth0", "-1"},
    {"WatchHistoryMemory", "PlotMaxSamples", "2000"},
    {"WatchHistoryMemory", "PlotFileName", "plotter0.tmp"},
    {"WatchHistoryMemory", "ColumnSeparator", "9"},
    {"WatchHistoryPlotter", "SecPerStep", "1"},
    {"WatchHistoryPlotter", "GridColor", "13619151"},
    {"WatchHistoryPlotter", "LegendPos", "4"},
    {"WatchHistoryPlotter", "AxisAssign7", "1"},
};

// Each digimode channel's sections ([MODES], [MODES2] .. [MODES4]): BPSK31 with Varicode at
// 2200 Hz; the bit encoding left open is decided by the code set (differential for Varicode)
// and a tuning step of 0 becomes 1 Hz.
const std::vector<Expected> kDigimodeChannel = {
    {"DIGIMODE", "DemodSource1", "1"},
    {"DIGIMODE", "ModulatorDest1", "3"},
    {"MODES", "OperMode", "1"},
    {"MODES", "Modulation", "8"},
    {"MODES", "CodesetNr", "5"},
    {"MODES", "BitEncoding", "2"},
    {"MODES", "ScopeMode", "3"},
    {"MODES", "ScopeTrigger", "0"},
    {"MODES", "ScopeUpdateTime", "500"},
    {"MODES", "ScopeHorzSecPerDiv", "0.1"},
    {"MODES", "ScopeHorzPixelPerDiv", "20"},
    {"MODES", "ScopeHorzOpt", "4"},
    {"AUDIO_FREQUENCIES", "fc_rx", "2200"},
    {"AUDIO_FREQUENCIES", "fc_tx", "2200"},
    {"AUDIO_FREQUENCIES", "f_shift", "170"},
    {"AUDIO_FREQUENCIES", "fc_stepwidth", "1"},
    {"MODULATION", "symbol_rate", "31.25"},
    {"MODULATION", "rev_keying", "0"},
    {"MODULATION", "tx_freq_multiplier", "1"},
    {"MODULATION", "pulse_shaping", "1"},
    {"MODULATION", "shape_percent", "100"},
    {"MODULATION", "output_level", "75"},
    {"DETECTOR", "use_afc", "1"},
    {"DETECTOR", "narrow_afc", "0"},
    {"DETECTOR", "afc_tune_range", "100"},
    {"DETECTOR", "squelch_thrsh", "25"},
    {"SERIAL_DECODER", "AsyncStartBit", "1"},
    {"SERIAL_DECODER", "AsyncDataBits", "8"},
    {"SERIAL_DECODER", "AsyncParityBit", "0"},
    {"SERIAL_DECODER", "AsyncStopBit", "1"},
    {"SERIAL_DECODER", "AsyncMsbFirst", "0"},
    {"RX_CHAR_DISPLAY", "UseSlashZero", "1"},
    {"MODE_DLL", "name", ""},
    {"HELL_FONT", "name", "Arial"},
    {"HELL_FONT", "height", "-11"},
};

// The machine file (written when its record changed).
const std::vector<Expected> kMachineFile = {
    {"ABOUT", "Info1", "MACHINE-DEPENDENT configuration file for Telvoro"},
    {"PTT_CONTROL", "PttLineNr", "2"},
    {"PTT_CONTROL", "KeyerLineNr", "3"},
    {"PTT_CONTROL", "AlertBellLineNr", "1"},
    {"RADIO_CONTROL", "Baudrate", "9600"},
    {"RADIO_CONTROL", "SerialDataBits", "8"},
    {"RADIO_CONTROL", "SerialStopbits", "1"},
    {"RADIO_CONTROL", "RadioAddress", "72"},
    {"RADIO_CONTROL", "MasterAddress", "224"},
    {"COM_PORT_DUPLICATOR2", "Baudrate", "9600"},
    {"GPS_RECEIVER", "Baudrate", "9600"},
    {"MEMORY", "MaxSpectrumBufferSize_RAM_MB", "64"},
    {"MEMORY", "MaxSpectrumBufferFileSizeMB", "128"},
    {"MEMORY", "SpectrumBufferFileName", "SpectrumBuffer.bin"},
    {"SYSTEM", "AutoOpenErrorWindow", "1"},
    {"SYSTEM", "GetTimeZoneFromOS", "1"},
    {"HTTP_SERVER", "MaxFileAge_ms", "500"},
    {"HTTP_SERVER", "PortNr", "80"},
    {"HTTP_SERVER", "ServerHostnameOrPublicIP", "127.0.0.1"},
    {"AUDIO_SERVER", "PortNr", "1024"},
    {"SOUNDCARD", "AudioChunkSize_ms", "200"},
    {"SOUNDCARD", "InputTimeout_ms", "500"},
    {"SOUNDCARD", "ASIOInputSelector", "3"},
    {"SOUNDCARD", "Calib44100", "44100"},
    {"SOUNDCARD", "CalibOutput192000", "192000"},
    {"SDR_IQ", "AdcClockFrequency", "66666666.667"},
};

// The first channel's sections carry no number, so its suffix is empty and the others start at 2.
// With "3", for example, the table's [MODULATION] entries are looked up in [MODULATION3]. The
// expected values are the same for all four.
constexpr const char* kChannelSuffixes[] = {"", "2", "3", "4"};

// Adds to the main window harness the steps these tests share: building a path in the data folder,
// one complete run, and the table comparison. The form and the data folder come from the harness;
// a test that needs a file present before start-up must write it before it calls RunOnce.
class FirstRun : public MainWindowHarness {
protected:
    // Serves both directions: the tests read the written settings through this path and also place
    // a prepared SETTINGS.INI there, so both must resolve to the same data folder.
    std::string File(const char* name) const { return data_.file(name); }

    // Start-up in the data folder as it is, then close: the machine file is written too.
    void RunOnce()
    {
        StartAndRunUp();
        // The machine file depends on this flag, and a run that only loads defaults gives no
        // reason to count on a changed record. Setting it by hand between start-up and close makes
        // MCONFIG.INI part of the result, which the defaults test relies on when it loads that
        // file.
        MConfigModified = 1;
        // Closing is what writes the settings, so nothing may be read back before this call. The
        // form is finished afterwards; a further run needs another T_MainWindow.
        FormClose(form_);
    }

    // Checks that the parsed file holds each table entry; keys that the table does not list are
    // ignored, so a new setting does not break the test. The file argument is only a label for
    // failure messages. The function has to return void because ASSERT_TRUE leaves it with a plain
    // return.
    static void ExpectKeys(const CIniFile& ini, const std::vector<Expected>& table,
                           const char* file, const std::string& suffix = "")
    {
        for (const Expected& e : table) {
            const std::string section = e.section + suffix;
            // A missing section ends this table at once, because the keys under it could only add
            // more failures. The return leaves just this function: the calling test goes on with
            // its next table or channel suffix.
            ASSERT_TRUE(ini.SectionExists(section)) << file << " [" << section << "]";
            // Presence is checked apart from the value, so that a key that was never written can
            // be told from one written with the wrong text. Being an EXPECT, it lets the remaining
            // entries be checked in the same run.
            EXPECT_TRUE(ini.ValueExists(section, e.key)) << file << " [" << section << "] " << e.key;
            // The fallback is a text that no table uses. With an empty fallback, a missing
            // [MODE_DLL] name would compare equal to its expected empty value.
            EXPECT_EQ(ini.ReadString(section, e.key, "<missing>"), e.value)
                << file << " [" << section << "] " << e.key;
        }
    }
};

TEST_F(FirstRun, TheSettingsFilesHoldTheDocumentedDefaults)
{
    RunOnce();
    CIniFile user;
    // Stops the test when the file cannot be loaded; otherwise the tables would be compared with
    // an empty object and report missing sections instead of the real cause.
    ASSERT_TRUE(user.LoadFromFile(File("SETTINGS.INI")));
    ExpectKeys(user, kUserFile, "SETTINGS.INI");
    // Goes over the same parsed user file four times, for [MODES], [MODES2], [MODES3] and [MODES4]
    // and likewise for the other sections of the table. A default that is set for the first
    // channel only therefore fails here with the numbered section in the message.
    for (const char* suffix : kChannelSuffixes) ExpectKeys(user, kDigimodeChannel, "SETTINGS.INI", suffix);
    // A separate object keeps the two files apart. [SOUNDCARD] and [GPS_RECEIVER] occur in both
    // tables, so a shared one could let a section from the user file satisfy a check meant for the
    // machine file.
    CIniFile machine;
    ASSERT_TRUE(machine.LoadFromFile(File("MCONFIG.INI")));
    ExpectKeys(machine, kMachineFile, "MCONFIG.INI");
}

// Every file name into the data folder is stored relative to it: the user file never names the
// folder itself, and the next run reads the relative names and writes them as they were.
TEST_F(FirstRun, RelativePathsNameNoAbsolutePathIntoTheDataFolder)
{
    RunOnce();
    // Two checks with one restart between them. Pass 0 examines the file from RunOnce, then a
    // second window loads and rewrites it; pass 1 examines that result. Names that were made
    // absolute on loading and not shortened again on saving would show up only in pass 1.
    for (int run = 0; run < 2; ++run) {
        const std::string text = test_support::ReadFile(File("SETTINGS.INI"));
        // The scan below passes trivially when there are no lines, so an empty text must fail
        // before it.
        ASSERT_FALSE(text.empty());
        for (const std::string& line : test_support::SplitLines(text)) {
            // Searches for the folder anywhere in the line, not just at the start of the value.
            // This also covers entries that hold several names, such as FrequencyListFile with its
            // comma-separated list, and keys that no table here mentions.
            EXPECT_EQ(line.find(data_.path()), std::string::npos) << "run " << run + 1 << ": " << line;
        }
        CIniFile user;
        // Parses the text already scanned instead of opening the file again, so both kinds of
        // check apply to the same content.
        user.LoadFromText(text);
        EXPECT_EQ(user.ReadString("SPECTRUM_REF", "FileName", ""), "spectrum.ref");
        EXPECT_EQ(user.ReadString("CAPTURE", "SequenceName", ""), "screenshots/capt");
        EXPECT_EQ(user.ReadString("INTERPRETER", "CommandFileName", ""), "command_files/testcmd.txt");
        // Takes a numbered palette key of the second display, which the defaults table does not
        // cover, to show that the relative form is not limited to the first display's main
        // palette.
        EXPECT_EQ(user.ReadString("DISPLAY2", "WaterColorPalette6", ""), "palettes/sunrise.pal");
        // The second file has now been checked. Going on would start and close one more window
        // whose output nobody reads.
        if (run == 1) break;

        // A fresh window is needed because form_ has already been closed. It lives only for this
        // pass and is destroyed before the loop reads the file again.
        T_MainWindow second;
        StartAgain(second);
        FormClose(second);
    }
}

// Without relative paths the same three names are written in full.
TEST_F(FirstRun, WithoutRelativePathsTheNamesAreWrittenInFull)
{
    // Must come before RunOnce, since start-up reads the option from this file. All other keys are
    // absent and take their defaults, so the names are those of a first run and only the way they
    // are stored differs.
    test_support::WriteFile(File("SETTINGS.INI"), "[GENERAL]\nUseRelativePaths=0\n");
    RunOnce();
    CIniFile user;
    ASSERT_TRUE(user.LoadFromFile(File("SETTINGS.INI")));
    // Confirms that the option was read and written back as 0. If it had fallen back to its
    // default of 1, the path checks below would fail too, and this line shows why.
    EXPECT_EQ(user.ReadString("GENERAL", "UseRelativePaths", ""), "0");
    // The separator is added here, so for a data folder /tmp/x the reference file is expected as
    // /tmp/x/spectrum.ref.
    const std::string folder = data_.path() + "/";
    EXPECT_EQ(user.ReadString("SPECTRUM_REF", "FileName", ""), folder + "spectrum.ref");
    EXPECT_EQ(user.ReadString("CAPTURE", "SequenceName", ""), folder + "screenshots/capt");
    EXPECT_EQ(user.ReadString("INTERPRETER", "CommandFileName", ""), folder + "command_files/testcmd.txt");
    EXPECT_EQ(user.ReadString("DISPLAY", "WaterColorPalette", ""), folder + "palettes/sunrise.pal");
}

}  // namespace

}  // namespace first_run_settings_test
