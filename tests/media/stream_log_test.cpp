// The stream log ring: its texts and flags, and the hand-over between writers on any thread and
// the main loop, which never shows an entry that a writer has claimed but not filled yet.
#include "media/stream_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "util/error_history.h"

namespace stream_log_test {

namespace {

struct Taken {
    int flags;
    std::string text;
};

std::vector<Taken> Drain()
{
    std::vector<Taken> taken;
    APP_DrainStreamLog([&](int flags, const char* text) { taken.push_back({flags, text}); });
    return taken;
}

class StreamLog : public testing::Test {
protected:
    void SetUp() override
    {
        APP_ClearStreamLog();
        T_ErrorHistoryEntry entry{};
        while (DEBUG_ReadErrorHistory(&entry) != 0) {
        }
    }
};

TEST_F(StreamLog, TimePrefixAndErrorHistory)
{
    QueueStreamLogMessage(9, "Input stream broke down, %s", "retrying");
    QueueStreamLogMessage(0, "Audio thread finished reading '%s'", "a.wav");
    const std::vector<Taken> taken = Drain();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].flags, 1);
    EXPECT_TRUE(std::regex_match(taken[0].text, std::regex(R"(\d\d:\d\d:\d\d\.\d Input stream broke down, retrying)")))
        << taken[0].text;
    EXPECT_EQ(taken[1].flags, 0);
    EXPECT_EQ(taken[1].text, "Audio thread finished reading 'a.wav'");
    T_ErrorHistoryEntry entry{};
    ASSERT_EQ(DEBUG_ReadErrorHistory(&entry), 1);
    EXPECT_EQ(entry.iLevel, DEBUG_LEVEL_ERROR);
    EXPECT_NE(std::string(entry.sz511Text).find("Input stream broke down, retrying"), std::string::npos);
    EXPECT_EQ(DEBUG_ReadErrorHistory(&entry), 0);  // flags 0 do not go to the error history
    EXPECT_TRUE(Drain().empty());
}

TEST_F(StreamLog, LongTextsAreCut)
{
    const std::string text(600, 'x');
    QueueStreamLogMessage(0, "%s", text.c_str());
    const std::vector<Taken> taken = Drain();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].text.size(), 511u);
}

// A writer that has claimed an entry but not filled it holds the reader back; nothing half
// written is shown, and nothing behind it is lost.
TEST_F(StreamLog, ReaderStopsAtAClaimedEntry)
{
    QueueStreamLogMessage(0, "first");
    const uint32_t claimed = StreamLogRing.WriteCount.fetch_add(1) % APP_STREAM_LOG_ENTRIES;
    QueueStreamLogMessage(0, "third");
    std::vector<Taken> taken = Drain();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].text, "first");
    EXPECT_TRUE(Drain().empty());
    T_StreamLogEntry& entry = StreamLogRing.Entries[claimed];
    std::snprintf(entry.Text, sizeof entry.Text, "second");
    entry.Flags = 0;
    entry.Ready.store(1);
    taken = Drain();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].text, "second");
    EXPECT_EQ(taken[1].text, "third");
}

// Writers on four threads and a reader at the same time: every message arrives once and whole.
TEST_F(StreamLog, ConcurrentWritersAndReader)
{
    constexpr int kThreads = 4;
    constexpr int kMessages = 40;  // fewer than the ring holds: nothing is overwritten
    std::atomic<int> finished{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t, &finished] {
            const std::string padding(300, static_cast<char>('a' + t));
            for (int m = 0; m < kMessages; ++m) QueueStreamLogMessage(0, "%d/%d %s", t, m, padding.c_str());
            ++finished;
        });
    }
    std::set<std::string> seen;
    size_t count = 0;
    auto consume = [&] {
        for (const Taken& taken : Drain()) {
            ++count;
            const size_t space = taken.text.find(' ');
            ASSERT_NE(space, std::string::npos);
            const char letter = static_cast<char>('a' + (taken.text[0] - '0'));
            EXPECT_EQ(taken.text.substr(space + 1), std::string(300, letter)) << taken.text.substr(0, space);
            seen.insert(taken.text.substr(0, space));
        }
    };
    while (finished.load() < kThreads) {
        consume();
        std::this_thread::yield();
    }
    for (std::thread& w : writers) w.join();
    consume();
    EXPECT_EQ(count, static_cast<size_t>(kThreads * kMessages));
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kMessages));
}

// A reader that fell a whole ring behind keeps the oldest unread messages: later ones are
// dropped instead of overwriting entries the reader may be copying at that moment.
TEST_F(StreamLog, AFullRingDropsNewMessagesAndKeepsTheUnreadOnes)
{
    for (int m = 0; m < APP_STREAM_LOG_ENTRIES + 44; ++m) QueueStreamLogMessage(0, "m%d", m);
    std::vector<Taken> taken = Drain();
    ASSERT_EQ(taken.size(), static_cast<size_t>(APP_STREAM_LOG_ENTRIES));
    for (int m = 0; m < APP_STREAM_LOG_ENTRIES; ++m) EXPECT_EQ(taken[m].text, "m" + std::to_string(m));
    QueueStreamLogMessage(0, "after");
    taken = Drain();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].text, "after");
}

// A writer that laps a slow reader many times over: every text that arrives is whole (and
// ThreadSanitizer sees no write into an entry while the reader copies it).
TEST_F(StreamLog, AWriterLappingTheReaderNeverTearsAText)
{
    std::atomic<bool> done{false};
    std::thread writer([&done] {
        for (int m = 0; m < 20 * APP_STREAM_LOG_ENTRIES; ++m)
            QueueStreamLogMessage(0, "%c%s", 'a' + m % 26, std::string(200, static_cast<char>('a' + m % 26)).c_str());
        done.store(true);
    });
    size_t count = 0;
    auto consume = [&] {
        for (const Taken& taken : Drain()) {
            ++count;
            ASSERT_EQ(taken.text.size(), 201u);
            EXPECT_EQ(taken.text, std::string(201, taken.text[0]));
        }
    };
    while (!done.load()) consume();
    writer.join();
    consume();
    EXPECT_GT(count, 0u);
}

}  // namespace

}  // namespace stream_log_test
