// File analysis, recorder and spectrum player settings: harness tables for [WAVE_ANALYSIS],
// [WAVE_SAVE] and [SpectrumPlayer], and the rules beyond one key per field (the raw-file rate
// taken from the input rate of the same load, the recorder's file name, the key order).
#include "config/recorder_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/section_harness.h"
#include "config/user_config.h"
#include "platform/ini_file.h"
#include "support/test_support.h"

namespace recorder_settings_test {

using section_harness::Constant;
using section_harness::Current;
using section_harness::Double12;
using section_harness::Integer;
using section_harness::SectionTable;
using section_harness::String;
using section_harness::Text;
using test_support::TempDir;

namespace {

// Used both as the last column of the rows and as the argument of the loads and saves below, which
// keeps the tests on the user sections.
constexpr uint8_t kUser = CFG_USER_SECTIONS;

// The nominal input rate while the raw-file rows run: the raw-file rate's read default.
constexpr int32_t kInputRate = 22050;

// Puts the input rate at the value the raw-file row expects as its fallback. The field belongs to
// another section, so no row of the table sets it.
void SetInputRate()
{
    UConfig.SampleRate = kInputRate;
}

// Built in a function because the reset hook has to be added after the rows. Some fallbacks differ
// from the program defaults tested below: a missing WaveAnalysisRawDataType reads as 2, though the
// default is 0.
SectionTable WaveAnalysisTable()
{
    // The rows may keep this pointer after the function returns, since a string literal lives as
    // long as the program.
    const char* s = "WAVE_ANALYSIS";
    T_UConfig& u = UConfig;
    SectionTable t{{
        {s, "PlayInLoops", &u.PlayInLoops, Integer(), Current(), kUser},
        {s, "StopAnalyzerOnEOF", &u.StopAnalyzerOnEOF, Integer(), Current(), kUser},
        {s, "PlayUpsampled", &u.PlayUpsampled, Integer(), Current(), kUser},
        {s, "WaveAnalysisSp", &u.WaveAnalysisSp, Integer(), Current(), kUser},
        {s, "WaveAnalysisScMode", &u.WaveAnalysisScMode, Integer(), Current(), kUser},
        {s, "WaveAnalysisOptions", &u.WaveAnalysisOptions, Integer(), Constant(0), kUser},
        {s, "WaveAnalysisNumThreads", &u.WaveAnalysisNumThreads, Integer(), Constant(1), kUser},
        {s, "WaveAnalysisRawDataType", &u.WaveAnalysisRawDataType, Integer(), Constant(2), kUser},
        {s, "WaveAnalysisRawTypeFlags", &u.WaveAnalysisRawTypeFlags, Integer(), Constant(0),
         kUser},
        {s, "WaveAnalysisRawNChannels", &u.WaveAnalysisRawNChannels, Integer(), Constant(0),
         kUser},
        {s, "WaveAnalysisRawFileSampleRate", &u.WaveAnalysisRawFileSampleRate, Double12(),
         Constant(kInputRate), kUser},
        {s, "WaveAnalysisFullScaleSampleValue", &u.WaveAnalysisFullScaleSampleValue, Double12(),
         Constant(1.0), kUser},
    }};
    // Without this hook the fallback of WaveAnalysisRawFileSampleRate would depend on whatever
    // input rate was left in UConfig, and the expected 22050 would hold only by chance.
    t.reset = SetInputRate;
    return t;
}
const SectionTable kWaveAnalysis = WaveAnalysisTable();
SECTION_HARNESS_TABLE(WaveAnalysis, kWaveAnalysis);

// The SampleRate key of this section belongs to WaveSaveSampleRate, not to UConfig.SampleRate,
// which is read from [SOUNDCARD]. TrigRecorderFile keeps its current name when the key is missing,
// unlike the compensation file names of the receivers, which become empty.
SectionTable WaveSaveTable()
{
    const char* s = "WAVE_SAVE";
    T_UConfig& u = UConfig;
    return SectionTable{{
        {s, "Downsampled", &u.Downsampled, Integer(), Current(), kUser},
        {s, "SampleRate", &u.WaveSaveSampleRate, Double12(), Current(), kUser},
        {s, "BitsPerSample", &u.WaveSaveBitsPerSample, Integer(), Constant(16), kUser},
        {s, "AsComplexPairs", &u.AsComplexPairs, Integer(), Current(), kUser},
        {s, "InvertQChannel", &u.InvertQChannel, Integer(), Current(), kUser},
        {s, "CenterFrequency", &u.CenterFrequency, Double12(), Current(), kUser},
        {s, "WaveFileFormat", &u.WaveFileFormat, Integer(), Current(), kUser},
        {s, "WaveSaveFileMode", &u.WaveSaveFileMode, Integer(), Current(), kUser},
        {s, "InfoInHeader", &u.InfoInHeader, Integer(), Current(), kUser},
        {s, "WriteAuxFile", &u.WriteAuxFile, Integer(), Current(), kUser},
        {s, "TimestampsMandatory", &u.TimestampsMandatory, Integer(), Current(), kUser},
        {s, "MaxFileSize", &u.MaxFileSize, Integer(), Current(), kUser},
        {s, "Flags", &u.RecorderFlags, Integer(), Constant(0), kUser},
        // Without a source the recorder takes the left output alone.
        {s, "Source", &u.RecorderSource, Integer(), Constant(3), kUser},
        {s, "FileIndex", &u.FileIndex, Integer(), Constant(0), kUser},
        {s, "TrigRecorderFile", Text(u.TrigRecorderFile), String(255), Current(), kUser},
        {s, "TrigRecorderFileMode", &u.TrigRecorderFileMode, Integer(), Constant(0), kUser},
        {s, "PreTrigSeconds", &u.PreTrigSeconds, Double12(), Current(), kUser},
        {s, "PostTrigSeconds", &u.PostTrigSeconds, Double12(), Current(), kUser},
    }};
}
const SectionTable kWaveSave = WaveSaveTable();
SECTION_HARNESS_TABLE(WaveSave, kWaveSave);

// Every row has a fixed fallback, so a file without this section puts these fields back to the
// listed values, whatever was set before. FinMax is the one that does not return to zero but to
// 3000.
const SectionTable kSpectrumPlayer{{
    {"SpectrumPlayer", "Options", &UConfig.PlayerOptions, Integer(), Constant(0), kUser},
    {"SpectrumPlayer", "LoopMode", &UConfig.LoopMode, Integer(), Constant(0), kUser},
    {"SpectrumPlayer", "Gain_dB", &UConfig.Gain_dB, Integer(), Constant(0), kUser},
    {"SpectrumPlayer", "FinMin", &UConfig.FinMin, Double12(), Constant(0.0), kUser},
    {"SpectrumPlayer", "FinMax", &UConfig.FinMax, Double12(), Constant(3000.0), kUser},
    {"SpectrumPlayer", "FoutMin", &UConfig.FoutMin, Double12(), Constant(0.0), kUser},
}};
SECTION_HARNESS_TABLE(SpectrumPlayer, kSpectrumPlayer);

// ---- rules beyond one key per field ----

class RecorderSettings : public testing::Test {
  protected:
    // Each test starts from the recorder defaults, since UConfig is global and outlives a single
    // test. The clearing has to come first, or it would remove the defaults again.
    void SetUp() override
    {
        CFG_ClearUserConfig();
        CFG_SetRecorderDefaults();
    }
    void TearDown() override { CFG_ClearUserConfig(); }

