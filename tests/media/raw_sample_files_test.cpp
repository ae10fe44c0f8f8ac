// Raw sample exchange files: each format's writer inverts its reader, the stored bytes of
// limits, partial samples at the end, error codes, and the lock that keeps two programs
// from using one file at once.
#include "media/raw_sample_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/media_test_support.h"
#include "support/test_support.h"

namespace raw_sample_files_test {

namespace {

using test_support::ReadFile;
using test_support::TempDir;

// Writes raw sample files with one class and reads them back with the other, in a fresh temporary
// folder for each format or test, and compares values, byte counts and stored bytes. The integer
// test starts from a file holding the full range of stored values, reads it into floats and writes
// those floats to a second file that must match the first. The other tests cover float formats,
// limits, an incomplete last sample, error codes and file locking. Writers are closed before their
// files are examined or opened again.
std::string AllStoredValues(int format) {
    std::string bytes;
    if (format == AUDIO_SAMPLE_FORMAT_U8) {
        for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    } else {
        // The cast keeps the low 16 bits of a negative value: -32768 becomes 0xFFFF8000, whose low
        // half is 0x8000. The loop yields 65536 samples.
        for (int v = -32768; v <= 32767; ++v) media_test::Put16(bytes, static_cast<uint32_t>(v));
    }
    return bytes;
}

// Every stored value of the integer formats, read and written again, gives the same bytes.
TEST(RawSampleFiles, WriterInvertsTheReaderForEveryStoredValue) {
    for (int format : {AUDIO_SAMPLE_FORMAT_U8, AUDIO_SAMPLE_FORMAT_S16}) {
        TempDir dir;
        const std::string original = AllStoredValues(format);
        test_support::WriteFile(dir.file("in.raw"), original);
        // Bytes divided by bytes per sample: 256 / 1 = 256 values for U8, and 131072 / 2 = 65536
        // for S16.
        const int count = static_cast<int>(original.size()) / AUDIO_SampleFormatSize(format);
        std::vector<float> values(count);
        CAudioFileReader reader;
        ASSERT_EQ(reader.Open(dir.file("in.raw").c_str(), format), 1);
        ASSERT_EQ(reader.Read(values.data(), count), count);
        EXPECT_EQ(reader.Read(values.data(), count), 0);  // the end
        EXPECT_EQ(reader.GetBytesRead(), static_cast<int64_t>(original.size()));
        // Both files start with their lowest value. The S16 reader divides by 32767, so -32768
        // reads as about -1.00003, which is why the check allows 1e-4 instead of asking for
        // exactly -1.
        EXPECT_NEAR(values.front(), -1.0f, 1e-4) << format;

        CAudioFileWriter writer;
        ASSERT_EQ(writer.Open(dir.file("out.raw").c_str(), format), 1);
        ASSERT_EQ(writer.Write(values.data(), count), 1);
        EXPECT_EQ(writer.GetBytesWritten(), static_cast<int64_t>(original.size()));
        writer.Close();
        // Comparing inside EXPECT_TRUE keeps a failure from printing both strings, which are 128
        // KiB long for S16.
        EXPECT_TRUE(ReadFile(dir.file("out.raw")) == original) << format;
    }
}

TEST(RawSampleFiles, FloatFormatsKeepTheValuesAndDoublesTakeEightBytes) {
    TempDir dir;
    // -1.5 and 7 lie beyond full scale and 3.0e-20 is far below an integer step, so scaling,
    // limiting or rounding in a float format would show up here.
    const std::vector<float> values = {0.0f, -1.5f, 0.123456789f, 3.0e-20f, 7.0f};
    for (int format : {AUDIO_SAMPLE_FORMAT_F32, AUDIO_SAMPLE_FORMAT_F64}) {
        const std::string path = dir.file("f.raw");
        CAudioFileWriter writer;
        ASSERT_EQ(writer.Open(path.c_str(), format), 1);
        ASSERT_EQ(writer.Write(values.data(), static_cast<int>(values.size())), 1);
        writer.Close();
        // Five values give 20 bytes as F32 and 40 as F64. Both rounds use the same path, so a
        // writer that appended would leave 60 bytes in the second.
        EXPECT_EQ(ReadFile(path).size(), values.size() * AUDIO_SampleFormatSize(format));
        CAudioFileReader reader;
        ASSERT_EQ(reader.Open(path.c_str(), format), 1);
        std::vector<float> back(10);
        // Asking for 10 with 5 stored must return the short count, not fail.
        ASSERT_EQ(reader.Read(back.data(), 10), static_cast<int>(values.size()));
        for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(back[i], values[i]) << format;
    }
}

TEST(RawSampleFiles, ValuesBeyondFullScaleAreLimited) {
    TempDir dir;
    const std::string path = dir.file("l.raw");
    CAudioFileWriter writer;
    ASSERT_EQ(writer.Open(path.c_str(), AUDIO_SAMPLE_FORMAT_S16), 1);
    // The limits are not symmetric: 1.5 is stored as 32767, but -1.5 goes down to -32768, one step
    // further from zero.
    const float values[] = {1.5f, -1.5f};
    ASSERT_EQ(writer.Write(values, 2), 1);
    writer.Close();
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(media_test::Get16(bytes, 0), 32767);
    EXPECT_EQ(media_test::Get16(bytes, 2), 0x8000);  // -32768
}

TEST(RawSampleFiles, APartialSampleAtTheEndIsNotDelivered) {
    TempDir dir;
    // The length 3 is needed because the text starts with a zero byte and would otherwise give an
    // empty string. The bytes are one little-endian sample, 0x4000 = 16384, and half of another.
    test_support::WriteFile(dir.file("p.raw"), std::string("\x00\x40\x01", 3));
    CAudioFileReader reader;
    ASSERT_EQ(reader.Open(dir.file("p.raw").c_str(), AUDIO_SAMPLE_FORMAT_S16), 1);
    float values[2] = {};
    EXPECT_EQ(reader.Read(values, 2), 1);
    // 16384 / 32767 is about 0.500015. The tolerance of 1e-7 tells it apart from 0.5, which a
    // divisor of 32768 would give.
    EXPECT_NEAR(values[0], 16384.0f / 32767, 1e-7);
    EXPECT_EQ(reader.Read(values, 0), 0);
}

TEST(RawSampleFiles, FailuresSetTheirErrorCodes) {
    TempDir dir;
    CAudioFileReader reader;
    EXPECT_EQ(reader.Open(dir.file("missing.raw").c_str(), AUDIO_SAMPLE_FORMAT_S16), 0);
    EXPECT_EQ(reader.GetErrorCode(), AUDIO_ERROR_FILE_NOT_FOUND);
    float value = 0;
    // After a failed open, reading and closing both return 0, so a caller can make these calls
    // without checking first.
    EXPECT_EQ(reader.Read(&value, 1), 0);
    EXPECT_EQ(reader.Close(), 0);

    CAudioFileWriter writer;
    EXPECT_EQ(writer.Open(dir.file("no/such/folder.raw").c_str(), AUDIO_SAMPLE_FORMAT_S16), 0);
    EXPECT_EQ(writer.GetErrorCode(), AUDIO_ERROR_CREATE_FAILED);
    EXPECT_EQ(writer.Write(&value, 1), 0);

    // An unknown format moves nothing.
    test_support::WriteFile(dir.file("u.raw"), "abcd");
    // Open accepts a format number it does not know, so its success says nothing about the format;
    // the caller notices it when Read delivers 0 samples.
    ASSERT_EQ(reader.Open(dir.file("u.raw").c_str(), 3), 1);
    EXPECT_EQ(reader.Read(&value, 1), 0);
    // The earlier code stays when another open fails.
    EXPECT_EQ(reader.Open(dir.file("missing2.raw").c_str(), AUDIO_SAMPLE_FORMAT_S16), 0);
    EXPECT_EQ(reader.GetErrorCode(), AUDIO_ERROR_FILE_NOT_FOUND);
}

TEST(RawSampleFiles, AFileLockedByAnotherProgramIsNotOpened) {
    TempDir dir;
    const std::string path = dir.file("busy.raw");
    test_support::WriteFile(path, "data");
    const int other = open(path.c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    // An flock lock belongs to the open file description, not to the process. A second open of the
    // same path therefore conflicts with it, and one process can play both programs.
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    CAudioFileReader reader;
    EXPECT_EQ(reader.Open(path.c_str(), AUDIO_SAMPLE_FORMAT_U8), 0);
    CAudioFileWriter writer;
    // The writer has to get the lock before it empties the file; truncating as part of the open
    // call would already have destroyed the data.
    EXPECT_EQ(writer.Open(path.c_str(), AUDIO_SAMPLE_FORMAT_U8), 0);
    EXPECT_EQ(ReadFile(path), "data");  // not truncated under the other program's lock
    // Closing the sole descriptor of this open file releases its lock, so the reader that was
    // refused before can now open the file.
    close(other);
    EXPECT_EQ(reader.Open(path.c_str(), AUDIO_SAMPLE_FORMAT_U8), 1);
}

}  // namespace

}  // namespace raw_sample_files_test
