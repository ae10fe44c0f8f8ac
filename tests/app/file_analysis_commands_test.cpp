// The play-list command interface, the file menu's analysis commands with a chooser in place of
// the open dialog, recording start and stop, the status line's click and the image save
// dialog's proposal.
#include <string>
#include <vector>

#include "app/engine_link.h"
#include "app/file_analysis_commands.h"
#include "app/start_stop_menu.h"
#include "app_test_support.h"
#include "config/defaults.h"
#include "config/user_config.h"
#include "engine/sound_chunks.h"
#include "media/media_test_support.h"
#include "support/test_support.h"

namespace file_analysis_commands_test {

namespace {

using app_test::AppTest;

// Sound threads started: the engine's thread creation is counted instead of run.
int StartSoundThreadCalls = 0;

// What the next chooser call hands out. An empty list plays the cancelled dialog.
std::vector<std::string> g_chosen;
int g_chooserCalls = 0;
// Stands in for the open dialog: it ignores the title, filter and proposed name, copies g_chosen
// and always reports filter 1.
bool FakeChooser(const char* /*title*/, const char* /*filter*/, int /*filterIndex*/,
                 const char* /*initialName*/, std::vector<std::string>* names, int* chosenFilter)
{
    // Counted before the outcome is known, so that a cancelled dialog counts as shown too.
    ++g_chooserCalls;
    *names = g_chosen;
    *chosenFilter = 1;
    return !g_chosen.empty();
}

// Fixture with a two-second tone file, a chooser that answers from g_chosen and an engine link
// that starts no sound thread. Tests play that thread's part by storing its flags themselves.
class FileAnalysisCommands : public AppTest {
  protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // Tests write to the global configuration, so each one begins from the defaults.
        CFG_LoadDefaults();
        UConfig.Analyser[0].ConnectSpectrumCh2To = 0;
        wave_ = dir_.file("tone.wav");
        // 16,000 mono samples at 8000 per second last 2 seconds, the duration the play-list test
        // expects.
        media_test::WriteFile(wave_, AUDIO_FILE_TYPE_WAVE, 16, 1, 8000.0,
                              media_test::TestSignal(16000, 1));
        g_chosen.clear();
        g_chooserCalls = 0;
        SetInputFileChooser(FakeChooser);
        StartSoundThreadCalls = 0;
        EngineLink.CreateThread = [] { ++StartSoundThreadCalls; };
    }
    void TearDown() override
    {
        // The counting function sits in the global EngineLink, so the engine is connected again
        // instead of leaving it there for later tests.
        APP_ConnectEngine();
        SetInputFileChooser(nullptr);
        // Called whether or not a test recorded, which is allowed: stopping without an open file
        // also returns 1. Both files are closed while dir_ still exists, since members are
        // destroyed after TearDown.
        StopRecording();
        CloseAnalysisInput();
        AppTest::TearDown();
    }

    test_support::TempDir dir_;
    std::string wave_;
};

TEST_F(FileAnalysisCommands, PlayOpensTheEntryAndReportsItsLength)
{
    PLAYLIST_Add(&AudioPlayList, "missing.wav", 0, PLAYLIST_ADD_APPEND);
    PLAYLIST_Add(&AudioPlayList, wave_.c_str(), 0, PLAYLIST_ADD_APPEND);
    // The file of entry 0 cannot be opened: the command returns 0 and starts no thread, yet the
    // entry stays selected.
    EXPECT_EQ(PlaylistCommand(&AudioPlayList, PLAYLIST_CMD_PLAY, 0), 0);
    EXPECT_EQ(AudioPlayList.CurrentIndex, 0);  // only the index changed
    EXPECT_EQ(AudioPlayList.Playing, 0);
    EXPECT_EQ(StartSoundThreadCalls, 0);

    // Success returns 1, and the start of the sound thread was asked for exactly once.
    EXPECT_EQ(PlaylistCommand(&AudioPlayList, PLAYLIST_CMD_PLAY, 1), 1);
    EXPECT_EQ(AudioPlayList.Playing, 1);
    EXPECT_EQ(AudioPlayList.Position, 0);
    EXPECT_EQ(AudioPlayList.Duration, 2);  // 16,000 samples at 8 kS/s
    EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_PLAY);
    EXPECT_EQ(StartSoundThreadCalls, 1);
    EXPECT_EQ(PlaylistCommand(&AudioPlayList, PLAYLIST_CMD_IS_PLAYING, 0), 1);
    EXPECT_EQ(PlaylistCommand(&AudioPlayList, PLAYLIST_CMD_CURRENT_INDEX, 0), 1);

