/*
 * Checks how received codes turn into terminal text, how the terminal log is named, appended to
 * and shut on errors, and how single characters turn into bit symbols. The character tests take
 * TERM_RxShow as the full rule and hold the shortcut TERM_RxPlainByte against it. The log tests
 * work on real files, going through Open, Write and Close and then reading the bytes back. The
 * full-disk test needs a small mounted file system and skips itself where there is none.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "config/digimode_settings.h"
#include "digimodes/terminal_rx.h"
#include "support/small_tmpfs.h"
#include "support/test_support.h"
#include "util/date_time.h"

namespace terminal_rx_test {

namespace {

// Binary mode keeps "\r\n" as two bytes, so a comparison sees what was really written. A file that
// cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The 0x2000 and 0x4000 bits turn a code red and are not part of the character: 'x' | 0x2000 shows
// a red "x", while 0x2000 alone has no character left and shows nothing.
TEST(TerminalRxShow, CharacterRules)
{
    t_DigM_Settings plain{};
    t_DigM_Settings slashed{};
    slashed.UseSlashZero = 1;
    const struct {
        int code;
        const t_DigM_Settings* s;
        E_TermRxAction action;
        const char* text;
        bool red;
    } kCases[] = {
        {'A', &plain, E_TermRxAction::Text, "A", false},
        {13, &plain, E_TermRxAction::Text, "\r\n", false},
        {10, &plain, E_TermRxAction::Text, "\r\n", false},
        {7, &plain, E_TermRxAction::Text, "{7}", false},
        {'0', &plain, E_TermRxAction::Text, "0", false},
        {'0', &slashed, E_TermRxAction::Text, "\xD8", false},
        {0xE9, &plain, E_TermRxAction::Text, "\xE9", false},
        {'x' | 0x2000, &plain, E_TermRxAction::Text, "x", true},
        {'y' | 0x4000, &plain, E_TermRxAction::Text, "y", true},
        {8, &plain, E_TermRxAction::Backspace, "", false},
        {2286, &plain, E_TermRxAction::Clear, "", false},
        {2287, &plain, E_TermRxAction::Nothing, "", false},  // no time format chosen
        {2302, &plain, E_TermRxAction::Nothing, "", false},  // Baudot shift: no character
        {0x2000, &plain, E_TermRxAction::Nothing, "", false},
        {0, &plain, E_TermRxAction::Nothing, "", false},
        {-1, &plain, E_TermRxAction::Nothing, "", false},
    };
    for (const auto& c : kCases) {
        const T_TermRxShow show = TERM_RxShow(c.code, *c.s, 0.0);
        EXPECT_EQ(show.Action, c.action) << c.code;
        EXPECT_EQ(show.Text, c.text) << c.code;
        EXPECT_EQ(show.Red, c.red) << c.code;
    }
}

// The window takes plain characters without building their text: wherever that shortcut
// applies, it must show exactly what the full rule shows, for every entry and both zero styles.
TEST(TerminalRxShow, PlainByteAgreesWithTheFullRule)
{
    for (const int32_t slashZero : {0, 1}) {
        t_DigM_Settings s{};
        s.UseSlashZero = slashZero;
        // Without this count, a shortcut that refused every code would skip each comparison below
        // and still pass.
        int plainCount = 0;
        for (int code = -300; code <= 0x8000; ++code) {
            const int plain = TERM_RxPlainByte(code, s);
            if (plain < 0) continue;
            ++plainCount;
            const T_TermRxShow show = TERM_RxShow(code, s, 0.0);
            ASSERT_EQ(show.Action, E_TermRxAction::Text) << code;
            ASSERT_EQ(show.Text, std::string(1, static_cast<char>(plain))) << code;
            ASSERT_FALSE(show.Red) << code;
        }
        // All of 32..255 but a slashed zero takes the shortcut.
        EXPECT_EQ(plainCount, 224 - slashZero) << slashZero;
    }
}

TEST(TerminalRxShow, TimeStampFormats)
{
    const double t = UTL_DateTimeToUnix(2026, 12, 15, 9, 5, 7.5);
    // Indexed by PrintDateOrTime; 0 prints nothing, and neither does 5, one past the last format.
    // The 7.5 seconds print as 07, so the fraction is cut and not rounded up.
    const char* kExpected[] = {"", "09:05 ", "09:05:07 ", "2026-12-15 09:05 ", "2026-12-15 09:05:07 ", ""};
    for (int format = 0; format < 6; ++format) {
        t_DigM_Settings s{};
        s.PrintDateOrTime = format;
        EXPECT_EQ(TERM_RxShow(2287, s, t).Text, kExpected[format]) << format;
    }
}

TEST(TerminalLog, AppendsAndExpandsTheDate)
{
    test_support::TempDir dir;
    const double t = UTL_DateTimeToUnix(2026, 12, 15, 9, 5, 7);
    // A relative name goes into the given folder with the date tag filled in from t; an absolute
    // path keeps its own folder.
    const std::string path = TERM_LogFilePath("Term1_<YYYYMMDD>.txt", dir.path(), t);
    EXPECT_EQ(path, dir.file("Term1_20261215.txt"));
    EXPECT_EQ(TERM_LogFilePath("/abs/x.txt", dir.path(), t), "/abs/x.txt");
    {
        std::ofstream(path) << "old\r\n";
    }
    C_TermLog log;
    std::string error;
    ASSERT_TRUE(log.Open(path, &error)) << error;
    EXPECT_TRUE(log.Write("new {7}\r\n", &error));
    log.Close();
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(ReadAll(path), "old\r\nnew {7}\r\n");
}

TEST(TerminalLog, OpenFailureLeavesLoggingOff)
{
    C_TermLog log;
    std::string error;
    EXPECT_FALSE(log.Open("/nonexistent-folder/x/log.txt", &error));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(error.empty());
}

TEST(TerminalLog, FullDiskClosesTheLogWithTheSystemText)
{
    test_support::SmallTmpfs fs("64k");
    if (!fs.mounted()) GTEST_SKIP() << fs.why();
    C_TermLog log;
    std::string error;
    ASSERT_TRUE(log.Open(fs.file("log.txt"), &error));
    // Filled only after Open has succeeded, so that the failure hits Write.
    ASSERT_TRUE(fs.FillUp());
    const std::string line(4096, 'x');
    bool failed = false;
    // 100 lines of 4096 bytes make 409600, over six times the 64k size, so a write must fail even
    // if some early ones still fit.
    for (int i = 0; i < 100 && !failed; ++i) failed = !log.Write(line, &error);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(log.IsOpen());
    EXPECT_NE(error.find("space"), std::string::npos) << error;
}

TEST(RawBitReader, BitsCommentsAndErasures)
{
    const struct {
        const char* text;
        std::vector<int> symbols;
    } kCases[] = {
        {"10(0101)1?", {1, 0, 1, 2}},
        {"0\xD8 x\r\n1", {0, 0, 1}},
        {"((1)1", {1}},  // comments do not nest
        {"(1", {}},
        {")1", {1}},
    };
    for (const auto& c : kCases) {
        // Each case needs a new reader, since an open "(" is remembered between calls of Feed:
        // after "(1" the next case would still count as comment.
        C_RawBitReader reader;
        std::vector<int> got;
        for (const char* p = c.text; *p != '\0'; ++p) {
            // The cast keeps 0xD8, which reads as a zero bit, from arriving as a negative number
            // where char is signed.
            const int s = reader.Feed(static_cast<uint8_t>(*p));
            if (s != C_RawBitReader::kNone) got.push_back(s);
        }
        EXPECT_EQ(got, c.symbols) << c.text;
    }
    EXPECT_EQ(C_RawBitReader::SoftValue(C_RawBitReader::kZero), -1.0f);
    EXPECT_EQ(C_RawBitReader::SoftValue(C_RawBitReader::kOne), 1.0f);
    EXPECT_EQ(C_RawBitReader::SoftValue(C_RawBitReader::kErased), 0.0f);
}

}  // namespace

}  // namespace terminal_rx_test
