// Settings files that no dialog writes (values found to crash, hang or overflow the program),
// each alone in an empty data folder: the window's start-up, with the sound engine's own
// buffer sizing, its palettes and its display layout, then the main loop and shut-down run
// through under the sanitizers, and the values arrive clamped into their limits.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "app/engine_link.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "engine/sound_chunks.h"
#include "main_loop_harness.h"
#include "platform/ini_file.h"

namespace hostile_settings_test {

namespace {

struct HostileCase {
    const char* name;
    const char* settings;  // SETTINGS.INI
    const char* machine;   // MCONFIG.INI, or null
    std::function<void()> expectClamped;
    const char* savedSection;  // a key of the user file written at exit, and its clamped value
    const char* savedKey;
    const char* savedValue;
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

const T_DisplayConfig& Display0()
{
    return UConfig.Display[0];
}

const HostileCase kCases[] = {
    {"SampleRateOverflowsTheChunkSize", "[SOUNDCARD]\nSampleRate=2147483647\n", nullptr,
     [] {
         EXPECT_EQ(UConfig.SampleRate, 4000000);
         EXPECT_GT(AllocdChunkSize.load(), 0);
         EXPECT_LE(AllocdChunkSize.load(), SOUND_MAX_CHUNK_SAMPLES + SOUND_MAX_CHUNK_SAMPLES / 4);
     },
     "SOUNDCARD", "SampleRate", "4000000"},
    {"LongChunksAtThatRateNeverEndDoubling", "[SOUNDCARD]\nSampleRate=2147483647\n",
     "[SOUNDCARD]\nAudioChunkSize_ms=2000\n",
     [] {
         EXPECT_EQ(MConfig.AudioChunkSize_ms, 2000);
         EXPECT_EQ(AllocdChunkSize.load(), SOUND_MAX_CHUNK_SAMPLES);
     },
     "SOUNDCARD", "SampleRate", "4000000"},
    {"AmplitudeBarLongerThanAnyScreen", "[DISPLAY]\nAmplitudeBar=7\nAmplitudeBarSize=2147483647\n", nullptr,
     [] { EXPECT_EQ(Display0().AmplitudeBarSize, 16384); }, "DISPLAY", "AmplitudeBarSize", "16384"},
    {"ContrastOverflowsThePaletteGain", "[DISPLAY]\nColorPalContrast=65536\nColorPalBrightness=2147483647\n",
     nullptr,
     [] {
         EXPECT_EQ(Display0().Section[0].ColorPalContrast, 255);
         EXPECT_EQ(Display0().Section[0].ColorPalBrightness, 255);
     },
     "DISPLAY", "ColorPalContrast", "255"},
    {"BrightnessAtItsLowestLimit", "[DISPLAY]\nColorPalContrast=65536\nColorPalBrightness=-2147483648\n",
     nullptr, [] { EXPECT_EQ(Display0().Section[0].ColorPalBrightness, 0); }, "DISPLAY",
     "ColorPalBrightness", "0"},
    {"WaterfallStripsWiderThanAnyScreen", "[DISPLAY]\nWaterStripPixels=2147483647\nDrawingOptions=16\n",
     nullptr, [] { EXPECT_EQ(Display0().WaterStripPixels, 16384); }, "DISPLAY", "WaterStripPixels",
     "16384"},
    {"SplitShareOfAFourthChannel", "[DISPLAY]\nSplitFreqPercent4=2147483647\n[FFT_INPUT]\nConnectSpectrumCh4To=255\n",
     nullptr,
     [] {
         EXPECT_EQ(Display0().SplitFreqPercent[3], 100);
         EXPECT_EQ(UConfig.Analyser[0].ConnectSpectrumCh4To, 255);
     },
     "DISPLAY", "SplitFreqPercent4", "100"},
    {"FftSizeOverflowsTheInputRing", "[FFT_INPUT]\nNrOfSamples=2147483647\n", nullptr,
     [] {
         EXPECT_GE(UConfig.Analyser[0].Channel[0].NrOfSamples, 32);
         EXPECT_LE(UConfig.Analyser[0].Channel[0].NrOfSamples, 2097152);
     },
     nullptr, nullptr, nullptr},
};

class HostileSettings : public app_test::MainWindowHarness, public testing::WithParamInterface<HostileCase> {
protected:
    void SetUp() override
    {
        MainWindowHarness::SetUp();
        // As in a new process, no chunk buffers are left from an earlier test: start-up sizes
        // them only when there are none.
        DeleteAudioBuffers();
        APP_ConnectEngine();  // the real engine: its buffers are sized at start-up
    }
};

TEST_P(HostileSettings, StartUpMainLoopAndShutDownCompleteWithTheValuesClamped)
{
    const HostileCase& c = GetParam();
    // Without the sound thread: its devices are not what these files attack.
    test_support::WriteFile(data_.file("SETTINGS.INI"),
                            std::string(c.settings) + "[SOUND_THREAD]\nStartSoundThread=0\n");
    if (c.machine != nullptr) test_support::WriteFile(data_.file("MCONFIG.INI"), c.machine);
    StartAndRunUp();
    c.expectClamped();
    Ticks(50);
    FormClose(form_);
    EXPECT_NE(form_.FormClosed, 0);
    if (c.savedKey != nullptr) {
        CIniFile saved;
        ASSERT_TRUE(saved.LoadFromFile(data_.file("SETTINGS.INI")));
        EXPECT_EQ(saved.ReadString(c.savedSection, c.savedKey, "<missing>"), c.savedValue);
    }
}

INSTANTIATE_TEST_SUITE_P(Reproducers, HostileSettings, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

}  // namespace

}  // namespace hostile_settings_test
