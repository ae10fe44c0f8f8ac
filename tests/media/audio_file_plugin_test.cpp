// Files that only an input plug-in decodes, read through the audio-file front end with the
// tests' own plug-in (it plays a raw 48-kHz stereo 16-bit file made by sox): the floats match
// sox's own decode of the same file, names only a plug-in lists open through it, channel selection and I/Q pairs work as for wave files,
// the whole file arrives and then the end, and the refusals without a plug-in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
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
#include "dsp/chunk_info.h"
#include "media/audio_file_io.h"

namespace audio_file_plugin_test {

namespace {

namespace fs = std::filesystem;

const fs::path kBuilt = fs::path(TELVORO_BINARY_DIR) / "tests" / "winamp_plugins";
constexpr int kFrames = 24000;  // half a second at 48 kHz

class PluginFileRead : public testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::path(testing::TempDir()) / ("plugin_read_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path raw = folder / "tone.raw";
        const std::string make = "sox -q -n -r 48000 -c 2 -b 16 -e signed-integer -t raw '" +
                                 raw.string() + "' synth 0.5 sine 1000 sine 1500 vol 0.9";
        ASSERT_EQ(std::system(make.c_str()), 0);
        // sox's decode of the same bytes, as 32-bit floats.
        const fs::path decoded = folder / "tone.f32";
        const std::string decode = "sox -q -r 48000 -c 2 -b 16 -e signed-integer -t raw '" +
                                   raw.string() + "' -t f32 '" + decoded.string() + "'";
        ASSERT_EQ(std::system(decode.c_str()), 0);
        std::ifstream in(decoded, std::ios::binary);
        const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
        ASSERT_EQ(bytes.size(), kFrames * 2u * sizeof(float));
        soxFloats.resize(kFrames * 2u);
        std::memcpy(soxFloats.data(), bytes.data(), bytes.size());
        for (const char* name : {"x.ton", "song.mp3"}) fs::copy_file(raw, folder / name);
    }
    void TearDown() override
    {
        file.CloseFile();
        test_support::ResetWinampHost();
        fs::remove_all(folder);
    }
    void Install()
    {
        fs::copy_file(kBuilt / "in_tone.so", folder / "in_tone.so");
        WPH_SetEnabledPlugins("in_tone.so");
        ASSERT_EQ(WPH_ScanPluginsIn(folder.string()), 0);
    }
    std::string Path(const char* name) const { return (folder / name).string(); }

    // Reads blocks of `block` values until the front end reports the end.
    std::vector<float> ReadAll(int options, int block, std::vector<float>* second)
    {
        std::vector<float> got;
        std::vector<float> a(static_cast<size_t>(block));
        std::vector<float> b(static_cast<size_t>(block));
        T_ChunkInfo ci;
        for (int guard = 0; guard < 1000; ++guard) {
            ChunkInfo_Init(&ci);
            const int n = file.ReadSamples(options, block, a.data(), b.data(), &ci, nullptr, 0);
            if (n <= 0) break;
            got.insert(got.end(), a.begin(), a.begin() + n);
            if (second != nullptr) second->insert(second->end(), b.begin(), b.begin() + n);
        }
        return got;
    }

