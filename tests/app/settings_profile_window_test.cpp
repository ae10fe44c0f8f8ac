// Loading a settings profile from the File menu's recent list while the main window runs: what
// the profile holds reaches the parts that keep their own copy of it (the reference spectrum
// when it is shown and its file exists, the scripts' "initialising" event, the Hell font of an
// open digimode terminal, the time-signal decoder window, the receivers' compensation files and
// panels, the calibrators), and a profile that switches them off or names a file that is gone
// is followed as well.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/user_settings_files.h"
#include "app/window_registry.h"
#include "config/digimode_settings.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "devices/perseus_control.h"
#include "devices/receiver_compensation.h"
#include "devices/sdr14_control.h"
#include "digimodes/ui/terminal_form.h"
#include "display/reference_file.h"
#include "display/reference_spectrum.h"
#include "engine/sound_module.h"
#include "menu_test_support.h"
#include "script/conditional_action_events.h"
#include "support/test_support.h"
#include "window_test_support.h"

namespace settings_profile_window_test {

namespace {

using app_test::TelvoroWindow;
using app_test::WaitFor;

// One thing a profile carries: written into the settings before the profile is saved, undone
// in the running program afterwards, and found again once the profile is loaded.
struct ProfileStep {
    const char* name;
    std::function<void()> intoProfile;
    std::function<void()> undoAfterSaving;
    std::function<bool()> applied;
};

std::string HellFontOfTerminal(int channel)
{
    TTerminalForm* terminal = TerminalForms[channel];
    return terminal != nullptr ? terminal->HellStrip().Font().family().toStdString() : std::string();
}

class SettingsProfileWindow : public TelvoroWindow {
protected:
    void SetUp() override
    {
        TelvoroWindow::SetUp();
        StartWindow();
        // The terminal of channel 1 is open while profiles are loaded.
        ASSERT_EQ(ShowWindowByNumber(14, 0), 1);
        ASSERT_TRUE(WaitFor([] { return TerminalForms[0] != nullptr && TerminalForms[0]->isVisible(); }, 10000));
    }
    void TearDown() override
    {
        SDRIQ_LoadCompensationFile(nullptr);
        PERSEUS_LoadCompensationFile(nullptr, nullptr);
        if (window_ != nullptr) {
            window_->Timer1->start();
            CloseWindow();
        }
        TelvoroWindow::TearDown();
    }
    // The profile saved as the user would, then offered as the first recent file.
    void SaveProfile(const char* name)
    {
        ASSERT_TRUE(SPECDISP_SaveSettings(window_->Core(), File(name).c_str()));
        SPECDISP_ClearRecentSettingsFiles();
        SPECDISP_AddRecentSettingsFile(window_->Core(), File(name).c_str());
    }
    // File > (the first recent profile). The main timer holds still meanwhile, so that the
    // one-shot events raised by the load stay to be seen.
    void LoadRecentProfile()
    {
        window_->Timer1->stop();
        app_test::OpenMenu(window_.get(), "MI_File");
        QAction* recent = window_->findChild<QAction*>("MI_RecentFile0");
        ASSERT_NE(recent, nullptr);
        ASSERT_TRUE(recent->isVisible());
        InitEvent = 0;
        recent->trigger();
    }
    void WriteReference(const char* name, int bins)
    {
        std::string text = "type=float_array\r\nnr_of_bins=" + std::to_string(bins) + "\r\narray=\r\n";
        for (int bin = 0; bin < bins; ++bin) text += std::to_string(bin) + ".5\r\n";
        test_support::WriteFile(File(name), text + "end\r\n");
    }
};

TEST_F(SettingsProfileWindow, LoadingAProfileReappliesWhatOtherPartsKeep)
{
    WriteReference("profile.ref", 7);
    test_support::WriteFile(File("ripple.fcf"), "6.0\n");
    const std::vector<ProfileStep> steps = {
        {"reference spectrum",
         [this] {
             UConfig.SpectrumRef.Visible = 1;
             std::snprintf(UConfig.SpectrumRef.FileName, sizeof UConfig.SpectrumRef.FileName, "%s",
                           File("profile.ref").c_str());
         },
         [] { UConfig.SpectrumRef.Visible = 0; },
         [] { return ReferenceSpectrum != nullptr && ReferenceSpectrum->iNrOfBins == 7; }},
        {"initialising event", [] {}, [] {}, [] { return InitEvent == 1; }},
        {"Hell font of the open terminal",
         [] { std::snprintf(DigiModeSettings[0].HellFontName, sizeof DigiModeSettings[0].HellFontName, "Profile Serif"); },
         [] { std::snprintf(DigiModeSettings[0].HellFontName, sizeof DigiModeSettings[0].HellFontName, "Arial"); },
         [] { return HellFontOfTerminal(0) == "Profile Serif"; }},
        {"time-signal decoder window", [] { UConfig.DCF77Active = 1; }, [] { UConfig.DCF77Active = 0; },
         [] { return APP_ChildFormVisible(CHILD_TIME_SIGNAL_DECODER); }},
        {"receiver compensation files",
         [this] {
             std::snprintf(UConfig.SdrIqFftCompensationFile, sizeof UConfig.SdrIqFftCompensationFile, "%s",
                           File("ripple.fcf").c_str());
             std::snprintf(UConfig.PerseusFftCompensationFile, sizeof UConfig.PerseusFftCompensationFile, "%s",
                           File("ripple.fcf").c_str());
         },
         [] {
             SDRIQ_LoadCompensationFile(nullptr);
             PERSEUS_LoadCompensationFile(nullptr, nullptr);
         },
         [] {
             const double up = std::pow(10.0, 6.0 / 20.0);
             return std::abs(SDRIQ_CompensationTable()[4096] - up) < 1e-9 &&
                    std::abs(PERSEUS_CompensationTable()[4096] - up) < 1e-9;
         }},
        {"receiver panels refreshed",
         [] {},
         [] {
             SDRIQ_PanelNeedsRefresh.store(false);
             PERSEUS_PanelNeedsRefresh.store(false);
         },
         [] { return SDRIQ_PanelNeedsRefresh.load() && PERSEUS_PanelNeedsRefresh.load(); }},
        {"calibrators asked to start afresh", [] {}, [] { SOUND_CalibratorRequest.store(0); },
         [] { return SOUND_CalibratorRequest.load() != 0; }},
    };
    for (const ProfileStep& step : steps) step.intoProfile();
    SaveProfile("everything.usr");
    for (const ProfileStep& step : steps) step.undoAfterSaving();
    ASSERT_NE(HellFontOfTerminal(0), "Profile Serif");
    ASSERT_FALSE(APP_ChildFormVisible(CHILD_TIME_SIGNAL_DECODER));
    ASSERT_TRUE(ReferenceSpectrum == nullptr || ReferenceSpectrum->iNrOfBins != 7);

    LoadRecentProfile();
    // The terminal takes the settings on its own next tick; the rest happens in the load.
    for (const ProfileStep& step : steps) EXPECT_TRUE(WaitFor(step.applied, 10000)) << step.name;
}

TEST_F(SettingsProfileWindow, AProfileThatSwitchesThemOffIsFollowedToo)
{
    WriteReference("shown.ref", 5);
    UConfig.SpectrumRef.Visible = 1;
    std::snprintf(UConfig.SpectrumRef.FileName, sizeof UConfig.SpectrumRef.FileName, "%s", File("gone.ref").c_str());
    UConfig.DCF77Active = 0;
    SaveProfile("quiet.usr");

    ASSERT_EQ(ShowDCF77Form(), 1);
    ASSERT_TRUE(WaitFor([] { return APP_ChildFormVisible(CHILD_TIME_SIGNAL_DECODER); }, 10000));
    std::snprintf(UConfig.SpectrumRef.FileName, sizeof UConfig.SpectrumRef.FileName, "%s", File("shown.ref").c_str());
    ASSERT_TRUE(LoadSpectrumFromRefFile(UConfig.SpectrumRef.FileName, &ReferenceSpectrum));

    LoadRecentProfile();
    EXPECT_FALSE(APP_ChildFormExists(CHILD_TIME_SIGNAL_DECODER));
    EXPECT_EQ(UConfig.DCF77Active, 0);
    // The profile's reference file is gone: the one shown stays.
    ASSERT_NE(ReferenceSpectrum, nullptr);
    EXPECT_EQ(ReferenceSpectrum->iNrOfBins, 5);
    EXPECT_EQ(std::filesystem::path(UConfig.SpectrumRef.FileName).filename(), "gone.ref");
}

}  // namespace

}  // namespace settings_profile_window_test
