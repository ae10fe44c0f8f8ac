// The operand evaluator: built-in functions and values, preset arguments, variables, the
// keyword tables' prefix rules, and handlers registered by components.
#include <cmath>
#include <string>

#include "app/main_graph.h"
#include "config/color_df_settings.h"
#include "config/user_config.h"
#include "display/spectrum_script_functions.h"
#include "dsp/sample_ring.h"
#include "dsp/spectrum_record.h"
#include "dsp/time_base.h"
#include "script/conditional_action_events.h"
#include "script_test_support.h"

namespace functions_test {

namespace {

using script_test::Evaluate;
using script_test::Messages;
using script_test::Result;
using script_test::ScriptTest;

constexpr double kPi = 3.141592653589793;

// One row: the expression, the expected error code and the expected value. The value is not looked
// at when an error is expected.
struct FunctionCase {
    const char* text;
    int error;
    double value;
};

class BuiltinFunctionTest : public ScriptTest, public ::testing::WithParamInterface<FunctionCase> {};

TEST_P(BuiltinFunctionTest, Value)
{
    const FunctionCase& c = GetParam();
    const Result r = Evaluate(c.text);
    ASSERT_EQ(r.error, c.error) << c.text;
    if (c.error == 0) {
        // Number() lets one table hold integer and floating-point results alike.
        EXPECT_NEAR(r.Number(), c.value, 1e-12) << c.text;
    }
}

// Without parentheses the argument is the whole rest: "sin pi/2" is sin(pi/2) = 1, but "sin(0)+1"
// adds after the call. x is 0 here, so "sin x + 1" is sin(1). Arguments outside a function's range
// give a fixed value and no error: asin(2) is pi/2, dB(0) is -300, dB(1,0) is 200, log(0) and
// sqrt(-1) are 0. Halves round upwards, 2.5 to 3 and -2.5 to -2, unlike in the number pictures.
// val reads $10 as hexadecimal 16, so adding 1 gives 17.
INSTANTIATE_TEST_SUITE_P(
    Maths, BuiltinFunctionTest,
    ::testing::Values(FunctionCase{"pi", 0, kPi},
                      FunctionCase{"sin pi/2", 0, 1.0},  // the argument is the rest
                      FunctionCase{"sin(0)+1", 0, 1.0},
                      FunctionCase{"sin x + 1", 0, std::sin(1.0)},
                      FunctionCase{"cos(0)", 0, 1.0},
                      FunctionCase{"asin(2)", 0, kPi / 2},
                      FunctionCase{"angle(1, 0)", 0, kPi / 2},
                      FunctionCase{"angle(1 0)", CLI_ERR_ARGUMENT_MISSING, 0},
                      FunctionCase{"max(1, 5, 3)", 0, 5.0},
                      FunctionCase{"min(2)", 0, 2.0},
                      FunctionCase{"min(4,-1.5)", 0, -1.5},
                      FunctionCase{"min 2", CLI_ERR_PARENTHESIS, 0},
                      FunctionCase{"max(1,2", CLI_ERR_PARENTHESIS, 0},
                      FunctionCase{"int(-2.7)", 0, -2.0},
                      FunctionCase{"int(1e30)", 0, 1e30},
                      FunctionCase{"round(-2.5)", 0, -2.0},
                      FunctionCase{"round(2.5)", 0, 3.0},
                      FunctionCase{"round()", 0, 0.0},
                      FunctionCase{"round 2", CLI_ERR_ARGUMENT_MISSING, 0},
                      FunctionCase{"dB(10)", 0, 20.0},
                      FunctionCase{"dB(1,0)", 0, 200.0},
                      FunctionCase{"dB(0)", 0, -300.0},
                      FunctionCase{"dB(2,4)", 0, 20.0 * std::log10(0.5)},
                      FunctionCase{"log(0)", 0, 0.0},
                      FunctionCase{"log(100)", 0, 2.0},
                      FunctionCase{"sqrt(-1)", 0, 0.0},
                      FunctionCase{"sqrt 16", 0, 4.0},
                      FunctionCase{"debug[10]", CLI_ERR_BAD_INDEX, 0},
                      FunctionCase{"debug[3]", 0, 0.0},
                      FunctionCase{"TRUE+TRUE", 0, 2},
                      FunctionCase{"FALSE", 0, 0},
                      FunctionCase{"always", 0, 1},
                      FunctionCase{"never", 0, 0},
                      FunctionCase{"-2k", 0, -2000.0},  // a negative literal takes its suffix
                      FunctionCase{"2k", CLI_ERR_UNKNOWN_NAME, 0},
                      FunctionCase{"strlen(\"abc\")", 0, 3},
                      FunctionCase{"strlen(\"a\\tb\")", 0, 3},  // C escapes in strlen
                      FunctionCase{"strlen \"abc\"", CLI_ERR_ARGUMENT_MISSING, 0},
                      FunctionCase{"strlen(\"abc\"", CLI_ERR_PARENTHESIS, 0},
                      FunctionCase{"val(\"12.5\")", 0, 12.5},
                      FunctionCase{"val(\"$10\")+1", 0, 17},
                      FunctionCase{"val(\"2024-03-05\",\"YYYY-MM-DD\")", 0, 1709596800.0},
                      FunctionCase{"val (\"1\")", CLI_ERR_SYNTAX, 0},
                      FunctionCase{"val(\"1\"", CLI_ERR_PARENTHESIS, 0},
                      FunctionCase{"queued_event", 0, 0},
                      FunctionCase{"time", 0, 0.0}));

TEST_F(ScriptTest, SampleRateIsTheRateAtTheLeftInput)
{
    // UConfig is shared by all tests, so both fields are saved and put back. The check between is
    // an EXPECT, which does not leave the test early and skip that.
    const int32_t rate = UConfig.SampleRate;
    const int32_t divisor = UConfig.SampleRateDivisor;
    UConfig.SampleRate = 44100;
    UConfig.SampleRateDivisor = 2;
    // 44100 / 2 = 22050: sr is the rate behind the divisor.
    EXPECT_DOUBLE_EQ(Evaluate("sr").Number(), 22050.0);
    UConfig.SampleRate = rate;
    UConfig.SampleRateDivisor = divisor;
}

TEST_F(ScriptTest, UnknownWordNamesItself)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, "1+unknownword*2");
    T_CLI_Value v{};
    EXPECT_EQ(CLI_EvalValue(context, &v), CLI_ERR_UNKNOWN_NAME);
    // The message takes the word from the context, so it needs the same context that failed. Only
    // the word is named, without the "1+" before it or the "*2" behind it.
    EXPECT_STREQ(CLI_ErrorCodeToString(context, CLI_ERR_UNKNOWN_NAME), "'unknownword' is unknown");
    // Commands are no functions: as operands they are unknown words.
    EXPECT_EQ(Evaluate("print").error, CLI_ERR_UNKNOWN_NAME);
    EXPECT_EQ(Evaluate("terminate").error, CLI_ERR_UNKNOWN_NAME);
}

