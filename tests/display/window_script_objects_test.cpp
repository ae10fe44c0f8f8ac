// The interpreter objects "rec", "wave", "window" and "application" through the real
// interpreter, with the main window's side taken by the display's hooks: script line, result,
// error and effect; remote callers (kind 16) read every value and change none.
#include "display/window_script_objects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/recorder_settings.h"
#include "config/user_config.h"
#include "display/display_hooks.h"
#include "display/display_script_objects.h"
#include "engine/recorder.h"
#include "media/analysis_input_record.h"
#include "media/play_list.h"
#include "script/conditional_action_events.h"
#include "script/interpreter.h"
#include "script/script_test_support.h"

namespace {

using script_test::Evaluate;
using script_test::Execute;

// The hook lambdas in SetUp capture nothing, so the state they share with the test bodies sits in
// these globals. SetUp gives each one its starting value again, so no test inherits them from the
// one before.
bool g_windowExists = true;
// Left, top, width and height, in the order in which the rectangle hooks take them.
int32_t g_rect[4] = {10, 20, 800, 600};
std::string g_caption = "Telvoro";
std::string g_title = "Telvoro";
// Mode of the last AnalyseFile call; 0 means no call since SetUp, as the tests expect 1 or 3 from
// a real one.
int g_playMode = 0;
// Result of both AnalyseFile and StartRecording, so a test that sets it to false must set it back
// before it expects either to succeed.
bool g_openSucceeds = true;
std::string g_recording;
int g_stops = 0;

class WindowScriptObjectsTest : public script_test::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // The copies are taken before the first hook is replaced and before a script line runs,
        // since TearDown writes them back whole.
        savedHooks_ = SPECDISP_Hooks;
        savedConfig_ = std::make_unique<T_UConfig>(UConfig);
        savedParams_ = AudioFileParams;
        savedList_ = std::make_unique<T_PLAYLIST>(AudioPlayList);
        g_windowExists = true;
        g_rect[0] = 10, g_rect[1] = 20, g_rect[2] = 800, g_rect[3] = 600;
        g_caption = g_title = "Telvoro";
        g_playMode = 0;
        g_openSucceeds = true;
        g_recording.clear();
        g_stops = 0;
        SPECDISP_Hooks.MainWindowExists = [] { return g_windowExists; };
        SPECDISP_Hooks.GetWindowRect = [](int32_t* l, int32_t* t, int32_t* w, int32_t* h) {
            *l = g_rect[0], *t = g_rect[1], *w = g_rect[2], *h = g_rect[3];
        };
        SPECDISP_Hooks.SetWindowRect = [](int32_t l, int32_t t, int32_t w, int32_t h) {
            g_rect[0] = l, g_rect[1] = t, g_rect[2] = w, g_rect[3] = h;
        };
        // The pointer leads into g_caption's own buffer and may go stale as soon as
        // SetWindowCaption assigns the string again.
        SPECDISP_Hooks.WindowCaption = [] { return g_caption.c_str(); };
        SPECDISP_Hooks.SetWindowCaption = [](const char* c) { g_caption = c; };
        SPECDISP_Hooks.ApplicationTitle = [] { return g_title.c_str(); };
        SPECDISP_Hooks.SetApplicationTitle = [](const char* t) { g_title = t; };
        // The mode is stored before the result is returned, so g_playMode changes even when the
        // open is made to fail.
        SPECDISP_Hooks.AnalyseFile = [](int mode) {
            g_playMode = mode;
            return g_openSucceeds;
        };
        SPECDISP_Hooks.StartRecording = [](const char* name) {
            g_recording = name;
            return g_openSucceeds;
        };
        SPECDISP_Hooks.StopRecordingAndAnalysis = [] { ++g_stops; };
        // A fatal failure in SetUp keeps the test body from running, so no script line is tried
        // without its objects.
        ASSERT_EQ(SPECDISP_RegisterScriptObjects(), 0);
    }
    void TearDown() override
    {
        // The list also names keywords that no test here uses, so their handlers are replaced
        // together with those of the four objects under test.
        for (const char* keyword : {"water", "fmarker", "spa", "cursor", "sref", "sp", "fft", "rec", "wave", "window",
                                    "application"}) {
            CLI_RegisterHandler(keyword, nullptr, 0);
        }
        // SetUp does not touch these texts; clearing them here is what lets the remote test expect
        // an empty SOUND_RecorderAuxText after other tests have written to it.
        SOUND_RecorderAuxText[0] = SOUND_RecorderAuxColumns[0] = SOUND_AnalysisAuxText[0] = '\0';
        AudioPlayList = *savedList_;
        AudioFileParams = savedParams_;
        UConfig = *savedConfig_;
        // The hooks go back before the base class tears down, the reverse of the order in SetUp.
        SPECDISP_Hooks = savedHooks_;
        ScriptTest::TearDown();
    }

    T_DisplayHooks savedHooks_{};
    std::unique_ptr<T_UConfig> savedConfig_;
    T_AudioFileParams savedParams_{};
    std::unique_ptr<T_PLAYLIST> savedList_;
};

