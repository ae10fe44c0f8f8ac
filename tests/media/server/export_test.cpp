// The periodic export and the FFT export: columns written through the real interpreter into
// real files in a temporary data folder, lines driven by spectra published on the spectrum feed,
// the clock shifted to place the precise interval, channels, full disks and the "export" object.
#include "media/server/export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/user_config.h"
#include "display/display_layout.h"
#include "dsp/spectrum_feed.h"
#include "dsp/spectrum_record.h"
#include "platform/instance_info.h"
#include "script/interpreter.h"
#include "support/script_call.h"
#include "support/small_tmpfs.h"
#include "support/test_support.h"
#include "export_test_support.h"

namespace export_test {

namespace {

using export_test::SetColumn;
using test_support::CallScript;
using test_support::ReadFile;
using test_support::WriteFile;

// Fetching takes the messages out of the queue, so a second call returns only what was queued
// since the first. Tests rely on this to show that a repeated failure stays silent.
std::vector<std::string> DrainMessages()
{
    std::vector<std::string> lines;
    for (std::string line; CLI_FetchQueuedMessage(&line);) lines.push_back(line);
    return lines;
}

bool AnyMessageHas(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& l : lines) {
        if (l.find(text) != std::string::npos) return true;
    }
    return false;
}

// Each test starts with three columns and an empty message queue, publishes spectra through
// PublishLine and then looks at the files, the messages and ExportState. The export runs inside
// the publishing call, so the results can be read right after it.
class ExportTest : public export_test::ExportFixture {
  protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        T_ExportConfig& e = UConfig.Export;
        e.NrOfColumns = 3;
        // Columns with flags 0 go into both files. Column C carries the file #2 flag and is left
        // out of file #1, where only the separator after B remains.
        SetColumn(0, "A", "1.5", "0.0", 0);
        SetColumn(1, "B", "2", "0", 0);
        SetColumn(2, "C", "3", "0", CFG_EXPORT_COLUMN_FILE2);
        std::snprintf(e.FftExportFileName, sizeof e.FftExportFileName, "fft.txt");
        UConfig.Interpreter.MsgDisplay = CFG_MSG_ERRORS | CFG_MSG_FILE_ACTIONS;
        // The second channel stays unconnected here; the tests that want its values in the FFT
        // lines set this to 1.
        UConfig.Analyser[0].ConnectSpectrumCh2To = 0;
        // Messages left from earlier work are dropped first, so a test finds only its own.
        DrainMessages();
        CLI_SetMessageWindowReady(1);
    }
    void TearDown() override
    {
        CLI_SetMessageWindowReady(0);
        DrainMessages();
        SPECFEED_Clear();
        ExportFixture::TearDown();
    }
    // The interpreter's clock, which the export reads, shows `unixTime` from now on.
    static void SetClock(double unixTime)
    {
        // The time sits in a static member because the clock callback captures nothing. Each
        // further call moves the time the callback returns.
        fakeNow_ = unixTime;
        CLI_SetClock([] { return fakeNow_; });
    }
    static inline double fakeNow_ = 0.0;
    // A real spectrum of `bins` bins (10 Hz wide, levels i / 10) published as the main
    // analyser's line, as the analysis driver does.
    void PublishLine(int bins = 8, int analyser = 0, int channels = 1)
    {
        // Unused channels stay null.
        T_SPECTRUM* spectra[2] = {};
        for (int c = 0; c < channels; ++c) {
            spectra[c] = NewSpectrum(SPECTRUM_TYPE_REAL, 0, bins);
            // A failed assertion leaves only this helper, not the test that called it.
            ASSERT_NE(spectra[c], nullptr);
            spectra[c]->dblBinWidth_Hz = 10.0;
            spectra[c]->dblUnixTime = 1.7e9;
            spectra[c]->iChannel = c;
            // The level values follow the record's header directly, SPECTRUM_HEADER_SIZE bytes
            // from its start.
            float* levels = reinterpret_cast<float*>(reinterpret_cast<char*>(spectra[c]) + SPECTRUM_HEADER_SIZE);
            // The second channel lies 1.0 higher, so the channels can be told apart: bin 3 holds
            // 0.3 in channel 0 and 1.3 in channel 1.
            for (int i = 0; i < bins; ++i) levels[i] = static_cast<float>(i) / 10.0f + static_cast<float>(c);
            const int slot = SPECFEED_Slot(analyser, c);
            // The slot owns its spectrum. The old record has to be deleted before the pointer is
            // overwritten, or it would leak.
            DeleteSpectrum(&CurrentSpectra[slot]);
            CurrentSpectra[slot] = spectra[c];
        }
        // The feed gets a pointer to the slot of channel 0 and the channel count, so the slots of
        // one analyser have to be adjacent.
        SPECFEED_Publish(analyser, &CurrentSpectra[SPECFEED_Slot(analyser, 0)], channels);
    }
    std::string File(const char* name) const { return ReadFile(dir_.file(name)); }
    bool Exists(const char* name) const { return std::filesystem::exists(dir_.file(name)); }

};

