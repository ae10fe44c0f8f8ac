// The main timer in a tick harness: the start-up countdown and its phases, when the main loop
// may run, the cadences of its periodic work, the questions it asks for the sound thread and
// the status line.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/main_graph.h"
#include "config/config_store.h"
#include "config/machine_config.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "display/spectrum_history.h"
#include "engine/input_sources.h"
#include "main_loop_harness.h"
#include "script/interpreter_context.h"
#include "script/statements.h"
#include "util/crc16.h"
#include "util/error_history.h"

namespace main_loop_test {

namespace {

using app_test::MainWindowHarness;

// The error-history texts entered since the last call.
std::vector<std::string> TakeErrorHistory()
{
    std::vector<std::string> texts;
    T_ErrorHistoryEntry entry{};
    while (DEBUG_ReadErrorHistory(&entry) != 0) texts.emplace_back(entry.sz511Text);
    return texts;
}

bool Contains(const std::vector<std::string>& texts, const std::string& part)
{
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

size_t IndexOf(const std::vector<std::string>& texts, const std::string& text)
{
    return static_cast<size_t>(std::find(texts.begin(), texts.end(), text) - texts.begin());
}

class MainTimer : public MainWindowHarness {};

// The countdown runs 20 down to 0 on consecutive calls; the phases 7..0 run in order on the
// 13th to 20th call, and the first main-loop cycle runs on the 21st.
TEST_F(MainTimer, StartUpPhasesRunInOrderBeforeTheFirstCycle)
{
    UConfig.StartSoundThread = 1;
    Start();
    EXPECT_EQ(GuiBusyCount, 0);  // lowered by the first show
    splashTexts_.clear();
    for (int call = 1; call <= APP_STARTUP_COUNTDOWN; ++call) {
        Tick();
        EXPECT_EQ(form_.InitCountdown, APP_STARTUP_COUNTDOWN - call);
        EXPECT_EQ(engine_.housekeeping, 0) << "call " << call;
        EXPECT_EQ(engine_.threadExists, call >= 15) << "call " << call;  // phase 5 is the 15th call
    }
    Tick();
    EXPECT_EQ(engine_.housekeeping, 1);
    const std::vector<std::string> expected = {"init timer = 7", "init timer = 6", "Redirecting message handlers",
                                               "init timer = 5", "Back in main..", "init timer = 4",
                                               "init timer = 3", "opening spectrum buffers", "Opening spectrum buffer done.",
                                               "init timer = 2", "Scanning for plugins..", "Plugin-scan done.",
                                               "init timer = 1", "init timer = 0"};
    size_t last = 0;
    for (const std::string& text : expected) {
        const size_t at = IndexOf(splashTexts_, text);
        ASSERT_LT(at, splashTexts_.size()) << text;
        EXPECT_GE(at, last) << text;
        last = at;
    }
    EXPECT_EQ(IndexOf(splashTexts_, "init timer = 20"), splashTexts_.size());
    EXPECT_EQ(splashTexts_.front(), "init timer = 19");
    EXPECT_GT(SpectrumBuffer.GetCapacity(), 0);  // phase 3
    EXPECT_EQ(InstanceInfo.SplashVisible, 0);     // phase 0 hides the splash window
}

TEST_F(MainTimer, NoSoundThreadUnlessConfigured)
{
    Start();
    UConfig.StartSoundThread = 0;
    Ticks(APP_STARTUP_COUNTDOWN + 50);
    EXPECT_FALSE(engine_.threadExists);
}

// A program that starts closing during the countdown runs no further phase and no cycle.
TEST_F(MainTimer, ClosingDuringTheCountdownStopsEverything)
{
    Start();
    Ticks(10);
    FormClose(form_);
    const int countdown = form_.InitCountdown;
    Ticks(50);
    EXPECT_EQ(form_.InitCountdown, countdown);
    EXPECT_EQ(engine_.housekeeping, 0);
    EXPECT_EQ(SpectrumBuffer.GetCapacity(), 0);  // phase 3 never ran
}

TEST_F(MainTimer, NoCycleWhileTheGuiIsBusyOrAlreadyInACycle)
{
    StartAndRunUp();
    APP_RaiseGuiBusy();
    Ticks(5);
    EXPECT_EQ(engine_.housekeeping, 0);
    APP_LowerGuiBusy();
    APP_LowerGuiBusy();  // never below 0
    EXPECT_EQ(GuiBusyCount, 0);
    MainLoopActive = 1;  // a cycle that pumps messages: the timer fires again inside it
    Tick();
    EXPECT_EQ(engine_.housekeeping, 0);
    MainLoopActive = 0;
    Tick();
    EXPECT_EQ(engine_.housekeeping, 1);
}

// The suspended sound thread is resumed on a cycle whose number has its two low bits set, after
// cycle 40; the cycle counter wraps from 16,383 to 255 and the schedules go on.
TEST_F(MainTimer, ThreadResumeCadenceAndCycleWrap)
{
    UConfig.StartSoundThread = 1;
    StartAndRunUp();
    int resumedAt = -1;
    engine_.loopExits = 3;
    for (int i = 0; i < 60 && resumedAt < 0; ++i) {
        Tick();
        if (engine_.resumes > 0) resumedAt = MainLoopCycle;
    }
    ASSERT_GT(resumedAt, 40);
    EXPECT_EQ(resumedAt & 3, 3);
    EXPECT_EQ(engine_.loopExits, 0);  // cleared before the resume

    MainLoopCycle = 16382;
    Tick();
    EXPECT_EQ(MainLoopCycle, 16383);
    Tick();
    EXPECT_EQ(MainLoopCycle, 255);
    engine_.threadSuspended = true;
    const int before = engine_.resumes;
    Ticks(4);  // 256..259: one of them has the low bits 3
    EXPECT_EQ(engine_.resumes, before + 1);
}

// The recorder pump and the spectrum analysis run only while the thread runs and has not ended.
TEST_F(MainTimer, RecorderPumpFollowsTheThread)
{
    UConfig.StartSoundThread = 1;
    StartAndRunUp();
    Ticks(50);
    const int drains = engine_.drains;
    EXPECT_GT(drains, 0);
    engine_.loopExits = 1;  // the thread's loop has ended
    Ticks(10);
    EXPECT_EQ(engine_.drains, drains);
}

// The status line shows a slot every 16th cycle, rotates to the next non-empty slot every 64th,
// and a forced slot stays until it is emptied.
TEST_F(MainTimer, StatusLineRotationAndForcedSlot)
{
    StartAndRunUp();
    for (auto& text : SpecDispStatusText) text[0] = '\0';
    SpecDispCurrentStatusSlot = 0;
    SPECDISP_SetStatusMessage(3, "three");
    SPECDISP_SetStatusMessage(9, "nine");
    std::vector<std::string> shown;
    for (int i = 0; i < 64 * 3; ++i) {
        Tick();
        if (shown.empty() || shown.back() != form_.StatusLine) shown.push_back(form_.StatusLine);
    }
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), "three") != shown.end());
    EXPECT_TRUE(std::find(shown.begin(), shown.end(), "nine") != shown.end());

