// The audio stream server end to end on loopback: the feeder it opens is filled chunk by chunk
// while the HTTP server serves "_audiostream.ogg"; our own stream client reads the stream back,
// from the start and as a late joiner, and finds the sender's chunk times within one sample.
// The raw TCP port serves the same stream, or the processed output in an uncompressed format
// from the audio-via-TCP ring, where a slow client loses whole blocks.
#include "media/server/audio_stream_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "config/audio_io_settings.h"
#include "media/audio_file_types.h"
#include "config/user_config.h"
#include "engine/recorder.h"
#include "http_test_support.h"
#include "media/media_test_support.h"
#include "media/server/audio_stream_resource.h"
#include "media/server/audio_via_tcp_ring.h"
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

    // Starts the server. The port the set-up found free can be taken before the start by an
    // outgoing connection of a test program running beside this one; only a start whose feeder
    // opened but whose TCP listener did not (the listener's own reason goes to the server
    // window, which no test shows) moves on to another free port. Any other failure shows the
    // server's log.
    bool StartServer()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            STREAMSRV_ClearLog();
            if (STREAMSRV_Start() == 1) return true;
            if (!ServerLogSays("Opened output stream") || AudioViaTCP_IsServerRunning()) break;
            STREAMSRV_Stop();
            UConfig.AudioStreamServerPort = http_test::FreePort();
        }
        for (int i = 0; i < STREAMSRV_LogLineCount; ++i) ADD_FAILURE() << STREAMSRV_LogRing[i].Text;
        return false;
    }
    static bool ServerLogSays(const char* text)
    {
        for (int i = 0; i < STREAMSRV_LogLineCount; ++i) {
            if (std::string(STREAMSRV_LogRing[i].Text).find(text) != std::string::npos) return true;
        }
        return false;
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
    ASSERT_TRUE(StartServer());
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
    ASSERT_TRUE(StartServer());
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
    ASSERT_TRUE(StartServer());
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

// The raw TCP port with an uncompressed format and the output filling the audio-via-TCP ring:
// the processed output as the sound thread hands it over, one block per chunk, from the next
// block written on. The tone of the left (and right) channel is known at every frame index.
class AudioViaTcpRing : public AudioStreamServer {
  protected:
    void SetUp() override
    {
        AudioStreamServer::SetUp();
        savedViaIp_ = UConfig.AudioViaIPOptions;
        savedFormat_ = UConfig.AudioStreamServerFormatAndCompression;
        savedFlags_ = UConfig.DataTypeFlags;
        savedSize_ = UConfig.SizeOfDataType;
        UConfig.AudioViaIPOptions = CFG_AUDIO_VIA_IP_SEND_TCP;
    }
    void TearDown() override
    {
        StopSender();
        UConfig.AudioViaIPOptions = savedViaIp_;
        UConfig.AudioStreamServerFormatAndCompression = savedFormat_;
        UConfig.DataTypeFlags = savedFlags_;
        UConfig.SizeOfDataType = savedSize_;
        AudioStreamServer::TearDown();
    }
    static float Left(int64_t i) { return static_cast<float>(0.5 * std::sin(2 * M_PI * kHertz * static_cast<double>(i) / kRate)); }
    static float Right(int64_t i) { return static_cast<float>(0.25 * std::cos(2 * M_PI * kHertz * static_cast<double>(i) / kRate)); }

    // The sound thread's side and the main loop's serving round on one thread: while a client
    // is connected, a chunk into the ring every other round until `chunks` were written; after
    // each serving round, afterServe_ when set.
    void StartSoundThread(int channels, int frames, int chunks)
    {
        running_ = true;
        chunkLimit_ = chunks;
        sender_ = std::thread([this, channels, frames] {
            std::vector<float> left(static_cast<size_t>(frames));
            std::vector<float> right(static_cast<size_t>(frames));
            for (int round = 0; running_.load(); ++round) {
                if (round % 2 == 0 && AudioViaTCP_GetClientCount() > 0 && chunksWritten_.load() < chunkLimit_.load()) {
                    const int64_t first = static_cast<int64_t>(chunksWritten_.load()) * frames;
                    for (int i = 0; i < frames; ++i) {
                        left[static_cast<size_t>(i)] = Left(first + i);
                        right[static_cast<size_t>(i)] = Right(first + i);
                    }
                    AudioViaTCP_EnterSamples(kRate, static_cast<double>(kStart) + static_cast<double>(first) / kRate,
                                             channels, frames, left.data(), right.data());
                    ++chunksWritten_;
                }
                AudioViaTCP_Serve();
                if (afterServe_) afterServe_();
                poll(nullptr, 0, 1);
            }
        });
    }

    // Reads frames from the raw TCP port with our own stream client until `wanted` frames came,
    // or a read reaches frame index endFrame_, or the stream ends; every read must carry a time, and the samples must be the tone at the
    // frame index that time names (within `tolerance`). Returns the first frame index of each
    // read.
    std::vector<int64_t> ReadBack(int channels, int64_t wanted, double tolerance, bool pauseFirst = false)
    {
        const std::string url = "rawtcp://127.0.0.1:" + std::to_string(UConfig.AudioStreamServerPort);
        // Opened as a stream of VT_BLOCKs at once: a stream of unknown type would first be
        // connected once only to learn its type.
        C_AnyAudioFileIO in;
        EXPECT_EQ(in.InOpen(url.c_str(), AUDIO_FILE_TYPE_VT_BLOCK, 0, nullptr, 0), 1);
        if (pauseFirst) pause_(in);
        std::vector<float> a(1024);
        std::vector<float> b(1024);
        std::vector<int64_t> starts;
        int64_t got = 0;
        int lastCount = 0;
        double worst = 0.0;
        for (int k = 0; k < 20000 && got < wanted; ++k) {
            T_ChunkInfo ci;
            ChunkInfo_Init(&ci);
            const int n = in.ReadSamples(0, 1024, a.data(), channels == 2 ? b.data() : nullptr, &ci, nullptr, 0);
            if (n <= 0) break;
            EXPECT_NE(ci.ValidityFlags & CHUNK_INFO_VALID_DATE, 0);
            const double at = static_cast<double>((static_cast<long double>(ci.UnixTime) - kStart) * kRate);
            const int64_t i0 = std::llround(at);
            EXPECT_NEAR(at, static_cast<double>(i0), 0.01);
            starts.push_back(i0);
            for (int i = 0; i < n; ++i) {
                worst = std::max(worst, static_cast<double>(std::fabs(a[static_cast<size_t>(i)] - Left(i0 + i))));
                if (channels == 2) {
                    worst = std::max(worst, static_cast<double>(std::fabs(b[static_cast<size_t>(i)] - Right(i0 + i))));
                }
            }
            got += n;
            lastCount = n;
            if (i0 + n >= endFrame_.load()) break;
        }
        // Blocks with a sync header read as VT_BLOCKs as well.
        EXPECT_EQ(in.GetFileType(), AUDIO_FILE_TYPE_VT_BLOCK);
        in.CloseFile("test done");
        if (endFrame_.load() == INT64_MAX) EXPECT_GE(got, wanted);
        if (endFrame_.load() != INT64_MAX) EXPECT_EQ(starts.empty() ? 0 : starts.back() + lastCount, endFrame_.load());
        EXPECT_LE(worst, tolerance);
        return starts;
    }

    static constexpr double kRate = 8000.0;
    std::atomic<int> chunksWritten_{0};
    std::atomic<int> chunkLimit_{0};
    std::atomic<int64_t> endFrame_{INT64_MAX};
    std::function<void(C_AnyAudioFileIO&)> pause_;
    std::function<void()> afterServe_;
    int32_t savedViaIp_ = 0;
    int32_t savedFormat_ = 0;
    int32_t savedFlags_ = 0;
    int32_t savedSize_ = 0;
};

struct T_RingFormatCase {
    int Format;
    int Flags;
    int Size;
    int Channels;
    double Tolerance;
    const char* Logged;
};

// Blocks with both headers and bare VT_BLOCKs in every sample type, mono and stereo.
TEST_F(AudioViaTcpRing, UncompressedFormatsCarryTheOutputAndItsTimes)
{
    const T_RingFormatCase cases[] = {
        {CFG_STREAM_FORMAT_WITH_INFO_HEADERS, 0, 2, 1, 2.0 / 32767, "format 7, int16 samples"},
        {CFG_STREAM_FORMAT_WITH_INFO_HEADERS, 0, 2, 2, 2.0 / 32767, "format 7, int16 samples"},
        {CFG_STREAM_FORMAT_VT_BLOCKS, 0, 1, 1, 1.5 / 127, "format 8, int8 samples"},
        {CFG_STREAM_FORMAT_VT_BLOCKS, 0, 2, 2, 2.0 / 32767, "format 8, int16 samples"},
        {CFG_STREAM_FORMAT_VT_BLOCKS, 0, 4, 1, 1e-6, "format 8, int32 samples"},
        {CFG_STREAM_FORMAT_VT_BLOCKS, 2, 4, 2, 0.0, "format 8, float32 samples"},
        {CFG_STREAM_FORMAT_VT_BLOCKS, 2, 8, 1, 0.0, "format 8, float64 samples"},
    };
    for (const T_RingFormatCase& c : cases) {
        SCOPED_TRACE(std::string(c.Logged) + ", channels " + std::to_string(c.Channels));
        UConfig.AudioStreamServerFormatAndCompression = c.Format;
        UConfig.DataTypeFlags = c.Flags;
        UConfig.SizeOfDataType = c.Size;
        STREAMSRV_ClearLog();
        ASSERT_TRUE(StartServer());
        bool said = false;
        for (int i = 0; i < STREAMSRV_LogLineCount; ++i) {
            said = said || std::string(STREAMSRV_LogRing[i].Text).find(c.Logged) != std::string::npos;
        }
        EXPECT_TRUE(said);
        chunksWritten_ = 0;
        StartSoundThread(c.Channels, 800, 40);
        const std::vector<int64_t> starts = ReadBack(c.Channels, 16000, c.Tolerance);
        ASSERT_FALSE(starts.empty());
        // The client begins with the first block written after it came, and nothing is left
        // out after it.
        EXPECT_EQ(starts.front(), 0);
        StopSender();
        STREAMSRV_Stop();
    }
}

// Format 1: bare interleaved 16-bit samples, whole chunks from the next one written on.
TEST_F(AudioViaTcpRing, BareSamplesAreInterleavedSixteenBitFrames)
{
    UConfig.AudioStreamServerFormatAndCompression = CFG_STREAM_FORMAT_UNCOMPRESSED;
    ASSERT_TRUE(StartServer());
    const int s = media_test::ConnectLoopback(UConfig.AudioStreamServerPort);
    ASSERT_GE(s, 0);
    StartSoundThread(2, 800, 10);
    std::string got;
    char buffer[4096];
    pollfd readable{s, POLLIN, 0};
    while (got.size() < 4 * 8000 && poll(&readable, 1, 10000) > 0) {
        const ssize_t n = recv(s, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    close(s);
    StopSender();
    ASSERT_EQ(got.size(), 4u * 8000);  // ten chunks of 800 frames of two 16-bit values
    const auto expected = [](float x) { return static_cast<int16_t>(std::trunc(static_cast<double>(x) * 32767.0)); };
    for (int64_t i = 0; i < 8000; ++i) {
        int16_t v[2];
        std::memcpy(v, got.data() + 4 * i, 4);
        ASSERT_EQ(v[0], expected(Left(i))) << i;
        ASSERT_EQ(v[1], expected(Right(i))) << i;
    }
}

// The largest buffer the kernel lets a TCP socket grow to, for sending ("tcp_wmem") or for
// receiving ("tcp_rmem"): the last of the three numbers in its file.
uint64_t LargestTcpBuffer(const char* name)
{
    const std::string text = test_support::ReadFile(std::string("/proc/sys/net/ipv4/") + name);
    uint64_t low = 0, initial = 0, largest = 0;
    if (std::sscanf(text.c_str(), "%lu %lu %lu", &low, &initial, &largest) != 3) return 64u << 20;
    return largest;
}

// A client that stops reading is overtaken by the ring: it loses whole blocks, the log says
// so, and its stream stays readable, with the times of the blocks it gets.
TEST_F(AudioViaTcpRing, ASlowClientLosesWholeBlocksAndReadsOn)
{
    UConfig.AudioStreamServerFormatAndCompression = CFG_STREAM_FORMAT_VT_BLOCKS;
    UConfig.DataTypeFlags = CFG_STREAM_DATA_FLOAT;
    UConfig.SizeOfDataType = 8;
    ASSERT_TRUE(StartServer());
    // Blocks of 8192 stereo float64 frames (128 KiB) until the server finds the reader
    // overtaken (on the serving thread, as the log says it); then four more, up to the last of
    // which the reader reads.
    std::atomic<bool> overtaken{false};
    afterServe_ = [this, &overtaken] {
        if (overtaken.load()) return;
        for (int k = 0; k < STREAMSRV_LogLineCount; ++k) {
            if (std::string(STREAMSRV_LogRing[k].Text).find(" Byte behind; continues with the newest block") != std::string::npos) {
                chunkLimit_ = chunksWritten_.load() + 4;
                endFrame_ = int64_t{chunkLimit_.load()} * 8192;
                overtaken = true;
                return;
            }
        }
    };
    // The reader waits until then, or until more was written than the ring and the largest
    // socket buffers on both sides hold: the server notices a reader whose socket is full only
    // once it takes bytes again.
    pause_ = [this, &overtaken](C_AnyAudioFileIO&) {
        const uint64_t held = AUDIO_VIA_TCP_RING_SIZE + LargestTcpBuffer("tcp_wmem") + LargestTcpBuffer("tcp_rmem");
        const int chunks = static_cast<int>(held / (8192 * 2 * sizeof(double))) + 4;
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (!overtaken.load() && chunksWritten_.load() < chunks && std::chrono::steady_clock::now() < until) {
            poll(nullptr, 0, 5);
        }
        if (!overtaken.load() && chunksWritten_.load() < chunks) {
            ADD_FAILURE() << "only " << chunksWritten_.load() << " blocks were written";
        }
    };
    StartSoundThread(2, 8192, INT32_MAX);
    const std::vector<int64_t> starts = ReadBack(2, INT64_MAX, 0.0, true);
    StopSender();
    afterServe_ = nullptr;
    EXPECT_TRUE(overtaken.load());
    ASSERT_GE(starts.size(), 2u);
    bool gap = false;
    for (size_t k = 1; k < starts.size(); ++k) {
        EXPECT_GT(starts[k], starts[k - 1]);
        if (starts[k] - starts[k - 1] > 8192) {
            gap = true;
            EXPECT_EQ(starts[k] % 8192, 0);  // the next block begins whole
        }
    }
    EXPECT_TRUE(gap);
}

// The output does not fill the ring: the port serves the Ogg/Vorbis stream, and says so.
TEST_F(AudioViaTcpRing, WithoutTheOutputsBitThePortServesOggAndSaysSo)
{
    UConfig.AudioViaIPOptions = 0;
    UConfig.AudioStreamServerFormatAndCompression = CFG_STREAM_FORMAT_VT_BLOCKS;
    ASSERT_TRUE(StartServer());
    bool said = false;
    for (int i = 0; i < STREAMSRV_LogLineCount; ++i) {
        said = said || std::string(STREAMSRV_LogRing[i].Text)
                               .find("Raw TCP clients get the Ogg/Vorbis stream: the output does not fill the "
                                     "audio-via-TCP ring") != std::string::npos;
    }
    EXPECT_TRUE(said);
    // Chunks handed to the ring now go nowhere; the feeder's pages reach the client.
    const float zeros[64] = {};
    AudioViaTCP_EnterSamples(kRate, static_cast<double>(kStart), 1, 64, zeros, nullptr);
    WriteChunk();
    const int s = media_test::ConnectLoopback(UConfig.AudioStreamServerPort);
    ASSERT_GE(s, 0);
    pollfd readable{s, POLLIN, 0};
    for (int i = 0; i < 2000 && poll(&readable, 1, 5) == 0; ++i) AudioViaTCP_Serve();
    char head[4] = {};
    EXPECT_EQ(recv(s, head, sizeof head, MSG_WAITALL), 4);
    EXPECT_EQ(std::string(head, 4), "OggS");
    close(s);
}

}  // namespace

}  // namespace audio_stream_server_test