// Python's csv module reads the tab-separated file: one row per line, fields joined by '|'.
std::string ReadWithPythonCsv(const std::string& path)
{
    // newline='' keeps Python from translating the line ends, so the csv module sees the CR LF
    // itself. With 2>&1 a Python error shows up in the compared text.
    const std::string command = "python3 -c \"import csv,sys\nfor r in csv.reader(open(sys.argv[1], newline=''), "
                                "delimiter='\\t'): print('|'.join(r))\" '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "<no python>";
    std::string out;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    return out;
}

TEST_F(ExportTest, ColumnsGoIntoTheirFilesAndPythonReadsBoth)
{
    UConfig.Export.Active = CFG_EXPORT_FILE1_ACTIVE | CFG_EXPORT_FILE2_ACTIVE;
    PublishLine();
    PublishLine();
    // Column C goes to file #2 only; file #1 keeps the separator after B.
    EXPECT_EQ(File("one.txt"), "A\tB\t\r\n1.5\t2\t\r\n1.5\t2\t\r\n");
    EXPECT_EQ(File("two.txt"), "A\tB\tC\r\n1.5\t2\t3\r\n1.5\t2\t3\r\n");
    // The files were already compared byte by byte above; without Python only the second reading
    // is skipped.
    if (std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 with csv missing";
    // The separator at the end of each line reads as an empty third field, hence the final '|'.
    EXPECT_EQ(ReadWithPythonCsv(dir_.file("one.txt")), "A|B|\n1.5|2|\n1.5|2|\n");
    EXPECT_EQ(ReadWithPythonCsv(dir_.file("two.txt")), "A|B|C\n1.5|2|3\n1.5|2|3\n");
}

TEST_F(ExportTest, OnlyTheMainAnalyserDrivesTheExport)
{
    UConfig.Export.Active = CFG_EXPORT_FILE1_ACTIVE;
    PublishLine(8, 1);
    // The second analyser's line does not even create the file.
    EXPECT_FALSE(Exists("one.txt"));
    PublishLine(8, 0);
    EXPECT_EQ(File("one.txt"), "A\tB\t\r\n1.5\t2\t\r\n");
}

TEST_F(ExportTest, HeaderOnlyWhenTheFileHoldsAtMostFiveBytes)
{
    struct Case {
        const char* before;
        bool header;
    } cases[] = {{"", true}, {"12345", true}, {"123456", false}};
    UConfig.Export.Active = CFG_EXPORT_FILE1_ACTIVE;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // Resets the export state left by the previous case, so that the file is opened again and
        // the header decided from its new contents.
        EXPORT_Init();
        WriteFile(dir_.file("one.txt"), c.before);
        PublishLine();
        // The old contents always stay in front: "12345" is followed by the header and the line,
        // "123456" by the line alone.
        const std::string expected = std::string(c.before) + (c.header ? "A\tB\t\r\n" : "") + "1.5\t2\t\r\n";
        EXPECT_EQ(File("one.txt"), expected);
    }
}

TEST_F(ExportTest, PreciseIntervalLandsOnTheGridAndWritesAgainAtOnce)
{
    T_ExportConfig& e = UConfig.Export;
    e.Active = CFG_EXPORT_FILE1_ACTIVE;
    e.UsePreciseInterval = 1;
    e.WriteIntervalSec = 10.0;
    e.NextWriteTime = 100.0;
    SetColumn(0, "T", "now", "0.0", 0);
    e.NrOfColumns = 1;
    struct Step {
        double now;
        bool written;
        // Expected NextWriteTime after the step. At 135 the time due was 100, and one interval
        // more would still be past, so it moves to the grid point 130. That is past too, so 135.5
        // writes again and moves it to 140. At 139 nothing is due; 140.2 writes and gives 150, 151
        // gives 160.
        double next;
    } steps[] = {{135.0, true, 130.0}, {135.5, true, 140.0}, {139.0, false, 140.0},
                 {140.2, true, 150.0}, {151.0, true, 160.0}};
    // Counting the header from the start works only because the first step writes; the header goes
    // out together with the first line.
    int lines = 1;  // the header
    for (const Step& s : steps) {
        SCOPED_TRACE(s.now);
        SetClock(s.now);
        PublishLine();
        if (s.written) ++lines;
        EXPECT_NEAR(e.NextWriteTime, s.next, 1e-9);
        EXPECT_EQ(static_cast<int>(test_support::SplitLines(File("one.txt")).size()), lines);
    }
    // The written values are the injected clock's.
    const std::vector<std::string> rows = test_support::SplitLines(File("one.txt"));
    // The header and four written lines; the step at 139 added none.
    ASSERT_EQ(rows.size(), 5u);
    // Only the whole seconds are compared. Row 2 belongs to 135.5, so row 3 is the line written at
    // 140.2.
    EXPECT_EQ(rows[1].substr(0, 3), "135");
    EXPECT_EQ(rows[3].substr(0, 3), "140");
}

