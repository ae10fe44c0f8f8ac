// The stream output's configuration file and start: the keywords with and without blanks
// around "=", the byte-order mark, the formats; a missing file logged and refused; a file as
// destination opened as the stream; the reconnection of a lost stream.
#include "media/server/audio_stream_output.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "config/audio_io_settings.h"
#include "config/user_config.h"
#include "engine/audio_settings.h"
#include "engine/circuit_nodes.h"
#include "engine/engine_hooks.h"
#include "engine/engine_test_support.h"
#include "engine/processing_chain.h"
#include "engine/recorder.h"
#include "engine/sound_chunks.h"
#include "media/vorbis_file_io.h"
#include "support/test_support.h"

namespace {

T_StreamOutConfig Defaults()
{
    T_StreamOutConfig c{};
    c.FileType = 3;
    c.SampleType = 6;
    c.Quality = 0.5;
    return c;
}

TEST(StreamOutConfig, LinesAreReadByTheirKeywords)
{
    struct Case {
        std::string text;
        std::string server;
        double quality;
        int fileType;
    };
    const Case cases[] = {
        {"server=http://h:8000/live\r\nformat = uncompressed\r\n", "http://h:8000/live", 0.5, 7},
        {"\xEF\xBB\xBFquality=0.9\n", "", 0.9, 3},
        {"quality 0.9\nformat=VT_BLOCKs\r", "", 0.5, 8},  // no "=": ignored
        {" server=x\nsomething=else\nformat=vorbis\n", "", 0.5, 3},  // keyword not at the start
        {"server =  out.ogg\n", "out.ogg", 0.5, 3},
    };
    test_support::TempDir dir;
    for (const Case& k : cases) {
        const std::string path = dir.file("stream.txt");
        test_support::WriteFile(path, k.text);
        T_StreamOutConfig c = Defaults();
        ASSERT_TRUE(STREAMOUT_LoadConfig(path.c_str(), &c)) << k.text;
        EXPECT_EQ(std::string(c.Server), k.server) << k.text;
        EXPECT_DOUBLE_EQ(c.Quality, k.quality) << k.text;
        EXPECT_EQ(c.FileType, k.fileType) << k.text;
        EXPECT_EQ(c.SampleType, 6) << k.text;
    }
    T_StreamOutConfig c = Defaults();
    EXPECT_FALSE(STREAMOUT_LoadConfig(dir.file("none.txt").c_str(), &c));
}

class StreamOutput : public ::testing::Test {
  protected:
    void SetUp() override
    {
        saved_ = UConfig;
        StreamOutLog = T_StreamOutLog{};
        UConfig.StreamOptions = 0;
        UConfig.SampleRate = 8000;
        UConfig.UseDifferentOutputSR = 0;
    }
    void TearDown() override
    {
        STREAMOUT_Stop();
        UConfig = saved_;
    }
    std::string Log()
    {
        std::string all;
        char line[256];
        while (STREAMOUT_ReadLogLine(line, sizeof line)) all += std::string(line) + "\n";
        return all;
    }
    test_support::TempDir dir_;
    T_UConfig saved_{};
};

TEST_F(StreamOutput, AMissingConfigurationIsLoggedAndRefused)
{
    const std::string path = dir_.file("missing.txt");
    std::snprintf(UConfig.OutputStreamConfig, sizeof UConfig.OutputStreamConfig, "%s", path.c_str());
    EXPECT_EQ(STREAMOUT_Start(), 0);
    EXPECT_NE(UConfig.StreamOptions & CFG_STREAM_OUTPUT_RUNNING, 0);
    const std::string log = Log();
    EXPECT_NE(log.find(" Starting stream output; loading config from " + path), std::string::npos) << log;
    EXPECT_NE(log.find("Audio Stream config not found (" + path + ")."), std::string::npos) << log;
    STREAMOUT_Stop();
    EXPECT_EQ(UConfig.StreamOptions & CFG_STREAM_OUTPUT_RUNNING, 0);
    EXPECT_EQ(SOUND_StreamOutputReconnectCountdown, -1);
}

TEST_F(StreamOutput, AFileDestinationOpensTheStreamInTheConfiguredFormat)
{
    const std::string config = dir_.file("out.txt");
    const std::string target = dir_.file("sent.raw");
    test_support::WriteFile(config, "server=" + target + "\nformat=uncompressed\n");
    std::snprintf(UConfig.OutputStreamConfig, sizeof UConfig.OutputStreamConfig, "%s", config.c_str());
    ASSERT_EQ(STREAMOUT_Start(), 1) << Log();
    EXPECT_TRUE(SOUND_StreamOutputFile.IsOutputOpen());
    EXPECT_EQ(SOUND_StreamOutputFile.GetFileType(), 7);
    EXPECT_TRUE(std::filesystem::exists(target));
    STREAMOUT_Stop();
    EXPECT_FALSE(SOUND_StreamOutputFile.IsOutputOpen());
}


// The stream output to a raw TCP sink through the recorder's pump, on the engine's injected
// clock: the sink hangs up, the output notices, waits its delay in seconds and connects again;
// what the sink got on either connection decodes to the chain's tones.
class StreamOutputReconnect : public engine_test::EngineTest {
  protected:
    static constexpr int kN = 4800;  // 0.1 s at 48 kS/s
    static constexpr int kDelay = 3;

