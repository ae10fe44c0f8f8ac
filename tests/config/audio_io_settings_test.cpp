// The user's audio input and output settings: harness tables for [SOUNDCARD] (user part),
// [AUDIO_VIA_IP], [AUDIO_FILE_IO] and [WEB_STREAMS], and the rules beyond one key per field
// (converter calibration limits, texts that an empty value keeps, Windows file names, the
// URL history switch, the key order).
#include "config/audio_io_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/section_harness.h"
#include "config/section_io.h"
#include "config/user_config.h"
#include "platform/ini_file.h"
#include "support/test_support.h"
#include "util/units.h"

namespace audio_io_settings_test {

using section_harness::Constant;
using section_harness::Current;
using section_harness::Double12;
using section_harness::Integer;
using section_harness::SectionTable;
using section_harness::String;
using section_harness::Text;
using section_harness::Use;
using test_support::TempDir;

namespace {

// Limits the loads and saves of this file's fixture to the user's sections, and marks the table
// rows as belonging to them.
constexpr uint8_t kUser = CFG_USER_SECTIONS;

// Rows with Current() keep the held value when their key is missing, as for SampleRate. Rows with
// Constant() fall back to a fixed one, so a file without BitsPerSample gives 16 whatever was set
// before. Text() wraps the character buffers, while numbers are passed by address.
const SectionTable kSoundcard{{
    {"SOUNDCARD", "SampleRate", &UConfig.SampleRate, Integer(), Current(), kUser},
    {"SOUNDCARD", "UseDifferentOutputSR", &UConfig.UseDifferentOutputSR, Integer(), Current(),
     kUser},
    {"SOUNDCARD", "ResampleToNominalOutputSR", &UConfig.ResampleToNominalOutputSR, Integer(),
     Current(), kUser},
    {"SOUNDCARD", "TEST_JitterFreeTimestamps", &UConfig.TEST_JitterFreeTimestamps, Integer(),
     Constant(0), kUser},
    {"SOUNDCARD", "NominalOutputSampleRate", &UConfig.NominalOutputSampleRate, Integer(),
     Current(), kUser},
    {"SOUNDCARD", "BitsPerSample", &UConfig.BitsPerSample, Integer(), Constant(16), kUser},
    {"SOUNDCARD", "SampleRateDivisor", &UConfig.SampleRateDivisor, Integer(), Current(), kUser},
    {"SOUNDCARD", "InputPreprocFlags", &UConfig.InputPreprocFlags, Integer(), Current(), kUser},
    {"SOUNDCARD", "InputPreprocNCOFreq", &UConfig.InputPreprocNCOFreq, Double12(),
     Constant(0.0), kUser},
    {"SOUNDCARD", "ResampleQuality1", &UConfig.ResampleQuality1, Integer(), Current(), kUser},
    {"SOUNDCARD", "ExternalAudioOptions", &UConfig.ExternalAudioOptions, Integer(), Constant(0),
     kUser},
    {"SOUNDCARD", "AudioInputStreamID", Text(UConfig.AudioInputStreamID), String(255),
     Constant(""), kUser},
    {"SOUNDCARD", "AudioOutputStreamID", Text(UConfig.AudioOutputStreamID), String(255),
     Constant(""), kUser},
}};
SECTION_HARNESS_TABLE(UserSoundcard, kSoundcard);

// A missing key changes nothing in this section, so the default ports and addresses survive a file
// that lacks them.
const SectionTable kAudioViaIp{{
    {"AUDIO_VIA_IP", "Options", &UConfig.AudioViaIPOptions, Integer(), Current(), kUser},
    {"AUDIO_VIA_IP", "RcvFromPort", &UConfig.RcvFromPort, Integer(), Current(), kUser},
    {"AUDIO_VIA_IP", "SendToPort", &UConfig.SendToPort, Integer(), Current(), kUser},
    {"AUDIO_VIA_IP", "RcvFromIp", Text(UConfig.RcvFromIp), String(20), Current(), kUser},
    {"AUDIO_VIA_IP", "SendToIp", Text(UConfig.SendToIp), String(20), Current(), kUser},
}};
SECTION_HARNESS_TABLE(AudioViaIp, kAudioViaIp);

// The converter calibration is never 0 or below, so the value held during a load is positive.
const SectionTable kAudioFileIo{{
    {"AUDIO_FILE_IO", "ConsADCactive", &UConfig.ConsADCactive, Integer(), Current(), kUser},
    {"AUDIO_FILE_IO", "ConsADCfile", Text(UConfig.ConsADCfile), String(255), Current(), kUser},
    {"AUDIO_FILE_IO", "CmdToStartADCfile", Text(UConfig.CmdToStartADCfile), String(255),
     Current(), kUser},
    {"AUDIO_FILE_IO", "CmdToStopADCfile", Text(UConfig.CmdToStopADCfile), String(255), Current(),
     kUser},
    {"AUDIO_FILE_IO", "ProdDACactive", &UConfig.ProdDACactive, Integer(), Current(), kUser},
    {"AUDIO_FILE_IO", "MaxServerFileSizeKb", &UConfig.MaxServerFileSizeKb, Integer(),
     Constant(64), kUser},
    {"AUDIO_FILE_IO", "ProdDACfile", Text(UConfig.ProdDACfile), String(255), Current(), kUser},
    {"AUDIO_FILE_IO", "CmdToStartDACfile", Text(UConfig.CmdToStartDACfile), String(255),
     Current(), kUser},
    {"AUDIO_FILE_IO", "CmdToStopDACfile", Text(UConfig.CmdToStopDACfile), String(255), Current(),
     kUser},
    {"AUDIO_FILE_IO", "RcvAudioViaCopydata", &UConfig.RcvAudioViaCopydata, Integer(),
     Constant(0), kUser},
    {"AUDIO_FILE_IO", "SendAudioViaCopydata", &UConfig.SendAudioViaCopydata, Integer(),
     Constant(0), kUser},
    {"AUDIO_FILE_IO", "SendCopydataTo", Text(UConfig.SendCopydataTo), String(255), Constant(""),
     kUser},
    {"AUDIO_FILE_IO", "AdcFullScaleInputVoltage", &AdcFullScaleInputVoltage, Double12(),
     Current(), kUser, {}, Use(77.5)},
    {"AUDIO_FILE_IO", "AdcInputImpedance", &AdcInputImpedance, Double12(), Current(), kUser, {},
     Use(77.5)},
}};
// The last two rows point at globals outside UConfig. Use(77.5) supplies their held value: being
// positive it has to survive a missing key, whereas a held 0 would be replaced by 1.0 volt or 600
// ohms and break the Current() expectation.
SECTION_HARNESS_TABLE(AudioFileIo, kAudioFileIo);

// The URLHistory keys of this section have a table of their own below, because they depend on the
// SaveURLHistory switch.
const SectionTable kWebStreams{{
    {"WEB_STREAMS", "AnalysedStream", Text(UConfig.AnalysedStream), String(255), Constant(""),
     kUser},
    {"WEB_STREAMS", "StreamFormat", &UConfig.StreamFormat, Integer(), Constant(0), kUser},
    {"WEB_STREAMS", "SaveURLHistory", &UConfig.SaveURLHistory, Integer(), Constant(1), kUser},
    {"WEB_STREAMS", "Options", &UConfig.StreamOptions, Integer(), Constant(0), kUser},
    {"WEB_STREAMS", "OutputStreamConfig", Text(UConfig.OutputStreamConfig), String(255),
     Constant(""), kUser},
    {"WEB_STREAMS", "OutputStreamReconnTime", &UConfig.OutputStreamReconnTime, Integer(),
     Constant(30), kUser},
    {"WEB_STREAMS", "InputAudioLog", Text(UConfig.InputAudioLog), String(255), Current(), kUser},
    {"WEB_STREAMS", "OutputAudioLog", Text(UConfig.OutputAudioLog), String(255), Current(),
     kUser},
    {"WEB_STREAMS", "AudioStreamServerPort", &UConfig.AudioStreamServerPort, Integer(),
     Constant(0), kUser},
    {"WEB_STREAMS", "AudioStreamServerProtocol", &UConfig.AudioStreamServerProtocol, Integer(),
     Constant(0), kUser},
    {"WEB_STREAMS", "AudioStreamServerFormatAndCompression",
     &UConfig.AudioStreamServerFormatAndCompression, Integer(), Constant(0), kUser},
    {"WEB_STREAMS", "DataTypeFlags", &UConfig.DataTypeFlags, Integer(), Constant(0), kUser},
    {"WEB_STREAMS", "SizeOfDataType", &UConfig.SizeOfDataType, Integer(), Constant(2), kUser},
}};
SECTION_HARNESS_TABLE(WebStreams, kWebStreams);

// Reset function for the history table.
void KeepUrlHistory()
{
    // With the switch at 0 the history is neither written nor read, and the rows would have
    // nothing to compare.
    UConfig.SaveURLHistory = 1;
}

SectionTable UrlHistoryTable()
{
    // String literals live as long as the program, so the rows can keep these pointers. The loop
    // below indexes the array up to CFG_URL_HISTORY_LENGTH, so a longer history needs more names
    // here.
    static const char* const keys[] = {"URLHistory0", "URLHistory1", "URLHistory2",
                                       "URLHistory3", "URLHistory4", "URLHistory5",
                                       "URLHistory6", "URLHistory7", "URLHistory8",
                                       "URLHistory9"};
    SectionTable t;
    t.reset = KeepUrlHistory;
    for (int i = 0; i < CFG_URL_HISTORY_LENGTH; ++i) {
        // A missing entry reads as empty and does not keep the old URL, hence Constant("").
        t.rows.push_back({"WEB_STREAMS", keys[i], Text(UConfig.URLHistory[i]), String(255),
                          Constant(""), kUser});
    }
    return t;
}
const SectionTable kUrlHistory = UrlHistoryTable();
SECTION_HARNESS_TABLE(UrlHistory, kUrlHistory);

// ---- rules beyond one key per field ----

class AudioIoSettings : public testing::Test {
  protected:
    void SetUp() override
    {
        // Clearing comes first because the defaults are then written into the same UConfig.
        CFG_ClearUserConfig();
        CFG_SetAudioIoDefaults();
    }
    void TearDown() override
    {
        // The calibration values are globals that this fixture's tests change, so clearing UConfig
        // alone would not be enough; the call below puts them back.
        CFG_ClearUserConfig();
        CFG_SetAudioIoDefaults();  // also the converter calibration of the unit conversions
    }

