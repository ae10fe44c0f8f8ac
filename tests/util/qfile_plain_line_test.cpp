// Lines taken in place from the block buffer: whatever the file holds, taking the plain lines
// in place and leaving the rest to QFILE_ReadLine gives the lines QFILE_ReadLine alone gives.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "util/qfile.h"
#include "util/qfile_test_support.h"

namespace qfile_plain_line_test {

namespace {

constexpr int32_t kBlock = QFILE_BUFFER_SIZE;
constexpr int32_t kLineSize = 256;

bool IsLineEndByte(unsigned char c) {
    return c <= 13 && c != 9;
}

class QFilePlainLineTest : public QFileTestBase {
  protected:
    void Open(const std::string& bytes) {
        const std::string path = WriteBytes("lines.txt", bytes);
        ASSERT_EQ(QFILE_Open(file_.get(), path.c_str(), QFILE_O_RDONLY), 1);
    }

    std::vector<std::string> ReadLinesOnly(const std::string& bytes) {
        Open(bytes);
        std::vector<std::string> lines;
        char line[kLineSize];
        while (QFILE_ReadLine(file_.get(), line, kLineSize) >= 0) lines.emplace_back(line);
        QFILE_Close(file_.get());
        return lines;
    }

    // Plain lines in place, the others by QFILE_ReadLine; counts the lines taken in place.
    std::vector<std::string> TakeLines(const std::string& bytes, int32_t slack, int& inPlace) {
        Open(bytes);
        std::vector<std::string> lines;
        inPlace = 0;
        char copy[kLineSize];
        const char* const buffer = reinterpret_cast<const char*>(file_->bBuffer);
        for (;;) {
            const char* line = nullptr;
            const int32_t n = QFILE_TakePlainLine(file_.get(), kLineSize - 1, slack, &line);
            if (n >= 0) {
                ++inPlace;
                EXPECT_GE(line, buffer);
                EXPECT_LE(line + n + 1 + slack, buffer + kBlock) << "no room behind the line";
                EXPECT_TRUE(IsLineEndByte(static_cast<unsigned char>(line[n])));
                lines.emplace_back(line, static_cast<size_t>(n));
                continue;
            }
            if (QFILE_ReadLine(file_.get(), copy, kLineSize) < 0) break;
            lines.emplace_back(copy);
        }
        QFILE_Close(file_.get());
        return lines;
    }

    void ExpectSameLines(const std::string& bytes, int32_t slack, const char* name) {
        int inPlace = 0;
        const std::vector<std::string> expected = ReadLinesOnly(bytes);
        EXPECT_EQ(TakeLines(bytes, slack, inPlace), expected) << name << ", slack " << slack;
    }
};

// Text made mostly of plain lines, with every kind of line end and pair of line ends, tabs
// and control characters that are not line ends, Windows-1252 and UTF-8 characters, broken
// sequences, long lines that come in pieces, and lines that end or break at a block's end.
std::string RandomText(uint32_t seed, size_t size) {
    using namespace std::string_literals;
    std::mt19937 random(seed);
    static const std::string kEnds[] = {"\n"s,   "\r"s,   "\n\r"s, "\r\r\n"s, "\n\0"s,
                                        "\r\0"s, "\0"s,   "\x01"s, "\x0b"s,   "\n\n"s};
    static const std::string kOdd[] = {"\t", "\x0e", "\x1f", "\xe4", "\xc3\xa4", "\xe2\x82\xac", "\xe2\x82", "\x80"};
    std::string text;
    while (text.size() < size) {
        const uint32_t kind = random() % 100;
        size_t length = random() % 90;
        if (kind < 3) length = 240 + random() % 40;  // about the longest line, and beyond it
        for (size_t i = 0; i < length; ++i) text += static_cast<char>(' ' + random() % 95);
        if (kind >= 3 && kind < 8) text += kOdd[random() % std::size(kOdd)];
        text += random() % 4 != 0 ? "\r\n"s : kEnds[random() % std::size(kEnds)];
    }
    return text;
}

}  // namespace

TEST_F(QFilePlainLineTest, RandomTextGivesTheLinesOfTheLineReader) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        const std::string text = RandomText(seed, 3 * static_cast<size_t>(kBlock) + seed * 77);
        for (int32_t slack : {0, 32, 300}) ExpectSameLines(text, slack, ("seed " + std::to_string(seed)).c_str());
    }
}

TEST_F(QFilePlainLineTest, LinesAtTheEdgesOfABlockAndOfTheLine) {
    using namespace std::string_literals;
    const std::string line80(80, 'x');
    // Plain lines up to the first block's last `before` bytes, where the given bytes begin.
    auto acrossBlockEnd = [&](const std::string& tail, size_t before) {
        std::string text;
        while (text.size() + 82 < static_cast<size_t>(kBlock) - before) text += line80 + "\r\n";
        text += std::string(static_cast<size_t>(kBlock) - before - text.size(), 'y');
        return text + tail + "after\r\nlast";
    };
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"CR ends the block, LF begins the next", acrossBlockEnd("\r\n", 1)},
        {"an empty line's CR ends the block", acrossBlockEnd("\r\n\r\n", 3)},
        {"CR NUL split", acrossBlockEnd("\r\0"s, 1)},
        {"a line broken by the block's end", acrossBlockEnd("tail\r\n", 3)},
        {"a line with little room behind it", acrossBlockEnd("tail\r\n", 20)},
        {"the line end is the block's last byte", acrossBlockEnd("tail\n", 5)},
        {"a line of 255 characters, of 256, of 300",
         "head\r\n" + std::string(255, 'a') + "\r\n" + std::string(256, 'b') + "\r\n" + std::string(300, 'c') + "\n"},
        {"a byte-order mark", "\xEF\xBB\xBFkHz;Station\r\n" + line80 + "\r\n"},
        {"empty lines and no final line end", "\r\n\r\n\n\n\r\r" + line80 + "\r\n\r\nend"},
        {"a character of two bytes then plain lines", "\xc3\xa4x\r\n" + line80 + "\r\n" + line80},
    };
    for (const Case& c : cases) {
        for (int32_t slack : {0, 32}) ExpectSameLines(c.text, slack, c.name);
    }
}

TEST_F(QFilePlainLineTest, PlainLinesAreTakenInPlaceButNotTheFirstOrThoseWithoutRoom) {
    std::string text = "headline\r\n";
    for (int i = 0; i < 2000; ++i) text += "7100.0;0100-0200;station " + std::to_string(i) + "\r\n";
    int inPlace = 0;
    const std::vector<std::string> lines = TakeLines(text, 32, inPlace);
    ASSERT_EQ(lines.size(), 2001u);
    // The first line may begin with a byte-order mark; lines near a block's end lack room.
    EXPECT_GT(inPlace, 1990);
    EXPECT_LT(inPlace, 2001);
    EXPECT_EQ(TakeLines(text, kBlock, inPlace).size(), 2001u);
    EXPECT_EQ(inPlace, 0) << "a line never has a whole block behind it";
    Open(text);
    const char* line = nullptr;
    EXPECT_EQ(QFILE_TakePlainLine(file_.get(), -1, 0, &line), -1);
    EXPECT_EQ(QFILE_TakePlainLine(file_.get(), 255, -1, &line), -1);
    EXPECT_EQ(QFILE_TakePlainLine(file_.get(), 255, 0, nullptr), -1);
    QFILE_Close(file_.get());
    EXPECT_EQ(QFILE_TakePlainLine(file_.get(), 255, 0, &line), -1) << "closed";
}

}  // namespace qfile_plain_line_test