    void SetUp() override
    {
        EngineTest::SetUp();
        StreamOutLog = T_StreamOutLog{};
        engine_test::UseGeneratorForRecorder();
        UConfig.AudioStreamServerProtocol = 0;
        UConfig.StreamOptions = CFG_STREAM_RECONNECT_OUTPUT;
        UConfig.OutputStreamReconnTime = kDelay;
        SOUND_LastGoodChunkSize.store(AllocdChunkSize.load());
        SOUND_PublishSettings();
        savedHooks_ = SOUND_Hooks;
        SOUND_Hooks.StreamOutputStart = STREAMOUT_Start;

        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(listener_, 4), 0);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        const std::string config = dir_.file("out.txt");
        test_support::WriteFile(config, "server = rawtcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "\n");
        std::snprintf(UConfig.OutputStreamConfig, sizeof UConfig.OutputStreamConfig, "%s", config.c_str());
    }
    void TearDown() override
    {
        STREAMOUT_Stop();
        SOUND_Hooks = savedHooks_;
        for (int s : {sink_, listener_}) {
            if (s >= 0) close(s);
        }
        EngineTest::TearDown();
    }
    // One 10-ms main-timer tick: the housekeeping, a chunk through the chain every tenth tick,
    // the pump, and the sink reading what has come.
    void Tick()
    {
        clock.Advance(0.01);
        SOUND_Housekeeping();
        if (ticks_++ % 10 == 0) {
            for (int i = 0; i < kN; ++i) SndChunks[SND_L0][i] = SndChunks[SND_R0][i] = 0.0f;
            T_ChunkInfo ci = engine_test::Chunk(kN, 48000.0, time_);
            ASSERT_EQ(SOUND_RunProcessingChain(kN, &ci), 1);
            time_ += static_cast<long double>(kN) / 48000.0L;
        }
        SOUND_DrainWaveSaveBuffer();
        ReadSink();
    }
    void ReadSink()
    {
        char buffer[8192];
        ssize_t n = 0;
        while (sink_ >= 0 && (n = recv(sink_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
            received_.back().append(buffer, static_cast<size_t>(n));
        }
    }
    bool Accept()
    {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 0) != 1) return false;
        sink_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        received_.emplace_back();
        return sink_ >= 0;
    }
    // Ticks until the sink is called again, at most twice the delay after from; false when it
    // is not.
    bool TickUntilConnected(double from)
    {
        while (SOUND_CounterSeconds() - from < 2 * kDelay) {
            Tick();
            if (Accept()) return true;
        }
        return false;
    }
    // The bytes decoded as an Ogg/Vorbis file: the sample count and the RMS of the tones.
    std::pair<int64_t, double> Decode(const std::string& bytes)
    {
        const std::string path = dir_.file("got" + std::to_string(decoded_++) + ".ogg");
        test_support::WriteFile(path, bytes);
        C_VorbisFileIO in;
        if (in.InOpen(path.c_str(), 0) != 1) return {-1, 0.0};
        std::vector<float> a(4096);
        int64_t count = 0;
        double sum = 0.0;
        for (;;) {
            T_ChunkInfo ci;
            ChunkInfo_Init(&ci);
            const int n = in.ReadSamples(0, 4096, a.data(), nullptr, &ci);
            if (n <= 0) break;
            for (int i = 0; i < n; ++i) sum += static_cast<double>(a[i]) * a[i];
            count += n;
        }
        return {count, count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0.0};
    }

