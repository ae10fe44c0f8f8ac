// Opening, binary reading, buffered writing and seeking of the buffered file object, on real
// files in a temporary folder.
#include "util/qfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/fifo_watchdog.h"
#include "util/qfile_test_support.h"

namespace qfile_test {

namespace {

using QFileTest = QFileTestBase;

// Checks the buffered file object from two sides: what the calls return, and which bytes are on
// disk. Written bytes stay in the object's block until it is flushed, so the tests close the
// object before they compare contents with ReadBytes, and use file_size on an open file to see
// what has not been written yet. One object, file_, is reused for several opens within a test,
// with a close in between. Data lengths and positions are given relative to kBlock so that reads,
// writes and seeks meet the edges of a block.
constexpr int32_t kBlock = QFILE_BUFFER_SIZE;

// ------------------------------------------------------------------------------------------
// Opening and closing

TEST_F(QFileTest, OpenOfMissingFileFailsWithErrnoAndLeavesAClosedObject) {
    T_QFile& f = *file_;
    EXPECT_EQ(QFILE_Open(&f, PathOf("missing.txt").c_str(), QFILE_O_RDONLY), 0);
    EXPECT_EQ(f.dwLastError, static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(QFILE_IsOpen(&f), 0);
    EXPECT_EQ(f.iHandle, -1);
    // Starts as "x" so that the empty string checked below must have been stored by one of the
    // calls on the closed object.
    char buf[16] = "x";
    EXPECT_EQ(QFILE_Read(&f, buf, 10), 0);
    EXPECT_EQ(QFILE_ReadLine(&f, buf, sizeof buf), -1);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(QFILE_Write(&f, "abc", 3), 0);
    EXPECT_EQ(QFILE_Seek(&f, 0, 0), -1);
    EXPECT_FALSE(std::filesystem::exists(PathOf("missing.txt")));
}

TEST_F(QFileTest, OpenWithCreateIfMissingCreatesAWritableFile) {
    const std::string path = PathOf("new.txt");
    // Although the access bits say read-only, the file created here accepts the write, and the
    // text reaches the disk at the close.
    ASSERT_EQ(QFILE_Open(file_.get(), path.c_str(), QFILE_O_RDONLY | QFILE_O_CREATE_IF_MISSING), 1);
    EXPECT_EQ(QFILE_WriteString(file_.get(), "hello"), 1);
    EXPECT_EQ(QFILE_Close(file_.get()), 1);
    EXPECT_EQ(ReadBytes(path), "hello");
}

TEST_F(QFileTest, OpenWithCreateIfMissingKeepsAnExistingFile) {
    const std::string path = WriteBytes("old.txt", "keep me");
    ASSERT_EQ(QFILE_Open(file_.get(), path.c_str(), QFILE_O_RDWR | QFILE_O_CREATE_IF_MISSING), 1);
    QFILE_Close(file_.get());
    EXPECT_EQ(ReadBytes(path), "keep me");
}

TEST_F(QFileTest, AccessBitsOfOpenAreEnforced) {
    const std::string path = WriteBytes("data.bin", "0123456789");
    char buf[4] = {};
    // Write only: reading yields nothing.
    ASSERT_EQ(QFILE_Open(file_.get(), path.c_str(), QFILE_O_WRONLY), 1);
    EXPECT_EQ(QFILE_Read(file_.get(), buf, 4), 0);
    QFILE_Close(file_.get());
    // Read only (0 and 3): writing fails when the block reaches the file.
    for (int32_t mode : {0, 3}) {
        ASSERT_EQ(QFILE_Open(file_.get(), path.c_str(), mode), 1);
        EXPECT_EQ(QFILE_Write(file_.get(), "ab", 2), 1);  // only buffered so far
        // The refused bytes show up only when the close flushes them. A successful QFILE_Write is
        // therefore no proof that the data was stored; the result of QFILE_Close has to be checked
        // too.
        EXPECT_EQ(QFILE_Close(file_.get()), 0);
        EXPECT_EQ(file_->dwLastError, static_cast<uint32_t>(EBADF));
    }
    EXPECT_EQ(ReadBytes(path), "0123456789");
}

// Regular files only: anything else is refused by its kind, and a FIFO never blocks the open.
TEST_F(QFileTest, RegularOnlyRefusesDirectoriesFifosAndDevicesWithoutBlocking) {
    const std::string regular = WriteBytes("tone.wav", "RIFF");
    std::filesystem::create_directory(PathOf("folder.wav"));
    test_support::FifoWatchdog fifo(PathOf("pipe.wav"));
    ASSERT_TRUE(fifo.Made());
    struct Case {
        std::string path;
        int32_t access;
        int opened;
        // The errno value expected in dwLastError; it is compared only for the rows that are
        // refused.
        int error;
    };
    const Case cases[] = {
        {regular, QFILE_O_RDONLY, 1, 0},
        {regular, QFILE_O_RDWR, 1, 0},
        {PathOf("missing.wav"), QFILE_O_RDONLY, 0, ENOENT},
        {PathOf("folder.wav"), QFILE_O_RDONLY, 0, EISDIR},
        {PathOf("folder.wav"), QFILE_O_RDWR, 0, EISDIR},
        {fifo.Path(), QFILE_O_RDONLY, 0, ENOTSUP},
        {fifo.Path(), QFILE_O_RDWR, 0, ENOTSUP},
        {"/dev/null", QFILE_O_RDONLY, 0, ENOTSUP},
        // A refused name is not created over either.
        {PathOf("folder.wav"), QFILE_O_RDONLY | QFILE_O_CREATE_IF_MISSING, 0, EISDIR},
        {fifo.Path(), QFILE_O_RDONLY | QFILE_O_CREATE_IF_MISSING, 0, ENOTSUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " mode " + std::to_string(c.access));
        // The flag is added here for all rows, so the table lists only the access bits and the
        // create flag.
        ASSERT_EQ(QFILE_Open(file_.get(), c.path.c_str(), c.access | QFILE_O_REGULAR_ONLY), c.opened);
        if (c.opened == 0) {
            EXPECT_EQ(file_->dwLastError, static_cast<uint32_t>(c.error));
            EXPECT_EQ(file_->iHandle, -1);
            continue;
        }
        // The descriptor blocks again as any other: only the open itself was non-blocking.
        EXPECT_EQ(fcntl(file_->iHandle, F_GETFL) & O_NONBLOCK, 0);
        char bytes[8] = {};
        // Eight bytes are asked for but the file holds only the four of "RIFF", so the count is
        // short.
        EXPECT_EQ(QFILE_Read(file_.get(), bytes, sizeof bytes), 4);
        EXPECT_EQ(QFILE_Close(file_.get()), 1);
    }
    // Has to be checked before the plain open of the FIFO below, which does bring a reader.
    EXPECT_FALSE(fifo.ReaderSeen());
    // Without the flag a directory still opens for reading, as it always did.
    ASSERT_EQ(QFILE_Open(file_.get(), PathOf("folder.wav").c_str(), QFILE_O_RDONLY), 1);
    QFILE_Close(file_.get());
    // And the watchdog sees a reader: a plain open of the FIFO would have hung here.
    EXPECT_EQ(QFILE_Open(file_.get(), fifo.Path().c_str(), QFILE_O_RDONLY), 1);
    QFILE_Close(file_.get());
    EXPECT_TRUE(fifo.ReaderSeenWithin(std::chrono::seconds(5)));
}

TEST_F(QFileTest, CreateTruncatesAndKeepsTheNameUpTo511Characters) {
    const std::string path = WriteBytes("t.txt", "old contents");
    ASSERT_EQ(QFILE_Create(file_.get(), path.c_str(), 0), 1);
    EXPECT_STREQ(file_->szFileName, path.c_str());
    QFILE_Close(file_.get());
    EXPECT_EQ(ReadBytes(path), "");
    // The second call passes -1 as the last argument, and creation succeeds with it as with 0.
    ASSERT_EQ(QFILE_Create(file_.get(), path.c_str(), -1), 1);
    QFILE_Close(file_.get());

    const std::string longName = "/" + std::string(600, 'n');
    EXPECT_EQ(QFILE_Open(file_.get(), longName.c_str(), 0), 0);
    // The path has 601 characters. The open fails, yet the name is stored all the same, cut to 511
    // characters and terminated.
    EXPECT_EQ(std::strlen(file_->szFileName), 511u);
}

TEST_F(QFileTest, CloseOfAZeroedObjectLeavesDescriptorZeroAlone) {
    // With descriptor 0 already closed, the check after QFILE_Close could not tell whether the
    // call had closed it.
    if (fcntl(0, F_GETFD) == -1) GTEST_SKIP() << "descriptor 0 is not open here";
    std::memset(static_cast<void*>(file_.get()), 0, sizeof(T_QFile));  // handle field 0
    // A zeroed object names descriptor 0, which is normally standard input. The close must go by
    // the open state and not by the handle field; it reports 0 but still sets the handle to -1.
    EXPECT_EQ(QFILE_Close(file_.get()), 0);
    EXPECT_NE(fcntl(0, F_GETFD), -1);
    EXPECT_EQ(file_->iHandle, -1);
    EXPECT_EQ(QFILE_Close(nullptr), 0);
    EXPECT_EQ(QFILE_IsOpen(nullptr), 0);
}

TEST_F(QFileTest, FileNameWithoutPathTakesTheLastSeparatorOfEitherKind) {
    struct Case {
        const char* path;
        const char* name;
    };
    for (const Case& c : {Case{"data/sub/x.txt", "x.txt"}, Case{"data\\sub\\x.txt", "x.txt"},
                          Case{"a\\b/c.wav", "c.wav"}, Case{"a/b\\c.wav", "c.wav"},
                          Case{"plain.ini", "plain.ini"}, Case{"dir/", ""}, Case{"", ""}}) {
        EXPECT_STREQ(QFILE_GetFileNameWithoutPath(c.path), c.name) << c.path;
    }
    const char* path = "x/y";
    // The result points into the argument and is not a copy, so it is valid only as long as the
    // path itself.
    EXPECT_EQ(QFILE_GetFileNameWithoutPath(path), path + 2);
}

// ------------------------------------------------------------------------------------------
// Reading

TEST_F(QFileTest, ReadAcrossBlocksInUnevenPieces) {
    const std::string data = Pattern(3 * kBlock + 1234);
    const std::string path = WriteBytes("r.bin", data);
    ASSERT_EQ(QFILE_Open(file_.get(), path.c_str(), 0), 1);
    std::string got;
    std::vector<char> buf(kBlock + 7);
    // The first six pieces add up to 3 * kBlock + 19 bytes. That leaves 1215 of the 1234 extra
    // bytes for the seventh, which comes back short and ends the loop. Some pieces exceed a block,
    // so a single call has to draw on more than one.
    for (int32_t piece : {1, 1000, kBlock + 7, kBlock - 1001, 5, kBlock + 7, kBlock + 7}) {
        const int32_t n = QFILE_Read(file_.get(), buf.data(), piece);
        got.append(buf.data(), static_cast<size_t>(n));
        if (n < piece) break;
    }
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
    // Reading again at the end gives 0 and leaves the position at the file's length, as the query
    // below confirms.
    EXPECT_EQ(QFILE_Read(file_.get(), buf.data(), 10), 0);
    EXPECT_EQ(QFILE_Seek(file_.get(), 0, 1), static_cast<int64_t>(data.size()));
}

// ------------------------------------------------------------------------------------------
// Writing

TEST_F(QFileTest, SequentialWritingOfThreeBlocksAndFiveBytes) {
    const std::string data = Pattern(3 * kBlock + 5, 7);
    // In one call, and in pieces that do not line up with the blocks.
    for (int32_t piece : {static_cast<int32_t>(data.size()), 1000, 1}) {
        // The piece size is part of the name, so no run finds the file of an earlier one.
        const std::string path = PathOf("w" + std::to_string(piece) + ".bin");
        ASSERT_EQ(QFILE_Create(file_.get(), path.c_str(), 0), 1);
        for (size_t pos = 0; pos < data.size(); pos += static_cast<size_t>(piece)) {
            // Shortens the last piece to what remains; the total is not a multiple of 1000.
            const size_t n = std::min(data.size() - pos, static_cast<size_t>(piece));
            ASSERT_EQ(QFILE_Write(file_.get(), data.data() + pos, static_cast<int32_t>(n)), 1);
        }
        EXPECT_EQ(QFILE_Close(file_.get()), 1);
        EXPECT_TRUE(ReadBytes(path) == data) << "piece " << piece;
    }
}

TEST_F(QFileTest, AFullBlockIsWrittenOnlyWhenTheNextByteArrives) {
    const std::string path = PathOf("block.bin");
    const std::string data = Pattern(kBlock + 1);
    ASSERT_EQ(QFILE_Create(file_.get(), path.c_str(), 0), 1);
    ASSERT_EQ(QFILE_Write(file_.get(), data.data(), kBlock), 1);
    // The block is full but still only in memory. The flush is delayed until a further byte needs
    // the room, so the size on disk is 0 here and one whole block after the next write.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    ASSERT_EQ(QFILE_Write(file_.get(), data.data() + kBlock, 1), 1);
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(kBlock));
    // The extra byte sits at the start of the new block, which puts the index at 1.
    EXPECT_EQ(file_->dwIndex, 1u);
    EXPECT_EQ(QFILE_Close(file_.get()), 1);
    EXPECT_TRUE(ReadBytes(path) == data);
}

TEST_F(QFileTest, WriteWithNothingToWriteReportsTheOpenFlag) {
    ASSERT_EQ(QFILE_Create(file_.get(), PathOf("n.bin").c_str(), 0), 1);
    // A null source, a zero length and a negative length all store nothing and return 1 because
    // the object is open. The block must not be marked as modified by them.
    EXPECT_EQ(QFILE_Write(file_.get(), nullptr, 5), 1);
    EXPECT_EQ(QFILE_Write(file_.get(), "abc", 0), 1);
    EXPECT_EQ(QFILE_Write(file_.get(), "abc", -3), 1);
    EXPECT_EQ(QFILE_WriteString(file_.get(), nullptr), 1);
    EXPECT_EQ(file_->iModified, 0);
}

// Reads the whole block, overwrites a few bytes inside it, reads on past the block and closes:
// the file must hold exactly the change.
void OverwriteInsideReadBlock(T_QFile* f, const std::string& path, int64_t at) {
    // Taken fresh on each call, because earlier calls on the same path have already changed the
    // file.
    const std::string original = QFileTestBase::ReadBytes(path);
    ASSERT_EQ(QFILE_Open(f, path.c_str(), QFILE_O_RDWR), 1);
    std::vector<char> buf(static_cast<size_t>(at) + 10);
    // Reads ten bytes beyond the place of the change, so the write below meets a block filled from
    // the file and has to keep the bytes around it.
    ASSERT_EQ(QFILE_Read(f, buf.data(), static_cast<int32_t>(at) + 10),
              static_cast<int32_t>(at) + 10);
    ASSERT_EQ(QFILE_Seek(f, at, 0), at);
    ASSERT_EQ(QFILE_Write(f, "XYZ", 3), 1);
    std::vector<char> rest(original.size());
    // Asks for more than is left, so the count shows the position behind the write. For a change
    // at 10 in a file of 3 * kBlock + 100 bytes, 3 * kBlock + 87 remain.
    const int32_t n = QFILE_Read(f, rest.data(), static_cast<int32_t>(rest.size()));
    EXPECT_EQ(n, static_cast<int32_t>(original.size() - at - 3));
    // The first bytes read must be those right behind XYZ; a position off by even one byte would
    // show here.
    EXPECT_EQ(std::string(rest.data(), 5), original.substr(static_cast<size_t>(at) + 3, 5));
    EXPECT_EQ(QFILE_Close(f), 1);
    std::string expected = original;
    expected.replace(static_cast<size_t>(at), 3, "XYZ");
    EXPECT_TRUE(QFileTestBase::ReadBytes(path) == expected) << "change at " << at;
}

TEST_F(QFileTest, OverwritingInsideTheFirstAndSecondBlockChangesOnlyThoseBytes) {
    const std::string path = WriteBytes("o.bin", Pattern(3 * kBlock + 100, 3));
    OverwriteInsideReadBlock(file_.get(), path, 10);
    OverwriteInsideReadBlock(file_.get(), path, kBlock + 70);
    // X and Y take the last two bytes of the first block and Z the first of the second, so both
    // blocks have to reach the file.
    OverwriteInsideReadBlock(file_.get(), path, kBlock - 2);  // change spans two blocks
}

TEST_F(QFileTest, WritingAfterReadingToTheEndAppends) {
    // The three sizes end inside the first block, exactly at its edge, and five bytes into the
    // second.
    for (size_t size : {size_t{5}, size_t(kBlock), size_t(kBlock) + 5}) {
        const std::string data = Pattern(size, 11);
        const std::string path = WriteBytes("a.bin", data);
        ASSERT_EQ(QFILE_Open(file_.get(), path.c_str(), QFILE_O_RDWR), 1);
        // Larger than the file, so the read runs into the end and returns a short count before the
        // write follows.
        std::vector<char> buf(size + 100);
        EXPECT_EQ(QFILE_Read(file_.get(), buf.data(), static_cast<int32_t>(buf.size())),
                  static_cast<int32_t>(size));
        EXPECT_EQ(QFILE_Seek(file_.get(), 0, 1), static_cast<int64_t>(size));
        EXPECT_EQ(QFILE_WriteString(file_.get(), " tail"), 1);
        EXPECT_EQ(QFILE_Close(file_.get()), 1);
        EXPECT_TRUE(ReadBytes(path) == data + " tail") << "size " << size;
    }
}

TEST_F(QFileTest, WritingRightBehindAFullyReadBlockLandsBehindIt) {
    const std::string data = Pattern(2 * kBlock, 5);
    const std::string path = WriteBytes("b.bin", data);
    ASSERT_EQ(QFILE_Open(file_.get(), path.c_str(), QFILE_O_RDWR), 1);
    std::vector<char> buf(kBlock);
    ASSERT_EQ(QFILE_Read(file_.get(), buf.data(), kBlock), kBlock);
    // The position is now kBlock while the block in memory is the first one, read to its last
    // byte. The two characters belong at offset kBlock; placed in the old block they would
    // overwrite the start of the file.
    ASSERT_EQ(QFILE_Write(file_.get(), "##", 2), 1);
    EXPECT_EQ(QFILE_Close(file_.get()), 1);
    std::string expected = data;
    expected.replace(kBlock, 2, "##");
    EXPECT_TRUE(ReadBytes(path) == expected);
}

// ------------------------------------------------------------------------------------------
// Seeking

TEST_F(QFileTest, CurrentPositionQueryDoesNotFlush) {
    const std::string path = PathOf("s.bin");
    ASSERT_EQ(QFILE_Create(file_.get(), path.c_str(), 0), 1);
    ASSERT_EQ(QFILE_WriteString(file_.get(), "0123456789"), 1);
    EXPECT_EQ(QFILE_Seek(file_.get(), 0, 1), 10);
    // Offset 0 from the current position is a pure query: the block stays marked as modified and
    // the file on disk stays empty.
    EXPECT_EQ(file_->iModified, 1);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    // The end counts the bytes not yet written.
    EXPECT_EQ(QFILE_Seek(file_.get(), 0, 2), 10);
    // Unlike the query before it, the seek relative to the end has written the ten bytes out.
    EXPECT_EQ(std::filesystem::file_size(path), 10u);
}

TEST_F(QFileTest, SeekInsideTheBlockMovesOnlyTheIndexAndSeesUnwrittenBytes) {
    ASSERT_EQ(QFILE_Create(file_.get(), PathOf("s.bin").c_str(), 0), 1);
    ASSERT_EQ(QFILE_WriteString(file_.get(), "abcdefghij"), 1);
    EXPECT_EQ(QFILE_Seek(file_.get(), 2, 0), 2);
    EXPECT_EQ(QFILE_Seek(file_.get(), 3, 1), 5);
    // Both seeks stay inside the block, so nothing is flushed and the read below gets its bytes
    // from memory.
    EXPECT_EQ(file_->iModified, 1);
    char buf[8] = {};
    EXPECT_EQ(QFILE_Read(file_.get(), buf, 3), 3);
    EXPECT_STREQ(buf, "fgh");
    ASSERT_EQ(QFILE_WriteString(file_.get(), "IJK"), 1);
    QFILE_Close(file_.get());
    EXPECT_EQ(ReadBytes(PathOf("s.bin")), "abcdefghIJK");
}

TEST_F(QFileTest, SeekFromEveryOriginAndRejectedSeeks) {
    const std::string data = Pattern(2 * kBlock + 10, 9);
    const std::string path = WriteBytes("s.bin", data);
    ASSERT_EQ(QFILE_Open(file_.get(), path.c_str(), 0), 1);
    char c = 0;
    struct Case {
        int64_t offset;
        int32_t origin;
        int64_t expected;
    };
    for (const Case& s : {Case{kBlock + 3, 0, kBlock + 3}, Case{-4, 2, 2 * kBlock + 6},
                          Case{-(kBlock + 7), 1, kBlock}, Case{1, 1, kBlock + 2}, Case{0, 0, 0}}) {
        ASSERT_EQ(QFILE_Seek(file_.get(), s.offset, s.origin), s.expected);
        // Reading one byte moves the position on, and the relative rows count on it. The second
        // row ends at 2 * kBlock + 7, from where -(kBlock + 7) leads to kBlock; after another
        // byte, 1 leads to kBlock + 2.
        ASSERT_EQ(QFILE_Read(file_.get(), &c, 1), 1);
        EXPECT_EQ(c, data[static_cast<size_t>(s.expected)]) << s.expected;
    }
    // A position before the start or an unknown origin is refused; the position stays.
    EXPECT_EQ(QFILE_Seek(file_.get(), -5, 0), -1);
    EXPECT_EQ(QFILE_Seek(file_.get(), -5, 1), -1);
    // The end is at 2 * kBlock + 10, so this target would be -1.
    EXPECT_EQ(QFILE_Seek(file_.get(), -(2 * kBlock + 11), 2), -1);
    EXPECT_EQ(QFILE_Seek(file_.get(), 0, 3), -1);
    // Still 1 from the last row of the table, which went to 0 and read one byte.
    EXPECT_EQ(QFILE_Seek(file_.get(), 0, 1), 1);
    // Past the end: nothing to read.
    EXPECT_EQ(QFILE_Seek(file_.get(), 10, 2), 2 * kBlock + 20);
    EXPECT_EQ(QFILE_Read(file_.get(), &c, 1), 0);
}

TEST_F(QFileTest, OffsetsBeyondFourGigabytes) {
    const std::string path = PathOf("big.bin");
    // The shift is done in 64 bits, as 5 << 30 does not fit into an int. The result,
    // 5,368,709,123, would shrink to 1,073,741,827 if any step kept only 32 bits.
    const int64_t far = (int64_t{5} << 30) + 3;
    ASSERT_EQ(QFILE_Create(file_.get(), path.c_str(), 0), 1);
    ASSERT_EQ(QFILE_Seek(file_.get(), far, 0), far);
    ASSERT_EQ(QFILE_WriteString(file_.get(), "xy"), 1);
    ASSERT_EQ(QFILE_Close(file_.get()), 1);  // a sparse file: no 5 GiB written
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(far + 2));

    ASSERT_EQ(QFILE_Open(file_.get(), path.c_str(), 0), 1);
    // Two bytes before the end must lead back to the same offset, so both the length of the file
    // and the sum have to be handled in 64 bits.
    EXPECT_EQ(QFILE_Seek(file_.get(), -2, 2), far);
    // The third byte stays zero and ends the string for the comparison.
    char buf[3] = {};
    EXPECT_EQ(QFILE_Read(file_.get(), buf, 2), 2);
    EXPECT_STREQ(buf, "xy");
    EXPECT_EQ(QFILE_Seek(file_.get(), 0, 1), far + 2);
}

}  // namespace

}  // namespace qfile_test
