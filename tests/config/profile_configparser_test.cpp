// A settings profile as another program sees it: a ".usr" profile written with non-default
// values in the general, audio, receiver, recorder, sound-thread, VOX, time-signal and
// spectrum-buffer settings is read back by Python's configparser, which must find every
// section and key this program reads, with the same values.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "config/audio_io_settings.h"
#include "config/config_store.h"
#include "config/general_settings.h"
#include "config/ptt_vox_settings.h"
#include "config/receiver_settings.h"
#include "config/recorder_settings.h"
#include "config/section_io.h"
#include "config/sound_thread_settings.h"
#include "config/spectrum_buffer_settings.h"
#include "config/user_config.h"
#include "platform/ini_file.h"
#include "support/test_support.h"
#include "util/debug_log.h"
#include "util/units.h"

// POSIX leaves the declaration of this variable to the program. RunPython hands it to the child,
// so python3 runs with the environment of the test.
extern char** environ;

namespace profile_configparser_test {

using test_support::TempDir;

namespace {

// ---- the values of the profile ----

struct TextRef {
    // Points into a settings field without owning it. The size is the whole array, terminator
    // included, and goes to CopyText as the limit.
    char* text;
    int32_t size;
};
// The size is deduced from the array type, so it follows the field when its length changes, and a
// plain char pointer, whose size is unknown, does not compile.
template <size_t N>
TextRef Txt(char (&field)[N])
{
    return TextRef{field, static_cast<int32_t>(N)};
}

// Tells how a value is written in the profile. Both double forms go with a double field and differ
// only in the number of significant digits, which the type of the field cannot show.
enum class Form { Integer, Double12, Double16, Text };

// One setting under test: where it stands in the profile, which live variable holds it, and the
// value it must have. The same list drives storing, the check of Python's result and the check
// after loading, so a new setting needs only one line in ProfileEntries.
struct Entry {
    const char* section;
    const char* key;
    std::variant<int32_t*, double*, TextRef> field;
    Form form;
    double number;     // for numbers
    const char* text;  // for texts
};

// The g format drops trailing zeros and a bare decimal point, so 50.0 gives "50". The digits
// matter for values such as 250000/21: 12 digits give "11904.7619048", 16 give "11904.7619047619",
// the last of the 16 being a zero that is dropped.
std::string FormatDouble(double v, int digits)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
    return buffer;
}

// The text the value must have in the file.
std::string ExpectedText(const Entry& e)
{
    switch (e.form) {
        // The number goes back to an integer first, so flags are expected in decimal: 0x100002
        // must appear as "1048578".
        case Form::Integer: return std::to_string(static_cast<int32_t>(e.number));
        case Form::Double12: return FormatDouble(e.number, 12);
        case Form::Double16: return FormatDouble(e.number, 16);
        case Form::Text: return e.text;
    }
    // Reached only if the form is none of the four enumerators; the switch has no default.
    return {};
}

// The kind of pointer in the variant picks the assignment, not the form, so both double forms
// share one branch. The write goes straight into the program's global settings, which the fixture
// resets around each test.
void Store(const Entry& e)
{
    if (auto* i = std::get_if<int32_t*>(&e.field)) {
        **i = static_cast<int32_t>(e.number);
    } else if (auto* d = std::get_if<double*>(&e.field)) {
        **d = e.number;
    } else {
        const TextRef& t = std::get<TextRef>(e.field);
        // A text in the table has to fit its field together with the terminator, since the later
        // checks compare against the whole of e.text.
        cfg_io::CopyText(t.text, t.size, e.text);
    }
}

// The integer travels in the double member, which holds every 32-bit value exactly, so casting it
// back in Store and ExpectedText loses nothing.
Entry I(const char* s, const char* k, int32_t* f, int32_t v)
{
    return {s, k, f, Form::Integer, static_cast<double>(v), nullptr};
}
// For doubles whose value fits in 12 significant digits, such as 7030123.5 or 1700000000.5; the
// expected text is then the complete number.
Entry D(const char* s, const char* k, double* f, double v)
{
    return {s, k, f, Form::Double12, v, nullptr};
}
// The same for settings written with 16 digits. The values given to it are fractions by 21 or 3
// without a finite decimal form, so a profile written with only 12 digits would fail the text
// comparison.
Entry P(const char* s, const char* k, double* f, double v)
{
    return {s, k, f, Form::Double16, v, nullptr};
}
// The number is unused for texts. The entry keeps the pointer to the text, not a copy, so string
// literals are passed.
Entry T(const char* s, const char* k, TextRef f, const char* v)
{
    return {s, k, f, Form::Text, 0, v};
}

// Texts that a careless INI reader would mangle: '%' (interpolation), ';' and '#' (comments),
// '=' and ':' (delimiters), quotes, non-ASCII characters.
std::vector<Entry> ProfileEntries()
{
    // The entries hold addresses inside this global record, plus the two converter calibration
    // variables that stand outside it. They stay valid when the record is cleared and loaded
    // again, so the list made before saving also serves after loading.
    T_UConfig& u = UConfig;
    return {
        T("ABOUT", "MenuText", Txt(u.MenuText), "Fledermäuse 40 kHz; 100% \"live\""),
        T("ABOUT", "InfoText", Txt(u.InfoText), "a=b: c # not a comment; %(x)s"),
        I("GENERAL", "UseRelativePaths", &u.UseRelativePaths, 0),
        I("GENERAL", "LockWindows", &u.LockWindows, 1),
        I("GENERAL", "UseMousewheelToZoomOrScroll", &u.UseMousewheelToZoomOrScroll, 0),
        I("GENERAL", "EnableDDE", &u.EnableDDE, 1),
        I("GENERAL", "DebugFlags", &u.DebugFlags, 1),
        D("GENERAL", "PrefRxAudioCenterFreq", &u.PrefRxAudioCenterFreq, 650.25),
        D("GENERAL", "PrefTxAudioCenterFreq", &u.PrefTxAudioCenterFreq, 1500.5),
        T("GENERAL", "FrequencyListFile", Txt(u.FrequencyListFile),
          "frequencies/mine.txt, frequencies/Eu_NDB_list.txt"),
        I("GENERAL", "PlainFreqInputFields", &u.PlainFreqInputFields, 1),
        I("GENERAL", "FreqInputFieldsMinMax", &u.FreqInputFieldsMinMax, 1),
        I("GENERAL", "FreqInputFieldsNumDecimalPlaces", &u.FreqInputFieldsNumDecimalPlaces, 2),
        I("GENERAL", "RigControlFlags", &u.RigControlFlags, CFG_RIGCTRL_SEND_SETTINGS_TO_RADIO),
        I("GENERAL", "CATMonitorFlags", &u.CATMonitorFlags, 0x100002),
        I("SOUNDCARD", "SampleRate", &u.SampleRate, 48000),
        I("SOUNDCARD", "UseDifferentOutputSR", &u.UseDifferentOutputSR, 1),
        I("SOUNDCARD", "ResampleToNominalOutputSR", &u.ResampleToNominalOutputSR, 1),
        I("SOUNDCARD", "TEST_JitterFreeTimestamps", &u.TEST_JitterFreeTimestamps, 1),
        I("SOUNDCARD", "NominalOutputSampleRate", &u.NominalOutputSampleRate, 44100),
        I("SOUNDCARD", "BitsPerSample", &u.BitsPerSample, 24),
        I("SOUNDCARD", "SampleRateDivisor", &u.SampleRateDivisor, 4),
        I("SOUNDCARD", "InputPreprocFlags", &u.InputPreprocFlags, CFG_INPUT_PREPROC_NCO_SHIFT),
        D("SOUNDCARD", "InputPreprocNCOFreq", &u.InputPreprocNCOFreq, -12000.125),
        I("SOUNDCARD", "ResampleQuality1", &u.ResampleQuality1, CFG_RESAMPLE_QUALITY_HIGH),
        I("SOUNDCARD", "ExternalAudioOptions", &u.ExternalAudioOptions, 7),
        T("SOUNDCARD", "AudioInputStreamID", Txt(u.AudioInputStreamID), "params: rate=48000"),
        T("SOUNDCARD", "AudioOutputStreamID", Txt(u.AudioOutputStreamID), "id=2"),
        I("AUDIO_VIA_IP", "Options", &u.AudioViaIPOptions, 5),
        I("AUDIO_VIA_IP", "RcvFromPort", &u.RcvFromPort, 50001),
        I("AUDIO_VIA_IP", "SendToPort", &u.SendToPort, 50002),
        T("AUDIO_VIA_IP", "RcvFromIp", Txt(u.RcvFromIp), "10.0.0.7"),
        T("AUDIO_VIA_IP", "SendToIp", Txt(u.SendToIp), "255.255.255.255"),
        I("AUDIO_FILE_IO", "ConsADCactive", &u.ConsADCactive, 1),
        T("AUDIO_FILE_IO", "ConsADCfile", Txt(u.ConsADCfile), "server/in.dat"),
        T("AUDIO_FILE_IO", "CmdToStartADCfile", Txt(u.CmdToStartADCfile),
          "writer --rate 48000 --out \"in file.dat\""),
        T("AUDIO_FILE_IO", "CmdToStopADCfile", Txt(u.CmdToStopADCfile), "writer --quit"),
        I("AUDIO_FILE_IO", "ProdDACactive", &u.ProdDACactive, 1),
        I("AUDIO_FILE_IO", "MaxServerFileSizeKb", &u.MaxServerFileSizeKb, 128),
        T("AUDIO_FILE_IO", "ProdDACfile", Txt(u.ProdDACfile), "server/out.dat"),
        T("AUDIO_FILE_IO", "CmdToStartDACfile", Txt(u.CmdToStartDACfile), "reader --start"),
        T("AUDIO_FILE_IO", "CmdToStopDACfile", Txt(u.CmdToStopDACfile), "reader --stop"),
        I("AUDIO_FILE_IO", "RcvAudioViaCopydata", &u.RcvAudioViaCopydata, 1),
        I("AUDIO_FILE_IO", "SendAudioViaCopydata", &u.SendAudioViaCopydata, 1),
        T("AUDIO_FILE_IO", "SendCopydataTo", Txt(u.SendCopydataTo), "Receiver2"),
        D("AUDIO_FILE_IO", "AdcFullScaleInputVoltage", &AdcFullScaleInputVoltage, 2.5),
        D("AUDIO_FILE_IO", "AdcInputImpedance", &AdcInputImpedance, 50.0),
        T("WEB_STREAMS", "AnalysedStream", Txt(u.AnalysedStream),
          "http://stream.example.org:8000/vlf?x=1&y=%20"),
        I("WEB_STREAMS", "StreamFormat", &u.StreamFormat, CFG_STREAM_FORMAT_OGG_VORBIS),
        I("WEB_STREAMS", "SaveURLHistory", &u.SaveURLHistory, 1),
        T("WEB_STREAMS", "URLHistory0", Txt(u.URLHistory[0]), "http://a.example:8000/one"),
        T("WEB_STREAMS", "URLHistory1", Txt(u.URLHistory[1]), "tcp://b.example:1234"),
        T("WEB_STREAMS", "URLHistory9", Txt(u.URLHistory[9]), "http://c.example/last"),
        I("WEB_STREAMS", "Options", &u.StreamOptions,
          CFG_STREAM_RECONNECT_INPUT | CFG_STREAM_KEEP_WINDOW_OPEN),
        T("WEB_STREAMS", "OutputStreamConfig", Txt(u.OutputStreamConfig),
          "configurations/out.txt"),
        I("WEB_STREAMS", "OutputStreamReconnTime", &u.OutputStreamReconnTime, 45),
        T("WEB_STREAMS", "InputAudioLog", Txt(u.InputAudioLog), "logfiles/in_<YYYY-MM-DD>.ogg"),
        T("WEB_STREAMS", "OutputAudioLog", Txt(u.OutputAudioLog), "logfiles/out.ogg"),
        I("WEB_STREAMS", "AudioStreamServerPort", &u.AudioStreamServerPort, 8080),
        I("WEB_STREAMS", "AudioStreamServerProtocol", &u.AudioStreamServerProtocol,
          CFG_STREAM_SERVER_HTTP),
        I("WEB_STREAMS", "AudioStreamServerFormatAndCompression",
          &u.AudioStreamServerFormatAndCompression, CFG_STREAM_FORMAT_VT_BLOCKS),
        I("WEB_STREAMS", "DataTypeFlags", &u.DataTypeFlags, CFG_STREAM_DATA_FLOAT),
        I("WEB_STREAMS", "SizeOfDataType", &u.SizeOfDataType, 8),
        D("SDR", "NcoFreqHz", &u.NcoFreqHz, 7030123.5),
        I("SDR", "Options", &u.SdrOptions, 3),
        D("SDR", "TestToneFreq", &u.TestToneFreq, 1000.0),
        I("SDR", "Left", &u.ReceiverPanelPosition.Left, 120),
        I("SDR", "Visible", &u.ReceiverPanelPosition.Visible, 1),
        I("SDR_IQ", "FilterNr", &u.SdrIqFilterNr, 12),
        I("SDR_IQ", "RFgain_dB", &u.SdrIqRFgain_dB, -20),
        I("SDR_IQ", "IFgain_dB", &u.SdrIqIFgain_dB, 12),
        P("SDR_IQ", "RefFrequency", &u.SdrIqRefFrequency, 250000.0 / 21.0),
        T("SDR_IQ", "FftCompensationFile", Txt(u.SdrIqFftCompensationFile), "calib/sdriq.txt"),
        I("PERSEUS", "BitstreamNr", &u.PerseusBitstreamNr, 6),
        I("PERSEUS", "RFgain_dB", &u.PerseusRFgain_dB, -30),
        I("PERSEUS", "PreselectorNr", &u.PerseusPreselectorNr, 4),
        P("PERSEUS", "RefFrequency", &u.PerseusRefFrequency, 312500.0 / 21.0),
        T("PERSEUS", "FftCompensationFile", Txt(u.PerseusFftCompensationFile), "calib/p.txt"),
        I("SR_CALIBRATOR", "Enabled", &u.SrCalEnabled, 1),
        I("SR_CALIBRATOR", "Options", &u.SrCalOptions, 6),
        I("SR_CALIBRATOR", "MeasureOnly", &u.MeasureOnly, 1),
        I("SR_CALIBRATOR", "TestPulseOutput", &u.TestPulseOutput, 1),
        I("SR_CALIBRATOR", "SubtractPulseFromInput", &u.SubtractPulseFromInput, 1),
        I("SR_CALIBRATOR", "Algorithm", &u.Algorithm, CFG_SRCAL_ALGO_GPS_PULSE_NMEA),
        I("SR_CALIBRATOR", "PhasesLockedToGPS", &u.PhasesLockedToGPS, 1),
        I("SR_CALIBRATOR", "NMEA_late", &u.NMEA_late, 1),
        I("SR_CALIBRATOR", "AlternativeAlgorithm", &u.AlternativeAlgorithm, 1),
        I("SR_CALIBRATOR", "ResampleInputMode", &u.ResampleInputMode, CFG_SRCAL_RESAMPLE_ALL),
        I("SR_CALIBRATOR", "ConnectTo", &u.SrCalConnectTo, 257),
        I("SR_CALIBRATOR", "MinRefAmpl", &u.SrCalMinRefAmpl, -95),
        P("SR_CALIBRATOR", "RefFrequency", &u.SrCalRefFrequency, 265625.0 / 21.0),
        P("SR_CALIBRATOR", "RefPeriodicity", &u.RefPeriodicity, 200.0 / 3.0),
        D("SR_CALIBRATOR", "RefPulseWidth", &u.RefPulseWidth, 0.0001),
        D("SR_CALIBRATOR", "UpdateCycle", &u.UpdateCycle, 30.0),
        D("SR_CALIBRATOR", "CalibBandwidth", &u.SrCalBandwidth, 0.5),
        D("SR_CALIBRATOR", "MaxOffset_ppm", &u.MaxOffset_ppm, 50.0),
        I("SR_CALIBRATOR", "Averages", &u.SrCalAverages, 20),
        I("SR_CALIBRATOR", "ScopeOpt", &u.ScopeOpt, 4),
        I("FO_CALIBRATOR", "Enabled", &u.FoCalEnabled, 1),
        I("FO_CALIBRATOR", "ConnectTo", &u.FoCalConnectTo, 2),
        I("FO_CALIBRATOR", "MinRefAmpl", &u.FoCalMinRefAmpl, -100),
        D("FO_CALIBRATOR", "RefFrequency", &u.FoCalRefFrequency, 1234.5),
        D("FO_CALIBRATOR", "CalibBandwidth", &u.FoCalBandwidth, 2.0),
        D("FO_CALIBRATOR", "MaxFreqOffset", &u.MaxFreqOffset, 25.0),
        I("FO_CALIBRATOR", "Averages", &u.FoCalAverages, 50),
        I("WAVE_ANALYSIS", "PlayInLoops", &u.PlayInLoops, 1),
        I("WAVE_ANALYSIS", "StopAnalyzerOnEOF", &u.StopAnalyzerOnEOF, 0),
        I("WAVE_ANALYSIS", "PlayUpsampled", &u.PlayUpsampled, 0),
        I("WAVE_ANALYSIS", "WaveAnalysisSp", &u.WaveAnalysisSp, CFG_FILE_ANALYSIS_SPEED_FAST),
        I("WAVE_ANALYSIS", "WaveAnalysisScMode", &u.WaveAnalysisScMode, 2),
        I("WAVE_ANALYSIS", "WaveAnalysisOptions", &u.WaveAnalysisOptions, CFG_FILE_ANALYSIS_DEBUG),
        I("WAVE_ANALYSIS", "WaveAnalysisNumThreads", &u.WaveAnalysisNumThreads, 4),
        I("WAVE_ANALYSIS", "WaveAnalysisRawDataType", &u.WaveAnalysisRawDataType, 4),
        I("WAVE_ANALYSIS", "WaveAnalysisRawTypeFlags", &u.WaveAnalysisRawTypeFlags,
          CFG_RAW_FLOAT | CFG_RAW_BIG_ENDIAN),
        I("WAVE_ANALYSIS", "WaveAnalysisRawNChannels", &u.WaveAnalysisRawNChannels, 2),
        D("WAVE_ANALYSIS", "WaveAnalysisRawFileSampleRate", &u.WaveAnalysisRawFileSampleRate,
          96000.0),
        D("WAVE_ANALYSIS", "WaveAnalysisFullScaleSampleValue",
          &u.WaveAnalysisFullScaleSampleValue, 32768.0),
        I("WAVE_SAVE", "Downsampled", &u.Downsampled, 1),
        D("WAVE_SAVE", "SampleRate", &u.WaveSaveSampleRate, 8000.0),
        I("WAVE_SAVE", "BitsPerSample", &u.WaveSaveBitsPerSample, 32),
        I("WAVE_SAVE", "AsComplexPairs", &u.AsComplexPairs, 1),
        I("WAVE_SAVE", "InvertQChannel", &u.InvertQChannel, 1),
        D("WAVE_SAVE", "CenterFrequency", &u.CenterFrequency, 1500.75),
        I("WAVE_SAVE", "WaveFileFormat", &u.WaveFileFormat, CFG_WAVE_FORMAT_RAW),
        I("WAVE_SAVE", "WaveSaveFileMode", &u.WaveSaveFileMode, CFG_WAVE_SAVE_APPEND),
        I("WAVE_SAVE", "InfoInHeader", &u.InfoInHeader, 0),
        I("WAVE_SAVE", "WriteAuxFile", &u.WriteAuxFile, 1),
        I("WAVE_SAVE", "TimestampsMandatory", &u.TimestampsMandatory, 1),
        I("WAVE_SAVE", "MaxFileSize", &u.MaxFileSize, 2000000),
        I("WAVE_SAVE", "Flags", &u.RecorderFlags, CFG_RECORDER_TRIGGERED),
        I("WAVE_SAVE", "Source", &u.RecorderSource, 3),
        I("WAVE_SAVE", "FileIndex", &u.FileIndex, 7),
        T("WAVE_SAVE", "TrigRecorderFile", Txt(u.TrigRecorderFile),
          "recordings/<YYYY-MM-DD_hh:mm>_####.wav"),
        I("WAVE_SAVE", "TrigRecorderFileMode", &u.TrigRecorderFileMode, 2),
        D("WAVE_SAVE", "PreTrigSeconds", &u.PreTrigSeconds, 2.5),
        D("WAVE_SAVE", "PostTrigSeconds", &u.PostTrigSeconds, 12.0),
        I("SpectrumPlayer", "Options", &u.PlayerOptions, CFG_PLAYER_ADD_TO_OUTPUTS | 1),
        I("SpectrumPlayer", "LoopMode", &u.LoopMode, CFG_PLAYER_LOOP_ENDLESS),
        I("SpectrumPlayer", "Gain_dB", &u.Gain_dB, -6),
        D("SpectrumPlayer", "FinMin", &u.FinMin, 300.0),
        D("SpectrumPlayer", "FinMax", &u.FinMax, 2700.0),
        D("SpectrumPlayer", "FoutMin", &u.FoutMin, 500.0),
        I("SOUND_THREAD", "StartSoundThread", &u.StartSoundThread, 0),
        I("SOUND_THREAD", "StartSoundInput", &u.StartSoundInput, 0),
        I("SOUND_THREAD", "StartSoundOutput", &u.StartSoundOutput, 1),
        I("SOUND_THREAD", "StartSignalGenerator", &u.StartSignalGenerator, 1),
        I("SOUND_THREAD", "SignalGeneratorUnits", &u.SignalGeneratorUnits, 3),
        I("SOUND_THREAD", "StartDigitalFilter", &u.StartDigitalFilter, 3),
        I("SOUND_THREAD", "DigitalFilterBypass", &u.DigitalFilterBypass, 2),
        I("SOUND_THREAD", "FreeRunningSpeedPcnt", &u.FreeRunningSpeedPcnt, 150),
        I("SOUND_THREAD", "ADC_Channels", &u.ADC_Channels, 2),
        I("SOUND_THREAD", "MinimizeLatency", &u.MinimizeLatency, 1),
        I("SOUND_THREAD", "AudioInputLatency_ms", &u.AudioInputLatency_ms, 20),
        I("SOUND_THREAD", "AudioOutputLatency_ms", &u.AudioOutputLatency_ms, 40),
        I("SOUND_THREAD", "ChainBothChannels", &u.ChainBothChannels, 1),
        I("SOUND_THREAD", "DAC_Switches", &u.DAC_Switches, 6),
        I("SOUND_THREAD", "DAC_Channels", &u.DAC_Channels, 2),
        I("SOUND_THREAD", "IQInputSwapChannels", &u.IQInputSwapChannels, 1),
        I("SOUND_THREAD", "IQInputAdjustEnable", &u.IQInputAdjustEnable, 1),
        D("SOUND_THREAD", "IQAdjustBalance", &u.IQAdjustBalance, -1.25),
        D("SOUND_THREAD", "IQAdjustPhase", &u.IQAdjustPhase, 0.5),
        I("SOUND_THREAD", "PrimaryTimeSource", &u.PrimaryTimeSource, CFG_TIME_SOURCE_SAMPLE_CLOCK),
        D("SOUND_THREAD", "ManualAnalysisStartTime", &u.ManualAnalysisStartTime, 1700000000.5),
        I("PTT_VOX", "VoxSource", &u.VoxSource, 259),
        I("PTT_VOX", "RelayLeadTime", &u.RelayLeadTime, 80),
        I("PTT_VOX", "FollowUpTime", &u.FollowUpTime, 700),
        I("PTT_VOX", "VoxTrigLevel", &u.VoxTrigLevel, 2048),
        I("PTT_VOX", "DigimodePreambleFlags", &u.DigimodePreambleFlags, 3),
        I("DCF77", "Active", &u.DCF77Active, 1),
        D("DCF77", "F_center", &u.DCF77F_center, 700.0),
        I("SPECTRUM_BUFFER", "MaxSpectrumBufferFftBins", &u.MaxSpectrumBufferFftBins, 8192),
        I("SPECTRUM_BUFFER", "PeriodicUpdateOvw", &u.PeriodicUpdateOvw, 1),
    };
}

// ---- running Python ----

constexpr const char* kReader = R"(import configparser, sys
p = configparser.RawConfigParser(strict=False, interpolation=None)
p.optionxform = str
with open(sys.argv[1], encoding='utf-8') as f:
    p.read_file(f)
with open(sys.argv[2], 'w', encoding='utf-8', newline='') as out:
    for s in p.sections():
        out.write(s + '\x1d')
        for k, v in p.items(s):
            out.write(k + '\x1f' + v + '\x1e')
        out.write('\x1c')
)";

