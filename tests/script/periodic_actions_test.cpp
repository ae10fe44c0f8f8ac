// The schedule, the periodic action and "periodic", driven by an injected clock: the tests
// hand the time in, nothing waits.
#include <cstring>
#include <string>
#include <vector>

#include "config/action_settings.h"
#include "script/periodic_actions.h"
#include "script_test_support.h"

namespace periodic_actions_test {

namespace {

using script_test::Execute;
using script_test::Messages;
using script_test::ScriptTest;
using script_test::Variable;

constexpr int64_t kDay0 = 1700006400;  // a midnight (UTC), 2023-11-15 00:00:00

class PeriodicActionsTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        CFG_SetPeriodicActionDefaults(&UConfig.PeriodicActions);
        T_PeriodicActionConfig& a = UConfig.PeriodicActions;
        a.ScheduleActive = 1;
        a.NumEvents = 50;
        for (T_ScheduleEntry& row : a.Schedule) {
            row.Time = CFG_SCHEDULE_EMPTY;
            row.ActionCmd[0] = '\0';
        }
        PERISCED_Reset();
        PERISCED_RegisterScriptHandler();
        UConfig.Interpreter.MsgDisplay = 0;
    }
    void TearDown() override
    {
        CLI_RegisterHandler("periodic", nullptr, 0);
        PERISCED_Reset();
        CFG_SetPeriodicActionDefaults(&UConfig.PeriodicActions);
        ScriptTest::TearDown();
    }
    static void SetRow(int r, int32_t time, const char* macro)
    {
        UConfig.PeriodicActions.Schedule[r].Time = time;
        std::strncpy(UConfig.PeriodicActions.Schedule[r].ActionCmd, macro, CFG_ACTION_COMMAND_SIZE - 1);
    }
    static double Count(const char* name)
    {
        const auto v = Variable(name);
        return v.error != 0 ? 0.0 : v.Number();
    }
};

TEST_F(PeriodicActionsTest, DayDifferenceAndTimeTexts)
{
    struct Case {
        int32_t a, b, d;
    };
    for (const Case& c : {Case{1, 86399, 2}, Case{86399, 1, -2}, Case{100, 50, 50},
                          Case{0, 43200, -43200}, Case{43200, 0, 43200}, Case{0, 43201, 43199}}) {
        EXPECT_EQ(PERISCED_WrapDayDifference(c.a, c.b), c.d) << c.a << " " << c.b;
    }
    EXPECT_EQ(PERISCED_FormatTimeOfDay(79200), "22:00:00");
    EXPECT_EQ(PERISCED_FormatTimeOfDay(3723), "01:02:03");
    EXPECT_EQ(PERISCED_ParseTimeOfDay("22"), 79200);
    EXPECT_EQ(PERISCED_ParseTimeOfDay("1:02:03"), 3723);
    EXPECT_EQ(PERISCED_ParseTimeOfDay("1:2 x:3"), 3720);
}

TEST_F(PeriodicActionsTest, RowJustAfterMidnightFiresAcrossTheWrap)
{
    SetRow(0, 1, "inc(n)");
    PERISCED_RunScheduledActions(kDay0 - 1);  // 23:59:59
    EXPECT_EQ(Count("n"), 0.0);
    PERISCED_RunScheduledActions(kDay0);      // 00:00:00
    EXPECT_EQ(Count("n"), 0.0);
    PERISCED_RunScheduledActions(kDay0 + 1);  // 00:00:01
    EXPECT_EQ(Count("n"), 1.0);
    PERISCED_RunScheduledActions(kDay0 + 1);  // the same second again: not twice
    PERISCED_RunScheduledActions(kDay0 + 2);
    EXPECT_EQ(Count("n"), 1.0);
}

TEST_F(PeriodicActionsTest, StalledTicksSkipTheRowForThatDayOnly)
{
    SetRow(0, 3600, "inc(n)");
    PERISCED_RunScheduledActions(kDay0 + 3599);
    PERISCED_RunScheduledActions(kDay0 + 3605);  // 5 s late: too late
    EXPECT_EQ(Count("n"), 0.0);
    PERISCED_RunScheduledActions(kDay0 + 86400 + 3599);
    PERISCED_RunScheduledActions(kDay0 + 86400 + 3604);  // 4 s late: still fires
    EXPECT_EQ(Count("n"), 1.0);
}

