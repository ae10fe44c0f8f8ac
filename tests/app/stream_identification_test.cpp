// A stream named on the command line is identified and opened on a worker: the main timer keeps
// ticking while a loopback server holds back its answer for three seconds, and picks up the
// result (here a refusal) when the worker is done.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/analysis_input.h"
#include "app/command_line.h"
#include "app/stream_open.h"
#include "main_loop_harness.h"
#include "media/media_test_support.h"

namespace stream_identification_test {

namespace {

using app_test::MainWindowHarness;

class StreamIdentification : public MainWindowHarness {};

TEST_F(StreamIdentification, AStreamOnTheCommandLineLeavesTheTimerTicking)
{
    media_test::PythonServer server(media_test::kSlowHttpServer, "3");
    ASSERT_GT(server.Port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/live";
    Start({url});
    using Clock = std::chrono::steady_clock;
    const Clock::time_point begin = Clock::now();
    double longestTick = 0.0;
    int ticksWhileIdentifying = 0;
    // Until the worker's result was taken, and at most 10 s. The ticks while the worker runs
    // are timed on the wall clock (the window's start-up before is not).
    while (Clock::now() - begin < std::chrono::seconds(10)) {
        const bool identifying = StreamOpenRunning();
        const Clock::time_point before = Clock::now();
        Tick();
        if (identifying) {
            longestTick = std::max(longestTick, std::chrono::duration<double>(Clock::now() - before).count());
            ++ticksWhileIdentifying;
        }
        if (ticksWhileIdentifying > 0 && !StreamOpenRunning() && CmdLineAudioFileCount == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(server.ReadLine(), "request 1");
    // The server held its answer for 3 s: a tick that waited for it would have taken that long,
    // and the timer went on meanwhile.
    EXPECT_GT(ticksWhileIdentifying, 50);
    EXPECT_LT(longestTick, 1.0);
    // The result was picked up by the timer, and the refused stream was not opened.
    EXPECT_FALSE(StreamOpenRunning());
    EXPECT_EQ(CmdLineAudioFileCount, 0);
    EXPECT_FALSE(IsAnalysisInputFileOpen());
}

}  // namespace

}  // namespace stream_identification_test
