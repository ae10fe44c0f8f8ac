// Audio from another program through this instance's audio-message end point: blocks that come
// before the sound thread has its input buffer are answered 0; then a stamped block is taken
// into the buffer on the main timer and the thread reads it as its input chunk, with the
// sender's rate, time and samples; clearing the setting closes the end point.
#include "app/audio_message_input.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <thread>
#include <string>
#include <vector>

#include "config/audio_io_settings.h"
#include "config/user_config.h"
#include "dsp/sample_ring.h"
#include "engine/audio_message_output.h"
#include "engine/circuit_nodes.h"
#include "engine/engine_test_support.h"
#include "engine/input_sources.h"
#include "engine/sound_chunks.h"
#include "engine/sound_thread.h"
#include "engine/udp_audio_input.h"
#include "media/audio_message_socket.h"
#include "media/audio_messages.h"
#include "media/media_test_support.h"
#include "support/test_support.h"

namespace audio_message_input_test {

namespace {

class AudioMessageInput : public engine_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        UConfig.RcvAudioViaCopydata = 1;
        UConfig.ADC_Channels = 2;
        SOUND_PublishSettings();
        SOUND_InputKind.store(SOUND_IO_ADC);
        SOUND_InputEnabled.store(1);
    }
    void TearDown() override
    {
        APP_CloseAudioMessageInput();
        EngineTest::TearDown();
    }
    // Sends on another thread while this one serves the end point as the main timer does.
    int Send(const std::vector<uint8_t>& block)
    {
        auto answer = std::async(std::launch::async, [&] {
            return AUDIOMSG_SendBlock(dir.path(), APP_AudioMessageEndpointName(), block.data(),
                                      static_cast<int>(block.size()));
        });
        while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
            APP_ServeAudioMessageInput(dir.path(), clockMs += 10);
        }
        return answer.get();
    }

    test_support::TempDir dir;
    int64_t clockMs = 0;
};

TEST_F(AudioMessageInput, TheThreadReadsTheSendersBlockWithItsRateAndTime)
{
    const int n = AllocdChunkSize.load();
    ASSERT_GT(n, 0);
    APP_ServeAudioMessageInput(dir.path(), clockMs);
    ASSERT_TRUE(APP_IsAudioMessageInputOpen());
    EXPECT_EQ(Send(media_test::Type3Block(n, 2, 16, 1700000000.25L)), 0);  // no buffer yet: dropped

    SOUND_Thread = new TSoundThread(true);
    ASSERT_TRUE(SOUND_Thread->BeginExecute());
    ASSERT_TRUE(SOUND_Thread->RunPass());  // makes the buffer; nothing to read yet
    EXPECT_FALSE(SOUND_Thread->GotInput);
    ASSERT_NE(SOUND_GetAudioMessageInput(), nullptr);

    EXPECT_EQ(Send(media_test::Type3Block(n, 2, 16, 1700000000.25L, 47999.5)), 65535 - n);
    FeedRing(0, NODE_L0, NODE_R0, BIGBUF_TYPE_REAL);
    ASSERT_TRUE(SOUND_Thread->RunPass());
    EXPECT_TRUE(SOUND_Thread->GotInput);
    EXPECT_EQ(AUDIOMSG_GetNumSamplesBuffered(SOUND_GetAudioMessageInput()), 0);
    EXPECT_DOUBLE_EQ(SOUND_Thread->WorkingChunkInfo.PrecSamplingRate, 47999.5);
    EXPECT_NEAR(static_cast<double>(SOUND_Thread->WorkingChunkInfo.UnixTime), 1700000000.25, 1e-6);
    EXPECT_NEAR(SndChunks[SND_L0][n / 2], 16384.0 / 32767.0, 1e-6);
    EXPECT_NEAR(SndChunks[SND_R0][n / 2], -8192.0 / 32767.0, 1e-6);
    EXPECT_EQ(Written(0), static_cast<uint64_t>(n));

    UConfig.RcvAudioViaCopydata = 0;
    APP_ServeAudioMessageInput(dir.path(), clockMs);
    EXPECT_FALSE(APP_IsAudioMessageInputOpen());
    EXPECT_EQ(AUDIOMSG_SendBlock(dir.path(), APP_AudioMessageEndpointName(), "x", 1), 0);
}

