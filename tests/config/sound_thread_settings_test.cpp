// The sound thread's settings: a harness table for [SOUND_THREAD], and the rules beyond one
// key per field (the older StereoProcessing key, the input-channel limits, the key order).
#include "config/sound_thread_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/section_harness.h"
#include "config/user_config.h"
#include "platform/ini_file.h"
#include "support/test_support.h"

namespace sound_thread_settings_test {

using section_harness::Constant;
using section_harness::Current;
using section_harness::Double12;
using section_harness::Integer;
using section_harness::SectionTable;
using section_harness::Use;
using test_support::TempDir;

namespace {

// The table rows, Load and the direct save below share this flag, because the section belongs to
// the user sections.
constexpr uint8_t kUser = CFG_USER_SECTIONS;

// The rows follow the order in which the saver writes the keys; the key-order test lists the same
// 21 names by hand, so a new key needs an entry in both. The channel-count row brings its own
// values, 3 and 2, because loading limits that field: a 6 would come back as 4.
SectionTable SoundThreadTable()
{
    const char* s = "SOUND_THREAD";
    T_UConfig& u = UConfig;
    return SectionTable{{
        {s, "StartSoundThread", &u.StartSoundThread, Integer(), Current(), kUser},
        {s, "StartSoundInput", &u.StartSoundInput, Integer(), Current(), kUser},
        {s, "StartSoundOutput", &u.StartSoundOutput, Integer(), Current(), kUser},
        {s, "StartSignalGenerator", &u.StartSignalGenerator, Integer(), Current(), kUser},
        {s, "SignalGeneratorUnits", &u.SignalGeneratorUnits, Integer(), Current(), kUser},
        {s, "StartDigitalFilter", &u.StartDigitalFilter, Integer(), Current(), kUser},
        {s, "DigitalFilterBypass", &u.DigitalFilterBypass, Integer(), Current(), kUser},
        {s, "FreeRunningSpeedPcnt", &u.FreeRunningSpeedPcnt, Integer(), Constant(100), kUser},
        // A value within 1..4; without the key (and without the older StereoProcessing) the
        // input has one channel, whatever it had before.
        {s, "ADC_Channels", &u.ADC_Channels, Integer(), Constant(1), kUser, Use(3), Use(2)},
        {s, "MinimizeLatency", &u.MinimizeLatency, Integer(), Current(), kUser},
        {s, "AudioInputLatency_ms", &u.AudioInputLatency_ms, Integer(), Current(), kUser},
        {s, "AudioOutputLatency_ms", &u.AudioOutputLatency_ms, Integer(), Current(), kUser},
        {s, "ChainBothChannels", &u.ChainBothChannels, Integer(), Constant(0), kUser},
        {s, "DAC_Switches", &u.DAC_Switches, Integer(), Constant(9), kUser},
        {s, "DAC_Channels", &u.DAC_Channels, Integer(), Current(), kUser},
        {s, "IQInputSwapChannels", &u.IQInputSwapChannels, Integer(), Constant(0), kUser},
        {s, "IQInputAdjustEnable", &u.IQInputAdjustEnable, Integer(), Constant(0), kUser},
        {s, "IQAdjustBalance", &u.IQAdjustBalance, Double12(), Constant(0.0), kUser},
        {s, "IQAdjustPhase", &u.IQAdjustPhase, Double12(), Constant(0.0), kUser},
        {s, "PrimaryTimeSource", &u.PrimaryTimeSource, Integer(), Current(), kUser},
        {s, "ManualAnalysisStartTime", &u.ManualAnalysisStartTime, Double12(), Constant(0.0),
         kUser},
    }};
}
// Built during static initialisation. The table takes the addresses of UConfig's fields, not their
// values, so it does not matter whether UConfig has been filled by then.
const SectionTable kSoundThread = SoundThreadTable();
SECTION_HARNESS_TABLE(SoundThread, kSoundThread);

// ---- rules beyond one key per field ----

class SoundThreadSettings : public testing::Test {
  protected:
    // Clears before setting the defaults, since clearing afterwards would wipe them.
    void SetUp() override
    {
        CFG_ClearUserConfig();
        CFG_SetSoundThreadDefaults();
    }
    // UConfig is global and outlives the fixture, so one test's values are removed before the next
    // runs.
    void TearDown() override { CFG_ClearUserConfig(); }

    // Puts the section header in front of the keys. An empty string gives a file with the section
    // but no keys, which is how the missing-key cases are made.
    void Load(const std::string& keys)
    {
        test_support::WriteFile(path_, "[SOUND_THREAD]\n" + keys);
        CFG_LoadConfig(path_.c_str(), kUser);
    }