// A word that begins with a function's prefix names itself when it is unknown, whether the
// line is an expression or a command-window line, and whichever function took the prefix.
// The spectrum functions registered for one test.
struct SpectrumFunctionsRegistered {
    // The result is kept in a member because a constructor cannot use ASSERT_TRUE; the test checks
    // it right after.
    SpectrumFunctionsRegistered() { registered = CLI_RegisterSpectrumFunctions() == 0; }
    ~SpectrumFunctionsRegistered()
    {
        // A null handler removes the registration. Doing this in the destructor covers an early
        // return from a failed ASSERT as well, so other tests find these keywords without a
        // handler.
        for (const char* keyword : {"noise", "avrg", "peak", "veff", "sigma", "azim", "elev", "sinad"}) {
            CLI_RegisterHandler(keyword, nullptr, 0);
        }
    }
    bool registered = false;
};

TEST_F(ScriptTest, AWordThatBeginsWithAFunctionPrefixNamesItselfWhenUnknown)
{
    const SpectrumFunctionsRegistered functions;
    ASSERT_TRUE(functions.registered);
    // In "peak_freq" the prefix peak matches but the rest is no known form, so the entire word is
    // reported and not just "freq". In "peak_f(freq)" the function is complete and the unknown
    // word is its argument, so there "freq" alone is right.
    const struct {
        const char* text;
        const char* reported;
    } cases[] = {
        {"peak_freq", "'peak_freq' is unknown"},
        {"2*peak_freq+1", "'peak_freq' is unknown"},
        {"noise_nfloor(100,200)", "'noise_nfloor' is unknown"},
        {"peak_f(500,freq)", "'freq' is unknown"},  // the unknown word is the argument
        {"peak_f(freq)", "'freq' is unknown"},
        {"freq*2", "'freq' is unknown"},  // "fr" is the prefix of fread
    };
    for (const auto& c : cases) {
        T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, c.text);
        T_CLI_Value v{};
        EXPECT_EQ(CLI_EvalValue(context, &v), CLI_ERR_UNKNOWN_NAME) << c.text;
        // The message is compared before the context is released, because it depends on the word
        // kept there.
        EXPECT_STREQ(CLI_ErrorCodeToString(context, CLI_ERR_UNKNOWN_NAME), c.reported) << c.text;
        CLI_FreeValue(&v);
        CLI_ReleaseContext(context);
    }
    // The documented forms still read a spectrum (none yet: 0 and no error).
    EXPECT_EQ(Evaluate("peak_f(500,2500)").error, 0);
    EXPECT_EQ(Evaluate("peak_rf(500,2500)").error, 0);
    EXPECT_EQ(Evaluate("peak500").error, 0);  // a number may follow the prefix at once

    // Empties the list, so that the size of 1 below means the failing line was reported exactly
    // once.
    Messages();
    // The same word inside an assignment typed into the command window: the error must pass
    // through the statement unchanged and also be shown.
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, "f = peak_freq");
    EXPECT_EQ(CLI_ExecuteLine(context), CLI_ERR_UNKNOWN_NAME);
    CLI_ReleaseContext(context);
    const std::vector<std::string> shown = Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown.front().find("'peak_freq' is unknown"), std::string::npos) << shown.front();
}