// Runs python3 with the arguments (no shell); the exit status, -1 when it could not run,
// -2 when there is no python3.
int RunPython(const std::vector<std::string>& arguments)
{
    // This holds bare pointers into program and copies, so both strings have to live, unchanged,
    // until the spawn call has returned.
    std::vector<char*> argv;
    std::string program = "python3";
    argv.push_back(program.data());
    // The spawn call takes pointers to non-const characters, which the const arguments cannot
    // give. The vector is filled completely before any pointer is taken, so no later growth can
    // move the strings.
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies) argv.push_back(a.data());
    // The argument list has no count; the null pointer marks its end.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The program is looked up in PATH, and an error comes back as the return value, not in errno.
    // Without file actions the child keeps the test's output streams, so a Python traceback shows
    // up in the test log.
    const int rc = posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ);
    if (rc == ENOENT) return -2;
    if (rc != 0) return -1;
    int status = 0;
    // A child ended by a signal has no exit status and counts as -1, like a failed wait. Waiting
    // also ensures that the output file is complete before the caller reads it.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    // A shell-less spawn reports a missing interpreter as exit status 127 on some systems.
    return WEXITSTATUS(status) == 127 ? -2 : WEXITSTATUS(status);
}

using Sections = std::vector<std::pair<std::string, std::map<std::string, std::string>>>;