    fs::path folder;
    std::vector<float> soxFloats;  // interleaved left, right
    C_AnyAudioFileIO file;
};

TEST_F(PluginFileRead, ChannelsMatchSoxsDecodeAndTheWholeFileArrives)
{
    Install();
    if (HasFatalFailure()) return;
    // No reader of ours knows ".ton"; the enabled plug-in lists it.
    ASSERT_EQ(file.InOpen(Path("x.ton").c_str(), 0, 0, nullptr, 0), 1) << file.GetLastErrorText();
    EXPECT_EQ(file.GetFileType(), AUDIO_FILE_TYPE_PLUGIN);
    EXPECT_EQ(file.GetSampleRate(), 48000.0);
    EXPECT_EQ(file.GetNrChannels(), 2);
    EXPECT_EQ(file.GetBitsPerSample(), 16);
    EXPECT_EQ(file.AllParamsIncluded(), 1);
    EXPECT_EQ(file.IsInputOpen(), 1);
    // 1,000 values per read do not divide the file: the last read is short, then the end.
    std::vector<float> right;
    const std::vector<float> left = ReadAll(0, 1000, &right);
    ASSERT_EQ(left.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(right.size(), static_cast<size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_NEAR(left[i], soxFloats[2 * i], 1e-4) << i;
        ASSERT_NEAR(right[i], soxFloats[2 * i + 1], 1e-4) << i;
    }
    EXPECT_EQ(file.GetTotalSampleCount(), static_cast<uint64_t>(kFrames));
    EXPECT_NEAR(file.GetCurrentPositionInSeconds(), 0.5, 1e-9);
    EXPECT_EQ(file.CloseFile(), 1);
    EXPECT_EQ(file.IsInputOpen(), 0);
}

TEST_F(PluginFileRead, ChannelSelectionAndPairsAsForWaveFiles)
{
    Install();
    if (HasFatalFailure()) return;
    struct Case {
        int options;
        int firstOffset;  // into sox's frame of the first value delivered
        bool pairs;
    };
    const Case cases[] = {
        {1, 1, false},                     // the second channel first
        {AUDIO_READ_IQ, 0, true},          // I/Q pairs: left, right interleaved
        {AUDIO_READ_IQ | 1, 0, true},      // a pair must start where the file has two channels
    };
    for (const Case& c : cases) {
        ASSERT_EQ(file.InOpen(Path("song.mp3").c_str(), 0, 0, nullptr, 0), 1);
        EXPECT_EQ(file.GetFileType(), AUDIO_FILE_TYPE_MP3);
        const std::vector<float> got = ReadAll(c.options, 512, nullptr);
        const size_t values = c.pairs ? 2u * kFrames : kFrames;
        ASSERT_EQ(got.size(), values) << c.options;
        for (size_t i = 0; i < values; ++i) {
            const size_t sox = c.pairs ? i : 2 * i + static_cast<size_t>(c.firstOffset);
            ASSERT_NEAR(got[i], soxFloats[sox], 1e-4) << c.options << " at " << i;
        }
        // In I/Q mode two values make one frame.
        EXPECT_EQ(file.GetTotalSampleCount(), static_cast<uint64_t>(kFrames)) << c.options;
    }
}

TEST_F(PluginFileRead, WithoutAPluginTheOpenFailsAndNothingCanBeWritten)
{
    ASSERT_EQ(file.InOpen(Path("song.mp3").c_str(), 0, 0, nullptr, 0), 0);
    EXPECT_EQ(file.GetLastErrorText(), "Winamp-plugin host failed to open MP3");
    EXPECT_EQ(file.IsInputOpen(), 0);
    float value = 0.0f;
    EXPECT_EQ(file.ReadSamples(0, 1, &value, nullptr, nullptr, nullptr, 0), 0);

    // Before the scan a name no reader of ours knows is not handed to the plug-in host.
    EXPECT_EQ(file.InOpen(Path("x.ton").c_str(), 0, 0, nullptr, 0), 0);
    EXPECT_EQ(file.GetLastErrorText(), "unknown file format");

    Install();
    if (HasFatalFailure()) return;
    // Nor, after it, one that no enabled plug-in lists or claims.
    fs::copy_file(folder / "x.ton", folder / "song.xyz");
    EXPECT_EQ(file.InOpen(Path("song.xyz").c_str(), 0, 0, nullptr, 0), 0);
    EXPECT_EQ(file.GetFileType(), AUDIO_FILE_TYPE_UNKNOWN);
    T_ChunkInfo ci;
    ChunkInfo_Init(&ci);
    ci.PrecSamplingRate = 48000.0;
    EXPECT_EQ(file.OutOpen(Path("out.mp3").c_str(), 0, 0, 0, 16, 2, &ci, 0.0, ' '), 0);
    EXPECT_EQ(file.IsOutputOpen(), 0);
    EXPECT_FALSE(fs::exists(folder / "out.mp3"));
}

}  // namespace

}  // namespace audio_file_plugin_test