TEST_F(ExportTest, IntervalZeroNeverWrites)
{
    UConfig.Export.Active = CFG_EXPORT_FILE1_ACTIVE;
    UConfig.Export.UsePreciseInterval = 1;
    UConfig.Export.WriteIntervalSec = 0.0;
    // A time due of 0 has long passed, so only the zero interval can hold the lines back.
    UConfig.Export.NextWriteTime = 0.0;
    for (int i = 0; i < 3; ++i) PublishLine();
    EXPECT_FALSE(Exists("one.txt"));
}

TEST_F(ExportTest, PowerFailSafeClosesAfterEveryLine)
{
    UConfig.Export.Active = CFG_EXPORT_FILE1_ACTIVE;
    UConfig.Export.PwrFailSafe = 1;
    PublishLine();
    // -1 marks a closed file. The next line has to open it again.
    EXPECT_EQ(ExportState.FileHandles[0], -1);
    // The header "A\tB\t\r\n" has 6 bytes and the line "1.5\t2\t\r\n" has 8, together 14.
    EXPECT_TRUE(AnyMessageHas(DrainMessages(), "Closed export file, size=14"));
    UConfig.Export.PwrFailSafe = 0;
    PublishLine();
    EXPECT_GE(ExportState.FileHandles[0], 0);
    // The reopened file already holds 14 bytes, more than the 5 that still allow a header, so only
    // the 8 bytes of the new line are added.
    EXPECT_EQ(ExportState.FileSizes[0], 22);
}

TEST_F(ExportTest, FailingColumnWritesTheErrorValueAndTheLineStillGoesOut)
{
    UConfig.Export.Active = CFG_EXPORT_FILE1_ACTIVE;
    SetColumn(1, "B", "no_such_thing+1", "0", 0);
    PublishLine();
    EXPECT_EQ(ExportState.ColumnValues[1], 1e300);
    char expected[EXPORT_COLUMN_TEXT_SIZE];
    // The error value goes through the column's own format, so the expected text is built with the
    // same function instead of being spelled out.
    CLI_FormatNumber("0", 1e300, expected, EXPORT_COLUMN_TEXT_SIZE - 1);
    // SplitLines cuts at the line feed only, so the CR stays at the end of the row.
    EXPECT_EQ(test_support::SplitLines(File("one.txt")).at(1), std::string("1.5\t") + expected + "\t\r");
}

TEST_F(ExportTest, CommandsRunAfterSpectrumAndAroundEachWrite)
{
    T_ExportConfig& e = UConfig.Export;
    e.Active = CFG_EXPORT_FILE1_ACTIVE;
    // Runs before the columns are evaluated: column A reads the 7 and writes 14. Script indices
    // start at 1, so value[3] belongs to column C, whose own result is 3.
    std::snprintf(e.CmdAfterSpectrum, sizeof e.CmdAfterSpectrum, "export.value[3]=7");
    std::snprintf(e.CmdBeforeWrite, sizeof e.CmdBeforeWrite, "export.title[1]=\"Before\"");
    std::snprintf(e.CmdAfterWrite, sizeof e.CmdAfterWrite, "export.title[2]=\"After\"");
    SetColumn(0, "A", "export.value[3]*2", "0", 0);
    PublishLine();
    // The titles changed before the header was built; the after-write one only later.
    EXPECT_EQ(test_support::SplitLines(File("one.txt")).at(0), "Before\tB\t\r");
    EXPECT_EQ(test_support::SplitLines(File("one.txt")).at(1), "14\t2\t\r");
    // title[2] in the script is Columns[1] here. The header in the file still shows "B" because it
    // was written before this command ran.
    EXPECT_STREQ(e.Columns[1].Title, "After");
}

TEST_F(ExportTest, FortyLongColumnsBuildTheWholeLineAndTheWrittenLineIsCapped)
{
    T_ExportConfig& e = UConfig.Export;
    e.Active = CFG_EXPORT_FILE1_ACTIVE;
    e.NrOfColumns = CFG_MAX_EXPORT_COLUMNS;
    // A time pattern copies what is not a field: 32 characters per column.
    const std::string format = "hh" + std::string(30, 'x');
    for (int i = 0; i < CFG_MAX_EXPORT_COLUMNS; ++i) SetColumn(i, "T", "1", format.c_str(), 0);
    // The data line is built from stored column values, so they have to be evaluated first.
    EXPORT_EvaluateColumns();
    const std::string line = EXPORT_BuildDataLine(0);
    // 40 columns of 32 characters and the 39 separators between them make 1319 characters, none of
    // them cut while building.
    EXPECT_EQ(line.size(), 40u * 32u + 39u);
    ASSERT_EQ(EXPORT_WriteLine(0, line.c_str()), 1);
    const std::vector<std::string> rows = test_support::SplitLines(File("one.txt"));
    // The first row is the header, which the write puts into the new file before the line.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].size(), static_cast<size_t>(EXPORT_MAX_LINE_CHARS) + 1);  // and the CR
}

