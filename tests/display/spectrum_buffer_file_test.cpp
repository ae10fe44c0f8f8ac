// The spectrum buffer file: its header, the circular writing, reading records back after a
// restart (also after the program ended without closing the file), and files that were cut
// short, damaged, cleared, or written for another size.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/spectrum_buffer.h"
#include "display/spectrum_test_support.h"
#include "support/test_support.h"

namespace spectrum_buffer_file_test {

namespace {

using display_test::HoldsStamp;
using display_test::MakeRecord;
using display_test::StampTime;

constexpr uint32_t kMiB = 1048576;
constexpr uint32_t kTenMiB = 10 * kMiB;
constexpr uint32_t kHeader = 1696;

template <typename T>
T ReadAt(const std::string& path, uint64_t offset) {
    T value{};
    const std::string bytes = test_support::ReadFile(path);
    if (offset + sizeof value <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

template <typename T>
void WriteAt(const std::string& path, uint64_t offset, T value) {
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, &value, sizeof value, static_cast<off_t>(offset)),
              static_cast<ssize_t>(sizeof value));
    close(fd);
}

uint64_t FileSize(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

class BufferFile : public testing::Test {
  protected:
    // Opens a buffer on the test's file; the memory ring is the smallest (5 MiB).
    bool Open(CSpectrumBuffer& buffer, uint32_t maxFileSize = kTenMiB, bool createNew = false,
              int32_t bins = 256) {
        return buffer.Init(0, path_.c_str(), SPECTRUM_TYPE_REAL, bins, maxFileSize, createNew);
    }
    // Appends records whose content stamp is their index, or stamp0 onwards when given.
    static void AppendRecords(CSpectrumBuffer& buffer, int n, int32_t bins, int32_t type = 1,
                              int64_t stamp0 = -1) {
        for (int k = 0; k < n; ++k) {
            const uint64_t index = buffer.GetLastAppendedIndex() + 1;
            const uint64_t stamp = stamp0 < 0 ? index : static_cast<uint64_t>(stamp0 + k);
            T_SPECTRUM* s = MakeRecord(type, bins, stamp);
            buffer.AppendSpectrum(s);
            DeleteSpectrum(&s);
        }
    }
    // Every index in `present` reads back with its stamp, every index in `absent` fails.
    static void ExpectRecords(CSpectrumBuffer& buffer, const std::vector<uint64_t>& present,
                              const std::vector<uint64_t>& absent, int32_t bins, int32_t type = 1,
                              int64_t stampOffset = 0) {
        T_SPECTRUM* out = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 1);
        for (uint64_t i : present) {
            ASSERT_TRUE(buffer.GetSpectrumByIndex(i, &out)) << "index " << i;
            EXPECT_TRUE(HoldsStamp(out, type, bins, i + stampOffset, i)) << "index " << i;
        }
        for (uint64_t i : absent) EXPECT_FALSE(buffer.GetSpectrumByIndex(i, &out)) << "index " << i;
        DeleteSpectrum(&out);
    }
    static std::vector<uint64_t> Range(uint64_t first, uint64_t last) {
        std::vector<uint64_t> v;
        for (uint64_t i = first; i <= last; ++i) v.push_back(i);
        return v;
    }

    test_support::TempDir dir_;
    std::string path_ = dir_.file("SpectrumBuffer.bin");
};

TEST_F(BufferFile, NewFileGetsAFreshHeaderAndRecordsWrapToItsEnd) {
    CSpectrumBuffer buffer;
    ASSERT_TRUE(Open(buffer, kTenMiB, true, 4096));
    EXPECT_STREQ(buffer.GetErrorText(), "");
    const std::string header = test_support::ReadFile(path_).substr(0, kHeader);
    ASSERT_EQ(header.size(), kHeader);
    EXPECT_EQ(header.substr(0, 54), "Telvoro Buffer File ** Version 1.1 ** DO NOT EDIT **\r\n");
    EXPECT_EQ(header.find_first_not_of('\0', 54), 64u);
    EXPECT_EQ(ReadAt<uint32_t>(path_, 64), kHeader);
    EXPECT_EQ(ReadAt<uint32_t>(path_, 68), 1344u);
    EXPECT_EQ(ReadAt<uint32_t>(path_, 72), kTenMiB);
    EXPECT_EQ(ReadAt<uint64_t>(path_, 80), 0u);
    EXPECT_EQ(ReadAt<uint32_t>(path_, 88), kHeader);
    EXPECT_EQ(header.find_first_not_of('\0', 92), std::string::npos);
    EXPECT_EQ(buffer.GetMaxFileSize(), kTenMiB);

    // 16,560-byte records: 633 fit behind the header, the 634th goes to the start again.
    AppendRecords(buffer, 634, 4096);
    EXPECT_EQ(ReadAt<uint64_t>(path_, kHeader + 64), 633u);
    EXPECT_EQ(ReadAt<uint64_t>(path_, kHeader + 16560 + 64), 1u);
    EXPECT_EQ(ReadAt<uint64_t>(path_, kHeader + 632 * 16560 + 64), 632u);
    EXPECT_LE(FileSize(path_), kTenMiB);
    EXPECT_EQ(buffer.GetCapacity(), static_cast<int32_t>(kTenMiB / 16560));
}

TEST_F(BufferFile, OverwrittenRecordsAreNotReturnedUnderTheirOldIndex) {
    CSpectrumBuffer buffer;
    ASSERT_TRUE(Open(buffer, kTenMiB, true, 4096));
    AppendRecords(buffer, 1000, 4096);  // the file keeps 367..999, memory about the last 316
    ExpectRecords(buffer, Range(367, 999), Range(0, 366), 4096);
    EXPECT_EQ(buffer.GetCount(), 633);
}

TEST_F(BufferFile, EveryTypeSurvivesARestart) {
    {
        CSpectrumBuffer buffer;
        ASSERT_TRUE(Open(buffer, kTenMiB, true));
        for (int32_t type = 1; type <= 6; ++type) AppendRecords(buffer, 1, 50 + type, type);
    }
    CSpectrumBuffer buffer;
    ASSERT_TRUE(Open(buffer));
    EXPECT_EQ(buffer.GetLastAppendedIndex(), 5u);
    EXPECT_EQ(buffer.GetLatestSpectrumIndex(), 5u);
    for (int32_t type = 1; type <= 6; ++type) {
        SCOPED_TRACE(type);
        ExpectRecords(buffer, {static_cast<uint64_t>(type - 1)}, {}, 50 + type, type);
    }
    AppendRecords(buffer, 1, 50);
    EXPECT_EQ(buffer.GetLastAppendedIndex(), 6u);
}

TEST_F(BufferFile, WrappedFileSurvivesARestart) {
    {
        CSpectrumBuffer buffer;
        ASSERT_TRUE(Open(buffer, kTenMiB, true, 4096));
        AppendRecords(buffer, 1000, 4096);
    }
    CSpectrumBuffer buffer;
    ASSERT_TRUE(Open(buffer, kTenMiB, false, 4096));
    EXPECT_STREQ(buffer.GetErrorText(), "");
    EXPECT_EQ(buffer.GetLastAppendedIndex(), 999u);
    ExpectRecords(buffer, Range(367, 999), Range(0, 366), 4096);
    // The next record continues the circle where the last run stopped.
    AppendRecords(buffer, 1, 4096);
    EXPECT_EQ(ReadAt<uint64_t>(path_, kHeader + 367 * 16560 + 64), 1000u);
    ExpectRecords(buffer, {1000, 368, 999}, {367}, 4096);
}

TEST_F(BufferFile, FindsIndicesByTimeInTheFile) {
    {
        CSpectrumBuffer buffer;
        ASSERT_TRUE(Open(buffer, kTenMiB, true, 4096));
        AppendRecords(buffer, 1000, 4096);
    }
    CSpectrumBuffer buffer;  // nothing in memory: every probe reads the file
    ASSERT_TRUE(Open(buffer, kTenMiB, false, 4096));
    struct Case {
        double time;
        uint64_t want;
    };
    const Case cases[] = {
        {StampTime(500), 500},  {StampTime(500) + 0.25, 500},
        {StampTime(367), 367},  {StampTime(10), 367},  // before the oldest in the file
        {StampTime(5000), 998},                        // after the newest
    };
    for (const Case& c : cases) EXPECT_EQ(buffer.FindIndexByTime(c.time), c.want) << c.time;
}

TEST_F(BufferFile, RecordsWrittenAfterTheLastHeaderWriteAreFound) {
    // The program ends without closing the file: the header on disk still says 5.
    const int rc = test_support::RunInChild([&] {
        CSpectrumBuffer buffer;
        if (!Open(buffer, kTenMiB, true)) return 1;
        AppendRecords(buffer, 5, 256);
        buffer.ReopenFile();
        AppendRecords(buffer, 5, 256);
        _exit(0);  // before the buffer's destructor could close the file
    });
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(ReadAt<uint64_t>(path_, 80), 5u);
    CSpectrumBuffer buffer;
    ASSERT_TRUE(Open(buffer));
    EXPECT_EQ(buffer.GetLastAppendedIndex(), 9u);
    ExpectRecords(buffer, Range(0, 9), {}, 256);
    // New records get new indices and go behind the newest record; none of the earlier
    // ones is given out twice or overwritten.
    AppendRecords(buffer, 1, 256);
    EXPECT_EQ(buffer.GetLastAppendedIndex(), 10u);
    ExpectRecords(buffer, Range(0, 10), {}, 256);
    EXPECT_EQ(ReadAt<uint64_t>(path_, kHeader + 10 * 1200 + 64), 10u);
}

TEST_F(BufferFile, FileCutShortMidRecord) {
    const uint32_t size = 1200;  // 256 bins
    {
        CSpectrumBuffer buffer;
        ASSERT_TRUE(Open(buffer, kTenMiB, true));
        AppendRecords(buffer, 10, 256);
    }
    ASSERT_EQ(truncate(path_.c_str(), kHeader + 9 * size + 500), 0);
    {
        CSpectrumBuffer buffer;
        ASSERT_TRUE(Open(buffer));
        EXPECT_NE(std::string(buffer.GetErrorText()).find("cut short"), std::string::npos)
            << buffer.GetErrorText();
        ExpectRecords(buffer, Range(0, 8), {9}, 256);
        // Writing goes on where the broken record began, not behind a gap.
        AppendRecords(buffer, 1, 256);
        EXPECT_EQ(buffer.GetLastAppendedIndex(), 10u);
        EXPECT_EQ(ReadAt<uint64_t>(path_, kHeader + 9 * size + 64), 10u);
    }
    CSpectrumBuffer buffer;
    ASSERT_TRUE(Open(buffer));
    EXPECT_EQ(buffer.GetLastAppendedIndex(), 10u);
    ExpectRecords(buffer, Range(0, 8), {9}, 256);
    ExpectRecords(buffer, {10}, {}, 256);
}

TEST_F(BufferFile, DamagedMagicLosesOnlyThatRecord) {
    const uint32_t size = 1200;
    {
        CSpectrumBuffer buffer;
        ASSERT_TRUE(Open(buffer, kTenMiB, true));
        AppendRecords(buffer, 20, 256);
    }
    const uint32_t damaged = kHeader + 7 * size;
    WriteAt<uint32_t>(path_, damaged + 4, 0x12345678);
    CSpectrumBuffer buffer;
    ASSERT_TRUE(Open(buffer));
    EXPECT_EQ(std::string(buffer.GetErrorText()),
              "damaged record at offset " + std::to_string(damaged) + " of buffer file");
    EXPECT_EQ(buffer.GetLastAppendedIndex(), 19u);
    ExpectRecords(buffer, Range(0, 6), {7}, 256);
    ExpectRecords(buffer, Range(8, 19), {}, 256);
}

TEST_F(BufferFile, DamagedBlockSizeNeitherLoopsNorLosesTheRest) {
    const uint32_t size = 1200;
    for (int32_t blockSize : {0, 100, -5, 0x7FFFFFF0}) {
        SCOPED_TRACE(blockSize);
        {
            CSpectrumBuffer buffer;
            ASSERT_TRUE(Open(buffer, kTenMiB, true));
            AppendRecords(buffer, 12, 256);
        }
        const uint32_t damaged = kHeader + 5 * size;
        WriteAt<int32_t>(path_, damaged + 8, blockSize);
        CSpectrumBuffer buffer;
        ASSERT_TRUE(Open(buffer));
        EXPECT_EQ(std::string(buffer.GetErrorText()),
                  "damaged record at offset " + std::to_string(damaged) + " of buffer file");
        ExpectRecords(buffer, Range(0, 4), {5}, 256);
        ExpectRecords(buffer, Range(6, 11), {}, 256);
    }
}

TEST_F(BufferFile, ClearedHistoryStaysClearedAfterARestart) {
    {
        CSpectrumBuffer buffer;
        ASSERT_TRUE(Open(buffer, kTenMiB, true));
        AppendRecords(buffer, 10, 256);
        ASSERT_TRUE(buffer.Clear());
        // The file starts afresh at once.
        EXPECT_EQ(FileSize(path_), kHeader);
        EXPECT_EQ(ReadAt<uint64_t>(path_, 80), 0u);
        EXPECT_EQ(ReadAt<uint32_t>(path_, 88), kHeader);
        ExpectRecords(buffer, {}, Range(0, 9), 256);
        AppendRecords(buffer, 3, 256, 1, 100);  // indices 0..2 with new content
        ExpectRecords(buffer, Range(0, 2), {}, 256, 1, 100);
    }
    CSpectrumBuffer buffer;
    ASSERT_TRUE(Open(buffer));
    EXPECT_EQ(buffer.GetLastAppendedIndex(), 2u);
    ExpectRecords(buffer, Range(0, 2), Range(3, 9), 256, 1, 100);
}

TEST_F(BufferFile, ClearWithoutRestartNeverReturnsOldRecords) {
    CSpectrumBuffer buffer;
    ASSERT_TRUE(Open(buffer, kTenMiB, true, 4096));
    AppendRecords(buffer, 700, 4096);  // wrapped: old indices live in the file only
    ASSERT_TRUE(buffer.Clear());
    AppendRecords(buffer, 400, 4096, 1, 5000);
    ExpectRecords(buffer, Range(0, 399), Range(400, 699), 4096, 1, 5000);
}

TEST_F(BufferFile, AnotherMaximumSizeDiscardsTheHistory) {
    {
        CSpectrumBuffer buffer;
        ASSERT_TRUE(Open(buffer, kTenMiB, true));
        AppendRecords(buffer, 10, 256);
    }
    CSpectrumBuffer buffer;
    ASSERT_TRUE(Open(buffer, 20 * kMiB));
    EXPECT_EQ(buffer.GetMaxFileSize(), 20 * kMiB);
    EXPECT_EQ(buffer.GetLastAppendedIndex(), ~uint64_t{0});
    ExpectRecords(buffer, {}, Range(0, 9), 256);
    EXPECT_EQ(FileSize(path_), kHeader);
    EXPECT_EQ(ReadAt<uint32_t>(path_, 72), 20 * kMiB);
    AppendRecords(buffer, 1, 256);
    EXPECT_EQ(ReadAt<uint64_t>(path_, kHeader + 64), 0u);
}

TEST_F(BufferFile, ShortOrForeignFilesGetAFreshHeader) {
    const std::string contents[] = {std::string(1000, 'x'), std::string(4000, 'y'),
                                    "Someone else's file" + std::string(3000, '\0')};
    for (const std::string& content : contents) {
        test_support::WriteFile(path_, content);
        CSpectrumBuffer buffer;
        ASSERT_TRUE(Open(buffer));
        EXPECT_EQ(buffer.GetLastAppendedIndex(), ~uint64_t{0});
        EXPECT_EQ(test_support::ReadFile(path_).substr(0, 7), "Telvoro");
        EXPECT_EQ(FileSize(path_), kHeader);
        AppendRecords(buffer, 2, 256);
        ExpectRecords(buffer, Range(0, 1), {}, 256);
    }
}

TEST_F(BufferFile, OlderShortHeaderFileIsRead) {
    // An 88-byte header (header size field 0), three records behind it.
    const uint32_t size = 1200;
    std::string file(88, '\0');
    const char text[] = "Telvoro Buffer File ** Version 1.0 **\r\n";
    file.replace(0, sizeof text - 1, text);
    const uint32_t lastSize = size, maxSize = kTenMiB;
    const uint64_t next = 3;
    std::memcpy(file.data() + 68, &lastSize, 4);
    std::memcpy(file.data() + 72, &maxSize, 4);
    std::memcpy(file.data() + 80, &next, 8);
    for (uint64_t i = 0; i < 3; ++i) {
        T_SPECTRUM* s = MakeRecord(1, 256, i);
        s->i64Index = i;
        file.append(reinterpret_cast<const char*>(s), size);
        DeleteSpectrum(&s);
    }
    test_support::WriteFile(path_, file);
    {
        CSpectrumBuffer buffer;
        ASSERT_TRUE(Open(buffer));
        EXPECT_EQ(buffer.GetLastAppendedIndex(), 2u);
        ExpectRecords(buffer, Range(0, 2), {}, 256);
        // Such a file has no write position: writing starts behind its header again.
        AppendRecords(buffer, 1, 256);
        EXPECT_EQ(ReadAt<uint64_t>(path_, 88 + 64), 3u);
    }
    EXPECT_EQ(ReadAt<uint32_t>(path_, 64), 88u);  // still a short header
    CSpectrumBuffer buffer;
    ASSERT_TRUE(Open(buffer));
    EXPECT_EQ(buffer.GetLastAppendedIndex(), 3u);
    ExpectRecords(buffer, {1, 2, 3}, {0}, 256);
}

TEST_F(BufferFile, SecondBufferCannotOpenAFileInUse) {
    CSpectrumBuffer first;
    ASSERT_TRUE(Open(first, kTenMiB, true));
    AppendRecords(first, 3, 256);
    CSpectrumBuffer second;
    ASSERT_TRUE(Open(second, kTenMiB, true));  // the memory side works all the same
    EXPECT_STREQ(second.GetErrorText(), "couldn't open buffer file");
    AppendRecords(second, 1, 256);
    EXPECT_EQ(second.GetLastAppendedIndex(), 0u);
    // The file in use was not cut.
    AppendRecords(first, 1, 256);
    ExpectRecords(first, Range(0, 3), {}, 256);
    first.FreeAll();
    CSpectrumBuffer third;
    ASSERT_TRUE(Open(third));
    EXPECT_EQ(third.GetLastAppendedIndex(), 3u);
}

TEST_F(BufferFile, RecordLargerThanTheFileIsNotWritten) {
    CSpectrumBuffer buffer;
    ASSERT_TRUE(buffer.Init(0, path_.c_str(), SPECTRUM_TYPE_REAL, 256, 64 * 1024, true));
    AppendRecords(buffer, 1, 100000);  // 400 kB against a 64 kB file
    EXPECT_STREQ(buffer.GetErrorText(), "record too large for buffer file");
    EXPECT_EQ(FileSize(path_), kHeader);
    ExpectRecords(buffer, {0}, {}, 100000);  // still in memory
}

TEST_F(BufferFile, ReadThatCannotGiveAValidRecordFails) {
    // A valid record with 20 components per bin: a record made to receive it holds at most
    // 8, so the result of reading it back cannot be valid and must not count as success.
    const int64_t size = SpectrumBlockSize(1, 20, 10);
    std::vector<uint64_t> storage(static_cast<size_t>(size / 8 + 1));
    auto* wide = reinterpret_cast<T_SPECTRUM*>(storage.data());
    wide->iHeaderSize = 168;
    wide->dwMagic = SPECTRUM_MAGIC;
    wide->iBlockSize = static_cast<int32_t>(size);
    wide->iDataType = 1;
    wide->iCompsPerBin = 20;
    wide->iNrOfBins = 10;
    const uint32_t magic = SPECTRUM_MAGIC;
    std::memcpy(reinterpret_cast<uint8_t*>(wide) + size - 4, &magic, 4);
    ASSERT_TRUE(IsValidSpectrum(wide));
    {
        CSpectrumBuffer buffer;
        ASSERT_TRUE(Open(buffer, kTenMiB, true));
        buffer.AppendSpectrum(wide);
        AppendRecords(buffer, 1, 256);
    }
    display_test::DrainErrorHistory();
    SpectrumErrorReports = 0;
    CSpectrumBuffer buffer;
    ASSERT_TRUE(Open(buffer));
    T_SPECTRUM* out = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 1);
    EXPECT_FALSE(buffer.GetSpectrumByIndex(0, &out));
    EXPECT_TRUE(IsValidSpectrum(out));  // still usable for the next read
    ASSERT_TRUE(buffer.GetSpectrumByIndex(1, &out));
    EXPECT_TRUE(HoldsStamp(out, 1, 256, 1, 1));
    // A destination that is not a valid record is refused, too.
    out->dwMagic = 0;
    EXPECT_FALSE(buffer.GetSpectrumByIndex(1, &out));
    out->dwMagic = SPECTRUM_MAGIC;
    DeleteSpectrum(&out);
    const std::vector<std::string> reports = display_test::DrainErrorHistory();
    EXPECT_EQ(display_test::CountContaining(reports, "ReadSpectrumFromFile() : result invalid !"),
              1);
    EXPECT_EQ(
        display_test::CountContaining(reports, "ReadSpectrumFromFile() : destination invalid !"),
        1);
    SpectrumErrorReports = 0;
}

TEST_F(BufferFile, UnwritableNameLeavesTheMemorySideWorking) {
    CSpectrumBuffer buffer;
    const std::string bad = dir_.file("missing/folder/SpectrumBuffer.bin");
    ASSERT_TRUE(buffer.Init(0, bad.c_str(), SPECTRUM_TYPE_REAL, 256, kTenMiB, false));
    EXPECT_STREQ(buffer.GetErrorText(), "couldn't open buffer file");
    AppendRecords(buffer, 2, 256);
    ExpectRecords(buffer, Range(0, 1), {}, 256);
    buffer.ReopenFile();  // nothing open: nothing happens
    ExpectRecords(buffer, Range(0, 1), {}, 256);
}

}  // namespace

}  // namespace spectrum_buffer_file_test