    // Writes the text as the settings file and loads it over the current values. Nothing is reset
    // in between, so a test can choose what the loader finds in memory.
    void Load(const std::string& text)
    {
        test_support::WriteFile(path_, text);
        CFG_LoadConfig(path_.c_str(), kUser);
    }
    // Saves and reads the file back through CIniFile, which lets tests look at the stored keys and
    // text without going through the settings loader.
    void Save(CIniFile* ini)
    {
        ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), kUser));
        ASSERT_TRUE(ini->LoadFromFile(path_));
    }

    // Has to come before path_, which is initialised from it.
    TempDir dir_;
    std::string path_ = dir_.file("SETTINGS.INI");
};

TEST_F(AudioIoSettings, DefaultsOfTheAudioSettings)
{
    // These are the values before any file is loaded. They can differ from what a missing key
    // gives during a load, so the tables above and this test must not be brought into line with
    // each other without checking the loader.
    const T_UConfig& u = UConfig;
    EXPECT_EQ(u.SampleRate, 11025);
    EXPECT_EQ(u.NominalOutputSampleRate, 11025);
    EXPECT_EQ(u.UseDifferentOutputSR, 0);
    EXPECT_EQ(u.BitsPerSample, 16);
    EXPECT_EQ(u.SampleRateDivisor, 1);
    EXPECT_EQ(u.ResampleQuality1, CFG_RESAMPLE_QUALITY_MEDIUM);
    EXPECT_EQ(u.RcvFromPort, 1024);
    EXPECT_EQ(u.SendToPort, 1024);
    EXPECT_STREQ(u.RcvFromIp, "192.168.0.200");
    EXPECT_STREQ(u.SendToIp, "192.168.0.200");
    EXPECT_STREQ(u.ConsADCfile, "audio.dat");
    EXPECT_STREQ(u.CmdToStartADCfile, "Eskarin.exe /sr=11025 /ch=1 /chunk=512 /minsize=512");
    EXPECT_STREQ(u.CmdToStopADCfile, "Eskarin.exe /quit");
    EXPECT_STREQ(u.ProdDACfile, "");
    // 0 here, but a load of a file without MaxServerFileSizeKb gives 64.
    EXPECT_EQ(u.MaxServerFileSizeKb, 0);
    // 1.0 and 600.0 are also what the loader falls back to when a calibration value is 0 or below.
    EXPECT_EQ(AdcFullScaleInputVoltage, 1.0);
    EXPECT_EQ(AdcInputImpedance, 600.0);
    EXPECT_EQ(u.SaveURLHistory, 1);
    EXPECT_STREQ(u.URLHistory[0], "");
    // This default does not outlast a load without the key, which leaves the text empty. The two
    // log file names below do outlast it.
    EXPECT_STREQ(u.OutputStreamConfig, "configurations/output_stream_config.txt");
    EXPECT_EQ(u.OutputStreamReconnTime, 30);
    EXPECT_STREQ(u.InputAudioLog, "logfiles/stream_log_in.ogg");
    EXPECT_STREQ(u.OutputAudioLog, "logfiles/stream_log_out.ogg");
    // 0 here, while a missing SizeOfDataType key reads as 2.
    EXPECT_EQ(u.SizeOfDataType, 0);
}