TEST_F(WindowScriptObjectsTest, RecorderFileIndexNameAndEvents)
{
    // The index is limited to 0 to 999999 without an error, and a fraction is cut, not rounded:
    // 12.7 reads back as 12.
    EXPECT_EQ(Execute("rec.file_index = 2000000"), 0);
    EXPECT_EQ(UConfig.FileIndex, 999999);
    EXPECT_EQ(Execute("rec.file_index = -5"), 0);
    EXPECT_EQ(UConfig.FileIndex, 0);
    EXPECT_EQ(Execute("rec.file_index = 12.7"), 0);
    EXPECT_DOUBLE_EQ(Evaluate("rec.file_index").d, 12.0);
    EXPECT_EQ(Execute("rec.filename = \"night.wav\""), 0);
    EXPECT_EQ(Evaluate("rec.filename").s, "night.wav");
    RecordingStartedEventSeen = 1;
    RecordingStoppedEventSeen = 0;
    EXPECT_EQ(Evaluate("rec.started").i, 1);
    EXPECT_EQ(Evaluate("rec.stopped").i, 0);
    // The fixture's own TearDown does not restore the event flags, so the test lowers the one it
    // raised.
    RecordingStartedEventSeen = 0;
    // A capital letter in a member name is a syntax error, while an unknown lower-case name is an
    // unknown command; wave.Play and wave.bogus differ in the same way.
    EXPECT_EQ(Evaluate("rec.Started").error, CLI_ERR_SYNTAX);
    EXPECT_EQ(Evaluate("rec.bogus").error, CLI_ERR_COMMAND_UNKNOWN);
    // The index is kept in UConfig, yet even reading it fails once the main window is gone.
    g_windowExists = false;
    EXPECT_EQ(Evaluate("rec.file_index").error, CLI_ERR_FUNCTION_FAILED);
}

TEST_F(WindowScriptObjectsTest, RecorderTriggerSetsTheTriggeredFlag)
{
    UConfig.RecorderFlags = 0;
    EXPECT_DOUBLE_EQ(Evaluate("rec.trigger").d, 0.0);
    EXPECT_EQ(Execute("rec.trigger = 1"), 0);
    // The mask picks out the one flag, so this says nothing about the other bits of RecorderFlags.
    EXPECT_EQ(UConfig.RecorderFlags & CFG_RECORDER_TRIGGERED, CFG_RECORDER_TRIGGERED);
    EXPECT_DOUBLE_EQ(Evaluate("rec.trigger").d, 1.0);
    EXPECT_EQ(Execute("rec.trigger = 0"), 0);
    EXPECT_DOUBLE_EQ(Evaluate("rec.trigger").d, 0.0);
}

