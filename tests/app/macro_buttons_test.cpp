// Macro buttons without a window: captions from their expressions (once, or on every refresh),
// colours from button[n].color in the system's byte order, clicks that run or edit, two buttons
// on one hot key, an always-active hot key held down running its button once (injected key
// state), and the editor's fields and hot-key codes and names.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/hot_keys.h"
#include "app/macro_buttons.h"
#include "app/main_loop.h"
#include "app/window_procedure.h"
#include "app_test_support.h"
#include "config/macro_settings.h"
#include "script/macro_button_command.h"

namespace macro_buttons_test {

namespace {

// Runs the macro-button logic with callbacks in place of a window, so captions, colours and editor
// requests land in containers that a test can inspect. A test fills rows of the macro table,
// starts the work by a refresh, a click, a key or a poll, then checks the recorded calls, the
// colour requests or the script variables. The table and the callbacks are shared by the whole
// process, so the fixture saves or detaches them around each test. Button indices start at 0 in
// the table and at 1 in the script and the editor titles.
class MacroButtons : public app_test::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        CLI_RegisterButtonHandler();
        savedMacros_ = std::make_unique<T_MacroTables>(MacroTables);
        for (T_MacroDef& b : MacroButtonTable) b = T_MacroDef{};
        // With -1 both requested and shown, a refresh reports no colour for a button, so the
        // colour test can expect exactly one call for the whole table.
        for (int32_t& shown : MacroButtonColorShown) shown = -1;
        T_MacroButtonView view;
        view.SetCaption = [this](int i, const std::string& text) { captions_[i] = text; };
        view.SetColour = [this](int i, int32_t colour) { colours_.push_back({i, colour}); };
        view.EditMacro = [this](const char* caption, int mode, T_MacroDef*) {
            edits_.push_back(std::string(caption) + " mode " + std::to_string(mode));
            return false;
        };
        APP_SetMacroButtonView(view);
        // Reads active_ at the time of the call, so a test can switch the window's state between
        // two polls.
        form_.Hooks.IsActiveWindow = [this] { return active_; };
    }
    void TearDown() override
    {
        // The callbacks capture the fixture, and those of the hot-key source capture locals of a
        // test body that has already returned, so both are detached before anything else can call
        // them.
        APP_SetMacroButtonView({});
        APP_SetHotKeySource({});
        MacroTables = *savedMacros_;
        for (int32_t& shown : MacroButtonColorShown) shown = -1;
        AppTest::TearDown();
    }
    // The caption is a script expression, so literal text needs its own quotes inside the string.
    // With the default options a caption is neither due nor periodic and a refresh skips it. Text
    // too long for its field is cut and still terminated.
    static void Set(int i, const char* caption, const char* commands, int32_t options = 0, int32_t hotkey = 0)
    {
        T_MacroDef& b = MacroButtonTable[i];
        std::snprintf(b.Caption, sizeof b.Caption, "%s", caption);
        std::snprintf(b.Commands, sizeof b.Commands, "%s", commands);
        b.Options = options;
        b.Hotkey = hotkey;
    }
    // Gives -1 for a variable that does not exist, which tests use as the sign that a button's
    // commands did not run.
    static double Number(const char* name)
    {
        const T_CLI_Variable* v = CLI_FindVariable(name, nullptr);
        if (v == nullptr) return -1;
        return v->value.iType == CLI_TYPE_INT ? v->value.iValue : v->value.dblValue;
    }

    std::unique_ptr<T_MacroTables> savedMacros_;
    std::map<int, std::string> captions_;
    std::vector<std::pair<int, int32_t>> colours_;
    std::vector<std::string> edits_;
    bool active_ = false;
};

