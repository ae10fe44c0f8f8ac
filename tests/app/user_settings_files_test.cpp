// User settings profiles: saved into the start folder, loaded from the data-files folder with
// ".usr" added to a bare name (not because of dots in folder names), the values back after a
// change; and the recent list, where a known name stays put and a fifth drops the oldest.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/user_settings_files.h"
#include "app_test_support.h"
#include "config/machine_config.h"
#include "config/sample_rates.h"
#include "config/user_config.h"
#include "digimodes/terminal_requests.h"
#include "display/main_form_display.h"
#include "media/analysis_input_record.h"
#include "platform/instance_info.h"
#include "support/test_support.h"

namespace user_settings_files_test {

namespace {

std::vector<std::string> Recent()
{
    std::vector<std::string> names;
    for (const auto& entry : MConfig.RecentFiles) names.emplace_back(entry);
    return names;
}

class SettingsProfiles : public app_test::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        savedUser_ = std::make_unique<T_UConfig>(UConfig);
        savedMachine_ = std::make_unique<T_MConfig>(MConfig);
        savedData_ = APP_DataFilesDirectory();
        std::filesystem::create_directories(data_.path() + "/.local/share");
        APP_SetDataFilesDirectory(data_.path());
        InstanceInfo.StartDirectory = start_.path();
        SPECDISP_ClearRecentSettingsFiles();
        // Loading clamps ranges to half the analysed rate: a live input at 48 kS/s, whatever
        // rate or analysed file an earlier test left behind.
        CFG_SetInputSampleRate(48000);
        UConfig.SampleRateDivisor = 1;
        savedAnalysisMode_ = AudioFileParams.Mode;
        AudioFileParams.Mode = ANALYSIS_MODE_NONE;
        // These tests have no window: loading a profile must not paint into the images of a
        // window that an earlier test of this program linked.
        savedDisplay_ = MainFormDisplay;
        MainFormDisplay.WaterfallBitmaps[0] = nullptr;
        MainFormDisplay.WaterfallBitmaps[1] = nullptr;
        MainFormDisplay.WaterfallImage = nullptr;
        MainFormDisplay.FreqScaleImage = nullptr;
    }
    void TearDown() override
    {
        MainFormDisplay.WaterfallBitmaps[0] = savedDisplay_.WaterfallBitmaps[0];
        MainFormDisplay.WaterfallBitmaps[1] = savedDisplay_.WaterfallBitmaps[1];
        MainFormDisplay.WaterfallImage = savedDisplay_.WaterfallImage;
        MainFormDisplay.FreqScaleImage = savedDisplay_.FreqScaleImage;
        AudioFileParams.Mode = savedAnalysisMode_;
        UConfig = *savedUser_;
        MConfig = *savedMachine_;
        APP_SetDataFilesDirectory(savedData_);
        AppTest::TearDown();
    }
    test_support::TempDir data_;
    test_support::TempDir start_;
    std::unique_ptr<T_UConfig> savedUser_;
    std::unique_ptr<T_MConfig> savedMachine_;
    std::string savedData_;
    T_MainFormDisplay savedDisplay_{};
    int32_t savedAnalysisMode_ = ANALYSIS_MODE_NONE;
};

TEST_F(SettingsProfiles, PathsResolveAgainstTheirFolders)
{
    EXPECT_EQ(APP_SettingsLoadPath("test"), data_.file("test.usr"));
    EXPECT_EQ(APP_SettingsLoadPath("test.ini"), data_.file("test.ini"));
    EXPECT_EQ(APP_SettingsLoadPath("configurations\\cw"), data_.file("configurations/cw.usr"));
    EXPECT_EQ(APP_SettingsLoadPath(".local/share/wspr"), data_.file(".local/share/wspr.usr"));
    EXPECT_EQ(APP_SettingsLoadPath("/home/op/.config/qrss"), "/home/op/.config/qrss.usr");
    EXPECT_EQ(APP_SettingsSavePath("mine"), start_.file("mine"));
    EXPECT_EQ(APP_SettingsSavePath("/tmp/x.usr"), "/tmp/x.usr");
}

