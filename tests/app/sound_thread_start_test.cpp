// Starting and stopping audio processing from the main window's core: the first chunk of a start
// with a chosen time carries that time (a real sound thread whose passes the test drives, on a
// clock of its own), a start while the thread runs makes no second thread, a cancelled question
// changes nothing, and a start after a file analysis switches back to the configured input and
// output (a fake engine that records what it is asked).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/input/analysis_input.h"
#include "app/engine_link.h"
#include "app/sound_thread_start.h"
#include "app/start_stop_menu.h"
#include "app/string_edit.h"
#include "app_test_support.h"
#include "config/defaults.h"
#include "config/user_config.h"
#include "devices/sound_device.h"
#include "engine/engine_test_support.h"
#include "engine/sound_module.h"
#include "main_loop_harness.h"
#include "media/media_test_support.h"
#include "support/test_support.h"

namespace sound_thread_start_test {

namespace {

using app_test::AppTest;

constexpr double kNow = 1.7e9;             // 2023-11-14 22:13:20 UTC
constexpr double kNewYear2020 = 1577836800.0;  // 2020-01-01 00:00:00 UTC

// What the string editor was asked, and how the user answers.
struct EditorScript {
    std::string caption, label, shown;
    int maxLength = 0;
    int helpContext = -1;
    int calls = 0;
    bool confirm = true;
    std::string typed;
};
EditorScript g_editor;

int ScriptedEditor(const char* caption, const char* label, char* text, int maxLength, int helpContext)
{
    ++g_editor.calls;
    g_editor.caption = caption;
    g_editor.label = label;
    g_editor.shown = text;
    g_editor.maxLength = maxLength;
    g_editor.helpContext = helpContext;
    if (!g_editor.confirm) return 0;
    std::snprintf(text, static_cast<size_t>(maxLength), "%s", g_editor.typed.c_str());
    return 1;
}

// The real sound module as the engine's tests set it up (48000 S/s, 100-ms chunks, its input
// switched off, so the chain runs on every pass without waiting for a device; a clock whose time
// moves only by its sleeps, starting at kNow).
class StartWithRealEngine : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        UConfig.SrCalEnabled = 0;
        UConfig.ManualAnalysisStartTime = 0.0;
        SOUND_ThreadFinished.store(0);
        SOUND_InitAudioDevicesRequest.store(0);
        AudioFileParams = T_AudioFileParams{};
        AnalysisArbitraryTimeStamp = 0;
        ClosedAnalysisWasDirect = 0;
        form_.Clock.NowUtc = [] { return kNow; };
        g_editor = EditorScript{};
        STREDIT_SetDialog(ScriptedEditor);
    }
    void TearDown() override
    {
        STREDIT_SetDialog(nullptr);
        EngineTest::TearDown();
        AudioFileParams = T_AudioFileParams{};
        AnalysisArbitraryTimeStamp = 0;
        SOUND_InputKind.store(0);
        SOUND_InputEnabled.store(0);
    }

    T_MainWindow form_;
};

TEST_F(StartWithRealEngine, AChosenStartTimeStampsTheFirstChunk)
{
    g_editor.typed = "2020-01-01 00:00:00";
    MI_StartWithArbitraryTimestampClick(form_);
    EXPECT_EQ(g_editor.calls, 1);
    EXPECT_EQ(g_editor.caption, "Start processing with arbitrary date & time");
    EXPECT_EQ(g_editor.label, "Enter start time (YYYY-MM-DD hh:mm:ss)");
    EXPECT_EQ(g_editor.shown, "2023-11-14 22:13:20");  // never chosen before: now
    EXPECT_EQ(g_editor.maxLength, 39);
    EXPECT_EQ(g_editor.helpContext, 0);
    EXPECT_DOUBLE_EQ(UConfig.ManualAnalysisStartTime, kNewYear2020);
    EXPECT_DOUBLE_EQ(AudioFileParams.StartTime, kNewYear2020);
    EXPECT_EQ(AnalysisArbitraryTimeStamp, 1);

    // Created suspended, for the main loop to resume; here the test runs its passes.
    TSoundThread* thread = SOUND_Thread;
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(thread->Suspended());
    ASSERT_TRUE(thread->BeginExecute());
    ASSERT_TRUE(thread->RunPass());
    const int n = thread->WorkingChunkInfo.NrOfSamplePoints;
    ASSERT_GT(n, 0);
    EXPECT_DOUBLE_EQ(static_cast<double>(thread->WorkingChunkInfo.UnixTime), kNewYear2020);
    ASSERT_TRUE(thread->RunPass());
    EXPECT_NEAR(static_cast<double>(thread->WorkingChunkInfo.UnixTime), kNewYear2020 + n / 48000.0, 1e-6);

    // Asked again, the question shows the time chosen last.
    g_editor.confirm = false;
    MI_StartWithArbitraryTimestampClick(form_);
    EXPECT_EQ(g_editor.shown, "2020-01-01 00:00:00");
}

