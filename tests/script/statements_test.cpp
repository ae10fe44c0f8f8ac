// The statement executor: statement lists with their effects, comments, assignments, the
// built-in commands, the command keywords' prefix rules, and the error report with its text
// and place.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "config/color_df_settings.h"
#include "config/user_config.h"
#include "script_test_support.h"

namespace statements_test {

namespace {

using script_test::Execute;
using script_test::Messages;
using script_test::Result;
using script_test::ScriptTest;
using script_test::Variable;

// Runs script lines through the statement executor and checks what they leave behind: the error
// code, the variables, the queued messages and the globals that built-in commands set. A table of
// lines covers the grammar, one line and one variable per case, and separate tests follow for
// types, error reports, output and limits. Each test starts with a fresh interpreter from
// ScriptTest. Reading Messages also empties the queue, so a comparison sees just the lines added
// since the last read, and the order of runs and reads matters.
bool Exists(const char* name)
{
    return CLI_FindVariable(name, nullptr) != nullptr;
}

struct LineCase {
    const char* line;
    int error;
    const char* variable;   // checked afterwards
    double value;           // its value; NaN = must not exist
};

// Joins the fixture with the table, so each row gets its own interpreter and rows can reuse names
// such as x and m without seeing each other's variables.
class StatementLineTest : public ScriptTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(StatementLineTest, RunsWithItsEffect)
{
    const LineCase& c = GetParam();
    EXPECT_EQ(Execute(c.line), c.error) << c.line;
    // NaN is unequal even to itself, so the marker has to be recognised with isnan and not by
    // comparison.
    if (std::isnan(c.value)) {
        EXPECT_FALSE(Exists(c.variable)) << c.line;
    } else {
        const Result r = Variable(c.variable);
        // Must stop the test here: a missing variable gives a void result whose Number() is 0.0,
        // which would pass in rows that expect 0, such as "v =".
        ASSERT_EQ(r.error, 0) << c.line;
        EXPECT_DOUBLE_EQ(r.Number(), c.value) << c.line;
    }
}

constexpr double kAbsent = std::numeric_limits<double>::quiet_NaN();

// Some rows turn on fine points. In "x=1:b=x+1" the x on the right is the preset argument, 0 here,
// so b is 1. The ":" of "1 ? 2 : 3" belongs to the expression and separates nothing. A trailing
// ":" is allowed, but an empty statement between two is an error. "inc(m" creates m as 0 before it
// misses the parenthesis, while "inc m" fails before creating it.
INSTANTIATE_TEST_SUITE_P(
    Lines, StatementLineTest,
    ::testing::Values(LineCase{"a=1:b=a+1", 0, "b", 2},
                      LineCase{"a=1 : b=a+1", 0, "b", 2},
                      // x, y and z name the preset arguments before any variable
                      LineCase{"x=1:b=x+1", 0, "b", 1},
                      LineCase{"x:=4", 0, "x", 4},
                      LineCase{"x=1 : REM: y=2", 0, "y", kAbsent},
                      LineCase{"REM x=1", 0, "x", kAbsent},
                      LineCase{"x=1 ; y=2", 0, "y", kAbsent},
                      LineCase{"x=1 // y=2", 0, "y", kAbsent},
                      LineCase{"x=1 y=2", 0, "y", kAbsent},  // no ":": the rest is ignored
                      LineCase{"x=1::y=2", CLI_ERR_SYNTAX, "y", kAbsent},
                      LineCase{"x=1:", 0, "x", 1},
                      LineCase{"x = 1 ? 2 : 3", 0, "x", 2},
                      LineCase{"x = 3 / 0", CLI_ERR_DIVISION_BY_ZERO, "x", 0},  // stays, as 0
                      LineCase{"v =", 0, "v", 0},
                      LineCase{"x", CLI_ERR_SYNTAX, "x", kAbsent},
                      LineCase{"x == 1", CLI_ERR_SYNTAX, "x", kAbsent},
                      LineCase{"1x = 2", CLI_ERR_SYNTAX, "x", kAbsent},
                      LineCase{"_x = 1", CLI_ERR_SYNTAX, "x", kAbsent},
                      LineCase{"", 0, "x", kAbsent},
                      LineCase{"    ", 0, "x", kAbsent},
                      LineCase{"inc(m)", 0, "m", 1},
                      LineCase{"dec(m):dec(m)", 0, "m", -2},
                      LineCase{"inc m", CLI_ERR_PARENTHESIS, "m", kAbsent},
                      LineCase{"inc(m", CLI_ERR_PARENTHESIS, "m", 0},
                      LineCase{"inc()", CLI_ERR_SYNTAX, "m", kAbsent},
                      // Prefix keywords take these words: no variable of that name appears.
                      LineCase{"freq = 5", CLI_ERR_FUNCTION_FAILED, "freq", kAbsent},  // freadln, no file
                      LineCase{"city = 1", CLI_ERR_COMMAND_UNKNOWN, "city", kAbsent},
                      LineCase{"dist = 2", CLI_ERR_COMMAND_UNKNOWN, "dist", kAbsent},
                      LineCase{"fp = 1", CLI_ERR_ARGUMENT_MISSING, "fp", kAbsent},  // fprint without "("
                      LineCase{"capacity = 3", CLI_ERR_COMMAND_UNKNOWN, "capacity", kAbsent},
                      LineCase{"wvalue = 1", CLI_ERR_COMMAND_UNKNOWN, "wvalue", kAbsent},
                      LineCase{"config.x = 1", CLI_ERR_SYNTAX, "config", kAbsent},
                      LineCase{"spx = 1", 0, "spx", 1}));

TEST_F(ScriptTest, IntVariablesStayInts)
{
    // 5 is stored as an integer and dec keeps that type, giving 4. Applying inc to a string is no
    // error either; it just has no effect.
    ASSERT_EQ(Execute("n = 5:dec(n)"), 0);
    const Result n = Variable("n");
    EXPECT_EQ(n.type, CLI_TYPE_INT);
    EXPECT_EQ(n.i, 4);
    ASSERT_EQ(Execute("s = \"text\":inc(s)"), 0);
    EXPECT_EQ(Variable("s").s, "text");  // a string is left alone
}

TEST_F(ScriptTest, VariablesFollowTheTypeOfEachAssignment)
{
    // The count of free string slots is the measure here. After "abc" + 1 exactly one slot is in
    // use, the variable's own, so anything the concatenation needed is already returned. Assigning
    // a number must give that slot back too.
    const int freeBefore = CLI_CountFreeStrings();
    ASSERT_EQ(Execute("v = \"abc\" + 1"), 0);
    EXPECT_EQ(Variable("v").s, "abc1");
    EXPECT_EQ(CLI_CountFreeStrings(), freeBefore - 1);
    ASSERT_EQ(Execute("v = 2.5"), 0);
    EXPECT_EQ(Variable("v").type, CLI_TYPE_DOUBLE);
    EXPECT_EQ(CLI_CountFreeStrings(), freeBefore);  // the slot went back
}

TEST_F(ScriptTest, ErrorReportTextAndPlace)
{
    EXPECT_EQ(Execute("x = 3 / 0"), CLI_ERR_DIVISION_BY_ZERO);
    // CLI_ErrorText holds the report without time and place; the queued message has both added
    // around the same text.
    EXPECT_STREQ(CLI_ErrorText, "Error: division by zero  near \"x = 3 / 0\"");
    // 1700000000 is 22:13:20 UTC.
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "22:13:20 Error: division by zero  near \"x = 3 / 0\" in macro line"});

