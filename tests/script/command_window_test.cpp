// The command window's run logic without a window: lines run one per tick, a failing line
// stops the run and becomes the current line, steps, the status label and the message
// display toggles.
#include <string>
#include <vector>

#include "script/command_window.h"
#include "script_test_support.h"

namespace command_window_test {

namespace {

using script_test::Messages;
using script_test::ScriptTest;
using script_test::Variable;

// Exercises the CMDWIN functions on a plain run state and a vector of lines, with no form
// involved. Run, step or continue executes one line at once, and each later tick executes at most
// one more, so a test decides exactly how far a script gets. Script variables serve as evidence: a
// value shows that a line ran, and "variable not found" shows that it did not. Line indices in the
// state count from 0, while labels count from 1.
class CommandWindowTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // Without this the run functions refuse to execute anything.
        state_.Ready = 1;
    }
    // Reading the label is not passive: it performs a tick, which runs the next line if a run is
    // active.
    std::string Label() { return CMDWIN_TimerTick(state_, lines_).Label; }
    T_CommandRunState state_;
    std::vector<std::string> lines_;
};

TEST_F(CommandWindowTest, RunStopsAtTheLineWithASyntaxError)
{
    lines_ = {"a1 = 11", "a2 = 22", "a3 = (", "a4 = 44"};
    EXPECT_TRUE(CMDWIN_Run(state_, lines_));  // the first line at once
    EXPECT_EQ(Variable("a1").Number(), 11);
    EXPECT_EQ(Variable("a2").error, CLI_ERR_VARIABLE_NOT_FOUND);
    EXPECT_EQ(Label(), "Commands : RUNNING in line 3");  // this tick ran line 2; line 3 is next
    EXPECT_EQ(Variable("a2").Number(), 22);
    const T_CommandTick stop = CMDWIN_TimerTick(state_, lines_);
    EXPECT_TRUE(stop.StoppedNow);
    EXPECT_EQ(state_.Running, 0);
    EXPECT_EQ(state_.CurrentLine, 2);
    EXPECT_EQ(stop.Label, "Commands : STOPPED in line 3");
    EXPECT_EQ(Variable("a4").error, CLI_ERR_VARIABLE_NOT_FOUND);
    // Nothing changes afterwards: the label is not written again.
    EXPECT_FALSE(CMDWIN_TimerTick(state_, lines_).LabelChanged);
}

TEST_F(CommandWindowTest, ARunPastTheLastLineStopsAfterIt)
{
    lines_ = {"b1 = 1", "b2 = 2"};
    EXPECT_TRUE(CMDWIN_Run(state_, lines_));
    CMDWIN_TimerTick(state_, lines_);
    const T_CommandTick end = CMDWIN_TimerTick(state_, lines_);
    EXPECT_TRUE(end.StoppedNow);
    EXPECT_EQ(end.Label, "Commands : STOPPED in line 2");
    EXPECT_EQ(Variable("b2").Number(), 2);
}

TEST_F(CommandWindowTest, StepRunsTheCaretLineAndLeavesNoCurrentLine)
{
    lines_ = {"c1 = 1", "c2 = 2", "c3 = 3", "c4 = 4", "c5 = 5", "c6 = 6"};
    EXPECT_TRUE(CMDWIN_SingleStep(state_, lines_, 4));
    EXPECT_EQ(Variable("c5").Number(), 5);
    EXPECT_EQ(Variable("c4").error, CLI_ERR_VARIABLE_NOT_FOUND);
    // After a good step -1 means no current line, which is why the label below is the bare
    // "Commands".
    EXPECT_EQ(state_.CurrentLine, -1);
    EXPECT_EQ(state_.NextLine, 5);
    EXPECT_EQ(Label(), "Commands");
    // A failing step marks its line.
    lines_[1] = "c2 = (";
    EXPECT_FALSE(CMDWIN_SingleStep(state_, lines_, 1));
    EXPECT_EQ(state_.CurrentLine, 1);
    EXPECT_EQ(Label(), "Commands : STOPPED in line 2");
}

