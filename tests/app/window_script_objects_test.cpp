// The interpreter objects "rec", "wave", "window" and "application" through the real
// interpreter, registered by the main window over its real file analysis and recorder: script
// line, result, error and effect; remote callers (kind 16) read every value and change none.
#include "app/window_script_objects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

#include "app/engine_link.h"
#include "app/file_analysis_commands.h"
#include "app_test_support.h"
#include "config/defaults.h"
#include "config/recorder_settings.h"
#include "config/user_config.h"
#include "engine/recorder.h"
#include "engine/sound_chunks.h"
#include "media/analysis_input_record.h"
#include "media/media_test_support.h"
#include "media/play_list.h"
#include "script/conditional_action_events.h"
#include "script/interpreter.h"
#include "script/script_test_support.h"
#include "support/test_support.h"

namespace window_script_objects_test {

namespace {

using script_test::Evaluate;
using script_test::Execute;

// Left, top, width and height of the pretended main window. They live at file scope so that the
// hooks, lambdas without a capture, can reach them.
int32_t g_rect[4] = {10, 20, 800, 600};
// Counts the requests for a sound thread. Playback raises it and analysis without playback does
// not, which is how the tests tell the two apart.
int g_soundThreadStarts = 0;

class WindowScriptObjectsTest : public app_test::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The copy is taken after the base fixture's set-up and put back before its tear-down, so
        // the base class finds the configuration it left.
        savedConfig_ = std::make_unique<T_UConfig>(UConfig);
        CFG_LoadDefaults();
        UConfig.Analyser[0].ConnectSpectrumCh2To = 0;
        UConfig.Interpreter.MsgDisplay = 0;
        UConfig.SampleRate = 8000;
        UConfig.WaveSaveSampleRate = 8000.0;
        UConfig.WaveSaveBitsPerSample = 16;
        // The recorder sizes its buffer from the chunk buffers a running program has.
        if (AllocdChunkSize.load() <= 0) {
            ASSERT_TRUE(SOUND_AllocAudioChunks(8000));
        }
        wave_ = dir_.file("tone.wav");
        media_test::WriteFile(wave_, AUDIO_FILE_TYPE_WAVE, 16, 1, 8000.0, media_test::TestSignal(16000, 1));
        // The rectangle outlives a test, so it is set again in case an earlier one moved the
        // window.
        g_rect[0] = 10, g_rect[1] = 20, g_rect[2] = 800, g_rect[3] = 600;
        form_.Hooks.GetWindowRect = [](int32_t* l, int32_t* t, int32_t* w, int32_t* h) {
            *l = g_rect[0], *t = g_rect[1], *w = g_rect[2], *h = g_rect[3];
        };
        form_.Hooks.SetWindowRect = [](int32_t l, int32_t t, int32_t w, int32_t h) {
            g_rect[0] = l, g_rect[1] = t, g_rect[2] = w, g_rect[3] = h;
        };
        g_soundThreadStarts = 0;
        // Counting replaces the start of a real thread, so no sound device is needed.
        EngineLink.CreateThread = [] { ++g_soundThreadStarts; };
        ASSERT_EQ(APP_RegisterWindowScriptObjects(), 0);
    }
    void TearDown() override
    {
        // The keywords lose their handlers first, before the state those handlers work on is taken
        // apart.
        for (const char* keyword : {"rec", "wave", "window", "application"}) CLI_RegisterHandler(keyword, nullptr, 0);
        // The recorder and the analysis may still hold files in dir_. They are closed here because
        // dir_ is destroyed after TearDown.
        StopRecording();
        CloseAnalysisInput();
        APP_ConnectEngine();
        // These texts and flags are process-wide; the remote test, for one, expects an empty
        // recorder text.
        SOUND_RecorderAuxText[0] = SOUND_RecorderAuxColumns[0] = SOUND_AnalysisAuxText[0] = '\0';
        RecordingStartedEventSeen = RecordingStoppedEventSeen = 0;
        SOUND_TriggerRecorder(0);
        UConfig = *savedConfig_;
        AppTest::TearDown();
    }

    static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

    std::unique_ptr<T_UConfig> savedConfig_;
    test_support::TempDir dir_;
    std::string wave_;
};

