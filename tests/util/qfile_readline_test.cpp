// The line reader of the buffered file object: line ends, pieces of long lines, the
// byte-order mark, and the decoding of UTF-8 and Windows-1252 into UTF-8.
#include <cstring>
#include <utility>
#include <vector>

#include "util/qfile.h"
#include "util/qfile_test_support.h"

namespace qfile_readline_test {

namespace {

// Runs QFILE_ReadLine over small files and compares the full sequence of results, the closing -1
// included. Next makes one call into a guarded buffer, ReadAll repeats it until a negative result,
// and Lines keeps only the texts. They share file_ from the base fixture, so OpenWith has to come
// first, and the case loops close the object before the next case opens it again. Many inputs are
// sized around kBlock so that a line end or a character falls on the seam between two blocks.
constexpr int32_t kBlock = QFILE_BUFFER_SIZE;

struct Call {
    int32_t result;
    std::string text;
    bool operator==(const Call& o) const { return result == o.result && text == o.text; }
};

std::ostream& operator<<(std::ostream& os, const Call& c) {
    os << "{" << c.result << ", \"";
    // The bytes are taken as unsigned so that 0xC3 prints as \xc3; a negative char would widen to
    // ffffffc3.
    for (unsigned char ch : c.text) {
        if (ch >= 32 && ch < 127) {
            os << ch;
        } else {
            // std::hex stays set on the stream, so std::dec has to follow or the next result would
            // be printed in hex.
            os << "\\x" << std::hex << static_cast<int>(ch) << std::dec;
        }
    }
    return os << "\"}";
}

class QFileReadLineTest : public QFileTestBase {
  protected:
    // A failed assertion here leaves only this helper; the calling test goes on with whatever
    // state the object has.
    void OpenWith(const std::string& bytes) {
        const std::string path = WriteBytes("lines.txt", bytes);
        ASSERT_EQ(QFILE_Open(file_.get(), path.c_str(), QFILE_O_RDONLY), 1);
    }

    Call Next(int32_t size) {
        // The # filling leaves no zero byte in the buffer, so a zero found within the first size
        // bytes was stored by the call. For sizes of zero or less only the result is reported.
        std::vector<char> buf(static_cast<size_t>(std::max(size, 0)) + 16, '#');
        const int32_t r = QFILE_ReadLine(file_.get(), buf.data(), size);
        if (size <= 0) return {r, ""};
        EXPECT_NE(std::memchr(buf.data(), 0, static_cast<size_t>(size)), nullptr)
            << "destination not terminated";
        return {r, std::string(buf.data())};
    }

    // Every call up to and including the first -1.
    std::vector<Call> ReadAll(int32_t size) {
        std::vector<Call> calls;
        // The bound turns a reader that never reports the end into a failed comparison instead of
        // an endless loop.
        for (int guard = 0; guard < 1000000; ++guard) {
            calls.push_back(Next(size));
            if (calls.back().result < 0) break;
        }
        return calls;
    }