TEST_F(PeriodicActionsTest, SameTimeRowsFireInRowOrderAndEmptyRowsNever)
{
    SetRow(0, 100, "s = s + \"a\"");
    SetRow(1, CFG_SCHEDULE_EMPTY, "s = s + \"x\"");
    SetRow(2, 100, "s = s + \"b\"");
    Execute("s = \"\"");
    PERISCED_RunScheduledActions(kDay0 + 99);
    EXPECT_EQ(PERISCED_NextScheduledRow(), 0);  // ties keep the earlier row
    EXPECT_EQ(PERISCED_SecondsToNextScheduledEvent(), 1);
    PERISCED_RunScheduledActions(kDay0 + 100);
    EXPECT_EQ(Variable("s").s, "ab");
}

TEST_F(PeriodicActionsTest, NearestRowForTheCountdown)
{
    SetRow(0, 1000, "x=1");
    SetRow(1, 1000 + 45, "x=1");
    PERISCED_RunScheduledActions(kDay0 + 1000);
    EXPECT_EQ(PERISCED_NextScheduledRow(), 1);
    EXPECT_EQ(PERISCED_SecondsToNextScheduledEvent(), 45);
    SetRow(1, 1001 + 5940, "x=1");
    PERISCED_RunScheduledActions(kDay0 + 1001);
    EXPECT_EQ(PERISCED_SecondsToNextScheduledEvent(), -1);  // beyond the look-ahead
    UConfig.PeriodicActions.ScheduleActive = 0;
    PERISCED_RunScheduledActions(kDay0 + 1002);
    EXPECT_EQ(PERISCED_SecondsToNextScheduledEvent(), -1);
}

TEST_F(PeriodicActionsTest, MessagesOfTheSchedule)
{
    SetRow(4, 200, "nonsense_command");
    UConfig.Interpreter.MsgDisplay = CFG_MSG_SCHEDULED_ACTIONS;
    Messages();
    PERISCED_RunScheduledActions(kDay0 + 199);
    PERISCED_RunScheduledActions(kDay0 + 200);
    const std::vector<std::string> lines = Messages();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(9), "Executing schedule macro #5 \"nonsense_command\"");
    EXPECT_EQ(lines[1].substr(9, 27), "Error in schedule macro #5 ");
    // The error report does not depend on the message display bits. (A day later on the
    // interpreter's clock too: the same line within seconds would be counted as a repeat.)
    UConfig.Interpreter.MsgDisplay = 0;
    script_test::g_fakeNow += 86400.0;
    PERISCED_RunScheduledActions(kDay0 + 86400 + 199);
    PERISCED_RunScheduledActions(kDay0 + 86400 + 200);
    const std::vector<std::string> again = Messages();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].substr(9, 27), "Error in schedule macro #5 ");
}

TEST_F(PeriodicActionsTest, PeriodicIntervalAlignsAndRunsOncePerInterval)
{
    T_PeriodicActionConfig& a = UConfig.PeriodicActions;
    a.TimeInterval = 60;
    a.Time_From = 0;
    a.Time_To = 86399;
    const int64_t t = kDay0 + 12 * 3600 + 30;  // 12:00:30
    long double seen = 0;
    EXPECT_EQ(PERISCED_CheckPeriodicInterval(t, &seen), 30);
    EXPECT_EQ(seen, static_cast<long double>(t));
    EXPECT_EQ(PERISCED_CheckPeriodicInterval(t + 30, nullptr), 0);  // 12:01:00
    EXPECT_EQ(PERISCED_CheckPeriodicInterval(t + 30, nullptr), 60);
    EXPECT_EQ(PERISCED_CheckPeriodicInterval(t + 89, nullptr), 1);
    EXPECT_EQ(PERISCED_CheckPeriodicInterval(t + 90, nullptr), 0);
    // After a sleep of several intervals: once, then one interval later.
    EXPECT_EQ(PERISCED_CheckPeriodicInterval(t + 1000, nullptr), 0);
    EXPECT_EQ(PERISCED_CheckPeriodicInterval(t + 1001, nullptr), 59);
    EXPECT_EQ(PERISCED_CheckPeriodicInterval(t + 1060, nullptr), 0);

    a.TimeInterval = 0.5;
    EXPECT_EQ(PERISCED_CheckPeriodicInterval(t, nullptr), -1);
}