    T_CLI_Context* context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, "y=1 : zz = unknown+1234567890");
    context->iCmdWindowLine = 4;
    EXPECT_EQ(CLI_ExecuteLine(context), CLI_ERR_UNKNOWN_NAME);
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "22:13:20 Error: 'unknown' is unknown  near \"zz = unknown+123\" "
                              "in cmd window line 5"});

    context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, "bad(");
    context->iCondActionLine = 2;
    EXPECT_EQ(CLI_ExecuteLine(context), CLI_ERR_SYNTAX);
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "22:13:20 Error: syntax error  near \"bad(\" in cond action line 3"});

    // A succeeding line starts with an empty report.
    EXPECT_EQ(Execute("x = 1"), 0);
    // The text is a global that outlives the line that set it, so it must be cleared by the next
    // run or an old error would seem current.
    EXPECT_STREQ(CLI_ErrorText, "");
}

TEST_F(ScriptTest, ErrorsAreShownOnlyWhenAsked)
{
    // Only the bit of value 2 lets errors through. 4 | 8 lacks it, so nothing is queued, yet the
    // caller still gets the error code in both settings.
    UConfig.Interpreter.MsgDisplay = 4 | 8;
    EXPECT_EQ(Execute("x = 3 / 0"), CLI_ERR_DIVISION_BY_ZERO);
    EXPECT_TRUE(Messages().empty());
    UConfig.Interpreter.MsgDisplay = 2;
    EXPECT_EQ(Execute("x = 3 / 0"), CLI_ERR_DIVISION_BY_ZERO);
    EXPECT_EQ(Messages().size(), 1u);
}