TEST_F(MacroButtons, CaptionsAreEvaluatedOnceOrOnEveryRefresh)
{
    // Button 0 is due once and button 1 on every refresh; button 2 has no caption and falls back
    // on its index, button 3 fails and shows the error text, and button 4 has no option set.
    Set(0, "\"n=\"+str(\"#0\",n)", "", CFG_MACRO_CAPTION_DUE);
    Set(1, "\"m=\"+str(\"#0\",n)", "", CFG_MACRO_UPDATE_PERIODICALLY);
    Set(2, "", "", CFG_MACRO_CAPTION_DUE);
    Set(3, "1/0", "", CFG_MACRO_CAPTION_DUE);
    Set(4, "\"never\"", "", 0);
    T_CLI_Context* c = CLI_GetContext(CLI_KIND_MACRO, "n=1");
    CLI_ExecuteLine(c);
    CLI_ReleaseContext(c);
    UpdateMacroButtons(form_);
    EXPECT_EQ(captions_[0], "n=1");
    EXPECT_EQ(captions_[1], "m=1");
    EXPECT_EQ(captions_[2], "<macro2>");
    EXPECT_NE(captions_[3].find("division"), std::string::npos) << captions_[3];
    EXPECT_EQ(captions_.count(4), 0u);
    // The refresh clears the due bit, so the second one leaves button 0 alone although n is 2 by
    // then.
    EXPECT_EQ(MacroButtonTable[0].Options & CFG_MACRO_CAPTION_DUE, 0);
    captions_.clear();
    c = CLI_GetContext(CLI_KIND_MACRO, "n=2");
    CLI_ExecuteLine(c);
    CLI_ReleaseContext(c);
    UpdateMacroButtons(form_);
    EXPECT_EQ(captions_.count(0), 0u);  // shown once, kept
    EXPECT_EQ(captions_[1], "m=2");
}

TEST_F(MacroButtons, ColourCommandInsideAButtonColoursThatButton)
{
    Set(2, "\"red\"", "button.color=0xFF0000");
    // Without an index the command means the button that is running. It only stores the request;
    // the colour reaches the view at the next refresh.
    RunOrEditMacroButton(form_, APP_MOUSE_LEFT, 2);
    EXPECT_EQ(MacroButtonColorRequest[2], 0xFF0000);
    UpdateMacroButtons(form_);
    ASSERT_EQ(colours_.size(), 1u);
    EXPECT_EQ(colours_[0], std::make_pair(2, 0x0000FF));  // red in the system's 0x00BBGGRR
    UpdateMacroButtons(form_);
    EXPECT_EQ(colours_.size(), 1u);  // the same request changes nothing
    // A request of -1 takes the colour back; it reaches the view as -1, without the byte swap.
    MacroButtonColorRequest[2] = -1;
    UpdateMacroButtons(form_);
    EXPECT_EQ(colours_.back(), std::make_pair(2, -1));
    EXPECT_EQ(CurrentMacroButton, -1);  // no button runs any more
}

TEST_F(MacroButtons, ButtonCommandErrors)
{
    // Script indices run from 1 to 16, so button[16] sets request 15. A fraction is rounded: 1.6
    // becomes button 2, which is request 1, where cutting it off would give request 0. An unknown
    // component, or a colour without an assignment, is no error but sets nothing.
    const struct {
        const char* text;
        int error;
        int button;  // whose request must be 0x123 afterwards, -1 none
    } rows[] = {
        {"button.color=0x123", CLI_ERR_BAD_INDEX, -1},  // outside any button
        {"button[0].color=0x123", CLI_ERR_BAD_INDEX, -1},
        {"button[17].color=0x123", CLI_ERR_BAD_INDEX, -1},
        {"button[2", CLI_ERR_BRACKET, -1},
        {"button[2]color=0x123", CLI_ERR_COMPONENT_MISSING, -1},
        {"button[2].size=0x123", 0, -1},
        {"button[2].color", 0, -1},
        {"button[1.6].color=0x123", 0, 1},
        {"button[16].color=0x123", 0, 15},
    };
    for (const auto& r : rows) {
        // Clears what the previous row left, so that the check of all buttons below also notices a
        // colour that went to the wrong one.
        for (int32_t& c : MacroButtonColorRequest) c = -1;
        T_CLI_Context* c = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, r.text);
        EXPECT_EQ(CLI_ExecuteLine(c), r.error) << r.text;
        CLI_ReleaseContext(c);
        for (int i = 0; i < CLI_NUM_MACRO_BUTTONS; ++i) {
            EXPECT_EQ(MacroButtonColorRequest[i], i == r.button ? 0x123 : -1) << r.text << " button " << i;
        }
    }
}

TEST_F(MacroButtons, ARemoteCallerColoursNoButton)
{
    // With a button marked as running, both forms name an existing button, so the refusal must
    // come from the caller's kind and not from a bad index.
    for (const char* line : {"button[1].color=1", "button.color=1"}) {
        CurrentMacroButton = 0;  // even while a button runs
        T_CLI_Context* c = CLI_GetContext(CLI_KIND_REMOTE, line);
        EXPECT_EQ(CLI_ExecuteLine(c), CLI_ERR_REMOTE_DENIED) << line;
        CLI_ReleaseContext(c);
        EXPECT_EQ(MacroButtonColorRequest[0], -1) << line;
    }
    // The variable is global, and other tests rely on no button running.
    CurrentMacroButton = -1;
}