    SPECDISP_SetStatusMessage(0x10 | 12, "forced");
    Ticks(16);
    EXPECT_EQ(form_.StatusLine, "forced");
    Ticks(64);
    EXPECT_EQ(form_.StatusLine, "forced");
    SPECDISP_SetStatusMessage(12, nullptr);
    Ticks(16);
    EXPECT_EQ(SpecDispCurrentStatusSlot, 0);
}

// A narrow control panel shortens the rotating texts to the width it leaves, keeping whole
// words where they fit; a text forced into view is a message the user must read, so it is
// shown whole whatever the width.
TEST_F(MainTimer, NarrowStatusLineShortensRotatingTextsButNotAForcedOne)
{
    StartAndRunUp();
    for (auto& text : SpecDispStatusText) text[0] = '\0';
    SpecDispCurrentStatusSlot = 0;
    const int32_t width = form_.StatusTextWidth;
    struct Case {
        int32_t width;
        const char* text;
        const char* rotating;
    };
    const Case cases[] = {
        {20, "Could not open pipe.wav - is a FIFO (named pipe)", "Could not open.."},
        {20, "Sixteen letters!", "Sixteen letters!"},
        {8, "Could not open pipe.wav", "Could.."},
        {12, "Analyzer_paused_for_now", "Analyzer_p.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        form_.StatusTextWidth = c.width;
        SPECDISP_SetStatusMessage(6, c.text);
        // Other slots take their turns as well (the settings' name, the acquisition state).
        Ticks(16);  // the line shown before is replaced
        std::vector<std::string> shown;
        for (int i = 0; i < 64 * (SPECDISP_STATUS_SLOTS + 1); ++i) {
            Tick();
            if (shown.empty() || shown.back() != form_.StatusLine) shown.push_back(form_.StatusLine);
        }
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.rotating), shown.end());
        for (const std::string& line : shown) EXPECT_LE(line.size(), static_cast<size_t>(c.width)) << line;

        SPECDISP_SetStatusMessage(0x10 | 6, c.text);
        Ticks(16);
        EXPECT_EQ(form_.StatusLine, c.text);
        SPECDISP_SetStatusMessage(6, nullptr);
        Ticks(16);
        EXPECT_EQ(SpecDispCurrentStatusSlot, 0);
    }
    form_.StatusTextWidth = width;
}

