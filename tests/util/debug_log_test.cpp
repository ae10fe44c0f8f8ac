// The debug log and the error history. Both are process-wide, so every case that opens the
// log runs in a child process; this process keeps its log closed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "config/machine_config.h"
#include "support/test_support.h"
#include "util/date_time.h"
#include "util/debug_log.h"
#include "util/error_history.h"
#include "util/memory.h"

namespace debug_log_test {

using test_support::ReadFile;
using test_support::RunInChild;
using test_support::SplitLines;
using test_support::TempDir;

namespace {

// Removes what earlier tests left in the shared ring, so that the counts below cover only a test's
// own entries.
void DrainErrorHistory()
{
    T_ErrorHistoryEntry e;
    while (DEBUG_ReadErrorHistory(&e)) {
    }
}

// Returns the unread entries, oldest first, and empties the ring as it does so: a second call
// gives only what was entered in between.
std::vector<T_ErrorHistoryEntry> ReadAllEntries()
{
    std::vector<T_ErrorHistoryEntry> entries;
    T_ErrorHistoryEntry e;
    while (DEBUG_ReadErrorHistory(&e)) entries.push_back(e);
    return entries;
}

// Sends standard error to a file for the rest of a child process.
void RedirectStderr(const std::string& path)
{
    // Descriptor 2 is then pointed at this file, so everything written to standard error lands
    // there. It cannot be undone here, which is why only a child process may call this.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

}  // namespace

TEST(DebugLog, LinesCarryTheUtcTimeOfDayAndStartAnew)
{
    TempDir dir;
    const std::string log = dir.file("debug_run_log.txt");
    test_support::WriteFile(log, "old content\n");
    // The child's return value comes back as the result, 0 for success. The file is read by the
    // parent only after the child has ended.
    ASSERT_EQ(RunInChild([&] {
                  UTL_Init();
                  UTL_StartLogFile(log.c_str());
                  UTL_WriteLog("first %d", 1);
                  UTL_StartLogFile(log.c_str());  // a second start deletes the file again
                  UTL_WriteLog("value %s=%.2f", "x", 2.5);
                  return 0;
              }),
              0);
    const auto lines = SplitLines(ReadFile(log));
    // Just the header and the second value: both the old content and "first 1" went with the
    // restart.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(R"(Logfile created on \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC)")));
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\d\d:\d\d:\d\d\.\d value x=2\.50)")));
}

TEST(DebugLog, BadPathsDoNothingAndLongLinesAreCut)
{
    TempDir dir;
    const std::string log = dir.file("log.txt");
    ASSERT_EQ(RunInChild([&] {
                  UTL_Init();
                  UTL_StartLogFile(nullptr);
                  UTL_StartLogFile("");
                  // Neither a null nor an empty path may open the log. The child reports this by
                  // its return value.
                  if (UTL_IsLogOpen()) return 1;
                  UTL_StartLogFile(log.c_str());
                  UTL_WriteLog("%s", std::string(3000, 'a').c_str());
                  return 0;
              }),
              0);
    const auto lines = SplitLines(ReadFile(log));
    ASSERT_EQ(lines.size(), 2u);
    // The time prefix counts towards the limit: 11 characters of it leave room for 1012 of the
    // 3000 letters.
    EXPECT_EQ(lines[1].size(), 1023u);  // a buffer of 1,024 characters, terminator included
}

TEST(DebugLog, FileStopsAfter2001LinesWhileTheDebuggerCopyGoesOn)
{
    TempDir dir;
    const std::string log = dir.file("log.txt");
    const std::string err = dir.file("stderr.txt");
    ASSERT_EQ(RunInChild([&] {
                  // Comes first, so that no line of the debugger copy can go to the real standard
                  // error.
                  RedirectStderr(err);
                  UTL_Init();
                  UseOutputDebugString = 1;
                  UTL_StartLogFile(log.c_str());
                  for (int i = 0; i < 2100; ++i) UTL_WriteLog("line %d", i);
                  return 0;
              }),
              0);
    const auto lines = SplitLines(ReadFile(log));
    ASSERT_EQ(lines.size(), 2001u);
    EXPECT_NE(lines.back().find("line 1999"), std::string::npos);
    const auto copied = SplitLines(ReadFile(err));
    // The copy holds all 2100 lines and no header, as the file's limit does not apply to it.
    ASSERT_EQ(copied.size(), 2100u);
    EXPECT_NE(copied.back().find("line 2099"), std::string::npos);
}

TEST(DebugLog, ConcurrentWritersNeverInterleave)
{
    TempDir dir;
    const std::string log = dir.file("log.txt");
    ASSERT_EQ(RunInChild([&] {
                  UTL_Init();
                  UTL_StartLogFile(log.c_str());
                  std::vector<std::thread> threads;
                  for (int t = 0; t < 4; ++t) {
                      // The thread number is captured by value, because the loop variable changes
                      // while the threads are starting.
                      threads.emplace_back([t] {
                          for (int i = 0; i < 200; ++i) UTL_WriteLog("thread %d line %d end", t, i);
                      });
                  }
                  for (auto& th : threads) th.join();
                  return 0;
              }),
              0);
    const auto lines = SplitLines(ReadFile(log));
    // One header and 4 x 200 lines. The count shows that none was lost, and the pattern below that
    // none was mixed with another; the order between threads is left open.
    ASSERT_EQ(lines.size(), 801u);
    const std::regex shape(R"(\d\d:\d\d:\d\d\.\d thread \d line \d+ end)");
    // Starts at 1 because the header has a different shape.
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(std::regex_match(lines[i], shape)) << lines[i];
}

TEST(ErrorHistory, DatePrefixOnlyOnANewDay)
{
    DrainErrorHistory();
    const double day1 = UTL_DateTimeToUnix(2023, 2, 27, 13, 45, 10.0);
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, day1, "first");
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, day1 + 60, "second");
    // A time of 0 gives no prefix and must not count as a new day: "third" after it still gets the
    // time alone.
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, 0.0, "no time");
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, day1 + 120, "third");
    // 86400 seconds later is the same time on the next day, so only the date can bring the prefix
    // back.
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_WARNING, 0, day1 + 86400, "next day");
    const auto entries = ReadAllEntries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_STREQ(entries[0].sz511Text, "2023-02-27 13:45:10 first");
    EXPECT_STREQ(entries[1].sz511Text, "13:46:10 second");
    EXPECT_STREQ(entries[2].sz511Text, "no time");
    EXPECT_STREQ(entries[3].sz511Text, "13:47:10 third");
    EXPECT_STREQ(entries[4].sz511Text, "2023-02-28 13:45:10 next day");
    EXPECT_EQ(entries[4].iLevel, DEBUG_LEVEL_WARNING);
}

