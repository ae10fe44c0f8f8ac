// The audio stream server end to end on loopback: the feeder it opens is filled chunk by chunk
// while the HTTP server serves "_audiostream.ogg"; our own stream client reads the stream back,
// from the start and as a late joiner, and finds the sender's chunk times within one sample.
#include "media/server/audio_stream_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "config/audio_io_settings.h"
#include "config/user_config.h"
#include "engine/recorder.h"
#include "http_test_support.h"
#include "media/media_test_support.h"
#include "media/server/audio_stream_resource.h"
#include "media/server/http_server.h"
#include "media/vorbis_file_io.h"
#include "media/webstream.h"
#include "media/audio_file_io.h"

namespace audio_stream_server_test {

namespace {

constexpr long double kStart = 1700000000.25L;
constexpr double kHertz = 440.0;

class AudioStreamServer : public http_test::ServerFixture {
  protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        STREAMSRV_ClearLog();
        savedOptions_ = UConfig.StreamOptions;
        savedPort_ = UConfig.AudioStreamServerPort;
        savedRate_ = UConfig.SampleRate;
        savedSeparateRate_ = UConfig.UseDifferentOutputSR;
        UConfig.SampleRate = 8000;
        UConfig.UseDifferentOutputSR = 0;
        UConfig.StreamOptions = CFG_STREAM_OUTPUT_TIMESTAMPS;
        UConfig.AudioStreamServerPort = http_test::FreePort();
    }
    void TearDown() override
    {
        StopSender();
        STREAMSRV_Stop();
        UConfig.StreamOptions = savedOptions_;
        UConfig.AudioStreamServerPort = savedPort_;
        UConfig.SampleRate = savedRate_;
        UConfig.UseDifferentOutputSR = savedSeparateRate_;
        ServerFixture::TearDown();
    }

    // Writes one tone chunk into the feeder, stamped from kStart on.
    void WriteChunk()
    {
        C_VorbisFileIO& feeder = SOUND_StreamServerFeeder;
        const double rate = feeder.GetSampleRate();
        const int channels = feeder.GetNrChannels();
        const int frames = static_cast<int>(rate / 10);
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        ci.PrecSamplingRate = rate;
        ci.NrOfSamplePoints = frames;
        ci.ChannelsPerSample = channels;
        ci.ValidityFlags = CHUNK_INFO_VALID_DATE | CHUNK_INFO_VALID_SAMPLE_RATE;
        ci.UnixTime = kStart + static_cast<long double>(written_) / rate;
        std::vector<float> data(static_cast<size_t>(frames) * channels);
        for (int i = 0; i < frames; ++i) {
            const double x = 0.5 * std::sin(2 * M_PI * kHertz * static_cast<double>(written_ + i) / rate);
            for (int c = 0; c < channels; ++c) data[static_cast<size_t>(i) * channels + c] = static_cast<float>(x);
        }
        ASSERT_EQ(feeder.WriteSamples(data.data(), &ci, nullptr), frames) << feeder.GetLastErrorText();
        written_ += frames;
    }

    // The sender's side on its own thread, as the main loop would run it: a chunk into the
    // feeder every few server rounds, until told to stop.
    void StartSender()
    {
        running_ = true;
        sender_ = std::thread([this] {
            for (int round = 0; running_.load(); ++round) {
                if (round % 3 == 0 && written_ < 600 * SOUND_StreamServerFeeder.GetSampleRate()) WriteChunk();
                HTTPSRV_PollSockets(10);
                HTTPSRV_OnTimer(http_test::FakeNow);
                AudioViaTCP_Serve();
            }
        });
    }
    void StopSender()
    {
        running_ = false;
        if (sender_.joinable()) sender_.join();
    }

