// The expression compiler and evaluator: operators with their types and values, the
// language's documented quirks, the limits of tokens, stacks and nesting, and the RPN
// listing.
#include <string>
#include <utility>

#include "script_test_support.h"

namespace expression_test {

namespace {

using script_test::Evaluate;
using script_test::Result;
using script_test::ScriptTest;

// One expression with its expected outcome. When error is not 0, the type and value are
// placeholders that the test does not look at.
struct ExprCase {
    const char* text;
    int error;
    uint32_t type;
    double value;
};

class ExpressionValueTest : public ScriptTest, public ::testing::WithParamInterface<ExprCase> {};

TEST_P(ExpressionValueTest, EvaluatesToTypeAndValue)
{
    const ExprCase& c = GetParam();
    const Result r = Evaluate(c.text);
    ASSERT_EQ(r.error, c.error) << c.text;
    // A failed evaluation has no result to compare, so the case ends with its error code.
    if (c.error != 0) return;
    // The type is checked apart from the number, because Number() alone could not tell the integer
    // 3 from the double 3.0 that "6/2" gives.
    EXPECT_EQ(r.type, c.type) << c.text;
    EXPECT_DOUBLE_EQ(r.Number(), c.value) << c.text;
}

constexpr uint32_t I = CLI_TYPE_INT;
constexpr uint32_t D = CLI_TYPE_DOUBLE;

// Division gives a double even when it comes out even, and fails on zero, while a remainder by
// zero gives 0. The remainder takes the sign of the left operand. The unset x reads as 0.0, which
// is why "1-x" is a double. A minus before a number belongs to the literal, but before x or a
// parenthesis it is an operator that no binary operator may follow: "-(1+2)" works and "-(x)*2"
// does not.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, ExpressionValueTest,
    ::testing::Values(ExprCase{"1+2*3", 0, I, 7},
                      ExprCase{"(1+2)*3", 0, I, 9},
                      ExprCase{"7/2", 0, D, 3.5},
                      ExprCase{"6/2", 0, D, 3.0},
                      ExprCase{"7%3", 0, I, 1},
                      ExprCase{"-7%3", 0, I, -1},
                      ExprCase{"7 MOD 3", 0, I, 1},
                      ExprCase{"7%0", 0, I, 0},
                      ExprCase{"7.5%2", 0, D, 1.5},
                      ExprCase{"7.5%0", 0, D, 0.0},
                      ExprCase{"7/0", CLI_ERR_DIVISION_BY_ZERO, I, 0},
                      ExprCase{"7.0/0.0", CLI_ERR_DIVISION_BY_ZERO, I, 0},
                      ExprCase{"2^3^2", 0, D, 64.0},  // equal precedence groups from the left
                      ExprCase{"2 POW 10", 0, D, 1024.0},
                      ExprCase{"1+2.5", 0, D, 3.5},
                      ExprCase{"2147483647+1", 0, I, -2147483648.0},  // ints wrap
                      ExprCase{"65536*65536", 0, I, 0},
                      ExprCase{"10-4-3", 0, I, 3},
                      ExprCase{"-2*3", 0, I, -6},  // -2 is a negative literal
                      ExprCase{"1-x", 0, D, 1.0},
                      ExprCase{"-(1+2)", 0, I, -3},
                      ExprCase{"-1+x", 0, D, -1.0},
                      ExprCase{"-x+1", CLI_ERR_SYNTAX, I, 0},
                      ExprCase{"-(x)*2", CLI_ERR_SYNTAX, I, 0},
                      ExprCase{"1 2", 0, CLI_TYPE_VOID, 0.0},  // two operands: success, result unchanged
                      ExprCase{"+5", CLI_ERR_EXPRESSION_INTERNAL, I, 0},
                      ExprCase{"(1+2", CLI_ERR_PARENTHESIS, I, 0},
                      ExprCase{"@", CLI_ERR_COMMAND_UNKNOWN, I, 0}));

// Doubles compare with a small relative tolerance, so 0.1+0.2 equals 0.3 despite rounding, yet two
// tiny values of opposite sign stay different. Inside an expression a single "=" compares. The
// logical operators take 0.5 as true.
INSTANTIATE_TEST_SUITE_P(
    Comparisons, ExpressionValueTest,
    ::testing::Values(ExprCase{"0.1+0.2==0.3", 0, I, 1},
                      ExprCase{"0.1+0.2=0.3", 0, I, 1},
                      ExprCase{"1==1.0", 0, I, 1},
                      ExprCase{"1<>2", 0, I, 1},
                      ExprCase{"1!=1", 0, I, 0},
                      ExprCase{"2>=2", 0, I, 1},
                      ExprCase{"2<=1", 0, I, 0},
                      ExprCase{"3>2", 0, I, 1},
                      ExprCase{"3<2", 0, I, 0},
                      ExprCase{"1e-300==-1e-300", 0, I, 0},
                      ExprCase{"1<2 && 2<3", 0, I, 1},
                      ExprCase{"1<2 AND 0", 0, I, 0},
                      ExprCase{"0 || 0.5", 0, I, 1},
                      ExprCase{"0 OR 0", 0, I, 0}));

// Bit operators cut doubles to integers first: 6.9&3.2 becomes 6&3 = 2, and ~2.7 becomes ~2 = -3.
// Negation keeps the double.
INSTANTIATE_TEST_SUITE_P(
    UnaryAndBits, ExpressionValueTest,
    ::testing::Values(ExprCase{"!0", 0, I, 1},
                      ExprCase{"!2.5", 0, I, 0},
                      ExprCase{"!0.0", 0, I, 1},
                      ExprCase{"~0", 0, I, -1},
                      ExprCase{"5&~1", 0, I, 4},
                      ExprCase{"5|2", 0, I, 7},
                      ExprCase{"6.9&3.2", 0, I, 2},
                      ExprCase{"~2.7", 0, I, -3},
                      ExprCase{"-(2.5)", 0, D, -2.5}));

// The conditional binds weakest, so the else-part of "x>1 ? 2 : 3+1" is the whole sum. Another
// conditional in the then-part needs its own parentheses. A string counts as true when it is not
// empty.
INSTANTIATE_TEST_SUITE_P(
    Conditionals, ExpressionValueTest,
    ::testing::Values(ExprCase{"1 ? 2 : 3", 0, I, 2},
                      ExprCase{"0 ? 2 : 3", 0, I, 3},
                      ExprCase{"0.5 ? 2 : 3", 0, I, 3},  // the condition is truncated
                      ExprCase{"x>1 ? 2 : 3+1", 0, I, 4},
                      ExprCase{"1 ? 2+1 : 3", 0, I, 3},
                      ExprCase{"1 ? (0 ? 5 : 6) : 7", 0, I, 6},
                      ExprCase{"1 ? 0 ? 5 : 6 : 7", CLI_ERR_PARENTHESIS, I, 0},
                      ExprCase{"1 ? 2", CLI_ERR_PARENTHESIS, I, 0},
                      ExprCase{"\"a\" ? 1 : 2", 0, I, 1},
                      ExprCase{"\"\" ? 1 : 2", 0, I, 2},
                      // a function call inside the then-part keeps the conditional intact
                      ExprCase{"1 ? max(4,5) : 3", 0, D, 5.0},
                      ExprCase{"0 ? sin(0) : 3", 0, I, 3}));

TEST_F(ScriptTest, StringOperators)
{
    EXPECT_EQ(Evaluate("\"ab\"+\"cd\"").s, "abcd");
    EXPECT_EQ(Evaluate("\"x\"+1").s, "x1");
    // One string operand is enough to make "+" join texts, whichever side it stands on.
    EXPECT_EQ(Evaluate("1+\"1\"").s, "11");
    EXPECT_EQ(Evaluate("\"v=\"+2.5").s, "v=2.5");
    // Strings compare character by character, not as numbers: '1' sorts before '9', so "10" is the
    // smaller one.
    EXPECT_EQ(Evaluate("\"10\"<\"9\"").i, 1);
    EXPECT_EQ(Evaluate("\"\"<\"a\"").i, 1);
    EXPECT_EQ(Evaluate("\"a\"==\"a\"").i, 1);
    EXPECT_EQ(Evaluate("\"ab\"-\"b\"").s, "ab");  // left operand unchanged
    EXPECT_EQ(Evaluate("\"ab\"/\"b\"").error, CLI_ERR_TYPE_CONFLICT);
    EXPECT_EQ(Evaluate("\"ab\"^2").error, CLI_ERR_TYPE_CONFLICT);
    EXPECT_EQ(Evaluate("\"a\" && \"\"").i, 0);
    EXPECT_EQ(Evaluate("\"a\" || \"\"").i, 1);
}

// The two halves make 1200 characters, more than one string slot holds. The result is an error and
// not a shortened text.
TEST_F(ScriptTest, ConcatenationBeyondTheSlotFails)
{
    const std::string half(600, 'a');
    const std::string text = "\"" + half + "\"+\"" + half + "\"";
    EXPECT_EQ(Evaluate(text).error, CLI_ERR_OUT_OF_MEMORY);
    const int before = CLI_CountFreeStrings();
    Evaluate(text);
    EXPECT_EQ(CLI_CountFreeStrings(), before);  // no slot leaks on the failure
}

// A script cannot guard a side effect with a condition in the same expression, because operands
// are computed when they are read and the operators only combine the finished values.
TEST_F(ScriptTest, AllOperandsAreEvaluatedWhileCompiling)
{
    // Neither "&&" nor "?:" skips an operand: both timers start.
    EXPECT_EQ(Evaluate("0 && timer1.start(5)").i, 0);
    EXPECT_EQ(Evaluate("1 ? 2 : timer2.start(5)").i, 2);
    // An expiry above 0 proves that the start ran, although the results 0 and 2 do not depend on
    // it.
    EXPECT_GT(CLI_Timers[1].dblExpiry, 0.0);
    EXPECT_GT(CLI_Timers[2].dblExpiry, 0.0);
}

TEST_F(ScriptTest, NestedParenthesesLimit)
{
    // Each open parenthesis stays on the operator stack until it is closed. Eighteen levels fit
    // and the nineteenth overflows.
    const std::string ok = std::string(18, '(') + "1" + std::string(18, ')');
    EXPECT_EQ(Evaluate(ok).error, 0);
    EXPECT_EQ(Evaluate(ok).i, 1);
    const std::string tooDeep = std::string(19, '(') + "1" + std::string(19, ')');
    EXPECT_EQ(Evaluate(tooDeep).error, CLI_ERR_STACK_DEPTH);
}

TEST_F(ScriptTest, TokenLimit)
{
    // Twenty numbers and nineteen operators make 39 tokens. One more "+1" makes 41, which no
    // longer fits. A plain sum always has an odd number of tokens.
    std::string sum20 = "1";
    for (int i = 2; i <= 20; ++i) sum20 += "+1";
    const Result r = Evaluate(sum20);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.i, 20);
    EXPECT_EQ(Evaluate(sum20 + "+1").error, CLI_ERR_OUT_OF_MEMORY);
}