    // Must stay above path_: members are initialised in declaration order, and path_ asks dir_ for
    // its file name.
    TempDir dir_;
    std::string path_ = dir_.file("SETTINGS.INI");
};

TEST_F(SoundThreadSettings, DefaultsOfTheSoundThreadSettings)
{
    const T_UConfig& u = UConfig;
    EXPECT_EQ(u.StartSoundThread, 1);
    EXPECT_EQ(u.StartSoundInput, 1);
    EXPECT_EQ(u.StartSoundOutput, 0);
    EXPECT_EQ(u.StartSignalGenerator, 0);
    EXPECT_EQ(u.StartDigitalFilter, 0);
    EXPECT_EQ(u.DigitalFilterBypass, 1);
    EXPECT_EQ(u.FreeRunningSpeedPcnt, 100);
    EXPECT_EQ(u.ADC_Channels, 1);
    EXPECT_EQ(u.DAC_Channels, 1);
    EXPECT_EQ(u.DAC_Switches, 9);  // left from left, right from right
    EXPECT_EQ(u.PrimaryTimeSource, CFG_TIME_SOURCE_SYSTEM);  // the sampling clock needs calibration first
    // Pins the number itself, because the setting is stored as an integer: renumbering the
    // constant would still satisfy the line above but change the meaning of saved files.
    EXPECT_EQ(CFG_TIME_SOURCE_SYSTEM, 1);
    EXPECT_EQ(u.IQAdjustBalance, 0.0);
}

// Files of an older format name the input channels StereoProcessing. It is read only as the
// channel count; its default keeps a stereo setting as "1" and a mono one as "0" (which the
// limit makes 1); ADC_Channels wins when present.
TEST_F(SoundThreadSettings, OlderStereoProcessingKeyAndTheChannelLimits)
{
    struct Case {
        int32_t before;
        const char* keys;
        int32_t after;
    };
    // ADC_Channels is used if it can be read, else StereoProcessing, else 1, and the result is
    // limited to 1..4. With StereoProcessing=3 and ADC_Channels=abc the unreadable text falls back
    // to 3; StereoProcessing=9 ends at 4. The first two cases start from 2 and 4 to show that the
    // earlier count is not kept.
    const Case cases[] = {
        {2, "", 1},
        {4, "", 1},
        {1, "", 1},
        {1, "StereoProcessing=2\n", 2},
        {2, "StereoProcessing=1\n", 1},
        {1, "StereoProcessing=3\nADC_Channels=abc\n", 3},
        {1, "StereoProcessing=9\n", 4},
        {3, "StereoProcessing=1\nADC_Channels=2\n", 2},
        {1, "StereoProcessing=0\nADC_Channels=2\n", 2},
        {2, "ADC_Channels=0\n", 1},
        {2, "ADC_Channels=6\n", 4},
        {2, "ADC_Channels=-3\n", 1},
        {1, "ADC_Channels=4\n", 4},
    };
    for (const Case& c : cases) {
        // The rounds share one record without a new SetUp, so the starting count is set here
        // rather than inherited from the case before.
        UConfig.ADC_Channels = c.before;
        Load(c.keys);
        EXPECT_EQ(UConfig.ADC_Channels, c.after) << c.before << " " << c.keys;
    }
}

TEST_F(SoundThreadSettings, KeysAreWrittenInTheirOrderWithoutTheOlderKey)
{
    // A stereo count is what the older key used to express; the file still has to carry it under
    // ADC_Channels alone.
    UConfig.ADC_Channels = 2;
    ASSERT_EQ(1, CFG_SaveConfig(path_.c_str(), kUser));
    CIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path_));
    // Comparing the whole list catches a missing key, an extra one such as StereoProcessing, and a
    // changed order at once.
    EXPECT_EQ(ini.ReadSectionKeys("SOUND_THREAD"),
              (std::vector<std::string>{
                  "StartSoundThread", "StartSoundInput", "StartSoundOutput",
                  "StartSignalGenerator", "SignalGeneratorUnits", "StartDigitalFilter",
                  "DigitalFilterBypass", "FreeRunningSpeedPcnt", "ADC_Channels", "MinimizeLatency",
                  "AudioInputLatency_ms", "AudioOutputLatency_ms", "ChainBothChannels",
                  "DAC_Switches", "DAC_Channels", "IQInputSwapChannels", "IQInputAdjustEnable",
                  "IQAdjustBalance", "IQAdjustPhase", "PrimaryTimeSource",
                  "ManualAnalysisStartTime"}));
}

}  // namespace

}  // namespace sound_thread_settings_test
