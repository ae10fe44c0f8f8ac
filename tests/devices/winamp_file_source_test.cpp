// Files played through the tests' own Winamp-style input plug-in: the PCM bytes a sox-made raw
// file holds come out of the reader unchanged, a name no plug-in lists goes to the MP3 plug-in,
// a plug-in that never announces its format leaves the previous one, and the total frames of
// very long files.
#include "media/winamp_file_source.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/winamp_plugins.h"
#include "devices/winamp_host.h"
#include "support/winamp_host_reset.h"

namespace winamp_file_source_test {

namespace {

namespace fs = std::filesystem;

const fs::path kBuilt = fs::path(TELVORO_BINARY_DIR) / "tests" / "winamp_plugins";

class WinampFileSource : public testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::path(testing::TempDir()) / ("wph_src_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        WPH_Output.SampleRate.store(44100.0);
        WPH_Output.Channels.store(1);
        WPH_Output.BitsPerSample.store(16);
        // Half a second of a 1-kHz tone, 48000 S/s, 2 channels, 16 bits, as sox makes it.
        raw = folder / "tone.raw";
        const std::string command = "sox -q -n -r 48000 -c 2 -b 16 -e signed-integer -t raw '" +
                                    raw.string() + "' synth 0.5 sine 1000 sine 1500";
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(raw, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_EQ(bytes.size(), 48000u * 2u);
    }
    void TearDown() override
    {
        test_support::ResetWinampHost();
        fs::remove_all(folder);
    }
    void Install(const char* variant)
    {
        fs::copy_file(kBuilt / (std::string(variant) + ".so"), folder / "in_tone.so");
        WPH_SetEnabledPlugins("in_tone.so");
        ASSERT_EQ(WPH_ScanPluginsIn(folder.string()), 0);
    }
    // A copy of the raw file under another name.
    std::string Named(const char* name)
    {
        fs::copy_file(raw, folder / name);
        return (folder / name).string();
    }
    fs::path folder;
    fs::path raw;
    std::vector<char> bytes;
};

TEST_F(WinampFileSource, DeliversThePluginsBytesAsFrames)
{
    Install("in_tone");
    if (HasFatalFailure()) return;
    C_WPH_IO_Plugin reader;
    ASSERT_TRUE(reader.InOpen(Named("tone.ton").c_str())) << reader.GetLastErrorText();
    EXPECT_EQ(reader.GetSampleRate(), 48000.0);
    EXPECT_EQ(reader.GetNrChannels(), 2);
    EXPECT_EQ(reader.GetBitsPerSample(), 16);
    EXPECT_EQ(reader.GetParameterByID(1), 5);
    EXPECT_EQ(reader.GetParameterByID(5), 48000);  // the plug-in reports 1,000 ms
    std::vector<uint8_t> got;
    std::vector<uint8_t> block(4096);
    for (int tries = 0; tries < 2000 && got.size() < bytes.size(); ++tries) {
        const int frames = reader.ReadRawBytes(block.data(), 4096);
        if (frames < 0) {
            usleep(1000);
            continue;
        }
        ASSERT_EQ(frames, 1024);
        got.insert(got.end(), block.begin(), block.end());
    }
    // The last part short of a whole block stays in the ring: a request for more answers -1.
    const size_t whole = bytes.size() / 4096 * 4096;
    ASSERT_EQ(got.size(), whole);
    EXPECT_EQ(std::memcmp(got.data(), bytes.data(), whole), 0);
    usleep(50000);
    const int rest = WPH_RingUsed();
    EXPECT_EQ(rest, static_cast<int>(bytes.size() - whole));
    EXPECT_EQ(reader.ReadRawBytes(block.data(), 4096), -1);
    EXPECT_EQ(WPH_RingUsed(), rest);
    EXPECT_EQ(reader.GetParameterByID(4), static_cast<int64_t>(whole / 4));
    EXPECT_TRUE(reader.CloseFile());
    EXPECT_EQ(reader.ReadRawBytes(block.data(), 4), -1);
}

// Reads `wanted` bytes in blocks of `block`, waiting for the plug-in between them; stops early
// when the ring stays unchanged for about five seconds.
std::vector<uint8_t> ReadBytes(C_WPH_IO_Plugin& reader, size_t wanted, int block)
{
    std::vector<uint8_t> got;
    std::vector<uint8_t> buffer(static_cast<size_t>(block));
    int idle = 0;
    while (got.size() < wanted && idle < 50) {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), wanted - got.size()));
        if (reader.ReadRawBytes(buffer.data(), n) < 0) {
            const int used = WPH_RingUsed();
            idle = WPH_WaitForRingBytes(used + 1, 100) == used ? idle + 1 : 0;
            continue;
        }
        idle = 0;
        got.insert(got.end(), buffer.begin(), buffer.begin() + n);
    }
    return got;
}

