// Audio text files: the exact text written, reading back at the level written, files without
// or with foreign header lines, mono and stereo, and the refusals.
#include "media/audio_text_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media/audio_file_types.h"
#include "media/media_test_support.h"
#include "support/test_support.h"

namespace audio_text_file_test {

namespace {

using media_test::MakeChunkInfo;
using test_support::ReadFile;
using test_support::TempDir;

TEST(AudioTextFile, WritesHeaderLinesAndSixteenBitIntegers) {
    TempDir dir;
    const std::string path = dir.file("a.txt");
    auto text = std::make_unique<C_AudioTextIO>();
    ASSERT_EQ(text->OutOpen(path.c_str(), 1, 24, 2, 44100.6), 1);
    // Values are multiplied by 32767 and cut toward zero: 0.5 gives 16383.5 and is written as
    // 16383, and 0.00002 gives 0.66 and is written as 0, where rounding would give 1.
    const float samples[] = {0.5f, -0.5f, 1.0f, -1.0f, 0.00002f, -0.00002f};
    T_ChunkInfo ci = MakeChunkInfo(44100.6, 3, 2);
    EXPECT_EQ(text->WriteSamples(samples, &ci), 3);
    EXPECT_EQ(text->CloseFile(), 1);
    EXPECT_EQ(ReadFile(path),
              "BITSPERSAMPLE:\t16\r\nCHANNELS:\t2\r\nSAMPLERATE:\t44101\r\nNORMALIZED:\tFALSE\r\n"
              "16383\t-16383\r\n32767\t-32767\r\n0\t0\r\n");
}

// Writes and reads with the same object, which has to be closed in between so that the text is
// complete on disk.
TEST(AudioTextFile, ReadsBackAtTheLevelWritten) {
    TempDir dir;
    const std::string path = dir.file("b.txt");
    auto text = std::make_unique<C_AudioTextIO>();
    ASSERT_EQ(text->OutOpen(path.c_str(), 1, 16, 2, 8000), 1);
    const float samples[] = {0.5f, -0.25f, 1.0f, -1.0f, 0.1f, 0.9f};
    T_ChunkInfo ci = MakeChunkInfo(8000, 3, 2);
    ASSERT_EQ(text->WriteSamples(samples, &ci), 3);
    text->CloseFile();

    ASSERT_EQ(text->InOpen(path.c_str()), 1);
    EXPECT_EQ(text->GetSampleRate(), 8000);
    EXPECT_EQ(text->GetNrChannels(), 2);
    std::vector<float> left(5);
    std::vector<float> right(5);
    ASSERT_EQ(text->ReadSamples(0, 5, left.data(), right.data()), 3);
    for (int i = 0; i < 3; ++i) {
        // Cutting off the fraction loses less than one step: 0.1 becomes 3276.7, is written as
        // 3276 and comes back 0.7 / 32767 too low.
        EXPECT_NEAR(left[i], samples[2 * i], 1.0 / 32767) << i;
        EXPECT_NEAR(right[i], samples[2 * i + 1], 1.0 / 32767) << i;
    }
    // The index counts frames, not single values: three, although six numbers were read. The next
    // read then answers 0 for the end of the file.
    EXPECT_EQ(text->GetParameterByID(AUDIO_PARAM_CURRENT_INDEX), 3);
    EXPECT_EQ(text->ReadSamples(0, 5, left.data(), right.data()), 0);
}

TEST(AudioTextFile, FilesWithoutHeaderKeepThePreviousLayout) {
    TempDir dir;
    test_support::WriteFile(
        dir.file("h.txt"),
        "CHANNELS: 2\nBITSPERSAMPLE:\t8\nSAMPLES:\t0x10\nSAMPLERATE: 1000\nFOO: 7\n"
        "127 -64\r\n\r\n; note\n-127\t 32\n");
    test_support::WriteFile(dir.file("plain.txt"), "100\n-50 7\n");
    auto text = std::make_unique<C_AudioTextIO>();
    ASSERT_EQ(text->InOpen(dir.file("h.txt").c_str()), 1);
    // The count is taken from the header, where 0x10 is read as hexadecimal, and not from the
    // rows: just two follow, since the empty line and the one starting with a semicolon are
    // skipped.
    EXPECT_EQ(text->GetParameterByID(AUDIO_PARAM_TOTAL_SAMPLES), 16);
    EXPECT_EQ(text->GetParameterByID(AUDIO_PARAM_BYTES_PER_FRAME), 2);
    std::vector<float> left(4);
    std::vector<float> right(4);
    ASSERT_EQ(text->ReadSamples(0, 4, left.data(), right.data()), 2);
    EXPECT_EQ(left[0], 1.0f);  // 8 bits: 127 is full scale
    EXPECT_EQ(right[0], -64.0f / 127);
    EXPECT_EQ(left[1], -1.0f);
    EXPECT_EQ(right[1], 32.0f / 127);

    ASSERT_EQ(text->InOpen(dir.file("plain.txt").c_str()), 1);
    // This file has no header, so the two channels and 8 bits of h.txt still apply, and 100 is
    // scaled by 127. The total does not carry over and reads as -1.
    EXPECT_EQ(text->GetNrChannels(), 2);
    EXPECT_EQ(text->GetBitsPerSample(), 8);
    EXPECT_EQ(text->GetParameterByID(AUDIO_PARAM_TOTAL_SAMPLES), -1);
    // Only the first array given: the first value of each line.
    ASSERT_EQ(text->ReadSamples(0, 4, left.data(), nullptr), 2);
    EXPECT_EQ(left[0], 100.0f / 127);
    EXPECT_EQ(left[1], -50.0f / 127);

    // A new object has no earlier file to go by and starts with one channel of 16 bits.
    auto fresh = std::make_unique<C_AudioTextIO>();
    ASSERT_EQ(fresh->InOpen(dir.file("plain.txt").c_str()), 1);
    EXPECT_EQ(fresh->GetNrChannels(), 1);
    EXPECT_EQ(fresh->GetBitsPerSample(), 16);
}

TEST(AudioTextFile, MonoOutputTakesTheFirstComponentOfEachFrame) {
    TempDir dir;
    const std::string path = dir.file("m.txt");
    auto text = std::make_unique<C_AudioTextIO>();
    ASSERT_EQ(text->OutOpen(path.c_str(), 0, 16, 1, 8000), 1);
    // Two stereo frames here: 0.25 * 32767 = 8191.75 is written as 8191, and 0.75 is dropped.
    // Further down the same array serves as mono, so its first two values become two frames, 8191
    // and 24575.
    const float stereo[] = {0.25f, 0.75f, -0.25f, -0.75f};
    T_ChunkInfo ci = MakeChunkInfo(8000, 2, 2);
    ASSERT_EQ(text->WriteSamples(stereo, &ci), 2);
    // A stereo file from mono frames: the second column is 0.
    text->CloseFile();
    EXPECT_EQ(ReadFile(path), "8191\r\n-8191\r\n");
    // Opening the same path again replaces the earlier text.
    ASSERT_EQ(text->OutOpen(path.c_str(), 0, 16, 2, 8000), 1);
    T_ChunkInfo mono = MakeChunkInfo(8000, 2, 1);
    ASSERT_EQ(text->WriteSamples(stereo, &mono), 2);
    text->CloseFile();
    EXPECT_EQ(ReadFile(path), "8191 0\r\n24575 0\r\n");
}

TEST(AudioTextFile, FailuresAndRefusals) {
    TempDir dir;
    auto text = std::make_unique<C_AudioTextIO>();
    EXPECT_EQ(text->InOpen(dir.file("missing.txt").c_str()), 0);
    EXPECT_EQ(text->GetLastErrorText(), "_open failed: No such file or directory");
    float value = 0;
    // Without an open file the answer is -1, which keeps this case apart from the 0 at the end of
    // a file.
    EXPECT_EQ(text->ReadSamples(0, 1, &value, nullptr), -1);
    // Each of these three calls has one value out of range, in turn three channels, a rate of
    // 2,000,000 and 4 bits; the others are acceptable, so each limit is tested alone.
    EXPECT_EQ(text->OutOpen(dir.file("x.txt").c_str(), 1, 16, 3, 8000), 0);
    EXPECT_EQ(text->OutOpen(dir.file("x.txt").c_str(), 1, 16, 1, 2000000), 0);
    EXPECT_EQ(text->OutOpen(dir.file("x.txt").c_str(), 1, 4, 1, 8000), 0);
    EXPECT_FALSE(text->IsOutputOpen());
    T_ChunkInfo ci = MakeChunkInfo(8000, 1, 1);
    EXPECT_EQ(text->WriteSamples(&value, &ci), -1);
    // Values beyond what a line holds are kept within eight digits.
    ASSERT_EQ(text->OutOpen(dir.file("big.txt").c_str(), 0, 16, 1, 8000), 1);
    // 1e9 * 32767 is about 3.3e13, too large even for a 32-bit integer, so the value has to be
    // limited before it is written.
    const float huge = 1e9f;
    ASSERT_EQ(text->WriteSamples(&huge, &ci), 1);
    text->CloseFile();
    EXPECT_EQ(ReadFile(dir.file("big.txt")), "99999999\r\n");
}

}  // namespace

}  // namespace audio_text_file_test