int g_ownTextCalls = 0;
// A handler may write its own report before returning an error. The executor then keeps that text
// and adds no "near" part.
int HandlerWithOwnText(T_CLI_Context* /*context*/, T_CLI_Value* /*result*/)
{
    ++g_ownTextCalls;
    std::snprintf(CLI_ErrorText, sizeof CLI_ErrorText, "Error: illegal analyser channel");
    return CLI_ERR_BAD_INDEX;
}

TEST_F(ScriptTest, HandlerTextIsReportedUnchanged)
{
    CLI_RegisterHandler("spa", HandlerWithOwnText, 0);
    // The queued line still gets the time in front and the place behind, although the text in
    // between is the handler's.
    EXPECT_EQ(Execute("spa(#3)"), CLI_ERR_BAD_INDEX);
    EXPECT_STREQ(CLI_ErrorText, "Error: illegal analyser channel");
    EXPECT_EQ(Messages(), std::vector<std::string>{"22:13:20 Error: illegal analyser channel in macro line"});
    CLI_RegisterHandler("spa", nullptr, 0);
}

TEST_F(ScriptTest, PrintWritesTheListWithoutTime)
{
    EXPECT_EQ(Execute("print 1, 2; 3"), 0);
    EXPECT_EQ(Execute("print(\"a\\tb\", 2.5, \"\")"), 0);
    EXPECT_EQ(Execute("print"), 0);
    // A comma puts a space between items and a semicolon puts nothing, hence "1 23". The comma
    // before the empty string leaves a trailing space in the second line, the script turns its own
    // \t into a tab, and a bare print gives an empty line.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"1 23", "a\tb 2.5 ", ""}));
    EXPECT_EQ(Execute("print 1 ] 2"), CLI_ERR_SYNTAX);
    EXPECT_EQ(Execute("print 1/0"), CLI_ERR_DIVISION_BY_ZERO);
}

// The type of the first argument selects the target: a string is a window class, a number a window
// handle, with 12.7 cut to 12. A failed delivery is only reported as a message; the statement
// itself succeeds.
TEST_F(ScriptTest, SendReportsWhatCouldNotBeDelivered)
{
    EXPECT_EQ(Execute("send(\"Bearvane\", \"track addpoint\")"), 0);
    EXPECT_EQ(Execute("send(12, \"x\", 1)"), 0);
    EXPECT_EQ(Execute("send 12.7, \"x\""), 0);
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Failed to send message to window-class \"Bearvane\"",
                              "Failed to send message to window-handle #12",
                              "Failed to send message to (float) window-handle #12"}));
}

