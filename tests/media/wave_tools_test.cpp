// Our wave files checked by independent tools, and their files read by us: soxi and ffprobe
// must see the format, rate, channels and length we wrote, sox must convert our files back
// to the samples we read from them, and files sox makes (8-, 16-, 24- and 32-bit integer and
// 32-bit float, mono, stereo and WAVE_FORMAT_EXTENSIBLE) must read as sox reads them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "media/audio_file_io.h"
#include "media/media_test_support.h"
#include "media/wave_file.h"
#include "support/small_tmpfs.h"
#include "support/test_support.h"

namespace wave_tools_test {

namespace {

using media_test::HaveTool;
using media_test::ReadAll;
using media_test::RunTool;
using media_test::TestSignal;
using test_support::TempDir;

// Copies the bytes as they are, so the file must hold 32-bit floats in this machine's byte order.
// Up to three bytes after the last whole float are dropped, and an empty file gives an empty
// vector.
std::vector<float> ReadFloatFile(const std::string& path) {
    const std::string bytes = test_support::ReadFile(path);
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

// "key=value" lines of ffprobe into a map.
std::map<std::string, std::string> ParseKeyValues(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        // The split is at the first '=', so a value may itself contain one. Lines without '=' are
        // skipped, and a repeated key keeps its last value.
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// Asks soxi for one property and strips the line end, so that callers can compare the answer
// exactly. A failing soxi is recorded without ending the test; the comparison in the caller then
// works on whatever was printed.
std::string Soxi(const std::string& flag, const std::string& path) {
    const media_test::ToolResult r = RunTool({"soxi", flag, path});
    EXPECT_EQ(r.exitCode, 0) << "soxi " << flag << " " << path;
    std::string out = r.output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// All frames of a file through our front end, channels interleaved.
std::vector<float> ReadInterleaved(const std::string& path, int channels) {
    auto in = std::make_unique<C_AnyAudioFileIO>();
    // EXPECT and not ASSERT, because the fatal assertions return without a value and do not
    // compile in a function that returns one.
    EXPECT_EQ(in->InOpen(path.c_str(), 0, 0, nullptr, 0), 1) << in->GetLastErrorText();
    EXPECT_EQ(in->GetNrChannels(), channels);
    std::vector<float> first;
    std::vector<float> second;
    const int options = channels > 1 ? AUDIO_READ_IQ : 0;  // channels 0 and 1 as pairs
    std::vector<float> a(2000);
    std::vector<float> b(2000);
    std::vector<float> all;
    for (;;) {
        // In pair mode the count covers both values of a pair, so 2000 means 1000 frames; in mono
        // it is the frame count itself.
        const int n = in->ReadSamples(options, 2000, a.data(), b.data(), nullptr, nullptr, 0);
        // An error ends the loop just as the end of the file does. It then shows as a short
        // result, which is why the callers compare sizes before they compare samples.
        if (n <= 0) break;
        const int frames = channels > 1 ? n / 2 : n;
        for (int i = 0; i < frames; ++i) {
            if (channels == 1) {
                all.push_back(a[i]);
                continue;
            }
            all.push_back(a[2 * i]);
            all.push_back(a[2 * i + 1]);
            // The second buffer holds channels 2 and 3 as pairs: for frame 5, channel 3 is b[11].
            // The index works for up to four channels; a fifth would run into the pair of the next
            // frame.
            for (int c = 2; c < channels; ++c) all.push_back(b[2 * i + (c - 2)]);
        }
    }
    return all;
}

class WaveTools : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"sox", "soxi", "ffprobe"}) {
            // A fatal failure in SetUp keeps the test body from running, so a missing tool fails
            // the test with this hint and is not passed over as a skip.
            ASSERT_TRUE(HaveTool(tool)) << tool << " is missing: run scripts/install-deps.sh";
        }
    }
};

TEST_F(WaveTools, OurFilesShowTheirFormatToSoxAndFfprobeAndConvertBackToOurSamples) {
    struct Case {
        int bits;
        int channels;
        int options;
        const char* soxEncoding;
        const char* ffprobeCodec;
    };
    // Each bit depth appears once in mono and once in stereo, with AUDIO_OUT_INF1 set in one of
    // the two, so the tools must find the same format with and without that option.
    const Case cases[] = {
        {8, 1, 0, "Unsigned Integer PCM", "pcm_u8"},
        {8, 2, AUDIO_OUT_INF1, "Unsigned Integer PCM", "pcm_u8"},
        {16, 1, AUDIO_OUT_INF1, "Signed Integer PCM", "pcm_s16le"},
        {16, 2, 0, "Signed Integer PCM", "pcm_s16le"},
        {24, 1, 0, "Signed Integer PCM", "pcm_s24le"},
        {24, 2, AUDIO_OUT_INF1, "Signed Integer PCM", "pcm_s24le"},
        {32, 1, AUDIO_OUT_INF1, "Floating Point PCM", "pcm_f32le"},
        {32, 2, 0, "Floating Point PCM", "pcm_f32le"},
    };
    // RIFF pads chunks to an even size, so 1001 data bytes are followed by one that is no sample;
    // the tools must still count 1001.
    const int frames = 1001;  // odd: 8-bit mono data has an odd size
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.bits << " bits, " << c.channels << " channels, options " << c.options);
        TempDir dir;
        const std::string path = dir.file("ours.wav");
        const std::vector<float> signal = TestSignal(frames, c.channels);
        media_test::WriteFile(path, 0, c.bits, c.channels, 22050, signal, c.options);