TEST_F(MainTimer, StatusSlotsAgeByTheTimerInterval)
{
    StartAndRunUp();
    SPECDISP_SetStatusMessage(5, "short");
    SpecDispStatusLifetimeMs[5] = 50;
    Ticks(4);
    EXPECT_STREQ(SpecDispStatusText[5], "short");
    Ticks(1);
    EXPECT_STREQ(SpecDispStatusText[5], "");
}

TEST_F(MainTimer, AcquisitionStateInTheStatusSlots)
{
    StartAndRunUp();
    AcquisitionPercent = 42;
    Ticks(32);
    EXPECT_STREQ(SpecDispStatusText[APP_SLOT_ACQUISITION], "Acquisition: 42 %");
    AcquisitionPercent = -1;
    Ticks(32);
    EXPECT_STREQ(SpecDispStatusText[APP_SLOT_ACQUISITION], "Acquisition ok");
    Ticks(500);  // shown for 5 s
    EXPECT_STREQ(SpecDispStatusText[APP_SLOT_ACQUISITION], "");
}

// What the sound thread posts for the status line is shown and forced into view once.
TEST_F(MainTimer, SoundThreadPostsAndStops)
{
    UConfig.StartSoundThread = 1;
    StartAndRunUp();
    engine_.statusPost = "No input device";
    Tick();
    EXPECT_EQ(form_.StatusLine, "No input device");
    EXPECT_EQ(SpecDispCurrentStatusSlot, APP_SLOT_SOUND_THREAD);
    SpecDispCurrentStatusSlot = 0;
    engine_.threadSuspended = false;  // running, so the timer does not resume it meanwhile
    engine_.loopExits = 1;
    Ticks(64);
    EXPECT_STREQ(SpecDispStatusText[APP_SLOT_SOUND_THREAD], "Audio Thread Stopped");
}

// The overload question is asked once per occurrence; a "No" stops the thread and the question
// is not asked again.
TEST_F(MainTimer, OverloadQuestion)
{
    UConfig.StartSoundThread = 1;
    StartAndRunUp();
    std::vector<std::string> asked;
    int answer = 1;
    form_.Hooks.AskYesNoCancel = [&](const char*, const char* text) {
        asked.emplace_back(text);
        return answer;
    };
    engine_.overload = true;
    Ticks(3);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("The PC seems to be overloaded at the moment,", 0), 0u);
    EXPECT_FALSE(engine_.overload);  // "Yes" cleared it
    engine_.overload = true;
    answer = 4;
    Ticks(3);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(engine_.terminateThread, 1);
    Ticks(10);
    EXPECT_EQ(asked.size(), 2u);
}

// The question about an external source's rate is asked once per run, and "Yes" switches the
// input to the requested rate.
TEST_F(MainTimer, ExternalRateQuestionActsOnYes)
{
    StartAndRunUp();
    std::string question;
    form_.Hooks.AskYesNoCancel = [&](const char*, const char* text) {
        question = text;
        return 1;
    };
    engine_.requestedRate = 44100.0;
    engine_.nodeRate = 48000.0;
    Ticks(5);
    EXPECT_NE(question.find("changed to 44100 samples/second"), std::string::npos);
    EXPECT_NE(question.find("runs at 48000 samples/second"), std::string::npos);
    EXPECT_EQ(UConfig.SampleRate, 44100);
    EXPECT_EQ(engine_.initAudioDevices, 1);
    question.clear();
    Ticks(20);
    EXPECT_TRUE(question.empty());
}