TEST_F(ScriptTest, BuiltinCommandsWithEffects)
{
    // The request is a plain global, so it is cleared before the command to make the 1 meaningful
    // and again afterwards to leave no pending request behind.
    MainWindowTerminateRequest = 0;
    EXPECT_EQ(Execute("terminate"), 0);
    EXPECT_EQ(MainWindowTerminateRequest, 1);
    MainWindowTerminateRequest = 0;

    EXPECT_EQ(Execute("click:click"), 0);
    EXPECT_EQ(CLI_BeepRequests, 2);

    EXPECT_EQ(Execute("sound(440, 0.25)"), 0);
    // The script gives the duration in seconds and it is stored in milliseconds, 0.25 becoming
    // 250.
    EXPECT_EQ(CLI_SoundDurationMs, 250);
    EXPECT_EQ(Execute("sound(1/0)"), CLI_ERR_DIVISION_BY_ZERO);

    EXPECT_EQ(Execute("rdf_angle_offset"), CLI_ERR_SYNTAX);
    EXPECT_EQ(Execute("rdf_angle_offset = 12.7"), 0);
    // The offset is a whole number, so 12.7 is truncated to 12, not rounded to 13.
    EXPECT_EQ(ColorDFConfig.AngleOffset, 12);
    // Put back by hand, so that later tests do not start with an offset of 12.
    ColorDFConfig.AngleOffset = 0;
}

TEST_F(ScriptTest, RefusedClockSettingIsReportedButSucceeds)
{
    EXPECT_EQ(Execute("SetSystemTime(now)"), 0);
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "22:13:20 SetSystemTime could not set date and time !",
                              "22:13:20 Running the program 'as admin' may fix this."}));
    // A wrong argument type is a script error, unlike a refusal by the system, which only leaves
    // the two messages.
    EXPECT_EQ(Execute("SetSystemTime(\"x\")"), CLI_ERR_TYPE_CONFLICT);
}

TEST_F(ScriptTest, StatementKeywordsAsStatements)
{
    // The two keywords are accepted as statements without effect on the list; x proves that
    // execution went on behind them.
    EXPECT_EQ(Execute("__LINE__ : __MODULE__ : x=1"), 0);
    EXPECT_EQ(Variable("x").i, 1);
    // The digit is part of the command and selects the timer, so timer3 sets entry 3. The first
    // queued event takes entry 0.
    EXPECT_EQ(Execute("timer3.start(10) : queue_event(now+5, 1)"), 0);
    EXPECT_GT(CLI_Timers[3].dblExpiry, 0.0);
    EXPECT_GT(CLI_QueuedEventTimes[0], 0.0);
    EXPECT_EQ(Execute("timer.start(1)"), CLI_ERR_SYNTAX);  // a digit must follow "timer"
    EXPECT_EQ(Execute("enb.x"), CLI_ERR_COMMAND_UNKNOWN);   // the blanker is not built in
}

TEST_F(ScriptTest, TooManyVariables)
{
    // Fills the table exactly, with names v0 upwards. The assertion ends the test at the first
    // failure, since the checks below mean nothing with a table that is not full.
    for (int i = 0; i < CLI_MAX_VARIABLES; ++i) {
        ASSERT_EQ(Execute("v" + std::to_string(i) + " = " + std::to_string(i)), 0);
    }
    EXPECT_EQ(CLI_CountFreeVariables(), 0);
    EXPECT_EQ(Execute("one_more = 1"), CLI_ERR_OUT_OF_MEMORY);
    // Assigning to an existing name needs no free entry. This relies on v99 being among the names
    // created, so on a table of at least 100 variables.
    EXPECT_EQ(Execute("v99 = 1"), 0);  // existing ones still take values
}

TEST_F(ScriptTest, RunWithPresetArguments)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_MACRO, "r = x + y * z");
    context->iStringMode = 1;
    // x, y and z take the values 1, 2 and 3 for this run. Multiplication binds first, so r is 1 +
    // 2 * 3 = 7 and not 9.
    EXPECT_EQ(CLI_RunWithXYZ(context, 1, 2, 3), 0);
    // The run itself moves the mode from the 1 set above to 2.
    EXPECT_EQ(context->iStringMode, 2);
    EXPECT_DOUBLE_EQ(Variable("r").d, 7.0);
}

}  // namespace

}  // namespace statements_test