TEST_F(ExportTest, SizesPastTwoGigabytesStayPositive)
{
    // A sparse file of 3 GiB: no header goes into it, and its size is kept whole.
    const int fd = open(dir_.file("one.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // 3 GiB are 3221225472 bytes, beyond the 2147483647 of a signed 32-bit integer. The shift has
    // to be done in 64 bits for the same reason.
    const int64_t size = int64_t{3} << 30;
    // Extending by ftruncate leaves a hole, so the test needs hardly any disk space.
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
    ASSERT_EQ(EXPORT_WriteLine(0, "x"), 1);
    // Three bytes are added, "x" and CR LF. The size found on opening is the base of the count,
    // which is checked against the file system below.
    EXPECT_EQ(ExportState.FileSizes[0], size + 3);
    struct stat st {};
    ASSERT_EQ(stat(dir_.file("one.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, size + 3);
}

TEST_F(ExportTest, AFifoIsAChannelAndGetsTheTitlesAtEveryOpening)
{
    ASSERT_EQ(mkfifo(dir_.file("one.txt").c_str(), 0600), 0);
    // The reading end has to be open before the export writes. O_NONBLOCK lets this open return
    // although there is no writer yet.
    const int reader = open(dir_.file("one.txt").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    UConfig.Export.Active = CFG_EXPORT_FILE1_ACTIVE;
    // Closing after every line makes the second line open the channel again, which is what repeats
    // the titles.
    UConfig.Export.PwrFailSafe = 1;
    PublishLine();
    PublishLine();
    char buffer[200] = {};
    const ssize_t n = read(reader, buffer, sizeof buffer - 1);
    close(reader);
    // Each opening sends 14 bytes, titles and line. Both stay in the pipe until this single read;
    // a failed read compares as an empty string.
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "A\tB\t\r\n1.5\t2\t\r\nA\tB\t\r\n1.5\t2\t\r\n");
    EXPECT_TRUE(AnyMessageHas(DrainMessages(), "Opened Communication Channel for export to \"one.txt\""));
}

TEST_F(ExportTest, AFifoWithoutReaderFailsInsteadOfBlocking)
{
    ASSERT_EQ(mkfifo(dir_.file("one.txt").c_str(), 0600), 0);
    // A blocking open for writing would wait here for a reader and hang the test. The call has to
    // return 0 and set the failure flag instead.
    EXPECT_EQ(EXPORT_WriteLine(0, "x"), 0);
    EXPECT_EQ(ExportState.FailureFlags[0], 1);
}

TEST_F(ExportTest, AFileThatCannotBeCreatedIsReportedWithItsReasonAndNotRetried)
{
    std::snprintf(UConfig.Export.FileName, sizeof UConfig.Export.FileName, "missing/one.txt");
    EXPECT_EQ(EXPORT_WriteLine(0, "x"), 0);
    EXPECT_EQ(ExportState.FailureFlags[0], 1);
    EXPECT_TRUE(AnyMessageHas(DrainMessages(), "Could not create Export \"missing/one.txt\" (No such file or directory)"));
    // The cause of the failure is gone from here on, so the next refusal can come only from the
    // failure flag.
    std::filesystem::create_directory(dir_.file("missing"));
    EXPECT_EQ(EXPORT_WriteLine(0, "x"), 0);  // blocked until the flag is cleared
    // The blocked attempt adds no message; the first one was taken out of the queue by the check
    // above.
    EXPECT_TRUE(DrainMessages().empty());
    ExportState.FailureFlags[0] = 0;
    EXPECT_EQ(EXPORT_WriteLine(0, "x"), 1);
}

TEST_F(ExportTest, BackslashesReadAsSlashes)
{
    std::filesystem::create_directory(dir_.file("sub"));
    std::snprintf(UConfig.Export.FileName, sizeof UConfig.Export.FileName, "sub\\one.txt");
    ASSERT_EQ(EXPORT_WriteLine(0, "x"), 1);
    EXPECT_EQ(File("sub/one.txt"), "A\tB\t\r\nx\r\n");
}

TEST_F(ExportTest, AFullDiskSetsTheFailureFlagWithoutRetry)
{
    test_support::SmallTmpfs disk("64k");
    // Where the small file system cannot be mounted the test is skipped, not failed.
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    ASSERT_TRUE(disk.FillUp());
    std::snprintf(UConfig.Export.FileName, sizeof UConfig.Export.FileName, "%s", disk.file("one.txt").c_str());
    UConfig.Export.Active = CFG_EXPORT_FILE1_ACTIVE;
    PublishLine();
    EXPECT_EQ(ExportState.FailureFlags[0], 1);
    // The file does not stay open after the failed write.
    EXPECT_EQ(ExportState.FileHandles[0], -1);
    EXPECT_TRUE(AnyMessageHas(DrainMessages(), "(No space left on device)"));
    PublishLine();
    // With the failure flag set, a further spectrum brings neither another attempt nor another
    // message.
    EXPECT_TRUE(DrainMessages().empty());
}

TEST_F(ExportTest, CheckFileNamesStripsMissingFoldersOnlyWhenAllowed)
{
    std::filesystem::create_directory(dir_.file("here"));
    T_ExportConfig& e = UConfig.Export;
    // This folder does not exist, while the one of the second name does. Only the first name may
    // change.
    std::snprintf(e.FileName, sizeof e.FileName, "nowhere\\a.txt");
    std::snprintf(e.FileName2, sizeof e.FileName2, "here/b.txt");
    // Without a dialog the question counts as not answered Yes: the name stays.
    EXPECT_EQ(EXPORT_CheckFileNames(1), 0);
    EXPECT_STREQ(e.FileName, "nowhere\\a.txt");
    // With 0 the missing folder is removed without a question, and the backslash counts as a
    // folder separator.
    EXPECT_EQ(EXPORT_CheckFileNames(0), 1);
    EXPECT_STREQ(e.FileName, "a.txt");
    EXPECT_STREQ(e.FileName2, "here/b.txt");
}

// ---- FFT export ----

TEST_F(ExportTest, FftExportStopsOnceTheFileExceedsItsLimit)
{
    T_ExportConfig& e = UConfig.Export;
    e.FftExportOptions = CFG_FFT_EXPORT_ACTIVE;
    e.FftExportMaxFileSize = 1;
    int lines = 0;
    // The limit of 200 ends the loop even if the export should never stop.
    for (int i = 0; i < 200 && ExportState.FftStopped == 0; ++i) {
        PublishLine(64);
        ++lines;
    }
    ASSERT_EQ(ExportState.FftStopped, 1);
    const int64_t size = static_cast<int64_t>(File("fft.txt").size());
    // The last published spectrum only set the stop and wrote nothing, so lines - 1 lines make up
    // the file.
    const int64_t line = size / (lines - 1);
    EXPECT_GE(size, 2048);
    // The size is checked before a line is written, so the file passes the limit by less than one
    // line. With lines of 300 bytes, 7 lines give 2100 and the eighth is refused.
    EXPECT_LT(size, 2048 + line);
    EXPECT_STREQ(SpecDispStatusText[EXPORT_STATUS_SLOT_FFT], "FFT-export STOP!");
    EXPECT_EQ(SpecDispStatusLifetimeMs[EXPORT_STATUS_SLOT_FFT], 30000);
    // Once stopped, further spectra leave the file as it is.
    PublishLine(64);
    EXPECT_EQ(static_cast<int64_t>(File("fft.txt").size()), size);
}

TEST_F(ExportTest, FftExportStartsANewFileWhenTheNameExpressionGivesOne)
{
    T_ExportConfig& e = UConfig.Export;
    e.FftExportOptions = CFG_FFT_EXPORT_ACTIVE | CFG_FFT_EXPORT_NEW_FILE_WHEN_FULL;
    e.FftExportMaxFileSize = 1;
    // The quotes are part of the setting, which makes it an expression to evaluate instead of a
    // plain file name.
    std::snprintf(e.FftExportFileName, sizeof e.FftExportFileName, "\"fft_\"+str(\"hhmmss\",now)+\".txt\"");
    // The names as the interpreter spells these two times.
    char first[16], second[16];
    CLI_FormatNumber("hhmmss", 1.7e9, first, 15);
    CLI_FormatNumber("hhmmss", 1.7e9 + 3600.0, second, 15);
    const std::string firstName = std::string("fft_") + first + ".txt";
    const std::string secondName = std::string("fft_") + second + ".txt";
    // While the clock stands still the expression gives the same name, so the full file stops the
    // export as it does without this option.
    SetClock(1.7e9);
    while (ExportState.FftStopped == 0) PublishLine(64);
    EXPECT_TRUE(Exists(firstName.c_str()));
    EXPECT_FALSE(Exists(secondName.c_str()));
    // One hour later the expression gives another name. The next spectrum then starts that file
    // although the export had stopped.
    SetClock(1.7e9 + 3600.0);
    PublishLine(64);
    EXPECT_TRUE(Exists(secondName.c_str()));
    EXPECT_EQ(ExportState.FftFileName, secondName);
    EXPECT_EQ(std::string(SpecDispStatusText[EXPORT_STATUS_SLOT_FFT_NAME]), secondName);
}

TEST_F(ExportTest, FftExportIntegersAndFirstChannelOnly)
{
    T_ExportConfig& e = UConfig.Export;
    UConfig.Analyser[0].ConnectSpectrumCh2To = 1;
    UConfig.Analyser[0].Channel[0].NeedPhaseInfo = 0;
    e.FftExportHeaders = 1;
    struct Case {
        int32_t options;
        // Four bins per channel: both channels give 2 + 8 = 10 fields, the first one alone 2 + 4 =
        // 6.
        size_t fields;  // bin width, first frequency and the values
        bool integers;
    } cases[] = {{CFG_FFT_EXPORT_ACTIVE, 2 + 2 * 4, false},
                 {CFG_FFT_EXPORT_ACTIVE | CFG_FFT_EXPORT_FIRST_CHANNEL, 2 + 4, false},
                 {CFG_FFT_EXPORT_ACTIVE | CFG_FFT_EXPORT_INTEGERS | CFG_FFT_EXPORT_FIRST_CHANNEL, 2 + 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // The export state is reset before the file is removed; a handle still open would go on
        // writing into the deleted file.
        EXPORT_Init();
        std::filesystem::remove(dir_.file("fft.txt"));
        e.FftExportOptions = c.options;
        PublishLine(4, 0, 2);
        const std::vector<std::string> rows = test_support::SplitLines(File("fft.txt"));
        ASSERT_EQ(rows.size(), 2u);
        // Only the start of the header is compared; it shows which unit the bin width has.
        EXPECT_EQ(rows[0].substr(0, 5), c.integers ? "BW_mH" : "BW_Hz");
        std::vector<std::string> fields;
        std::string field;
        for (char ch : rows[1]) {
            if (ch == '\t' || ch == '\r') {
                // Empty pieces, such as the one between a last tab and the CR, are not counted as
                // fields.
                if (!field.empty()) fields.push_back(field);
                field.clear();
            } else {
                field += ch;
            }
        }
        EXPECT_EQ(fields.size(), c.fields) << rows[1];
        EXPECT_EQ(rows[1].find('.') == std::string::npos, c.integers) << rows[1];
    }
}

TEST_F(ExportTest, FftExportClosesWhenSwitchedOffOrByCommandOnly)
{
    T_ExportConfig& e = UConfig.Export;
    e.FftExportOptions = CFG_FFT_EXPORT_ACTIVE;
    PublishLine();
    ASSERT_GE(ExportState.FftHandle, 0);
    EXPECT_STREQ(SpecDispStatusText[EXPORT_STATUS_SLOT_FFT], "Created FFT-export");
    // The export stays active, but published spectra no longer drive it. The next one closes the
    // file instead of adding a line.
    e.FftExportOptions = CFG_FFT_EXPORT_ACTIVE | CFG_FFT_EXPORT_BY_COMMAND;
    const std::string before = File("fft.txt");
    PublishLine();
    EXPECT_EQ(ExportState.FftHandle, -1);
    EXPECT_EQ(File("fft.txt"), before);
    EXPECT_STREQ(SpecDispStatusText[EXPORT_STATUS_SLOT_FFT], "Closed FFT-export");
    EXPECT_TRUE(AnyMessageHas(DrainMessages(), "Closed FFT export file ."));
}

// ---- The "export" object ----

TEST_F(ExportTest, ScriptObjectCases)
{
    struct Case {
        const char* line;
        bool function;
        int error;
        // Null means that the text is not compared.
        const char* text;
    } cases[] = {
        {"export.expression[41]=\"1\"", false, CLI_ERR_BAD_INDEX, nullptr},
        {"export.expression[0]=\"1\"", false, CLI_ERR_BAD_INDEX, nullptr},
        {"export.expression=\"1\"", false, CLI_ERR_BRACKET, nullptr},
        {"export.expression[1", false, CLI_ERR_BAD_INDEX, nullptr},
        {"export.expression[1.6]=\"peak_f(1,2)\\t\"", false, 0, nullptr},
        {"export.expression[2]", true, 0, "peak_f(1,2)\t"},
        {"export.format[1]=\"##0.00\"", false, 0, nullptr},
        {"export.format[1]", true, 0, "##0.00"},
        {"export.title[3]=\"a\\\"b\\tc\"", false, 0, nullptr},
        {"export.title[3]", true, 0, "a\"b\\tc"},
        {"export.title[5]=\"abcdefghijklmnopqrstuvwxyz\"", false, 0, nullptr},
        {"export.title[5]", true, 0, "abcdefghijklmnopqrst"},  // cut to the field's 20 characters
        {"export.value[4]=12.5", false, 0, nullptr},
        {"export.value[4]", true, 0, nullptr},
        {"export.value", true, CLI_ERR_BRACKET, nullptr},
        {"export.print 1,2", false, CLI_ERR_ARGUMENT_MISSING, nullptr},
        {"export.stop(#3)", false, CLI_ERR_ILLEGAL_VALUE, nullptr},
        {"export.start(#0,\"x.txt\")", false, CLI_ERR_ILLEGAL_VALUE, nullptr},
        {"export.start(\"x.txt\"", false, CLI_ERR_SYNTAX, nullptr},
        {"export.xyz", false, CLI_ERR_COMMAND_UNKNOWN, nullptr},
        {"export.xyz", true, CLI_ERR_COMMAND_UNKNOWN, nullptr},
    };
    // The cases build on each other: assignments are read back by later rows, so their order
    // matters. Indices run from 1 to 40 and are rounded, so 1.6 writes column 2. An expression
    // turns \t into a tab, while a title keeps it as two characters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const test_support::ScriptOutcome o = CallScript(c.line, c.function, CLI_KIND_COMMAND_WINDOW);
        EXPECT_EQ(o.error, c.error);
        if (c.text != nullptr) {
            EXPECT_EQ(o.text, c.text);
        }
    }
    // Reads the value that the table above assigned.
    EXPECT_EQ(CallScript("export.value[4]", true, CLI_KIND_COMMAND_WINDOW).number, 12.5);
    CallScript("export.stop(#3)", false, CLI_KIND_COMMAND_WINDOW);
    EXPECT_STREQ(CLI_ErrorText, "Error: illegal export-file-nr");
}

TEST_F(ExportTest, PrintWritesToFileOneEvenWhenInactive)
{
    ASSERT_EQ(CallScript("export.print(\"x\",1+1;\"y\")", false, CLI_KIND_COMMAND_WINDOW).error, 0);
    // A comma puts a space between the values, a semicolon nothing, hence "x 2y". The new file
    // gets its titles first, as with a periodic line.
    EXPECT_EQ(File("one.txt"), "A\tB\t\r\nx 2y\r\n");
    EXPECT_EQ(UConfig.Export.Active, 0);
}

TEST_F(ExportTest, StartWithANewNameClosesRenamesAndActivates)
{
    UConfig.Export.Active = CFG_EXPORT_FILE2_ACTIVE;
    PublishLine();
    ASSERT_GE(ExportState.FileHandles[1], 0);
    // Switching off in the configuration alone leaves the file open, so the start command below
    // finds an open handle to close.
    UConfig.Export.Active = 0;
    // Cleared so that the flag checked below can only come from the start command.
    ConfigChangeFlags = 0;
    ASSERT_EQ(CallScript("export.start(#2,\"new.txt\")", false, CLI_KIND_COMMAND_WINDOW).error, 0);
    // The old file is closed, but the new one is opened only when the next line is written.
    EXPECT_EQ(ExportState.FileHandles[1], -1);
    EXPECT_STREQ(UConfig.Export.FileName2, "new.txt");
    EXPECT_EQ(UConfig.Export.Active, CFG_EXPORT_FILE2_ACTIVE);
    EXPECT_NE(ConfigChangeFlags & CFG_CHANGE_USER_CONFIG, 0u);
    EXPECT_TRUE(AnyMessageHas(DrainMessages(), "Export function activated by command, file #2 = \"new.txt\""));
    PublishLine();
    EXPECT_EQ(File("new.txt"), "A\tB\tC\r\n1.5\t2\t3\r\n");

    // Without a file number, start and stop act on both files; with one they change only that
    // file's flag.
    ASSERT_EQ(CallScript("export.start", false, CLI_KIND_COMMAND_WINDOW).error, 0);
    EXPECT_EQ(UConfig.Export.Active, CFG_EXPORT_FILE1_ACTIVE | CFG_EXPORT_FILE2_ACTIVE);
    ASSERT_EQ(CallScript("export.stop(#2)", false, CLI_KIND_COMMAND_WINDOW).error, 0);
    EXPECT_EQ(UConfig.Export.Active, CFG_EXPORT_FILE1_ACTIVE);
    EXPECT_TRUE(AnyMessageHas(DrainMessages(), "Export function de-activated by command, file #2 = \"new.txt\""));
    ASSERT_EQ(CallScript("export.stop", false, CLI_KIND_COMMAND_WINDOW).error, 0);
    EXPECT_EQ(UConfig.Export.Active, 0);
}

// ---- The "fft" object ----

// The tab-separated fields of an FFT export line: bin width, first frequency and the values.
size_t FftFieldCount(const std::string& row)
{
    size_t count = 0;
    bool inField = false;
    for (char ch : row) {
        const bool separator = ch == '\t' || ch == '\r';
        // A field is counted at its first character after a separator, so neighbouring separators
        // add nothing: "10\t0\t\r" gives 2.
        if (!separator && !inField) ++count;
        inField = !separator;
    }
    return count;
}

TEST_F(ExportTest, FftObjectSwitchesOpensClosesAndWritesByCommand)
{
    const auto run = [](const char* line, bool function = false, int kind = CLI_KIND_COMMAND_WINDOW) {
        return CallScript(line, function, kind);
    };
    T_ExportConfig& e = UConfig.Export;
    EXPECT_DOUBLE_EQ(run("fft.export.active", true).number, 0.0);
    // The names "fft.export" and "fft.expt" reach the same object and the same settings.
    EXPECT_EQ(run("fft.expt.active = 1").error, 0);
    EXPECT_EQ(e.FftExportOptions & CFG_FFT_EXPORT_ACTIVE, CFG_FFT_EXPORT_ACTIVE);
    EXPECT_EQ(run("fft.expt.active").error, CLI_ERR_SYNTAX);
    EXPECT_EQ(run("fft.expt.open(\"\")").error, CLI_ERR_STRING_EXPECTED);
    EXPECT_EQ(run("fft.expt.open \"a.txt\"").error, CLI_ERR_ARGUMENT_MISSING);

    // Opening another file closes the one the export writes.
    PublishLine();
    ASSERT_GE(ExportState.FftHandle, 0);
    EXPECT_EQ(run("fft.export.open(\"new.txt\")").error, 0);
    // The command closes the old file and stores the new name. The new file is not opened until
    // something is written, and the export stays active.
    EXPECT_EQ(ExportState.FftHandle, -1);
    EXPECT_STREQ(SpecDispStatusText[EXPORT_STATUS_SLOT_FFT], "Closed FFT-export");
    EXPECT_STREQ(e.FftExportFileName, "new.txt");
    EXPECT_EQ(e.FftExportOptions & CFG_FFT_EXPORT_ACTIVE, CFG_FFT_EXPORT_ACTIVE);

    // By command: the newest spectra of both channels, then the chosen one alone.
    e.FftExportOptions |= CFG_FFT_EXPORT_BY_COMMAND;
    UConfig.Analyser[0].ConnectSpectrumCh2To = 1;
    UConfig.Analyser[0].Channel[0].NeedPhaseInfo = CFG_OUTPUT_AMPLITUDE;
    // This only provides the newest spectra. In command mode publishing writes nothing, as the
    // missing file shows.
    PublishLine(4, 0, 2);
    EXPECT_FALSE(Exists("new.txt"));
    EXPECT_EQ(run("fft.export()").error, 0);
    EXPECT_EQ(run("fft.export(#2)").error, 0);
    // The three faulty calls that follow must not write either, so the file still has just two
    // rows.
    EXPECT_EQ(run("fft.export(").error, CLI_ERR_SYNTAX);
    EXPECT_EQ(run("fft.exp", true).error, CLI_ERR_UNKNOWN_NAME);
    EXPECT_EQ(run("fft.export[2].active", true).error, CLI_ERR_BAD_INDEX);
    const std::string written = File("new.txt");
    const std::vector<std::string> rows = test_support::SplitLines(written);
    ASSERT_EQ(rows.size(), 2u) << written;
    EXPECT_EQ(FftFieldCount(rows[0]), 2u + 2 * 4) << rows[0];
    EXPECT_EQ(FftFieldCount(rows[1]), 2u + 4) << rows[1];

    // Both call forms are tried, because a write must not get past the remote check by being used
    // as a function.
    for (const char* write : {"fft.expt.active = 0", "fft.expt.close", "fft.expt.open(\"b.txt\")", "fft.export()"}) {
        EXPECT_EQ(run(write, false, CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED) << write;
        EXPECT_EQ(run(write, true, CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED) << write;
    }
    EXPECT_DOUBLE_EQ(run("fft.export.active", true, CLI_KIND_REMOTE).number, 1.0);
    EXPECT_STREQ(e.FftExportFileName, "new.txt");
    // Neither the name nor the contents changed through the refused calls.
    EXPECT_EQ(File("new.txt"), written);

    // A write by command leaves the file open, so close has a handle to act on. It also switches
    // the export off.
    ASSERT_GE(ExportState.FftHandle, 0);
    EXPECT_EQ(run("fft.expt.close").error, 0);
    EXPECT_EQ(ExportState.FftHandle, -1);
    EXPECT_EQ(e.FftExportOptions & CFG_FFT_EXPORT_ACTIVE, 0);
}

TEST_F(ExportTest, RemoteCallersMayReadButNotWriteFiles)
{
    EXPECT_EQ(CallScript("export.print(1)", false, CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED);
    // Also refused when called as a function, before the file name or the activation can change.
    EXPECT_EQ(CallScript("export.start(\"/tmp/x\")", true, CLI_KIND_REMOTE).error, CLI_ERR_REMOTE_DENIED);
    EXPECT_FALSE(Exists("one.txt"));
    EXPECT_EQ(CallScript("export.title[1]", true, CLI_KIND_REMOTE).text, "A");
}

}  // namespace

}  // namespace export_test