// Splits the reader's output: sections end with \x1c, the name with \x1d, items with \x1e, the
// key with \x1f.
Sections ParseReaderOutput(const std::string& text)
{
    // A vector keeps the sections in the order of the file, which the test compares; the map
    // inside sorts the keys, so their order is lost here. For example
    // "DCF77\x1dActive\x1f1\x1e\x1c" becomes the section DCF77 with Active = "1".
    Sections sections;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\x1c', pos);
        // When the end mark is absent, end - pos is a huge count, which substr cuts to the rest of
        // the text; the next line then ends the loop.
        const std::string block = text.substr(pos, end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        const size_t nameEnd = block.find('\x1d');
        // The reference stays valid for the whole pass, because the next section is appended only
        // after the items of this one are stored.
        auto& section =
            sections.emplace_back(block.substr(0, nameEnd), std::map<std::string, std::string>{});
        // A section without keys has nothing after its name mark, so the item loop does not run
        // and the section stays in the result with an empty map.
        size_t item = nameEnd + 1;
        while (item < block.size()) {
            const size_t itemEnd = block.find('\x1e', item);
            const std::string pair = block.substr(item, itemEnd - item);
            const size_t keyEnd = pair.find('\x1f');
            // Only the first \x1f splits the pair. The '=' and ':' inside values such as "a=b: c #
            // not a comment; %(x)s" have no meaning at this stage and arrive intact.
            section.second[pair.substr(0, keyEnd)] = pair.substr(keyEnd + 1);
            item = itemEnd + 1;
        }
    }
    return sections;
}