    // The text of all calls joined by LF (the line structure of a file read whole).
    std::vector<std::string> Lines(int32_t size) {
        std::vector<std::string> lines;
        for (const Call& c : ReadAll(size)) {
            // Pieces are not joined: a line of more than size - 1 bytes gives several entries. The
            // block tests therefore pass kBlock + 100, which exceeds their longest line.
            if (c.result >= 0) lines.push_back(c.text);
        }
        return lines;
    }
};

// ------------------------------------------------------------------------------------------
// Line ends and pieces

struct LineCase {
    const char* name;
    // A std::string with its own length, so inputs can hold NUL bytes in the middle.
    std::string input;
    // The destination size counts the terminator: size 4 leaves room for three bytes of text.
    int32_t size;
    std::vector<Call> calls;
};

// With size 4, "abcdefgh\nz" gives abc, def, gh and z; the LF goes with gh. A piece that exactly
// fills the room also takes its line end along, otherwise an empty line would follow. A character
// that no longer fits waits for the next call: the euro sign needs three bytes and only one is
// left behind "ab". It is split only when it exceeds even an empty destination, as with size 3.
TEST_F(QFileReadLineTest, LineEndsAndPieces) {
    using namespace std::string_literals;
    // clang-format off
    const std::vector<LineCase> cases = {
        {"empty file", "", 80, {{-1, ""}}},
        {"empty line", "\n", 80, {{0, ""}, {-1, ""}}},
        {"last line without end", "abc", 80, {{3, "abc"}, {-1, ""}}},
        {"CR LF then LF", "a\r\n\nb", 80, {{1, "a"}, {0, ""}, {1, "b"}, {-1, ""}}},
        {"CR CR", "a\r\rb", 80, {{1, "a"}, {0, ""}, {1, "b"}, {-1, ""}}},
        {"LF CR", "a\n\rb", 80, {{1, "a"}, {0, ""}, {1, "b"}, {-1, ""}}},
        {"LF NUL and CR NUL", "a\n\0b\r\0c"s, 80, {{1, "a"}, {1, "b"}, {1, "c"}, {-1, ""}}},
        {"LF LF", "a\n\n", 80, {{1, "a"}, {0, ""}, {-1, ""}}},
        {"other control bytes end lines, tab does not", "a\tb\x01" "c\x08\x0b\x0c", 80,
         {{3, "a\tb"}, {1, "c"}, {0, ""}, {-1, ""}}},
        {"bytes 14..31 are text", "\x0e\x1f x\n", 80, {{4, "\x0e\x1f x"}, {-1, ""}}},
        {"pieces of a long line", "abcdefgh\nz", 4,
         {{3, "abc"}, {3, "def"}, {2, "gh"}, {1, "z"}, {-1, ""}}},
        {"line of exactly size - 1 takes its CR LF along", "abc\r\nx", 4,
         {{3, "abc"}, {1, "x"}, {-1, ""}}},
        {"line of exactly size - 1 at the end", "abc\r\n", 4, {{3, "abc"}, {-1, ""}}},
        {"size 1 delivers only line ends", "\n\r\n", 1, {{0, ""}, {0, ""}, {-1, ""}}},
        {"characters are not split", "ab\xe2\x82\xac", 4, {{2, "ab"}, {3, "\xe2\x82\xac"}, {-1, ""}}},
        {"a character wider than an empty line comes in parts", "\xe2\x82\xac", 3,
         {{2, "\xe2\x82"}, {1, "\xac"}, {-1, ""}}},
    };
    // clang-format on
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        OpenWith(c.input);
        EXPECT_EQ(ReadAll(c.size), c.calls);
        QFILE_Close(file_.get());
    }
}

TEST_F(QFileReadLineTest, SizeZeroStoresNothingAndReportsTheEnd) {
    OpenWith("ab\n");
    char buf[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(QFILE_ReadLine(file_.get(), buf, 0), 0);
    EXPECT_EQ(QFILE_ReadLine(file_.get(), buf, -5), 0);
    EXPECT_EQ(buf[0], '#');
    // This call takes "ab" and its LF, which leaves nothing to read, so the same size 0 call that
    // gave 0 before now gives -1.
    EXPECT_EQ(QFILE_ReadLine(file_.get(), buf, 4), 2);
    EXPECT_EQ(QFILE_ReadLine(file_.get(), buf, 0), -1);
}

TEST_F(QFileReadLineTest, CrAtTheEndOfABlockAndLfAtTheStartOfTheNext) {
    // CR at byte 65,535, LF at byte 65,536.
    OpenWith(std::string(kBlock - 1, 'x') + "\r\ny\n");
    // If the pairing of CR and LF were lost when the next block is loaded, an empty line would
    // appear between the two and the count would be 3.
    const auto lines = Lines(kBlock + 100);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(kBlock - 1, 'x'));
    EXPECT_EQ(lines[1], "y");
}

TEST_F(QFileReadLineTest, UnpairedCrAtABlockEndStillEndsOneLine) {
    OpenWith(std::string(kBlock - 1, 'x') + "\ry");
    const auto lines = Lines(kBlock + 100);
    ASSERT_EQ(lines.size(), 2u);
    // The first byte of the new block is text, so looking for a partner of the CR must not swallow
    // it.
    EXPECT_EQ(lines[1], "y");
}

TEST_F(QFileReadLineTest, LongLinesInPiecesAcrossBlocksLoseNothing) {
    std::string line;
    for (int i = 0; line.size() < 3 * kBlock; ++i) {
        line += (i % 7 == 0) ? "\xc3\xa9" : "word\t";  // é now and then
    }
    OpenWith(line + "\r\nnext\n");
    for (int32_t size : {5, 64, 1000, kBlock + 1}) {
        // Going back to the start lets each size read the same open file from its first byte.
        QFILE_Seek(file_.get(), 0, 0);
        std::string joined;
        std::vector<Call> calls = ReadAll(size);
        // Also keeps the index size() - 2 below in range.
        ASSERT_GE(calls.size(), 3u);
        // The last two calls are "next" and the -1, so they stay out of the joined text. Adding 2
        // to i avoids an unsigned subtraction.
        for (size_t i = 0; i + 2 < calls.size(); ++i) {
            EXPECT_LE(calls[i].result, size - 1);
            joined += calls[i].text;
        }
        EXPECT_TRUE(joined == line) << "size " << size;
        EXPECT_EQ(calls[calls.size() - 2].text, "next");
    }
}

// ------------------------------------------------------------------------------------------
// Decoding

TEST_F(QFileReadLineTest, ByteOrderMarkAndDecoding) {
    // clang-format off
    const std::vector<LineCase> cases = {
        {"UTF-8 passes unchanged", "\xc3\xa9|\xe2\x82\xac|\xf0\x9f\x98\x80", 80,
         {{11, "\xc3\xa9|\xe2\x82\xac|\xf0\x9f\x98\x80"}, {-1, ""}}},
        {"Windows-1252 becomes UTF-8", "\xe9|\x80|\x81|\x9f", 80,
         {{12, "\xc3\xa9|\xe2\x82\xac|\xc2\x81|\xc5\xb8"}, {-1, ""}}},
        {"byte-order mark is skipped", "\xef\xbb\xbf" "abc", 80, {{3, "abc"}, {-1, ""}}},
        {"byte-order mark alone", "\xef\xbb\xbf", 80, {{-1, ""}}},
        {"stray bytes after a byte-order mark", "\xef\xbb\xbf\xe9|\xc3\xa9", 80,
         {{5, "\xc2\xbf|\xc3\xa9"}, {-1, ""}}},
        {"the mark inside a file is a character", "a\xef\xbb\xbf", 80,
         {{4, "a\xef\xbb\xbf"}, {-1, ""}}},
        {"cut sequence before a line end", "\xe2\x82\nx", 80,
         {{5, "\xc3\xa2\xe2\x80\x9a"}, {1, "x"}, {-1, ""}}},
        {"cut sequence at the end of the file", "a\xe2\x82", 80,
         {{6, "a\xc3\xa2\xe2\x80\x9a"}, {-1, ""}}},
        {"cut sequence in a UTF-8 file", "\xef\xbb\xbf\xe2\x82\nx", 80,
         {{4, "\xc2\xbf\xc2\xbf"}, {1, "x"}, {-1, ""}}},
        {"control byte inside a sequence", "\xc3\x01z", 80,
         {{2, "\xc3\x83"}, {1, "z"}, {-1, ""}}},
        {"decoded characters do not split", "a\xe9\x80", 4,
         {{3, "a\xc3\xa9"}, {3, "\xe2\x82\xac"}, {-1, ""}}},
    };
    // clang-format on
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        OpenWith(c.input);
        // Results count the bytes delivered, not those read. Without a mark, E9, 80, 81 and 9F
        // become 2, 3, 2 and 2 bytes, and three bars make 12. Behind a mark a stray byte becomes
        // C2 BF instead, so E2 82 gives 4 bytes there but 5 without the mark.
        EXPECT_EQ(ReadAll(c.size), c.calls);
        QFILE_Close(file_.get());
    }
}