// Six times the ring and a bit, every frame different, read in blocks that do not divide the
// ring: the bytes arrive exactly as the file holds them, whether the plug-in retries refused
// writes or asks CanWrite and sleeps when it is short, and closing while the plug-in waits for
// room stops it.
TEST_F(WinampFileSource, AFileManyTimesTheRingArrivesByteForByte)
{
    std::vector<char> counted(6 * static_cast<size_t>(WPH_RING_SIZE) + 1864);
    for (size_t i = 0; i < counted.size(); i += 4) {
        const uint32_t v = static_cast<uint32_t>(i / 4) * 2654435761u;
        std::memcpy(counted.data() + i, &v, 4);
    }
    const fs::path name = folder / "counted.ton";
    {
        std::ofstream out(name, std::ios::binary);
        out.write(counted.data(), static_cast<std::streamsize>(counted.size()));
    }
    for (const char* variant : {"in_tone", "in_tone_canwrite"}) {
        SCOPED_TRACE(variant);
        test_support::ResetWinampHost();
        fs::remove(folder / "in_tone.so");
        Install(variant);
        if (HasFatalFailure()) return;
        C_WPH_IO_Plugin reader;
        ASSERT_TRUE(reader.InOpen(name.string().c_str())) << reader.GetLastErrorText();
        const std::vector<uint8_t> got = ReadBytes(reader, counted.size(), 12000);
        ASSERT_EQ(got.size(), counted.size());
        EXPECT_EQ(std::memcmp(got.data(), counted.data(), counted.size()), 0);
        EXPECT_EQ(reader.GetParameterByID(4), static_cast<int64_t>(counted.size() / 4));
        EXPECT_TRUE(reader.CloseFile());

        // Again, leaving the plug-in waiting with a full ring.
        ASSERT_TRUE(reader.InOpen(name.string().c_str()));
        ASSERT_EQ(ReadBytes(reader, 12000, 12000).size(), 12000u);
        EXPECT_TRUE(reader.CloseFile());

        // A new play starts at the file's first byte, not with what the stopped one left.
        ASSERT_TRUE(reader.InOpen(name.string().c_str()));
        const std::vector<uint8_t> head = ReadBytes(reader, 12000, 12000);
        ASSERT_EQ(head.size(), 12000u);
        EXPECT_EQ(std::memcmp(head.data(), counted.data(), head.size()), 0);
        EXPECT_TRUE(reader.CloseFile());
    }
}

TEST_F(WinampFileSource, ANameNoPluginListsPlaysThroughTheMp3Plugin)
{
    Install("in_tone");
    if (HasFatalFailure()) return;
    C_WPH_IO_Plugin reader;
    ASSERT_TRUE(reader.InOpen(Named("song.xyz").c_str()));
    std::vector<uint8_t> block(4096);
    int frames = -1;
    for (int tries = 0; tries < 2000 && frames < 0; ++tries) {
        frames = reader.ReadRawBytes(block.data(), 4096);
        if (frames < 0) usleep(1000);
    }
    EXPECT_EQ(frames, 1024);
    EXPECT_EQ(std::memcmp(block.data(), bytes.data(), 4096), 0);
}

TEST_F(WinampFileSource, APluginThatNeverOpensTheOutputLeavesThePreviousFormat)
{
    Install("in_tone_noopen");
    if (HasFatalFailure()) return;
    C_WPH_IO_Plugin reader;
    ASSERT_TRUE(reader.InOpen(Named("tone.ton").c_str()));
    EXPECT_EQ(reader.GetSampleRate(), 44100.0);
    EXPECT_EQ(reader.GetNrChannels(), 1);
    EXPECT_EQ(reader.GetBitsPerSample(), 16);
}

TEST(WinampTotalFrames, FilesTooLongForAnIntCountAsUnknown)
{
    struct Case {
        int lengthMs;
        double rate;
        int frames;
    };
    const Case cases[] = {
        {1000, 48000.0, 48000},
        {48600000, 44100.0, 2143260000},  // 13.5 hours
        {50400000, 44100.0, 0},           // 14 hours
        {INT_MAX, 192000.0, 0},
        {0, 44100.0, 0},
        {-5, 44100.0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(WPH_TotalFrames(c.lengthMs, c.rate), c.frames) << c.lengthMs;
}

}  // namespace

}  // namespace winamp_file_source_test
