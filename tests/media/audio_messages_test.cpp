// Audio-message blocks: two end points on a local socket exchange blocks of types 1 to 4, a
// full ring answers 0 after 500 ms of ticks, short blocks are refused, the sample scales, the
// time stamps, UDP datagrams and their failure reports, and a block built by Python's struct.
#include "media/audio_messages.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "media/audio_message_socket.h"
#include "media/media_test_support.h"
#include "support/test_support.h"
#include "util/error_history.h"

namespace audio_messages_test {

namespace {

// Owns one ring for the length of a test; the helpers take the bare pointer b. The constructor
// checks with EXPECT because gtest's ASSERT macros return from the function and cannot be used in
// a constructor, so a failed init is recorded and the test runs on. A copy of this struct would
// free the same ring again, so hand on b instead.
struct Buffer {
    T_AUDIO_MSG_BUFFER* b = nullptr;
    explicit Buffer(double rate = 48000, int channels = 2) { EXPECT_TRUE(AUDIOMSG_InitBuffer(&b, rate, channels)); }
    ~Buffer() { AUDIOMSG_FreeBuffer(&b); }
};

using media_test::Type3Block;

// Builds a type 4 block, which is a header with no samples behind it; the fields not set here stay
// zero.
std::vector<uint8_t> Query(int code)
{
    T_AUDIO_MSG_QUERY q{};
    q.Magic = AUDIOMSG_MAGIC;
    q.HeaderSize = 120;
    q.BlockType = 4;
    q.QueryCode = code;
    std::vector<uint8_t> v(sizeof q);
    std::memcpy(v.data(), &q, sizeof q);
    return v;
}

// Sends on another thread while this one serves the receiver from its "timer".
int Exchange(CAudioMessageReceiver& rx, T_AUDIO_MSG_BUFFER* into, const std::string& folder,
             const std::vector<uint8_t>& block, int64_t* clockMs, int stepMs = 10)
{
    // The sender waits for the answer that Serve produces below, so the two need separate threads.
    // launch::async forces that: a deferred task would never report ready, and the loop below
    // would not end.
    auto answer = std::async(std::launch::async, [&] {
        return AUDIOMSG_SendBlock(folder, "Telvoro0_audio", block.data(), static_cast<int>(block.size()));
    });
    // The receiver is told the time by argument, so waits run on this simulated clock: each round
    // takes about 1 ms of real time but counts as stepMs. With 50 ms steps, half a second passes
    // in ten rounds.
    while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        rx.Serve(into, *clockMs);
        *clockMs += stepMs;
    }
    return answer.get();
}

TEST(AudioMessagesTest, EndPointsExchangeAllFourTypes)
{
    // Declared before the receiver, so the folder outlives the end point opened in it.
    test_support::TempDir dir;
    CAudioMessageReceiver rx;
    ASSERT_TRUE(rx.Open(dir.path(), "Telvoro0_audio"));
    Buffer in;
    int64_t clock = 0;
    // Type 3, 16-bit stereo, 1,024 frames: the answer is the room left.
    EXPECT_EQ(Exchange(rx, in.b, dir.path(), Type3Block(1024, 2, 16, 1700000000.5L), &clock), 65535 - 1024);
    ASSERT_EQ(AUDIOMSG_GetNumSamplesBuffered(in.b), 1024);
    std::vector<float> l(1024);
    std::vector<float> r(1024);
    ASSERT_EQ(AUDIOMSG_ReadSamples(in.b, 1024, l.data(), r.data()), 1024);
    // Full scale is 32767 in both directions, so 16384 reads as slightly more than 0.5.
    EXPECT_FLOAT_EQ(l[5], 16384.0f / 32767.0f);
    EXPECT_FLOAT_EQ(r[5], -8192.0f / 32767.0f);
    long double t = 0;
    ASSERT_TRUE(AUDIOMSG_GetTimestamp(in.b, &t));
    // Reading moves the time on to the next unread frame, here by 1024 / 48000 s, about 21.3 ms.
    // The difference is taken in long double first, since a double near 1.7e9 resolves only about
    // 2.4e-7 s, far coarser than the tolerance.
    EXPECT_NEAR(static_cast<double>(t - 1700000000.5L), 1024.0 / 48000.0, 1e-9);

    // Type 1, 8-bit mono with a name; type 2, 32-bit floats.
    std::vector<uint8_t> t1(144 + 4, 0);
    T_AUDIO_MSG_HDR_TYPE1 h1{};
    h1.Magic = AUDIOMSG_MAGIC;
    h1.HeaderSize = 144;
    h1.BlockType = 1;
    h1.SampleRate = 8000;
    h1.BitsPerSample = 8;
    h1.Channels = 1;
    h1.Frames = 4;
    std::strcpy(h1.Name, "peer");
    std::memcpy(t1.data(), &h1, sizeof h1);
    // 8-bit samples are unsigned with silence at 128: 0 reads as (0 - 128) / 128 = -1.0 and 64 as
    // -0.5.
    const uint8_t eight[4] = {128, 0, 255, 64};
    std::memcpy(t1.data() + 144, eight, 4);
    EXPECT_EQ(Exchange(rx, in.b, dir.path(), t1, &clock), 65535 - 4);
    ASSERT_EQ(AUDIOMSG_ReadSamples(in.b, 4, l.data(), nullptr), 4);
    EXPECT_EQ(l[0], 0.0f);
    EXPECT_EQ(l[1], -1.0f);
    EXPECT_FLOAT_EQ(l[3], -0.5f);
    // The ring takes over the rate of the block; it was created with 48000.
    EXPECT_EQ(AUDIOMSG_GetSampleRate(in.b), 8000.0);

    T_AUDIO_MSG_HDR_TYPE2 h2{};
    h2.Magic = AUDIOMSG_MAGIC;
    h2.HeaderSize = 40;
    h2.BlockType = 2;
    h2.SampleRate = 47999.6;
    h2.BitsPerSample = 32;
    h2.Channels = 2;
    h2.Frames = 1;
    std::vector<uint8_t> t2(40 + 8);
    std::memcpy(t2.data(), &h2, sizeof h2);
    const float f[2] = {0.25f, -0.75f};
    std::memcpy(t2.data() + 40, f, 8);
    // This frame is left unread on purpose: the queries below are answered from a ring that holds
    // one frame at 47999.6 Hz.
    EXPECT_EQ(Exchange(rx, in.b, dir.path(), t2, &clock), 65534);

    // Queries.
    const int expected[] = {1, 2, 48000, 0, 65534, 1, 0};
    // Code 2 gives the rate rounded to a whole number, 47999.6 to 48000, and code 4 the same room
    // as the answer before, 65535 - 1. The queries themselves store nothing, so their order does
    // not matter.
    for (int code = 0; code <= 6; ++code) {
        EXPECT_EQ(Exchange(rx, in.b, dir.path(), Query(code), &clock), expected[code]) << code;
    }
}

TEST(AudioMessagesTest, AFullRingAnswersZeroAfterHalfASecondOfTicks)
{
    test_support::TempDir dir;
    CAudioMessageReceiver rx;
    ASSERT_TRUE(rx.Open(dir.path(), "Telvoro0_audio"));
    Buffer in;
    // 65000 of 65535 frames leaves room for 535, too little for the 1024 of the block, so the
    // receiver has to wait.
    std::vector<float> ones(65000, 0.5f);
    ASSERT_EQ(AUDIOMSG_WriteSamples(in.b, 65000, ones.data(), ones.data()), 65000);
    int64_t clock = 1000;
    const int64_t before = clock;
    EXPECT_EQ(Exchange(rx, in.b, dir.path(), Type3Block(1024, 2, 16, 1.0L), &clock, 50), 0);
    // The clock also moves on while the sending thread is still starting, so only the lower bound
    // is certain.
    EXPECT_GE(clock - before, 500);
    EXPECT_EQ(AUDIOMSG_GetNumSamplesBuffered(in.b), 65000);  // dropped, nothing stored
    // With room freed in time, the waiting block is taken.
    std::vector<float> sink(65000);
    // Exchange cannot be used here, because the ring has to be read while the block is waiting.
    auto answer = std::async(std::launch::async, [&] {
        const auto block = Type3Block(1024, 2, 16, 1.0L);
        return AUDIOMSG_SendBlock(dir.path(), "Telvoro0_audio", block.data(), static_cast<int>(block.size()));
    });
    for (int tick = 0; answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready; ++tick) {
        // Tick 20 is 200 ms on the simulated clock, well inside the 500 ms limit. Reading 2000
        // frames raises the room from 535 to 2535, and the Serve call right after it can store the
        // 1024.
        if (tick == 20) AUDIOMSG_ReadSamples(in.b, 2000, sink.data(), nullptr);
        rx.Serve(in.b, clock);
        clock += 10;
    }
    EXPECT_EQ(answer.get(), 65535 - (65000 - 2000 + 1024));
}

TEST(AudioMessagesTest, BlocksShorterThanTheirHeaderAreRefused)
{
    Buffer in;
    const std::vector<uint8_t> full = Type3Block(16, 2, 16, 5.0L);
    // The type 3 header is 336 bytes long, so 335 is one byte short. The pointer leads to a
    // complete block each time; the refusal must come from the size alone.
    const int sizes[] = {0, 15, 16, 100, 335};
    for (int size : sizes) {
        EXPECT_EQ(AUDIOMSG_OnCopyData(in.b, full.data(), size, 0), 0) << size;
    }
    std::vector<uint8_t> q = Query(0);
    EXPECT_EQ(AUDIOMSG_OnCopyData(in.b, q.data(), 119, 0), 0);
    EXPECT_EQ(AUDIOMSG_OnCopyData(in.b, q.data(), 120, 0), 1);
    EXPECT_EQ(AUDIOMSG_GetNumSamplesBuffered(in.b), 0);
    long double t;
    // The refused blocks carried the time 5.0, but a refused block must not set the time either.
    EXPECT_FALSE(AUDIOMSG_GetTimestamp(in.b, &t));
    std::vector<uint8_t> wrong = full;
    wrong[1] = 0;  // the magic 0x80008000 becomes 0x80000000
    EXPECT_EQ(AUDIOMSG_OnCopyData(in.b, wrong.data(), static_cast<int>(wrong.size()), 0), 0);
}

TEST(AudioMessagesTest, SendingScalesAndInterleavesAndUdpCarriesWholeBlocks)
{
    Buffer out(48000, 2);
    const float left[3] = {1.0f, 0.0f, -1.0f};
    const float right[3] = {-1.0f, 1.0f, 0.0f};
    ASSERT_EQ(AUDIOMSG_WriteSamples(out.b, 3, left, right), 3);
    // Three frames of two 8-bit channels make 6 bytes behind the 336-byte header. Converting also
    // takes the frames out of the ring, which is why the tone sent below arrives from index 0.
    ASSERT_EQ(AUDIOMSG_ConvertForSending(out.b, 8), 336 + 6);
    // Left and right alternate, and each value becomes 127 + 127 * x: 1.0 gives 254, 0.0 gives 127
    // and -1.0 gives 0.
    const uint8_t expect[6] = {254, 0, 127, 254, 0, 127};
    EXPECT_EQ(std::memcmp(out.b->SampleArea, expect, 6), 0);
    EXPECT_EQ(out.b->Header.Sender, 2);

    const int rxSock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(rxSock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    // The port was left at 0 for bind, so the system picked a free one; it is read back here for
    // the sender.
    getsockname(rxSock, reinterpret_cast<sockaddr*>(&addr), &len);
    const int txSock = socket(AF_INET, SOCK_DGRAM, 0);
    std::vector<float> tone(20000);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(0.5 * std::sin(0.01 * static_cast<double>(i)));
    ASSERT_EQ(AUDIOMSG_WriteSamples(out.b, 20000, tone.data(), tone.data()), 20000);
    // 20000 stereo frames of 16 bits are 80,000 bytes, more than one UDP datagram can hold, so a
    // single call has to split them. The datagrams wait in the receiving socket until the loop
    // below fetches them.
    ASSERT_TRUE(AUDIOMSG_SendViaUDP(out.b, txSock, "127.0.0.1", ntohs(addr.sin_port)));
    Buffer in;
    // Larger than the biggest possible UDP datagram, so recv cannot cut one off.
    std::vector<uint8_t> datagram(70000);
    int received = 0;
    while (received < 20000) {
        const ssize_t n = recv(rxSock, datagram.data(), datagram.size(), 0);
        // Each datagram must be a complete block of its own, with a header and at least some
        // samples, or OnCopyData could not take it alone.
        ASSERT_GT(n, 336);
        ASSERT_LE(n, AUDIOMSG_MAX_UDP_DATAGRAM);
        ASSERT_GT(AUDIOMSG_OnCopyData(in.b, datagram.data(), static_cast<int>(n), 0), 0);
        received = AUDIOMSG_GetNumSamplesBuffered(in.b);
    }
    close(rxSock);
    close(txSock);
    std::vector<float> l(20000);
    std::vector<float> r(20000);
    ASSERT_EQ(AUDIOMSG_ReadSamples(in.b, 20000, l.data(), r.data()), 20000);
    for (int i = 0; i < 20000; i += 101) {
        // 1/16000 is about two steps of a 16-bit sample.
        EXPECT_NEAR(l[i], tone[i], 1.0 / 16000);
        EXPECT_NEAR(r[i], tone[i], 1.0 / 16000);
    }
}

// A datagram the socket refuses fails the send; the first nine failures go to the error
// history with the socket's error text, later ones are only counted.
TEST(AudioMessagesTest, UdpFailuresAreReportedNineTimes)
{
    T_ErrorHistoryEntry e;
    // Empties the history first, so that reports left by earlier tests are not counted below.
    while (DEBUG_ReadErrorHistory(&e) != 0) {
    }
    Buffer out(48000, 1);
    const int txSock = socket(AF_INET, SOCK_DGRAM, 0);
    const float x[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    for (int i = 0; i < 12; ++i) {
        // Fresh frames in each round give every send something to transmit.
        ASSERT_EQ(AUDIOMSG_WriteSamples(out.b, 4, x, nullptr), 4);
        EXPECT_FALSE(AUDIOMSG_SendViaUDP(out.b, txSock, "127.0.0.1", 0));  // port 0: refused
    }
    close(txSock);
    int reports = 0;
    while (DEBUG_ReadErrorHistory(&e) != 0) {
        const std::string text = e.sz511Text;
        if (text.find("Failed to send to UDP socket") == std::string::npos) continue;
        EXPECT_NE(text.find("Winsock: Failed to send to UDP socket (Invalid argument)"), std::string::npos) << text;
        EXPECT_EQ(e.iLevel, DEBUG_LEVEL_ERROR);
        ++reports;
    }
    EXPECT_EQ(reports, 9);
}

TEST(AudioMessagesTest, BlockBuiltByPythonStructIsRead)
{
    // The format's "<" switches off padding, so 4x supplies the last four bytes: 16 + 8 + 4 + 8 +
    // 4 = 40, the header size stated in the block. This checks the C++ struct's layout against one
    // built independently of it.
    const auto result = media_test::RunTool(
        {"python3", "-c",
         "import struct,sys\n"
         "h=struct.pack('<IIIIdHHii4x',0x80008000,40,2,0,11025.0,16,1,3,7)\n"
         "sys.stdout.write((h+struct.pack('<hhh',32767,0,-32767)).hex())\n"});
    ASSERT_EQ(result.exitCode, 0);
    std::vector<uint8_t> block;
    // The tool prints hex, two digits per byte.
    for (size_t i = 0; i + 1 < result.output.size(); i += 2) {
        block.push_back(static_cast<uint8_t>(std::stoi(result.output.substr(i, 2), nullptr, 16)));
    }
    ASSERT_EQ(block.size(), 46u);
    Buffer in(48000, 1);
    EXPECT_EQ(AUDIOMSG_OnCopyData(in.b, block.data(), static_cast<int>(block.size()), 0), 65535 - 3);
    float l[3];
    ASSERT_EQ(AUDIOMSG_ReadSamples(in.b, 3, l, nullptr), 3);
    EXPECT_EQ(l[0], 1.0f);
    EXPECT_EQ(l[1], 0.0f);
    EXPECT_EQ(l[2], -1.0f);
    EXPECT_EQ(AUDIOMSG_GetSampleRate(in.b), 11025.0);
    EXPECT_EQ(in.b->Header.PassedThrough, 7);
}

// The end point of a program is found by its name, digits allowed between name and "_audio";
// the own end point, other names and plain files are passed over.
TEST(AudioMessagesTest, TheReceivingEndPointIsFoundByItsProgramsName)
{
    test_support::TempDir dir;
    CAudioMessageReceiver endpoints[4];
    const char* names[] = {"Telvoro0_audio", "Telvoro3_audio", "Telvoro12_audio", "Telvorox_audio"};
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(endpoints[i].Open(dir.path(), names[i]));
    test_support::WriteFile(dir.file("Telvoro1_audio"), "not a socket");
    // Names 0 (the own one), 1 (a plain file) and x (not a digit) drop out. Of the two left, 12 is
    // expected ahead of 3.
    EXPECT_EQ(AUDIOMSG_FindEndpoint(dir.path(), "Telvoro", "Telvoro0_audio"), "Telvoro12_audio");
    endpoints[2].Close();
    EXPECT_EQ(AUDIOMSG_FindEndpoint(dir.path(), "Telvoro", "Telvoro0_audio"), "Telvoro3_audio");
    EXPECT_EQ(AUDIOMSG_FindEndpoint(dir.path(), "Telvoro", "Telvoro3_audio"), "Telvoro0_audio");
    EXPECT_EQ(AUDIOMSG_FindEndpoint(dir.path(), "Other", ""), "");
    CAudioMessageReceiver plain;
    ASSERT_TRUE(plain.Open(dir.path(), "Other_audio"));  // no digits at all
    EXPECT_EQ(AUDIOMSG_FindEndpoint(dir.path(), "Other", ""), "Other_audio");
    // An empty program name matches nothing, although end points are open in the folder.
    EXPECT_EQ(AUDIOMSG_FindEndpoint(dir.path(), "", ""), "");
}

// A block built for sending carries the time of its first frame, one block after another.
TEST(AudioMessagesTest, ABuiltBlockCarriesTheTimeOfItsFirstFrame)
{
    Buffer out(8000, 1);
    std::vector<float> x(8000, 0.25f);
    AUDIOMSG_SetTimestamp(out.b, 1700000000.5L);
    AUDIOMSG_WriteSamples(out.b, 8000, x.data(), nullptr);
    // The frames written last exactly one second, yet the header must hold the time set before the
    // write, not the time after the last frame.
    ASSERT_EQ(AUDIOMSG_ConvertForSending(out.b, 16), 336 + 2 * 8000);
    EXPECT_NEAR(static_cast<double>(out.b->Header.Time - 1700000000.5L), 0.0, 1e-9);
    AUDIOMSG_SetTimestamp(out.b, 1700000001.5L);
    // Half the length of the first block: the header must say 1700000001.5, where these frames
    // begin, not 1700000002.0, where they end.
    AUDIOMSG_WriteSamples(out.b, 4000, x.data(), nullptr);
    ASSERT_GT(AUDIOMSG_ConvertForSending(out.b, 16), 0);
    EXPECT_NEAR(static_cast<double>(out.b->Header.Time - 1700000001.5L), 0.0, 1e-9);
}

}  // namespace

}  // namespace audio_messages_test
