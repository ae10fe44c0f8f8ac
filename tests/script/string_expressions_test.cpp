// String operands and expressions, expression lists, and reading data into variables.
#include <string>
#include <vector>

#include "config/color_df_settings.h"
#include "config/user_config.h"
#include "script_test_support.h"

namespace string_expressions_test {

namespace {

using script_test::Messages;
using script_test::Result;
using script_test::ScriptTest;
using script_test::Variable;

// The evaluator's return value paired with the text it wrote. Both are kept because one number
// carries either a character count or an error code.
struct TextResult {
    int result;
    std::string text;
};

// Evaluates source as a string expression in a display context and copies what was written. The
// fill byte is not zero, so the end of the copied text comes from the evaluator's own terminator,
// which must be there after a failure too.
TextResult EvalString(const char* source, int size = 256, int mode = 2)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, source);
    context->iStringMode = mode;
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1, 'Z');
    const int result = CLI_EvalString(context, buffer.data(), size);
    return {result, buffer.data()};
}

// Evaluates a whole list in the same way, but the zero-filled buffer leaves an empty text if
// nothing is written. The buffer has one byte more than the n passed on, for the terminator.
TextResult EvalList(const char* source, int n = 255)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, source);
    std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
    const int result = CLI_EvalListToText(context, buffer.data(), n);
    return {result, buffer.data()};
}

TEST_F(ScriptTest, StringExpressions)
{
    EXPECT_EQ(EvalString("str(\"#0.00\", pi)").text, "3.14");
    // The result of a successful call is the length of the joined text: "a", "2" and "b" give 3.
    const TextResult joined = EvalString("\"a\"+str(\"#0\",2)+\"b\"");
    EXPECT_EQ(joined.result, 3);
    EXPECT_EQ(joined.text, "a2b");
    EXPECT_EQ(EvalString("@\"x\" + \"y\"").text, "xy");
    EXPECT_EQ(EvalString("\"a\" +").text, "a");  // a "+" at the end of the text ends it
    // With a date format the number counts as seconds since the start of 1970, so 0 gives that
    // year.
    EXPECT_EQ(EvalString("str(\"YYYY\", 0)").text, "1970");
    // Three slips have three codes: no comma between the arguments, no closing parenthesis, and a
    // blank between the name and its parenthesis.
    EXPECT_EQ(EvalString("str(\"#0\" 2)").result, CLI_ERR_ARGUMENT_MISSING);
    EXPECT_EQ(EvalString("str(2").result, CLI_ERR_PARENTHESIS);
    EXPECT_EQ(EvalString("str (2)").result, CLI_ERR_SYNTAX);
}

TEST_F(ScriptTest, StringVariablesAndFunctionsAsOperands)
{
    ASSERT_EQ(script_test::Execute("s = \"name\""), 0);
    EXPECT_EQ(EvalString("s + \".txt\"").text, "name.txt");
    EXPECT_EQ(EvalString("__MODULE__").text, "unknown");
}

TEST_F(ScriptTest, NonStringOperandIsReported)
{
    const TextResult r = EvalString("\"a\"+1", 256, 2);
    EXPECT_EQ(r.result, CLI_ERR_STRING_EXPECTED);
    // The time comes from the injected clock. It starts at 1700000000, which is 80000 seconds
    // after midnight UTC, or 22:13:20.
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "22:13:20 string expected near \"1\" in string expression"});
    // Turning messages off silences only the text; the caller still gets the same error code. The
    // empty list below also relies on Messages() clearing what it returned above.
    UConfig.Interpreter.MsgDisplay = 0;
    EXPECT_EQ(EvalString("\"a\"+1").result, CLI_ERR_STRING_EXPECTED);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ScriptTest, RawTextModeReportsNothing)
{
    // With bit 2 a failing operand is read again as a plain quoted literal, and no message
    // is written.
    EXPECT_EQ(EvalString("\"abc\"+\"de", 256, 4).result, CLI_ERR_STRING_EXPECTED);
    EXPECT_EQ(EvalString("\"a\"+1", 256, 4).result, CLI_ERR_STRING_EXPECTED);
    EXPECT_TRUE(Messages().empty());
}

// A size of 6 admits 4 characters and refuses 5. The limit holds for the joined text, so "abc"
// fits on its own but fails once "defgh" is added.
TEST_F(ScriptTest, StringRoomUsedUpIsTooLong)
{
    EXPECT_EQ(EvalString("\"abcd\"", 6).result, 4);
    EXPECT_EQ(EvalString("\"abcde\"", 6).result, CLI_ERR_STRING_TOO_LONG);
    EXPECT_EQ(EvalString("\"abc\"+\"defgh\"", 6).result, CLI_ERR_STRING_TOO_LONG);
}

TEST_F(ScriptTest, StringNestingIsLimited)
{
    std::string text = "\"x\"";
    for (int i = 0; i < 3; ++i) text = "NameWithoutPath(" + text + ")";
    EXPECT_EQ(script_test::Evaluate(text).s, "x");
    // The loop wraps the text that already holds three calls, so this evaluation is six levels
    // deep and goes past the limit.
    for (int i = 0; i < 3; ++i) text = "NameWithoutPath(" + text + ")";
    EXPECT_EQ(script_test::Evaluate(text).error, CLI_ERR_STACK_DEPTH);
}

