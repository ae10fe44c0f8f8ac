// Files of every type the front end reads, made by sox from one recording, opened through the
// front end: each must come out as its type, at its rate, with its channels and the recording's
// first samples; broken files of those types are refused with the reader's own text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/audio_file_io.h"
#include "media/media_test_support.h"
#include "support/test_support.h"

namespace audio_file_back_ends_test {

namespace {

using media_test::HaveTool;
using media_test::RunTool;
using test_support::TempDir;

// Sox synthesises at this rate and RawInput declares it again for the headerless bytes. The two
// must agree, or the derived files would carry a wrong rate. Half a second gives 4,000 frames.
constexpr int kRate = 8000;
// At 8,000 frames a second this is 50 ms, or 15 periods of the left tone and 35 of the right. It
// must stay within the recording's length, because Value and ExpectRecording index without a
// bounds check.
constexpr int kFramesCompared = 400;

// The recording: two channels of 16-bit samples (300 Hz left, 700 Hz right), as sox made them.
struct Recording {
    std::string RawPath;
    std::vector<int16_t> Samples;  // interleaved

    // Scales to -1..1 as the expected float: 16384 gives 0.5 and -32768 gives exactly -1. Frame 3
    // of channel 1 is Samples[7]. The caller keeps frame below half the size of Samples and
    // channel at 0 or 1.
    float Value(int frame, int channel) const
    {
        return static_cast<float>(Samples[2 * static_cast<size_t>(frame) + channel] / 32768.0);
    }
};

bool Sox(const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"sox", "-D"};  // no dither: the bits are the recording's
    all.insert(all.end(), args.begin(), args.end());
    return RunTool(all).exitCode == 0;
}

// The raw recording as sox reads it back: the headerless input of every other file.
std::vector<std::string> RawInput(const Recording& r, int rate = kRate)
{
    // Sox applies format options to the file name that follows them, so the path comes last here.
    // Whatever a caller appends afterwards describes the output file.
    return {"-t", "s16", "-r", std::to_string(rate), "-c", "2", r.RawPath};
}

// A failed sox run is reported through empty Samples, not through a return code, so a caller has
// to check the size before it uses Value.
Recording MakeRecording(const TempDir& dir)
{
    Recording r;
    r.RawPath = dir.file("recording.raw");
    // The options after -n belong to the output, as -n is sox's empty input. The two sine
    // arguments go to the two channels in order, and the gain of -6 dB leaves about half of full
    // scale as headroom.
    const bool made = Sox({"-n", "-r", std::to_string(kRate), "-c", "2", "-b", "16", "-e",
                           "signed-integer", "-t", "s16", r.RawPath, "synth", "0.5", "sine",
                           "300", "sine", "700", "gain", "-6"});
    if (!made) return r;
    const std::string bytes = test_support::ReadFile(r.RawPath);
    // Two bytes make one sample, low byte first; an odd byte at the end is dropped. The casts to
    // uint8_t keep a byte such as 0x80 from being sign-extended over the high byte. Bytes 0x34
    // 0xFF become 0xFF34, which is -204 as int16_t.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        r.Samples.push_back(static_cast<int16_t>(static_cast<uint16_t>(
            static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8))));
    }
    return r;
}

// Our text format, with the recording's samples as sox wrote them.
void WriteTextFile(const Recording& r, const std::string& path)
{
    // SAMPLES counts frames, not values: 8,000 interleaved values are announced as 4,000 and then
    // written as 4,000 lines of two integers.
    std::string text = "BITSPERSAMPLE:16\nCHANNELS:2\nSAMPLERATE:" + std::to_string(kRate) +
                       "\nNORMALIZED:0\nSAMPLES:" + std::to_string(r.Samples.size() / 2) + "\n";
    for (size_t i = 0; i + 1 < r.Samples.size(); i += 2) {
        text += std::to_string(r.Samples[i]) + "\t" + std::to_string(r.Samples[i + 1]) + "\n";
    }
    test_support::WriteFile(path, text);
}

// One row of the table. Make, TypeHint and Describe prepare the open, and the fields from Type
// onwards are what the opened file must report or deliver.
struct TypeCase {
    const char* Name;
    // The ending matters twice: sox picks the output format by it where Make passes no -t, and
    // with a hint of 0 the front end has the name to go by.
    std::string File;
    // Makes the file from the recording; true on success.
    std::function<bool(const Recording&, const std::string&)> Make;
    int TypeHint;
    std::function<void(C_AnyAudioFileIO&)> Describe;  // what a headerless file needs told
    int Type;
    // Compared for equality. The I/Q row expects its own figure instead of kRate, because a bare
    // s8 file has no header that could carry the rate it was made at.
    double Rate;
    int Channels;
    double Tolerance;  // per sample; for the lossy Ogg, of the mean square difference's root
    bool Lossy;
};