        EXPECT_EQ(Soxi("-r", path), "22050");
        EXPECT_EQ(Soxi("-c", path), std::to_string(c.channels));
        EXPECT_EQ(Soxi("-b", path), std::to_string(c.bits));
        // The count is per channel, so stereo files give the same 1001 as mono ones.
        EXPECT_EQ(Soxi("-s", path), std::to_string(frames));
        EXPECT_EQ(Soxi("-e", path), c.soxEncoding);

        // With errors as its sole messages and the section wrappers switched off, ffprobe prints
        // plain key=value lines for the first audio stream, as ParseKeyValues needs them.
        const media_test::ToolResult probe =
            RunTool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                     "stream=codec_name,sample_rate,channels,duration_ts", "-of",
                     "default=noprint_wrappers=1", path});
        ASSERT_EQ(probe.exitCode, 0);
        // Not const, because operator[] inserts an empty string for a key that ffprobe did not
        // print; that then fails the comparison below.
        auto info = ParseKeyValues(probe.output);
        EXPECT_EQ(info["codec_name"], c.ffprobeCodec);
        EXPECT_EQ(info["sample_rate"], "22050");
        EXPECT_EQ(info["channels"], std::to_string(c.channels));
        // The stream's time base is one sample period, so the duration in these units is the
        // number of frames.
        EXPECT_EQ(info["duration_ts"], std::to_string(frames));

        const std::string raw = dir.file("back.f32");
        ASSERT_EQ(RunTool({"sox", path, "-t", "f32", raw}).exitCode, 0);
        const std::vector<float> bySox = ReadFloatFile(raw);
        const std::vector<float> byUs = ReadInterleaved(path, c.channels);
        // Both sizes must match before the loop, which indexes three vectors with one counter.
        ASSERT_EQ(bySox.size(), signal.size());
        ASSERT_EQ(byUs.size(), signal.size());
        // The writer scales by 2^(n-1) - 1 and truncates: within two steps of the signal.
        const double step = c.bits == 32 ? 0.0 : 2.0 / (1 << (c.bits - 1));
        // sox passes every sample through a 32-bit integer: floats come back within 2^-25.
        const double soxTolerance = c.bits == 32 ? 64.0 / 2147483648.0 : 0.0;
        // For 16 bits the step is 2 / 32768, about 0.00006, and the two readers must agree
        // exactly. For 32 bits the step is 0, so our floats must equal the signal, while sox may
        // differ by 64 / 2^31, about 0.00000003.
        for (size_t i = 0; i < signal.size(); ++i) {
            ASSERT_NEAR(byUs[i], bySox[i], soxTolerance) << "sample " << i;
            ASSERT_NEAR(byUs[i], signal[i], step) << "sample " << i;
        }
    }
}