TEST_F(MacroButtons, RightClickRemAndEmptyCommandsOpenTheEditor)
{
    Set(0, "", "spectrum run");
    Set(1, "", "REM not a macro");
    Set(2, "", "// a note: the line runs");
    Set(3, "", "");
    RunOrEditMacroButton(form_, APP_MOUSE_RIGHT, 0);
    RunOrEditMacroButton(form_, APP_MOUSE_LEFT, 1);
    RunOrEditMacroButton(form_, APP_MOUSE_LEFT, 2);
    RunOrEditMacroButton(form_, APP_MOUSE_LEFT, 3);
    EXPECT_EQ(edits_, (std::vector<std::string>{"Macro Button Editor - button[1] mode 0",
                                                "Macro Button Editor - button[2] mode 0",
                                                "Macro Button Editor - button[4] mode 0"}));
    // The right click on button 0 must not run its commands as well, so nothing has been recorded
    // before the left click below.
    EXPECT_TRUE(app_test::g_probeCalls.empty());
    RunOrEditMacroButton(form_, APP_MOUSE_LEFT, 0);
    ASSERT_EQ(app_test::g_probeCalls.size(), 1u);
    EXPECT_EQ(app_test::g_probeCalls[0].callerKind, CLI_KIND_MACRO);
    RunOrEditMacroButton(form_, APP_MOUSE_LEFT, 16);  // no such button
    EXPECT_EQ(edits_.size(), 3u);
}

TEST_F(MacroButtons, IndexFromTheControlsName)
{
    EXPECT_EQ(MacroButtonIndexFromName("Btn_Macro1"), 0);
    EXPECT_EQ(MacroButtonIndexFromName("Btn_Macro12"), 11);
    EXPECT_EQ(MacroButtonIndexFromName("Btn_Macro"), -1);
}

TEST_F(MacroButtons, TwoButtonsOnOneHotKeyRunInButtonOrder)
{
    // Code 628 is 116 (F5) plus 512 for Ctrl. The second button reads what the first one sets, so
    // k5 is 2 only if button 1 ran before button 4.
    Set(1, "", "k2=1", 0, 628);
    Set(4, "", "k5=k2+1", 0, 628);
    Set(6, "", "k7=1", 0, 116);  // F5 without Ctrl
    EXPECT_TRUE(RunMacroForKey(form_, 628));
    EXPECT_EQ(Number("k2"), 1);
    EXPECT_EQ(Number("k5"), 2);
    EXPECT_EQ(Number("k7"), -1);
}

TEST_F(MacroButtons, AHeldAlwaysActiveHotKeyRunsItsButtonOnce)
{
    Set(3, "", "held=held+1", CFG_MACRO_HOTKEY_ALWAYS, 628);
    Set(5, "", "other=1", 0, 629);  // not always active: not watched
    std::vector<int32_t> watched;
    bool down = false;
    // The first callback receives the codes to watch, the second answers whether a key is down at
    // the moment of a poll.
    APP_SetHotKeySource({[&watched](const std::vector<int32_t>& codes) { watched = codes; },
                         [&down](int32_t code) { return down && code == 628; }});
    T_CLI_Context* c = CLI_GetContext(CLI_KIND_MACRO, "held=0");
    CLI_ExecuteLine(c);
    CLI_ReleaseContext(c);
    PollHotKeys(form_);
    EXPECT_EQ(watched, std::vector<int32_t>{628});
    EXPECT_EQ(Number("held"), 0);
    down = true;
    // Only the change from up to down runs the button, so five polls of a held key count once.
    for (int tick = 0; tick < 5; ++tick) PollHotKeys(form_);
    EXPECT_EQ(Number("held"), 1);
    down = false;
    // A poll must see the key up before the next press counts; without it both presses would look
    // like one long hold.
    PollHotKeys(form_);
    down = true;
    PollHotKeys(form_);
    EXPECT_EQ(Number("held"), 2);
    // While Telvoro's main window is active its own key handling runs the buttons.
    active_ = true;
    // The release is polled first, so this is a new press and only the active window keeps the
    // count at 2.
    down = false;
    PollHotKeys(form_);
    down = true;
    PollHotKeys(form_);
    EXPECT_EQ(Number("held"), 2);
}