    // Reads two seconds from the stream; every stamped chunk must name the same sender frame
    // for the first frame received (within one sample), and the tone must sit where the times
    // say. Returns that frame.
    int64_t ReadBackAndCheck(std::string url = "")
    {
        if (url.empty()) url = "http://127.0.0.1:" + std::to_string(port_) + "/_audiostream.ogg";
        C_VorbisFileIO in;
        EXPECT_EQ(in.InOpen(url.c_str(), VORBIS_OPT_TIMESTAMPS), 1) << in.GetLastErrorText();
        const double rate = SOUND_StreamServerFeeder.GetSampleRate();
        std::vector<float> a(1024);
        std::vector<float> all;
        std::vector<double> starts;
        for (int k = 0; k < 2000 && all.size() < 2 * rate; ++k) {
            T_ChunkInfo ci;
            ChunkInfo_Init(&ci);
            const int n = in.ReadSamples(0, 1024, a.data(), nullptr, &ci);
            if (n < 0) break;
            if (n > 0 && (ci.ValidityFlags & CHUNK_INFO_VALID_DATE) != 0) {
                starts.push_back(static_cast<double>((static_cast<long double>(ci.UnixTime) - kStart) * rate) -
                                 static_cast<double>(all.size()));
            }
            all.insert(all.end(), a.begin(), a.begin() + std::max(n, 0));
        }
        in.CloseFile("test done");
        EXPECT_GE(all.size(), static_cast<size_t>(2 * rate));
        EXPECT_GT(starts.size(), 5u);
        if (starts.empty()) return -1;
        const int64_t i0 = std::llround(starts.front());
        for (double s : starts) EXPECT_NEAR(s, static_cast<double>(i0), 1.0);
        double worst = 0;
        for (size_t i = all.size() / 4; i < all.size(); i += 37) {
            const double expect = 0.5 * std::sin(2 * M_PI * kHertz * static_cast<double>(i0 + static_cast<int64_t>(i)) / rate);
            worst = std::max(worst, std::fabs(expect - all[i]));
        }
        // One sample off would leave 0.5 * 2 * pi * 440 / rate of error at the zero crossings.
        EXPECT_LT(worst, 0.5 * 2 * M_PI * kHertz / rate) << i0;
        return i0;
    }

    int64_t written_ = 0;
    std::atomic<bool> running_{false};
    std::thread sender_;
    int32_t savedOptions_ = 0;
    int32_t savedPort_ = 0;
    decltype(UConfig.SampleRate) savedRate_{};
    decltype(UConfig.UseDifferentOutputSR) savedSeparateRate_{};
};

TEST_F(AudioStreamServer, ListenersGetTheSendersTimesAlsoWhenTheyJoinLate)
{
    ASSERT_EQ(STREAMSRV_Start(), 1);
    EXPECT_NE(UConfig.StreamOptions & CFG_STREAM_SERVER_RUNNING, 0);
    EXPECT_TRUE(AudioViaTCP_IsServerRunning());
    EXPECT_GT(STREAMSRV_FeederSampleRate(), 0.0);
    ASSERT_GE(STREAMSRV_LogLineCount, 1);
    EXPECT_NE(std::string(STREAMSRV_LogRing[0].Text).find("Opened output stream 'feeder' for the server"),
              std::string::npos);
    WriteChunk();  // the header pages exist before the first listener comes
    StartSender();
    const int64_t first = ReadBackAndCheck();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, static_cast<int64_t>(SOUND_StreamServerFeeder.GetSampleRate()));
    // A listener that comes seconds later starts at the newest page, with the times of then.
    const int64_t late = ReadBackAndCheck();
    EXPECT_GT(late, first + static_cast<int64_t>(SOUND_StreamServerFeeder.GetSampleRate()));
    StopSender();

    STREAMSRV_Stop();
    EXPECT_FALSE(AudioViaTCP_IsServerRunning());
    EXPECT_FALSE(SOUND_StreamServerFeeder.IsOutputOpen());
}