TEST_F(AudioIoSettings, ConverterCalibrationIsNeverZeroOrBelow)
{
    // One load: the lines of [AUDIO_FILE_IO], the two values held before it and the two expected
    // after it.
    struct Case {
        const char* keys;
        double voltageBefore, impedanceBefore;
        double voltage, impedance;
    };
    // A number of 0 or below gives the fixed fallback, not the held value: -50 turns a held 50.0
    // into 600.0. Text that is no number, such as "abc", keeps the held 50.0. In the last case
    // 1e999 is too large for a double and is not taken, which leaves the held 0.0, and that in
    // turn becomes 1.0.
    const Case cases[] = {
        {"AdcFullScaleInputVoltage=0\nAdcInputImpedance=0\n", 2.5, 50.0, 1.0, 600.0},
        {"AdcFullScaleInputVoltage=-3\nAdcInputImpedance=-50\n", 2.5, 50.0, 1.0, 600.0},
        {"AdcFullScaleInputVoltage=\nAdcInputImpedance=abc\n", 2.5, 50.0, 2.5, 50.0},
        {"AdcFullScaleInputVoltage=0.775\nAdcInputImpedance=75\n", 2.5, 50.0, 0.775, 75.0},
        // Even a value held before the load may not stay at 0 or below.
        {"", 0.0, -1.0, 1.0, 600.0},
        {"AdcFullScaleInputVoltage=1e999\n", 0.0, 50.0, 1.0, 50.0},
    };
    for (const Case& c : cases) {
        // Set anew for each case, since a load may keep them and the previous case would otherwise
        // show through.
        AdcFullScaleInputVoltage = c.voltageBefore;
        AdcInputImpedance = c.impedanceBefore;
        Load(std::string("[AUDIO_FILE_IO]\n") + c.keys);
        // Exact comparison works here: 0.775 in the file and 0.775 in the source are to give the
        // same double, and the other values have exact binary forms.
        EXPECT_EQ(AdcFullScaleInputVoltage, c.voltage) << c.keys;
        EXPECT_EQ(AdcInputImpedance, c.impedance) << c.keys;
    }
}