TEST_F(ScriptTest, ExpressionLists)
{
    // A comma puts one blank between items and a semicolon puts nothing, hence "1 2" followed
    // directly by "3".
    EXPECT_EQ(EvalList("1, 2; 3").text, "1 23");
    // The unknown name x counts as 0 and is no error. "n=", "2.5", a blank and "0" make the 7
    // characters returned.
    const TextResult r = EvalList("\"n=\"; 2.5, x");
    EXPECT_EQ(r.text, "n=2.5 0");
    EXPECT_EQ(r.result, 7);
    // A comment or a command separator ends the list without an error, while a stray "]" is
    // refused.
    EXPECT_EQ(EvalList("1 // 2").text, "1");
    EXPECT_EQ(EvalList("1 : 2").text, "1");
    EXPECT_EQ(EvalList("1 ] 2").result, CLI_ERR_SYNTAX);
    // The size itself is checked: 20000 is refused although the list is valid.
    EXPECT_EQ(EvalList("1,2", 20000).result, CLI_ERR_SYNTAX);
    EXPECT_EQ(EvalList("1/0").result, CLI_ERR_DIVISION_BY_ZERO);
    // Items that no longer fit are left out.
    EXPECT_EQ(EvalList("\"abcdefghij\", 12345678", 14).text, "abcdefghij ");
}

// Reads data into the variables listed in names. The result is the number of characters of data
// used up, or an error code.
int ScanInto(const char* names, const char* data)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, names);
    return CLI_ScanVariables(context, data);
}

TEST_F(ScriptTest, ScanVariablesFromData)
{
    // The existing type decides how a number is stored. n stays an int and receives 7, while a
    // does not exist yet and is created as a double.
    ASSERT_EQ(script_test::Execute("n = 0"), 0);  // an int variable
    EXPECT_EQ(ScanInto("a, n", "1.5, 7"), 6);
    EXPECT_DOUBLE_EQ(Variable("a").d, 1.5);
    EXPECT_EQ(Variable("n").type, CLI_TYPE_INT);
    EXPECT_EQ(Variable("n").i, 7);

    // Blank-separated data: "a, b" takes 1 and 2 and stops at the blank before 3.
    EXPECT_EQ(ScanInto("a, b)", "1 2 3"), 3);
    EXPECT_DOUBLE_EQ(Variable("b").d, 2.0);

    // One separator in the data, and names separated by ";" without touching it.
    EXPECT_EQ(ScanInto("a,b", "4;  5"), 5);
    EXPECT_DOUBLE_EQ(Variable("a").d, 4.0);
    EXPECT_DOUBLE_EQ(Variable("b").d, 5.0);
    EXPECT_EQ(ScanInto("a,b", "6\t7"), 3);
    EXPECT_DOUBLE_EQ(Variable("b").d, 7.0);
    EXPECT_EQ(ScanInto("a,b", "1;\t2"), 2);  // two separators: b finds no number
    EXPECT_DOUBLE_EQ(Variable("b").d, 7.0);
    EXPECT_EQ(ScanInto("a;b", "8 9"), 3);
    EXPECT_DOUBLE_EQ(Variable("a").d, 8.0);
    EXPECT_DOUBLE_EQ(Variable("b").d, 9.0);
}

TEST_F(ScriptTest, ScanVariablesStopsWhereNothingIsTaken)
{
    ASSERT_EQ(script_test::Execute("s = \"keep\": c = 3"), 0);
    // Only "1, " is used up, 3 characters: a takes its number and the separator after it, then s
    // stops the scan before c is reached.
    EXPECT_EQ(ScanInto("a, s, c", "1, 2"), 3);
    EXPECT_EQ(Variable("s").s, "keep");  // a string variable reads nothing and ends the list
    EXPECT_DOUBLE_EQ(Variable("c").Number(), 3.0);
    // Data without a number is no error: nothing is used up and the variable keeps its value.
    EXPECT_EQ(ScanInto("c", "abc"), 0);
    EXPECT_DOUBLE_EQ(Variable("c").Number(), 3.0);
    EXPECT_EQ(ScanInto("9", "1"), CLI_ERR_SYNTAX);
}

TEST_F(ScriptTest, ScanVariablesWithAFormat)
{
    // A format applies to the doubles after it.
    EXPECT_EQ(ScanInto("\"YYYY-MM-DD\" t", "2024-03-05, 2.5"), 10);
    // This is midnight UTC on that date. The result of 10 covers just the date, since no name is
    // left to take the 2.5.
    EXPECT_DOUBLE_EQ(Variable("t").d, 1709596800.0);
    EXPECT_EQ(ScanInto("\"#0.0\" v", "2.5"), 3);
    EXPECT_DOUBLE_EQ(Variable("v").d, 2.5);
    // The format is checked for itself, so it fails even though the data holds a plain number.
    EXPECT_EQ(ScanInto("\"bad\" t", "1"), CLI_ERR_BAD_FORMAT);
}

}  // namespace

}  // namespace string_expressions_test
