// The conditional-action pass: level-triggered reactions, one-shot events, "else", error
// reports once per episode, breakpoints, pause, continue and single steps; the table's text
// form and "ca".
#include <cstring>
#include <string>
#include <vector>

#include "config/action_settings.h"
#include "script/conditional_action_events.h"
#include "script/conditional_actions.h"
#include "script_test_support.h"
#include "support/test_support.h"
#include "util/error_history.h"

namespace conditional_actions_test {

namespace {

using script_test::Execute;
using script_test::ScriptTest;
using script_test::Variable;

// Collects the texts passed to CA_View.ShowResult. The callback is a lambda that captures nothing,
// so it can only reach a variable with static lifetime. SetUp empties it, otherwise texts from one
// test would count in the next.
std::vector<std::string> g_shown;

// The pass keeps its state in globals: events, line flags, breakpoints, the halt line and the
// action table. SetUp and TearDown therefore both reset it, so that a test neither inherits nor
// leaves behind a pause, a breakpoint or a used line.
class ConditionalActionsTest : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        CFG_SetConditionalActionDefaults(&UConfig.ConditionalActions);
        CA_ResetRunState();
        CA_RegisterScriptHandler();
        // An event still set from an earlier test would make a one-shot condition true in the
        // first pass.
        InitEvent = TerminatingEvent = NewSpectrumEvent = NewStripEvent = 0;
        ReplayStartedEvent = 0;
        g_shown.clear();
        CA_View = {};
        // Reading an entry also removes it, so looping until 0 drains messages logged earlier and
        // they cannot upset the counts below.
        T_ErrorHistoryEntry entry{};
        while (DEBUG_ReadErrorHistory(&entry) != 0) {
        }
        UConfig.Interpreter.MsgDisplay = 0;
        // The reactions read "trace" before they assign it, and an unknown name is an error, so
        // the variable has to exist as a string first.
        Execute("trace = \"\"");
    }
    void TearDown() override
    {
        CA_View = {};
        CLI_RegisterHandler("ca.", nullptr, 0);
        CA_ResetRunState();
        CFG_SetConditionalActionDefaults(&UConfig.ConditionalActions);
        ScriptTest::TearDown();
    }
    // Copying through "%s" keeps a percent sign in a script line from being taken as a format.
    // Longer text is cut at the buffer size, and i must be a valid table index because it is not
    // checked.
    static void SetLine(int i, const char* condition, const char* reaction)
    {
        std::snprintf(UConfig.ConditionalActions.IF[i], 256, "%s", condition);
        std::snprintf(UConfig.ConditionalActions.THEN[i], CFG_ACTION_COMMAND_SIZE, "%s", reaction);
    }
    // Each reaction appends its mark to "trace".
    static std::string Log() { return Variable("trace").s; }
    // Returns only what was logged since the last call, because reading uses the entries up. The
    // error test relies on this to count new messages per step.
    static std::vector<std::string> ErrorHistory()
    {
        std::vector<std::string> lines;
        T_ErrorHistoryEntry entry{};
        while (DEBUG_ReadErrorHistory(&entry) != 0) lines.emplace_back(entry.sz511Text);
        return lines;
    }
};

// A line is unused when its condition is empty or starts with a space or tab, so " 1" does not run
// although "1" would.
TEST_F(ConditionalActionsTest, UnusedLinesRunNothingAndKeepNoFlags)
{
    SetLine(0, "", "trace = trace + \"a\"");
    SetLine(1, " 1", "trace = trace + \"b\"");
    SetLine(2, "\t1", "trace = trace + \"c\"");
    // A stale value on an unused line: the pass has to clear it and also report the change through
    // ConditionFlagsChanged.
    ConditionLineFlags[1] = 0x31;
    RunConditionalActions();
    EXPECT_EQ(Log(), "");
    for (int i = 0; i < CA_NUM_LINES; ++i) EXPECT_EQ(ConditionLineFlags[i], 0) << i;
    EXPECT_EQ(ConditionFlagsChanged, 1);
}