TEST_F(WindowScriptObjectsTest, RecorderFileIndexNameAndEvents)
{
    // The index is limited to 0..999999 and cut to a whole number, without an error: 2000000
    // becomes 999999, -5 becomes 0 and 12.7 becomes 12.
    EXPECT_EQ(Execute("rec.file_index = 2000000"), 0);
    EXPECT_EQ(UConfig.FileIndex, 999999);
    EXPECT_EQ(Execute("rec.file_index = -5"), 0);
    EXPECT_EQ(UConfig.FileIndex, 0);
    EXPECT_EQ(Execute("rec.file_index = 12.7"), 0);
    EXPECT_DOUBLE_EQ(Evaluate("rec.file_index").d, 12.0);
    EXPECT_EQ(Execute("rec.filename = \"night.wav\""), 0);
    EXPECT_EQ(Evaluate("rec.filename").s, "night.wav");
    // The flags are set by hand, so the two values can be read without making a recording.
    RecordingStartedEventSeen = 1;
    RecordingStoppedEventSeen = 0;
    EXPECT_EQ(Evaluate("rec.started").i, 1);
    EXPECT_EQ(Evaluate("rec.stopped").i, 0);
    RecordingStartedEventSeen = 0;
    // A capital letter gives a syntax error, while a well-formed but unknown name gives the
    // unknown-command error.
    EXPECT_EQ(Evaluate("rec.Started").error, CLI_ERR_SYNTAX);
    EXPECT_EQ(Evaluate("rec.bogus").error, CLI_ERR_COMMAND_UNKNOWN);
    // Without a main window even reading a plain configuration value fails.
    InstanceInfo.MainWindow = nullptr;
    EXPECT_EQ(Evaluate("rec.file_index").error, CLI_ERR_FUNCTION_FAILED);
}

TEST_F(WindowScriptObjectsTest, RecorderTriggerSetsTheTriggeredFlag)
{
    // The flags start from zero, so the triggered bit found below must come from the script.
    UConfig.RecorderFlags = 0;
    EXPECT_DOUBLE_EQ(Evaluate("rec.trigger").d, 0.0);
    EXPECT_EQ(Execute("rec.trigger = 1"), 0);
    EXPECT_EQ(UConfig.RecorderFlags & CFG_RECORDER_TRIGGERED, CFG_RECORDER_TRIGGERED);
    EXPECT_DOUBLE_EQ(Evaluate("rec.trigger").d, 1.0);
    EXPECT_EQ(Execute("rec.trigger = 0"), 0);
    EXPECT_DOUBLE_EQ(Evaluate("rec.trigger").d, 0.0);
}

TEST_F(WindowScriptObjectsTest, WavePlayRecordAndStop)
{
    // Without arguments wave.play takes its file from the play list, so the list holds exactly
    // this one entry.
    PLAYLIST_Clear(&AudioPlayList);
    PLAYLIST_Add(&AudioPlayList, wave_.c_str(), 0, PLAYLIST_ADD_APPEND);
    EXPECT_EQ(Execute("wave.play"), 0);  // the analysed file again, with playback
    EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_PLAY);
    EXPECT_EQ(g_soundThreadStarts, 1);
    EXPECT_STREQ(AudioPlayList.Entries[0].Name, wave_.c_str());

    const std::string second = dir_.file("rec.wav");
    media_test::WriteFile(second, AUDIO_FILE_TYPE_WAVE, 16, 1, 8000.0, media_test::TestSignal(8000, 1));
    // Cleared first, so that the 1 found afterwards is known to come from the "q" option.
    AnalysisInputStateWords[ANALYSIS_STATE_SCRIPT_ANALYSE_ONLY] = 0;
    EXPECT_EQ(Execute("wave.play(\"" + second + "\",q)"), 0);
    EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_DIRECT);
    EXPECT_EQ(AnalysisInputStateWords[ANALYSIS_STATE_SCRIPT_ANALYSE_ONLY], 1);  // analysis without playback
    EXPECT_EQ(g_soundThreadStarts, 1);
    // Naming a file replaces the list instead of adding to it: the count stays 1 and the entry is
    // the new file.
    EXPECT_EQ(AudioPlayList.Count, 1);
    EXPECT_STREQ(AudioPlayList.Entries[0].Name, second.c_str());
    // With both options "p" brings playback back: the mode is PLAY and the thread count goes from
    // 1 to 2.
    EXPECT_EQ(Execute("wave.play(\"" + wave_ + "\", q, p)"), 0);
    EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_PLAY);
    EXPECT_EQ(g_soundThreadStarts, 2);
    // The missing parenthesis is reported as a syntax error, whereas a complete call for a file
    // that does not exist gives the function-failed error.
    EXPECT_EQ(Execute("wave.play(\"c.wav\", q"), CLI_ERR_SYNTAX);
    EXPECT_EQ(Execute("wave.play(\"" + dir_.file("gone.wav") + "\")"), CLI_ERR_FUNCTION_FAILED);

    UConfig.ADC_Channels = 2;
    const std::string out = dir_.file("out.wav");
    // The second argument selects the recorder source: 2 stores 259 here, and 1 stores 1 in the
    // call further down.
    EXPECT_EQ(Execute("wave.record(\"" + out + "\", 2)"), 0);
    EXPECT_TRUE(IsRecording());
    EXPECT_TRUE(Exists(out));
    EXPECT_EQ(UConfig.TrigRecorderFile, out);
    EXPECT_EQ(UConfig.RecorderSource, 259);
    UConfig.ADC_Channels = 1;
    const std::string in = dir_.file("in.wav");
    // The recording into out.wav is still running; a new wave.record is accepted and goes on in
    // the new file.
    EXPECT_EQ(Execute("wave.record(\"" + in + "\", 1, 7)"), 0);  // other numbers change nothing
    EXPECT_EQ(UConfig.RecorderSource, 1);
    EXPECT_TRUE(Exists(in));
    // The recorder cannot create a file in a folder that does not exist, and the script sees that
    // as a failed function.
    EXPECT_EQ(Execute("wave.record(\"" + dir_.file("no/such/folder/x.wav") + "\")"), CLI_ERR_FUNCTION_FAILED);

    // A recording and an analysis are both started, because wave.stop has to end the two together.
    EXPECT_EQ(Execute("wave.record(\"" + in + "\")"), 0);
    ASSERT_EQ(Execute("wave.play(\"" + wave_ + "\",q)"), 0);
    EXPECT_EQ(Execute("wave.stop"), 0);  // ends the recording and the analysis
    EXPECT_FALSE(IsRecording());
    EXPECT_EQ(AnalysisInputFile.IsInputOpen(), 0);
}

