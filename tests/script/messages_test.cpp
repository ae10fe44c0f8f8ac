// Error texts and the message output: lines from any thread reach the main thread in the
// order each thread wrote them, a hidden message window loses them, the queue is bounded.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "script_test_support.h"

namespace messages_test {

namespace {

using script_test::Messages;
using script_test::ScriptTest;

// Checks the error texts and follows message lines from the print calls through a bounded queue to
// the reader. CLI_DrainMessages hands waiting lines to the registered sink, and the Messages
// helper returns what has arrived since it was last asked. A fake clock drives the time stamps and
// the counting of repeated lines. The thread tests balance lines shown against lines dropped,
// because a full queue refuses new lines instead of blocking the writer.
TEST_F(ScriptTest, ErrorTexts)
{
    // Code -2 is left out because its text depends on the context; it is tested below. Codes
    // without a text of their own, such as -31 and 5, are named by number.
    const std::pair<int, const char*> cases[] = {
        {0, "CLI successful"},           {-1, "syntax error"},
        {-3, "function failed"},         {-4, "command unknown"},
        {-5, "argument missing"},        {-6, "component name missing"},
        {-7, "component name unknown"},  {-8, "illegal argument value"},
        {-9, "missing parenthesis"},     {-10, "missing braced array"},
        {-11, "bad array index"},        {-12, "CLI variable not found"},
        {-13, "out of CLI memory"},      {-14, "division by zero"},
        {-15, "numeric overflow"},       {-16, "CLI type conflict"},
        {-17, "string expected"},        {-18, "string too long"},
        {-19, "exec failed"},            {-20, "stackdepth exceeded"},
        {-21, "bad format string"},      {-22, "bad frequency range"},
        {-23, "file not open"},          {-24, "no destination for result"},
        {-25, "communication failure"},  {-26, "illegal recursive call"},
        {-27, "parameter is read-only"}, {-28, "remote access denied"},
        {-31, "unknown CLI error code -31"}, {5, "unknown CLI error code 5"}};
    for (const auto& [code, text] : cases) {
        EXPECT_STREQ(CLI_ErrorCodeToString(nullptr, code), text) << code;
    }
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, "");
    // Emptied by hand, so that the result does not depend on a name left by an earlier evaluation.
    context->szUnknownName[0] = '\0';
    EXPECT_STREQ(CLI_ErrorCodeToString(context, -2), "function unknown");
    std::snprintf(context->szUnknownName, sizeof context->szUnknownName, "%s", "freq");
    EXPECT_STREQ(CLI_ErrorCodeToString(context, -2), "'freq' is unknown");
    // A name that begins with a blank counts as no name, even though "req" still follows it.
    context->szUnknownName[0] = ' ';
    EXPECT_STREQ(CLI_ErrorCodeToString(context, -2), "function unknown");
}

TEST_F(ScriptTest, MessagesWhileTheWindowIsHiddenAreLost)
{
    CLI_SetMessageWindowReady(0);
    CLI_PrintMessage(0, 0, "lost %d", 1);
    CLI_PrintTimedMessage(0, 0, "lost too");
    CLI_SetMessageWindowReady(1);
    CLI_PrintMessage(0, 0, "kept %s", "line");
    EXPECT_EQ(Messages(), std::vector<std::string>{"kept line"});
}

TEST_F(ScriptTest, TimedMessagesStartWithTheTimeOfDay)
{
    // 1700000000 leaves 80000 seconds after whole days, which is 22:13:20. Three more days change
    // nothing, and the 0.9 is cut off, not rounded up.
    script_test::g_fakeNow = 1700000000.0 + 86400.0 * 3 + 0.9;  // 22:13:20.9
    CLI_PrintTimedMessage(1, 5, "GPS %s", "fix");
    const std::vector<std::string> lines = Messages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "22:13:20 GPS fix");

    // Both lines are longer than allowed: the timed one ends at 300 characters including its time
    // stamp, the plain one of 2403 characters at 2047.
    const std::string long_text(400, 'x');
    CLI_PrintTimedMessage(0, 0, "%s", long_text.c_str());
    CLI_PrintMessage(0, 0, "%s%s%s", long_text.c_str(), std::string(2000, 'y').c_str(), "end");
    const std::vector<std::string> cut = Messages();
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].size(), 300u);
    EXPECT_EQ(cut[1].size(), 2047u);
}