// The question comes from the sound thread's own proposal, read through the real engine link.
TEST_F(MainTimer, ExternalRateQuestionReadsTheSoundThreadsProposal)
{
    StartAndRunUp();
    APP_ConnectEngine();
    const std::function<double()> realLink = EngineLink.RequestedProcessRate;
    engine_.Install();
    EngineLink.RequestedProcessRate = realLink;
    std::string question;
    form_.Hooks.AskYesNoCancel = [&](const char*, const char* text) {
        question = text;
        return 2;
    };
    SOUND_RateProposal.store(0);
    Ticks(5);
    EXPECT_TRUE(question.empty());
    SOUND_RateProposal.store(32000);
    Ticks(5);
    SOUND_RateProposal.store(0);
    EXPECT_NE(question.find("changed to 32000 samples/second"), std::string::npos);
    EXPECT_NE(question.find("runs at 48000 samples/second"), std::string::npos);
}

// A rate change at node L1 of more than 5 S/s adapts the configuration; 5 S/s do not.
TEST_F(MainTimer, InputRateChangeAdaptsTheConfiguration)
{
    StartAndRunUp();
    Ticks(5);
    TakeErrorHistory();
    engine_.nodeRate = form_.LastInputRate + 5;
    Ticks(3);
    EXPECT_FALSE(Contains(TakeErrorHistory(), "Configuration was modified"));
    engine_.nodeRate = form_.LastInputRate + 6;
    Ticks(3);
    EXPECT_TRUE(Contains(TakeErrorHistory(), "Configuration was modified"));
    ConfigChangeFlags |= 2;  // the menus ask for it explicitly
    Ticks(1);
    EXPECT_TRUE(Contains(TakeErrorHistory(), "Configuration was modified"));
    EXPECT_EQ(ConfigChangeFlags & 2, 0u);
}

// A changed analyser or display record raises the display requests once.
TEST_F(MainTimer, ChangedSettingsRecordsRaiseRequests)
{
    StartAndRunUp();
    Ticks(2);
    DisplayUpdateRequests[18] = 0;
    UConfig.Analyser[0].Channel[0].Average += 1;
    Tick();
    EXPECT_EQ(DisplayUpdateRequests[18], 0);  // served in the same cycle
    EXPECT_EQ(DisplayUpdateRequests[8], 0);   // the waterfall restart it asked for, too
    Tick();
    EXPECT_EQ(form_.AnalyserCrc, UTL_CRC16(&UConfig.Analyser[0], sizeof UConfig.Analyser[0]));
}

TEST_F(MainTimer, TimeLabelOnEveryNewSecond)
{
    StartAndRunUp();
    std::vector<std::string> labels;
    form_.Hooks.SetTimeNowLabel = [&](const std::string& text) { labels.push_back(text); };
    now_ = 1.7e9 + 0.995;  // 1700000000 is 22:13:20 UTC
    Ticks(250);
    EXPECT_GE(labels.size(), 2u);
    EXPECT_LE(labels.size(), 4u);
    for (const std::string& label : labels) {
        ASSERT_EQ(label.size(), 8u);
        EXPECT_EQ(label[2], ':');
        EXPECT_EQ(label[5], ':');
    }
}

}  // namespace

// A "cfg." argument of the command line is an interpreter command: the running program must
// know the settings object, or the setting is silently left as it was.
TEST_F(MainTimer, CommandLineSettingReachesTheSettings)
{
    Start({"cfg.ReadCursorMode=3"});
    Ticks(APP_STARTUP_COUNTDOWN + 50);
    EXPECT_EQ(UConfig.ReadCursorMode, 3);
}

// Script commands of the command line: "click" beeps once per request, "terminate" closes the
// program without asking, even with ConfirmExit set.
TEST_F(MainTimer, AScriptsClickBeepsAndItsTerminateClosesTheProgram)
{
    int beeps = 0;
    int closes = 0;
    form_.Hooks.Beep = [&] { ++beeps; };
    form_.Hooks.Close = [&] { ++closes; };
    form_.Hooks.AskYesNoCancel = [](const char*, const char*) { return 2; };  // a question would cancel
    Start({"/click", "/click"});
    Ticks(APP_STARTUP_COUNTDOWN + 50);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(closes, 0);

    MConfig.ConfirmExit = 1;
    const char* line = "terminate";
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, line);
    ASSERT_EQ(CLI_ExecuteLine(context), 0);
    CLI_ReleaseContext(context);
    Ticks(2);
    MConfig.ConfirmExit = 0;
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(form_.ExitWithoutAsking, 1);
    EXPECT_TRUE(FormCloseQuery(form_));
    Ticks(2);
    EXPECT_EQ(closes, 1) << "the request is served once";
}

}  // namespace main_loop_test
