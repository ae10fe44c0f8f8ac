// What reaches the main window from outside its controls: hot keys running macro buttons (not
// those with modifier bits), Esc bringing menus and border back, power events asking the engine
// once to close and then to reopen its devices, inter-program audio blocks refused while their
// reception is off, the info text in the menu bar's corner, and minimising to the tray.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/window_procedure.h"
#include "app_test_support.h"
#include "config/macro_settings.h"
#include "config/user_config.h"
#include "engine/audio_settings.h"
#include "engine/sound_module.h"
#include "engine/sound_thread.h"
#include "support/alsa_config.h"

namespace window_procedure_test {

namespace {

using app_test::DrainErrorHistory;
using app_test::g_probeCalls;

// Counts lines, not occurrences: a line that holds the text twice still adds one, and no match
// gives 0.
int Count(const std::vector<std::string>& lines, const std::string& part)
{
    int n = 0;
    for (const std::string& line : lines) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// Fixture for handlers that work on global state. SetUp copies the whole user configuration and
// the macro tables, the tests then overwrite single fields freely, and TearDown puts both copies
// back, so no setting changed here reaches the next test.
class WindowProcedure : public app_test::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        savedUser_ = std::make_unique<T_UConfig>(UConfig);
        savedMacros_ = std::make_unique<T_MacroTables>(MacroTables);
        // The hook reads active_ each time it is called, so a test can switch the window to
        // inactive halfway through.
        form_.Hooks.IsActiveWindow = [this] { return active_; };
        SOUND_PowerSuspend.store(0);
    }
    void TearDown() override
    {
        UConfig = *savedUser_;
        MacroTables = *savedMacros_;
        // The suspend flag and the tray flag are globals outside the two saved copies, so they are
        // reset by hand.
        SOUND_PowerSuspend.store(0);
        TrayIconShown = 0;
        AppTest::TearDown();
    }
    void SetButton(int i, int32_t hotkey, const char* commands)
    {
        MacroButtonTable[i].Hotkey = hotkey;
        std::snprintf(MacroButtonTable[i].Commands, sizeof MacroButtonTable[i].Commands, "%s", commands);
    }
    std::unique_ptr<T_UConfig> savedUser_;
    std::unique_ptr<T_MacroTables> savedMacros_;
    bool active_ = true;
};

TEST_F(WindowProcedure, HotKeysRunEveryMatchingMacroButton)
{
    // Every button is emptied first: a hot key left in the tables could otherwise add calls to the
    // count below.
    for (int i = 0; i < CFG_NUM_MACRO_BUTTONS; ++i) SetButton(i, 0, "");
    SetButton(2, 65, "spectrum first");
    SetButton(5, 65, "spectrum second");
    SetButton(6, 65 | 0x2000, "spectrum ctrl");  // Ctrl+A: polled elsewhere, never matched here
    SetButton(7, 66, " ");                        // no commands
    int focused = -1;
    form_.Hooks.FocusMacroButton = [&focused](int button) { focused = button; };
    EXPECT_TRUE(OnApplicationKey(form_, 65) == false);  // the key stays unhandled
    ASSERT_EQ(g_probeCalls.size(), 2u);
    // The probe receives what follows the command word, with its leading space: "spectrum first"
    // arrives as " first".
    EXPECT_EQ(g_probeCalls[0].text, " first");
    EXPECT_EQ(g_probeCalls[1].text, " second");
    EXPECT_EQ(g_probeCalls[0].callerKind, CLI_KIND_MACRO);
    // Buttons 2 and 5 both match 65; the variable keeps the last button reported, which is 5.
    EXPECT_EQ(focused, 5);
    // Button 7 matches key 66, but its commands are a single blank, so nothing counts as run.
    EXPECT_FALSE(RunMacroForKey(form_, 66));
    active_ = false;  // another window is active: its keys are its own
    OnApplicationKey(form_, 65);
    // The calls add up over the whole test, so an unchanged 2 means the inactive window ran
    // nothing.
    EXPECT_EQ(g_probeCalls.size(), 2u);
}

TEST_F(WindowProcedure, EscapeBringsMenusAndBorderBack)
{
    UConfig.HideBorderAndMenus = 0;
    // With nothing hidden, Esc is not consumed and the key stays unhandled.
    EXPECT_FALSE(OnApplicationKey(form_, 27));
    EXPECT_EQ(MainWindowMenusHidden, 0);
    UConfig.HideBorderAndMenus = 1;
    MainWindowMenusHidden = 1;
    EXPECT_TRUE(OnApplicationKey(form_, 27));
    EXPECT_EQ(MainWindowMenusHidden, 0);
    // Esc clears the setting as well as the current state.
    EXPECT_EQ(UConfig.HideBorderAndMenus, 0);
}

TEST_F(WindowProcedure, PowerEventsCloseOnceAndReopen)
{
    test_support::ScopedAlsaConfig alsa(test_support::kAlsaDefaultNull);
    EXPECT_EQ(OnPowerBroadcast(7), 1);  // resume without a suspend: nothing
    EXPECT_EQ(Count(DrainErrorHistory(), "Asking audio thread"), 0);
    // Starts from no request, so the 1 checked after the housekeeping comes from the request made
    // below.
    SOUND_InitAudioDevicesRequest.store(0);
    OnPowerBroadcast(4);
    // A second suspend event while already suspended: the flag stays 1 and the closing message is
    // logged once only.
    OnPowerBroadcast(0);
    EXPECT_EQ(SOUND_PowerSuspend.load(), 1);
    // The engine's housekeeping holds the devices closed while the computer sleeps.
    SOUND_RequestInitAudioDevices();
    SOUND_Housekeeping();
    // Housekeeping leaves the request pending while the suspend flag is 1.
    EXPECT_EQ(SOUND_InitAudioDevicesRequest.load(), 1);
    std::vector<std::string> lines = DrainErrorHistory();
    EXPECT_EQ(Count(lines, "received WM_POWERBROADCAST(0x04) .."), 1);
    EXPECT_EQ(Count(lines, "Asking audio thread to close devices before suspend."), 1);
    OnPowerBroadcast(7);
    lines = DrainErrorHistory();
    EXPECT_EQ(Count(lines, "Asking audio thread to re-open devices after suspend."), 1);
    EXPECT_EQ(SOUND_PowerSuspend.load(), 0);
    EXPECT_EQ(SOUND_InitAudioDevicesRequest.load(), 1);
    SOUND_Housekeeping();
    // With the flag back at 0, the same housekeeping call takes the request, 1 to 0.
    EXPECT_EQ(SOUND_InitAudioDevicesRequest.load(), 0);
}

TEST_F(WindowProcedure, AudioBlocksAndEmptyMessagesAreAnsweredZero)
{
    // Compared as a difference, since the counter may already have counted earlier messages.
    const int32_t before = APP_ReceivedCopyDataCount();
    const char audio[4] = {'A', 0, 0, 0};
    EXPECT_EQ(CopyDataWindowProc("", audio, 4, "data"), 0u);
    EXPECT_EQ(CopyDataWindowProc("", "cmd0", 0, nullptr), 0u);
    // Both messages are counted as received, although each was answered with 0.
    EXPECT_EQ(APP_ReceivedCopyDataCount(), before + 2);
}

TEST_F(WindowProcedure, CaptionInfoTextChangesOnlyWhenDifferent)
{
    int shown = 0;
    std::string text;
    form_.Hooks.ShowCaptionInfo = [&](const std::string& t) {
        ++shown;
        text = t;
    };
    SetCaptionInfoText(form_, "f=1234.5 Hz");
    SetCaptionInfoText(form_, "f=1234.5 Hz");
    // A null text is ignored: the hook is not called and the shown text stays.
    SetCaptionInfoText(form_, nullptr);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(text, "f=1234.5 Hz");
    SetCaptionInfoText(form_, std::string(100, 'x').c_str());
    // Longer texts are cut to 80 characters, here from 100.
    EXPECT_EQ(text.size(), 80u);
    SetCaptionInfoText(form_, "");
}

TEST_F(WindowProcedure, MinimisingGoesToTheTrayOnlyWhenAsked)
{
    int hidden = 0;
    int trayShown = 0;
    form_.Hooks.HideMainWindow = [&hidden] { ++hidden; };
    // A balance of shows and removals: one show gives 1, and the click's removal brings it back to
    // 0.
    form_.Hooks.ShowTrayIcon = [&trayShown](bool show) { trayShown += show ? 1 : -1; };
    UConfig.MinimizeToSystemTray = 0;
    EXPECT_FALSE(OnApplicationMinimize(form_));
    EXPECT_EQ(hidden, 0);
    UConfig.MinimizeToSystemTray = 1;
    EXPECT_TRUE(OnApplicationMinimize(form_));
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(trayShown, 1);
    EXPECT_EQ(TrayIconShown, 1);
    OnTrayIconClick(form_);
    EXPECT_EQ(trayShown, 0);
    EXPECT_EQ(TrayIconShown, 0);
}

}  // namespace

}  // namespace window_procedure_test