TEST_F(WindowScriptObjectsTest, WaveReadOnlyNamePauseAndAuxTexts)
{
    EXPECT_EQ(Execute("wave.fname_in = 1"), CLI_ERR_READ_ONLY);
    ASSERT_EQ(Execute("wave.play(\"" + wave_ + "\",q)"), 0);
    EXPECT_EQ(Evaluate("wave.fname_in").s, wave_);  // the file being analysed
    AudioFileParams.Paused = 0;
    // A non-zero number is stored as 1, so 3 reads back as 1.
    EXPECT_EQ(Execute("wave.pause = 3"), 0);
    EXPECT_EQ(AudioFileParams.Paused, 1);
    EXPECT_EQ(Evaluate("wave.pause").i, 1);
    // Pause is a value, not a command: without an assignment the statement is unknown.
    EXPECT_EQ(Execute("wave.pause"), CLI_ERR_COMMAND_UNKNOWN);
    EXPECT_EQ(Execute("wave.wr_info = \"antenna north\""), 0);
    EXPECT_STREQ(SOUND_RecorderAuxText, "antenna north");
    EXPECT_EQ(Execute("wave.wr_info_header = \"ant\""), 0);
    EXPECT_EQ(Evaluate("wave.wr_info_header").s, "ant");
    // The text is cut to 80 characters without an error.
    EXPECT_EQ(Execute("wave.rd_info = \"" + std::string(100, 'x') + "\""), 0);
    EXPECT_EQ(Evaluate("wave.rd_info").s, std::string(80, 'x'));
    EXPECT_EQ(Execute("wave.Play"), CLI_ERR_SYNTAX);
    EXPECT_EQ(Execute("wave.bogus"), CLI_ERR_COMMAND_UNKNOWN);
    InstanceInfo.MainWindow = nullptr;
    EXPECT_EQ(Execute("wave.stop"), CLI_ERR_FUNCTION_FAILED);
}