TEST(ErrorHistory, RingHoldsAtMost63UnreadEntries)
{
    DrainErrorHistory();
    // When the ring is full the new entry is dropped, not the oldest: 0 to 62 stay, and 63 to 69
    // are lost.
    for (int i = 0; i < 70; ++i) DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, 0.0, "entry %d", i);
    auto entries = ReadAllEntries();
    ASSERT_EQ(entries.size(), 63u);
    EXPECT_STREQ(entries.front().sz511Text, "entry 0");
    EXPECT_STREQ(entries.back().sz511Text, "entry 62");
    // Reading has made room, so a full ring does not refuse entries for good.
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_INFO, 0, 0.0, "accepted again");
    entries = ReadAllEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_STREQ(entries[0].sz511Text, "accepted again");
}

TEST(ErrorHistory, LongTextsAreCutAndNegativeLevelsSkipTheRing)
{
    DrainErrorHistory();
    // With a time of 0 no prefix takes up room, so all 511 characters are text.
    DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, 0.0, "%s", std::string(600, 'x').c_str());
    DEBUG_EnterErrorHistory(-1, 0, -1.0, "hidden");
    const auto entries = ReadAllEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(std::string(entries[0].sz511Text), std::string(511, 'x'));
}

TEST(ErrorHistory, CopiesToTheLogVerbatimAndRequestsTheWindowOnErrors)
{
    TempDir dir;
    const std::string log = dir.file("log.txt");
    // Each failing step returns its own number from 1 to 4, so the result tells which one it was.
    // The changed settings and the open log end with the child.
    ASSERT_EQ(RunInChild([&] {
                  UTL_Init();
                  UTL_StartLogFile(log.c_str());
                  DrainErrorHistory();
                  MConfig.AutoOpenErrorWindow = 1;
                  DEBUG_OpenWindowRequest = 0;
                  // The finished text "load 50% done" must not be used as a format again, since "%
                  // d" in it would be read as a conversion. The "%d" passed as an argument below
                  // checks the same.
                  DEBUG_EnterErrorHistory(DEBUG_LEVEL_WARNING, 0, -1.0, "load %d%% done", 50);
                  if (DEBUG_OpenWindowRequest != 0) return 1;
                  DEBUG_EnterErrorHistory(-3, 0, 0.0, "below the ring %s", "%d");
                  // Only the warning is in the ring; level -3 goes to the log alone.
                  if (ReadAllEntries().size() != 1) return 2;
                  // An error raises the request, which the warning before it did not.
                  DEBUG_EnterErrorHistory(DEBUG_LEVEL_ERROR, 0, -1.0, "broken");
                  if (DEBUG_OpenWindowRequest != 1) return 3;
                  MConfig.AutoOpenErrorWindow = 0;
                  DEBUG_OpenWindowRequest = 0;
                  // With the setting off, even the severe level must leave the request at 0.
                  DEBUG_EnterErrorHistory(DEBUG_LEVEL_SEVERE, 0, -1.0, "quiet");
                  return DEBUG_OpenWindowRequest == 0 ? 0 : 4;
              }),
              0);
    const auto lines = SplitLines(ReadFile(log));
    // The header and four entries, among them the one that skipped the ring.
    ASSERT_EQ(lines.size(), 5u);
    // The log line has the log's own prefix, not the entry's date and time.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\d\d:\d\d:\d\d\.\d load 50% done)")));
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(\d\d:\d\d:\d\d\.\d below the ring %d)")));
}

}  // namespace debug_log_test