TEST_F(WindowScriptObjectsTest, WavePlayRecordAndStop)
{
    PLAYLIST_Clear(&AudioPlayList);
    // One known entry tells the two forms apart: the bare wave.play keeps "before.wav", while a
    // named file takes its place and the count stays at 1.
    PLAYLIST_Add(&AudioPlayList, "before.wav", 0, PLAYLIST_ADD_APPEND);
    EXPECT_EQ(Execute("wave.play"), 0);  // the analysed file again, with playback
    EXPECT_EQ(g_playMode, 3);
    EXPECT_STREQ(AudioPlayList.Entries[0].Name, "before.wav");
    // With q alone the mode is 1; q and p together give 3, the same as the bare wave.play.
    EXPECT_EQ(Execute("wave.play(\"rec.wav\",q)"), 0);
    EXPECT_EQ(g_playMode, 1);
    EXPECT_EQ(AudioPlayList.Count, 1);
    EXPECT_STREQ(AudioPlayList.Entries[0].Name, "rec.wav");
    EXPECT_EQ(Execute("wave.play(\"b.wav\", q, p)"), 0);
    EXPECT_EQ(g_playMode, 3);
    EXPECT_EQ(Execute("wave.play(\"c.wav\", q"), CLI_ERR_SYNTAX);
    // The next line is well formed, so its error can only come from the hook's false result,
    // unlike the missing bracket above.
    g_openSucceeds = false;
    EXPECT_EQ(Execute("wave.play(\"gone.wav\")"), CLI_ERR_FUNCTION_FAILED);
    g_openSucceeds = true;

    // The channel count and the second argument change together: 2 and 2 give source 259, 1 and 1
    // give source 1.
    UConfig.ADC_Channels = 2;
    EXPECT_EQ(Execute("wave.record(\"out.wav\", 2)"), 0);
    EXPECT_EQ(g_recording, "out.wav");
    EXPECT_STREQ(UConfig.TrigRecorderFile, "out.wav");
    EXPECT_EQ(UConfig.RecorderSource, 259);
    UConfig.ADC_Channels = 1;
    EXPECT_EQ(Execute("wave.record(\"in.wav\", 1, 7)"), 0);  // other numbers change nothing
    EXPECT_EQ(UConfig.RecorderSource, 1);
    EXPECT_EQ(Execute("wave.stop"), 0);
    EXPECT_EQ(g_stops, 1);
}

TEST_F(WindowScriptObjectsTest, WaveReadOnlyNamePauseAndAuxTexts)
{
    EXPECT_EQ(Execute("wave.fname_in = 1"), CLI_ERR_READ_ONLY);
    EXPECT_EQ(Evaluate("wave.fname_in").s, "");
    AudioFileParams.Paused = 0;
    // The flag is normalised: 3 is stored and read back as 1.
    EXPECT_EQ(Execute("wave.pause = 3"), 0);
    EXPECT_EQ(AudioFileParams.Paused, 1);
    EXPECT_EQ(Evaluate("wave.pause").i, 1);
    // Pause is a value and not a command, so naming it without an assignment is refused by Execute
    // although Evaluate reads it.
    EXPECT_EQ(Execute("wave.pause"), CLI_ERR_COMMAND_UNKNOWN);
    EXPECT_EQ(Execute("wave.wr_info = \"antenna north\""), 0);
    EXPECT_STREQ(SOUND_RecorderAuxText, "antenna north");
    EXPECT_EQ(Execute("wave.wr_info_header = \"ant\""), 0);
    EXPECT_EQ(Evaluate("wave.wr_info_header").s, "ant");
    // A text of 100 characters is cut to 80 without an error.
    EXPECT_EQ(Execute("wave.rd_info = \"" + std::string(100, 'x') + "\""), 0);
    EXPECT_EQ(Evaluate("wave.rd_info").s, std::string(80, 'x'));
    EXPECT_EQ(Execute("wave.Play"), CLI_ERR_SYNTAX);
    EXPECT_EQ(Execute("wave.bogus"), CLI_ERR_COMMAND_UNKNOWN);
    g_windowExists = false;
    EXPECT_EQ(Execute("wave.stop"), CLI_ERR_FUNCTION_FAILED);
}