TEST_F(ConditionalActionsTest, LevelTriggeredAndOneShotEvents)
{
    SetLine(0, "1", "trace = trace + \"a\"");
    SetLine(1, "new_spectrum", "trace = trace + \"n\"");
    SetLine(2, "replay_started", "trace = trace + \"r\"");
    NewSpectrumEvent = 1;
    ReplayStartedEvent = 1;
    RunConditionalActions();
    RunConditionalActions();
    // The first pass adds "anr". It uses up both events, so the second adds only the "a" of the
    // constant condition, and the flags checked next describe that second pass.
    EXPECT_EQ(Log(), "anra");
    EXPECT_EQ(ConditionLineFlags[0], CA_FLAG_TRUE);
    EXPECT_EQ(ConditionLineFlags[1], 0);
    EXPECT_EQ(ReplayStartedEvent.load(), 0);
}

TEST_F(ConditionalActionsTest, ElseFollowsTheNearestUsedLine)
{
    SetLine(0, "else", "trace = trace + \"first\"");  // first used line: false
    SetLine(1, "0", "trace = trace + \"x\"");
    SetLine(2, "", "");
    SetLine(3, "else", "trace = trace + \"e\"");
    SetLine(4, "continuation", "trace = trace + \"c\"");
    RunConditionalActions();
    EXPECT_EQ(Log(), "ec");
}

// An episode lasts as long as the same line keeps failing. The error flag stays set between passes
// and holds back further messages, until an evaluation without an error clears it.
TEST_F(ConditionalActionsTest, AnErrorIsLoggedOncePerEpisode)
{
    SetLine(0, "misspelt_word", "trace = trace + \"a\"");
    RunConditionalActions();
    std::vector<std::string> log = ErrorHistory();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Error in Conditional Actions[0]: "), std::string::npos) << log[0];
    EXPECT_NE(log[0].find(" in condition[1]"), std::string::npos) << log[0];
    EXPECT_EQ(ConditionLineFlags[0], CA_FLAG_CONDITION_ERROR);
    RunConditionalActions();
    EXPECT_TRUE(ErrorHistory().empty());
    // Defining the name ends the episode: the condition now evaluates without error to 0, so
    // neither the error flag nor the true flag remains.
    Execute("misspelt_word = 0");
    RunConditionalActions();
    EXPECT_EQ(ConditionLineFlags[0], 0);
    SetLine(0, "1", "v = no_such_name");  // the reaction now fails
    RunConditionalActions();
    // Two failing passes leave one message. The condition itself still holds, so the true flag
    // stands beside the reaction error.
    RunConditionalActions();
    log = ErrorHistory();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(" in reaction[1]"), std::string::npos) << log[0];
    EXPECT_EQ(ConditionLineFlags[0], CA_FLAG_TRUE | CA_FLAG_REACTION_ERROR);
}

TEST_F(ConditionalActionsTest, BreakpointHaltsBeforeTheReactionAndContinueRunsIt)
{
    CA_View.ShowResult = [](const char* text, uint32_t) { g_shown.emplace_back(text); };
    CondTestResultState = CA_RESULT_READY;
    Execute("go = 1");
    SetLine(2, "1", "trace = trace + \"2\"");
    SetLine(4, "go", "trace = trace + \"4\"");
    SetLine(6, "1", "trace = trace + \"6\"");
    ConditionBreakpoints[4] = 1;
    RunConditionalActions();
    EXPECT_EQ(Log(), "2");
    EXPECT_EQ(ConditionalActionsPaused, 1);
    EXPECT_EQ(ConditionHaltLine, 4);
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0], "Conditional actions hit breakpoint in line 5");
    EXPECT_EQ(CondTestResultState, CA_RESULT_BREAKPOINT);
    RunConditionalActions();  // paused: conditions only
    EXPECT_EQ(Log(), "2");

    // Continue: the halted line runs although its condition is false now.
    Execute("go = 0");
    ConditionalActionsPaused = 0;
    RunConditionalActions();
    EXPECT_EQ(Log(), "246");
    RunConditionalActions();
    EXPECT_EQ(Log(), "24626");  // the breakpoint line is false now
}

