// Every way a stream entry becomes the analysis input opens it on a worker: the file menu's
// analyse and play dialogs, the script's "wave.play", the play list moving on to its next entry
// (through the main loop and through the direct analysis) and a looping list starting again. A
// loopback server that accepts and never answers holds the worker up for seconds while the main
// timer ticks on; the entry is refused as an entry that fails at once is, or opened and started
// when its server answers; a stop while the worker runs leaves nothing behind.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "analysis/input/analysis_input.h"
#include "app/file_analysis_commands.h"
#include "analysis/input/stream_open.h"
#include "app_test_support.h"
#include "config/audio_io_settings.h"
#include "config/user_config.h"
#include "display/display_layout.h"
#include "engine/sound_thread.h"
#include "main_loop_harness.h"
#include "media/media_test_support.h"
#include "media/play_list.h"
#include "media/webstream.h"
#include "script/script_test_support.h"
#include "support/test_support.h"

namespace stream_open_paths_test {

namespace {

using app_test::MainWindowHarness;
using Clock = std::chrono::steady_clock;

// How the stream entry comes to be opened.
enum class Path { kAnalyseDialog, kPlayDialog, kScriptPlay, kNextEntry, kListRestart, kDirectNext };

const char* PathName(Path path)
{
    switch (path) {
        case Path::kAnalyseDialog: return "AnalyseDialog";
        case Path::kPlayDialog: return "PlayDialog";
        case Path::kScriptPlay: return "ScriptPlay";
        case Path::kNextEntry: return "NextEntry";
        case Path::kListRestart: return "ListRestart";
        case Path::kDirectNext: return "DirectNext";
    }
    return "";
}

std::string g_chosen;
bool ChooseTheStream(const char*, const char*, int, const char*, std::vector<std::string>* names, int* chosenFilter)
{
    names->assign(1, g_chosen);
    *chosenFilter = 1;
    return true;
}

class StreamOpenPaths : public MainWindowHarness, public testing::WithParamInterface<Path> {
protected:
    void SetUp() override
    {
        MainWindowHarness::SetUp();
        UConfig.StreamOptions &= ~(CFG_STREAM_RECONNECT_INPUT | CFG_STREAM_RECORD_INPUT);
        wave_ = dir_.file("first.wav");
        media_test::WriteFile(wave_, AUDIO_FILE_TYPE_WAVE, 16, 1, 8000.0, media_test::TestSignal(800, 1));
        SetInputFileChooser(ChooseTheStream);
    }
    void TearDown() override
    {
        SetInputFileChooser(nullptr);
        WaitForStreamOpen();
        CloseAnalysisInput();
        PLAYLIST_Clear(&AudioPlayList);
        AudioFileParams = T_AudioFileParams{};
        UConfig.PlayInLoops = 0;
        MainWindowHarness::TearDown();
    }

