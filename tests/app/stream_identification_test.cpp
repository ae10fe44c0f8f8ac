// A stream named on the command line is identified and opened on a worker: the main timer keeps
// ticking while a loopback server holds back its answer for three seconds, and picks up the
// result (here a refusal) when the worker is done. A stream whose first bytes name no format is
// searched for a block header (an audio-message block, else a bare VT_BLOCK), and the stream
// window's log tells what was found, or dumps the bytes when nothing was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "analysis/input/analysis_input.h"
#include "app/command_line.h"
#include "analysis/input/stream_open.h"
#include "main_loop_harness.h"
#include "media/media_test_support.h"
#include "media/stream_blocks.h"
#include "media/webstream.h"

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
    int ticksWhileIdentifying = 0;
    // Until the worker's result was taken, and at most 10 s; the ticks while the worker runs are
    // counted.
    while (Clock::now() - begin < std::chrono::seconds(10)) {
        const bool identifying = StreamOpenRunning();
        Tick();
        if (identifying) ++ticksWhileIdentifying;
        if (ticksWhileIdentifying > 0 && !StreamOpenRunning() && CmdLineAudioFileCount == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(server.ReadLine(), "request 1");
    // The server held its answer for 3 s: a tick that waited for it would have returned only with
    // the answer; the timer went on meanwhile. (What one tick takes on the wall clock is the
    // machine's: a busy one stretches some past a second.)
    EXPECT_GT(ticksWhileIdentifying, 50);
    // The result was picked up by the timer, and the refused stream was not opened.
    EXPECT_FALSE(StreamOpenRunning());
    EXPECT_EQ(CmdLineAudioFileCount, 0);
    EXPECT_FALSE(IsAnalysisInputFileOpen());
}

// An HTTP peer on loopback that answers every request with "200 OK", an octet-stream content
// type and the bytes given in hex as its argument, then closes.
const char* const kBytesServer = R"PY(
import socket, sys, time
body = bytes.fromhex(sys.argv[1])
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(('127.0.0.1', 0))
srv.listen(8)
print(srv.getsockname()[1], flush=True)
srv.settimeout(0.5)
end = time.time() + 30
while time.time() < end:
    try:
        conn, _ = srv.accept()
    except socket.timeout:
        continue
    try:
        conn.recv(1024)
        conn.sendall(b'HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n' + body)
    except OSError:
        pass
    conn.close()
)PY";

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        text += two;
    }
    return text;
}

template <typename T>
void Append(std::vector<uint8_t>* bytes, const T& record)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    bytes->insert(bytes->end(), p, p + sizeof record);
}

VT_BLOCK Block(uint32_t sampleType, uint32_t channels, uint32_t rate)
{
    VT_BLOCK b{};
    b.magic = VT_BLOCK_MAGIC;
    b.flags = sampleType;
    b.bsize = 100;
    b.chans = channels;
    b.sample_rate = rate;
    b.valid = 1;
    b.frames = 100;
    b.srcal = 1.0;
    return b;
}

// The stream window's log lines, taken while the test runs.
std::vector<std::string> g_logLines;

class StreamFormatLog : public MainWindowHarness {
protected:
    void SetUp() override
    {
        MainWindowHarness::SetUp();
        saved_ = WEBSTREAM_WindowHooks;
        g_logLines.clear();
        WEBSTREAM_WindowHooks = T_WebstreamWindowHooks{};
        WEBSTREAM_WindowHooks.Exists = [] { return true; };
        WEBSTREAM_WindowHooks.AddLines = [](const std::vector<std::string>& lines, bool, bool) {
            g_logLines.insert(g_logLines.end(), lines.begin(), lines.end());
        };
    }
    void TearDown() override
    {
        MainWindowHarness::TearDown();
        WEBSTREAM_WindowHooks = saved_;
        g_logLines.clear();
    }
    // The stream named on the command line, until the timer took the worker's outcome.
    void Identify(const std::vector<uint8_t>& body)
    {
        media_test::PythonServer server(kBytesServer, Hex(body).c_str());
        ASSERT_GT(server.Port(), 0);
        Start({"http://127.0.0.1:" + std::to_string(server.Port()) + "/live"});
        bool begun = false;
        for (int i = 0; i < 2000; ++i) {
            Tick();
            begun = begun || StreamOpenRunning();
            if (begun && !StreamOpenRunning() && CmdLineAudioFileCount == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(StreamOpenRunning());
        CloseAnalysisInput();
    }
    // The index of the first log line that holds the text, or -1.
    static int LineWith(const std::string& text)
    {
        for (size_t i = 0; i < g_logLines.size(); ++i) {
            if (g_logLines[i].find(text) != std::string::npos) return static_cast<int>(i);
        }
        return -1;
    }
    static std::string Log()
    {
        std::string all;
        for (const std::string& line : g_logLines) all += line + "\n";
        return all;
    }

    T_WebstreamWindowHooks saved_;
};

TEST_F(StreamFormatLog, ABareVtBlockFurtherOnMakesAVlfRxStream)
{
    std::vector<uint8_t> body(8, 0x11);
    Append(&body, Block(VT_SAMPLE_INT16, 2, 8000));
    body.resize(400, 0);
    Identify(body);
    EXPECT_GE(LineWith("  Format seems to be 'audio/vlfrx', dtype=int16, chns=2, SR=8000 ."), 0) << Log();
}

TEST_F(StreamFormatLog, AnAudioMessageBlockMakesAnUncompressedStream)
{
    std::vector<uint8_t> body(4, 0x22);
    Append(&body, T_StreamSyncHeader{STREAM_SYNC_WORD, STREAM_SYNC_HEADER_SIZE, 0, 1});
    Append(&body, Block(VT_SAMPLE_FLOAT32, 1, 48000));
    body.resize(400, 0);
    Identify(body);
    EXPECT_GE(LineWith("  Format seems to be 'audio/uncompressed', dtype=float32, chns=1, SR=48000 ."), 0) << Log();
}

TEST_F(StreamFormatLog, BytesOfNoKnownFormatAreDumped)
{
    const std::string text = "This server sends words, not samples. ";
    std::vector<uint8_t> body;
    while (body.size() < 300) body.insert(body.end(), text.begin(), text.end());
    Identify(body);
    const int at = LineWith("  Could not detect format from received bytes; dump below:");
    ASSERT_GE(at, 0) << Log();
    EXPECT_GT(LineWith("This server sends words"), at) << Log();
    EXPECT_LT(LineWith("Format seems to be"), 0) << Log();
}

}  // namespace

}  // namespace stream_identification_test