// The main timer's step: the periodic macro lines run when due (empty lines and lines that do
// not start with a plain character never), and the wait it found is kept for the countdown.
TEST_F(PeriodicActionsTest, MainTimerStepRunsThePeriodicLinesWhenDue)
{
    T_PeriodicActionConfig& a = UConfig.PeriodicActions;
    a.TimeInterval = 60;
    a.Time_From = 0;
    a.Time_To = 86399;
    a.TimerActive = 1;
    for (auto& line : a.PeriodicAction) line[0] = '\0';
    std::strncpy(a.PeriodicAction[0], "inc(p)", sizeof a.PeriodicAction[0] - 1);
    std::strncpy(a.PeriodicAction[2], "\xC4inc(p)", sizeof a.PeriodicAction[2] - 1);
    std::strncpy(a.PeriodicAction[3], "inc(q)", sizeof a.PeriodicAction[3] - 1);
    const double t = static_cast<double>(kDay0 + 12 * 3600 + 30);  // 12:00:30
    struct Case {
        double now;
        int active;
        int seconds;
        double p, q;
    };
    for (const Case& c : {Case{t + 0.4, 1, 30, 0, 0}, Case{t + 30.2, 1, 0, 1, 1}, Case{t + 31.0, 1, 59, 1, 1},
                          Case{t + 90.0, 1, 0, 2, 2}, Case{t + 150.0, 0, -1, 2, 2}}) {
        a.TimerActive = c.active;
        PERISCED_RunDueActions(c.now);
        EXPECT_EQ(PERISCED_SecondsToNextPeriodicAction(), c.seconds) << c.now - t;
        EXPECT_EQ(Count("p"), c.p) << c.now - t;
        EXPECT_EQ(Count("q"), c.q) << c.now - t;
    }
}

TEST_F(PeriodicActionsTest, DailyWindowAcrossMidnightAndAllDay)
{
    T_PeriodicActionConfig& a = UConfig.PeriodicActions;
    a.TimeInterval = 10;
    a.Time_From = 79200;  // 22:00
    a.Time_To = 21600;    // 06:00
    struct Case {
        int32_t second;
        bool inside;
    };
    for (const Case& c : {Case{79200, true}, Case{86399, true}, Case{0, true}, Case{21600, true},
                          Case{21601, false}, Case{43200, false}, Case{79199, false}}) {
        PERISCED_ResetPeriodicDueTime();
        const int r = PERISCED_CheckPeriodicInterval(kDay0 + c.second, nullptr);
        EXPECT_EQ(r >= 0, c.inside) << c.second;
    }
    a.Time_From = a.Time_To = 5000;
    PERISCED_ResetPeriodicDueTime();
    EXPECT_GE(PERISCED_CheckPeriodicInterval(kDay0 + 40000, nullptr), 0);
}

TEST_F(PeriodicActionsTest, ScriptObjectStartsAndStops)
{
    T_PeriodicActionConfig& a = UConfig.PeriodicActions;
    a.Time_From = 0;
    a.Time_To = 86399;
    script_test::g_fakeNow = static_cast<double>(kDay0 + 12 * 3600 + 30) + 0.7;
    EXPECT_EQ(Execute("periodic.start(60)"), 0);
    EXPECT_EQ(a.TimerActive, 1);
    EXPECT_EQ(a.TimeInterval, 60.0);
    EXPECT_EQ(PERISCED_CheckPeriodicInterval(kDay0 + 12 * 3600 + 59, nullptr), 1);
    EXPECT_EQ(PERISCED_CheckPeriodicInterval(kDay0 + 12 * 3600 + 60, nullptr), 0);

    script_test::g_fakeNow = static_cast<double>(kDay0 + 12 * 3600 + 120);
    EXPECT_EQ(Execute("periodic.start"), 0);  // on a multiple: due in this very second
    EXPECT_EQ(PERISCED_CheckPeriodicInterval(kDay0 + 12 * 3600 + 120, nullptr), 0);

    EXPECT_EQ(Execute("periodic.stop"), 0);
    EXPECT_EQ(a.TimerActive, 0);
    struct Case {
        const char* line;
        int error;
    };
    for (const Case& c : {Case{"periodic.start(0.5)", CLI_ERR_ILLEGAL_VALUE},
                          Case{"periodic.start(\"x\")", CLI_ERR_ILLEGAL_VALUE},
                          Case{"periodic.go", CLI_ERR_COMMAND_UNKNOWN},
                          Case{"periodic.Start", CLI_ERR_SYNTAX},
                          Case{"periodic.sleep", CLI_ERR_SYNTAX}}) {
        EXPECT_EQ(Execute(c.line), c.error) << c.line;
    }
    EXPECT_EQ(a.TimerActive, 0);
    EXPECT_EQ(a.TimeInterval, 60.0);
    EXPECT_EQ(Execute("periodic.start", CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(a.TimerActive, 0);
}

}  // namespace

}  // namespace periodic_actions_test