// The settings under test are globals of the program, so the fixture puts them into a known state
// before the test and resets them afterwards; otherwise the stored values would reach tests that
// run later in the same process.
class ProfileForOtherReaders : public testing::Test {
  protected:
    void SetUp() override
    {
        // The clear has to come before the setters, which work on the same settings. The defaults
        // also cover keys that have no entry in the table but may still be written to the profile.
        CFG_ClearUserConfig();
        CFG_SetGeneralDefaults();
        CFG_SetAudioIoDefaults();
        CFG_SetReceiverDefaults();
        CFG_SetRecorderDefaults();
        CFG_SetSoundThreadDefaults();
        CFG_SetPttVoxDefaults();
        CFG_SetSpectrumBufferDefaults();
        // This switch is not part of UConfig, so its value is kept here and put back in TearDown.
        savedDebugString_ = UseOutputDebugString.load();
    }
    void TearDown() override
    {
        UseOutputDebugString = savedDebugString_;
        CFG_ClearUserConfig();
        CFG_SetAudioIoDefaults();  // the converter calibration of the unit conversions
    }

    // Holds the profile, the Python script and its output. GoogleTest makes a new fixture object
    // for each test, so each one gets its own directory object.
    TempDir dir_;
    int32_t savedDebugString_ = 0;
};