TEST_F(CommandWindowTest, StopAndContinue)
{
    lines_ = {"d1 = 1", "d2 = 2", "d3 = 3"};
    CMDWIN_Run(state_, lines_);
    EXPECT_EQ(CMDWIN_Stop(state_), 1);  // the caret goes to the next line
    // StoppedNow reports a run that ends within the tick itself, so it stays false after an
    // earlier Stop.
    EXPECT_FALSE(CMDWIN_TimerTick(state_, lines_).StoppedNow);
    EXPECT_EQ(Variable("d2").error, CLI_ERR_VARIABLE_NOT_FOUND);  // a stopped run runs nothing
    // Like Run, Continue executes a line at once: d2 has its value before another tick. The run
    // stays active because d3 is still to come.
    EXPECT_TRUE(CMDWIN_Continue(state_, lines_));
    EXPECT_EQ(Variable("d2").Number(), 2);
    EXPECT_EQ(state_.Running, 1);
}

TEST_F(CommandWindowTest, AWaitingLineHoldsTheRunAndShowsWaiting)
{
    lines_ = {"e1 = 1", "e2 = 2"};
    CMDWIN_Run(state_, lines_);
    ASSERT_NE(state_.Context, nullptr);
    state_.Context->iWaitingInDialog = 1;  // as while "edit" shows its dialog
    EXPECT_EQ(Label(), "Commands : WAITING in line 1");
    EXPECT_EQ(Variable("e2").error, CLI_ERR_VARIABLE_NOT_FOUND);
    state_.Context->iWaitingInDialog = 0;
    EXPECT_EQ(Label(), "Commands : RUNNING in line 3");
    EXPECT_EQ(Variable("e2").Number(), 2);
}

TEST_F(CommandWindowTest, NothingRunsWhileTheWindowIsNotReady)
{
    lines_ = {"f1 = 1"};
    state_.Ready = 0;
    // The call returns false and does not execute even the first line, which Run would otherwise
    // do immediately.
    EXPECT_FALSE(CMDWIN_Run(state_, lines_));
    EXPECT_EQ(Variable("f1").error, CLI_ERR_VARIABLE_NOT_FOUND);
}

TEST_F(CommandWindowTest, AnErrorIsReportedWithItsWindowLineOnlyWhenAsked)
{
    lines_ = {"g = 1", "g = 1/0"};
    UConfig.Interpreter.MsgDisplay = 0;
    Messages();
    // Steps index 1 directly, so the failing division is the line that runs and "g = 1" is
    // skipped.
    CMDWIN_SingleStep(state_, lines_, 1);
    EXPECT_TRUE(Messages().empty());
    UConfig.Interpreter.MsgDisplay = 63;
    CMDWIN_SingleStep(state_, lines_, 1);
    const std::vector<std::string> shown = Messages();
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.front().find("cmd window line"), std::string::npos) << shown.front();
}

TEST(CommandWindowText, StatusLabels)
{
    // A running label uses the next line (4 gives 5), while waiting and stopped labels use the
    // current one (3 gives 4). A current line of -1 yields no suffix.
    const struct {
        int running, waiting, next, current;
        const char* label;
    } rows[] = {
        {0, 0, 0, -1, "Commands"},
        {1, 0, 4, 3, "Commands : RUNNING in line 5"},
        {1, 1, 4, 3, "Commands : WAITING in line 4"},
        {0, 0, 4, 3, "Commands : STOPPED in line 4"},
    };
    for (const auto& r : rows) EXPECT_EQ(CMDWIN_StatusText(r.running, r.waiting, r.next, r.current), r.label);
}

TEST(CommandWindowText, TogglesFlipOneBitEach)
{
    UConfig.Interpreter.MsgDisplay = 15;
    CMDWIN_ToggleMessageDisplay(CFG_MSG_SCHEDULED_ACTIONS);
    // 15 becomes 31 because the bit of value 16 was clear. The next toggle finds the bit of value
    // 1 set and clears it, giving 30.
    EXPECT_EQ(UConfig.Interpreter.MsgDisplay, 31);
    CMDWIN_ToggleMessageDisplay(CFG_MSG_ERRORS);
    EXPECT_EQ(UConfig.Interpreter.MsgDisplay, 30);
    // Together the menu's items must cover the six lowest bits, 1 to 32, and no others: their sum
    // is 63.
    int32_t all = 0;
    for (const T_MessageDisplayItem& item : kMessageDisplayItems) all |= item.Bit;
    EXPECT_EQ(all, 63);
}

}  // namespace

}  // namespace command_window_test
