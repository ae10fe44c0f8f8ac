// Timers, event words and queued events, run against the injected clock.
#include <string>

#include "script_test_support.h"

namespace timers_events_test {

namespace {

using script_test::Evaluate;
using script_test::Execute;
using script_test::g_fakeNow;
using script_test::ScriptTest;

// The fixture's clock starts at this time, so tests can state expiry times as offsets from it.
constexpr double kStart = 1700000000.0;

// Evaluates an expression that must succeed and returns its number. The error check matters
// because a failed poll could otherwise pass for a plain 0.
double Poll(const std::string& expression, int kind = CLI_KIND_COMMAND_WINDOW)
{
    const script_test::Result r = Evaluate(expression, kind);
    EXPECT_EQ(r.error, 0) << expression;
    return r.Number();
}

TEST_F(ScriptTest, TimerNumbers)
{
    // A number that is too high is limited to the last timer, not wrapped round: 25 ends up at
    // index 19.
    ASSERT_EQ(Execute("timer25.start(10)"), 0);
    EXPECT_DOUBLE_EQ(CLI_Timers[19].dblExpiry, kStart + 10);
    ASSERT_EQ(Execute("timer7.start(1)"), 0);
    EXPECT_DOUBLE_EQ(CLI_Timers[7].dblExpiry, kStart + 1);
    EXPECT_EQ(Execute("timer123.start(1)"), CLI_ERR_ARGUMENT_MISSING);  // two digits, then "."
}

TEST_F(ScriptTest, StartKeepsARunningExpiryRestartDoesNot)
{
    ASSERT_EQ(Execute("timer1.start(10)"), 0);
    g_fakeNow = kStart + 4;
    ASSERT_EQ(Execute("timer1.start(5)"), 0);
    EXPECT_DOUBLE_EQ(CLI_Timers[1].dblExpiry, kStart + 10);
    // The value is the time left: expiry at 10 less the 4 seconds passed. The second start had no
    // effect on it.
    EXPECT_DOUBLE_EQ(Poll("timer1.value"), 6.0);
    ASSERT_EQ(Execute("timer1.restart(5)"), 0);
    // "restart" counts from the present time, 4 + 5 = 9, whatever was left before.
    EXPECT_DOUBLE_EQ(CLI_Timers[1].dblExpiry, kStart + 9);
    g_fakeNow = kStart + 20;
    ASSERT_EQ(Execute("timer1.start(5)"), 0);  // a due timer starts anew
    EXPECT_DOUBLE_EQ(CLI_Timers[1].dblExpiry, kStart + 25);
}

TEST_F(ScriptTest, OneShotTimerReportsExpiryOnceWhenAcknowledged)
{
    ASSERT_EQ(Execute("timer3.start(2)"), 0);
    // Acknowledging a timer that is not yet due does nothing; it still expires later.
    EXPECT_EQ(Poll("timer3.expired(1)"), 0.0);
    g_fakeNow = kStart + 3;
    EXPECT_EQ(Poll("timer3.expired"), 1.0);
    EXPECT_EQ(Poll("timer3.expired"), 1.0);  // without acknowledge it keeps reporting
    // The acknowledging poll itself still reports 1 and clears the timer for the polls after it.
    EXPECT_EQ(Poll("timer3.expired(1)"), 1.0);
    EXPECT_EQ(Poll("timer3.expired(1)"), 0.0);
    EXPECT_EQ(Poll("timer3.value"), 0.0);
}

TEST_F(ScriptTest, PeriodicTimerCatchesUp)
{
    ASSERT_EQ(Execute("timer2.periodic(1)"), 0);
    EXPECT_DOUBLE_EQ(CLI_Timers[2].dblExpiry, kStart + 1);
    // Each poll comes 3 seconds after the last, with an interval of 1. At the first, the expiry of
    // 1 moved on by one interval would be 2, already past at time 3, so it is set to 4 instead.
    // Missed intervals give one report, not several.
    for (int poll = 1; poll <= 4; ++poll) {
        g_fakeNow = kStart + 3.0 * poll;
        EXPECT_EQ(Poll("timer2.expired(1)"), 1.0) << poll;
        EXPECT_DOUBLE_EQ(CLI_Timers[2].dblExpiry, g_fakeNow + 1.0) << poll;
    }
    // Polled in time, a periodic timer advances by exactly one interval.
    g_fakeNow = CLI_Timers[2].dblExpiry + 0.1;
    // The clock is now 0.1 past the expiry. The next one is counted from the old expiry and not
    // from the poll, so small delays do not add up.
    const double expiry = CLI_Timers[2].dblExpiry;
    EXPECT_EQ(Poll("timer2.expired(1)"), 1.0);
    EXPECT_DOUBLE_EQ(CLI_Timers[2].dblExpiry, expiry + 1.0);
}

TEST_F(ScriptTest, StoppedTimerIsSilent)
{
    ASSERT_EQ(Execute("timer4.start(1) : timer4.stop"), 0);
    g_fakeNow = kStart + 5;
    EXPECT_EQ(Poll("timer4.expired"), 0.0);
    EXPECT_EQ(Poll("timer4.value"), 0.0);
    // An expiry of 0 marks a timer that is not running, which is why a stopped one and one never
    // started read alike.
    EXPECT_EQ(CLI_Timers[4].dblExpiry, 0.0);
    EXPECT_EQ(Poll("timer5.expired"), 0.0);  // never started
}

TEST_F(ScriptTest, TimerSyntaxErrors)
{
    EXPECT_EQ(Execute("timer1.foo"), CLI_ERR_SYNTAX);
    EXPECT_EQ(Execute("timer1.start 5"), CLI_ERR_SYNTAX);
    EXPECT_EQ(Execute("timer1.start(5"), CLI_ERR_PARENTHESIS);
    EXPECT_EQ(Execute("timer1"), CLI_ERR_ARGUMENT_MISSING);
    // An error inside the argument is passed on as it is.
    EXPECT_EQ(Execute("timer1.start(1/0)"), CLI_ERR_DIVISION_BY_ZERO);
}

// The event word holds one bit for each caller kind, so one kind's acknowledgement leaves the
// event standing for the others.
TEST_F(ScriptTest, InitEventOncePerCallerKind)
{
    EXPECT_EQ(Poll("event(init,r)"), 0.0);
    ASSERT_EQ(CLI_SetEventFlags(CLI_EVENT_INIT, 0xFFFF), 0);
    EXPECT_EQ(Poll("event(init)", CLI_KIND_COMMAND_WINDOW), 1.0);  // without "r" it stays
    EXPECT_EQ(Poll("event(init,r)", CLI_KIND_COMMAND_WINDOW), 1.0);
    EXPECT_EQ(Poll("event(init,r)", CLI_KIND_COMMAND_WINDOW), 0.0);
    // The second argument may be "r" or an expression. A nonzero value such as 1+1 acknowledges; 0
    // would only read.
    EXPECT_EQ(Poll("event(init, 1+1)", CLI_KIND_MACRO), 1.0);
    EXPECT_EQ(Poll("event(init, 0)", CLI_KIND_MACRO), 0.0);
    EXPECT_EQ(Poll("event( init , r )", CLI_KIND_WATCH), 1.0);
    EXPECT_EQ(Poll("event(init,r)", CLI_KIND_REMOTE), 0.0);  // kinds above 15 have no bit
    // Three kinds acknowledged, so three bits are gone. The poll of the remote kind changed
    // nothing.
    EXPECT_EQ(CLI_GetEventFlags(CLI_EVENT_INIT), 0xFFFFu & ~((1u << 3) | (1u << 1) | (1u << 12)));
}

TEST_F(ScriptTest, GeneralEventWord)
{
    // The event without a name has a word of its own, read with an empty first argument; ",r"
    // acknowledges it in the usual way.
    CLI_SetEventFlags(CLI_EVENT_GENERAL, 1u << CLI_KIND_COMMAND_WINDOW);
    EXPECT_EQ(Poll("event()"), 1.0);
    EXPECT_EQ(Poll("event(,r)"), 1.0);
    EXPECT_EQ(Poll("event()"), 0.0);
    // The index of the event word is checked, and 10 lies outside the range.
    EXPECT_EQ(CLI_SetEventFlags(10, 1), CLI_ERR_ILLEGAL_VALUE);
    EXPECT_EQ(Execute("event"), CLI_ERR_ARGUMENT_MISSING);
    EXPECT_EQ(Execute("event(init"), CLI_ERR_PARENTHESIS);
}

TEST_F(ScriptTest, QueuedEvents)
{
    // The second argument is a tolerance in seconds. The two times are 1 second apart, less than
    // 2, so they count as the same event.
    ASSERT_EQ(Execute("queue_event(now+10, 2) : queue_event(now+11, 2)"), 0);
    int queued = 0;
    // A time of 0 marks a free place in the queue.
    for (double t : CLI_QueuedEventTimes) queued += (t > 0.0) ? 1 : 0;
    EXPECT_EQ(queued, 1);  // the second lay within the tolerance of the first
    EXPECT_EQ(Evaluate("queued_event").i, 0);
    g_fakeNow = kStart + 10;
    // Reading a due event also removes it, so the next read gives 0 and the whole queue is free
    // for the loop below.
    EXPECT_EQ(Evaluate("queued_event").i, 1);
    EXPECT_EQ(Evaluate("queued_event").i, 0);

    for (int i = 0; i < 12; ++i) {
        // The times are 10 seconds apart with a tolerance of 1, so none are merged. A full queue
        // is no error: the command returns 0 even when its event is dropped.
        ASSERT_EQ(Execute("queue_event(now+" + std::to_string(100 + 10 * i) + ", 1)"), 0);
    }
    queued = 0;
    for (double t : CLI_QueuedEventTimes) queued += (t > 0.0) ? 1 : 0;
    EXPECT_EQ(queued, CLI_NUM_QUEUED_EVENTS);  // the last two were dropped
    EXPECT_EQ(Execute("queue_event(now 1)"), CLI_ERR_ARGUMENT_MISSING);
    EXPECT_EQ(Execute("queue_event now, 1"), CLI_ERR_PARENTHESIS);
    EXPECT_EQ(Execute("queue_event(now, 1"), CLI_ERR_PARENTHESIS);
}

TEST_F(ScriptTest, InitClearsTimersAndEvents)
{
    ASSERT_EQ(Execute("timer1.start(5) : queue_event(now+1, 0)"), 0);
    CLI_SetEventFlags(CLI_EVENT_INIT, 0xFFFF);
    // A second CLI_Init clears state from use, not just at program start; the timer, the queue and
    // the flags were all set just before.
    CLI_Init();
    EXPECT_EQ(CLI_Timers[1].dblExpiry, 0.0);
    EXPECT_EQ(CLI_QueuedEventTimes[0], 0.0);
    EXPECT_EQ(CLI_GetEventFlags(CLI_EVENT_INIT), 0u);
}

}  // namespace

}  // namespace timers_events_test
