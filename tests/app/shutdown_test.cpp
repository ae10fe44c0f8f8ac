// The shut-down in the tick harness: what is saved, in which order, what "exit without saving"
// leaves alone, and a sound thread that does not stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "display/spectrum_history.h"
#include "main_loop_harness.h"
#include "platform/instance_lock.h"
#include "util/error_history.h"

namespace shutdown_test {

namespace {

using app_test::MainWindowHarness;

class ShutDown : public MainWindowHarness {
protected:
    std::string File(const char* name) const { return data_.file(name); }
    bool Exists(const char* name) const { return std::filesystem::exists(File(name)); }
};

// The user configuration is always written; the machine configuration when it changed.
TEST_F(ShutDown, ClosingSavesTheConfiguration)
{
    StartAndRunUp();
    FormClose(form_);
    EXPECT_TRUE(Exists("SETTINGS.INI"));
    EXPECT_FALSE(Exists("MCONFIG.INI"));
}

TEST_F(ShutDown, ClosingSavesBothConfigurationFiles)
{
    StartAndRunUp();
    EXPECT_FALSE(Exists("SETTINGS.INI"));
    MConfig.HttpPortNr += 1;
    FormClose(form_);
    EXPECT_TRUE(Exists("MCONFIG.INI"));
    EXPECT_TRUE(Exists("SETTINGS.INI"));
    EXPECT_EQ(InstanceInfo.Closing, 1);
    EXPECT_EQ(InstanceInfo.InstanceMutex, -1);  // the instance number is free again
}

// The configuration is saved before the sound engine is stopped.
TEST_F(ShutDown, ConfigurationIsSavedBeforeTheEngineStops)
{
    UConfig.StartSoundThread = 1;
    StartAndRunUp();
    MConfig.HttpPortNr += 1;
    bool savedFirst = false;
    engine_.onTerminateThread = [&] { savedFirst = Exists("MCONFIG.INI") && Exists("SETTINGS.INI"); };
    FormClose(form_);
    EXPECT_TRUE(savedFirst);
    const auto& calls = engine_.calls;
    const auto stop = std::find(calls.begin(), calls.end(), "TerminateAndDeleteThread");
    const auto all = std::find(calls.begin(), calls.end(), "TerminateAll");
    ASSERT_NE(stop, calls.end());
    ASSERT_NE(all, calls.end());
    EXPECT_LT(stop, all);
}

// A sound thread that does not stop: nothing it may use is freed under it, and the settings are
// saved all the same.
TEST_F(ShutDown, AHangingSoundThreadKeepsItsBuffers)
{
    UConfig.StartSoundThread = 1;
    StartAndRunUp();
    ASSERT_GT(SpectrumBuffer.GetCapacity(), 0);
    engine_.threadStops = false;
    T_ErrorHistoryEntry entry{};
    while (DEBUG_ReadErrorHistory(&entry) != 0) {
    }
    FormClose(form_);
    EXPECT_EQ(engine_.terminateThread, 1);
    EXPECT_EQ(engine_.terminateAll, 0);
    EXPECT_GT(SpectrumBuffer.GetCapacity(), 0);
    EXPECT_TRUE(Exists("SETTINGS.INI"));
    bool reported = false;
    while (DEBUG_ReadErrorHistory(&entry) != 0) {
        reported = reported || std::string(entry.sz511Text).find("Audio thread did not stop") != std::string::npos;
    }
    EXPECT_TRUE(reported);
    SpectrumBuffer.FreeAll();
}

TEST_F(ShutDown, RecordsWhetherTheSoundThreadRan)
{
    UConfig.StartSoundThread = 1;
    StartAndRunUp();
    FormClose(form_);
    const std::string settings = test_support::ReadFile(File("SETTINGS.INI"));
    EXPECT_NE(settings.find("StartSoundThread=1"), std::string::npos);
}

// "Exit without saving" leaves every file as it was; the steps not marked as saving still run.
TEST_F(ShutDown, ExitWithoutSavingLeavesTheFilesByteIdentical)
{
    StartAndRunUp();
    MConfig.HttpPortNr += 1;
    FormClose(form_);
    const std::string machine = test_support::ReadFile(File("MCONFIG.INI"));
    const std::string user = test_support::ReadFile(File("SETTINGS.INI"));
    ASSERT_FALSE(user.empty());

    T_MainWindow second;
    StartAgain(second);
    UConfig.Display[0].WaterScrollInterval = 7.5;
    MConfig.HttpPortNr = 8123;
    second.ExitWithoutSaving = 1;
    FormClose(second);
    EXPECT_EQ(test_support::ReadFile(File("MCONFIG.INI")), machine);
    EXPECT_EQ(test_support::ReadFile(File("SETTINGS.INI")), user);
    EXPECT_EQ(engine_.terminateAll, 2);  // the engine is stopped either way
}

TEST_F(ShutDown, ConfirmExitAsksFirst)
{
    StartAndRunUp();
    MConfig.ConfirmExit = 0;
    int asked = 0;
    int answer = 4;
    form_.Hooks.AskYesNoCancel = [&](const char* caption, const char*) {
        ++asked;
        EXPECT_STREQ(caption, "Closing Telvoro");
        return answer;
    };
    EXPECT_TRUE(FormCloseQuery(form_));
    EXPECT_EQ(asked, 0);
    MConfig.ConfirmExit = 1;
    for (int a : {4, 2}) {
        answer = a;
        EXPECT_FALSE(FormCloseQuery(form_));
    }
    answer = 1;
    EXPECT_TRUE(FormCloseQuery(form_));
    EXPECT_EQ(asked, 3);
    MConfig.ConfirmExit = 0;
}

// A second instance uses its own files and shows its number in its captions.
TEST_F(ShutDown, SecondInstanceFilesAndCaptions)
{
    const int first = PLAT_TryLockInstance(0);  // the first instance
    ASSERT_GE(first, 0);
    std::vector<std::string> splashCaptions;
    T_SplashWindowHooks hooks;
    hooks.Create = [] { return static_cast<void*>(&InstanceInfo); };
    hooks.SetCaption = [&](const char* caption) { splashCaptions.emplace_back(caption); };
    SplashScreen_SetWindowHooks(hooks);
    StartAndRunUp();
    EXPECT_EQ(InstanceInfo.InstanceNr, 1);
    EXPECT_EQ(form_.Caption, "Telvoro [2]");
    EXPECT_EQ(form_.MachineConfigFile, "MCONFIG2.INI");
    EXPECT_EQ(form_.UserConfigFile, "SETTING2.INI");
    EXPECT_TRUE(std::filesystem::exists(runtime_.file("Telvoro2")));  // its message endpoint
    MConfig.HttpPortNr += 1;
    FormClose(form_);
    EXPECT_TRUE(Exists("MCONFIG2.INI"));
    EXPECT_TRUE(Exists("SETTING2.INI"));
    EXPECT_FALSE(Exists("SETTINGS.INI"));
    EXPECT_NE(std::find(splashCaptions.begin(), splashCaptions.end(), "Loading Telvoro [2]"), splashCaptions.end());
    EXPECT_NE(std::find(splashCaptions.begin(), splashCaptions.end(), "Closing Telvoro [2]"), splashCaptions.end());
    PLAT_UnlockInstance(first);
}

TEST_F(ShutDown, StepsAreShownOnTheFirstMacroButton)
{
    StartAndRunUp();
    std::vector<std::string> steps;
    form_.Hooks.SetMacroButtonCaption0 = [&](const std::string& text) { steps.push_back(text); };
    FormClose(form_);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "FormClose done");
    EXPECT_NE(std::find(steps.begin(), steps.end(), "Saving config data"), steps.end());
    EXPECT_NE(std::find(steps.begin(), steps.end(), "Terminating audio thread"), steps.end());
}

}  // namespace

}  // namespace shutdown_test
