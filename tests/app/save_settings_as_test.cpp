// File > "Save Settings As": a name the settings cannot be written under is said to the user in
// a message box and stays out of the recent files; a good name is saved and remembered.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/file_menu.h"
#include "app_test_support.h"
#include "config/machine_config.h"
#include "support/test_support.h"

namespace save_settings_as_test {

namespace {

class SaveSettingsAs : public app_test::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        std::memcpy(savedRecent_, MConfig.RecentFiles, sizeof savedRecent_);
        for (auto& entry : MConfig.RecentFiles) entry[0] = '\0';
        form_.Hooks.SaveDialog = [this](T_FileDialogRequest& request) {
            request.FileName = chosen_;
            return true;
        };
        form_.Hooks.MessageBox = [this](const char*, const char* text) { shown_.emplace_back(text); };
    }
    void TearDown() override
    {
        form_.Hooks.SaveDialog = nullptr;
        form_.Hooks.MessageBox = nullptr;
        std::memcpy(MConfig.RecentFiles, savedRecent_, sizeof savedRecent_);
        AppTest::TearDown();
    }
    test_support::TempDir dir_;
    std::string chosen_;
    std::vector<std::string> shown_;
    decltype(MConfig.RecentFiles) savedRecent_{};
};

TEST_F(SaveSettingsAs, ANameThatCannotBeWrittenIsSaidAndNotRemembered)
{
    chosen_ = dir_.file("no such folder/profile.usr");
    Menu_SaveSettingsClick(form_);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_NE(shown_[0].find(chosen_), std::string::npos) << shown_[0];
    EXPECT_STREQ(MConfig.RecentFiles[0], "");
    EXPECT_FALSE(std::filesystem::exists(chosen_));

    chosen_ = dir_.file("profile.usr");
    Menu_SaveSettingsClick(form_);
    EXPECT_EQ(shown_.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(chosen_));
    EXPECT_EQ(std::string(MConfig.RecentFiles[0]), chosen_);
}

}  // namespace

}  // namespace save_settings_as_test