TEST_F(ConditionalActionsTest, SingleStepsRunOneReactionEachAndWrap)
{
    SetLine(1, "1", "trace = trace + \"1\"");
    SetLine(3, "0", "trace = trace + \"3\"");
    SetLine(5, "1", "trace = trace + \"5\"");
    // ca.stop pauses; Step while paused with no halt line starts at the first true line.
    EXPECT_EQ(Execute("ca.stop"), 0);
    EXPECT_EQ(ConditionalActionsPaused, 1);
    RunConditionalActions();
    EXPECT_EQ(Log(), "");
    // One request is good for one pass, which sets it back to 0. Each further step has to raise it
    // again.
    ConditionSingleStep = 1;
    RunConditionalActions();
    EXPECT_EQ(Log(), "1");
    EXPECT_EQ(ConditionLastStepLine, 1);
    EXPECT_EQ(ConditionHaltLine, 5);
    EXPECT_EQ(ConditionSingleStep, 0);
    RunConditionalActions();  // no step: stays halted
    EXPECT_EQ(Log(), "1");
    ConditionSingleStep = 1;
    RunConditionalActions();
    EXPECT_EQ(Log(), "15");
    EXPECT_EQ(ConditionHaltLine, 1);  // wrapped from the last true line to the first
    ConditionSingleStep = 1;
    RunConditionalActions();
    EXPECT_EQ(Log(), "151");
}

TEST_F(ConditionalActionsTest, StepWhileRunningStartsAtTheFirstTrueLine)
{
    SetLine(0, "0", "trace = trace + \"0\"");
    SetLine(2, "1", "trace = trace + \"2\"");
    SetLine(7, "1", "trace = trace + \"7\"");
    ConditionSingleStep = 1;
    RunConditionalActions();
    EXPECT_EQ(Log(), "2");
    EXPECT_EQ(ConditionLastStepLine, 2);
    EXPECT_EQ(ConditionHaltLine, 7);
}

TEST_F(ConditionalActionsTest, CaObject)
{
    UConfig.ConditionalActions.Active = 0;
    EXPECT_EQ(Execute("ca.start"), 0);
    EXPECT_EQ(UConfig.ConditionalActions.Active, CFG_COND_ACTIONS_PERIODIC);
    EXPECT_EQ(InitEvent, 1);
    InitEvent = 0;
    // A table that is already active keeps its mode, and "ca.start" raises no second init event.
    // Only the start from 0 above did both.
    UConfig.ConditionalActions.Active = 2;
    EXPECT_EQ(Execute("ca.start"), 0);
    EXPECT_EQ(UConfig.ConditionalActions.Active, 2);
    EXPECT_EQ(InitEvent, 0);
    EXPECT_EQ(Execute("ca.init"), 0);
    EXPECT_EQ(InitEvent, 1);
    EXPECT_EQ(Execute("ca.go"), CLI_ERR_FUNCTION_FAILED);
    // A remote caller is refused before anything changes, so the pause flag stays 0.
    EXPECT_EQ(Execute("ca.stop", CLI_KIND_REMOTE), CLI_ERR_REMOTE_DENIED);
    EXPECT_EQ(ConditionalActionsPaused, 0);
}

TEST_F(ConditionalActionsTest, WatchedValueAfterThePass)
{
    static std::string shown;
    CA_View.ShowValue = [](const char* name, const T_CLI_Value* v) {
        shown = CA_FormatVariableValue(name, *v);
    };
    CA_View.ShowResult = [](const char*, uint32_t) {};
    CondTestResultState = CA_RESULT_READY;
    Execute("n = 3");
    ConditionWatchText = "n";
    RunConditionalActions();
    EXPECT_EQ(shown, "n = 3 (integer)");
    // A watched name that cannot be evaluated is dropped by the pass, which empties the watch
    // text.
    ConditionWatchText = "no_such_name";
    RunConditionalActions();
    EXPECT_TRUE(ConditionWatchText.empty());
}