// The file servers' names and command lines survive an empty value; the driver parameter
// texts do not.
TEST_F(AudioIoSettings, EmptyValuesKeepServerTextsButClearDriverParameters)
{
    T_UConfig& u = UConfig;
    // Some of these texts would otherwise be empty, as ProdDACfile is by default, and an empty
    // text could not show whether it was kept or cleared.
    cfg_io::CopyText(u.ProdDACfile, sizeof u.ProdDACfile, "out.dat");
    cfg_io::CopyText(u.CmdToStartDACfile, sizeof u.CmdToStartDACfile, "reader --start");
    cfg_io::CopyText(u.CmdToStopDACfile, sizeof u.CmdToStopDACfile, "reader --stop");
    cfg_io::CopyText(u.AudioInputStreamID, sizeof u.AudioInputStreamID, "stream=1");
    cfg_io::CopyText(u.AudioOutputStreamID, sizeof u.AudioOutputStreamID, "stream=2");
    // Stored in [AUDIO_FILE_IO] next to the server texts, yet an empty value clears it. The rule
    // goes by key, not by section.
    cfg_io::CopyText(u.SendCopydataTo, sizeof u.SendCopydataTo, "WinampReceiver");
    Load(
        "[SOUNDCARD]\nAudioInputStreamID=\nAudioOutputStreamID=\n"
        "[AUDIO_FILE_IO]\nConsADCfile=\nCmdToStartADCfile=\nCmdToStopADCfile=\nProdDACfile=\n"
        "CmdToStartDACfile=\nCmdToStopDACfile=\nSendCopydataTo=\n");
    // The first three texts were not set above; they are the defaults from SetUp and must still be
    // there.
    EXPECT_STREQ(u.ConsADCfile, "audio.dat");
    EXPECT_STREQ(u.CmdToStartADCfile, "Eskarin.exe /sr=11025 /ch=1 /chunk=512 /minsize=512");
    EXPECT_STREQ(u.CmdToStopADCfile, "Eskarin.exe /quit");
    EXPECT_STREQ(u.ProdDACfile, "out.dat");
    EXPECT_STREQ(u.CmdToStartDACfile, "reader --start");
    EXPECT_STREQ(u.CmdToStopDACfile, "reader --stop");
    EXPECT_STREQ(u.AudioInputStreamID, "");
    EXPECT_STREQ(u.AudioOutputStreamID, "");
    EXPECT_STREQ(u.SendCopydataTo, "");
}

