// The external sample-file servers: the start command is a real program, started once with
// its arguments as written (quotes keep blanks, nothing is read as shell syntax); the ADC
// server's file is read into the upsampling buffer and deleted; the DAC server's files are
// written under the temporary name, renamed when the consumer took the last one, and kept to
// the configured size; the stop commands run at shut-down.
#include "engine/file_servers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio_settings.h"
#include "engine_test_support.h"
#include "media/raw_sample_files.h"
#include "platform/process_spawn.h"
#include "support/test_support.h"

namespace file_servers_test {

namespace {

using engine_test::EngineTest;

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

long FileSize(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Ticks of the main timer until the condition holds or 10 seconds have passed: the server
// programs run on their own, the test waits for what they do, never for a fixed time.
template <typename Condition>
bool TickUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        SOUND_Housekeeping();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

template <typename Condition>
bool WaitUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void SetText(char* field, size_t size, const std::string& text)
{
    ASSERT_LT(text.size(), size);
    std::snprintf(field, size, "%s", text.c_str());
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

class FileServers : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SOUND_ResetFileServers();
        SOUND_ResetHousekeeping();
    }
    void TearDown() override
    {
        UConfig.ConsADCactive = 0;
        UConfig.ProdDACactive = 0;
        SOUND_ResetFileServers();
        UConfig.CmdToStartADCfile[0] = UConfig.CmdToStopADCfile[0] = '\0';
        UConfig.CmdToStartDACfile[0] = UConfig.CmdToStopDACfile[0] = '\0';
        EngineTest::TearDown();
    }
    // The first tick builds the upsampling and DAC output buffers for the channels.
    static void BuildBuffers(int channels)
    {
        UConfig.ADC_Channels = channels;
        SOUND_UpdateAudioSettingsRequest.store(1);
        SOUND_Housekeeping();
    }
    test_support::TempDir dir;
};

TEST(TempFileName, ReplacesTheExtension)
{
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"dac.raw", "dac.tmp"},        {"dac.tmp", "dac.tem"},  {"dac.tem", "dac.tmp"},
        {"/srv/x.y/dac.raw", "/srv/x.y/dac.tmp"}, {"a.b.c", "a.b.tmp"}, {"nodot", "nodot"},
        {"trailing.", "trailing.tmp"}, {"", ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(SOUND_MakeTempFileName(c.name), c.expected) << c.name;
    const std::string longName(300, 'x');
    EXPECT_EQ(std::string(SOUND_MakeTempFileName(longName.c_str())).size(), 255u);
}

TEST(CommandLineSplitter, QuotesKeepBlanksAndNothingElseIsSpecial)
{
    struct Case {
        const char* line;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"prog a  b\tc", {"prog", "a", "b", "c"}},
        {"  \"/dir with blank/prog\" \"x y\"", {"/dir with blank/prog", "x y"}},
        {"prog \"say \"\"hi\"\"\"", {"prog", "say \"hi\""}},
        {"prog \"\"", {"prog", ""}},
        {"prog $HOME;rm *|x `y` C:\\dir\\file", {"prog", "$HOME;rm", "*|x", "`y`", "C:\\dir\\file"}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(PLAT_SplitCommandLine(c.line), c.args) << c.line;
}

TEST_F(FileServers, AdcServerFileIsReadEnteredAndDeleted)
{
    BuildBuffers(2);
    // The server program is mv: it hands over a finished file in one step, as a server must.
    // The source's name holds what a shell would expand or split.
    const std::string source = dir.file("made by $HOME; server.raw");
    const std::string target = dir.file("adc.raw");
    std::vector<float> values;
    for (int i = 0; i < 3000; ++i) values.push_back(static_cast<float>((i % 200) - 100) / 32767.0f);
    {
        CAudioFileWriter writer;
        ASSERT_EQ(writer.Open(source.c_str(), AUDIO_SAMPLE_FORMAT_S16), 1);
        ASSERT_EQ(writer.Write(values.data(), static_cast<int32_t>(values.size())), 1);
        writer.Close();
    }
    SetText(UConfig.CmdToStartADCfile, sizeof UConfig.CmdToStartADCfile, "mv " + Quoted(source) + " " + Quoted(target));
    SetText(UConfig.ConsADCfile, sizeof UConfig.ConsADCfile, target);
    UConfig.ConsADCactive = 1;

    ASSERT_TRUE(TickUntil([] { return SOUND_AdcFilePointsEntered.load() == 1500; }));
    ASSERT_TRUE(TickUntil([&] { return !Exists(target); }));
    EXPECT_EQ(SOUND_AdcFileValuesRead.load(), 3000);
    std::vector<float> got(values.size());
    ASSERT_EQ(SOUND_UpsamplingBuffer.ReadSamples(1500, true, got.data(), nullptr), 1500);
    for (size_t i = 0; i < values.size(); ++i) ASSERT_NEAR(got[i], values[i], 1e-6) << i;

    // Started once per run: a new source file is not moved by a second start.
    test_support::WriteFile(source, std::string(64, '\0'));
    SOUND_Housekeeping();
    SOUND_Housekeeping();
    EXPECT_TRUE(Exists(source));
    EXPECT_EQ(SOUND_FileServerErrorCode.load(), AUDIO_ERROR_FILE_NOT_FOUND);
    // The next file the server leaves is taken up and the error goes.
    ASSERT_EQ(std::rename(source.c_str(), target.c_str()), 0);
    ASSERT_TRUE(TickUntil([] { return SOUND_AdcFilePointsEntered.load() == 1516; }));
    EXPECT_EQ(SOUND_FileServerErrorCode.load(), 0);
}

TEST_F(FileServers, AdcServerWaitsWhileTheUpsamplingBufferIsFull)
{
    BuildBuffers(1);
    const std::string target = dir.file("adc.raw");
    test_support::WriteFile(target, std::string(2 * 100, '\x01'));
    SetText(UConfig.ConsADCfile, sizeof UConfig.ConsADCfile, target);
    UConfig.ConsADCactive = 1;
    const int free = SOUND_UpsamplingBuffer.GetFreeSpace();
    std::vector<float> filler(static_cast<size_t>(free), 0.0f);
    ASSERT_EQ(SOUND_UpsamplingBuffer.EnterSamples(filler.data(), free, nullptr), free);
    SOUND_Housekeeping();
    SOUND_Housekeeping();
    EXPECT_EQ(SOUND_AdcFileValuesRead.load(), 0);
    EXPECT_TRUE(Exists(target));
    std::vector<float> sink(static_cast<size_t>(free));
    SOUND_UpsamplingBuffer.ReadSamples(free, false, sink.data(), nullptr);
    SOUND_Housekeeping();
    EXPECT_EQ(SOUND_AdcFileValuesRead.load(), 100);
    EXPECT_FALSE(Exists(target));
}

TEST_F(FileServers, DacFilesAreHandedOverAndCappedAt512Points)
{
    BuildBuffers(1);
    // Two-byte mono samples and a 1-KiB limit: 512 points a file.
    UConfig.MaxServerFileSizeKb = 1;
    const std::string target = dir.file("dac.raw");
    const std::string temporary = dir.file("dac.tmp");
    const std::string started = dir.file("dac server started");
    SetText(UConfig.ProdDACfile, sizeof UConfig.ProdDACfile, target);
    SetText(UConfig.CmdToStartDACfile, sizeof UConfig.CmdToStartDACfile, "touch " + Quoted(started));
    UConfig.ProdDACactive = 1;

    int next = 0;  // the value of the next point the chain delivers
    auto chain = [&next](int count) {
        std::vector<float> points(static_cast<size_t>(count));
        for (float& v : points) v = static_cast<float>(next++ % 30000) / 32767.0f;
        T_ChunkInfo ci = engine_test::Chunk(count);
        ci.ChannelsPerSample = 1;
        return SOUND_DacOutputBuffer.EnterSamples(points.data(), nullptr, DEC_TYPE_REAL, &ci);
    };
    // Read past the writer's lock, as a consumer that only looks would.
    auto firstValueOf = [](const std::string& path) {
        const std::string bytes = test_support::ReadFile(path);
        if (bytes.size() < 2) return -1;
        int16_t v = 0;
        std::memcpy(&v, bytes.data(), 2);
        return static_cast<int>(v);
    };

    // The first file: 512 of the 2000 points read (the rest do not fit and are dropped),
    // renamed at once since no earlier file waits.
    ASSERT_EQ(chain(2000), 1);
    SOUND_Housekeeping();
    ASSERT_EQ(FileSize(target), 1024);
    EXPECT_EQ(firstValueOf(target), 0);
    EXPECT_FALSE(Exists(temporary));
    EXPECT_EQ(SOUND_FileServerErrorCode.load(), 0);

    // The consumer has not taken it: the next file fills to the limit and stays temporary.
    ASSERT_EQ(chain(2000), 1);
    SOUND_Housekeeping();
    EXPECT_EQ(FileSize(temporary), 1024);
    EXPECT_EQ(firstValueOf(temporary), 2000);
    EXPECT_EQ(FileSize(target), 1024);
    EXPECT_EQ(firstValueOf(target), 0);
    EXPECT_EQ(SOUND_FileServerErrorCode.load(), 0);

    // Full and not consumed: the points stay in the buffer and the error says why.
    ASSERT_EQ(chain(100), 1);
    SOUND_Housekeeping();
    EXPECT_EQ(FileSize(temporary), 1024);
    EXPECT_EQ(SOUND_FileServerErrorCode.load(), 2137);

    // Taken: the waiting file goes out; the kept points start the next one.
    ASSERT_EQ(::unlink(target.c_str()), 0);
    SOUND_Housekeeping();
    EXPECT_EQ(firstValueOf(target), 2000);
    EXPECT_FALSE(Exists(temporary));
    SOUND_Housekeeping();
    EXPECT_EQ(FileSize(temporary), 200);
    EXPECT_EQ(firstValueOf(temporary), 4000);
    EXPECT_EQ(SOUND_FileServerErrorCode.load(), 0);

    EXPECT_TRUE(WaitUntil([&] { return Exists(started); }));
}

TEST_F(FileServers, StopCommandsRunAtShutDownForServersThatWereStarted)
{
    BuildBuffers(1);
    const std::string adcStopped = dir.file("adc stopped");
    const std::string dacStopped = dir.file("dac stopped");
    SetText(UConfig.ConsADCfile, sizeof UConfig.ConsADCfile, dir.file("adc.raw"));
    SetText(UConfig.CmdToStartADCfile, sizeof UConfig.CmdToStartADCfile, "true");
    SetText(UConfig.CmdToStopADCfile, sizeof UConfig.CmdToStopADCfile, "touch " + Quoted(adcStopped));
    SetText(UConfig.ProdDACfile, sizeof UConfig.ProdDACfile, dir.file("dac.raw"));
    SetText(UConfig.CmdToStopDACfile, sizeof UConfig.CmdToStopDACfile, "touch " + Quoted(dacStopped));
    UConfig.ConsADCactive = 1;
    UConfig.ProdDACactive = 1;  // without a start command: never started, never stopped
    SOUND_Housekeeping();
    SOUND_TerminateAll();
    EXPECT_TRUE(WaitUntil([&] { return Exists(adcStopped); }));
    EXPECT_FALSE(Exists(dacStopped));
    SOUND_Init();  // for the fixture's own shut-down
}

TEST_F(FileServers, AStartCommandThatCannotRunIsStoredAsTheError)
{
    BuildBuffers(1);
    SetText(UConfig.ConsADCfile, sizeof UConfig.ConsADCfile, dir.file("adc.raw"));
    SetText(UConfig.CmdToStartADCfile, sizeof UConfig.CmdToStartADCfile, dir.file("no such server") + " -x");
    UConfig.ConsADCactive = 1;
    SOUND_ServeAdcFileServer();
    // The start failed (no such program); then the open of the missing file says so.
    EXPECT_EQ(SOUND_FileServerErrorCode.load(), AUDIO_ERROR_FILE_NOT_FOUND);
    pid_t pid = -1;
    EXPECT_EQ(PLAT_StartProgram(dir.file("no such server"), &pid), ENOENT);
    EXPECT_EQ(PLAT_StartProgram("   ", &pid), ENOENT);
}

}  // namespace

}  // namespace file_servers_test