TEST_F(ScriptTest, ValueStackLimit)
{
    // Operands without operators pile up on the evaluation stack: 20 fit, the 21st fails.
    std::string operands;
    // Twenty-one operands are far fewer tokens than the 39 that the previous test compiles, so the
    // failure comes from the value stack and not from the token limit.
    for (int i = 1; i <= 20; ++i) operands += std::to_string(i) + " ";
    const Result twenty = Evaluate(operands);
    EXPECT_EQ(twenty.error, 0);
    EXPECT_EQ(twenty.type, CLI_TYPE_VOID);  // more than one value left: no result
    EXPECT_EQ(Evaluate(operands + "21").error, CLI_ERR_STACK_DEPTH);
}

TEST_F(ScriptTest, UnaryOperatorsFillTheOperatorStack)
{
    // Prefix operators wait on the stack until their operand arrives, so they meet the same limit
    // as parentheses. An odd number of negations turns 0 into 1.
    const std::string ok = std::string(17, '!') + "0";
    EXPECT_EQ(Evaluate(ok).error, 0);
    EXPECT_EQ(Evaluate(ok).i, 1);
    EXPECT_EQ(Evaluate(std::string(18, '!') + "0").error, 0);
    EXPECT_EQ(Evaluate(std::string(19, '!') + "0").error, CLI_ERR_STACK_DEPTH);
}