    SOUND_FileFinished.store(1);  // the sound thread read it to its end
    // The query does more than report: on finding the finished flag it also clears Playing, as the
    // next line shows.
    EXPECT_EQ(PlaylistCommand(&AudioPlayList, PLAYLIST_CMD_IS_PLAYING, 0), 0);
    EXPECT_EQ(AudioPlayList.Playing, 0);
    // The input file is closed by the stop command.
    EXPECT_EQ(PlaylistCommand(&AudioPlayList, PLAYLIST_CMD_STOP, 0), 0);
    EXPECT_EQ(AnalysisInputFile.IsInputOpen(), 0);
    EXPECT_EQ(EndHandled, 1);
    // An unknown command number returns 0 and does nothing else that the caller could mistake for
    // success.
    EXPECT_EQ(PlaylistCommand(&AudioPlayList, 99, 0), 0);
}

TEST_F(FileAnalysisCommands, AnalyseInputFilesOpensTheChosenFilesDirectly)
{
    // g_chosen is still empty, so the chooser is asked once and no analysis mode is entered.
    AnalyseInputFiles(ANALYSIS_MODE_DIRECT);  // nothing chosen
    EXPECT_EQ(g_chooserCalls, 1);
    EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_NONE);

    g_chosen = {wave_};
    // Paused, 48000 and 0.0 all differ from what is expected below, so each check proves that the
    // call made the change.
    AnalyserPaused = 1;
    UConfig.SampleRate = 48000;
    SOUND_InputSampleRate.store(0.0);
    AnalyseInputFiles(ANALYSIS_MODE_DIRECT);
    EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_DIRECT);
    EXPECT_EQ(AnalyserPaused, 0);
    EXPECT_EQ(UConfig.Display[0].SpectrumActive, 1);
    // The audio settings were applied: the rate change was served and the engine runs at the
    // file's rate.
    EXPECT_EQ(UConfig.SampleRate, 8000);
    EXPECT_EQ(SOUND_UpdateAudioSettingsRequest.load(), 0);
    EXPECT_DOUBLE_EQ(SOUND_InputSampleRate.load(), 8000.0);
    ASSERT_EQ(AudioPlayList.Count, 1);
    // The entry's tag holds the type of the file, here WAVE.
    EXPECT_EQ(AudioPlayList.Entries[0].Tag, AUDIO_FILE_TYPE_WAVE);

    // A chosen file that does not exist is reported as text in status slot 4.
    g_chosen = {dir_.file("gone.wav")};
    AnalyseInputFiles(ANALYSIS_MODE_CHAIN);
    EXPECT_STREQ(SpecDispStatusText[4], "File-Open-error");
}

TEST_F(FileAnalysisCommands, AnalyseAndPlayStartsTheSoundThread)
{
    g_chosen = {wave_};
    AnalyseAndPlayWAV();
    EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_PLAY);
    // Playing needs both directions, so the command switches on sound input and output in the
    // configuration before the one thread start.
    EXPECT_EQ(UConfig.StartSoundInput, 1);
    EXPECT_EQ(UConfig.StartSoundOutput, 1);
    EXPECT_EQ(StartSoundThreadCalls, 1);
    // Stopping leaves the analyser paused as well as closing the file.
    StopFileAnalysis();
    EXPECT_EQ(AnalyserPaused, 1);
    EXPECT_EQ(AnalysisInputFile.IsInputOpen(), 0);
}

