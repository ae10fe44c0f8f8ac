// Fixture of the tests of the script's settings object: a fresh interpreter with "cfg."
// registered, cleared settings records, a temporary data-files directory, and settings files
// written into it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/main_window_services.h"
#include "config/digimode_settings.h"
#include "config/user_config.h"
#include "engine/node_rates.h"
#include "platform/instance_info.h"
#include "script/script_test_support.h"
#include "script/settings_script_handler.h"
#include "support/test_support.h"

namespace settings_script_test {

class SettingsScriptTest : public script_test::ScriptTest {
protected:
    void SetUp() override
    {
        CFG_ClearUserConfig();
        std::memset(DigiModeSettings, 0, sizeof DigiModeSettings);
        ScriptTest::SetUp();
        savedDataDir_ = APP_DataFilesDirectory();
        APP_SetDataFilesDirectory(dir_.path());
        SOUND_VfoFrequency = 0.0;
        MainWindowSettingsCaption.clear();
        MainWindowSettingsCaptionRequest = 0;
        ASSERT_EQ(CFG_RegisterScriptHandler(), 0);
    }
    void TearDown() override
    {
        CLI_RegisterHandler("cfg.", nullptr, 0);
        APP_SetDataFilesDirectory(savedDataDir_);
        ScriptTest::TearDown();
    }

    // Writes a user settings file of the current format into the data-files directory.
    void WriteSettingsFile(const std::string& name, const std::string& sections) const
    {
        test_support::WriteFile(dir_.file(name), "[ABOUT]\nFormatVersion=2\n" + sections);
    }

    std::string FilePath(const std::string& name) const { return dir_.file(name); }

private:
    test_support::TempDir dir_;
    std::string savedDataDir_;
};

}  // namespace settings_script_test