TEST_F(WaveTools, FilesMadeBySoxReadAsSoxReadsThem) {
    struct Case {
        const char* name;
        std::vector<std::string> format;  // sox output options
        int channels;
        int rate;
        // sox turns 32-bit integers into floats of 25 significant bits; we keep 24 bits of
        // mantissa at every level, so small values may differ by up to 64 / 2^31.
        double tolerance;
    };
    const Case cases[] = {
        {"u8 mono", {"-b", "8", "-e", "unsigned-integer"}, 1, 8000, 0.0},
        {"s16 stereo", {"-b", "16", "-e", "signed-integer"}, 2, 44100, 0.0},
        {"s16 mono plain PCM", {"-t", "wavpcm", "-b", "16", "-e", "signed-integer"}, 1, 11025, 0.0},
        {"s24 stereo extensible", {"-b", "24", "-e", "signed-integer"}, 2, 48000, 0.0},
        {"s32 mono extensible",
         {"-b", "32", "-e", "signed-integer"},
         1,
         96000,
         64.0 / 2147483648.0},
        {"f32 stereo", {"-b", "32", "-e", "floating-point"}, 2, 32000, 0.0},
        {"s16 four channels extensible", {"-b", "16", "-e", "signed-integer"}, 4, 16000, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("sox.wav");
        // The null input -n supplies no audio; the synth effect further on makes it. sox applies
        // format options to the file name that follows them, so they have to come before the
        // output path.
        std::vector<std::string> make = {
            "sox", "-n", "-r", std::to_string(c.rate), "-c", std::to_string(c.channels)};
        make.insert(make.end(), c.format.begin(), c.format.end());
        // The tones go to the channels in turn, so in the four-channel file swapped channels would
        // not match what sox reads. The volume of 0.8 stays clear of clipping.
        make.insert(make.end(), {path, "synth", "0.2", "sine", "300", "sine", "700", "sine", "1100",
                                 "sine", "1900", "vol", "0.8"});
        ASSERT_EQ(RunTool(make).exitCode, 0);
        const std::string raw = dir.file("ref.f32");
        ASSERT_EQ(RunTool({"sox", path, "-t", "f32", raw}).exitCode, 0);
        const std::vector<float> bySox = ReadFloatFile(raw);
        // 0.2 s is a fifth of the rate, and the rates above all divide by 5: 44100 Hz stereo gives
        // 8820 * 2 = 17640 floats.
        ASSERT_EQ(bySox.size(), static_cast<size_t>(c.rate / 5 * c.channels));

        const std::vector<float> byUs = ReadInterleaved(path, c.channels);
        ASSERT_EQ(byUs.size(), bySox.size());
        for (size_t i = 0; i < byUs.size(); ++i)
            ASSERT_NEAR(byUs[i], bySox[i], c.tolerance) << "sample " << i;

        // ReadInterleaved keeps its reader to itself, so the file is opened again to check the
        // rate and length reported on opening. The length counts frames, not samples times
        // channels.
        auto in = std::make_unique<C_AnyAudioFileIO>();
        ASSERT_EQ(in->InOpen(path.c_str(), 0, 0, nullptr, 0), 1);
        EXPECT_EQ(in->GetSampleRate(), c.rate);
        EXPECT_EQ(in->GetParameterByID(AUDIO_PARAM_TOTAL_SAMPLES), c.rate / 5);
    }
}

// Recordings as standard tools meet them when the recording did not end normally: a program
// killed while recording, a disk that filled up, an input that gave no sample.
constexpr double kRecordRate = 8000.0;

// Writes chunks of 0.1 s of a 16-bit mono recording until `seconds` are written or a write
// fails; returns the seconds written.
double Record(C_WaveIO& wave, double seconds) {
    const int frames = static_cast<int>(kRecordRate / 10);
    const std::vector<float> chunk = TestSignal(frames, 1, 0.5);
    T_ChunkInfo ci = media_test::MakeChunkInfo(kRecordRate, frames, 1);
    double written = 0.0;
    // Adding 0.1 again and again is inexact and may end just below the target; without the small
    // margin, one chunk too many could be written.
    while (written < seconds - 1e-9) {
        // A chunk that was written in part ends the recording and is not counted in the returned
        // seconds.
        if (wave.WriteSamples(chunk.data(), &ci) != frames) break;
        written += 0.1;
    }
    return written;
}

// The chunk info carries the sample rate but no samples, so the rate is known before the first
// write.
bool OpenRecording(C_WaveIO& wave, const std::string& path) {
    T_ChunkInfo ci = media_test::MakeChunkInfo(kRecordRate, 0, 1);
    return wave.OutOpen(path.c_str(), AUDIO_FILE_TYPE_WAVE, 0, 0, 16, 1, &ci) == 1;
}

TEST_F(WaveTools, ARecordingKilledAfterSixSecondsReadsWithAllButItsLastSeconds) {
    TempDir dir;
    const std::string path = dir.file("killed.wav");
    const int rc = test_support::RunInChild([&] {
        C_WaveIO wave;
        if (!OpenRecording(wave, path)) return 1;
        Record(wave, 6.0);
        return 0;  // ends at once: no close, as after kill -9
    });
    // A 1 here means that the child could not open its output file.
    ASSERT_EQ(rc, 0);
    const double seconds = std::atof(Soxi("-D", path).c_str());
    // The header must already account for at least half of the six seconds, although the recording
    // was not ended by a call to CloseFile.
    EXPECT_GE(seconds, 3.0);
    EXPECT_LE(seconds, 6.0);
    const std::string raw = dir.file("killed.f32");
    ASSERT_EQ(RunTool({"sox", path, "-t", "f32", raw}).exitCode, 0);
    // The samples sox delivers must match the length the header states: 4 s would be 32000 floats.
    EXPECT_EQ(static_cast<double>(test_support::ReadFile(raw).size() / 4), seconds * kRecordRate);
}

TEST_F(WaveTools, ARecordingOnAFullDiskStopsWithTheReasonAndItsHeaderCountsWhatIsThere) {
    // 400 KiB hold about 25 s at 16000 bytes per second, so the 60 s asked for below cannot fit.
    // Being declared before the writer, the disk is destroyed after it.
    const test_support::SmallTmpfs disk("400k");
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    const std::string path = disk.file("full.wav");
    C_WaveIO wave;
    ASSERT_TRUE(OpenRecording(wave, path));
    const double written = Record(wave, 60.0);
    EXPECT_LT(written, 60.0);
    // Nobody called CloseFile, so the failed write itself must have closed the output.
    EXPECT_FALSE(wave.IsOutputOpen());
    EXPECT_EQ(wave.GetLastErrorText(), "write failed: No space left on device");
    const long samples = std::atol(Soxi("-s", path).c_str());
    EXPECT_GT(samples, 0);
    // The converted copy needs another folder, since the small disk has no room left.
    TempDir dir;
    const std::string raw = dir.file("full.f32");
    ASSERT_EQ(RunTool({"sox", path, "-t", "f32", raw}).exitCode, 0);
    EXPECT_EQ(static_cast<long>(test_support::ReadFile(raw).size() / 4), samples);
    // A 44-byte header and two bytes per sample make up the whole file, so no bytes may follow the
    // last counted sample: 200000 samples would be 400044 bytes.
    EXPECT_EQ(static_cast<long>(test_support::ReadFile(path).size()), 44 + 2 * samples);
}

TEST_F(WaveTools, ARecordingWithoutSamplesIsAnEmptyWaveFile) {
    TempDir dir;
    const std::string path = dir.file("empty.wav");
    {
        // The inner block destroys the writer before the file is examined.
        C_WaveIO wave;
        ASSERT_TRUE(OpenRecording(wave, path));
        EXPECT_EQ(wave.CloseFile(), 1);
    }
    // 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header, with no data after
    // them.
    EXPECT_EQ(test_support::ReadFile(path).size(), 44u);
    EXPECT_EQ(Soxi("-s", path), "0");
    EXPECT_EQ(Soxi("-r", path), "8000");
}

}  // namespace

}  // namespace wave_tools_test