TEST(ConditionalActionValues, FormattedAsTheWindowShowsThem)
{
    T_CLI_Value v{};
    v.iType = CLI_TYPE_INT;
    v.iValue = 12;
    EXPECT_EQ(CA_FormatVariableValue("i", v), "i = 12 (integer)");
    v.iType = CLI_TYPE_DOUBLE;
    // The binary value nearest to 2.345 lies slightly above it, so two decimals give 2.35.
    v.dblValue = 2.345;
    EXPECT_EQ(CA_FormatVariableValue("d", v), "d = 2.35 (float)");
    v.iType = CLI_TYPE_STRING;
    // A null string pointer counts as an empty string and must not be followed.
    v.pszString = nullptr;
    EXPECT_EQ(CA_FormatVariableValue("s", v), "s = \"\" (empty string)");
    v.iType = CLI_TYPE_VOID;
    EXPECT_EQ(CA_FormatVariableValue("v", v), "v = ?? (type not supported)");
}

TEST(ConditionalActionText, ImportExportRoundTrip)
{
    // Static storage keeps the table off the stack: 200 conditions of 256 characters are already
    // 51,200 bytes, before the reactions.
    static T_ConditionalActionConfig table;
    CFG_SetConditionalActionDefaults(&table);
    // The input mixes CR LF, LF and a lone CR, a byte order mark and a comment. The upper-case
    // "IF" is not recognised, so five of the seven lines count. The condition ends at its matching
    // parenthesis, and one inside quotes does not count.
    const std::string file =
        "\xEF\xBB\xBF; comment\r\n"
        "if(a>(b+1)) then x=1\r\n"
        "IF(1) then ignored\n"
        "  \tif(  n > 2 )   then   print \"(\" , n\r"
        "if( c[1]=\")\" ) then y=2\n"
        "if(   ) then z=3\n"
        "if(k) w=4\n";
    EXPECT_EQ(CA_ImportText(file, &table), 5);
    EXPECT_STREQ(table.IF[0], "a>(b+1)");
    EXPECT_STREQ(table.THEN[0], "x=1");
    EXPECT_STREQ(table.IF[1], "n > 2");
    EXPECT_STREQ(table.THEN[1], "print \"(\" , n");
    EXPECT_STREQ(table.IF[2], "c[1]=\")\"");
    EXPECT_STREQ(table.THEN[2], "y=2");
    // An empty condition still takes up a table line, so the line after it lands at index 4.
    EXPECT_STREQ(table.IF[3], "");
    EXPECT_STREQ(table.THEN[3], "z=3");
    EXPECT_STREQ(table.IF[4], "k");
    EXPECT_STREQ(table.THEN[4], "w=4");

    const std::string text = CA_ExportText(table);
    EXPECT_EQ(text,
              "; Exported \"Conditional Actions\" for Telvoro\r\n\r\n"
              "if( a>(b+1) ) then x=1\r\n"
              "if( n > 2 ) then print \"(\" , n\r\n"
              "if( c[1]=\")\" ) then y=2\r\n"
              "if( k ) then w=4\r\n");
    static T_ConditionalActionConfig again;
    // Text beyond the four imported lines must vanish, since an import replaces the whole table.
    std::snprintf(again.IF[7], 256, "%s", "left over");
    EXPECT_EQ(CA_ImportText(text, &again), 4);
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(again.IF[i], table.IF[i == 3 ? 4 : i]) << i;
    EXPECT_STREQ(again.THEN[3], "w=4");
    EXPECT_STREQ(again.IF[7], "");
}

TEST(ConditionalActionText, AtMost200LinesAndFileReading)
{
    std::string text;
    for (int i = 0; i < 210; ++i) text += "if(" + std::to_string(i) + ") then x=" + std::to_string(i) + "\n";
    static T_ConditionalActionConfig table;
    EXPECT_EQ(CA_ImportText(text, &table), CA_NUM_LINES);
    EXPECT_STREQ(table.IF[199], "199");
    test_support::TempDir dir;
    test_support::WriteFile(dir.file("t.txt"), "if( 1 ) then a=1\r\n");
    EXPECT_EQ(CA_ImportFile(dir.file("t.txt").c_str(), &table), 1);
    EXPECT_STREQ(table.IF[1], "");
    // A file that cannot be read gives -1 and leaves the table as the previous import filled it.
    EXPECT_EQ(CA_ImportFile(dir.file("missing.txt").c_str(), &table), -1);
    EXPECT_STREQ(table.IF[0], "1");
}

}  // namespace

}  // namespace conditional_actions_test
