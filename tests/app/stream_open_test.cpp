// A stream requested for analysis is connected, identified and opened on a worker: the main
// timer keeps ticking while loopback servers hold it up for seconds (one that never answers,
// one that trickles a byte every 5 ms), takes the outcome when the worker is done, and a stop or
// the program's end while the worker runs leaves nothing open behind.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "analysis/input/analysis_input.h"
#include "app/file_analysis_commands.h"
#include "analysis/input/stream_open.h"
#include "config/audio_io_settings.h"
#include "config/user_config.h"
#include "main_loop_harness.h"
#include "media/media_test_support.h"
#include "media/play_list.h"
#include "media/webstream.h"
#include "support/test_support.h"
#include "util/str_lib.h"

namespace stream_open_test {

namespace {

using app_test::MainWindowHarness;

using Clock = std::chrono::steady_clock;

class StreamOpen : public MainWindowHarness {
protected:
    // Posts the stream-input request for the server's address, as the web stream window does.
    void RequestStream(const media_test::PythonServer& server)
    {
        UConfig.StreamOptions &= ~CFG_STREAM_RECONNECT_INPUT;
        UConfig.StreamFormat = 0;
        const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/live";
        STR_SafeStrncpy(UConfig.AnalysedStream, url.c_str(), sizeof UConfig.AnalysedStream);
        WEBSTREAM_ConnectRequest = 1;
    }
    // Ticks (10 ms of sleep between them) until the request was served and the open's outcome
    // taken, at most 20 s; counts the ticks while the worker ran. (A
    // server that answers at once may have its outcome taken in the tick that began it.)
    void TickUntilTaken()
    {
        const Clock::time_point begin = Clock::now();
        while (Clock::now() - begin < std::chrono::seconds(20)) {
            const bool running = StreamOpenRunning();
            Tick();
            if (running) ++ticksWhileOpening_;
            if (WEBSTREAM_ConnectRequest == 0 && !StreamOpenRunning()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    int ticksWhileOpening_ = 0;
};

struct SlowServerCase {
    const char* mode;
    double leastSeconds;  // what the open takes at least: the worker's time-outs
};

class SlowServers : public StreamOpen, public testing::WithParamInterface<SlowServerCase> {};

TEST_P(SlowServers, KeepTheTimerTickingAndAreRefusedWhenTheWorkerIsDone)
{
    media_test::PythonServer server(media_test::kSlowHttpServer, GetParam().mode);
    ASSERT_GT(server.Port(), 0);
    StartAndRunUp();
    RequestStream(server);
    const Clock::time_point begin = Clock::now();
    TickUntilTaken();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    EXPECT_EQ(server.ReadLine(), "request 1");
    EXPECT_GE(seconds, GetParam().leastSeconds);
    // A tick that waited for the server would have returned only once the worker's time-out was
    // over; at 10 ms a tick the timer ran on throughout. (What one tick takes on the wall clock is
    // the machine's: a busy one stretches some past a second.)
    EXPECT_GT(ticksWhileOpening_, static_cast<int>(GetParam().leastSeconds * 20));
    EXPECT_FALSE(StreamOpenRunning());
    EXPECT_FALSE(IsAnalysisInputFileOpen());
    EXPECT_EQ(SOUND_InputFileOpening.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, SlowServers,
                         testing::Values(SlowServerCase{"silent", 1.5}, SlowServerCase{"trickle", 2.5}),
                         [](const testing::TestParamInfo<SlowServerCase>& info) {
                             return std::string(info.param.mode);
                         });

// A stream that answers is opened by the worker and taken over by the main timer: the analysis
// plays it at its own rate.
TEST_F(StreamOpen, AnAnsweringStreamIsOpenedWhenTheWorkerIsDone)
{
    media_test::PythonServer server(media_test::kToneSource, "3");
    ASSERT_GT(server.Port(), 0);
    StartAndRunUp();
    RequestStream(server);
    TickUntilTaken();
    EXPECT_FALSE(StreamOpenRunning());
    EXPECT_TRUE(IsAnalysisInputFileOpen());
    EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_PLAY);
    EXPECT_DOUBLE_EQ(AudioFileParams.FileSampleRate, 8000.0);
    EXPECT_EQ(SOUND_InputEnabled.load(), 1);
    EXPECT_EQ(WEBSTREAM_ConnectRequest, 0);
}

// The end that the previous input reported (a stream that broke down) is not taken for the end
// of the stream being opened: the main loop does not move the play list on meanwhile, which
// would close the worker's file object under it or abandon the open.
TEST_F(StreamOpen, AnEndReportedBeforeTheOpenIsNotTheStreamsEnd)
{
    media_test::PythonServer server(media_test::kToneSource, "3");
    ASSERT_GT(server.Port(), 0);
    StartAndRunUp();
    SOUND_InputKind.store(SOUND_IO_STREAM);
    SOUND_InputEnabled.store(1);
    SOUND_FileFinished.store(1);
    EndHandled = 0;
    AnalyserPaused = 0;
    RequestStream(server);
    TickUntilTaken();
    EXPECT_FALSE(StreamOpenRunning());
    EXPECT_TRUE(IsAnalysisInputFileOpen());
    EXPECT_EQ(SOUND_FileFinished.load(), 0);
}

// A stop while the worker runs does not wait for it; what the worker opens is closed once it is
// done, and no outcome is taken.
TEST_F(StreamOpen, AStopWhileTheWorkerRunsLeavesNothingOpen)
{
    media_test::PythonServer server(media_test::kSlowHttpServer, "trickle");
    ASSERT_GT(server.Port(), 0);
    StartAndRunUp();
    RequestStream(server);
    Tick();
    ASSERT_TRUE(StreamOpenRunning());
    WEBSTREAM_ConnectRequest = 2;
    const Clock::time_point before = Clock::now();
    Tick();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - before).count(), 1.0);
    EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_NONE);
    TickUntilTaken();
    EXPECT_FALSE(StreamOpenRunning());
    EXPECT_FALSE(IsAnalysisInputFileOpen());
    EXPECT_EQ(SOUND_InputFileOpening.load(), 0);
}

// The program's end waits for the worker and closes what it opened.
TEST_F(StreamOpen, TheProgramsEndWaitsForTheWorker)
{
    media_test::PythonServer server(media_test::kSlowHttpServer, "silent");
    ASSERT_GT(server.Port(), 0);
    StartAndRunUp();
    RequestStream(server);
    Tick();
    ASSERT_TRUE(StreamOpenRunning());
    FormClose(form_);
    EXPECT_FALSE(StreamOpenRunning());
    EXPECT_FALSE(IsAnalysisInputFileOpen());
    EXPECT_EQ(SOUND_InputFileOpening.load(), 0);
}

// A new open asked for while an abandoned open's worker still waits for a silent server: the
// request returns at once, the timer ticks on while the old worker runs out its time-outs, and
// the new entry is opened and played after it.
class OpenAfterAbandoned : public StreamOpen {
protected:
    void TearDown() override
    {
        WaitForStreamOpen();
        CloseAnalysisInput();
        PLAYLIST_Clear(&AudioPlayList);
        AudioPlayList.Playing = 0;
        AudioFileParams = T_AudioFileParams{};
        StreamOpen::TearDown();
    }
    // The silent server's stream is being opened by a worker.
    void BeginSilentOpen(const media_test::PythonServer& silent)
    {
        StartAndRunUp();
        RequestStream(silent);
        Tick();
        ASSERT_TRUE(StreamOpenRunning());
    }
    // The play list window plays the only entry of a new list; how long the call took.
    double PlayEntry(const std::string& name)
    {
        PLAYLIST_Clear(&AudioPlayList);
        PLAYLIST_Add(&AudioPlayList, name.c_str(), 0, PLAYLIST_ADD_APPEND);
        const Clock::time_point before = Clock::now();
        EXPECT_EQ(PlaylistCommand(&AudioPlayList, PLAYLIST_CMD_PLAY, 0), 1);
        return std::chrono::duration<double>(Clock::now() - before).count();
    }
    // A file's open asked for while the silent server's open runs.
    void QueueWaveBehind(const media_test::PythonServer& silent)
    {
        ASSERT_GT(silent.Port(), 0);
        const std::string wave = dir_.file("entry.wav");
        media_test::WriteFile(wave, AUDIO_FILE_TYPE_WAVE, 16, 1, 8000.0, media_test::TestSignal(8000, 1));
        BeginSilentOpen(silent);
        EXPECT_LT(PlayEntry(wave), 1.0);
    }
    static void ExpectNothingOpen()
    {
        EXPECT_FALSE(StreamOpenRunning());
        EXPECT_FALSE(IsAnalysisInputFileOpen());
        EXPECT_EQ(AnalysisInputFile.IsInputOpen(), 0);
        EXPECT_EQ(AudioPlayList.Playing, 0);
        EXPECT_EQ(SOUND_InputFileOpening.load(), 0);
    }
    test_support::TempDir dir_;
};

TEST_F(OpenAfterAbandoned, TheNewEntryOpensOnceTheOldWorkerIsDoneWhileTheTimerTicks)
{
    struct Case {
        const char* entry;
        bool stream;
    };
    for (const Case c : {Case{"stream", true}, Case{"file", false}}) {
        SCOPED_TRACE(c.entry);
        media_test::PythonServer silent(media_test::kSlowHttpServer, "silent");
        media_test::PythonServer tone(media_test::kToneSource, "3");
        ASSERT_GT(silent.Port(), 0);
        ASSERT_GT(tone.Port(), 0);
        std::string name = "http://127.0.0.1:" + std::to_string(tone.Port()) + "/live";
        if (!c.stream) {
            name = dir_.file("entry.wav");
            media_test::WriteFile(name, AUDIO_FILE_TYPE_WAVE, 16, 1, 8000.0, media_test::TestSignal(8000, 1));
        }
        ticksWhileOpening_ = 0;
        BeginSilentOpen(silent);
        // The old worker waits two seconds for the server's answer: a call that waited for it
        // would take that long.
        EXPECT_LT(PlayEntry(name), 1.0);
        EXPECT_TRUE(StreamOpenRunning());
        EXPECT_EQ(AudioPlayList.Playing, 0);
        TickUntilTaken();
        EXPECT_EQ(silent.ReadLine(), "request 1");
        // A tick that waited for the old worker would have returned only once its open was over:
        // the timer ticked on while it ran. (What one tick takes is the machine's: a busy one
        // needs seconds for some, which says nothing about waiting.)
        EXPECT_GT(ticksWhileOpening_, 40);
        EXPECT_FALSE(StreamOpenRunning());
        EXPECT_EQ(SOUND_InputFileOpening.load(), 0);
        ASSERT_TRUE(IsAnalysisInputFileOpen());
        EXPECT_EQ(AnalysisInputFile.GetOpenName(), name);
        EXPECT_EQ(AnalysisInputFile.IsStream(), c.stream ? 1 : 0);
        EXPECT_DOUBLE_EQ(AudioFileParams.FileSampleRate, 8000.0);
        EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_PLAY);
        EXPECT_EQ(AudioPlayList.Playing, 1);
        CloseAnalysisInput();
        AudioPlayList.Playing = 0;
    }
}

// A stop drops the open that waits behind the abandoned worker.
TEST_F(OpenAfterAbandoned, AStopDropsTheWaitingOpen)
{
    media_test::PythonServer silent(media_test::kSlowHttpServer, "silent");
    QueueWaveBehind(silent);
    PlaylistCommand(&AudioPlayList, PLAYLIST_CMD_STOP, 0);
    TickUntilTaken();
    ExpectNothingOpen();
    EXPECT_EQ(AudioFileParams.Mode, ANALYSIS_MODE_NONE);
}

// The program's end with an open waiting for an abandoned worker: the worker is waited for, what
// it opened closed, and the waiting open never begins.
TEST_F(OpenAfterAbandoned, TheProgramsEndDropsTheWaitingOpen)
{
    media_test::PythonServer silent(media_test::kSlowHttpServer, "silent");
    QueueWaveBehind(silent);
    FormClose(form_);
    ExpectNothingOpen();
}

}  // namespace

}  // namespace stream_open_test