// Sending: the end point of the program named in the settings is found in the folder, each
// pass sends it the chunk's output with its time and rate, and a receiver that has gone is
// forgotten.
TEST_F(AudioMessageInput, EachPassSendsTheOutputToTheFoundReceiver)
{
    UConfig.RcvAudioViaCopydata = 0;
    UConfig.SendAudioViaCopydata = 1;
    std::snprintf(UConfig.SendCopydataTo, sizeof UConfig.SendCopydataTo, "%s", "Peer");
    UConfig.StartSignalGenerator = 1;
    UConfig.ConnectGeneratorToInput = 3;
    SOUND_PublishSettings();
    SOUND_InputEnabled.store(0);  // the chain runs every pass on the generator
    SOUND_OutputEnabled.store(1);
    SOUND_OutputKind.store(SOUND_IO_AUDIO_MSG);
    const int n = AllocdChunkSize.load();
    CAudioMessageReceiver peer;
    ASSERT_TRUE(peer.Open(dir.path(), "Peer_audio"));
    T_AUDIO_MSG_BUFFER* got = nullptr;
    ASSERT_TRUE(AUDIOMSG_InitBuffer(&got, 48000, 2));
    APP_FindAudioMessageReceiver(dir.path());
    ASSERT_TRUE(SOUND_HasAudioMessageTarget());

    // The counter runs for the whole program: earlier tests' blocks count too.
    const long sentBefore = SOUND_GetAudioMessagesSent();
    SOUND_Thread = new TSoundThread(true);
    ASSERT_TRUE(SOUND_Thread->BeginExecute());
    std::atomic<bool> serving{true};
    std::thread peerTimer([&] {
        for (int64_t ms = 0; serving.load(); ms += 10) {
            peer.Serve(got, ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_TRUE(SOUND_Thread->RunPass());
    ASSERT_TRUE(SOUND_Thread->RunPass());
    const long double secondChunk = SOUND_Thread->WorkingChunkInfo.UnixTime;
    serving.store(false);
    peerTimer.join();
    EXPECT_EQ(SOUND_GetAudioMessagesSent() - sentBefore, 2);
    EXPECT_EQ(AUDIOMSG_GetNumSamplesBuffered(got), 2 * n);
    EXPECT_DOUBLE_EQ(AUDIOMSG_GetSampleRate(got), SOUND_Thread->WorkingChunkInfo.PrecSamplingRate);
    // Once the first block is read, the next frame is the second block's first: its chunk's time.
    std::vector<float> left(static_cast<size_t>(2 * n));
    ASSERT_EQ(AUDIOMSG_ReadSamples(got, n, left.data(), nullptr), n);
    long double next = 0.0L;
    ASSERT_TRUE(AUDIOMSG_GetTimestamp(got, &next));
    EXPECT_NEAR(static_cast<double>(next - secondChunk), 0.0, 1e-6);
    ASSERT_EQ(AUDIOMSG_ReadSamples(got, n, left.data() + n, nullptr), n);
    float peak = 0.0f;
    for (float v : left) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.1f);  // the generator's tones, not silence

    peer.Close();
    ASSERT_TRUE(SOUND_Thread->RunPass());
    EXPECT_FALSE(SOUND_HasAudioMessageTarget());
    EXPECT_EQ(SOUND_GetAudioMessagesSent() - sentBefore, 2);
    APP_FindAudioMessageReceiver(dir.path());
    EXPECT_FALSE(SOUND_HasAudioMessageTarget());
    AUDIOMSG_FreeBuffer(&got);
}

// With UDP sending chosen, every pass sends the chain's output to SendToIp:SendToPort, as
// blocks a receiver takes in with the chunk's rate, time and samples.
TEST_F(AudioMessageInput, EachPassSendsTheOutputToTheUdpDestination)
{
    const int rx = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(rx, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(rx, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(rx, reinterpret_cast<sockaddr*>(&address), &length), 0);

    UConfig.RcvAudioViaCopydata = 0;
    UConfig.SendAudioViaCopydata = 0;
    UConfig.AudioViaIPOptions = CFG_AUDIO_VIA_IP_SEND_UDP;
    UConfig.RcvFromPort = 0;
    std::snprintf(UConfig.SendToIp, sizeof UConfig.SendToIp, "%s", "127.0.0.1");
    UConfig.SendToPort = ntohs(address.sin_port);
    UConfig.StartSignalGenerator = 1;
    UConfig.ConnectGeneratorToInput = 3;
    SOUND_PublishSettings();
    SOUND_ServeUdpAudioSocket();
    ASSERT_GE(SOUND_GetUdpAudioSocket(), 0);
    SOUND_InputEnabled.store(0);  // the chain runs every pass on the generator
    SOUND_OutputEnabled.store(1);
    SOUND_OutputKind.store(SOUND_IO_AUDIO_MSG);
    const int n = AllocdChunkSize.load();
    const long sentBefore = SOUND_GetAudioMessagesSent();

    SOUND_Thread = new TSoundThread(true);
    ASSERT_TRUE(SOUND_Thread->BeginExecute());
    ASSERT_TRUE(SOUND_Thread->RunPass());
    const long double firstChunk = SOUND_Thread->WorkingChunkInfo.UnixTime;
    ASSERT_TRUE(SOUND_Thread->RunPass());
    EXPECT_EQ(SOUND_GetAudioMessagesSent() - sentBefore, 2);

    T_AUDIO_MSG_BUFFER* got = nullptr;
    ASSERT_TRUE(AUDIOMSG_InitBuffer(&got, 48000, 2));
    std::vector<uint8_t> datagram(70000);
    bool first = true;
    long double firstTime = 0.0L;
    while (AUDIOMSG_GetNumSamplesBuffered(got) < 2 * n) {
        pollfd p{rx, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 2000), 1);
        const ssize_t size = ::recv(rx, datagram.data(), datagram.size(), 0);
        ASSERT_GT(size, 0);
        ASSERT_LE(size, AUDIOMSG_MAX_UDP_DATAGRAM);
        ASSERT_GT(AUDIOMSG_OnCopyData(got, datagram.data(), static_cast<int>(size), 0), 0);
        if (first) {
            ASSERT_TRUE(AUDIOMSG_GetTimestamp(got, &firstTime));
            first = false;
        }
    }
    ::close(rx);
    EXPECT_EQ(AUDIOMSG_GetNumSamplesBuffered(got), 2 * n);
    EXPECT_NEAR(static_cast<double>(firstTime - firstChunk), 0.0, 1e-6);
    EXPECT_DOUBLE_EQ(AUDIOMSG_GetSampleRate(got), SOUND_Thread->WorkingChunkInfo.PrecSamplingRate);
    std::vector<float> left(static_cast<size_t>(2 * n));
    ASSERT_EQ(AUDIOMSG_ReadSamples(got, 2 * n, left.data(), nullptr), 2 * n);
    float peak = 0.0f;
    for (float v : left) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.1f);  // the generator's tones, not silence
    AUDIOMSG_FreeBuffer(&got);
    SOUND_CloseUdpAudioSocket();
}

}  // namespace

}  // namespace audio_message_input_test