TEST_F(SettingsProfiles, SavedChangedLoadedGivesTheValuesBack)
{
    UConfig.NcoFreqHz = 7050000.0;
    UConfig.Display[0].WaterTimeGrid = 3;
    UConfig.Display[0].Section[0].FreqMax = 4321.5;
    ASSERT_TRUE(SPECDISP_SaveSettings(form_, "profile.usr"));
    ASSERT_TRUE(std::filesystem::exists(start_.file("profile.usr")));

    UConfig.NcoFreqHz = 1.0;
    UConfig.Display[0].WaterTimeGrid = 0;
    UConfig.Display[0].Section[0].FreqMax = 100.0;
    std::filesystem::copy_file(start_.file("profile.usr"), data_.file("profile.usr"));
    for (auto& changed : TerminalSettingsChanged) changed.store(0);
    EXPECT_EQ(SPECDISP_LoadSettings(form_, "profile"), 1);
    // Every terminal takes its channel's loaded settings at its next tick.
    for (auto& changed : TerminalSettingsChanged) EXPECT_EQ(changed.exchange(0), 1);
    EXPECT_DOUBLE_EQ(UConfig.NcoFreqHz, 7050000.0);
    EXPECT_EQ(UConfig.Display[0].WaterTimeGrid, 3);
    EXPECT_DOUBLE_EQ(UConfig.Display[0].Section[0].FreqMax, 4321.5);
    EXPECT_EQ(ConfigChangeFlags, 0xFFFFFFFFu);
    EXPECT_EQ(form_.SettingsLoadNesting, 0);
}

TEST_F(SettingsProfiles, RecentListKeepsKnownNamesAndDropsTheOldest)
{
    for (const char* name : {"a.usr", "b.usr", "c.usr", "d.usr"}) SPECDISP_AddRecentSettingsFile(form_, name);
    EXPECT_EQ(Recent(), (std::vector<std::string>{"d.usr", "c.usr", "b.usr", "a.usr"}));
    SPECDISP_AddRecentSettingsFile(form_, "b.usr");  // known: stays where it is
    EXPECT_EQ(Recent(), (std::vector<std::string>{"d.usr", "c.usr", "b.usr", "a.usr"}));
    SPECDISP_AddRecentSettingsFile(form_, "e.usr");
    EXPECT_EQ(Recent(), (std::vector<std::string>{"e.usr", "d.usr", "c.usr", "b.usr"}));
    EXPECT_EQ(SPECDISP_RecentSettingsCaption(1), "d.usr");
    EXPECT_EQ(SPECDISP_ClearRecentSettingsFiles(), 0);
    EXPECT_EQ(Recent(), (std::vector<std::string>{"", "", "", ""}));
}

TEST_F(SettingsProfiles, RecentEntriesLoadAndBecomeTheCurrentProfile)
{
    UConfig.Display[0].WaterTimeGrid = 2;
    ASSERT_TRUE(SPECDISP_SaveSettings(form_, data_.file("wspr.usr").c_str()));
    UConfig.Display[0].WaterTimeGrid = 0;
    SPECDISP_AddRecentSettingsFile(form_, data_.file("wspr.usr").c_str());
    SPECDISP_LoadRecentSettings(form_, 4);  // outside the list: nothing
    SPECDISP_LoadRecentSettings(form_, 1);  // empty: nothing
    EXPECT_EQ(UConfig.Display[0].WaterTimeGrid, 0);
    EXPECT_TRUE(form_.LastSettingsFile.empty());
    SPECDISP_LoadRecentSettings(form_, 0);
    EXPECT_EQ(UConfig.Display[0].WaterTimeGrid, 2);
    EXPECT_EQ(form_.LastSettingsFile, data_.file("wspr.usr"));
}

}  // namespace

}  // namespace user_settings_files_test