// File names from Windows read with '/'; command lines, URLs and driver texts stay as they are.
TEST_F(AudioIoSettings, WindowsFileNamesReadWithSlashes)
{
    Load(
        "[SOUNDCARD]\nAudioInputStreamID=a\\b\n"
        "[AUDIO_FILE_IO]\nConsADCfile=\\\\server\\share\\audio.dat\nProdDACfile=..\\out.dat\n"
        "CmdToStartADCfile=tools\\Eskarin.exe /sr=48000\n"
        "[WEB_STREAMS]\nAnalysedStream=http://host/a\\b\n"
        "OutputStreamConfig=configurations\\my_stream.txt\n"
        "InputAudioLog=logfiles\\in_<YYYY-MM-DD>.ogg\nOutputAudioLog=C:\\logs\\out.ogg\n");
    const T_UConfig& u = UConfig;
    // In the file the name begins with two backslashes, each doubled in the C++ literal. They are
    // replaced one for one, so a network name keeps its double slash at the front.
    EXPECT_STREQ(u.ConsADCfile, "//server/share/audio.dat");
    EXPECT_STREQ(u.ProdDACfile, "../out.dat");
    EXPECT_STREQ(u.OutputStreamConfig, "configurations/my_stream.txt");
    // The date pattern in angle brackets passes through unchanged; only the backslash before it is
    // replaced.
    EXPECT_STREQ(u.InputAudioLog, "logfiles/in_<YYYY-MM-DD>.ogg");
    EXPECT_STREQ(u.OutputAudioLog, "C:/logs/out.ogg");
    // A command line can hold options that begin with '/', such as /sr=48000, so its backslashes
    // are left alone to keep paths and options apart.
    EXPECT_STREQ(u.CmdToStartADCfile, "tools\\Eskarin.exe /sr=48000");
    EXPECT_STREQ(u.AnalysedStream, "http://host/a\\b");
    EXPECT_STREQ(u.AudioInputStreamID, "a\\b");
}

TEST_F(AudioIoSettings, UrlHistoryFollowsItsSwitch)
{
    T_UConfig& u = UConfig;
    // Two entries go into memory first, so that the load below has something to replace and
    // something to clear.
    CFG_AddToURLHistory("http://a.example/1");
    CFG_AddToURLHistory("http://a.example/2");

    // Without the switch in the file the history is read (and a missing entry clears it).
    Load("[WEB_STREAMS]\nURLHistory0=http://b.example/0\nURLHistory9=http://b.example/9\n");
    // A missing switch counts as 1, so the history keys of the file are read.
    EXPECT_EQ(u.SaveURLHistory, 1);
    EXPECT_STREQ(u.URLHistory[0], "http://b.example/0");
    // The added URLs had filled the first two entries. The file names entries 0 and 9 only, so
    // entry 1 becomes empty.
    EXPECT_STREQ(u.URLHistory[1], "");
    EXPECT_STREQ(u.URLHistory[9], "http://b.example/9");

    // Switched off: the history in memory stays, and none of it is written.
    Load("[WEB_STREAMS]\nSaveURLHistory=0\nURLHistory0=http://c.example/0\n");
    EXPECT_EQ(u.SaveURLHistory, 0);
    // The file offers a different URL for entry 0, but with the switch at 0 that key is ignored.
    EXPECT_STREQ(u.URLHistory[0], "http://b.example/0");
    // The file just loaded contains a URLHistory0 line. Removing it makes sure that a history key
    // found after the save was written by the save.
    std::remove(path_.c_str());
    CIniFile ini;
    Save(&ini);
    // Looks for the common prefix and so covers the whole history without naming its entries;
    // SaveURLHistory does not start with it and may stay.
    for (const std::string& key : ini.ReadSectionKeys("WEB_STREAMS")) {
        EXPECT_EQ(key.rfind("URLHistory", 0), std::string::npos) << key;
    }

    // Switching back on writes the entries that stayed in memory, which shows that the save with
    // the switch off did not clear them.
    u.SaveURLHistory = 1;
    Save(&ini);
    // The "?" default tells a missing key from an empty one, as ReadString would return it only if
    // the key were absent.
    EXPECT_EQ(ini.ReadString("WEB_STREAMS", "URLHistory0", "?"), "http://b.example/0");
    EXPECT_EQ(ini.ReadString("WEB_STREAMS", "URLHistory9", "?"), "http://b.example/9");
}

