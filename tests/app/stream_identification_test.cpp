// A stream named on the command line is identified on a worker: the main timer keeps ticking
// while a loopback server holds back its answer for three seconds, and picks up the result
// (here a refusal) when the worker is done.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/analysis_input.h"
#include "app/command_line.h"
#include "main_loop_harness.h"
#include "media/media_test_support.h"

namespace stream_identification_test {

namespace {

using app_test::MainWindowHarness;

// Answers every request with "404 Not Found"; the first answer comes only after the seconds of
// its argument. It numbers the connections as they come, and ends after 15 s.
const char* const kSlowServer = R"PY(
import socket, sys, threading, time
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(('127.0.0.1', 0))
srv.listen(8)
print(srv.getsockname()[1], flush=True)
def answer(conn, delay):
    try:
        conn.recv(1024)
        time.sleep(delay)
        conn.sendall(b'HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\n\r\n')
    except OSError:
        pass
    conn.close()
srv.settimeout(0.5)
count = 0
end = time.time() + 15  # then it exits, so that a reader waiting for a line gets the end
while time.time() < end:
    try:
        conn, _ = srv.accept()
    except socket.timeout:
        continue
    count += 1
    print('request %d' % count, flush=True)
    threading.Thread(target=answer, args=(conn, float(sys.argv[1]) if count == 1 else 0.0), daemon=True).start()
)PY";

class StreamIdentification : public MainWindowHarness {};

TEST_F(StreamIdentification, AStreamOnTheCommandLineLeavesTheTimerTicking)
{
    media_test::PythonServer server(kSlowServer, "3");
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
        const bool identifying = StreamIdentificationRunning();
        const Clock::time_point before = Clock::now();
        Tick();
        if (identifying) {
            longestTick = std::max(longestTick, std::chrono::duration<double>(Clock::now() - before).count());
            ++ticksWhileIdentifying;
        }
        if (ticksWhileIdentifying > 0 && !StreamIdentificationRunning() && CmdLineAudioFileCount == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(server.ReadLine(), "request 1");
    // The server held its answer for 3 s: a tick that waited for it would have taken that long,
    // and the timer went on meanwhile.
    EXPECT_GT(ticksWhileIdentifying, 50);
    EXPECT_LT(longestTick, 1.0);
    // The result was picked up by the timer, and the refused stream was not opened.
    EXPECT_FALSE(StreamIdentificationRunning());
    EXPECT_EQ(CmdLineAudioFileCount, 0);
    EXPECT_FALSE(IsAnalysisInputFileOpen());
}

}  // namespace

}  // namespace stream_identification_test
