// Applying the configuration switches the sound input off when the settings say so, so that
// the chain runs on the generator; an input that is on, or a file being analysed, is left alone.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/adapt_config.h"
#include "app/main_window.h"
#include "app/shutdown.h"
#include "config/defaults.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "engine/sound_thread.h"

namespace adapt_config_test {

namespace {

class AdaptConfigSwitch : public testing::Test {
protected:
    void SetUp() override
    {
        CFG_LoadDefaults();
        std::snprintf(MConfig.AudioInputDeviceOrDriver, 256, "%s", "hw:0");
        std::snprintf(MConfig.AudioOutputDeviceOrDriver, 256, "%s", "hw:0");
    }
    void TearDown() override
    {
        FreeInputBuffers(form_);  // the analyser's FFT that applying the settings prepared
        SOUND_InputEnabled.store(0);
        SOUND_OutputEnabled.store(0);
        CFG_LoadDefaults();
    }
    T_MainWindow form_;
};

TEST_F(AdaptConfigSwitch, InputOffInTheSettingsSwitchesTheInputOff)
{
    UConfig.StartSoundInput = 0;
    UConfig.StartSoundOutput = 0;
    SOUND_InputEnabled.store(1);
    SOUND_OutputEnabled.store(1);
    AdaptConfig(form_);
    EXPECT_EQ(SOUND_InputEnabled.load(), 0);
    EXPECT_EQ(SOUND_OutputEnabled.load(), 0);
}

TEST_F(AdaptConfigSwitch, AnInputThatIsOnIsLeftAsTheDeviceSetUpMadeIt)
{
    UConfig.StartSoundInput = 1;
    for (const int32_t enabled : {0, 1}) {
        SOUND_InputEnabled.store(enabled);
        SOUND_OutputEnabled.store(enabled);
        AdaptConfig(form_);
        EXPECT_EQ(SOUND_InputEnabled.load(), enabled);
        EXPECT_EQ(SOUND_OutputEnabled.load(), enabled);
    }
}

}  // namespace

}  // namespace adapt_config_test