TEST_F(MacroButtons, TheSourceLearnsTheKeysOnlyWhenTheyChange)
{
    int told = 0;
    APP_SetHotKeySource({[&told](const std::vector<int32_t>&) { ++told; }, nullptr});
    Set(0, "", "x=1", CFG_MACRO_HOTKEY_ALWAYS, 65);
    Set(1, "", "x=2", CFG_MACRO_HOTKEY_ALWAYS, 65);
    // Two buttons on the same key give one entry in the list.
    EXPECT_EQ(APP_AlwaysActiveHotKeys(), std::vector<int32_t>{65});
    APP_WatchAlwaysActiveHotKeys();
    APP_WatchAlwaysActiveHotKeys();
    EXPECT_EQ(told, 1);
    // The list becomes 65 and 66, which differs from the one last handed over, so the source is
    // told again.
    MacroButtonTable[1].Hotkey = 66;
    APP_WatchAlwaysActiveHotKeys();
    EXPECT_EQ(told, 2);
    EXPECT_FALSE(APP_IsHotKeyDown(65));  // a source without key state
}

TEST(HotKeyCodes, NamesAndCapturedCodes)
{
    // Shift adds 256 and Ctrl 512 to the key code: F1 is 112, so 368 is SHIFT-F1 and 624 is
    // CTRL-F1. Codes other than F1 to F12, alone or with one of these two, have an empty name
    // here.
    const struct {
        int32_t code;
        const char* name;
    } names[] = {{112, "F1"}, {123, "F12"}, {124, ""}, {368, "SHIFT-F1"}, {379, "SHIFT-F12"},
                 {624, "CTRL-F1"}, {628, "CTRL-F5"}, {635, "CTRL-F12"}, {1140, ""}, {65, ""}, {0, ""}};
    for (const auto& n : names) EXPECT_EQ(HOTKEY_Name(n.code), n.name) << n.code;
    EXPECT_EQ(HOTKEY_CapturedCode(116, false, true, false), 628);
    // Backspace (8) and Delete (46) alone give 0, the code for no hot key; with Shift, Backspace
    // is an ordinary code, 8 + 256 = 264. A modifier without a key also gives 0.
    EXPECT_EQ(HOTKEY_CapturedCode(8, false, false, false), 0);
    EXPECT_EQ(HOTKEY_CapturedCode(46, false, false, false), 0);
    EXPECT_EQ(HOTKEY_CapturedCode(8, true, false, false), 264);
    EXPECT_EQ(HOTKEY_CapturedCode(65, true, true, true), 65 + 0x700);
    EXPECT_EQ(HOTKEY_CapturedCode(0, true, false, false), 0);
}

TEST(MacroEditFields, RoundTripAndHotKeyText)
{
    T_MacroDef d{};
    std::snprintf(d.Caption, sizeof d.Caption, "\"Pause\"");
    std::snprintf(d.Commands, sizeof d.Commands, "sp.pause=1");
    d.Options = CFG_MACRO_UPDATE_PERIODICALLY;
    d.Hotkey = 628;
    T_MacroEditFields f = MACRO_EditFields(d);
    EXPECT_EQ(f.Hotkey, "628");
    EXPECT_TRUE(f.UpdatePeriodically);
    EXPECT_FALSE(f.HotkeyAlwaysActive);
    f.UpdatePeriodically = false;
    f.HotkeyAlwaysActive = true;
    const struct {
        const char* text;
        int32_t hotkey;
    } rows[] = {{"628", 628}, {"", 0}, {"abc", 0}, {"12x", 0}, {"-5", 0}};
    // The whole text must be a number that is not negative: "12x" gives 0, not 12. The periodic
    // option goes because its field was cleared, and taking the fields marks the caption as due so
    // that the next refresh shows the edit.
    for (const auto& r : rows) {
        f.Hotkey = r.text;
        MACRO_TakeEditFields(f, &d);
        EXPECT_EQ(d.Hotkey, r.hotkey) << r.text;
        EXPECT_EQ(d.Options, CFG_MACRO_HOTKEY_ALWAYS | CFG_MACRO_CAPTION_DUE);
    }
    // A negative code in the table shows as an empty field rather than as a number.
    d.Hotkey = -3;
    EXPECT_EQ(MACRO_EditFields(d).Hotkey, "");
}

}  // namespace

}  // namespace macro_buttons_test