TEST_F(WindowScriptObjectsTest, WindowGeometryCaptionAndApplicationTitle)
{
    EXPECT_DOUBLE_EQ(Evaluate("window.width").d, 800.0);
    EXPECT_EQ(Execute("window.width = 40"), 0);  // too narrow: ignored
    EXPECT_EQ(Evaluate("window.width = 40").error, 0);
    EXPECT_EQ(g_rect[2], 800);
    // Out of range on the left is ignored silently like the narrow width, so g_rect must be
    // checked; -50 is still accepted, so the limit lies between the two.
    EXPECT_EQ(Execute("window.left = -1200"), 0);
    EXPECT_EQ(g_rect[0], 10);
    EXPECT_EQ(Execute("window.left = -50"), 0);
    // Setting one side must keep the others: after both commands left is -50, height is 700 and
    // top is still 20.
    EXPECT_EQ(Execute("window.height = 700"), 0);
    EXPECT_EQ(g_rect[0], -50);
    EXPECT_EQ(g_rect[1], 20);
    EXPECT_EQ(g_rect[3], 700);
    EXPECT_EQ(Execute("window[1].top = 100"), 0);  // only the main window moves
    EXPECT_EQ(g_rect[1], 20);
    // Index 1 is accepted without effect, but 101 is an error.
    EXPECT_EQ(Evaluate("window[101].top").error, CLI_ERR_BAD_INDEX);
    EXPECT_EQ(Evaluate("window()").error, 0);
    EXPECT_EQ(Evaluate("window(").error, CLI_ERR_SYNTAX);
    EXPECT_EQ(Evaluate("window.colour").error, CLI_ERR_COMMAND_UNKNOWN);
    EXPECT_EQ(Execute("window.title = \"Band \" + str(\"%d\", 40)"), 0);
    EXPECT_EQ(g_caption, "Band 40");
    EXPECT_EQ(Evaluate("window.title").s, "Band 40");
    EXPECT_EQ(Evaluate("window.handle").type, CLI_TYPE_INT);
    EXPECT_EQ(Execute("window.handle = 5"), 0);  // nothing happens
    // The right-hand side is evaluated even though the assignment does nothing, so its error still
    // comes through.
    EXPECT_EQ(Evaluate("window.handle = 1/0").error, CLI_ERR_DIVISION_BY_ZERO);
    EXPECT_EQ(Execute("application.title = \"Watch\""), 0);
    EXPECT_EQ(g_title, "Watch");
    EXPECT_EQ(Evaluate("application.title").s, "Watch");
    EXPECT_EQ(Evaluate("application").error, 0);
    EXPECT_EQ(Evaluate("application.size").error, CLI_ERR_COMMAND_UNKNOWN);
}

TEST_F(WindowScriptObjectsTest, RemoteCallersReadEveryValueAndChangeNone)
{
    // A start value other than the 9 written below makes an unwanted change visible.
    UConfig.FileIndex = 5;
    for (const char* read : {"rec.file_index", "rec.filename", "rec.trigger", "wave.fname_in", "wave.pause",
                             "wave.wr_info", "window.left", "window.title", "application.title"}) {
        EXPECT_EQ(Evaluate(read, CLI_KIND_REMOTE).error, 0) << read;
    }
    for (const char* write : {"rec.file_index = 9", "rec.filename = \"x\"", "rec.trigger = 1", "wave.play(\"x.wav\")",
                              "wave.record(\"x.wav\")", "wave.stop", "wave.pause = 1", "wave.wr_info = \"x\"",
                              "window.left = 100", "window.title = \"x\"", "application.title = \"x\""}) {
        // Assignments and commands can arrive by either entry point, so both have to refuse them.
        EXPECT_EQ(Evaluate(write, CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED) << write;
        EXPECT_EQ(Execute(write, CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED) << write;
    }
    // The error code alone would not show that nothing happened, so the targets of the refused
    // lines are checked as well.
    EXPECT_EQ(UConfig.FileIndex, 5);
    EXPECT_EQ(g_rect[0], 10);
    EXPECT_EQ(g_caption, "Telvoro");
    EXPECT_EQ(g_title, "Telvoro");
    EXPECT_EQ(g_playMode, 0);
    EXPECT_TRUE(g_recording.empty());
    EXPECT_EQ(g_stops, 0);
    // SetUp leaves Paused as it finds it, so the comparison is with the saved value and not with
    // 0.
    EXPECT_EQ(AudioFileParams.Paused, savedParams_.Paused);
    EXPECT_STREQ(SOUND_RecorderAuxText, "");
}

}  // namespace
