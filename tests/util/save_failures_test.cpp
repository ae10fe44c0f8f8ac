// The record of failed saves: what goes to the error history, the short form for the status
// line, and which failures a reader that has seen some of them gets.
#include "util/save_failures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "util/error_history.h"

namespace save_failures_test {

namespace {

TEST(SaveFailures, TextAndSummary)
{
    T_ErrorHistoryEntry entry{};
    while (DEBUG_ReadErrorHistory(&entry) != 0) {
    }
    const int32_t before = UTL_SaveFailureCount();
    UTL_ReportSaveFailure("/data/configurations/cache.txt", ENOSPC, "Cannot save audio device info to %s",
                          "/data/configurations/cache.txt");
    EXPECT_EQ(UTL_SaveFailureCount(), before + 1);
    const auto failures = UTL_SaveFailuresSince(before);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].Text, "Cannot save audio device info to /data/configurations/cache.txt: No space left on device");
    EXPECT_EQ(failures[0].Summary, "Cannot save cache.txt: No space left on device");
    ASSERT_EQ(DEBUG_ReadErrorHistory(&entry), 1);
    EXPECT_NE(std::string(entry.sz511Text).find(failures[0].Text), std::string::npos);
    EXPECT_GE(entry.iLevel, DEBUG_LEVEL_ERROR);
    EXPECT_TRUE(UTL_SaveFailuresSince(before + 1).empty());
}

// A reader that fell behind gets the latest failures that are kept, oldest first.
TEST(SaveFailures, OnlyTheLatestAreKept)
{
    const int32_t before = UTL_SaveFailureCount();
    for (int i = 0; i < UTL_KEPT_SAVE_FAILURES + 4; ++i) {
        const std::string path = "/x/f" + std::to_string(i);
        UTL_ReportSaveFailure(path.c_str(), EROFS, "Cannot save %s", path.c_str());
    }
    const auto failures = UTL_SaveFailuresSince(before);
    ASSERT_EQ(failures.size(), static_cast<size_t>(UTL_KEPT_SAVE_FAILURES));
    EXPECT_EQ(failures.front().Summary, "Cannot save f4: Read-only file system");
    EXPECT_EQ(failures.back().Summary, "Cannot save f19: Read-only file system");
    const auto lastTwo = UTL_SaveFailuresSince(UTL_SaveFailureCount() - 2);
    ASSERT_EQ(lastTwo.size(), 2u);
    EXPECT_EQ(lastTwo[0].Summary, "Cannot save f18: Read-only file system");
    T_ErrorHistoryEntry entry{};
    while (DEBUG_ReadErrorHistory(&entry) != 0) {
    }
}

}  // namespace

}  // namespace save_failures_test
