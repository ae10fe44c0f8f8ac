// The web receiver through the running HTTP server: independent Python clients (one per
// loopback address, so each has its own slot) load the page, open the WebSocket and talk the
// protocol; the ADPCM frames are decoded by Python's audioop (IMA ADPCM with the other nibble
// order); slots, commands, frames and the watchdog are also driven directly on socket pairs
// with a clock the tests move.
#include "devices/rig_control.h"
#include "devices/rig_scope.h"
#include "media/server/web_receiver.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "config/user_config.h"
#include "devices/rig_control.h"
#include "display/spectrum_history.h"
#include "dsp/chunk_info.h"
#include "dsp/ima_adpcm.h"
#include "dsp/spectrum_feed.h"
#include "dsp/spectrum_record.h"
#include "http_test_support.h"
#include "media/server/http_app.h"
#include "media/server/owrx_receiver_data.h"
#include "media/server/owrx_templates.h"
#include "media/server/web_receiver_audio.h"

namespace web_receiver_test {

using http_test::ServerFixture;

namespace {

// Tests the web receiver from both sides. Python clients and a headless browser go through the
// real server, while other tests call the receiver's functions on socket pairs and read the frames
// at the far end. Spectra enter through the buffer and the feed, and audio through the sound
// thread's entry; from there each client slot takes what it has not yet been sent. Slots are found
// by peer address, so tests give each client its own loopback address. The receiver's clock is
// this variable, and it moves only when a test adds to it.
int64_t FakeMs = 1000000;
int64_t FakeClockMs()
{
    return FakeMs;
}

// Gives the address in network byte order, the form in which slots and connections hold it.
uint32_t Address(const char* text)
{
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// One server frame read back from the peer's end of a socket pair.
struct Frame {
    // The content without the WebSocket header.
    std::string payload;
    bool IsText(const char* prefix) const { return payload.rfind(prefix, 0) == 0; }
};

// Fixture for both kinds of test. It builds on the running server, saves the global settings and
// the radio state, and starts each test with no clients, no audio, an empty feed and a clock at a
// fixed time.
class WebReceiver : public ServerFixture {
protected:
    void SetUp() override
    {
        // The server comes first, since the page below is written into the folder that the base
        // fixture creates.
        ServerFixture::SetUp();
        savedU_ = UConfig;
        savedRig_ = RigControl;
        savedBuffer_ = MainSpectrumBuffer;
        // Slots and audio state are process-wide, so what an earlier test left would shift slot
        // numbers and ring positions.
        OWRX_Reset();
        OWRX_ResetAudio();
        OWRX_ClockMs = FakeClockMs;
        FakeMs = 1000000;
        SPECFEED_Clear();
        ASSERT_TRUE(SpectrumBuffer.Init(1 << 22, nullptr, SPECTRUM_TYPE_REAL, 1000, 0, false));
        MainSpectrumBuffer = &SpectrumBuffer;
        // With the tuning at zero, a test that needs a frequency sets it here or in its spectrum.
        UConfig.NcoFreqHz = 0.0;
        UConfig.Analyser[0].Channel[0].NrOfSamples = 1024;
        RigControl = T_RigControl{};
        test_support::WriteFile(root_ + "/index.wrx", "<html><body id=\"%[CLIENT_ID]\">%[RX_TITLE]</body></html>");
    }
    void TearDown() override
    {
        for (int fd : peers_) close(fd);
        // The server is stopped before the slots are reset and before the clock goes back to the
        // real one.
        ServerFixture::TearDown();
        OWRX_Reset();
        OWRX_ResetAudio();
        OWRX_ClockMs = savedClock_;
        UConfig = savedU_;
        RigControl = savedRig_;
        // This buffer is not a member and outlives the fixture, so it is set up again at a much
        // smaller size than the tests use.
        SpectrumBuffer.Init(1 << 16, nullptr, SPECTRUM_TYPE_REAL, 64, 0, false);
        MainSpectrumBuffer = savedBuffer_;
        SPECFEED_Clear();
        HTTPSRV_Options = 0;
    }

    // A connection of the server from that address, its other end kept by the test.
    T_HTTP_CONNECTION* Connection(const char* from)
    {
        int pair[2];
        // A socket pair needs no network. It does not block, so reading the test's end stops when
        // nothing is left.
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        // The address is made up: the socket has none, but the receiver finds its slots by this
        // field.
        peer.sin_addr.s_addr = Address(from);
        T_HTTP_CONNECTION* c = HTTPSRV_NewConnection(pair[0], &peer);
        EXPECT_NE(c, nullptr);
        // Skips the HTTP upgrade, so the connection counts as an open WebSocket at once.
        c->iState = HTTP_STATE_WEBSOCKET;
        // The server works on the first end; the second belongs to the test and is closed in
        // TearDown.
        peers_.push_back(pair[1]);
        peerOf_[c] = pair[1];
        return c;
    }
    // Page, WebSocket and hello from one address: its active slot.
    T_OWRX_CLIENT* ActiveClient(const char* from, T_HTTP_CONNECTION** connection = nullptr)
    {
        T_HTTP_CONNECTION* c = Connection(from);
        // The order is that of a real client: the page, then the WebSocket, then the hello, which
        // makes the slot active.
        T_OWRX_CLIENT* client = OWRX_InitClient(c, nullptr);
        EXPECT_NE(client, nullptr);
        EXPECT_EQ(OWRX_OnWebSocketOpened(c), 0);
        Message(c, "SERVER DE CLIENT client=test type=receiver");
        // Takes away what the opening and the hello sent, so later counts see only the frames a
        // test causes.
        Frames(c);
        if (connection != nullptr) *connection = c;
        return client;
    }
    // Hands a message to the receiver as if it had just been unmasked. The default first byte,
    // 0x81, marks a complete text frame; 0x82 would be a binary one.
    static int Message(T_HTTP_CONNECTION* c, const std::string& text, uint8_t firstByte = 0x81)
    {
        return OWRX_OnClientMessage(c, firstByte, static_cast<int>(text.size()),
                                    reinterpret_cast<const uint8_t*>(text.data()));
    }
    // The frames the server sent on the connection since the last call.
    std::vector<Frame> Frames(T_HTTP_CONNECTION* c)
    {
        // Begins with the part of a frame left over from the last call, as a read may end in the
        // middle of one.
        std::string bytes = pending_[c];
        char buffer[65536];
        for (ssize_t n; (n = recv(peerOf_[c], buffer, sizeof buffer, 0)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
        std::vector<Frame> frames;
        size_t at = 0;
        while (bytes.size() - at >= 2) {
            // Every frame from the server is a complete binary one, even when its content is text
            // such as "MSG".
            EXPECT_EQ(static_cast<uint8_t>(bytes[at]), 0x82);
            // Lengths up to 125 stand in this byte. The value 126 means that two more bytes
            // follow, high byte first: an audio frame of 260 bytes has 1 and 4 there and a header
            // of 4 bytes.
            size_t length = static_cast<uint8_t>(bytes[at + 1]) & 0x7F;
            size_t header = 2;
            if (length == 126) {
                if (bytes.size() - at < 4) break;
                length = (static_cast<uint8_t>(bytes[at + 2]) << 8) | static_cast<uint8_t>(bytes[at + 3]);
                header = 4;
            }
            // The frame has not arrived completely, so it waits for the next call.
            if (bytes.size() - at < header + length) break;
            frames.push_back({bytes.substr(at + header, length)});
            at += header + length;
        }
        // Keeps the unread rest for this connection alone.
        pending_[c] = bytes.substr(at);
        return frames;
    }
    static int CountFrames(const std::vector<Frame>& frames, const char* prefix)
    {
        int n = 0;
        for (const Frame& f : frames) n += f.IsText(prefix) ? 1 : 0;
        return n;
    }
    // A spectrum as the analysis stores it: into the buffer, whose newest spectrum tells the
    // receiver's frequencies, and published as a line of the feed, which the slots send.
    void AppendSpectrum(int bins, double binWidth, double offset, double vfo, const std::vector<float>& dB)
    {
        T_SPECTRUM* s = NewSpectrum(SPECTRUM_TYPE_REAL, 1, bins);
        s->dblUnixTime = 1.7e9;
        s->dblBinWidth_Hz = binWidth;
        s->dblFreqOffset_Hz = offset;
        s->dblVfoFreq_Hz = vfo;
        s->iScaleUnit = 8;  // the values are dB already
        float* data = SpectrumFloats(s);
        // A pattern shorter than the spectrum repeats, so the vector must not be empty.
        for (int b = 0; b < bins; ++b) data[b] = dB[static_cast<size_t>(b) % dB.size()];
        SpectrumBuffer.AppendSpectrum(s);
        // The feed is a second path beside the buffer: the buffer tells the frequencies and the
        // feed carries the line, so both need the same spectrum. It is deleted only after both
        // have had it.
        SPECFEED_Publish(0, &s, 1);
        DeleteSpectrum(&s);
    }
    // The slot sends the feed's newest line again.
    static void RewindToNewestLine(T_OWRX_CLIENT* client)
    {
        // The reader compares its last sequence number with the feed's, so one less makes exactly
        // the newest line look unsent.
        client->SpectrumReader.LastSequence = SPECFEED_Sequence(0) - 1;
    }
    // Turns an "FFT " frame back into levels: it skips the four letters, decodes two values from
    // each byte, low half first, and drops the ten warm-up values at the front. A frame of 41
    // bytes has 37 of data, thus 74 values, of which 64 are points.
    static std::vector<int16_t> DecodeSpectrumFrame(const std::string& frame, int count)
    {
        T_AdpcmState state;
        ADPCM_Init(&state);
        std::vector<int16_t> values;
        for (size_t i = 4; i < frame.size(); ++i) {
            const auto byte = static_cast<uint8_t>(frame[i]);
            values.push_back(static_cast<int16_t>(ADPCM_DecodeNibble(&state, byte & 0x0F)));
            values.push_back(static_cast<int16_t>(ADPCM_DecodeNibble(&state, byte >> 4)));
        }
        values.erase(values.begin(), values.begin() + 10);
        // Cuts a value too many, which an odd number of points would leave in the last byte.
        values.resize(static_cast<size_t>(count));
        return values;
    }
    // Feeds samples to the web audio as the sound thread does, in chunks of 4,800.
    static void EnterAudio(const std::vector<float>& samples, double rate)
    {
        T_ChunkInfo info{};
        info.StructSize = sizeof info;
        info.ChannelsPerSample = 1;
        info.PrecSamplingRate = rate;
        for (size_t at = 0; at < samples.size(); at += 4800) {
            // The last chunk holds only what is left, so any number of samples can be fed.
            info.NrOfSamplePoints = static_cast<int32_t>(std::min<size_t>(4800, samples.size() - at));
            OWRX_EnterAudio(samples.data() + at, &info);
            // The counter tells the position of the next chunk, so the chunks follow each other
            // without a gap.
            info.TotalSampleCounter += info.NrOfSamplePoints;
        }
    }
    static bool HavePythonWebsockets()
    {
        // True only if both modules load. A Python without audioop makes the tests skip as well,
        // not fail.
        return std::system((std::string(SystemPython()) + " -c 'import websockets, audioop' 2>/dev/null").c_str()) == 0;
    }
    // Runs a Python client while the server serves and its timer ticks; the client's output.
    std::string RunPython(const std::string& script, const std::vector<std::string>& extra = {},
                          const std::function<void(int)>& step = nullptr)
    {
        // Works like the fixture's own client runner, but also ticks the server's timer and the
        // receiver's service, without which the slots would not be looked after during the run.
        const std::string path = dir_.file("client.py");
        const std::string outPath = dir_.file("client.out");
        test_support::WriteFile(path, script);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Errors go to the same file, so a Python traceback appears in the text that a failed
        // check prints.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const std::string python = SystemPython();
        const std::string port = std::to_string(port_);
        // The arguments are pointers into these strings, which have to live until the process is
        // started. The script sees the port as its first argument and the extra ones after it.
        std::vector<char*> args = {const_cast<char*>(python.c_str()), const_cast<char*>(path.c_str()),
                                   const_cast<char*>(port.c_str())};
        for (const std::string& a : extra) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        bool exited = false;
        // At most 6,000 rounds of up to 5 ms, so a client that hangs ends after about 30 seconds
        // of waiting.
        for (int round = 0; round < 6000 && !exited; ++round) {
            HTTPSRV_PollSockets(5);
            HTTPSRV_OnTimer(HTTPSRV_Now());
            // The service runs less often than the sockets are polled, at most every 160 ms or so
            // when nothing happens. The receiver's clock stands still meanwhile, so a slow client
            // does not run into its time limits.
            if (round % 32 == 0) OWRX_Service();
            // The test's own step runs in this thread between two passes of the server, so it may
            // touch slots and feeds without a lock.
            if (step) step(round);
            exited = waitpid(pid, &status, WNOHANG) == pid;
        }
        if (!exited) {
            // Waiting after the kill collects the process and completes its output before the file
            // is read.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        return test_support::ReadFile(outPath);
    }

    std::vector<int> peers_;
    // The test's end of each connection, needed because the tests pass only the server's side
    // around.
    std::map<T_HTTP_CONNECTION*, int> peerOf_;
    std::map<T_HTTP_CONNECTION*, std::string> pending_;
    T_UConfig savedU_{};
    T_RigControl savedRig_{};
    CSpectrumBuffer* savedBuffer_ = nullptr;
    // Taken when the fixture is built, before SetUp puts the fake clock in its place.
    int64_t (*savedClock_)() = OWRX_ClockMs;
};

// What every Python client does first: the page from its own address, the WebSocket at
// "/ws/" plus the page's client id, and the greeting.
const char* const PY_CLIENT = R"PY(
import warnings
warnings.filterwarnings("ignore", category=DeprecationWarning)
import asyncio, audioop, http.client, json, math, sys, websockets
PORT = int(sys.argv[1])
def page(addr):
    conn = http.client.HTTPConnection("127.0.0.1", PORT, source_address=(addr, 0), timeout=20)
    conn.request("GET", "/index.wrx")
    body = conn.getresponse().read().decode()
    conn.close()
    return body.split('id="')[1].split('"')[0]
async def connect(addr):
    cid = page(addr)
    ws = await websockets.connect("ws://127.0.0.1:%d/ws/%s" % (PORT, cid), local_addr=(addr, 0),
                                  compression=None, open_timeout=20, max_size=None)
    try:
        greeting = await asyncio.wait_for(ws.recv(), 3)
    except asyncio.TimeoutError:
        greeting = None
    return cid, ws, greeting
def swapped(data):
    return bytes(((b & 0x0F) << 4) | (b >> 4) for b in data)
)PY";

TEST_F(WebReceiver, PageWebSocketGreetingHelloAndSetup)
{
    if (!HavePythonWebsockets()) GTEST_SKIP() << "python3-websockets is not installed";
    // No spectrum has been added, so the setup message has to take its centre from this tuning.
    UConfig.NcoFreqHz = 7000000.0;
    const std::string out = RunPython(std::string(PY_CLIENT) + R"PY(
async def main():
    cid, ws, greeting = await connect("127.0.0.2")
    print("id", cid)
    print("greeting", greeting)
    await ws.send("SERVER DE CLIENT client=openwebrx.js type=receiver")
    while True:
        m = await asyncio.wait_for(ws.recv(), 10)
        if m.startswith(b"MSG") and b"setup" in m:
            print("setup", m.decode())
            break
    await ws.close()
asyncio.run(main())
)PY");
    // The id depends on the address alone: it is the one the template tests expect for 127.0.0.2.
    EXPECT_NE(out.find("id 80027211986643AF3AD5FAC87991356E"), std::string::npos) << out;
    EXPECT_NE(out.find("greeting b'CLIENT DE SERVER openwebrx.py'"), std::string::npos) << out;
    const size_t at = out.find("setup MSG spectrum_center_freq=7000000 spectrum_bandwidth=");
    ASSERT_NE(at, std::string::npos) << out;
    // Cuts out the one printed line, so the checks below cannot match text elsewhere in the
    // output.
    const std::string setup = out.substr(at, out.find('\n', at) - at);
    // The fixture's 1,024 samples would make a longer line than a frame carries, so the client is
    // told 502.
    EXPECT_NE(setup.find(" fft_size=502 fft_fps="), std::string::npos) << setup;
    EXPECT_NE(setup.find(" audio_compression=adpcm fft_compression=adpcm max_clients=10 setup"), std::string::npos)
        << setup;
    // These 20 characters must be the very end: nothing follows the word "setup".
    EXPECT_EQ(setup.substr(setup.size() - 20), "max_clients=10 setup") << setup;
    EXPECT_TRUE(LogHas("OWRX from Clnt #0 : SERVER DE CLIENT"));
}

TEST_F(WebReceiver, TenAddressesServedTheEleventhRefused)
{
    if (!HavePythonWebsockets()) GTEST_SKIP() << "python3-websockets is not installed";
    const std::string out = RunPython(std::string(PY_CLIENT) + R"PY(
async def main():
    sockets = []
    for i in range(2, 13):
        addr = "127.0.0.%d" % i
        try:
            cid, ws, greeting = await connect(addr)
            print(i, cid, "greeted" if greeting == b"CLIENT DE SERVER openwebrx.py" else "silent")
            sockets.append(ws)
            # The hello takes the slot; the setup message says it has.
            await ws.send("SERVER DE CLIENT client=openwebrx.js type=receiver")
            while b"setup" not in await asyncio.wait_for(ws.recv(), 10):
                pass
        except Exception as e:
            status = getattr(getattr(e, "response", None), "status_code", None) or getattr(e, "status_code", None)
            print(i, page(addr), "refused", status)
    for ws in sockets:
        await ws.close()
asyncio.run(main())
)PY");
    for (int i = 2; i <= 11; ++i) {
        EXPECT_NE(out.find(std::to_string(i) + " "), std::string::npos) << out;
    }
    // One line for each address; a traceback would add more.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 11) << out;
    size_t greeted = 0;
    for (size_t at = out.find("greeted"); at != std::string::npos; at = out.find("greeted", at + 1)) ++greeted;
    // Exactly ten, so the eleventh was not greeted and none of the ten was turned away.
    EXPECT_EQ(greeted, 10u) << out;
    // The eleventh learns it before the upgrade, instead of an open socket that stays silent.
    EXPECT_NE(out.find(std::string("12 ") + OWRX_NO_CLIENT_ID + " refused 503"), std::string::npos) << out;
    EXPECT_EQ(out.find("silent"), std::string::npos) << out;
    EXPECT_TRUE(LogHas("OWRX refused WEB SOCKET on socket"));
}

TEST_F(WebReceiver, SpectrumFramesDecodeToTheBufferedLevels)
{
    if (!HavePythonWebsockets()) GTEST_SKIP() << "python3-websockets is not installed";
    // 400 bins of 10 Hz from 0 Hz: every point of the line falls on its own bin.
    std::vector<float> dB(400);
    // A slow wave between -70 and -50 dB, about 94 bins long, changes little from point to point,
    // so the coder can follow it closely.
    for (int b = 0; b < 400; ++b) dB[static_cast<size_t>(b)] = static_cast<float>(-60.0 + 10.0 * std::sin(b / 15.0));
    AppendSpectrum(400, 10.0, 0.0, 0.0, dB);
    // The audioop module expects the high half of a byte first and the server sends the low half
    // first, so the script swaps them. It also drops the ten warm-up values before printing.
    const std::string out = RunPython(std::string(PY_CLIENT) + R"PY(
async def main():
    cid, ws, greeting = await connect("127.0.0.3")
    await ws.send("SERVER DE CLIENT client=openwebrx.js type=receiver")
    while True:
        m = await asyncio.wait_for(ws.recv(), 10)
        if m.startswith(b"FFT "):
            values, state = audioop.adpcm2lin(swapped(m[4:]), 2, None)
            count = len(values) // 2
            decoded = [int.from_bytes(values[2*i:2*i+2], "little", signed=True) for i in range(count)]
            print("fft", len(m), json.dumps(decoded[10:]))
            break
    await ws.close()
asyncio.run(main())
)PY");
    const size_t at = out.find("fft ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(at, 8), "fft 209 ") << out;  // 4 + 5 + 400 / 2
    std::vector<int> decoded;
    // Reads the printed list number by number up to its closing bracket; each call moves the
    // pointer past what it used.
    for (const char* p = out.c_str() + out.find('[', at) + 1; *p != ']' && *p != '\0';) {
        char* next = nullptr;
        decoded.push_back(static_cast<int>(std::strtol(p, &next, 10)));
        p = next;
        while (*p == ',' || *p == ' ') ++p;
    }
    ASSERT_EQ(decoded.size(), 400u);
    // The coder's step still settles over the first points after the warm-up; from then on
    // the error stays within a dB.
    for (int j = 0; j < 400; ++j) {
        // Levels travel as hundredths of a dB: -60 dB is -6000.
        const int expected = static_cast<int>(static_cast<double>(dB[static_cast<size_t>(j)]) * 100.0);
        EXPECT_NEAR(decoded[static_cast<size_t>(j)], expected, j < 16 ? 400 : 100) << j;
    }
}

// Lines published faster than a client takes them: after its first line the client is sent
// only the newest of the five that followed, and its slot counts the four it skipped.
TEST_F(WebReceiver, AClientThatFallsBehindGetsTheNewestLine)
{
    if (!HavePythonWebsockets()) GTEST_SKIP() << "python3-websockets is not installed";
    // A flat line decodes to nearly the same value at each point, so one point is enough to tell
    // which line arrived.
    const auto level = [](float dB) { return std::vector<float>(400, dB); };
    // Published before the client exists, this is the line it gets first.
    AppendSpectrum(400, 10.0, 0.0, 0.0, level(-60.0f));
    bool published = false;
    uint64_t gaps = 0;
    const auto step = [&](int) {
        const T_OWRX_CLIENT* client = OWRX_FindClient(Address("127.0.0.14"));
        // There is no slot until the client has come far enough.
        if (client == nullptr) return;
        // Waits until the slot has taken the first line. Publishing earlier would let the client
        // skip that one too, and the count would no longer be four.
        if (!published && client->iState == OWRX_STATE_ACTIVE &&
            client->SpectrumReader.LastSequence == SPECFEED_Sequence(0)) {
            // Between two passes of the server: the client cannot take any of them yet.
            for (float dB : {-50.0f, -40.0f, -30.0f, -20.0f, -10.0f}) AppendSpectrum(400, 10.0, 0.0, 0.0, level(dB));
            published = true;
        }
        // Read in each round because the slot goes once the client leaves; the last value seen
        // remains.
        gaps = client->SpectrumReader.Gaps;
    };
    // The value printed is point 200, far behind the start, where the coder has settled. It stands
    // after ten warm-up values at two bytes each.
    const std::string out = RunPython(std::string(PY_CLIENT) + R"PY(
async def main():
    cid, ws, greeting = await connect("127.0.0.14")
    await ws.send("SERVER DE CLIENT client=openwebrx.js type=receiver")
    lines = 0
    while lines < 2:
        m = await asyncio.wait_for(ws.recv(), 10)
        if m.startswith(b"FFT "):
            values, state = audioop.adpcm2lin(swapped(m[4:]), 2, None)
            middle = 2 * (10 + 200)
            print("line", lines, int.from_bytes(values[middle:middle + 2], "little", signed=True))
            lines += 1
    await ws.close()
asyncio.run(main())
)PY",
                                      {}, step);
    ASSERT_TRUE(published) << out;
    const auto levelOf = [&](const char* key) {
        const size_t at = out.find(key);
        // A missing line gives 0, which is far from both expected levels and so fails the check.
        return at == std::string::npos ? 0L : std::strtol(out.c_str() + at + std::strlen(key), nullptr, 10);
    };
    ASSERT_NE(out.find("line 1 "), std::string::npos) << out;
    EXPECT_NEAR(levelOf("line 0 "), -6000, 100) << out;
    EXPECT_NEAR(levelOf("line 1 "), -1000, 100) << out;
    // Lines two to six were published and only the sixth was sent, so four were passed over.
    EXPECT_EQ(gaps, 4u);
}

TEST_F(WebReceiver, ToneThroughTheSoundThreadsEntryArrivesAt12kSps)
{
    if (!HavePythonWebsockets()) GTEST_SKIP() << "python3-websockets is not installed";
    if (std::system("sox --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    const std::string raw = dir_.file("tone.f32");
    // One second of a 1 kHz sine at half scale, as raw 32-bit floats at 48 kHz, made by a program
    // independent of the code under test.
    ASSERT_EQ(std::system(("sox -n -r 48000 -c 1 -e floating-point -b 32 -L " + raw +
                           " synth 1 sine 1000 vol 0.5 2>/dev/null").c_str()),
              0);
    const std::string bytes = test_support::ReadFile(raw);
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    ASSERT_EQ(samples.size(), 48000u);
    // A client hears from its connection on: the tone goes in once it is active.
    bool fed = false;
    const auto feedOnceActive = [&](int) {
        if (fed || OWRX_FindClient(htonl(0x7F000004)) == nullptr ||
            OWRX_FindClient(htonl(0x7F000004))->iState != OWRX_STATE_ACTIVE) {
            return;
        }
        const int32_t before = OWRX_AudioWriteIndex.load();
        EnterAudio(samples, 48000.0);
        // The ring holds the decimated signal, so 48,000 samples at 48 kHz become 12,000 at 12
        // kHz.
        EXPECT_EQ(OWRX_AudioWriteIndex.load() - before, 12000);
        fed = true;
    };
    // Each frame has 4 letters and 256 bytes, which are 512 samples. The script needs 11,000
    // samples, thus 22 frames, and the 12,000 in the ring fill 23. The decoder's state goes on
    // from frame to frame, unlike in the spectrum frames, where each starts afresh. The frequency
    // comes from counting upward zero crossings over 10,000 samples.
    const std::string out = RunPython(std::string(PY_CLIENT) + R"PY(
async def main():
    cid, ws, greeting = await connect("127.0.0.4")
    await ws.send("SERVER DE CLIENT client=openwebrx.js type=receiver")
    pcm = b""
    state = None
    frames = 0
    while len(pcm) < 2 * 11000:
        m = await asyncio.wait_for(ws.recv(), 10)
        if m.startswith(b"AUD "):
            assert len(m) == 260
            frames += 1
            decoded, state = audioop.adpcm2lin(swapped(m[4:]), 2, state)
            pcm += decoded
    # Skip the decimator's start, then measure.
    body = pcm[2 * 1000:2 * 11000]
    n = len(body) // 2
    x = [int.from_bytes(body[2*i:2*i+2], "little", signed=True) for i in range(n)]
    crossings = sum(1 for i in range(1, n) if x[i-1] < 0 <= x[i])
    rms = math.sqrt(sum(v * v for v in x) / n)
    print("frames", frames, "freq %.1f" % (crossings * 12000.0 / n), "rms %.1f" % rms)
    await ws.close()
asyncio.run(main())
)PY", {}, feedOnceActive);
    EXPECT_TRUE(fed);
    double frequency = 0.0;
    double rms = 0.0;
    const size_t at = out.find("freq ");
    ASSERT_NE(at, std::string::npos) << out;
    std::sscanf(out.c_str() + at, "freq %lf rms %lf", &frequency, &rms);
    EXPECT_NEAR(frequency, 1000.0, 10.0) << out;
    // The effective value of a half-scale sine is 0.5 * 32767 / sqrt(2), about 11585; 5 percent of
    // it may be lost or added on the way.
    EXPECT_NEAR(rms, 0.5 * 32767.0 / std::sqrt(2.0), 0.05 * 0.5 * 32767.0 / std::sqrt(2.0)) << out;
}

TEST_F(WebReceiver, SetCommands)
{
    T_HTTP_CONNECTION* c = nullptr;
    T_OWRX_CLIENT* client = ActiveClient("127.0.0.5", &c);
    ASSERT_EQ(client->iState, OWRX_STATE_ACTIVE);
    // The rows build on each other: each expects what the commands before it left. Only cuts,
    // offset and VFO set the changed flag; mode, rates and actions do not. A word that is no
    // number reads as 0, and an unknown action or key is passed over. Blanks and tabs may follow
    // "SET", but a tab after a value does not start another setting, so "high_cut=400\tlow_cut=5"
    // changes only the upper cut.
    const struct {
        const char* command;
        int mode, low, high, offset, vfo, outputRate, audioRate, action, secondary, changed;
    } cases[] = {
        {"SET mod=am low_cut=-4000 high_cut=4000", 2, -4000, 4000, 0, 0, 12000, 48000, 0, 0, 1},
        {"SET mod=usb", 0, -4000, 4000, 0, 0, 12000, 48000, 0, 0, 0},
        {"SET mod=fm output_rate=11025 audio_rate=44100", 3, -4000, 4000, 0, 0, 11025, 44100, 0, 0, 0},
        {"SET action=start secondary_mod=ssb", 3, -4000, 4000, 0, 0, 11025, 44100, 1, 1, 0},
        {"SET action=pause", 3, -4000, 4000, 0, 0, 11025, 44100, 1, 1, 0},
        {"SET action=stop", 3, -4000, 4000, 0, 0, 11025, 44100, 2, 1, 0},
        {"SET  \t vfo_freq=  +7040000   audio_offset=-700", 3, -4000, 4000, -700, 7040000, 11025, 44100, 2, 1, 1},
        {"SET low_cut=abc", 3, 0, 4000, -700, 7040000, 11025, 44100, 2, 1, 1},
        {"SET unknown=5 high_cut=300", 3, 0, 300, -700, 7040000, 11025, 44100, 2, 1, 1},
        {"SET high_cut=400\tlow_cut=5", 3, 0, 400, -700, 7040000, 11025, 44100, 2, 1, 1},
        {"SET", 3, 0, 400, -700, 7040000, 11025, 44100, 2, 1, 0},
        {"SETlow_cut=9", 3, 0, 400, -700, 7040000, 11025, 44100, 2, 1, 0},
        {"SET low_cut=9", 3, 9, 400, -700, 7040000, 11025, 44100, 2, 1, 1},
    };
    for (const auto& k : cases) {
        // Cleared for each row, so the flag shows what this command did and not an earlier one.
        client->iClientChanged = 0;
        client->iQuietMinutes = 7;
        // Even a command that is ignored returns 0; only an address without a slot gives another
        // result.
        EXPECT_EQ(Message(c, k.command), 0);
        EXPECT_EQ(client->iMode, k.mode) << k.command;
        EXPECT_EQ(client->iLowCut, k.low) << k.command;
        EXPECT_EQ(client->iHighCut, k.high) << k.command;
        EXPECT_EQ(client->iAudioOffset, k.offset) << k.command;
        EXPECT_EQ(client->iVfoFreq, k.vfo) << k.command;
        EXPECT_EQ(client->iOutputRate, k.outputRate) << k.command;
        EXPECT_EQ(client->iAudioRate, k.audioRate) << k.command;
        EXPECT_EQ(client->iAction, k.action) << k.command;
        EXPECT_EQ(client->iSecondaryMode, k.secondary) << k.command;
        EXPECT_EQ(client->iClientChanged, k.changed) << k.command;
    }
    // Slot 0's output rate is what the sound thread decimates to.
    EXPECT_EQ(client->iClientNr, 0);
    EXPECT_EQ(OWRX_AudioOutputRate.load(), 11025);
    // A mode the client cannot name is "ssb" in the demodulator message, until the radio's
    // mode comes back with the next synchronisation.
    RigControl.OpMode = 3;
    Message(c, "SET mod=usb");
    // Asks for a demodulator message with the next send.
    client->iDemodChanged = 1;
    OWRX_SendToClient(c);
    std::vector<Frame> frames = Frames(c);
    ASSERT_EQ(CountFrames(frames, "MSG mod="), 1);
    for (const Frame& f : frames) {
        if (f.IsText("MSG mod=")) {
            EXPECT_EQ(f.payload, "MSG mod=ssb low_cut=9 high_cut=400 audio_offs=-700 vfo_freq=7040000");
        }
    }
    // Brings mode, passband and tuning back from the radio and the settings, so the client's own
    // values, the 7040000 included, are replaced.
    OWRX_SyncClientParams();
    EXPECT_EQ(client->iMode, OWRX_MOD_USB);
    EXPECT_EQ(client->iVfoFreq, 0);
    // Binary frames, short frames and other texts change nothing but the activity.
    client->iInactiveMs = 5000;
    EXPECT_EQ(Message(c, "SET low_cut=77", 0x82), 0);
    EXPECT_EQ(Message(c, "SE"), 0);
    // The 300 is the lower cut from the synchronisation; the 77 of the binary frame was not taken.
    EXPECT_EQ(client->iLowCut, 300);
    // Even an ignored message shows that the client is alive, so the silence counter starts again.
    EXPECT_EQ(client->iInactiveMs, 0);
    // An address without a slot.
    T_HTTP_CONNECTION* stranger = Connection("127.0.0.99");
    EXPECT_EQ(Message(stranger, "SET low_cut=1"), 11);
}

TEST_F(WebReceiver, AudioFramesOnlyForWhole512Samples)
{
    T_HTTP_CONNECTION* c = nullptr;
    T_OWRX_CLIENT* client = ActiveClient("127.0.0.6", &c);
    UConfig.Analyser[0].Channel[0].NrOfSamples = 64;
    // Only the index is moved: the test is about how many samples count as available, not what
    // they contain.
    OWRX_AudioWriteIndex.store(300);
    OWRX_SendToClient(c);
    EXPECT_EQ(CountFrames(Frames(c), "AUD "), 0);
    // With 300 of 512 samples nothing is sent, and the samples stay for the next time.
    EXPECT_EQ(client->iAudioReadIndex, 0);
    OWRX_AudioWriteIndex.store(1100);
    OWRX_SendToClient(c);
    const std::vector<Frame> frames = Frames(c);
    // There are 1,100 samples waiting, enough for two frames of 512.
    EXPECT_EQ(CountFrames(frames, "AUD "), 2);
    for (const Frame& f : frames) {
        if (f.IsText("AUD ")) {
            // Four letters and 512 samples at half a byte each.
            EXPECT_EQ(f.payload.size(), 260u);
        }
    }
    EXPECT_EQ(client->iAudioReadIndex, 1024);  // 76 samples wait
    // The ring wraps: the read index follows modulo its size.
    client->iAudioReadIndex = OWRX_AUDIO_RING_SIZE - 256;
    OWRX_AudioWriteIndex.store(256);
    OWRX_SendToClient(c);
    EXPECT_EQ(CountFrames(Frames(c), "AUD "), 1);
    EXPECT_EQ(client->iAudioReadIndex, 256);
}

// A client that connects while the ring holds seconds of old audio hears from now on, not
// the old contents first (which would put it seconds behind for good).
TEST_F(WebReceiver, ANewClientsAudioStartsAtTheWriteIndex)
{
    // Stored before the client connects, as if audio had been running for a while.
    OWRX_AudioWriteIndex.store(20000);
    T_HTTP_CONNECTION* c = nullptr;
    T_OWRX_CLIENT* client = ActiveClient("127.0.0.6", &c);
    EXPECT_EQ(client->iAudioReadIndex, 20000);
    OWRX_SendToClient(c);
    EXPECT_EQ(CountFrames(Frames(c), "AUD "), 0);
    // Exactly 512 samples later, so one frame is due and none of the older audio may come with it.
    OWRX_AudioWriteIndex.store(20512);
    OWRX_SendToClient(c);
    EXPECT_EQ(CountFrames(Frames(c), "AUD "), 1);
}

// What the older public client page reads: the markers of its template, each replaced, and
// the place of the spectrum under the names "center_freq" and "bandwidth".
TEST_F(WebReceiver, OlderClientPagesFindTheirMarkersAndKeys)
{
    if (!HavePythonWebsockets()) GTEST_SKIP() << "python3-websockets is not installed";
    UConfig.NcoFreqHz = 7000000.0;  // no radio: the demodulator is single sideband, passband above
    // Takes the place of the fixture's page. The body id stays in the same form, because the
    // script cuts the client id from it.
    test_support::WriteFile(root_ + "/index.wrx",
                            "<html><body id=\"%[CLIENT_ID]\"><script>\n"
                            "var ws_url=\"%[WS_URL]\"; var rx_loc=\"%[RX_LOC]\"; var rx_qra=\"%[RX_QRA]\";\n"
                            "var rx_asl=%[RX_ASL]; var starting_offset_frequency=%[START_OFFSET_FREQ];\n"
                            "var starting_mod=\"%[START_MOD]\"; var client_id=\"%[CLIENT_ID]\";\n"
                            "</script></body></html>");
    // The script reads the page itself instead of using the shared connect function, as it has to
    // look at the replaced markers. It then checks that each key of the setup message is there and
    // not empty.
    const std::string out = RunPython(std::string(PY_CLIENT) + R"PY(
import re
async def main():
    conn = http.client.HTTPConnection("127.0.0.1", PORT, source_address=("127.0.0.7", 0), timeout=20)
    conn.request("GET", "/index.wrx")
    body = conn.getresponse().read().decode()
    conn.close()
    print("markers left", body.count("%["))
    print("mod", re.search(r'starting_mod="([^"]*)"', body).group(1))
    print("offset", re.search(r'starting_offset_frequency=([^;]*);', body).group(1))
    print("asl", re.search(r'rx_asl=([^;]*);', body).group(1))
    cid = body.split('id="')[1].split('"')[0]
    ws = await websockets.connect("ws://127.0.0.1:%d/ws/%s" % (PORT, cid), local_addr=("127.0.0.7", 0),
                                  compression=None, open_timeout=20, max_size=None)
    await asyncio.wait_for(ws.recv(), 5)
    await ws.send("SERVER DE CLIENT client=openwebrx.js type=receiver")
    while True:
        m = await asyncio.wait_for(ws.recv(), 10)
        if m.startswith(b"MSG") and b"setup" in m:
            keys = dict(p.split("=", 1) for p in m.decode()[4:].split(" ") if "=" in p)
            for k in ("center_freq", "bandwidth", "fft_size", "audio_compression", "fft_compression"):
                print("key", k, k in keys and keys[k] != "")
            print("center", keys.get("center_freq") == keys.get("spectrum_center_freq"))
            break
    await ws.close()
asyncio.run(main())
)PY");
    EXPECT_NE(out.find("markers left 0"), std::string::npos) << out;
    EXPECT_NE(out.find("mod usb"), std::string::npos) << out;
    // The line end belongs to the match, so a longer number such as 0.5 would not pass.
    EXPECT_NE(out.find("offset 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("asl 0\n"), std::string::npos) << out;
    for (const char* key : {"center_freq", "bandwidth", "fft_size", "audio_compression", "fft_compression"}) {
        EXPECT_NE(out.find(std::string("key ") + key + " True"), std::string::npos) << key << "\n" << out;
    }
    // The old and the new name must carry the same frequency.
    EXPECT_NE(out.find("center True"), std::string::npos) << out;
}

TEST_F(WebReceiver, AudioAboveFullScaleIsLimited)
{
    const std::vector<float> samples = {0.5f, 1.5f, -1.5f, 1.0f, -1.0f, 100.0f, -0.25f};
    // With equal input and output rates nothing is decimated, so each input sample can be compared
    // with its own place in the ring.
    OWRX_AudioOutputRate.store(48000);
    EnterAudio(samples, 48000.0);
    // Full scale is 32767 both ways, and fractions are cut: 0.5 gives 16383 from 16383.5. Anything
    // beyond 1.0 stops at the limit instead of wrapping to the other sign.
    const int16_t expected[] = {16383, 32767, -32767, 32767, -32767, 32767, -8191};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(OWRX_AudioRing[i], expected[i]) << i;
    EXPECT_EQ(OWRX_AudioWriteIndex.load(), 7);
}

TEST_F(WebReceiver, SpectrumFramesOfSize64)
{
    UConfig.Analyser[0].Channel[0].NrOfSamples = 64;
    // 64 bins of 10 Hz from 1,000 Hz: the client's span is widened so that its upper half lies
    // beyond the spectrum.
    std::vector<float> dB(64);
    // Levels from -50 to -43 dB, so each real point lies clearly above the value used outside the
    // spectrum.
    for (int b = 0; b < 64; ++b) dB[static_cast<size_t>(b)] = static_cast<float>(-50 + b % 8);
    AppendSpectrum(64, 10.0, 0.0, 1000.0, dB);
    T_HTTP_CONNECTION* c = nullptr;
    T_OWRX_CLIENT* client = ActiveClient("127.0.0.7", &c);
    ASSERT_EQ(client->iFftSize, 64);
    // The bins run from 1000 to 1630 Hz, which puts the middle at 1315 and the span at 630, both
    // counted from the first bin to the last.
    EXPECT_EQ(client->iCenterFreq, 1315);
    EXPECT_EQ(client->iSpan, 630);
    // The line may already have been sent, so it is offered again before the span is changed.
    RewindToNewestLine(client);
    // The client now looks at 1000 to 2260 Hz, twice the real span, in steps of 20 Hz.
    client->iCenterFreq = 1630;
    client->iSpan = 1260;
    OWRX_SendToClient(c);
    const std::vector<Frame> frames = Frames(c);
    ASSERT_EQ(CountFrames(frames, "FFT "), 1);
    for (const Frame& f : frames) {
        if (!f.IsText("FFT ")) continue;
        // Four letters, then 10 warm-up values and 64 points at half a byte each: 4 + 37.
        EXPECT_EQ(f.payload.size(), 41u);
        int16_t values[64];
        const int n = OWRX_BuildSpectrumLine(client, values, 502);
        EXPECT_EQ(n, 0);  // the one spectrum was sent
        RewindToNewestLine(client);
        // The second call works because the line is offered again; the one before found nothing
        // new.
        ASSERT_EQ(OWRX_BuildSpectrumLine(client, values, 502), 64);
        for (int j = 0; j < 64; ++j) {
            const double f0 = 1000.0 + j * 1260.0 / 63.0;
            // The last bin is at 1630 Hz, so from point 32, at 1640 Hz, there is no data and the
            // line holds -20000.
            if (f0 >= 1640.0) {
                EXPECT_EQ(values[j], -20000) << j;
            } else {
                EXPECT_GT(values[j], -5100) << j;
            }
        }
        const std::vector<int16_t> decoded = DecodeSpectrumFrame(f.payload, 64);
        // The coder has to follow a drop of more than 150 dB in the middle of the line, hence the
        // wide tolerance at the end; the early points, before the drop, are held to 3 dB.
        EXPECT_NEAR(decoded[63], -20000, 2000);
        EXPECT_NEAR(decoded[5], values[5], 300);
    }
}

TEST_F(WebReceiver, LinesAboveTheFrameLimitCoverTheWholeSpan)
{
    // 2,048 bins: a line carries 502 points, spread over the whole span the clients are told.
    std::vector<float> dB(2048);
    // The step at bin 1900 lies in the top tenth, so it shows up only if the points reach the end
    // of the span.
    for (int b = 0; b < 2048; ++b) dB[static_cast<size_t>(b)] = b < 1900 ? -80.0f : -10.0f;
    AppendSpectrum(2048, 1.0, 0.0, 0.0, dB);
    T_HTTP_CONNECTION* c = nullptr;
    T_OWRX_CLIENT* client = ActiveClient("127.0.0.8", &c);
    EXPECT_EQ(client->iFftSize, 502);
    EXPECT_EQ(client->iSpan, 2047);
    RewindToNewestLine(client);
    int16_t values[502];
    ASSERT_EQ(OWRX_BuildSpectrumLine(client, values, 502), 502);
    EXPECT_EQ(values[0], -8000);
    // Points are 2047 / 501, about 4.09 Hz, apart: point 460 is near 1880 Hz, below the step, and
    // point 480 near 1961 Hz, above it.
    EXPECT_EQ(values[460], -8000);
    EXPECT_EQ(values[480], -1000);  // the top of the span is on the line
    EXPECT_EQ(values[501], -1000);
    // The value for "outside the spectrum" may not appear, not even at the two ends.
    for (int j = 0; j < 502; ++j) EXPECT_NE(values[j], -20000) << j;
}

// Two equally strong tones, at 1 and 3 kHz of a 24-kHz span mapped onto 502 points: each
// point takes the strongest of its bins, so both are on the line at their level.
TEST_F(WebReceiver, EquallyStrongTonesArriveAtTheSameLevel)
{
    constexpr int BINS = 4096;
    // About 5.86 Hz for each bin, so one of the 502 points stands for some eight bins. Taking a
    // single bin for each point could miss the narrow tones.
    const double binWidth = 24000.0 / BINS;
    std::vector<float> dB(BINS, -90.0f);
    for (const double tone : {1000.0, 3000.0}) {
        // The nearest bin: 1000 Hz falls at 170.67 and goes to bin 171, while 3000 Hz falls
        // exactly on bin 512.
        const int centre = static_cast<int>(tone / binWidth + 0.5);
        dB[static_cast<size_t>(centre - 1)] = -26.0f;
        dB[static_cast<size_t>(centre)] = -20.0f;
        dB[static_cast<size_t>(centre + 1)] = -26.0f;
    }
    AppendSpectrum(BINS, binWidth, 0.0, 0.0, dB);
    T_HTTP_CONNECTION* c = nullptr;
    T_OWRX_CLIENT* client = ActiveClient("127.0.0.15", &c);
    ASSERT_EQ(client->iFftSize, 502);
    RewindToNewestLine(client);
    int16_t values[502];
    ASSERT_EQ(OWRX_BuildSpectrumLine(client, values, 502), 502);
    // Finds the point nearest to the tone and takes the strongest value within three points of it,
    // kept inside the line at both ends.
    const auto peakNear = [&](const auto& line, double tone) {
        const double step = static_cast<double>(client->iSpan) / 501.0;
        const double first = client->iCenterFreq - client->iSpan / 2.0;
        const int j = static_cast<int>((tone - first) / step + 0.5);
        int peak = -32768;
        for (int k = std::max(0, j - 3); k <= std::min(501, j + 3); ++k) peak = std::max<int>(peak, line[static_cast<size_t>(k)]);
        return peak;
    };
    EXPECT_EQ(peakNear(values, 1000.0), -2000);
    EXPECT_EQ(peakNear(values, 3000.0), -2000);
}

TEST_F(WebReceiver, ReconnectWithinTenSecondsKeepsTheSlot)
{
    T_HTTP_CONNECTION* c = nullptr;
    T_OWRX_CLIENT* client = ActiveClient("127.0.0.9", &c);
    // A mark that differs from the write index, so the test can tell a kept slot from one that was
    // started again.
    client->iAudioReadIndex = 4096;
    OWRX_OnConnectionClosed(c);
    EXPECT_EQ(client->iState, OWRX_STATE_CLOSED_WS);
    // Nine seconds are within the limit, so the service pass must leave the slot waiting.
    FakeMs += 9000;
    OWRX_ServiceClients();
    EXPECT_EQ(client->iState, OWRX_STATE_CLOSED_WS);
    EXPECT_EQ(OWRX_CountClients(), 1);
    T_HTTP_CONNECTION* again = Connection("127.0.0.9");
    // The WebSocket is opened without loading the page again, which is enough because the slot
    // still exists.
    EXPECT_EQ(OWRX_OnWebSocketOpened(again), 0);
    EXPECT_EQ(OWRX_FindClient(Address("127.0.0.9")), client);
    EXPECT_EQ(client->iAudioReadIndex, 4096);
    EXPECT_EQ(CountFrames(Frames(again), "CLIENT DE SERVER openwebrx.py"), 1);
    // Closed for longer than 10 s: the slot is given up.
    OWRX_OnConnectionClosed(again);
    // One millisecond more than the limit, counted from the second closing.
    FakeMs += 10001;
    // Verbose logging is switched on before the pass whose log lines are checked below.
    HTTPSRV_Options = HTTPSRV_OPT_VERBOSE;
    OWRX_ServiceClients();
    EXPECT_EQ(client->iState, OWRX_STATE_PASSIVE);
    EXPECT_EQ(OWRX_ConnectedClients.load(), 0);
    EXPECT_TRUE(LogHas("didn't reconnect within 10 seconds."));
    EXPECT_TRUE(LogHas("OWRX: All clients are gone, pausing web audio."));
    // Another page connection of the same address closing does not end an active client.
    T_HTTP_CONNECTION* ws = nullptr;
    client = ActiveClient("127.0.0.9", &ws);
    // This is the first connection, long replaced, so its closing must not touch the slot that now
    // belongs to another one.
    OWRX_OnConnectionClosed(c);
    EXPECT_EQ(client->iState, OWRX_STATE_ACTIVE);
}

TEST_F(WebReceiver, WatchdogDropsSilentClients)
{
    // A page was served, nothing followed: texts every 10 s, dropped after 60 s.
    T_HTTP_CONNECTION* page = Connection("127.0.0.10");
    T_OWRX_CLIENT* loading = OWRX_InitClient(page, nullptr);
    ASSERT_NE(loading, nullptr);
    // The page connection closes as it would after any page, and the client waits for a WebSocket
    // that does not come.
    OWRX_OnConnectionClosed(page);
    EXPECT_EQ(loading->iState, OWRX_STATE_CLOSED_ROOT);
    // An active client that changed its mode once and is otherwise silent.
    T_HTTP_CONNECTION* c = nullptr;
    T_OWRX_CLIENT* quiet = ActiveClient("127.0.0.11", &c);
    Message(c, "SET mod=am");
    for (int step = 1; step <= 6; ++step) {
        // Each step is just over ten seconds: after five the silence is 50 seconds, as the log
        // line says, and with the sixth it passes 60 and the slot is free.
        FakeMs += 10001;
        OWRX_ServiceClients();
        EXPECT_EQ(loading->iState, step < 6 ? OWRX_STATE_CLOSED_ROOT : OWRX_STATE_PASSIVE) << step;
    }
    EXPECT_TRUE(LogHas("doesn't load or run javascript (since 50 seconds)."));
    EXPECT_EQ(quiet->iState, OWRX_STATE_ACTIVE);
    // Each minute of silence counts; after 120 quiet minutes the client is dropped.
    for (int minute = 0; minute < 125 && quiet->iState == OWRX_STATE_ACTIVE; ++minute) {
        // Six steps make just over a minute of silence, which adds one to the quiet count.
        for (int k = 0; k < 6; ++k) {
            FakeMs += 10001;
            OWRX_ServiceClients();
        }
    }
    EXPECT_EQ(quiet->iState, OWRX_STATE_PASSIVE);
    // The client is dropped when the count goes above 120, not when it reaches it.
    EXPECT_EQ(quiet->iQuietMinutes, 121);
    EXPECT_TRUE(LogHas("fell asleep (60 minutes online)."));
    EXPECT_TRUE(LogHas("fell asleep (120 minutes online)."));
    EXPECT_EQ(OWRX_CountClients(), 0);
    // The connection was closed with the time-out answer and forgotten.
    EXPECT_EQ(quiet->pConnection, nullptr);
    EXPECT_EQ(HTTPSRV_GetConnectionCount(), 1);  // the page connection alone
}

TEST_F(WebReceiver, RemoteControlOfTheRadioOnlyWhenAllowed)
{
    T_HTTP_CONNECTION* c = nullptr;
    T_OWRX_CLIENT* client = ActiveClient("127.0.0.12", &c);
    Message(c, "SET vfo_freq=3560000");
    // Without the option the request changes nothing, and its flag stays set, so it is still there
    // when remote control is allowed.
    OWRX_ApplyClientVfo();
    EXPECT_EQ(UConfig.NcoFreqHz, 0.0);
    EXPECT_EQ(client->iClientChanged, 1);
    HTTPSRV_Options = HTTPSRV_OPT_REMOTE_CONTROL;
    OWRX_ApplyClientVfo();
    EXPECT_EQ(UConfig.NcoFreqHz, 3560000.0);
    EXPECT_EQ(client->iClientChanged, 0);
    // The S-meter is sent when it changed.
    RigControl.SMeterLevel = 42;
    // The level has to be taken over from the radio first; the send then finds it changed.
    OWRX_UpdateSMeter();
    OWRX_SendToClient(c);
    EXPECT_EQ(CountFrames(Frames(c), "MSG smeter=42"), 1);
}

// A radio that reports no S-meter (or no radio) sends no level; a reading that comes later
// is sent.
TEST_F(WebReceiver, NoSMeterReadingSendsNoLevel)
{
    T_HTTP_CONNECTION* c = nullptr;
    ActiveClient("127.0.0.14", &c);
    // This value means that nothing was read, so it must not reach the client as a number.
    RigControl.SMeterLevel = RIGCTRL_INT_NOT_READ;
    OWRX_UpdateSMeter();
    OWRX_SendToClient(c);
    EXPECT_EQ(CountFrames(Frames(c), "MSG smeter="), 0);
    RigControl.SMeterLevel = -73;
    OWRX_UpdateSMeter();
    OWRX_SendToClient(c);
    EXPECT_EQ(CountFrames(Frames(c), "MSG smeter=-73"), 1);
    // Losing the reading again counts as no new level: nothing is sent, neither the old value nor
    // the special one.
    RigControl.SMeterLevel = RIGCTRL_INT_NOT_READ;
    OWRX_UpdateSMeter();
    OWRX_SendToClient(c);
    EXPECT_EQ(CountFrames(Frames(c), "MSG smeter="), 0);
}

TEST_F(WebReceiver, StateNamesAndVisitors)
{
    // The names stand in the order of the state numbers, and 6 lies beyond the last state.
    const char* names[] = {"passive", "opened_root", "closed_root", "opened_ws", "active", "closed_ws", "???"};
    for (int s = 0; s <= 6; ++s) EXPECT_STREQ(OWRX_ClientStateName(s), names[s]);
    T_HTTP_CONNECTION* c = Connection("127.0.0.13");
    OWRX_InitClient(c, nullptr);
    uint32_t address = 0;
    // Starts with values that the record cannot give, so the checks show that the call filled them
    // in.
    int state = -1;
    double first = 0.0;
    double last = 0.0;
    const char* user = nullptr;
    ASSERT_TRUE(OWRX_GetClientRecord(0, &address, &state, &first, &last, &user));
    EXPECT_EQ(address, Address("127.0.0.13"));
    EXPECT_EQ(state, OWRX_STATE_OPENED_ROOT);
    // The time is compared exactly, which works because the test clock does not run by itself.
    EXPECT_EQ(first, HTTPSRV_Now());
    EXPECT_STREQ(user, "");
    // One client came, so there is one record, at index 0.
    EXPECT_FALSE(OWRX_GetClientRecord(1, &address, &state, &first, &last, &user));
}

// A real browser: headless Chromium, driven over its DevTools protocol by a Python client,
// loads our page from the server while a tone runs through the sound thread's entry and
// spectra with that tone enter the buffer; the page counts its frames and paints the
// waterfall.
TEST_F(WebReceiver, HeadlessChromiumShowsTheWaterfall)
{
    if (!HavePythonWebsockets()) GTEST_SKIP() << "python3-websockets is not installed";
    if (access("/usr/bin/chromium", X_OK) != 0) GTEST_SKIP() << "chromium is not installed";
    test_support::WriteFile(root_ + "/index.wrx",
                            test_support::ReadFile(std::string(TELVORO_SOURCE_DIR) + "/data/server_pages/index.wrx"));
    // The range the waterfall paints: the line below has -90 dB near its lower end and -20 dB near
    // its upper end.
    UConfig.Display[0].Section[0].AmplMin = -100.0;
    UConfig.Display[0].Section[0].AmplMax = 0.0;
    UConfig.Analyser[0].Channel[0].NrOfSamples = 512;
    std::vector<float> line(512, -90.0f);
    // Bins 95 to 105 of 10 Hz are 950 to 1050 Hz, around the 1 kHz of the audio tone.
    for (int b = 95; b <= 105; ++b) line[static_cast<size_t>(b)] = -20.0f;
    AppendSpectrum(512, 10.0, 0.0, 0.0, line);
    // Kept outside the step, so the sine goes on smoothly from one piece to the next.
    double phase = 0.0;
    const auto step = [&](int round) {
        if (round % 8 == 0) AppendSpectrum(512, 10.0, 0.0, 0.0, line);
        // A piece is 2,400 samples, which is 50 ms of sound at 48 kHz.
        if (round % 10 == 0) {
            std::vector<float> tone(2400);
            for (float& x : tone) {
                x = static_cast<float>(0.5 * std::sin(phase));
                phase += 2.0 * M_PI * 1000.0 / 48000.0;
            }
            EnterAudio(tone, 48000.0);
        }
    };
    const std::string shot = std::string(TELVORO_BINARY_DIR) + "/web_receiver_page.png";
    // After the picture's path come the condition on the page's counters and two expressions for
    // the results. The second reads the canvas back and counts the pixels that are not black and
    // those whose three colours add up to more than 300.
    const std::string out = RunPython(
        test_support::ReadFile(std::string(TELVORO_SOURCE_DIR) + "/tests/support/chromium_page.py"),
        {shot, "(window.owrxStats || {}).fft >= 20 && owrxStats.aud >= 5 && owrxStats.lines >= 20",
         "stats=JSON.stringify(window.owrxStats || {})", R"JS(canvas=(function () {
            var c = document.getElementById('waterfall');
            var d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            var lit = 0, bright = 0;
            for (var i = 0; i < d.length; i += 4) {
                if (d[i] + d[i + 1] + d[i + 2] > 0) lit++;
                if (d[i] + d[i + 1] + d[i + 2] > 300) bright++;
            }
            return JSON.stringify({width: c.width, lit: lit, bright: bright,
                                   audio: window.AudioContext ? 'yes' : 'no'});
        })())JS"},
        step);
    const auto number = [&](const std::string& key) {
        const size_t at = out.find("\"" + key + "\": ");
        // The number starts after two quotes, a colon and a space, thus four characters beyond the
        // key. A key that is missing gives -1 and fails the checks.
        return at == std::string::npos ? -1L : std::strtol(out.c_str() + at + key.size() + 4, nullptr, 10);
    };
    EXPECT_GE(number("fft"), 20) << out;
    EXPECT_GE(number("aud"), 5) << out;
    EXPECT_GE(number("lines"), 20) << out;
    // The canvas is as wide as a line has points: 512 bins, limited to 502.
    EXPECT_EQ(number("width"), 502) << out;
    // Twenty lines with at least 400 of their 502 pixels painted.
    EXPECT_GT(number("lit"), 20 * 400) << out;
    // The tone's bins stand out as a bright column.
    EXPECT_GT(number("bright"), 20 * 5) << out;
    EXPECT_NE(out.find("max_clients=10 setup"), std::string::npos) << out;
}

}  // namespace

}  // namespace web_receiver_test