TEST_F(ScriptTest, NestedEvaluationDepth)
{
    // Each function argument is a nested evaluation: 21 levels work, the 22nd fails.
    auto nested = [](int levels) {
        std::string text = "1";
        for (int i = 0; i < levels; ++i) text = "int(" + text + ")";
        return text;
    };
    EXPECT_EQ(Evaluate(nested(20)).error, 0);  // 20 argument levels + the outer evaluation
    EXPECT_EQ(Evaluate(nested(21)).error, CLI_ERR_STACK_DEPTH);
    // The counter must return to 0 even after the failed evaluation, otherwise every later
    // expression would have fewer levels left.
    EXPECT_EQ(CLI_NestingDepth, 0);
}

TEST_F(ScriptTest, NestedListingsAreBounded)
{
    // "infix2rpn" compiles its argument without the nesting counter; deep chains of it end
    // with an error text instead of exhausting the stack.
    std::string text;
    for (int i = 0; i < 200; ++i) text += "infix2rpn ";
    const Result r = Evaluate(text + "1");
    // The failure inside the chain arrives as the text of the result, so the outer evaluation
    // itself reports success.
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.type, CLI_TYPE_STRING);
    // Every string slot has to be free again, including those used by the levels that were cut
    // short.
    EXPECT_EQ(CLI_CountFreeStrings(), CLI_NUM_STRING_SLOTS);
}