    // Runs a piece of settings text through the real loader. UConfig is not reset in between, so a
    // second call in the same test starts from the values the first one left behind.
    void Load(const std::string& text)
    {
        test_support::WriteFile(path_, text);
        CFG_LoadConfig(path_.c_str(), kUser);
    }

    // Has to be declared ahead of path_, whose initialiser already uses the directory.
    TempDir dir_;
    std::string path_ = dir_.file("SETTINGS.INI");
};

TEST_F(RecorderSettings, DefaultsOfTheRecorderSettings)
{
    const T_UConfig& u = UConfig;
    EXPECT_EQ(u.PlayInLoops, 0);
    EXPECT_EQ(u.StopAnalyzerOnEOF, 1);
    EXPECT_EQ(u.PlayUpsampled, 1);
    EXPECT_EQ(u.WaveAnalysisSp, CFG_FILE_ANALYSIS_SPEED_MEDIUM);
    EXPECT_EQ(u.WaveAnalysisNumThreads, 1);
    EXPECT_EQ(u.WaveAnalysisRawDataType, 0);
    // Zero is the value before any load. Once a file without this key is loaded, the field takes
    // the input rate instead, as the test after this one shows.
    EXPECT_EQ(u.WaveAnalysisRawFileSampleRate, 0.0);
    EXPECT_EQ(u.WaveAnalysisFullScaleSampleValue, 1.0);
    EXPECT_EQ(u.WaveSaveSampleRate, 4000.0);
    EXPECT_EQ(u.WaveFileFormat, CFG_WAVE_FORMAT_WAVE);
    EXPECT_EQ(u.WaveSaveFileMode, CFG_WAVE_SAVE_OVERWRITE);
    EXPECT_EQ(u.InfoInHeader, 1);
    EXPECT_EQ(u.WaveSaveBitsPerSample, 16);
    EXPECT_EQ(u.MaxFileSize, 1400);
    // This default applies when no file is read. A file that lacks the Source key gives 3 instead,
    // as the [WAVE_SAVE] table expects.
    EXPECT_EQ(u.RecorderSource, 259);  // the output pair L5 + R5
    EXPECT_STREQ(u.TrigRecorderFile, "RecordedAudio_nnnn.WAV");
    EXPECT_EQ(u.PreTrigSeconds, 5.0);
    EXPECT_EQ(u.PostTrigSeconds, 5.0);
    EXPECT_EQ(u.FinMax, 3000.0);
}

// The rate of raw files falls back to the nominal input rate that the same load has just read.
TEST_F(RecorderSettings, RawFileRateFallsBackToTheInputRateOfTheSameLoad)
{
    // Each possible source has its own number, so the result shows which one was used: 11025 would
    // mean the input rate from before the load, 8000 the old raw-file rate, and 48000 the rate
    // just read. The loader must therefore have the [SOUNDCARD] rate before it settles this
    // fallback.
    UConfig.SampleRate = 11025;
    UConfig.WaveAnalysisRawFileSampleRate = 8000.0;
    UConfig.WaveAnalysisRawDataType = 4;
    Load("[SOUNDCARD]\nSampleRate=48000\n[WAVE_ANALYSIS]\nPlayInLoops=1\n");
    EXPECT_EQ(UConfig.WaveAnalysisRawFileSampleRate, 48000.0);
    // The 4 set above must not survive: a missing type reads as 2, not as the current value.
    EXPECT_EQ(UConfig.WaveAnalysisRawDataType, 2);

    // A rate given in the file wins over the input rate. The field holds 48000 from the first
    // load, so 12.5 can only come from the key, and it arrives without being rounded or raised.
    Load("[SOUNDCARD]\nSampleRate=48000\n[WAVE_ANALYSIS]\nWaveAnalysisRawFileSampleRate=12.5\n");
    EXPECT_EQ(UConfig.WaveAnalysisRawFileSampleRate, 12.5);
}

TEST_F(RecorderSettings, RecorderFileName)
{
    // An empty name keeps the current one; a name from Windows reads with '/'.
    Load("[WAVE_SAVE]\nTrigRecorderFile=\n");
    EXPECT_STREQ(UConfig.TrigRecorderFile, "RecordedAudio_nnnn.WAV");
    // Only the backslash changes. The angle brackets and the # signs of the name pattern have to
    // come through as they are, so # must not start a comment inside a value.
    Load("[WAVE_SAVE]\nTrigRecorderFile=recordings\\<YYYY-MM-DD>_####.wav\n");
    EXPECT_STREQ(UConfig.TrigRecorderFile, "recordings/<YYYY-MM-DD>_####.wav");
}

TEST_F(RecorderSettings, KeysAreWrittenInTheirOrder)
{
    // Gives the field a value of its own before the save. The exact key list of [SpectrumPlayer]
    // below would then fail if the speed were written there.
    UConfig.PlayerSpeed = 4.0;  // has no key
    ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), kUser));
    CIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path_));
    using Keys = std::vector<std::string>;
    EXPECT_EQ(ini.ReadSectionKeys("WAVE_ANALYSIS"),
              (Keys{"PlayInLoops", "StopAnalyzerOnEOF", "PlayUpsampled", "WaveAnalysisSp",
                    "WaveAnalysisScMode", "WaveAnalysisOptions", "WaveAnalysisNumThreads",
                    "WaveAnalysisRawDataType", "WaveAnalysisRawTypeFlags",
                    "WaveAnalysisRawNChannels", "WaveAnalysisRawFileSampleRate",
                    "WaveAnalysisFullScaleSampleValue"}));
    EXPECT_EQ(ini.ReadSectionKeys("WAVE_SAVE"),
              (Keys{"Downsampled", "SampleRate", "BitsPerSample", "AsComplexPairs",
                    "InvertQChannel", "CenterFrequency", "WaveFileFormat", "WaveSaveFileMode",
                    "InfoInHeader", "WriteAuxFile", "TimestampsMandatory", "MaxFileSize", "Flags",
                    "Source", "FileIndex", "TrigRecorderFile", "TrigRecorderFileMode",
                    "PreTrigSeconds", "PostTrigSeconds"}));
    EXPECT_EQ(ini.ReadSectionKeys("SpectrumPlayer"),
              (Keys{"Options", "LoopMode", "Gain_dB", "FinMin", "FinMax", "FoutMin"}));
    const Keys all = ini.ReadSections();
    const auto fo = std::find(all.begin(), all.end(), "FO_CALIBRATOR");
    // Makes sure that four names follow FO_CALIBRATOR before the half-open range from fo + 1 to fo
    // + 5 is copied.
    ASSERT_LE(fo + 5, all.end());
    // SOUND_THREAD has no table here; it is listed to pin what comes directly after the player
    // section, so a section slipped in between would fail.
    EXPECT_EQ(Keys(fo + 1, fo + 5),
              (Keys{"WAVE_ANALYSIS", "WAVE_SAVE", "SpectrumPlayer", "SOUND_THREAD"}));
}

}  // namespace

}  // namespace recorder_settings_test