void NothingToTell(C_AnyAudioFileIO& /*file*/) {}

std::vector<TypeCase> TypeCases()
{
    return {
        {"wave, 16 bits", "a.wav",
         [](const Recording& r, const std::string& path) {
             std::vector<std::string> args = RawInput(r);
             args.push_back(path);
             return Sox(args);
         },
         0, NothingToTell, AUDIO_FILE_TYPE_WAVE, kRate, 2, 1.0 / 32768, false},
        {"wave, 8 bits", "b.wav",
         [](const Recording& r, const std::string& path) {
             // Options placed after the input apply to the output, so this converts 16 bits to 8.
             // The row's tolerance of 1/128 is one step of an 8-bit sample.
             std::vector<std::string> args = RawInput(r);
             args.insert(args.end(), {"-b", "8", path});
             return Sox(args);
         },
         0, NothingToTell, AUDIO_FILE_TYPE_WAVE, kRate, 2, 1.0 / 128, false},
        {"raw, 16 bits", "c.raw",
         [](const Recording& r, const std::string& path) {
             std::vector<std::string> args = RawInput(r);
             args.insert(args.end(), {"-t", "s16", path});
             return Sox(args);
         },
         0,
         [](C_AnyAudioFileIO& file) {
             // The hint of this row is 0, so the type is set here along with width, channels and
             // rate. A width of 2 bytes with no flags means signed 16-bit samples.
             file.SetParameterByID(AUDIO_PARAM_FILE_TYPE, AUDIO_FILE_TYPE_RAW);
             file.SetDataType(2, 0);
             file.SetNrChannels(2);
             file.SetSampleRate(kRate);
         },
         AUDIO_FILE_TYPE_RAW, kRate, 2, 1.0 / 32768, false},
        {"8-bit I/Q pairs", "d.dat",
         [](const Recording& r, const std::string& path) {
             std::vector<std::string> args = RawInput(r);
             args.insert(args.end(), {"-t", "s8", path});
             return Sox(args);
         },
         AUDIO_FILE_TYPE_IQ8, NothingToTell, AUDIO_FILE_TYPE_IQ8, 8738133.0, 2, 1.0 / 128,
         false},
        {"Ogg Vorbis", "e.ogg",
         [](const Recording& r, const std::string& path) {
             std::vector<std::string> args = RawInput(r);
             // For Ogg output -C sets the Vorbis quality. The coder still changes sample values,
             // which is why this row is marked lossy.
             args.insert(args.end(), {"-C", "8", path});
             return Sox(args);
         },
         0, NothingToTell, AUDIO_FILE_TYPE_OGG, kRate, 2, 0.02, true},
        {"text", "f.txt",
         [](const Recording& r, const std::string& path) {
             WriteTextFile(r, path);
             return true;
         },
         0, NothingToTell, AUDIO_FILE_TYPE_TEXT, kRate, 2, 1.0 / 32767, false},
    };
}

// Both vectors must hold kFramesCompared values. A failing ASSERT leaves this helper alone, so the
// calling test still goes on to its count and close checks.
void ExpectRecording(const TypeCase& c, const Recording& r, const std::vector<float>& left,
                     const std::vector<float>& right)
{
    if (!c.Lossy) {
        for (int i = 0; i < kFramesCompared; ++i) {
            ASSERT_NEAR(left[i], r.Value(i, 0), c.Tolerance) << c.Name << " frame " << i;
            ASSERT_NEAR(right[i], r.Value(i, 1), c.Tolerance) << c.Name << " frame " << i;
        }
        return;
    }
    // Single samples of a lossy file may stray, so the error is averaged over 800 values. With a
    // limit of 0.02 the squares must sum to less than 0.32: one sample off by 0.5 adds 0.25 and
    // still passes.
    double squares = 0.0;
    for (int i = 0; i < kFramesCompared; ++i) {
        squares += std::pow(left[i] - r.Value(i, 0), 2) + std::pow(right[i] - r.Value(i, 1), 2);
    }
    EXPECT_LT(std::sqrt(squares / (2 * kFramesCompared)), c.Tolerance) << c.Name;
}

