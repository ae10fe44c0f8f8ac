// The limits of the settings' numbers: every number that loading reads has them, the defaults
// lie inside them, a value out of them is clamped on loading (with one debug-log line per
// section that had such values).
#include "config/setting_limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/digimode_settings.h"
#include "config/machine_config.h"
#include "config/settings_table.h"
#include "config/user_config.h"
#include "startup_defaults.h"
#include "support/test_support.h"
#include "util/debug_log.h"
#include "util/memory.h"

namespace setting_limits_test {

namespace {

using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// Every row of every section with where it stands.
template <typename Visit>
void ForEachRow(Visit visit)
{
    // Visits sections in table order and passes a name such as "SOUNDCARD SampleRate", which the
    // tests print to point at the faulty row.
    for (T_CFG_SectionList sections : CFG_AllSettingsSections()) {
        for (const T_CFG_Section& section : sections) {
            for (const T_CFG_SettingRow& row : section.Rows) {
                visit(CFG_SectionName(section) + " " + CFG_KeyName(row.Key), row);
            }
        }
    }
}

// Flags are left out, as are rows without a key name and rows that are only saved: the limits test
// asks nothing of them.
bool LoadsANumber(const T_CFG_SettingRow& row)
{
    return row.IsNumber() && row.Form != T_CFG_Form::Flag && row.Key.Name != nullptr &&
           (row.Flags & CFG_ROW_SAVE_ONLY) == 0;
}

bool Inside(const T_CFG_Range& range, double x)
{
    // Both ends belong to the range. A NaN fails both comparisons and so counts as outside.
    return x >= range.Min && x <= range.Max;
}

TEST(SettingLimits, EveryNumberThatLoadingReadsHasLimits)
{
    // Counts the rows really checked. Without it, a filter that matched nothing would let the test
    // pass empty.
    int numbers = 0;
    ForEachRow([&](const std::string& name, const T_CFG_SettingRow& row) {
        if (!LoadsANumber(row)) return;
        ++numbers;
        EXPECT_TRUE(row.Range.Set) << name;
        // Equal ends are allowed and permit a single value; reversed ends would leave no value
        // inside.
        EXPECT_LE(row.Range.Min, row.Range.Max) << name;
    });
    EXPECT_GT(numbers, 0);
}

TEST(SettingLimits, DefaultsAndReadDefaultsLieInsideTheLimits)
{
    ForEachRow([](const std::string& name, const T_CFG_SettingRow& row) {
        // Rows without limits are skipped here; the test above reports those that loading reads.
        if (!row.IsNumber() || !row.Range.Set) return;
        // The two flags are tested separately because a row can carry either value, both or none,
        // and the number is meaningful only when its flag is set.
        if ((row.Flags & CFG_ROW_HAS_DEFAULT) != 0) {
            EXPECT_TRUE(Inside(row.Range, row.DefaultValue.Number)) << name << " default";
        }
        if ((row.Flags & CFG_ROW_READ_CONSTANT) != 0) {
            EXPECT_TRUE(Inside(row.Range, row.ReadDefaultValue.Number)) << name << " read default";
        }
    });
}

class LoadedLimits : public testing::Test {
protected:
    // The settings are global, so they are put back before each test and again afterwards, which
    // keeps clamped values from reaching other tests of this program.
    void SetUp() override { config_test::StartUpDefaults(); }
    void TearDown() override { config_test::StartUpDefaults(); }

    void LoadUser(const std::string& text)
    {
        // The version header comes first and the text follows with its own section lines. Each
        // call writes the file anew, so keys of an earlier case are gone.
        WriteFile(dir_.file("SETTINGS.INI"), "[ABOUT]\nFormatVersion=2\n" + text);
        CFG_LoadConfig(dir_.file("SETTINGS.INI").c_str(), CFG_USER_SECTIONS | CFG_WINDOW_LAYOUT);
    }
    void LoadMachine(const std::string& text)
    {
        WriteFile(dir_.file("MCONFIG.INI"), "[ABOUT]\nFormatVersion=2\n" + text);
        CFG_LoadConfig(dir_.file("MCONFIG.INI").c_str(), CFG_MACHINE_SECTIONS);
    }