// Keys are written in a fixed order (the loader reads two of them the other way round).
TEST_F(AudioIoSettings, KeysAreWrittenInTheirOrder)
{
    // The fixture's defaults are saved as they are. SaveURLHistory is 1 among them, so the history
    // keys are part of the expected order.
    CIniFile ini;
    Save(&ini);
    using Keys = std::vector<std::string>;
    EXPECT_EQ(ini.ReadSectionKeys("SOUNDCARD"),
              (Keys{"SampleRate", "UseDifferentOutputSR", "ResampleToNominalOutputSR",
                    "TEST_JitterFreeTimestamps", "NominalOutputSampleRate", "BitsPerSample",
                    "SampleRateDivisor", "InputPreprocFlags", "InputPreprocNCOFreq",
                    "ResampleQuality1", "ExternalAudioOptions", "AudioInputStreamID",
                    "AudioOutputStreamID"}));
    EXPECT_EQ(ini.ReadSectionKeys("AUDIO_VIA_IP"),
              (Keys{"Options", "RcvFromPort", "SendToPort", "RcvFromIp", "SendToIp"}));
    EXPECT_EQ(ini.ReadSectionKeys("AUDIO_FILE_IO"),
              (Keys{"ConsADCactive", "ConsADCfile", "CmdToStartADCfile", "CmdToStopADCfile",
                    "ProdDACactive", "MaxServerFileSizeKb", "ProdDACfile", "CmdToStartDACfile",
                    "CmdToStopDACfile", "RcvAudioViaCopydata", "SendAudioViaCopydata",
                    "SendCopydataTo", "AdcFullScaleInputVoltage", "AdcInputImpedance"}));
    // The expected list is built in three parts because the history keys stand in the middle,
    // between SaveURLHistory and Options, and their number follows CFG_URL_HISTORY_LENGTH.
    Keys web{"AnalysedStream", "StreamFormat", "SaveURLHistory"};
    for (int i = 0; i < CFG_URL_HISTORY_LENGTH; ++i) {
        web.push_back("URLHistory" + std::to_string(i));
    }
    web.insert(web.end(), {"Options", "OutputStreamConfig", "OutputStreamReconnTime",
                           "InputAudioLog", "OutputAudioLog", "AudioStreamServerPort",
                           "AudioStreamServerProtocol", "AudioStreamServerFormatAndCompression",
                           "DataTypeFlags", "SizeOfDataType"});
    EXPECT_EQ(ini.ReadSectionKeys("WEB_STREAMS"), web);
    // The user sections follow [ABOUT] and [GENERAL] in this order.
    const Keys sections = ini.ReadSections();
    // Has to be an ASSERT: with fewer than six sections the test must stop here, because begin() +
    // 6 below would run past the end.
    ASSERT_GE(sections.size(), 6u);
    // Compares the first six names and leaves open which sections follow, so adding one after
    // [WEB_STREAMS] does not disturb this test.
    EXPECT_EQ(Keys(sections.begin(), sections.begin() + 6),
              (Keys{"ABOUT", "GENERAL", "SOUNDCARD", "AUDIO_VIA_IP", "AUDIO_FILE_IO",
                    "WEB_STREAMS"}));
}

}  // namespace

}  // namespace audio_io_settings_test