// A line written every tick is shown once; its repeats are counted, and the count is written
// when another line comes or when the repeats have stopped for a while.
TEST_F(ScriptTest, ARepeatedLineIsShownOnceWithItsCount)
{
    const std::string error = "bad array index near \"cursor.spectrum.time.local)\" in string expression";
    for (int tick = 0; tick < 100; ++tick) {
        // Over 100 ticks the clock moves 10 seconds, so the time stamps differ; the lines count as
        // repeats all the same.
        script_test::g_fakeNow += 0.1;
        CLI_PrintTimedMessage(0, 0, "%s", error.c_str());
    }
    std::vector<std::string> lines = Messages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(error), std::string::npos);

    CLI_PrintMessage(0, 0, "another line");
    lines = Messages();
    ASSERT_EQ(lines.size(), 2u);
    // Of 100 lines one was shown, which leaves 99. The count comes out ahead of the line that
    // ended the run.
    EXPECT_NE(lines[0].find("repeated 99 more times"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "another line");

    // The same line again later on starts a new episode: shown again, its count on its own.
    CLI_PrintMessage(0, 0, "another line");
    CLI_PrintMessage(0, 0, "another line");
    EXPECT_TRUE(Messages().empty());
    // No other line follows this time, so the passing of 5 seconds alone has to bring the count
    // out.
    script_test::g_fakeNow += 5.0;
    lines = Messages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"another line\" was repeated 2 more times"), std::string::npos) << lines[0];
    // Once the count is written the run is over, and the same text is shown anew.
    CLI_PrintMessage(0, 0, "another line");
    EXPECT_EQ(Messages(), std::vector<std::string>{"another line"});
}

// Sink callback: `user` is the vector given at registration, and the line is copied into a string,
// so its pointer is not needed after the call.
void CollectLine(void* user, const char* line)
{
    static_cast<std::vector<std::string>*>(user)->push_back(line);
}

TEST_F(ScriptTest, DrainHandsLinesToTheSinkInOrder)
{
    std::vector<std::string> shown;
    CLI_SetMessageSink(CollectLine, &shown);
    CLI_PrintMessage(0, 0, "one");
    CLI_PrintMessage(0, 0, "two");
    EXPECT_EQ(CLI_DrainMessages(), 2);
    EXPECT_EQ(shown, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(CLI_DrainMessages(), 0);
    // The sink holds the address of a local vector and must be removed before that vector goes.
    CLI_SetMessageSink(nullptr, nullptr);
    CLI_PrintMessage(0, 0, "three");
    EXPECT_EQ(CLI_DrainMessages(), 1);  // no sink: discarded
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(ScriptTest, QueueIsBounded)
{
    // The drop counter runs on from earlier tests, so only the difference counts.
    const int64_t droppedBefore = CLI_GetDroppedMessageCount();
    // Numbers make the lines differ, so none is swallowed as a repeat. The 44 surplus lines are
    // the newest; the oldest stay.
    for (int i = 0; i < CLI_MESSAGE_QUEUE_SIZE + 44; ++i) CLI_PrintMessage(0, 0, "%d", i);
    const std::vector<std::string> lines = Messages();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(CLI_MESSAGE_QUEUE_SIZE));
    EXPECT_EQ(lines.front(), "0");
    EXPECT_EQ(lines.back(), std::to_string(CLI_MESSAGE_QUEUE_SIZE - 1));
    EXPECT_EQ(CLI_GetDroppedMessageCount() - droppedBefore, 44);
}

TEST_F(ScriptTest, LinesFromSeveralThreads)
{
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 400;
    std::vector<std::string> shown;
    CLI_SetMessageSink(CollectLine, &shown);
    std::atomic<int> finished{0};
    const int64_t droppedBefore = CLI_GetDroppedMessageCount();
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t, &finished] {
            for (int i = 0; i < kLinesEach; ++i) {
                CLI_PrintTimedMessage(0, 0, "thread %d line %d", t, i);
                // A pause after every 32 lines gives the draining thread a chance to empty the
                // queue.
                if (i % 32 == 31) std::this_thread::yield();
            }
            finished.fetch_add(1);
        });
    }
    // The main thread drains while the writers write, as the main timer does.
    while (finished.load() < kThreads) CLI_DrainMessages();
    for (std::thread& w : writers) w.join();
    // The last lines may have been queued after the final drain in the loop, so one more drain
    // follows the joins.
    CLI_DrainMessages();
    CLI_SetMessageSink(nullptr, nullptr);
    const int64_t dropped = CLI_GetDroppedMessageCount() - droppedBefore;
    // Each of the 1600 lines was either shown or counted as dropped.
    EXPECT_EQ(static_cast<int64_t>(shown.size()) + dropped, kThreads * kLinesEach);

    // Each thread's lines arrive complete and in the order it wrote them.
    std::vector<int> next(kThreads, -1);
    for (const std::string& line : shown) {
        int t = -1;
        int i = -1;
        // "%*8s" skips the time stamp without storing it, so a full match yields 2.
        ASSERT_EQ(std::sscanf(line.c_str(), "%*8s thread %d line %d", &t, &i), 2) << line;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_GT(i, next[static_cast<std::size_t>(t)]) << line;
        next[static_cast<std::size_t>(t)] = i;
    }
}

TEST_F(ScriptTest, LinesFromSeveralThreadsWithoutLoss)
{
    // Fewer lines than the queue holds: every one arrives even without draining meanwhile.
    constexpr int kThreads = 4;
    // Rounded down, so the four shares together never exceed the queue.
    constexpr int kLinesEach = CLI_MESSAGE_QUEUE_SIZE / kThreads;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < kLinesEach; ++i) CLI_PrintMessage(0, 0, "%d:%d", t, i);
        });
    }
    for (std::thread& w : writers) w.join();
    const std::vector<std::string> lines = Messages();
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLinesEach));
}

}  // namespace

}  // namespace messages_test