    // The stream entry's open begins the path's way; false when the path could not be set up.
    bool Begin(Path path, const std::string& url)
    {
        // The user picks a play list that names the stream.
        g_chosen = dir_.file("stream.m3u");
        test_support::WriteFile(g_chosen, "#EXTM3U\n" + url + "\n");
        PLAYLIST_Clear(&AudioPlayList);
        switch (path) {
            case Path::kAnalyseDialog: AnalyseInputFiles(ANALYSIS_MODE_CHAIN); return true;
            case Path::kPlayDialog: AnalyseAndPlayWAV(); return true;
            case Path::kScriptPlay: return script_test::Execute("wave.play(\"" + url + "\")") == 0;
            case Path::kNextEntry: return ReportEndOf({wave_, url}, ANALYSIS_MODE_PLAY);
            case Path::kListRestart:
                UConfig.PlayInLoops = 1;
                return ReportEndOf({url}, ANALYSIS_MODE_PLAY);
            case Path::kDirectNext: return AnalyseDirectly({wave_, url});
        }
        return false;
    }
    // The list's first entry was read to its end by the sound thread: the main loop moves on.
    bool ReportEndOf(const std::vector<std::string>& names, int mode)
    {
        for (const std::string& name : names) PLAYLIST_Add(&AudioPlayList, name.c_str(), 0, PLAYLIST_ADD_APPEND);
        AudioPlayList.CurrentIndex = 0;
        AudioFileParams.Mode = mode;
        AudioFileParams.EndlessLoop = UConfig.PlayInLoops;
        SOUND_InputKind.store(SOUND_IO_AUDIO_FILE);
        SOUND_InputEnabled.store(1);
        SOUND_FileFinished.store(1);
        EndHandled = 0;
        AnalyserPaused = 0;
        return true;
    }
    // The first entry, a short file, is analysed directly; its end comes within a few ticks.
    bool AnalyseDirectly(const std::vector<std::string>& names)
    {
        for (const std::string& name : names) PLAYLIST_Add(&AudioPlayList, name.c_str(), 0, PLAYLIST_ADD_APPEND);
        AudioPlayList.CurrentIndex = 0;
        if (!OpenAnalysisInput(&AudioPlayList, ANALYSIS_MODE_DIRECT, ANALYSIS_OPEN_CONFIGURE_RINGS, false)) return false;
        AnalyserPaused = 0;
        return true;
    }
    // Ticks (10 ms of sleep between them) until the open began on the worker and its outcome was
    // taken, at most 30 s; counts the ticks while the worker ran.
    void TickUntilTaken()
    {
        bool began = StreamOpenRunning();
        const Clock::time_point begin = Clock::now();
        while (Clock::now() - begin < std::chrono::seconds(30)) {
            const bool running = StreamOpenRunning();
            began = began || running;
            Tick();
            if (running) ++ticksWhileOpening_;
            if (began && !StreamOpenRunning()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The sound thread made, or the running one asked to open its devices for the new input.
    int SoundThreadStarts() const
    {
        int starts = engine_.initAudioDevices;
        for (const std::string& call : engine_.calls) starts += call == "CreateThread" ? 1 : 0;
        return starts;
    }

    test_support::TempDir dir_;
    std::string wave_;
    int ticksWhileOpening_ = 0;
};

std::string UrlOf(const media_test::PythonServer& server, const char* path)
{
    return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
}

// The server accepts and never answers: the worker's time-outs take seconds, the timer ticks on
// throughout, and the entry is then refused as one that fails at once is.
TEST_P(StreamOpenPaths, ASilentServerKeepsTheTimerTickingUntilTheEntryIsRefused)
{
    media_test::PythonServer server(media_test::kSlowHttpServer, "silent");
    ASSERT_GT(server.Port(), 0);
    StartAndRunUp();
    app_test::DrainErrorHistory();  // what earlier tests and the start-up left
    const int threadsBefore = SoundThreadStarts();
    const std::string url = UrlOf(server, "/live.ogg");  // no identification: the Ogg reader waits
    ASSERT_TRUE(Begin(GetParam(), url));
    TickUntilTaken();
    EXPECT_EQ(server.ReadLine(), "request 1");
    // A tick that waited for the server would have returned only once the worker was done; at
    // 10 ms a tick the timer ran on throughout the worker's two-second wait for the answer. (What
    // one tick takes on the wall clock is the machine's: a busy one stretches some past a second.)
    EXPECT_GT(ticksWhileOpening_, 40);
    EXPECT_FALSE(StreamOpenRunning());
    EXPECT_FALSE(IsAnalysisInputFileOpen());
    EXPECT_EQ(SOUND_InputFileOpening.load(), 0);
    const std::vector<std::string> history = app_test::DrainErrorHistory();
    EXPECT_TRUE(app_test::HistoryHas(history, "Could not open " + url)) << [&history] {
        std::string all;
        for (const std::string& line : history) all += line + "\n";
        return all;
    }();
    EXPECT_EQ(SoundThreadStarts(), threadsBefore);  // nothing to play
    const Path path = GetParam();
    if (path == Path::kNextEntry || path == Path::kListRestart || path == Path::kDirectNext) {
        // The list's end: the analysis of the list is closed.
        EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_NONE);
        EXPECT_STREQ(SpecDispStatusText[4], "File analysis done");
    } else {
        EXPECT_STREQ(SpecDispStatusText[4], "File-Open-error");
    }
    if (path == Path::kNextEntry || path == Path::kListRestart) EXPECT_EQ(EndHandled, 1);
}

// The server answers: the entry is opened by the worker and started as a file would be.
TEST_P(StreamOpenPaths, AnAnsweringStreamIsStartedWhenTheWorkerIsDone)
{
    media_test::PythonServer server(media_test::kToneSource, "3");
    ASSERT_GT(server.Port(), 0);
    StartAndRunUp();
    const int threadsBefore = SoundThreadStarts();
    const std::string url = UrlOf(server, "/live");
    ASSERT_TRUE(Begin(GetParam(), url));
    TickUntilTaken();
    EXPECT_FALSE(StreamOpenRunning());
    ASSERT_TRUE(IsAnalysisInputFileOpen());
    EXPECT_EQ(AnalysisInputFile.IsStream(), 1);
    EXPECT_DOUBLE_EQ(AudioFileParams.FileSampleRate, 8000.0);
    EXPECT_EQ(SOUND_InputEnabled.load(), 1);
    EXPECT_EQ(SOUND_FileFinished.load(), 0);
    EXPECT_STREQ(SpecDispStatusText[4], "Input file opened");
    switch (GetParam()) {
        case Path::kAnalyseDialog:
            EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_CHAIN);
            EXPECT_EQ(AnalyserPaused, 0);
            break;
        case Path::kPlayDialog:
        case Path::kScriptPlay:
            EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_PLAY);
            EXPECT_EQ(SoundThreadStarts(), threadsBefore + 1);
            break;
        case Path::kNextEntry:
        case Path::kListRestart:
            EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_PLAY);
            EXPECT_EQ(AudioPlayList.Entries[AudioPlayList.CurrentIndex].Name, url);
            EXPECT_EQ(EndHandled, 0);
            break;
        case Path::kDirectNext:
            EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_DIRECT);
            EXPECT_EQ(AudioPlayList.CurrentIndex, 1);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, StreamOpenPaths,
                         testing::Values(Path::kAnalyseDialog, Path::kPlayDialog, Path::kScriptPlay, Path::kNextEntry,
                                         Path::kListRestart, Path::kDirectNext),
                         [](const testing::TestParamInfo<Path>& info) { return std::string(PathName(info.param)); });

// The stops that the program has for an analysis or a play list, given while the worker opens
// the stream: none waits for the worker, what it opens is closed once it is done, and nothing
// that the open would have started starts.
struct StopCase {
    const char* name;
    Path path;
    void (*stop)();
};

class StopWhileOpening : public StreamOpenPaths {};

TEST_F(StopWhileOpening, EveryStopAbandonsTheOpenCleanly)
{
    StartAndRunUp();
    const StopCase stops[] = {
        {"Stop file analysis", Path::kPlayDialog, [] { StopFileAnalysis(); }},
        {"play list stop", Path::kNextEntry, [] { PlaylistCommand(&AudioPlayList, PLAYLIST_CMD_STOP, 0); }},
        {"wave.stop", Path::kScriptPlay, [] { EXPECT_EQ(script_test::Execute("wave.stop"), 0); }},
        {"stream window stop", Path::kDirectNext, [] { WEBSTREAM_ConnectRequest = 2; }},
    };
    for (const StopCase& stop : stops) {
        SCOPED_TRACE(std::string(stop.name) + " / " + PathName(stop.path));
        media_test::PythonServer server(media_test::kSlowHttpServer, "silent");
        ASSERT_GT(server.Port(), 0);
        const int threadsBefore = SoundThreadStarts();
        ASSERT_TRUE(Begin(stop.path, UrlOf(server, "/live.ogg")));
        for (int i = 0; i < 10 && !StreamOpenRunning(); ++i) Tick();
        ASSERT_TRUE(StreamOpenRunning());
        const Clock::time_point before = Clock::now();
        stop.stop();
        Tick();
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - before).count(), 1.0);
        EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_NONE);
        TickUntilTaken();
        EXPECT_FALSE(StreamOpenRunning());
        EXPECT_FALSE(IsAnalysisInputFileOpen());
        EXPECT_EQ(AnalysisInputFile.IsInputOpen(), 0);
        EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_NONE);
        EXPECT_EQ(SOUND_InputFileOpening.load(), 0);
        EXPECT_EQ(SOUND_PauseFlag.load(), 0);
        EXPECT_EQ(SoundThreadStarts(), threadsBefore);
    }
}

}  // namespace

}  // namespace stream_open_paths_test
