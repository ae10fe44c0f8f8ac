// Contexts and the evaluation entry points with their results on failure.
#include <string>

#include "analysis/long_term_average.h"
#include "dsp/spectrum_record.h"
#include "script_test_support.h"

namespace interpreter_context_test {

namespace {

using script_test::ScriptTest;

// Feeds short expressions to the interpreter and checks the value and the error that come back. A
// context is fetched by kind together with its text and then handed to an evaluation call; asking
// again for a kind rewinds the record it already has. Failures look different per entry point: a
// default, a marker value, a huge number or an error text. The last tests turn to state held
// outside a context: the nesting counter, the spectrum references and the long-term averages.
TEST_F(ScriptTest, KindsOutsideTheTableUseRecordZero)
{
    T_CLI_Context* zero = CLI_GetContext(0, "a");
    EXPECT_EQ(CLI_GetContext(31, "b"), zero);
    EXPECT_EQ(CLI_GetContext(-1, "c"), zero);
    EXPECT_EQ(zero->iCallerKind, 0);
    // All three calls share one record, so the pointer from the first call sees the text of the
    // last one.
    EXPECT_STREQ(zero->pszCursor, "c");
    EXPECT_NE(CLI_GetContext(CLI_KIND_REMOTE, ""), zero);
    EXPECT_STREQ(CLI_GetContext(29, nullptr)->pszCursor, "");
}

TEST_F(ScriptTest, GetContextResetsTheEvaluationFields)
{
    T_CLI_Context* c = CLI_GetContext(CLI_KIND_WATCH, "x");
    // The fields get values that differ from their reset values, so one forgotten by the reset
    // would show.
    c->iPreview = 1;
    c->iStringMode = 7;
    c->iLastKeyword = 5;
    c->iCondActionLine = 3;
    c->iCmdWindowLine = 3;
    c->iNextLine = 3;
    c->iResultUnit = 9;
    c->ldblNow = 5.0L;
    c->dblX = c->dblY = c->dblZ = 1.0;
    c->iUnitSuffixes = 1;
    c = CLI_GetContext(CLI_KIND_WATCH, "y");
    EXPECT_EQ(c->iPreview, 0);
    EXPECT_EQ(c->iStringMode, 2);
    EXPECT_EQ(c->iLastKeyword, 0);
    EXPECT_EQ(c->iCondActionLine, -1);
    EXPECT_EQ(c->iCmdWindowLine, -1);
    EXPECT_EQ(c->iNextLine, -1);
    EXPECT_EQ(c->iResultUnit, -1);
    EXPECT_EQ(c->ldblNow, 0.0L);
    // One sum covers three fields: each was set to 1, so a single leftover would give 1.
    EXPECT_EQ(c->dblX + c->dblY + c->dblZ, 0.0);
    EXPECT_EQ(c->iUnitSuffixes, 1);  // callers set it; the reset keeps it
    // The record outlives the test and the reset keeps this flag, so it has to be cleared by hand.
    c->iUnitSuffixes = 0;
}

TEST_F(ScriptTest, NumericTextsWithDefaults)
{
    EXPECT_DOUBLE_EQ(CLI_EvalNumericText(CLI_KIND_EDIT_FIELD, "2k", 5.0), 2000.0);
    // The default also serves as x: 5 * 2 = 10.
    EXPECT_DOUBLE_EQ(CLI_EvalNumericText(CLI_KIND_EDIT_FIELD, "x*2", 5.0), 10.0);
    EXPECT_DOUBLE_EQ(CLI_EvalNumericText(CLI_KIND_DISPLAY, "1/0", 5.0), 5.0);
    // Empty text counts as a valid 0 here, whereas CLI_EvalEditText below answers it with the
    // default.
    EXPECT_DOUBLE_EQ(CLI_EvalNumericText(CLI_KIND_DISPLAY, "", 5.0), 0.0);
    EXPECT_DOUBLE_EQ(CLI_EvalNumericText(CLI_KIND_DISPLAY, "\"s\"", 5.0), 5.0);

    EXPECT_DOUBLE_EQ(CLI_EvalEditText("", 7.0), 7.0);
    EXPECT_DOUBLE_EQ(CLI_EvalEditText(nullptr, 7.0), 7.0);
    EXPECT_DOUBLE_EQ(CLI_EvalEditText("\xC3\xA4", 7.0), 7.0);
    EXPECT_DOUBLE_EQ(CLI_EvalEditText("1.5M", 7.0), 1.5e6);
    // Only 80 characters are read: the rest of a long text is cut off.
    const std::string longText = "1" + std::string(79, ' ') + "+1";
    // The 1 and 79 blanks fill the 80 characters; reading on to "+1" would give 2.
    EXPECT_DOUBLE_EQ(CLI_EvalEditText(longText.c_str(), 7.0), 1.0);
}

TEST_F(ScriptTest, IntegerResults)
{
    int error = 99;
    // The fraction is cut towards zero: 2.9 gives 2 and -2.9 gives -2, not -3.
    EXPECT_EQ(CLI_EvalInt(CLI_GetContext(CLI_KIND_DISPLAY, "2.9"), &error), 2);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(CLI_EvalInt(CLI_GetContext(CLI_KIND_DISPLAY, "-2.9"), &error), -2);
    // A string has no integer value, yet the error stays 0: a caller has to compare the result
    // with CLI_INVALID_INT as well.
    EXPECT_EQ(CLI_EvalInt(CLI_GetContext(CLI_KIND_DISPLAY, "\"s\""), &error), CLI_INVALID_INT);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(CLI_EvalInt(CLI_GetContext(CLI_KIND_DISPLAY, "1/0"), &error), CLI_INVALID_INT);
    EXPECT_EQ(error, CLI_ERR_DIVISION_BY_ZERO);
    EXPECT_EQ(CLI_EvalInt(CLI_GetContext(CLI_KIND_DISPLAY, "7"), nullptr), 7);
}

TEST_F(ScriptTest, DoubleResults)
{
    // Starting from 5 shows that a failed evaluation overwrites the value with 0.
    double value = 5.0;
    EXPECT_EQ(CLI_EvalDouble(CLI_GetContext(CLI_KIND_DISPLAY, "\"s\""), &value), CLI_ERR_TYPE_CONFLICT);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(CLI_EvalDouble(CLI_GetContext(CLI_KIND_DISPLAY, "3"), &value), 0);
    EXPECT_EQ(value, 3.0);
    // This call returns no error code, so 1/0 shows up as 1e300.
    EXPECT_EQ(CLI_EvalDoubleXYZ(CLI_GetContext(CLI_KIND_DISPLAY, "x/y"), 1, 0, 0), 1e300);
    EXPECT_EQ(CLI_EvalDoubleXYZ(CLI_GetContext(CLI_KIND_DISPLAY, "x/y"), 1, 4, 0), 0.25);
}

TEST_F(ScriptTest, ResultsAsText)
{
    char text[64];
    EXPECT_EQ(CLI_EvaluateToText("1/3", text, sizeof text), 0);
    EXPECT_STREQ(text, "0.333333333333");
    CLI_EvaluateToText("7", text, sizeof text);
    EXPECT_STREQ(text, "7");
    CLI_EvaluateToText("\"abc\"+1", text, sizeof text);
    EXPECT_STREQ(text, "abc1");
    CLI_EvaluateToText("", text, sizeof text);
    EXPECT_STREQ(text, "<VOID result>");
    EXPECT_EQ(CLI_EvaluateToText("(1", text, sizeof text), CLI_ERR_PARENTHESIS);
    EXPECT_STREQ(text, "ERROR: missing parenthesis");
    // A size of 4 leaves room for three characters and the terminating zero.
    CLI_EvaluateToText("\"abcdefgh\"", text, 4);
    EXPECT_STREQ(text, "abc");

    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, "2.5*2");
    EXPECT_EQ(CLI_EvalToString(context, text, sizeof text), 0);
    EXPECT_STREQ(text, "5");
    context = CLI_GetContext(CLI_KIND_DISPLAY, "1/0");
    EXPECT_EQ(CLI_EvalToString(context, text, sizeof text), CLI_ERR_DIVISION_BY_ZERO);
    // The buffer still held "5"; on an error it is emptied and gets no error text, unlike with
    // CLI_EvaluateToText.
    EXPECT_STREQ(text, "");
}

TEST_F(ScriptTest, NestingCounterLimitsTheEntryPoints)
{
    // 21 is the first depth that is refused; 20, tried below, still evaluates.
    CLI_NestingDepth = 21;
    T_CLI_Value v{};
    double d = 1.0;
    int error = 0;
    EXPECT_EQ(CLI_EvalValue(CLI_GetContext(CLI_KIND_DISPLAY, "1"), &v), CLI_ERR_STACK_DEPTH);
    EXPECT_EQ(CLI_EvalDouble(CLI_GetContext(CLI_KIND_DISPLAY, "1"), &d), CLI_ERR_STACK_DEPTH);
    EXPECT_EQ(CLI_EvalInt(CLI_GetContext(CLI_KIND_DISPLAY, "1"), &error), CLI_INVALID_INT);
    EXPECT_EQ(error, CLI_ERR_STACK_DEPTH);
    EXPECT_EQ(CLI_EvalExpression(CLI_GetContext(CLI_KIND_DISPLAY, "1"), &v), 0);  // unchecked
    EXPECT_EQ(CLI_NestingDepth, 21);
    CLI_NestingDepth = 20;
    EXPECT_EQ(CLI_EvalValue(CLI_GetContext(CLI_KIND_DISPLAY, "1"), &v), 0);
    // A successful call leaves the counter as it found it, so nested evaluations balance out.
    EXPECT_EQ(CLI_NestingDepth, 20);
    CLI_Init();
    EXPECT_EQ(CLI_NestingDepth, 0);
}

TEST_F(ScriptTest, SpectrumReferences)
{
    // Only the addresses matter here; the records are never read.
    T_SPECTRUM a{};
    T_SPECTRUM b{};
    T_SPECTRUM* pa = &a;
    T_SPECTRUM* pb = &b;
    // The addresses of the pointers are registered, not the pointers themselves. The previous
    // first reference comes back and is kept for restoring.
    T_SPECTRUM** initial = CLI_SetSpectrumRefs(&pa, &pb);
    EXPECT_EQ(CLI_GetReferencedSpectrum(1), &a);
    EXPECT_EQ(CLI_GetReferencedSpectrum(2), &b);
    EXPECT_EQ(CLI_GetReferencedSpectrum(3), nullptr);
    pa = &b;  // the reference follows the caller's pointer
    EXPECT_EQ(CLI_GetReferencedSpectrum(1), &b);
    // Both references point at locals of this test, so they are replaced before it returns.
    EXPECT_EQ(CLI_SetSpectrumRefs(initial, nullptr), &pa);
    EXPECT_EQ(CLI_GetReferencedSpectrum(1), nullptr);
}

TEST_F(ScriptTest, ExitFreesTheLongTermAverages)
{
    for (int channel = 0; channel < CLI_LTA_CHANNELS; ++channel) {
        CLI_ResetLongTermAverage(channel, 64);
        // Without a buffer in each channel the null checks after CLI_Exit would prove nothing.
        ASSERT_NE(CLI_LongTermAverages[channel].Accumulator, nullptr) << channel;
    }
    CLI_Exit();
    for (int channel = 0; channel < CLI_LTA_CHANNELS; ++channel) {
        EXPECT_EQ(CLI_LongTermAverages[channel].Accumulator, nullptr) << channel;
        EXPECT_EQ(CLI_LongTermAverages[channel].Capacity, 0) << channel;
        EXPECT_EQ(CLI_LongTermAverages[channel].UsedBins, 0) << channel;
    }
}

}  // namespace

}  // namespace interpreter_context_test