TEST_F(ScriptTest, PresetArgumentsAndNow)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, "x*100+y*10+z");
    // The weights keep the arguments apart: 1*100 + 2*10 + 3 = 123, and any swapped pair would
    // give another number.
    EXPECT_DOUBLE_EQ(CLI_EvalDoubleXYZ(context, 1, 2, 3), 123.0);
    // x directly followed by y is one unknown name, not two arguments.
    EXPECT_EQ(Evaluate("xy").error, CLI_ERR_UNKNOWN_NAME);

    // The test clock replaces the real time, which makes an exact comparison possible.
    script_test::g_fakeNow = 1234.5;
    EXPECT_DOUBLE_EQ(Evaluate("now").d, 1234.5);
    context = CLI_GetContext(CLI_KIND_DISPLAY, "now");
    // A time set in the context takes priority over the clock, which still stands at 1234.5.
    context->ldblNow = 99.25L;
    double value = 0.0;
    EXPECT_EQ(CLI_EvalDouble(context, &value), 0);
    EXPECT_DOUBLE_EQ(value, 99.25);
    EXPECT_EQ(Evaluate("nowx").error, CLI_ERR_UNKNOWN_NAME);
}

TEST_F(ScriptTest, ValuesOfOtherModules)
{
    TIM_LocalTimeOffset = 3600.0;
    EXPECT_DOUBLE_EQ(Evaluate("tzo").d, 3600.0);
    TIM_LocalTimeOffset = 0.0;
    // This value is not tied to the test clock, so only a lower bound is checked: 1.6e9 seconds
    // after 1970 falls in the year 2020.
    EXPECT_GT(Evaluate("GetSystemTime").d, 1.6e9);

    ColorDFConfig.AngleOffset = 17;
    EXPECT_EQ(Evaluate("rdf_angle_offset").i, 17);
    ColorDFConfig.AngleOffset = 0;

    // Three flags are set and the others stay 0. Both spellings of initialising read the same
    // flag.
    ElseFlag = 1;
    InitEventSeen = 1;
    NewSpectrumEventSeen = 1;
    EXPECT_EQ(Evaluate("else").i, 1);
    EXPECT_EQ(Evaluate("initialising").i, 1);
    EXPECT_EQ(Evaluate("initializing").i, 1);
    EXPECT_EQ(Evaluate("new_spectrum").i, 1);
    // The sum must be 0, so a keyword that was tied to one of the flags set above would show up
    // here.
    EXPECT_EQ(Evaluate("continuation + new_strip + replay_started + terminating").i, 0);
    // The flags are globals and have to be cleared for the tests that follow.
    ElseFlag = InitEventSeen = NewSpectrumEventSeen = 0;
}