    test_support::TempDir dir_;
    T_SoundHooks savedHooks_{};
    int listener_ = -1;
    int sink_ = -1;
    std::vector<std::string> received_;
    long double time_ = 1.7e9L;
    int ticks_ = 0;
    int decoded_ = 0;
};

TEST_F(StreamOutputReconnect, ALostSinkIsConnectedAgainAfterTheDelayInSeconds)
{
    UConfig.StreamOptions |= CFG_STREAM_OUTPUT_RUNNING;
    ASSERT_EQ(STREAMOUT_Start(), 1) << StreamOutLog.Lines[0];
    ASSERT_TRUE(Accept());
    // Six seconds of stream: the output sends in batches of 8 kB, a few seconds of the tones.
    for (int i = 0; i < 600; ++i) Tick();
    EXPECT_EQ(SOUND_StreamOutputReconnectCountdown, -1);
    close(sink_);
    sink_ = -1;
    // The output notices on one of its next sends and starts the countdown.
    int waited = 0;
    while (SOUND_StreamOutputReconnectCountdown < 0 && waited++ < 2000) Tick();
    ASSERT_EQ(SOUND_StreamOutputReconnectCountdown, kDelay);
    const double lost = SOUND_CounterSeconds();
    ASSERT_TRUE(TickUntilConnected(lost));
    EXPECT_NEAR(SOUND_CounterSeconds() - lost, kDelay, 0.025);
    EXPECT_EQ(SOUND_StreamOutputReconnectCountdown, -1);
    for (int i = 0; i < 200; ++i) Tick();
    STREAMOUT_Stop();  // ends the stream with its last pages
    pollfd p{sink_, POLLIN, 0};
    while (poll(&p, 1, 1000) == 1) {
        char buffer[8192];
        const ssize_t n = recv(sink_, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received_.back().append(buffer, static_cast<size_t>(n));
    }
    ASSERT_EQ(received_.size(), 2u);
    // The generator's three tones of 0.1 each: RMS 0.1 * sqrt(3/2).
    const auto [firstCount, firstRms] = Decode(received_[0]);
    EXPECT_GT(firstCount, 48000);
    EXPECT_NEAR(firstRms, 0.1 * std::sqrt(1.5), 0.01);
    const auto [secondCount, secondRms] = Decode(received_[1]);
    EXPECT_GT(secondCount, 1.5 * 48000);
    EXPECT_NEAR(secondRms, 0.1 * std::sqrt(1.5), 0.01);
}

// Without automatic reconnection the lost stream stays down and no countdown runs.
TEST_F(StreamOutputReconnect, WithoutTheOptionNoCountdownRuns)
{
    UConfig.StreamOptions = CFG_STREAM_OUTPUT_RUNNING;
    ASSERT_EQ(STREAMOUT_Start(), 1);
    ASSERT_TRUE(Accept());
    for (int i = 0; i < 100; ++i) Tick();
    close(sink_);
    sink_ = -1;
    for (int i = 0; i < 1000; ++i) Tick();
    EXPECT_EQ(SOUND_StreamOutputFile.GetParameterByID(10), 1);
    EXPECT_EQ(SOUND_StreamOutputReconnectCountdown, -1);
    EXPECT_FALSE(Accept());
}

// Started with the program while its configuration file is missing: the log says so, the
// countdown runs from the delay, and the next attempt after it finds the file and connects.
TEST_F(StreamOutputReconnect, AStartAtProgramStartWithoutItsFileTriesAgainAfterTheDelay)
{
    const std::string config = UConfig.OutputStreamConfig;
    const std::string moved = config + ".later";
    std::filesystem::rename(config, moved);
    UConfig.StreamOptions |= CFG_STREAM_START_OUTPUT_AT_START;
    STREAMOUT_StartIfConfigured();
    EXPECT_NE(UConfig.StreamOptions & CFG_STREAM_OUTPUT_RUNNING, 0);
    EXPECT_EQ(SOUND_StreamOutputReconnectCountdown, kDelay);
    char line[256];
    std::string log;
    while (STREAMOUT_ReadLogLine(line, sizeof line)) log += std::string(line) + "\n";
    EXPECT_NE(log.find("Audio Stream config not found (" + config + ")."), std::string::npos) << log;
    std::filesystem::rename(moved, config);
    const double start = SOUND_CounterSeconds();
    ASSERT_TRUE(TickUntilConnected(start));
    EXPECT_NEAR(SOUND_CounterSeconds() - start, kDelay, 0.025);
    EXPECT_TRUE(SOUND_StreamOutputFile.IsOutputOpen());
}

// Without the start-up option the program's start leaves the output alone.
TEST_F(StreamOutputReconnect, NoStartAtProgramStartWithoutItsOption)
{
    STREAMOUT_StartIfConfigured();
    EXPECT_EQ(UConfig.StreamOptions & CFG_STREAM_OUTPUT_RUNNING, 0);
    EXPECT_FALSE(SOUND_StreamOutputFile.IsOutputOpen());
    EXPECT_FALSE(Accept());
}

}  // namespace