TEST_F(ScriptTest, InfixToRpnListing)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, "1+2.5*x");
    // The compiler puts the current value of x into the token, so the listing shows 2.0d and not
    // the name.
    context->dblX = 2.0;
    T_CLI_Value tokens[EXPR_MAX_TOKENS];
    const int count = EXPR_InfixToRPN(context, tokens, EXPR_MAX_TOKENS);
    // The five tokens are 1, 2.5, x, the multiplication and the addition; the operators follow
    // their operands.
    ASSERT_EQ(count, 5);
    char text[256];
    EXPECT_EQ(EXPR_RPNToText(tokens, count, text, sizeof text), 0);
    EXPECT_STREQ(text, "1 2.5d 2.0d * +");
    CLI_FreeValueArray(tokens, EXPR_MAX_TOKENS);

    EXPECT_EQ(Evaluate("infix2rpn(1+2.5*x)").s, "1 2.5d 0.0d * +");
    // The condition, the then-part and the else-part come first and one operator takes all three.
    // The prefix minus is written "u-" to tell it from a subtraction.
    EXPECT_EQ(Evaluate("infix2rpn(\"a\" ? -x : 2^3)").s, "\"a\" 0.0d u- 2 3 POW IF_THEN_ELSE");
    // With nothing to list, the result is the text of the success code. A compile error likewise
    // yields its message in place of a listing.
    EXPECT_EQ(Evaluate("infix2rpn()").s, "CLI successful");
    EXPECT_EQ(Evaluate("infix2rpn(1e300)").s, "1.0e+300d");
    EXPECT_EQ(Evaluate("infix2rpn(1+)").s, "1 +");  // compiled, not evaluated
    EXPECT_EQ(Evaluate("infix2rpn((1+2").s, "missing parenthesis");
}

// The listing must cope with tokens that the compiler would not produce. An unknown opcode or type
// is printed with its number, and a string token without a string as NULL.
TEST_F(ScriptTest, RpnListingOfUnusualTokens)
{
    T_CLI_Value tokens[3] = {};
    tokens[0].iType = CLI_TYPE_OPERATOR;
    tokens[0].iValue = 99;
    tokens[1].iType = CLI_TYPE_STRING;
    tokens[2].iType = 7;
    char text[256];
    EXPECT_EQ(EXPR_RPNToText(tokens, 3, text, sizeof text), 0);
    EXPECT_STREQ(text, "?OP99? NULL ?type7?");
    // The text is only 19 characters long, yet 90 bytes are refused. The listing demands a reserve
    // well above what it writes, so callers need a generous buffer.
    EXPECT_EQ(EXPR_RPNToText(tokens, 3, text, 90), CLI_ERR_STRING_TOO_LONG);
}

TEST_F(ScriptTest, EvaluatorRejectsBrokenTokenLists)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, "");
    T_CLI_Value tokens[3] = {};
    CLI_SetInt(&tokens[0], 1);
    tokens[1].iType = CLI_TYPE_OPERATOR;
    tokens[1].iValue = EXPR_OP_ADD;  // one operand only
    T_CLI_Value result{};
    EXPECT_EQ(EXPR_EvalRPN(context, tokens, 2, &result), CLI_ERR_EXPRESSION_INTERNAL);
    // A number that is no known opcode is refused in the same way as a missing operand.
    tokens[1].iValue = 7;
    EXPECT_EQ(EXPR_EvalRPN(context, tokens, 2, &result), CLI_ERR_EXPRESSION_INTERNAL);
    // Opcodes without operator text still evaluate.
    CLI_SetInt(&tokens[1], 6);
    tokens[2].iType = CLI_TYPE_OPERATOR;
    // With the operands 1 and 6 the results are 1 xor 6 = 7, 1 shifted left by 6 = 64 and 1
    // shifted right by 6 = 0.
    const std::pair<int, int> cases[] = {{EXPR_OP_EXOR, 7}, {EXPR_OP_SHL, 64}, {EXPR_OP_SHR, 0}};
    for (const auto& [opcode, expected] : cases) {
        tokens[2].iValue = opcode;
        ASSERT_EQ(EXPR_EvalRPN(context, tokens, 3, &result), 0);
        EXPECT_EQ(result.iValue, expected) << opcode;
    }
}