    TempDir dir_;
};

// One file text and the value that one field must hold after loading it. The flag chooses between
// the machine file and the user file.
struct LimitCase {
    bool machine;
    const char* text;       // the sections and keys as the file holds them
    // A function rather than a value, because the field has to be read after the load, not when
    // the table is built.
    std::function<double()> field;
    // Integer fields are compared as doubles too. That is exact here: the integers fit a double,
    // and 0.25 has an exact binary form.
    double expected;
};

const T_DisplayConfig& Display0()
{
    // Refers to the live record, so a call after loading sees the loaded values.
    return UConfig.Display[0];
}

// The values of the faults found with hostile files, their opposite ends, and values that
// the limits must leave alone.
const LimitCase kCases[] = {
    {false, "[SOUNDCARD]\nSampleRate=2147483647\n", [] { return UConfig.SampleRate; }, 4000000},
    {false, "[SOUNDCARD]\nSampleRate=-1\n", [] { return UConfig.SampleRate; }, 0},
    {false, "[SOUNDCARD]\nSampleRate=48000\n", [] { return UConfig.SampleRate; }, 48000},
    {true, "[SOUNDCARD]\nAudioChunkSize_ms=2147483647\n", [] { return MConfig.AudioChunkSize_ms; }, 2000},
    {true, "[SOUNDCARD]\nNonStandardSampleRate0=2147483647\n", [] { return MConfig.SampleRateSlots[12]; },
     4000000},
    {false, "[DISPLAY]\nAmplitudeBar=7\nAmplitudeBarSize=2147483647\n",
     [] { return Display0().AmplitudeBarSize; }, 16384},
    {false, "[DISPLAY]\nColorPalContrast=65536\n",
     [] { return Display0().Section[0].ColorPalContrast; }, 255},
    {false, "[DISPLAY]\nColorPalBrightness=-2147483648\n",
     [] { return Display0().Section[0].ColorPalBrightness; }, 0},
    {false, "[DISPLAY]\nColorPalBrightness6=2147483647\n",
     [] { return Display0().Section[5].ColorPalBrightness; }, 255},
    {false, "[DISPLAY]\nWaterStripPixels=2147483647\n", [] { return Display0().WaterStripPixels; }, 16384},
    {false, "[DISPLAY]\nSplitFreqPercent4=2147483647\n", [] { return Display0().SplitFreqPercent[3]; }, 100},
    {false, "[DISPLAY]\nFreqMax=1e300\n", [] { return Display0().Section[0].FreqMax; }, 1e12},
    {false, "[DISPLAY]\nFreqMin=-1e300\n", [] { return Display0().Section[0].FreqMin; }, -1e12},
    {false, "[DISPLAY]\nWaterScrollTime=2147483647\n", [] { return Display0().WaterScrollInterval; }, 86400},
    {false, "[DISPLAY2]\nWaterScrollInterval=0.25\n", [] { return UConfig.Display[1].WaterScrollInterval; },
     0.25},
    {false, "[FFT_INPUT]\nNrOfSamples=2147483647\n",
     [] { return UConfig.Analyser[0].Channel[0].NrOfSamples; }, 2097152},
    {false, "[FFT_INPUT]\nNrOfSamples=0\n", [] { return UConfig.Analyser[0].Channel[3].NrOfSamples; }, 32},
    {false, "[FFT_INPUT2]\nRateDivisor=-3\n", [] { return UConfig.Analyser[1].Channel[0].RateDivisor; }, 1},
    {false, "[FFT_INPUT]\nConnectSpectrumCh4To=255\n",
     [] { return UConfig.Analyser[0].ConnectSpectrumCh4To; }, 255},
    {false, "[SERIAL_DECODER3]\nAsyncDataBits=99\n", [] { return DigiModeSettings[2].AsyncDataBits; }, 9},
    {false, "[MAIN_WINDOW]\nLeft=2147483647\n", [] { return UConfig.MainWindow.Left; }, 32767},
    {false, "[MAIN_WINDOW]\nWidth=-9999\n", [] { return UConfig.MainWindow.Width; }, -9999},
    {false, "[SOUND_THREAD]\nADC_Channels=2147483647\n", [] { return UConfig.ADC_Channels; }, 4},
};

TEST_F(LoadedLimits, ValuesOutOfTheirLimitsAreClamped)
{
    for (const LimitCase& c : kCases) {
        SCOPED_TRACE(c.text);
        // Each case starts from the defaults, otherwise one could pass on what the previous one
        // left: three cases in a row load SampleRate, giving 4000000, then 0, then 48000.
        config_test::StartUpDefaults();
        if (c.machine) {
            LoadMachine(c.text);
        } else {
            LoadUser(c.text);
        }
        // For NrOfSamples=0 the field read is that of channel 3, so this case also shows that the
        // clamped 32 reaches a channel other than the first.
        EXPECT_EQ(c.field(), c.expected);
    }
}

// A value that is no number (a NaN included) keeps what the field holds.
TEST_F(LoadedLimits, ANotANumberKeepsTheField)
{
    // Both signs are tried. Comparisons with a NaN are false, so a plain test against the two
    // limits would not notice it.
    LoadUser("[DISPLAY]\nAmplMin=nan\nFreqOffset=-nan\n");
    // -120 and 0 are the values set by SetUp, untouched by the load.
    EXPECT_EQ(Display0().Section[0].AmplMin, -120.0);
    EXPECT_EQ(Display0().FreqOffset, 0.0);
}

// One line per section that had values out of their limits, naming them; nothing for a
// section without.
TEST_F(LoadedLimits, EachSectionWithClampedValuesLogsOneLine)
{
    // The log gets a directory of its own, apart from the settings file.
    TempDir logDir;
    const std::string log = logDir.file("debug.txt");
    const std::string settings = dir_.file("SETTINGS.INI");
    // Three values are out of their limits: one in SOUNDCARD and two in DISPLAY. UseRelativePaths
    // and SpecGraphArea=90 are within theirs and must not be logged.
    WriteFile(settings,
              "[ABOUT]\nFormatVersion=2\n[GENERAL]\nUseRelativePaths=0\n"
              "[SOUNDCARD]\nSampleRate=2147483647\n"
              "[DISPLAY]\nAmplitudeBarSize=2147483647\nWaterStripPixels=-1\nSpecGraphArea=90\n");
    // The count may already be above zero from earlier loads, so the child compares against this
    // starting value: from 5 it must reach 8.
    const int64_t before = CFG_ClampedValueCount();
    // Starting the log changes state of the whole process, so it happens in a child. ASSERT stops
    // the test here if the child fails, before the log is read.
    ASSERT_EQ(test_support::RunInChild([&] {
                  UTL_Init();
                  UTL_StartLogFile(log.c_str());
                  CFG_LoadConfig(settings.c_str(), CFG_USER_SECTIONS);
                  // Closed before the child ends, so that the log is complete when the parent
                  // reads it.
                  UTL_CloseLogFile();
                  // The child's result is its only answer to the parent, with 0 for success.
                  return CFG_ClampedValueCount() == before + 3 ? 0 : 1;
              }),
              0);
    int soundcard = 0;
    int display = 0;
    for (const std::string& line : test_support::SplitLines(ReadFile(log))) {
        // GENERAL held only a value within its limits, so no line may mention it.
        EXPECT_EQ(line.find("[GENERAL]"), std::string::npos) << line;
        // The brackets are part of the search, so a line for a section such as [DISPLAY2] would
        // not be counted as [DISPLAY].
        if (line.find("[SOUNDCARD]") != std::string::npos) {
            ++soundcard;
            EXPECT_NE(line.find("SampleRate=2147483647"), std::string::npos) << line;
        }
        if (line.find("[DISPLAY]") != std::string::npos) {
            ++display;
            // Both clamped values have to stand in the same line, with the numbers as the file
            // gave them rather than the clamped ones.
            EXPECT_NE(line.find("AmplitudeBarSize=2147483647"), std::string::npos) << line;
            EXPECT_NE(line.find("WaterStripPixels=-1"), std::string::npos) << line;
            EXPECT_EQ(line.find("SpecGraphArea"), std::string::npos) << line;
        }
    }
    // Exactly one each: two would mean a line per value, and zero would mean that the checks
    // inside the loop never ran.
    EXPECT_EQ(soundcard, 1);
    EXPECT_EQ(display, 1);
}

}  // namespace

}  // namespace setting_limits_test