TEST_F(ScriptTest, TimeOfTheReferencedSpectrum)
{
    T_SPECTRUM* spectrum = NewSpectrum(SPECTRUM_TYPE_REAL, 0, 4);
    ASSERT_NE(spectrum, nullptr);
    spectrum->dblUnixTime = 1700000123.5;
    // The interpreter is given the address of the local pointer, not the spectrum itself. The
    // earlier reference is kept and put back before that local goes out of scope.
    T_SPECTRUM** previous = CLI_SetSpectrumRefs(&spectrum, nullptr);
    EXPECT_DOUBLE_EQ(Evaluate("time").d, 1700000123.5);
    // The magic number is checked on reading: a record with a wrong one counts as absent and the
    // time is 0.
    spectrum->dwMagic = 0;  // damaged record
    EXPECT_DOUBLE_EQ(Evaluate("time").d, 0.0);
    CLI_SetSpectrumRefs(previous, nullptr);

    // Without a reference of its own the interpreter reads the latest spectrum of channel 1.
    spectrum->dwMagic = SPECTRUM_MAGIC;
    // The table holds a plain pointer to this test's record, so the entry is cleared again before
    // the spectrum is deleted.
    CurrentSpectra[0] = spectrum;
    EXPECT_DOUBLE_EQ(Evaluate("time").d, 1700000123.5);
    CurrentSpectra[0] = nullptr;
    DeleteSpectrum(&spectrum);
}

TEST_F(ScriptTest, DebugValues)
{
    CLI_DebugValues[7] = 2.5;
    // The stored 9.0 must not come back: index 5 is answered from another source than this array.
    CLI_DebugValues[5] = 9.0;
    EXPECT_DOUBLE_EQ(Evaluate("debug[7]").d, 2.5);
    EXPECT_DOUBLE_EQ(Evaluate("debug").d, 0.0);
    EXPECT_DOUBLE_EQ(Evaluate("debug[5]").d, 0.0);  // the write counter of a ring not there yet
}

TEST_F(ScriptTest, RandomSequenceRepeatsAfterInit)
{
    // Three calls in a row, with and without a range. The repetition after CLI_Init has to use the
    // same order, since each call moves the sequence on.
    const double a = Evaluate("rand").d;
    const double b = Evaluate("rand(100)").d;
    const double c = Evaluate("rand()").d;
    EXPECT_GE(a, 0.0);
    EXPECT_LE(a, 1.0);
    EXPECT_GE(b, 0.0);
    EXPECT_LE(b, 100.0);
    CLI_Init();
    EXPECT_DOUBLE_EQ(Evaluate("rand").d, a);
    EXPECT_DOUBLE_EQ(Evaluate("rand(100)").d, b);
    EXPECT_DOUBLE_EQ(Evaluate("rand()").d, c);
    // With the same random number behind both, b would be a * 100; the inequality shows that each
    // call draws a new one.
    EXPECT_NE(a * 100, b);
}