TEST_F(StartWithRealEngine, WithoutAChosenTimeTheClockStampsTheFirstChunk)
{
    Menu_StartSoundThdClick(form_);
    EXPECT_EQ(AnalysisArbitraryTimeStamp, 0);
    EXPECT_DOUBLE_EQ(AudioFileParams.StartTime, kNow);
    TSoundThread* thread = SOUND_Thread;
    ASSERT_NE(thread, nullptr);
    SOUND_InitAudioDevicesRequest.store(0);  // the device set-up of the main timer, done
    ASSERT_TRUE(thread->BeginExecute());
    ASSERT_TRUE(thread->RunPass());
    EXPECT_NEAR(static_cast<double>(thread->WorkingChunkInfo.UnixTime), kNow, 1.0);
}

TEST_F(StartWithRealEngine, ASecondStartMakesNoSecondThread)
{
    Menu_StartSoundThdClick(form_);
    TSoundThread* first = SOUND_Thread;
    ASSERT_NE(first, nullptr);
    SOUND_UpdateAudioSettingsRequest.store(0);
    SOUND_InitAudioDevicesRequest.store(0);
    SOUND_SecondsProcessed.store(12.5);

    Menu_StartSoundThdClick(form_);
    EXPECT_EQ(SOUND_Thread, first);
    // The running thread is asked to take the settings and to open the devices again.
    EXPECT_EQ(SOUND_UpdateAudioSettingsRequest.load(), 1);
    EXPECT_EQ(SOUND_InitAudioDevicesRequest.load(), 1);
    EXPECT_DOUBLE_EQ(SOUND_SecondsProcessed.load(), 0.0);

    Stop1Click();
    EXPECT_EQ(SOUND_Thread, nullptr);
}

TEST_F(StartWithRealEngine, ACancelledQuestionChangesNothing)
{
    UConfig.ManualAnalysisStartTime = 1.6e9;
    AudioFileParams.StartTime = 1234.0;
    g_editor.confirm = false;
    MI_StartWithArbitraryTimestampClick(form_);
    EXPECT_EQ(g_editor.calls, 1);
    EXPECT_EQ(g_editor.shown, "2020-09-13 12:26:40");
    EXPECT_DOUBLE_EQ(UConfig.ManualAnalysisStartTime, 1.6e9);
    EXPECT_DOUBLE_EQ(AudioFileParams.StartTime, 1234.0);
    EXPECT_EQ(AnalysisArbitraryTimeStamp, 0);
    EXPECT_EQ(SOUND_Thread, nullptr);
    // Without a window to ask in, the question counts as cancelled.
    STREDIT_SetDialog(nullptr);
    MI_StartWithArbitraryTimestampClick(form_);
    EXPECT_EQ(SOUND_Thread, nullptr);
}

// The same commands on a fake engine, for what they ask of it.
class StartWithFakeEngine : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        CFG_LoadDefaults();
        engine_.Install();
        wave_ = dir_.file("tone.wav");
        media_test::WriteFile(wave_, AUDIO_FILE_TYPE_WAVE, 16, 1, 8000.0, media_test::TestSignal(16000, 1));
        ClosedAnalysisWasDirect = 0;
        SOUND_ThreadFinished.store(0);
        SOUND_OutputEnabled.store(0);
        SOUND_OutputKind.store(SOUND_IO_DAC);
        SOUND_HoldRequest.store(0);
        form_.Clock.NowUtc = [] { return kNow; };
    }
    void TearDown() override
    {
        APP_ConnectEngine();
        ClosedAnalysisWasDirect = 0;
        SOUND_ThreadFinished.store(0);
        SOUND_OutputEnabled.store(0);
        SOUND_HoldRequest.store(0);
        TimeScrollOffset = 0;
        AppTest::TearDown();
    }
    bool Called(const std::string& call) const
    {
        for (const std::string& c : engine_.calls) {
            if (c == call) return true;
        }
        return false;
    }

    app_test::FakeEngine engine_;
    test_support::TempDir dir_;
    std::string wave_;
};