TEST_F(FileAnalysisCommands, RecordingStartsStopsAndRestarts)
{
    // These rates and the 16 bits describe the file to be written; the 8000 appears again in the
    // "Started recording" line checked below.
    UConfig.SampleRate = 8000;
    UConfig.WaveSaveSampleRate = 8000.0;
    UConfig.WaveSaveBitsPerSample = 16;
    UConfig.Interpreter.MsgDisplay = 0;
    // A running program has its chunk buffers from start-up; the recorder sizes its buffer
    // from them and starts no file without them.
    if (AllocdChunkSize.load() <= 0) {
        ASSERT_TRUE(SOUND_AllocAudioChunks(8000));
    }
    const std::string first = dir_.file("rec1.wav");
    const std::string second = dir_.file("rec2.wav");
    ASSERT_EQ(StartRecording(first.c_str(), 0), 1);
    EXPECT_TRUE(IsRecording());
    // Only one recording is open at a time. The history proves the order's effect: the first file
    // is reported as finished, with 0 kByte because no samples were fed to it.
    ASSERT_EQ(StartRecording(second.c_str(), 0), 1);  // closes the first before opening
    std::vector<std::string> history = app_test::DrainErrorHistory();
    EXPECT_TRUE(app_test::HistoryHas(history, "Finished recording, 0 kByte written to " + first));
    EXPECT_TRUE(app_test::HistoryHas(history, "Started recording " + second + ", 8000 S/sec"));
    // A click on slot 6 ends the recording, then shows the outcome there and the file's name in
    // slot 7, each for 5000 ms.
    ProgressButtonClick(6);  // the status line shows the file being written
    EXPECT_FALSE(IsRecording());
    EXPECT_STREQ(SpecDispStatusText[6], "Stopped logging");
    EXPECT_EQ(SpecDispStatusLifetimeMs[6], 5000);
    EXPECT_STREQ(SpecDispStatusText[7], second.c_str());
    EXPECT_EQ(SpecDispStatusLifetimeMs[7], 5000);
    EXPECT_EQ(StopRecording(), 1);  // also when nothing is open
    // The folder does not exist, so the file cannot be created and the start returns 0.
    EXPECT_EQ(StartRecording(dir_.file("no/such/folder/x.wav").c_str(), 0), 0);
}

TEST_F(FileAnalysisCommands, StatusLineClickActsOnTheSlotItShows)
{
    AnalyserPaused = 1;
    SPECDISP_SetStatusMessage(8, "Analyzer paused");
    // For a paused analyser the click on slot 8 resumes it and clears the text.
    ProgressButtonClick(8);
    EXPECT_EQ(AnalyserPaused, 0);
    EXPECT_STREQ(SpecDispStatusText[8], "");

    PLAYLIST_Add(&AudioPlayList, wave_.c_str(), 0, PLAYLIST_ADD_APPEND);
    // Opened directly, without the chooser, so that slot 4 has a running analysis to stop. The
    // click above set AnalyserPaused to 0, so the 1 below comes from this click.
    ASSERT_TRUE(OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_DIRECT, 0, false));
    ProgressButtonClick(4);
    EXPECT_EQ(AnalyserPaused, 1);
    EXPECT_EQ(AnalysisInputFile.IsInputOpen(), 0);

    SPECDISP_SetStatusMessage(12, "Audio Thread Stopped");
    // Three exits of the thread's loop are published; the click on slot 12 takes that count over
    // as already shown and removes the message.
    SOUND_PublishedComponentStates[SOUND_PUB_LOOP_EXITS].store(3);
    ProgressButtonClick(12);
    EXPECT_STREQ(SpecDispStatusText[12], "");
    EXPECT_EQ(ShownThreadExitCount, 3);

    // Slot 9 has no action of its own here: the click just clears its text.
    SPECDISP_SetStatusMessage(9, "anything");
    ProgressButtonClick(9);
    EXPECT_STREQ(SpecDispStatusText[9], "");
}

TEST(ImageSaveDialog, ProposesExtensionAndName)
{
    struct Case {
        const char* proposed;
        const char* extension;
        const char* name;
    };
    // Only png, bmp and jpg endings are split off, and "PNG" is matched without regard to case.
    // Any other ending stays in the name and jpg is proposed, so "spect1.gif" is kept whole. The
    // dot in the folder "b.c" is not taken for an extension.
    const std::vector<Case> cases = {
        {"spect1.PNG", "png", "spect1"},
        {"a/b.c/shot.bmp", "bmp", "a/b.c/shot"},
        {"spect1.jpg", "jpg", "spect1"},
        {"spect1.gif", "jpg", "spect1.gif"},
        {"noextension", "jpg", "noextension"},
    };
    for (const Case& c : cases) {
        const T_ImageSaveProposal p = PrepareImageSaveDialog("waterfall", c.proposed);
        EXPECT_EQ(p.DefaultExtension, c.extension) << c.proposed;
        EXPECT_EQ(p.FileName, c.name) << c.proposed;
        // The title is built from the first argument, whatever name is proposed.
        EXPECT_EQ(p.Title, "Save waterfall as File (BMP, PNG, or JPG)");
    }
}

}  // namespace

}  // namespace file_analysis_commands_test
