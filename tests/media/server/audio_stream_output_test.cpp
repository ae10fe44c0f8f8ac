// The stream output's configuration file and start: the keywords with and without blanks
// around "=", the byte-order mark, the formats; a missing file logged and refused; a file as
// destination opened as the stream; the reconnection of a lost stream; which blocks the pump
// sends when time stamps are asked for; a stop that ends the stream complete.
#include "media/server/audio_stream_output.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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
#include "engine/sound_module.h"
#include "media/vorbis_file_io.h"
#include "support/test_support.h"
#include "util/error_history.h"

namespace audio_stream_output_test {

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
            ci.ValidityFlags = chunkFlags_;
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
    // Reads what the sink still gets after the output has stopped, until it hangs up.
    void DrainSink()
    {
        pollfd p{sink_, POLLIN, 0};
        while (poll(&p, 1, 1000) == 1) {
            char buffer[8192];
            const ssize_t n = recv(sink_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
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
    uint32_t chunkFlags_ = CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_VALID_DATE;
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
    DrainSink();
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

// The same sink, with blocks whose validity flags the test chooses.
class StreamOutputTimeStamps : public StreamOutputReconnect {
  protected:
    void SetUp() override
    {
        StreamOutputReconnect::SetUp();
        // No calibrator on the path that could add its own flag to the blocks.
        UConfig.SrCalEnabled = 0;
        UConfig.SrCalConnectTo = NODE_NONE;
        SOUND_PublishSettings();
        History();
    }
    static std::vector<std::string> History()
    {
        std::vector<std::string> lines;
        T_ErrorHistoryEntry e;
        while (DEBUG_ReadErrorHistory(&e) != 0) lines.emplace_back(e.sz511Text);
        return lines;
    }
    static int StreamingErrors(const std::vector<std::string>& lines)
    {
        int count = 0;
        for (const std::string& line : lines) {
            if (line.find("Vorbis Streaming Error") == std::string::npos) continue;
            EXPECT_NE(line.find("Cannot send/write, invalid timestamp"), std::string::npos) << line;
            ++count;
        }
        return count;
    }
};

// Which blocks the pump hands to the stream output, by the time-stamp option and the block's
// validity flags: with the option set, a block without a valid time never reaches the output
// (nothing is sent, nothing is reported); a block of a free-running rate reaches it and is
// refused there until a dated one has come; dated blocks are sent. Without the option every
// block is sent. The writer's time goes to its job slot only when it ran.
TEST_F(StreamOutputTimeStamps, BlocksReachTheOutputByTheOptionAndTheirTime)
{
    struct Case {
        int32_t options;
        uint32_t flags;
        bool sent;     // the blocks go out
        bool handed;   // the output's writer ran
        bool refused;  // ... and refused them with its report
    };
    const uint32_t rate = CHUNK_INFO_VALID_SAMPLE_RATE;
    const Case cases[] = {
        {0, rate, true, true, false},
        {0, rate | CHUNK_INFO_VALID_DATE, true, true, false},
        {CFG_STREAM_OUTPUT_TIMESTAMPS, rate, false, false, false},
        {CFG_STREAM_OUTPUT_TIMESTAMPS, rate | CHUNK_INFO_NO_RATE_CALIBRATOR, false, true, true},
        {CFG_STREAM_OUTPUT_TIMESTAMPS, rate | CHUNK_INFO_VALID_DATE, true, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("options " + std::to_string(k.options) + ", flags " + std::to_string(k.flags));
        UConfig.StreamOptions = CFG_STREAM_OUTPUT_RUNNING | k.options;
        chunkFlags_ = k.flags;
        SOUND_TimingStats[17].store(0.0);
        ASSERT_EQ(STREAMOUT_Start(), 1);
        ASSERT_TRUE(Accept());
        for (int i = 0; i < 100; ++i) Tick();  // one second, ten blocks
        const std::vector<std::string> history = History();
        EXPECT_EQ(SOUND_StreamOutputFile.GetSamplesSent() > 0, k.sent) << SOUND_StreamOutputFile.GetSamplesSent();
        EXPECT_EQ(SOUND_TimingStats[17].load() > 0.0, k.handed);
        const int errors = StreamingErrors(history);
        if (k.refused) {
            EXPECT_GE(errors, 10);  // every block
        } else {
            EXPECT_EQ(errors, 0);
        }
        STREAMOUT_Stop();
        DrainSink();
        EXPECT_EQ(!received_.back().empty(), k.sent) << received_.back().size();
        close(sink_);
        sink_ = -1;
    }
}

// With time stamps asked for, a second of undated blocks sends nothing at all; the stream begins
// with the first dated block, and a receiver reads that block's time for its first sample.
TEST_F(StreamOutputTimeStamps, TheStreamBeginsWithTheFirstDatedBlock)
{
    UConfig.StreamOptions |= CFG_STREAM_OUTPUT_RUNNING | CFG_STREAM_OUTPUT_TIMESTAMPS;
    chunkFlags_ = CHUNK_INFO_VALID_SAMPLE_RATE;
    ASSERT_EQ(STREAMOUT_Start(), 1);
    ASSERT_TRUE(Accept());
    for (int i = 0; i < 100; ++i) Tick();
    EXPECT_EQ(SOUND_StreamOutputFile.GetSamplesSent(), 0u);
    EXPECT_TRUE(received_.back().empty());
    EXPECT_EQ(SOUND_StreamOutputFile.GetStreamState(), 5);  // waiting for a time stamp
    EXPECT_EQ(StreamingErrors(History()), 0);

    chunkFlags_ = CHUNK_INFO_VALID_SAMPLE_RATE | CHUNK_INFO_VALID_DATE;
    const long double firstDated = time_;
    const int64_t datedFrom = static_cast<int64_t>(ticks_ + 9) / 10 * kN;  // chunks run so far
    for (int i = 0; i < 300; ++i) Tick();
    const int64_t dated = static_cast<int64_t>(ticks_ + 9) / 10 * kN - datedFrom;
    EXPECT_EQ(SOUND_StreamOutputFile.GetSamplesSent(), static_cast<uint64_t>(dated));
    EXPECT_EQ(StreamingErrors(History()), 0);
    STREAMOUT_Stop();
    DrainSink();

    const std::string path = dir_.file("dated.ogg");
    test_support::WriteFile(path, received_.back());
    C_VorbisFileIO in;
    ASSERT_EQ(in.InOpen(path.c_str(), VORBIS_OPT_TIMESTAMPS), 1) << in.GetLastErrorText();
    // A read may deliver nothing while it takes in pages of time stamps only.
    std::vector<float> a(4096);
    int64_t count = 0;
    for (int k = 0; k < 2000 && count < dated; ++k) {
        T_ChunkInfo ci;
        ChunkInfo_Init(&ci);
        const int n = in.ReadSamples(0, 4096, a.data(), nullptr, &ci);
        if (n < 0) break;
        if (n > 0 && count == 0) {
            ASSERT_NE(ci.ValidityFlags & CHUNK_INFO_VALID_DATE, 0u);
            EXPECT_NEAR(static_cast<double>((static_cast<long double>(ci.UnixTime) - firstDated) * 48000.0L), 0.0, 1.0);
        }
        count += n;
    }
    EXPECT_EQ(count, dated);
}

// The pump adds the time spent in each stream writer to that writer's job slot.
TEST_F(StreamOutputTimeStamps, EachStreamWritersTimeGoesToItsJobSlot)
{
    UConfig.StreamOptions |= CFG_STREAM_OUTPUT_RUNNING;
    ASSERT_EQ(STREAMOUT_Start(), 1);
    ASSERT_TRUE(Accept());
    for (int i = 0; i < 50; ++i) Tick();
    EXPECT_GT(SOUND_TimingStats[17].load(), 0.0);
    EXPECT_EQ(SOUND_TimingStats[18].load(), 0.0);
    STREAMOUT_Stop();

    UConfig.StreamOptions = CFG_STREAM_SERVER_RUNNING;
    SOUND_TimingStats[17].store(0.0);
    ASSERT_EQ(SOUND_StreamServerFeeder.OutOpen(nullptr, 0, 1, 48000, 0.5, time_), 1);
    SOUND_PrepareWaveFileOutput(0);
    SOUND_StreamOutputActive.store(1);
    for (int i = 0; i < 50; ++i) Tick();
    EXPECT_GT(SOUND_StreamServerFeeder.GetSamplesSent(), 0u);
    EXPECT_GT(SOUND_TimingStats[18].load(), 0.0);
    EXPECT_EQ(SOUND_TimingStats[17].load(), 0.0);
    SOUND_StreamOutputActive.store(0);
    SOUND_StreamServerFeeder.CloseFile("test done");
    SOUND_StreamServerFeeder.FreeContext();
}

// Stop ends a network stream complete: the pages still queued for sending, the encoder's last
// samples and the end-of-stream pages of both logical streams reach the sink, although less
// than the send batch had gathered.
TEST_F(StreamOutputTimeStamps, StopSendsTheStreamsLastPages)
{
    UConfig.StreamOptions |= CFG_STREAM_OUTPUT_RUNNING | CFG_STREAM_OUTPUT_TIMESTAMPS;
    ASSERT_EQ(STREAMOUT_Start(), 1);
    ASSERT_TRUE(Accept());
    for (int i = 0; i < 100; ++i) Tick();
    const uint64_t sent = SOUND_StreamOutputFile.GetSamplesSent();
    ASSERT_GT(sent, 0u);
    STREAMOUT_Stop();
    DrainSink();
    const std::string& bytes = received_.back();
    // Walk the Ogg pages: header type flag 4 marks a stream's last page.
    std::vector<uint32_t> ended;
    for (size_t at = 0; at + 27 <= bytes.size();) {
        ASSERT_EQ(bytes.compare(at, 4, "OggS"), 0) << at;
        const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[at + i]); };
        const uint32_t serial = byte(14) | byte(15) << 8 | byte(16) << 16 | static_cast<uint32_t>(byte(17)) << 24;
        const int segments = byte(26);
        ASSERT_LE(at + 27 + segments, bytes.size());
        size_t body = 0;
        for (int k = 0; k < segments; ++k) body += byte(27 + static_cast<size_t>(k));
        if ((byte(5) & 4) != 0) ended.push_back(serial);
        at += 27 + static_cast<size_t>(segments) + body;
        ASSERT_LE(at, bytes.size());
    }
    // Both streams (audio and time stamps, serial numbers n and n + 1) end once.
    std::sort(ended.begin(), ended.end());
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[1], ended[0] + 1);
    const auto [count, rms] = Decode(bytes);
    EXPECT_EQ(count, static_cast<int64_t>(sent));
    EXPECT_NEAR(rms, 0.1 * std::sqrt(1.5), 0.01);
}

}  // namespace

}  // namespace audio_stream_output_test