// The raw TCP port serves the same stream without HTTP: headers first, then the pages, with the
// sender's times, also for a late joiner. Stop closes the port and its clients, so the server
// starts again on the same port.
TEST_F(AudioStreamServer, RawTcpClientsGetTheStreamAndStopClosesThePort)
{
    ASSERT_EQ(STREAMSRV_Start(), 1);
    const std::string url = "rawtcp://127.0.0.1:" + std::to_string(UConfig.AudioStreamServerPort);
    WriteChunk();
    StartSender();
    const int64_t first = ReadBackAndCheck(url);
    EXPECT_GE(first, 0);
    EXPECT_LT(first, static_cast<int64_t>(SOUND_StreamServerFeeder.GetSampleRate()));
    const int64_t late = ReadBackAndCheck(url);
    EXPECT_GT(late, first + static_cast<int64_t>(SOUND_StreamServerFeeder.GetSampleRate()));
    StopSender();

    // A client still connected when the server stops sees the end of the stream.
    const int s = media_test::ConnectLoopback(UConfig.AudioStreamServerPort);
    ASSERT_GE(s, 0);
    pollfd readable{s, POLLIN, 0};
    for (int i = 0; i < 500 && poll(&readable, 1, 10) == 0; ++i) AudioViaTCP_Serve();
    EXPECT_EQ(AudioViaTCP_GetClientCount(), 1);  // the earlier readers' departures were noticed
    STREAMSRV_Stop();
    EXPECT_FALSE(AudioViaTCP_IsServerRunning());
    std::string got;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = recv(s, buffer, sizeof buffer, 0)) > 0) got.append(buffer, static_cast<size_t>(n));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(got.compare(0, 4, "OggS"), 0);  // it had the header pages
    close(s);
    EXPECT_EQ(STREAMSRV_Start(), 1);
    EXPECT_TRUE(AudioViaTCP_IsServerRunning());
}

// A port that is taken: the feeder opens but the start fails, and says why.
TEST_F(AudioStreamServer, ATakenPortFailsTheStart)
{
    UConfig.AudioStreamServerPort = port_;  // the HTTP server holds it
    EXPECT_EQ(STREAMSRV_Start(), 0);
    EXPECT_TRUE(SOUND_StreamServerFeeder.IsOutputOpen());
    EXPECT_FALSE(AudioViaTCP_IsServerRunning());
}

// A stream read with its log on: the web stream window's status says how much the log holds
// and where, besides what the stream delivers; the log on disk holds what the status says.
TEST_F(AudioStreamServer, TheStreamStatusShowsTheLogsSizeAndName)
{
    ASSERT_EQ(STREAMSRV_Start(), 1);
    WriteChunk();
    StartSender();
    const std::string log = dir_.file("stream log.ogg");
    C_AnyAudioFileIO in;
    EXPECT_EQ(in.GetStreamState(), 0);
    in.SetStreamLogFile(log.c_str());
    const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/_audiostream.ogg";
    ASSERT_EQ(in.InOpen(url.c_str(), AUDIO_FILE_TYPE_STREAM_UNKNOWN, VORBIS_OPT_TIMESTAMPS, nullptr, 0), 1)
        << in.GetLastErrorText();
    const double rate = SOUND_StreamServerFeeder.GetSampleRate();
    std::vector<float> a(1024);
    int64_t frames = 0;
    for (int k = 0; k < 2000 && frames < 3 * rate; ++k) {
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        const int n = in.ReadSamples(0, 1024, a.data(), nullptr, &ci, nullptr, 0);
        if (n < 0) break;
        frames += n;
    }
    ASSERT_GE(frames, static_cast<int64_t>(3 * rate));
    T_StreamLogInfo info{};
    ASSERT_EQ(in.GetStreamLogInfo(&info), 1);
    EXPECT_EQ(info.LogOpen, 1);
    EXPECT_EQ(std::string(info.LogFileName), log);
    EXPECT_GT(info.LogSizeKB, 0);
    int type = -1;
    const std::string status = WEBSTREAM_StatusText(&in, &type);
    EXPECT_EQ(in.GetStreamState(), 1);
    EXPECT_EQ(status.rfind("Status: ", 0), 0u) << status;
    EXPECT_NE(status.find(" read, "), std::string::npos) << status;
    const std::string logging = "\r\nLogging: " + std::to_string(info.LogSizeKB) + " kByte, " + log;
    ASSERT_GE(status.size(), logging.size());
    EXPECT_EQ(status.substr(status.size() - logging.size()), logging) << status;
    in.CloseFile("test done");
    StopSender();
    EXPECT_GE(test_support::ReadFile(log).size(), static_cast<size_t>(info.LogSizeKB) * 1024);
    EXPECT_EQ(test_support::ReadFile(log).compare(0, 4, "OggS"), 0);
}

}  // namespace

}  // namespace audio_stream_server_test