TEST_F(StartWithFakeEngine, AStartAfterAFileAnalysisSwitchesToTheConfiguredInputAndOutput)
{
    struct Case {
        const char* what;
        int openMode;           // ANALYSIS_MODE_NONE: no file opened
        bool closeBeforeStart;  // the analysis was closed before the start
        bool endsAnalysis;      // the long way: rings set up anew, input and output switched
    };
    const std::vector<Case> cases = {
        {"no file analysed", ANALYSIS_MODE_NONE, false, false},
        {"direct analysis running", ANALYSIS_MODE_DIRECT, false, true},
        {"direct analysis closed", ANALYSIS_MODE_DIRECT, true, true},
        {"chain analysis running", ANALYSIS_MODE_CHAIN, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine_.calls.clear();
        engine_.threadExists = false;
        engine_.initAudioDevices = 0;
        ClosedAnalysisWasDirect = 0;
        SOUND_InputKind.store(SOUND_IO_ADC);
        SOUND_InputEnabled.store(0);
        SOUND_OutputEnabled.store(0);
        PLAYLIST_Clear(&AudioPlayList);
        if (c.openMode != ANALYSIS_MODE_NONE) {
            PLAYLIST_Add(&AudioPlayList, wave_.c_str(), 0, PLAYLIST_ADD_APPEND);
            ASSERT_TRUE(OpenAnalysisInput(&AudioPlayList, c.openMode, 0, false));
            if (c.closeBeforeStart) CloseAnalysisInput();
        }
        UConfig.StartSoundInput = 1;
        UConfig.StartSoundOutput = 0;
        AnalyserPaused = 1;
        SOUND_HoldRequest.store(1);
        TimeScrollOffset = 7;
        SPECDISP_SetStatusMessage(12, "Audio Thread Stopped");

        Menu_StartSoundThdClick(form_);
        EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_NONE);
        EXPECT_EQ(ClosedAnalysisWasDirect, 0);
        EXPECT_EQ(Called("InitBigBuffers"), c.endsAnalysis);
        ASSERT_FALSE(engine_.calls.empty());
        EXPECT_EQ(engine_.calls.back(), "CreateThread");
        EXPECT_GE(engine_.initAudioDevices, 1);
        if (c.endsAnalysis) {
            EXPECT_EQ(SOUND_InputKind.load(), SOUND_IO_ADC);
            EXPECT_EQ(SOUND_InputEnabled.load(), 1);
            EXPECT_EQ(SOUND_OutputEnabled.load(), 0);
        }
        EXPECT_EQ(AnalyserPaused, 0);
        EXPECT_EQ(SOUND_HoldRequest.load(), 0);
        EXPECT_EQ(TimeScrollOffset, 0);
        EXPECT_STREQ(SpecDispStatusText[12], "");
        CloseAnalysisInput();
    }
}

TEST_F(StartWithFakeEngine, AThreadThatEndedByItselfIsReplaced)
{
    engine_.threadExists = true;
    engine_.threadSuspended = false;
    SOUND_ThreadFinished.store(1);
    StartSoundThread();
    EXPECT_EQ(engine_.calls, (std::vector<std::string>{"TerminateAndDeleteThread", "CreateThread"}));

    // A thread that still runs is kept and asked to open the devices again.
    engine_.calls.clear();
    SOUND_ThreadFinished.store(0);
    engine_.initAudioDevices = 0;
    StartSoundThread();
    EXPECT_TRUE(engine_.calls.empty());
    EXPECT_EQ(engine_.initAudioDevices, 1);

    Stop1Click();
    EXPECT_EQ(engine_.calls, (std::vector<std::string>{"TerminateAndDeleteThread"}));
    EXPECT_FALSE(engine_.threadExists);
}

}  // namespace

}  // namespace sound_thread_start_test