TEST_F(QFileReadLineTest, EncodingFollowsTheByteOrderMark) {
    OpenWith("\xef\xbb\xbfx\n");
    EXPECT_EQ(file_->iEncoding, QFILE_ENCODING_8BIT);
    EXPECT_EQ(Next(80).text, "x");
    // The mark is recognised by the first read, not by the open, and opening the next file sets
    // the field back to 8-bit.
    EXPECT_EQ(file_->iEncoding, QFILE_ENCODING_UTF8);
    QFILE_Close(file_.get());
    OpenWith("x\n");
    EXPECT_EQ(Next(80).text, "x");
    EXPECT_EQ(file_->iEncoding, QFILE_ENCODING_8BIT);
}

TEST_F(QFileReadLineTest, SequenceSplitAcrossBlocks) {
    // C3 at byte 65,535, A9 at 65,536; a 4-byte character two bytes later spans nothing.
    OpenWith(std::string(kBlock - 1, 'a') + "\xc3\xa9" + "b\n");
    const auto lines = Lines(kBlock + 100);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0] == std::string(kBlock - 1, 'a') + "\xc3\xa9" + "b");
    // A stray lead byte at the block end followed by ASCII in the next block.
    QFILE_Close(file_.get());
    OpenWith(std::string(kBlock - 1, 'a') + "\xc3" + "b\n");
    const auto stray = Lines(kBlock + 100);
    ASSERT_EQ(stray.size(), 1u);
    // C3 followed by b is no sequence, so it is decoded alone as Windows-1252 into C3 83, and b
    // remains a character of its own.
    EXPECT_TRUE(stray[0] == std::string(kBlock - 1, 'a') + "\xc3\x83" + "b");
}