TEST_F(ScriptTest, OperatorClassesAndPrecedence)
{
    int cls = 0;
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, "-x");
    // The second argument tells whether an operand has just been read. With 0, the minus before x
    // is a negation, while the one before 2 is left to the number. With 1, the same character is a
    // subtraction.
    EXPECT_EQ(EXPR_GetOperator(context, 0, &cls), EXPR_OP_NEGATE);
    EXPECT_EQ(cls, EXPR_CLASS_UNARY);
    context = CLI_GetContext(CLI_KIND_DISPLAY, "-2");
    EXPECT_EQ(EXPR_GetOperator(context, 0, &cls), 0);
    EXPECT_EQ(EXPR_GetOperator(context, 1, &cls), EXPR_OP_SUBTRACT);
    context = CLI_GetContext(CLI_KIND_DISPLAY, "ANDY");
    EXPECT_EQ(EXPR_GetOperator(context, 1, &cls), 0);  // a word operator needs a word end
    // A higher number binds tighter. Negation has 0 because it takes no part in the ranking of
    // binary operators.
    EXPECT_EQ(EXPR_GetPrecedence(EXPR_OP_POW), 6);
    EXPECT_EQ(EXPR_GetPrecedence(EXPR_OP_IF_THEN_ELSE), 1);
    EXPECT_EQ(EXPR_GetPrecedence(EXPR_OP_NEGATE), 0);
    // The tolerance lies between 1e-15 and 1e-13 at 1.0 and shrinks with the values, so 1e-300
    // does not pass for zero.
    EXPECT_EQ(CLI_AlmostEqual(1.0, 1.0 + 1e-15), 1);
    EXPECT_EQ(CLI_AlmostEqual(1.0, 1.0 + 1e-13), 0);
    EXPECT_EQ(CLI_AlmostEqual(0.0, 1e-300), 0);
    // A quote may carry the prefix u, but other letters before it do not start a string.
    EXPECT_EQ(EXPR_IsStringStart("u\"x\""), 1);
    EXPECT_EQ(EXPR_IsStringStart("b\"x\""), 0);
    EXPECT_EQ(EXPR_IsOperatorChar('%'), 1);
    EXPECT_EQ(EXPR_IsOperatorChar('^'), 0);
}

// The evaluator stops on the first character that cannot continue the expression and leaves the
// cursor there, so the caller can read the separator itself. Blanks before it are skipped, and
// "//" is not taken for a division.
TEST_F(ScriptTest, ExpressionEndsLeaveTheCursor)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1+2,rest", ",rest"}, {"1+2 ;rest", ";rest"}, {"1+2]rest", "]rest"},
        {"1+2//rest", "//rest"}, {"1+2)rest", ")rest"}, {"1+2:rest", ":rest"},
        {"1+2\nrest", "\nrest"}};
    for (const auto& [text, rest] : cases) {
        T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, text);
        T_CLI_Value v{};
        EXPECT_EQ(CLI_EvalValue(context, &v), 0) << text;
        EXPECT_EQ(v.iValue, 3) << text;
        EXPECT_STREQ(context->pszCursor, rest) << text;
    }
}

// An empty expression counts as success but writes nothing, so a caller that needs a defined value
// has to set one beforehand.
TEST_F(ScriptTest, EmptyExpressionLeavesResultUntouched)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, "   ");
    T_CLI_Value v{};
    CLI_SetInt(&v, 42);
    EXPECT_EQ(CLI_EvalExpression(context, &v), 0);
    EXPECT_EQ(v.iValue, 42);
}

TEST_F(ScriptTest, NoStringSlotLeaksAcrossEvaluations)
{
    const int before = CLI_CountFreeStrings();
    // Repeating the round makes even one lost slot per evaluation add up. The three lines cover
    // joined strings, a conditional whose unused text must be released too, and a failure with a
    // string already read.
    for (int i = 0; i < 50; ++i) {
        Evaluate("\"a\"+\"b\"+str(\"#0\",1)");
        Evaluate("1 ? \"yes\" : \"no\"");
        Evaluate("\"x\"+");  // fails
    }
    EXPECT_EQ(CLI_CountFreeStrings(), before);
}

}  // namespace

}  // namespace expression_test