TEST_F(WindowScriptObjectsTest, WindowGeometryCaptionAndApplicationTitle)
{
    EXPECT_DOUBLE_EQ(Evaluate("window.width").d, 800.0);
    // A refused size is no script error: both ways of running the line return 0 and the width
    // stays 800.
    EXPECT_EQ(Execute("window.width = 40"), 0);  // too narrow: ignored
    EXPECT_EQ(Evaluate("window.width = 40").error, 0);
    EXPECT_EQ(g_rect[2], 800);
    // A position too far to the left is ignored in the same silent way, but a moderately negative
    // one such as -50 is accepted.
    EXPECT_EQ(Execute("window.left = -1200"), 0);
    EXPECT_EQ(g_rect[0], 10);
    EXPECT_EQ(Execute("window.left = -50"), 0);
    EXPECT_EQ(Execute("window.height = 700"), 0);
    EXPECT_EQ(g_rect[0], -50);
    // Setting one side keeps the others, so top is still 20 after left and height have changed.
    EXPECT_EQ(g_rect[1], 20);
    EXPECT_EQ(g_rect[3], 700);
    // Index 1 is valid and the assignment succeeds without effect; index 101 is an error.
    EXPECT_EQ(Execute("window[1].top = 100"), 0);  // only the main window moves
    EXPECT_EQ(g_rect[1], 20);
    EXPECT_EQ(Evaluate("window[101].top").error, CLI_ERR_BAD_INDEX);
    EXPECT_EQ(Evaluate("window()").error, 0);
    EXPECT_EQ(Evaluate("window(").error, CLI_ERR_SYNTAX);
    EXPECT_EQ(Evaluate("window.colour").error, CLI_ERR_COMMAND_UNKNOWN);
    EXPECT_EQ(Evaluate("window.title").s, "");
    EXPECT_EQ(Execute("window.title = \"Band \" + str(\"%d\", 40)"), 0);
    // The script just stores the caption and raises a flag. Until the form has a caption of its
    // own, window.title returns the stored text.
    EXPECT_EQ(MainWindowCaption, "Band 40");  // the main loop shows it
    EXPECT_EQ(CaptionSetByScript, 1);
    EXPECT_EQ(Evaluate("window.title").s, "Band 40");
    form_.Caption = "Shown";  // what the window shows once it took the caption over
    EXPECT_EQ(Evaluate("window.title").s, "Shown");
    EXPECT_EQ(Evaluate("window.handle").type, CLI_TYPE_INT);
    EXPECT_EQ(Execute("window.handle = 5"), 0);  // nothing happens
    // The right-hand side is still evaluated although its value is not used, so its error reaches
    // the caller.
    EXPECT_EQ(Evaluate("window.handle = 1/0").error, CLI_ERR_DIVISION_BY_ZERO);
    EXPECT_EQ(Execute("application.title = \"Watch\""), 0);
    EXPECT_EQ(ApplicationTitle, "Watch");
    EXPECT_EQ(Evaluate("application.title").s, "Watch");
    EXPECT_EQ(Evaluate("application").error, 0);
    EXPECT_EQ(Evaluate("application.size").error, CLI_ERR_COMMAND_UNKNOWN);
}

TEST_F(WindowScriptObjectsTest, RemoteCallersReadEveryValueAndChangeNone)
{
    UConfig.FileIndex = 5;
    for (const char* read : {"rec.file_index", "rec.filename", "rec.trigger", "wave.fname_in", "wave.pause",
                             "wave.wr_info", "window.left", "window.title", "application.title"}) {
        EXPECT_EQ(Evaluate(read, CLI_KIND_REMOTE).error, 0) << read;
    }
    for (const char* write : {"rec.file_index = 9", "rec.filename = \"x\"", "rec.trigger = 1", "wave.play(\"x.wav\")",
                              "wave.record(\"x.wav\")", "wave.stop", "wave.pause = 1", "wave.wr_info = \"x\"",
                              "window.left = 100", "window.title = \"x\"", "application.title = \"x\""}) {
        // Both entry points are tried, since a refusal in one would not show that the other
        // refuses too.
        EXPECT_EQ(Evaluate(write, CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED) << write;
        EXPECT_EQ(Execute(write, CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED) << write;
    }
    // The error code alone would not prove that nothing happened, so the effects are checked as
    // well: the index is still 5, not 9, and no thread was started.
    EXPECT_EQ(UConfig.FileIndex, 5);
    EXPECT_EQ(g_rect[0], 10);
    EXPECT_EQ(MainWindowCaption, "");
    EXPECT_EQ(CaptionSetByScript, 0);
    EXPECT_EQ(ApplicationTitle, "");
    EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_NONE);
    EXPECT_EQ(g_soundThreadStarts, 0);
    EXPECT_FALSE(IsRecording());
    EXPECT_EQ(AudioFileParams.Paused, 0);
    EXPECT_STREQ(SOUND_RecorderAuxText, "");
}

}  // namespace

}  // namespace window_script_objects_test