TEST_F(QFileReadLineTest, SeekDropsHalfDeliveredText) {
    OpenWith("a\xe2\x82\xac\n");
    EXPECT_EQ(Next(3), (Call{1, "a"}));  // the euro sign waits for the next call
    ASSERT_EQ(QFILE_Seek(file_.get(), 0, 0), 0);
    // If the seek kept the waiting euro sign, it would come out ahead of the a.
    EXPECT_EQ(Next(80), (Call{4, "a\xe2\x82\xac"}));
}

// Reads a fixture file and compares its lines with the text Python's codecs gave for it.
void CompareWithFixture(const std::string& name, const std::vector<std::string>& lines) {
    const std::string expected =
        QFileTestBase::ReadBytes(std::string(TELVORO_FIXTURES_DIR) + "/" + name + "_expected.txt");
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> want;
    size_t start = 0;
    for (size_t lf; (lf = expected.find('\n', start)) != std::string::npos; start = lf + 1) {
        want.push_back(expected.substr(start, lf - start));
    }
    // The rest behind the last LF counts as a line even when empty, so a final LF in the expected
    // text asks for one more, empty line.
    want.push_back(expected.substr(start));
    // Equal counts are required before the loop uses one index for both lists.
    ASSERT_EQ(lines.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines[i], want[i]) << "line " << i + 1;
}

TEST_F(QFileReadLineTest, MatchesPythonCodecsForWindows1252AndUtf8) {
    for (const char* name : {"line_reader_cp1252", "line_reader_bom"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(TELVORO_FIXTURES_DIR) + "/" + name + "_input.bin";
        ASSERT_EQ(QFILE_Open(file_.get(), path.c_str(), QFILE_O_RDONLY), 1);
        // Lines of more than 4095 decoded bytes would arrive in pieces and no longer match the
        // expected list.
        CompareWithFixture(name, Lines(4096));
        QFILE_Close(file_.get());
    }
}

}  // namespace

}  // namespace qfile_readline_test