TEST_F(ScriptTest, StringFunctions)
{
    // Backslash and slash both count as separators, whatever the platform. The raw strings pass
    // the backslashes to the script unchanged.
    EXPECT_EQ(Evaluate(R"(NameWithoutPath("c:\dir\file.txt"))").s, "file.txt");
    EXPECT_EQ(Evaluate(R"(NameWithoutPath("/home/x/y.wav"))").s, "y.wav");
    EXPECT_EQ(Evaluate(R"(NameWithoutPath ("a"))").error, CLI_ERR_SYNTAX);
    // The last parenthesis here ends the raw string, so the script text itself has no closing one.
    EXPECT_EQ(Evaluate(R"(NameWithoutPath("a")").error, CLI_ERR_PARENTHESIS);
    EXPECT_EQ(Evaluate(R"(str("#0.00", pi))").s, "3.14");
    // Without a picture the default with one decimal applies, and the half is rounded up: 2.25
    // gives "2.3".
    EXPECT_EQ(Evaluate(R"(str(2.25))").s, "2.3");
    EXPECT_EQ(Evaluate(R"("a"+str("#0",2)+"b")").s, "a2b");
    EXPECT_EQ(Evaluate(R"(str "x")").error, CLI_ERR_SYNTAX);
}

TEST_F(ScriptTest, LineAndModuleKeywords)
{
    // An expression that belongs to no line or module gets -1 and "unknown".
    EXPECT_EQ(Evaluate("__LINE__").i, -1);
    EXPECT_EQ(Evaluate("__MODULE__").s, "unknown");
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, "__LINE__");
    // The context counts lines from 0 and the script from 1, so 2 is reported as 3.
    context->iCmdWindowLine = 2;
    T_CLI_Value v{};
    ASSERT_EQ(CLI_EvalValue(context, &v), 0);
    EXPECT_EQ(v.iValue, 3);
    context = CLI_GetContext(CLI_KIND_COMMAND_WINDOW, "__MODULE__");
    // Setting the line of a conditional action is enough to name that module, even though the
    // context is of the command-window kind.
    context->iCondActionLine = 4;
    ASSERT_EQ(CLI_EvalValue(context, &v), 0);
    EXPECT_STREQ(v.pszString, "Conditional Actions");
    CLI_FreeValue(&v);
}

TEST_F(ScriptTest, VariablesInExpressions)
{
    // The returned pointer leads to the interpreter's own variable, so setting its value here is
    // what the script then reads.
    T_CLI_Variable* a = CLI_FindOrCreateVariable("a", CLI_TYPE_DOUBLE);
    CLI_SetDouble(&a->value, 4.0);
    EXPECT_DOUBLE_EQ(Evaluate("a*2").d, 8.0);
    // a1 is a name of its own: never the variable a followed by 1.
    EXPECT_EQ(Evaluate("a1+2").error, CLI_ERR_UNKNOWN_NAME);

    // Names that begin with a function prefix cannot be read; spx is an ordinary name.
    CLI_SetDouble(&CLI_FindOrCreateVariable("dist", CLI_TYPE_DOUBLE)->value, 5.0);
    CLI_SetDouble(&CLI_FindOrCreateVariable("peak2", CLI_TYPE_DOUBLE)->value, 5.0);
    CLI_SetDouble(&CLI_FindOrCreateVariable("spx", CLI_TYPE_DOUBLE)->value, 7.0);
    // The variable exists, but the function prefix is matched first and the rest of the word then
    // fails. Creating a variable is therefore no proof that its name can be read.
    EXPECT_EQ(Evaluate("dist").error, CLI_ERR_UNKNOWN_NAME);
    EXPECT_EQ(Evaluate("peak2").error, CLI_ERR_UNKNOWN_NAME);
    EXPECT_DOUBLE_EQ(Evaluate("spx").d, 7.0);
}

// A component's handler, as a later subsystem registers it.
int g_handlerCalls = 0;
int TestObjectHandler(T_CLI_Context* context, T_CLI_Value* result)
{
    ++g_handlerCalls;
    if (*context->pszCursor == '.') ++context->pszCursor;
    // result is null when the keyword stands as a command, so it is tested before storing. An
    // unknown member leaves the cursor where it is and still returns 0; the caller then stumbles
    // over the remaining word.
    if (CLI_CheckKeyword(context, "seven") && result != nullptr) CLI_SetInt(result, 7);
    return 0;
}

TEST_F(ScriptTest, RegisteredHandlersAnswerTheirKeywords)
{
    EXPECT_EQ(Evaluate("fmarker.seven").error, CLI_ERR_UNKNOWN_NAME);
    ASSERT_EQ(CLI_RegisterHandler("fmarker", TestObjectHandler, 0), 0);
    g_handlerCalls = 0;
    // The handler moves the cursor past "seven", so the evaluator continues with "*2" and gets 7 *
    // 2 = 14, still an integer.
    const Result seven = Evaluate("fmarker.seven*2");
    EXPECT_EQ(seven.error, 0);
    EXPECT_EQ(seven.i, 14);
    // A handler that stores nothing yields a double 0.
    const Result nothing = Evaluate("fmarker.other");
    EXPECT_EQ(nothing.error, CLI_ERR_UNKNOWN_NAME);  // "other" is left for the compiler
    EXPECT_EQ(Evaluate("fmarker").type, CLI_TYPE_DOUBLE);
    // The calls are seven, other and the bare keyword. The attempt before the registration reached
    // no handler, and the counter was reset after it.
    EXPECT_EQ(g_handlerCalls, 3);
    EXPECT_EQ(script_test::Execute("fmarker.seven"), 0);
    EXPECT_EQ(g_handlerCalls, 4);
    // Without its handler the keyword is again an unknown command.
    CLI_RegisterHandler("fmarker", nullptr, 0);
    EXPECT_EQ(script_test::Execute("fmarker.seven"), CLI_ERR_COMMAND_UNKNOWN);

    // Handlers can be attached only to keywords the interpreter's tables already know; a new word
    // is refused.
    EXPECT_EQ(CLI_RegisterHandler("nosuchkeyword", TestObjectHandler, 0), CLI_ERR_ILLEGAL_VALUE);
    // A slot can have several keywords: bb leads to the same slot as blackbox, and "config." to
    // that of "cfg.".
    EXPECT_EQ(CLI_FindHandlerSlot("bb"), CLI_SLOT_BLACKBOX);
    EXPECT_EQ(CLI_FindHandlerSlot("config."), CLI_SLOT_CONFIG);
}

TEST_F(ScriptTest, SettingsTableHasItsPlace)
{
    // Until the configuration registers its handler "cfg." is an unknown object.
    EXPECT_EQ(Evaluate("cfg.FFTSize").error, CLI_ERR_UNKNOWN_NAME);
    EXPECT_EQ(script_test::Execute("cfg.FFTSize=16384"), CLI_ERR_COMMAND_UNKNOWN);
    ASSERT_EQ(CLI_RegisterHandler("cfg.", TestObjectHandler, CLI_HANDLER_SIDE_EFFECT_COMMAND), 0);
    EXPECT_EQ(Evaluate("cfg.seven").i, 7);
    // The handler was registered under "cfg." only. It answers here because both spellings share
    // one slot.
    EXPECT_EQ(Evaluate("config.seven").i, 7);
    EXPECT_EQ(script_test::Execute("cfg.seven"), 0);
    // "config." is a function prefix only: as a statement it is an assignment that fails.
    EXPECT_EQ(script_test::Execute("config.seven"), CLI_ERR_SYNTAX);
    CLI_RegisterHandler("cfg.", nullptr, 0);
}

}  // namespace

}  // namespace functions_test
