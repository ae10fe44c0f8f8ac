// The Help menu's small functions (the build date, the folder of file dialogs, receiver input
// kinds) and the Start/Stop menu's captions for the inputs and outputs a running sound thread
// can have.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "app/help_menu.h"
#include "app/start_stop_menu.h"
#include "app_test_support.h"
#include "config/input_devices.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/input_source.h"
#include "engine/audio_settings.h"
#include "engine/engine_test_support.h"
#include "engine/receiver_start.h"
#include "engine/sound_thread.h"
#include "engine/tap_points.h"

namespace help_and_start_stop_test {

namespace {

// One text with what ParseBuildDate must return for it. The date fields count only when result is
// 1, so the rejected texts just carry zeros there.
struct BuildDateCase {
    const char* text;
    int result, year, month, day;
};

class BuildDate : public testing::TestWithParam<BuildDateCase> {};

TEST_P(BuildDate, Parses)
{
    const BuildDateCase& c = GetParam();
    // No case expects -1, so a parse that reports success but leaves one of the three outputs
    // unwritten fails the comparison below.
    int year = -1, month = -1, day = -1;
    EXPECT_EQ(ParseBuildDate(c.text, &year, &month, &day), c.result) << c.text;
    if (c.result == 1) {
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
    }
}

// Month names match in either case, and a one-digit day may be padded with a second blank, as the
// compiler's __DATE__ writes it. An unknown month and an empty text must both return 0.
INSTANTIATE_TEST_SUITE_P(Cases, BuildDate,
                         testing::Values(BuildDateCase{"Feb 27 2023", 1, 2023, 2, 27},
                                         BuildDateCase{"feb 27 2023", 1, 2023, 2, 27},
                                         BuildDateCase{"DEC  1 2026", 1, 2026, 12, 1},
                                         BuildDateCase{"Jan 31 1999", 1, 1999, 1, 31},
                                         BuildDateCase{"Foo 27 2023", 0, 0, 0, 0}, BuildDateCase{"", 0, 0, 0, 0}));

TEST(HelpFunctions, DirectoryOfAFileOrTheDataFolder)
{
    // Backslash and slash both count as separators whatever the platform, and the separator stays
    // at the end of the result.
    EXPECT_EQ(GetDirectoryOrDataDir("C:\\ref\\a.ref"), "C:\\ref\\");
    EXPECT_EQ(GetDirectoryOrDataDir("/home/op/ref/a.ref"), "/home/op/ref/");
    // The data folder is shared by the whole process. The EXPECT below does not leave the test
    // when it fails, so the old folder is put back either way.
    const std::string saved = APP_DataFilesDirectory();
    APP_SetDataFilesDirectory("/opt/telvoro/data");
    // A bare file name has no folder of its own, so the data folder is used, cut after its last
    // slash: "/opt/telvoro/data" gives "/opt/telvoro/".
    EXPECT_EQ(GetDirectoryOrDataDir("a.ref"), "/opt/telvoro/");
    APP_SetDataFilesDirectory(saved);
    EXPECT_FALSE(IsNotSdrInputKind(CFG_INPUT_SDR_IQ));
    EXPECT_FALSE(IsNotSdrInputKind(CFG_INPUT_PERSEUS));
    EXPECT_TRUE(IsNotSdrInputKind(CFG_INPUT_DLL));
    EXPECT_TRUE(IsNotSdrInputKind(CFG_INPUT_SOUNDCARD));
}

// startInput is the user's switch, inputActive the state the sound thread would have published.
// They are set separately because "switched off" and "waiting" are both inactive and differ only
// in the switch.
struct CaptionCase {
    const char* device;
    int32_t inputKind;
    int32_t startInput;
    bool inputActive;
    const char* caption;
};

// No sound thread runs here: each case writes the configuration and the published state that the
// menu reads. Both configurations are saved whole, so a case may change further fields without
// more clean-up.
class InputCaptions : public testing::TestWithParam<CaptionCase> {
protected:
    void SetUp() override
    {
        savedUser_ = std::make_unique<T_UConfig>(UConfig);
        savedMachine_ = std::make_unique<T_MConfig>(MConfig);
    }
    void TearDown() override
    {
        UConfig = *savedUser_;
        MConfig = *savedMachine_;
        SOUND_InputKind.store(0);
        // A case sets only one of these two components, and which one depends on its input kind,
        // so both are reset.
        for (int c : {20, 45}) SOUND_PublishedComponentStates[c].store(COMPONENT_PASSIVE);
    }
    std::unique_ptr<T_UConfig> savedUser_;
    std::unique_ptr<T_MConfig> savedMachine_;
};

TEST_P(InputCaptions, TellSourceAndState)
{
    const CaptionCase& c = GetParam();
    std::snprintf(MConfig.AudioInputDeviceOrDriver, sizeof MConfig.AudioInputDeviceOrDriver, "%s", c.device);
    UConfig.ConsADCactive = 0;
    UConfig.StartSoundInput = c.startInput;
    SOUND_InputKind.store(c.inputKind);
    // The state to fake must be that of the component the caption looks at: 45 for a file or a
    // stream, 20 for the other kinds, SOUND_IO_AUDIO_MSG included.
    const int component = c.inputKind == SOUND_IO_AUDIO_FILE || c.inputKind == SOUND_IO_STREAM ? 45 : 20;
    SOUND_PublishedComponentStates[component].store(c.inputActive ? COMPONENT_ACTIVE : COMPONENT_PASSIVE);
    const T_StartStopMenuState running = APP_StartStopMenuState(true);
    EXPECT_EQ(running.InputCaption, c.caption);
    // The check mark follows the published state, not the user's switch: a case with startInput 1
    // and an inactive component stays unchecked.
    EXPECT_EQ(running.InputChecked, c.inputActive);
    // Without a running thread both items only say so.
    const T_StartStopMenuState stopped = APP_StartStopMenuState(false);
    EXPECT_EQ(stopped.InputCaption, "Audio input temp. disabled");
    EXPECT_EQ(stopped.OutputCaption, "Audio output temp. disabled");
    EXPECT_FALSE(stopped.InputChecked);
}

// The first three rows differ only in switch and state. The next two keep SOUND_IO_ADC and change
// just the device name, which turns "from ADC" into "from SDR"; "x.so" gives "from SDR" with
// SOUND_IO_AUDIOIO.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputCaptions,
    testing::Values(CaptionCase{"default", SOUND_IO_ADC, 0, false, "Audio input: from ADC, switched off"},
                    CaptionCase{"default", SOUND_IO_ADC, 1, false, "Audio input: from ADC, waiting for something"},
                    CaptionCase{"default", SOUND_IO_ADC, 1, true, "Audio input: from ADC, active"},
                    CaptionCase{"SDR-IQ / SDR-14", SOUND_IO_ADC, 1, true, "Audio input: from SDR, active"},
                    CaptionCase{"Perseus", SOUND_IO_ADC, 1, false, "Audio input: from SDR, waiting for something"},
                    CaptionCase{"x.so", SOUND_IO_AUDIOIO, 1, true, "Audio input: from SDR, active"},
                    CaptionCase{"default", SOUND_IO_AUDIO_FILE, 1, true, "Audio input: from FILE, active"},
                    CaptionCase{"default", SOUND_IO_STREAM, 0, false,
                                "Audio input: from STREAM, waiting, switched off"},
                    CaptionCase{"default", SOUND_IO_AUDIO_MSG, 1, false,
                                "Audio input: via AUDIO MESSAGES, waiting"}));

// The real sound thread reading a receiver: the "Audio input" item carries its check mark while
// the input delivers, loses it when the item switches the input off, and gets it back when the
// item switches the input on again.
class InputCheckMark : public engine_test::EngineTest {
protected:
    // The order matters: source, configuration and input kind are all in place before
    // SOUND_PublishSettings and before the thread begins, so its first pass already finds the
    // receiver.
    void SetUp() override
    {
        EngineTest::SetUp();
        savedStartInput_ = UConfig.StartSoundInput;
        source_.Name = "Check-mark receiver";
        source_.DeviceType = CFG_INPUT_SDR_IQ;
        // The assignment is also the return value, so a start always reports success. The
        // callbacks capture nothing and share their state through the static s_running.
        source_.Start = [](void*) { return s_running = true; };
        source_.Stop = [](void*) { s_running = false; };
        source_.IsRunning = [](void*) { return s_running; };
        source_.Read = [](void*, float* i, float* q, int n) {
            if (!s_running) return 0;
            for (int k = 0; k < n; ++k) i[k] = q[k] = 0.01f;
            return n;
        };
        source_.SampleRate = [](void*) { return 48000.0; };
        // The flag is static and would otherwise keep the value an earlier test left in it.
        s_running = true;
        ASSERT_TRUE(INPUTSRC_Register(&source_));
        std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", "SDR-IQ / SDR-14");
        UConfig.StartSoundInput = 1;
        SOUND_InputKind.store(SOUND_IO_ADC);
        SOUND_InputEnabled.store(1);
        SOUND_InputDeviceType.store(CFG_INPUT_SDR_IQ);
        SOUND_PublishSettings();
        SOUND_Thread = new TSoundThread(true);
        ASSERT_TRUE(SOUND_Thread->BeginExecute());
    }
    void TearDown() override
    {
        // TearDown also runs when an ASSERT has ended SetUp early, and then there may be no thread
        // yet. The thread goes before the source is unregistered, so no pass can still be reading
        // from it.
        if (SOUND_Thread != nullptr) SOUND_TerminateAndDeleteThread();
        INPUTSRC_Unregister(source_.Name);
        UConfig.StartSoundInput = savedStartInput_;
        EngineTest::TearDown();
    }
    // What the main timer and the sound thread do between two looks at the menu.
    static void Settle()
    {
        SOUND_Housekeeping();
        // A receiver start takes its own time, so it is polled with housekeeping in each round.
        // 2000 rounds of 5 ms bound the wait to roughly ten seconds instead of hanging the test.
        for (int i = 0; i < 2000 && SOUND_IsReceiverStarting(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            SOUND_Housekeeping();
        }
        // The passes run in the test's own thread, so the published state is up to date once
        // Settle returns. A failing ASSERT here leaves Settle only, not the test that called it.
        for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(SOUND_Thread->RunPass());
    }
    static inline bool s_running = false;
    T_InputSource source_{};
    int32_t savedStartInput_ = 1;
};

TEST_F(InputCheckMark, FollowsWhetherTheInputIsActive)
{
    Settle();
    T_StartStopMenuState m = APP_StartStopMenuState(true);
    EXPECT_EQ(m.InputCaption, "Audio input: from SDR, active");
    EXPECT_TRUE(m.InputChecked);

    // The click is followed by Settle, as the caption and check mark depend on what the sound
    // thread publishes in its next passes.
    Menu_AudioInputActiveClick();  // off
    Settle();
    // The menu state is a snapshot, so it has to be fetched again after each change.
    m = APP_StartStopMenuState(true);
    EXPECT_EQ(m.InputCaption, "Audio input: from SDR, switched off");
    EXPECT_FALSE(m.InputChecked);

    Menu_AudioInputActiveClick();  // on again: the receiver is started afresh
    Settle();
    m = APP_StartStopMenuState(true);
    EXPECT_EQ(m.InputCaption, "Audio input: from SDR, active");
    EXPECT_TRUE(m.InputChecked);
}

}  // namespace

}  // namespace help_and_start_stop_test