TEST_F(ProfileForOtherReaders, PythonConfigparserReadsTheSameValues)
{
    // Taken once: the entries refer to the live fields and carry the wanted values separately, so
    // they can be compared again after the fields have been cleared.
    const std::vector<Entry> entries = ProfileEntries();
    for (const Entry& e : entries) Store(e);
    // Set apart from the table because it is read through load() and is not a plain int32_t that
    // an entry could point to. It gets its own checks after the Python pass and after loading.
    UseOutputDebugString = 1;

    const std::string profile = dir_.file("profile.usr");
    // Everything below reads this file, so a failed save ends the test here. Loading uses the same
    // section flags, so that what was written is also asked for again.
    ASSERT_EQ(1, CFG_SaveConfig(profile.c_str(), CFG_USER_SECTIONS | CFG_WINDOW_LAYOUT));

    const std::string script = dir_.file("reader.py");
    const std::string output = dir_.file("reader.out");
    // The script is a raw string, so its \x1d and similar escapes reach Python unchanged and are
    // resolved there. Its settings matter: optionxform = str keeps the case of keys, which
    // configparser would otherwise lower, interpolation=None leaves '%' alone, and strict=False
    // accepts repeated sections and keys.
    test_support::WriteFile(script, kReader);
    const int rc = RunPython({script, profile, output});
    // This check has to stand before the one for 0, or a machine without Python would report a
    // failure. The skip leaves the test at once, so the loading check further down does not run
    // there either.
    if (rc == -2) GTEST_SKIP() << "python3 is not installed";
    // An uncaught Python exception, such as a parsing error or text that is not UTF-8, ends the
    // script with a status other than 0 and stops the test here.
    ASSERT_EQ(rc, 0) << "configparser could not read the profile";
    const Sections python = ParseReaderOutput(test_support::ReadFile(output));

    // configparser sees exactly the sections and keys that this program reads, in order,
    // with the same texts.
    CIniFile ini;
    // The program's own INI reader gives the second view of the same file.
    ASSERT_TRUE(ini.LoadFromFile(profile));
    std::vector<std::string> pythonSections;
    for (const auto& [name, keys] : python) pythonSections.push_back(name);
    // Comparing the vectors checks names, number and order together. It stops the test on a
    // difference, since the loop below looks up each section by a name that both readers must
    // know.
    ASSERT_EQ(pythonSections, ini.ReadSections());
    for (const auto& [name, keys] : python) {
        const std::vector<std::string> ours = ini.ReadSectionKeys(name);
        // Equal counts, together with the lookup of each of our keys below, show that neither
        // reader sees a key that the other misses. The order of keys is not compared.
        EXPECT_EQ(keys.size(), ours.size()) << "[" << name << "]";
        for (const std::string& key : ours) {
            const auto found = keys.find(key);
            // Has to stop the test, because the next line dereferences the iterator.
            ASSERT_NE(found, keys.end()) << "[" << name << "] " << key;
            // This covers every key in the profile, also those without an entry in the table, for
            // which only the agreement of the two readers is checked.
            EXPECT_EQ(found->second, ini.ReadString(name, key, "")) << "[" << name << "] " << key;
        }
    }

    // And the texts are the values that were set.
    std::map<std::string, const std::map<std::string, std::string>*> bySection;
    // The map points into python, which is const and lives to the end of the test, so the key maps
    // are not copied.
    for (const auto& [name, keys] : python) bySection[name] = &keys;
    // A missing section or key gives a marker text that no entry expects. The check then fails
    // with a readable message, and the loop goes on to the remaining entries instead of stopping
    // at the first gap.
    const auto valueOf = [&](const char* section, const char* key) -> std::string {
        const auto s = bySection.find(section);
        if (s == bySection.end()) return "<no section>";
        const auto k = s->second->find(key);
        return k == s->second->end() ? "<no key>" : k->second;
    };
    for (const Entry& e : entries) {
        // Agreement of the two readers alone would not show a value that was written wrongly. This
        // compares the text in the file with one formatted independently from the table.
        EXPECT_EQ(valueOf(e.section, e.key), ExpectedText(e)) << "[" << e.section << "] " << e.key;
    }
    EXPECT_EQ(valueOf("GENERAL", "UseOutputDebugString"), "1");

    // Loading the profile back gives the same values.
    CFG_ClearUserConfig();
    // These three get values other than the saved ones (1, 2.5 and 50), so they can only pass
    // below if loading really sets them. They stand outside UConfig, so the test does not count on
    // the clear to change them.
    UseOutputDebugString = 0;
    AdcFullScaleInputVoltage = 1.0;
    AdcInputImpedance = 600.0;
    CFG_LoadConfig(profile.c_str(), CFG_USER_SECTIONS | CFG_WINDOW_LAYOUT);
    // The same pointers now read what loading has stored, which closes the circle from the
    // settings to the file and back.
    for (const Entry& e : entries) {
        if (auto* i = std::get_if<int32_t*>(&e.field)) {
            EXPECT_EQ(**i, static_cast<int32_t>(e.number)) << "[" << e.section << "] " << e.key;
        } else if (auto* d = std::get_if<double*>(&e.field)) {
            // Doubles are compared as text at the precision of the file, because rounding to 12 or
            // 16 digits need not give back the identical double; that takes 17. The form has to
            // choose the digits, as both kinds share one pointer type.
            EXPECT_EQ(FormatDouble(**d, e.form == Form::Double16 ? 16 : 12), ExpectedText(e))
                << "[" << e.section << "] " << e.key;
        } else {
            // Compares the full text, so quotes, '%', ';', '#' and the UTF-8 bytes of
            // "Fledermäuse" have to survive the program's own reader as well as Python's.
            EXPECT_STREQ(std::get<TextRef>(e.field).text, e.text)
                << "[" << e.section << "] " << e.key;
        }
    }
    EXPECT_EQ(UseOutputDebugString.load(), 1);
}

}  // namespace

}  // namespace profile_configparser_test