TEST(AudioFileBackEnds, EveryTypeOpensWithItsRateChannelsAndFirstSamples)
{
    if (!HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
    TempDir dir;
    const Recording recording = MakeRecording(dir);
    // Catches a failed MakeRecording, which returns no samples, and guarantees the 800 values that
    // the comparison indexes.
    ASSERT_GE(recording.Samples.size(), 2u * kFramesCompared);
    for (const TypeCase& c : TypeCases()) {
        const std::string path = dir.file(c.File);
        ASSERT_TRUE(c.Make(recording, path)) << c.Name;
        // A new object per row keeps the type and format that Describe set for the raw file from
        // reaching the next row.
        auto file = std::make_unique<C_AnyAudioFileIO>();
        c.Describe(*file);
        ASSERT_EQ(file->InOpen(path.c_str(), c.TypeHint, 0, nullptr, 0), 1)
            << c.Name << ": " << file->GetLastErrorText();
        EXPECT_EQ(file->GetFileType(), c.Type) << c.Name;
        EXPECT_EQ(file->GetSampleRate(), c.Rate) << c.Name;
        EXPECT_EQ(file->GetNrChannels(), c.Channels) << c.Name;
        EXPECT_EQ(file->IsInputOpen(), 1) << c.Name;
        std::vector<float> left(kFramesCompared);
        std::vector<float> right(kFramesCompared);
        int got = 0;
        // A read may return fewer frames than asked for, so the loop continues behind those it
        // has. It asks for the remainder alone, which makes the total exactly 400 for the count
        // check below. A result of 0 or less ends the test instead of looping forever.
        while (got < kFramesCompared) {
            const int n = file->ReadSamples(0, kFramesCompared - got, left.data() + got,
                                            right.data() + got, nullptr, nullptr, 0);
            ASSERT_GT(n, 0) << c.Name << ": " << file->GetLastErrorText();
            got += n;
        }
        ExpectRecording(c, recording, left, right);
        // Frames are counted, not values: two channels of 400 samples give 400.
        EXPECT_EQ(file->GetTotalSampleCount(), static_cast<uint64_t>(kFramesCompared)) << c.Name;
        EXPECT_EQ(file->CloseFile(), 1) << c.Name;
        EXPECT_EQ(file->IsInputOpen(), 0) << c.Name;
    }
}

// Broken files: the reader of the type says what is wrong, and nothing is open afterwards.
TEST(AudioFileBackEnds, BrokenFilesAreRefusedWithTheirReadersText)
{
    if (!HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
    TempDir dir;
    const Recording recording = MakeRecording(dir);
    ASSERT_FALSE(recording.Samples.empty());
    std::vector<std::string> args = RawInput(recording);
    args.push_back(dir.file("good.wav"));
    ASSERT_TRUE(Sox(args));
    args = RawInput(recording);
    args.push_back(dir.file("good.ogg"));
    ASSERT_TRUE(Sox(args));
    const std::string wave = test_support::ReadFile(dir.file("good.wav"));
    const std::string ogg = test_support::ReadFile(dir.file("good.ogg"));

    struct Case {
        const char* Name;
        std::string File;
        std::string Bytes;
        std::string Error;
        int ReadResult;  // of a read after the failed open
    };
    // Replacing four bytes by four keeps all later offsets. Thirty bytes of a wave are 12 of RIFF
    // header, 8 of chunk header and 10 of the format data. The first Ogg page of a Vorbis stream
    // takes 58 bytes, so a cut at 60 loses the later headers. "Oggs" differs from the real pattern
    // in the case of one letter.
    const Case cases[] = {
        {"wave without its RIFF id", "a.wav", "JUNK" + wave.substr(4), "no RIFF id", -1},
        {"wave cut inside its format chunk", "b.wav", wave.substr(0, 30), "bad header size", -1},
        {"Ogg cut after its first page", "c.ogg", ogg.substr(0, 60), "OV error: missing headers",
         0},
        {"Ogg with its capture pattern broken", "d.ogg", "Oggs" + ogg.substr(4),
         "OV error: missing headers", 0},
        {"samples without a name that tells their type", "noext", wave, "unknown file format", 0},
    };
    for (const Case& c : cases) {
        test_support::WriteFile(dir.file(c.File), c.Bytes);
        auto file = std::make_unique<C_AnyAudioFileIO>();
        EXPECT_EQ(file->InOpen(dir.file(c.File).c_str(), 0, 0, nullptr, 0), 0) << c.Name;
        EXPECT_EQ(file->GetLastErrorText(), c.Error) << c.Name;
        EXPECT_EQ(file->IsInputOpen(), 0) << c.Name;
        float samples[4];
        // A refused file must also answer a read without delivering samples. The four floats are
        // split into two per channel, matching the count of 2.
        EXPECT_EQ(file->ReadSamples(0, 2, samples, samples + 2, nullptr, nullptr, 0),
                  c.ReadResult)
            << c.Name;
    }
}

}  // namespace

}  // namespace audio_file_back_ends_test
