// The operand evaluator with the function keywords and the built-in functions and values.
#include "script/functions_builtin.h"

#include <cmath>
#include <cstring>

#include "config/color_df_settings.h"
#include "config/user_config.h"
#include "dsp/sample_ring.h"
#include "dsp/spectrum_record.h"
#include "dsp/time_base.h"
#include "script/conditional_action_events.h"
#include "script/expression_compiler.h"
#include "script/handler_registry.h"
#include "script/interpreter_clock.h"
#include "script/interpreter_context.h"
#include "script/scanner.h"
#include "script/script_hooks.h"
#include "script/statements.h"
#include "script/string_expressions.h"
#include "script/string_slots.h"
#include "script/timers_events.h"
#include "script/values.h"
#include "script/variables.h"
#include "util/qfile.h"
#include "util/units.h"

namespace {

using Match = T_CLI_KeywordMatch;

// The ids start at 1 because the table rows that name a handler slot carry 0 in this column. A new
// built-in needs an id here, a row in kFunctions and a case in RunBuiltinFunction; without the
// case, its keyword ends as an unknown name.
enum BuiltinFunction : int16_t {
    kFalse = 1, kTrue, kAlways, kNever, kGetSystemTime, kNameWithoutPath,
    kAsin, kAngle, kCos, kSin, kSqrt, kLog, kInt, kDb, kDebug,
    kContinuation, kElse, kInitialising, kNewStrip, kNewSpectrum, kReplayStarted, kTerminating,
    kInfix2Rpn, kMin, kMax, kNow, kPi, kQueuedEvent, kRand, kRdfAngleOffset, kRound,
    kSampleRate, kStr, kStrlen, kTime, kTzo, kVal,
    kFreadAnyMode,  // "fr": fread or freadln by the "ln" tail
};

// Marks the rows that RunBuiltinFunction serves by id. A row with any other slot goes to
// CLI_CallHandler, and its id is not looked at.
constexpr int16_t kNoSlot = -1;

// The function keywords, grouped by first character and tried in this order. A keyword
// that is only a prefix takes every longer word that begins with it, so such words cannot
// name variables.
constexpr T_CLI_KeywordRule kFunctions[] = {
    {'F', "FALSE", Match::Word, nullptr, false, kNoSlot, kFalse},
    {'F', "FileExists", Match::Word, nullptr, false, CLI_SLOT_FILE_EXISTS, 0},
    {'G', "GetSystemTime", Match::Word, nullptr, false, kNoSlot, kGetSystemTime},
    {'N', "NameWithoutPath", Match::Word, nullptr, false, kNoSlot, kNameWithoutPath},
    {'T', "TRUE", Match::Word, nullptr, false, kNoSlot, kTrue},
    {'a', "asin", Match::Word, nullptr, false, kNoSlot, kAsin},
    {'a', "angle", Match::Word, nullptr, false, kNoSlot, kAngle},
    {'a', "avrg", Match::Prefix, nullptr, false, CLI_SLOT_AVRG, 0},
    {'a', "azim", Match::Word, nullptr, false, CLI_SLOT_AZIM, 0},
    {'a', "always", Match::Word, nullptr, false, kNoSlot, kAlways},
    {'a', "application", Match::Word, nullptr, false, CLI_SLOT_APPLICATION, 0},
    {'b', "blackbox|bb", Match::Word, nullptr, false, CLI_SLOT_BLACKBOX, 0},
    {'c', "cos", Match::Word, nullptr, false, kNoSlot, kCos},
    {'c', "ci", Match::Prefix, "rcuit", true, CLI_SLOT_CIRCUIT, 0},
    {'c', "cap", Match::Prefix, "ture", true, CLI_SLOT_CAPTURE, 0},
    {'c', "cfg.|config.", Match::Prefix, nullptr, false, CLI_SLOT_CONFIG, 0},  // settings table
    {'c', "continuation", Match::Word, nullptr, false, kNoSlot, kContinuation},
    {'c', "counter.", Match::Prefix, nullptr, false, CLI_SLOT_COUNTER, 0},
    {'c', "cursor", Match::Prefix, nullptr, true, CLI_SLOT_CURSOR, 0},
    {'d', "dB", Match::Prefix, nullptr, false, kNoSlot, kDb},
    {'d', "digimode|di", Match::Prefix, nullptr, true, CLI_SLOT_DIGIMODE, 0},
    {'d', "dgps", Match::Prefix, nullptr, false, CLI_SLOT_DGPS, 0},
    {'d', "dpg", Match::Word, nullptr, true, CLI_SLOT_GPS_DEC, 0},  // the GPS object's other name
    {'d', "debug", Match::Prefix, nullptr, false, kNoSlot, kDebug},
    {'e', "export", Match::Word, nullptr, true, CLI_SLOT_EXPORT, 0},
    {'e', "else", Match::Word, nullptr, false, kNoSlot, kElse},
    {'e', "edit", Match::Word, nullptr, false, CLI_SLOT_EDIT, 0},
    {'e', "elev", Match::Word, nullptr, false, CLI_SLOT_ELEV, 0},
    {'f', "filter", Match::Word, nullptr, true, CLI_SLOT_FILTER, 0},
    {'f', "fft", Match::Word, nullptr, true, CLI_SLOT_FFT, 0},
    {'f', "fr", Match::Prefix, "ead|ln", false, kNoSlot, kFreadAnyMode},
    {'f', "fmarker", Match::Word, nullptr, false, CLI_SLOT_FMARKER, 0},
    {'f', "fo_cal", Match::Word, nullptr, true, CLI_SLOT_FO_CAL, 0},
    {'g', "generator|gen", Match::Word, nullptr, true, CLI_SLOT_GENERATOR, 0},
    {'g', "gps_dec|dpg", Match::Word, nullptr, true, CLI_SLOT_GPS_DEC, 0},
    {'i', "initialising|initializing", Match::Word, nullptr, false, kNoSlot, kInitialising},
    {'i', "int", Match::Word, nullptr, false, kNoSlot, kInt},
    {'i', "infix2rpn", Match::Word, nullptr, false, kNoSlot, kInfix2Rpn},
    {'l', "log", Match::Word, nullptr, false, kNoSlot, kLog},
    {'m', "min", Match::Word, nullptr, false, kNoSlot, kMin},
    {'m', "max", Match::Word, nullptr, false, kNoSlot, kMax},
    {'n', "noise", Match::Prefix, nullptr, false, CLI_SLOT_NOISE, 0},
    {'n', "now", Match::Word, nullptr, false, kNoSlot, kNow},
    {'n', "never", Match::Word, nullptr, false, kNoSlot, kNever},
    {'n', "new_strip", Match::Word, nullptr, false, kNoSlot, kNewStrip},
    {'n', "new_spectrum", Match::Word, nullptr, false, kNoSlot, kNewSpectrum},
    {'p', "pi", Match::Word, nullptr, false, kNoSlot, kPi},
    {'p', "pam", Match::Prefix, nullptr, false, CLI_SLOT_PAM, 0},
    {'p', "peak", Match::Prefix, nullptr, false, CLI_SLOT_PEAK, 0},
    {'p', "periodic", Match::Word, nullptr, true, CLI_SLOT_PERIODIC, 0},
    {'p', "plot", Match::Word, nullptr, false, CLI_SLOT_PLOT, 0},
    {'p', "ptt_port", Match::Word, nullptr, false, CLI_SLOT_PTT_PORT, 0},
    {'q', "queued_event", Match::Word, nullptr, false, kNoSlot, kQueuedEvent},
    {'r', "rand", Match::Word, nullptr, false, kNoSlot, kRand},
    {'r', "rdf_angle_offset", Match::Word, nullptr, false, kNoSlot, kRdfAngleOffset},
    {'r', "replay_started", Match::Word, nullptr, false, kNoSlot, kReplayStarted},
    {'r', "rct", Match::Word, nullptr, false, CLI_SLOT_RCT, 0},
    {'r', "rec", Match::Word, nullptr, true, CLI_SLOT_REC, 0},
    {'r', "round", Match::Word, nullptr, false, kNoSlot, kRound},
    {'s', "sdr", Match::Word, nullptr, false, CLI_SLOT_SDR, 0},
    {'s', "sigma", Match::Word, nullptr, false, CLI_SLOT_SIGMA, 0},
    {'s', "sinad", Match::Word, nullptr, false, CLI_SLOT_SINAD, 0},
    {'s', "sin", Match::Word, nullptr, false, kNoSlot, kSin},
    {'s', "sqrt", Match::Word, nullptr, false, kNoSlot, kSqrt},
    {'s', "sr_cal", Match::Word, nullptr, true, CLI_SLOT_SR_CAL, 0},
    {'s', "spectrum", Match::Word, nullptr, false, CLI_SLOT_SPECTRUM, 0},
    {'s', "spa", Match::Word, nullptr, false, CLI_SLOT_SPA, 0},
    {'s', "sp", Match::Word, nullptr, false, CLI_SLOT_SPECTRUM, 0},
    {'s', "sref", Match::Word, nullptr, false, CLI_SLOT_SREF, 0},
    {'s', "sr", Match::Word, nullptr, false, kNoSlot, kSampleRate},
    {'s', "str", Match::Word, nullptr, false, kNoSlot, kStr},
    {'s', "strlen", Match::Word, nullptr, false, kNoSlot, kStrlen},
    {'s', "stream", Match::Word, nullptr, true, CLI_SLOT_STREAM, 0},
    {'s', "svc", Match::Word, nullptr, false, CLI_SLOT_SVC, 0},
    {'s', "system", Match::Word, nullptr, true, CLI_SLOT_SYSTEM, 0},
    {'t', "time_dec", Match::Word, nullptr, true, CLI_SLOT_TIME_DEC, 0},
    {'t', "time", Match::Word, nullptr, false, kNoSlot, kTime},
    {'t', "tds.", Match::Prefix, nullptr, false, CLI_SLOT_TDS, 0},
    {'t', "trigger", Match::Word, nullptr, true, CLI_SLOT_TRIGGER, 0},
    {'t', "terminating", Match::Word, nullptr, false, kNoSlot, kTerminating},
    {'t', "tzo", Match::Word, nullptr, false, kNoSlot, kTzo},
    {'v', "val", Match::Word, nullptr, false, kNoSlot, kVal},
    {'v', "veff", Match::Word, nullptr, false, CLI_SLOT_VEFF, 0},
    {'w', "water", Match::Word, nullptr, true, CLI_SLOT_WATER, 0},
    {'w', "wave", Match::Word, nullptr, true, CLI_SLOT_WAVE, 0},
    {'w', "window", Match::Word, nullptr, false, CLI_SLOT_WINDOW, 0},
    {'w', "wv", Match::Prefix, nullptr, false, CLI_SLOT_WV, 0},
};

// Serves the script's "pi". The angles of sin, cos, asin and angle are in radians, so scripts need
// it to convert from degrees.
constexpr double kPiValue = 3.141592653589793;
// Longest text and longest format that val() has room for; its two buffers add one byte for the
// terminator.
constexpr int kMaxValText = 80;

// Plain ASCII letters, independent of the locale. The underscore does not count, so callers that
// accept it as part of a name test it separately.
bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "(x)": an optional "(", one expression, an optional ")".
int ReadOneArgument(T_CLI_Context* context, double* x)
{
    CLI_SkipChar(context, '(');
    const int error = CLI_EvalDouble(context, x);
    if (error != 0) return error;
    CLI_SkipChar(context, ')');
    return 0;
}

// "(x, y)": the same with a required ",".
int ReadTwoArguments(T_CLI_Context* context, double* x, double* y)
{
    // The error codes tell the cases apart: a failing expression passes its own code on, while a
    // missing comma gives CLI_ERR_ARGUMENT_MISSING. After a failure in the second part, x has
    // already been written, so callers use neither value unless 0 comes back.
    CLI_SkipChar(context, '(');
    int error = CLI_EvalDouble(context, x);
    if (error != 0) return error;
    if (!CLI_SkipComma(context)) return CLI_ERR_ARGUMENT_MISSING;
    if ((error = CLI_EvalDouble(context, y)) != 0) return error;
    CLI_SkipChar(context, ')');
    return 0;
}

// A function of one argument; its value goes to result as a double.
int UnaryFunction(T_CLI_Context* context, T_CLI_Value* result, double (*f)(double))
{
    // The function pointer is called only after the argument was read without error; on an error,
    // result is left as it was.
    double x = 0.0;
    const int error = ReadOneArgument(context, &x);
    if (error == 0) CLI_SetDouble(result, f(x));
    return error;
}

// Limits the argument to -1..1, outside of which asin has no real value. A ratio that rounding
// pushed to 1.0000001 thus gives pi/2 instead of NaN.
double ClampedAsin(double x)
{
    return std::asin(x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x));
}
double Cosine(double x) { return std::cos(x); }
double Sine(double x) { return std::sin(x); }
// A negative argument gives 0, not NaN, so a script expression goes on with an ordinary number.
// NaN fails the comparison too and also becomes 0.
double SafeSqrt(double x) { return x >= 0.0 ? std::sqrt(x) : 0.0; }
// Zero and negative arguments give 0 where log10 would return minus infinity or NaN. The result 0
// is therefore ambiguous: log(1) and log(-5) both give it.
double SafeLog10(double x) { return x > 0.0 ? std::log10(x) : 0.0; }
// Cuts towards zero: 2.7 becomes 2 and -2.7 becomes -2. The script's "int" still delivers a
// double, since UnaryFunction stores its value that way.
double Truncate(double x) { return std::trunc(x); }

// "dB(a)" or "dB(a, b)": converts the ratio a/b to decibels. The reference b defaults to 1, so
// dB(10) converts 10 and dB(10, 2) converts 5.
int EvalDb(T_CLI_Context* context, T_CLI_Value* result)
{
    CLI_SkipChar(context, '(');
    double a = 0.0;
    double b = 1.0;
    int error = CLI_EvalDouble(context, &a);
    if (error != 0) return error;
    // The second expression is evaluated only if a comma was there; without one, error is still 0
    // from the first and b keeps its default.
    if (CLI_SkipComma(context) && (error = CLI_EvalDouble(context, &b)) != 0) return error;
    CLI_SkipChar(context, ')');
    // A zero reference is caught before the division and gives a fixed 200, whatever a is, even 0.
    CLI_SetDouble(result, b == 0.0 ? 200.0 : UTL_LinToDb(a / b));
    return 0;
}

// Reads one of ten debug values, index 0 to 9. Entry 5 is special: it is refreshed from the first
// big buffer on each successful index parse, also when another entry was asked for, so a value
// stored there by other code does not last.
int EvalDebug(T_CLI_Context* context, T_CLI_Value* result)
{
    int index = 0;
    const int error = CLI_ParseIndex(context, &index, 0, 9);
    if (error != 0) return error;
    // The pointer is loaded once, so the null test and the status call work on the same buffer
    // even if the global changes in between.
    T_BigBuf* ring = BigBuffers[0].load();
    if (ring == nullptr) {
        CLI_DebugValues[5] = 0.0;
    } else {
        T_BigBufStatus status{};
        // If the status cannot be read, entry 5 keeps its previous value; only a missing buffer
        // sets it to 0.
        if (BIGBUF_GetStatus(ring, &status) != 0) {
            CLI_DebugValues[5] = static_cast<double>(status.WriteCounter);
        }
    }
    CLI_SetDouble(result, CLI_DebugValues[index]);
    return 0;
}

// Accepts "rand", "rand()" and "rand(range)"; the first two use a range of 1. An argument scales
// the result.
int EvalRand(T_CLI_Context* context, T_CLI_Value* result)
{
    double range = 1.0;
    if (CLI_SkipChar(context, '(')) {
        if (!CLI_PeekChar(context, ')')) {
            const int error = CLI_EvalDouble(context, &range);
            if (error != 0) return error;
        }
        CLI_SkipChar(context, ')');
    }
    // The range is a double, so the product and the division are done in floating point. With a
    // range of 10, a draw of 16384 gives about 5.0002 and a draw of 32767 gives exactly 10.
    CLI_SetDouble(result, range * CLI_Random() / 32767.0);
    return 0;
}

// Unlike the functions that use ReadOneArgument, this one insists on both parentheses. Empty ones
// are allowed and give 0.
int EvalRound(T_CLI_Context* context, T_CLI_Value* result)
{
    if (!CLI_SkipChar(context, '(')) return CLI_ERR_ARGUMENT_MISSING;
    double x = 0.0;
    if (!CLI_PeekChar(context, ')')) {
        const int error = CLI_EvalDouble(context, &x);
        if (error != 0) return error;
    }
    if (!CLI_SkipChar(context, ')')) return CLI_ERR_PARENTHESIS;
    // Halves go upwards, not away from zero: 2.5 gives 3, but -2.5 gives -2. The value remains a
    // double.
    CLI_SetDouble(result, std::floor(x + 0.5));
    return 0;
}

// Length of a string expression as an int. The text is built in a local buffer and dropped, so no
// string has to be allocated for it.
int EvalStrlen(T_CLI_Context* context, T_CLI_Value* result)
{
    if (!CLI_SkipChar(context, '(')) return CLI_ERR_ARGUMENT_MISSING;
    char text[256];
    const int saved = context->iStringMode;
    // The string mode belongs to the context and affects every string read after it. It is put
    // back before the error test, so that a failed argument does not leave the surrounding
    // expression in the wrong mode.
    context->iStringMode = CLI_STRING_C_ESCAPES;
    const int length = CLI_EvalString(context, text, sizeof text);
    context->iStringMode = saved;
    // CLI_EvalString returns one number for both outcomes: negative is an error code, 0 and above
    // is the length. An empty string is therefore valid and gives 0.
    if (length < 0) return length;
    if (!CLI_SkipChar(context, ')')) return CLI_ERR_PARENTHESIS;
    CLI_SetInt(result, length);
    return 0;
}

// "val(text)" or "val(text, format)": reads both strings first, then parses the text as a number
// by the format. Without a second argument the format stays empty.
int EvalVal(T_CLI_Context* context, T_CLI_Value* result)
{
    // The "(" must stand right at the cursor, since this test does not skip anything in front of
    // it.
    if (*context->pszCursor != '(') return CLI_ERR_SYNTAX;
    ++context->pszCursor;
    char text[kMaxValText + 1];
    char format[kMaxValText + 1] = "";
    const int saved = context->iStringMode;
    context->iStringMode = CLI_STRING_QUOTE_ESCAPES;
    int error = CLI_EvalString(context, text, sizeof text);
    // Here error holds a length when it is 0 or more, so success is tested with >= 0 rather than
    // == 0. The format is read only after a good text, and both are read in the same string mode.
    if (error >= 0 && CLI_SkipComma(context)) error = CLI_EvalString(context, format, sizeof format);
    context->iStringMode = saved;
    if (error < 0) return error;
    if (!CLI_SkipChar(context, ')')) return CLI_ERR_PARENTHESIS;
    const char* p = text;
    double x = 0.0;
    // From here on error is a plain code again, where anything but 0 is a failure. The parser
    // moves p, not the text, and result is set only after it succeeded.
    if ((error = CLI_ParseValueByFormat(&p, format, &x)) != 0) return error;
    CLI_SetDouble(result, x);
    return 0;
}

// Evaluates the string straight into the result's own buffer and then shortens it in place, so no
// second buffer is needed.
int EvalNameWithoutPath(T_CLI_Context* context, T_CLI_Value* result)
{
    if (*context->pszCursor != '(') return CLI_ERR_SYNTAX;
    ++context->pszCursor;
    // The allocation must come first, because pszString and iStrCapacity of the result describe
    // the buffer that the operand reader fills.
    if (CLI_AllocString(CLI_STRING_CAPACITY, result) == 0) return CLI_ERR_OUT_OF_MEMORY;
    const int saved = context->iStringMode;
    context->iStringMode = CLI_STRING_QUOTE_ESCAPES;
    const int length = CLI_EvalStringOperand(context, result->pszString, result->iStrCapacity);
    context->iStringMode = saved;
    if (length < 0) return length;
    const char* name = QFILE_GetFileNameWithoutPath(result->pszString);
    // Source and destination can overlap, because the name may be the tail of the same buffer;
    // memcpy would not be allowed here. The + 1 moves the terminator along.
    std::memmove(result->pszString, name, std::strlen(name) + 1);
    return CLI_SkipChar(context, ')') ? 0 : CLI_ERR_PARENTHESIS;
}

// "str": the string operand reader reads the whole "str(" form from the keyword on.
int EvalStr(T_CLI_Context* context, T_CLI_Value* result, const char* keywordStart)
{
    if (CLI_AllocString(CLI_STRING_CAPACITY, result) == 0) return CLI_ERR_OUT_OF_MEMORY;
    // The keyword match has already moved the cursor behind "str", so it is set back to where the
    // word began.
    context->pszCursor = keywordStart;
    const int length = CLI_EvalStringOperand(context, result->pszString, result->iStrCapacity);
    // The length is of no use to the caller, for whom anything but 0 is an error; a positive
    // length must not leak out as one.
    return length < 0 ? length : 0;
}

// Time stamp of the referenced spectrum in Unix seconds, or 0 if there is no valid one. That case
// is not an error, so scripts have to test for 0 themselves.
int EvalTime(T_CLI_Value* result)
{
    const T_SPECTRUM* spectrum = CLI_GetReferencedSpectrum(1);
    CLI_SetDouble(result, IsValidSpectrum(spectrum) ? spectrum->dblUnixTime : 0.0);
    return 0;
}

// Returns 0 or an error code. The cases that cannot fail set the result and then yield 0 through
// the comma operator. Only fread needs tails and only str needs keywordStart.
int RunBuiltinFunction(int builtin, uint32_t tails, T_CLI_Context* context, T_CLI_Value* result,
                       const char* keywordStart)
{
    switch (builtin) {
        case kFalse: case kNever: return CLI_SetInt(result, 0), 0;
        case kTrue: case kAlways: return CLI_SetInt(result, 1), 0;
        case kGetSystemTime: return CLI_SetDouble(result, TIM_GetSystemUnixTime()), 0;
        case kNameWithoutPath: return EvalNameWithoutPath(context, result);
        case kAsin: return UnaryFunction(context, result, ClampedAsin);
        case kAngle: {
            double y = 0.0;
            double x = 0.0;
            const int error = ReadTwoArguments(context, &y, &x);
            // The first script argument is y, the second x, as with atan2: angle(1, 0) gives pi/2
            // and angle(0, 1) gives 0. The quadrant follows from both signs.
            if (error == 0) CLI_SetDouble(result, std::atan2(y, x));
            return error;
        }
        case kCos: return UnaryFunction(context, result, Cosine);
        case kSin: return UnaryFunction(context, result, Sine);
        case kSqrt: return UnaryFunction(context, result, SafeSqrt);
        case kLog: return UnaryFunction(context, result, SafeLog10);
        case kInt: return UnaryFunction(context, result, Truncate);
        case kDb: return EvalDb(context, result);
        case kDebug: return EvalDebug(context, result);
        // This and the following event names report global flags as integers. Reading them does
        // not reset them, so a script may ask for the same flag several times.
        case kContinuation: return CLI_SetInt(result, ContinuationFlag), 0;
        case kElse: return CLI_SetInt(result, ElseFlag), 0;
        case kInitialising: return CLI_SetInt(result, InitEventSeen), 0;
        case kNewStrip: return CLI_SetInt(result, NewStripEventSeen), 0;
        case kNewSpectrum: return CLI_SetInt(result, NewSpectrumEventSeen), 0;
        case kReplayStarted: return CLI_SetInt(result, ReplayStartedEventSeen), 0;
        case kTerminating: return CLI_SetInt(result, TerminatingEventSeen), 0;
        case kInfix2Rpn: return CLI_HandleInfix2Rpn(context, result);
        // The selector picks the comparison in CLI_EvalMinMax: 1 for the smallest, 2 for the
        // largest argument.
        case kMin: return CLI_EvalMinMax(context, 1, result);
        case kMax: return CLI_EvalMinMax(context, 2, result);
        case kNow:
            // A time set in the context takes priority, so that expressions evaluated with it see
            // the same "now"; at 0 or below, the running clock is read instead.
            return CLI_SetDouble(result, context->ldblNow > 0.0L
                                             ? static_cast<double>(context->ldblNow)
                                             : CLI_GetCurrentUnixTime()),
                   0;
        case kPi: return CLI_SetDouble(result, kPiValue), 0;
        // Not a plain read: evaluating the name runs a poll of the queued events, and its return
        // value becomes the result.
        case kQueuedEvent: return CLI_SetInt(result, CLI_PollQueuedEvents()), 0;
        case kRand: return EvalRand(context, result);
        case kRdfAngleOffset: return CLI_SetInt(result, ColorDFConfig.AngleOffset), 0;
        case kRound: return EvalRound(context, result);
        case kSampleRate:
            // The hook may be unset, in which case the sample rate reads as 0 rather than the
            // expression failing.
            return CLI_SetDouble(result, CLI_Hooks.UpdateSampleRates != nullptr ? CLI_Hooks.UpdateSampleRates(1) : 0.0), 0;
        case kStr: return EvalStr(context, result, keywordStart);
        case kStrlen: return EvalStrlen(context, result);
        case kTime: return EvalTime(result);
        case kTzo: return CLI_SetDouble(result, TIM_LocalTimeOffset.load()), 0;
        case kVal: return EvalVal(context, result);
        case kFreadAnyMode:
            // Bit 1 of tails stands for the second alternative of "ead|ln", so "frln" and
            // "freadln" choose the line variant. Both variants pass the name "fread" to the
            // handler call.
            return CLI_CallHandler((tails & 2u) != 0 ? CLI_SLOT_FREADLN : CLI_SLOT_FREAD, context,
                                   result, "fread");
        default: return CLI_ERR_UNKNOWN_NAME;
    }
}

// The function keywords; *matched tells whether one was found.
int RunFunctionKeyword(T_CLI_Context* context, T_CLI_Value* result, bool* matched)
{
    // The start of the word is kept because a match moves the cursor. It serves for the handler's
    // name and for "str", which has to be read again from its first letter.
    const char* start = context->pszCursor;
    *matched = false;
    // The first matching row wins and ends the search, so the order of the rows matters wherever a
    // prefix row could also take a longer keyword below it.
    for (const T_CLI_KeywordRule& rule : kFunctions) {
        if (rule.first != *start) continue;
        uint32_t tails = 0;
        if (!CLI_MatchKeywordRule(context, rule, &tails)) continue;
        *matched = true;
        if (rule.slot != kNoSlot) {
            char name[CLI_UNKNOWN_NAME_MAX + 1];
            const std::size_t n = static_cast<std::size_t>(context->pszCursor - start);
            // The name is the text the match consumed, cut to the buffer with room for the
            // terminator.
            const std::size_t length = n < sizeof name - 1 ? n : sizeof name - 1;
            std::memcpy(name, start, length);
            name[length] = '\0';
            return CLI_CallHandler(rule.slot, context, result, name);
        }
        return RunBuiltinFunction(rule.builtin, tails, context, result, start);
    }
    // 0 here means only that nothing failed. The caller must look at *matched to tell this from a
    // function that ran, and then tries the word as a variable.
    return 0;
}

// A keyword taken as a prefix ("peak", "noise", "fr", ...) lets its function read what
// follows, so in "peak_freq" the function stops at "req" and would call that the unknown
// name, and "freq" would be read as "fr" and leave "eq" behind. When the function stops
// inside the word the keyword began, at a letter or at the name it could not read, the
// whole word is what the user mistyped. (A digit may follow: "peak500" is peak(500).)
int NameTheWholeWord(T_CLI_Context* context, const char* wordStart, int error)
{
    // The end of the word is found independently of what the function consumed, by running to the
    // first character that cannot be in an identifier.
    const char* wordEnd = wordStart;
    while (!CLI_IsNotIdentChar(*wordEnd)) ++wordEnd;
    const char* stop = context->pszCursor;
    // If the function stopped at or behind the end of the word, it read its own arguments, and its
    // error or success is passed on unchanged. The same holds if the cursor never left the start.
    if (stop <= wordStart || stop >= wordEnd) return error;
    const bool stoppedAtALetter = IsLetter(*stop) || *stop == '_';
    // Other errors keep their own code even inside the word. Success counts as a typing error only
    // at a letter or underscore, which is what keeps "peak500" valid.
    if (!(error == CLI_ERR_UNKNOWN_NAME || (error == 0 && stoppedAtALetter))) return error;
    std::size_t n = static_cast<std::size_t>(wordEnd - wordStart);
    if (n > CLI_UNKNOWN_NAME_MAX) n = CLI_UNKNOWN_NAME_MAX;
    // Overwrites the fragment that the function may have stored: for "peak_freq" the user sees the
    // whole word, not "req". Names that are too long are cut.
    std::memcpy(context->szUnknownName, wordStart, n);
    context->szUnknownName[n] = '\0';
    return CLI_ERR_UNKNOWN_NAME;
}

// A word that no keyword took: a preset argument, a variable, or unknown.
int ReadWord(T_CLI_Context* context, T_CLI_Value* result)
{
    const char* p = context->pszCursor;
    // The presets apply only to a lone letter: "x" or "x+1" reads the preset, while "x1" goes on
    // to the variables. As this test comes first, a variable with just that letter as its name
    // cannot be read here.
    if ((p[0] == 'x' || p[0] == 'y' || p[0] == 'z') && CLI_IsNotIdentChar(p[1])) {
        const double preset = p[0] == 'x' ? context->dblX : (p[0] == 'y' ? context->dblY : context->dblZ);
        CLI_SetDouble(result, preset);
        ++context->pszCursor;
        return 0;
    }
    int length = 0;
    const T_CLI_Variable* v = CLI_FindVariable(p, &length);
    if (v != nullptr) {
        const int error = CLI_CopyValue(context, &v->value, result);
        // The cursor passes the name only after the copy succeeded, so on an error it still points
        // at the variable.
        if (error == 0) context->pszCursor += length;
        return error;
    }
    int n = 0;
    // Copies the unknown word for the error report, up to the limit; the cursor stays in front of
    // it.
    while (n < CLI_UNKNOWN_NAME_MAX && !CLI_IsNotIdentChar(p[n])) {
        context->szUnknownName[n] = p[n];
        ++n;
    }
    context->szUnknownName[n] = '\0';
    return CLI_ERR_UNKNOWN_NAME;
}

}  // namespace

// Reads one operand, and its first character after the spaces decides the kind: "(" a nested
// expression, a letter or "_" a word, a double quote a string, anything else a number. Words are
// tried as statement keyword, then function keyword, then preset or variable, so a keyword hides a
// variable of the same name.
int CLI_EvalFunction(T_CLI_Context* context, T_CLI_Value* result)
{
    if (result == nullptr) return CLI_ERR_SYNTAX;
    // A void result becomes the double 0 first, so that it has a numeric type even if the reader
    // below stores nothing. Results that already have a type are left alone.
    if (result->iType == CLI_TYPE_VOID) {
        result->iType = CLI_TYPE_DOUBLE;
        result->dblValue = 0.0;
        result->iValue = 0;
    }
    const char c = CLI_SkipSpaces(context);
    // Marks where this operand begins, after the spaces. A nested operand sets the mark anew, so
    // it refers to the operand started last.
    context->pszTokenStart = context->pszCursor;

    if (c == '(') {
        ++context->pszCursor;
        // Evaluates the inner expression into the same result, so the parentheses add no
        // conversion: a string or an int keeps its type. The closing one is required.
        const int error = CLI_EvalValue(context, result);
        if (error != 0) return error;
        return CLI_SkipChar(context, ')') ? 0 : CLI_ERR_SYNTAX;
    }
    if (IsLetter(c) || c == '_') {
        const int keyword = CLI_CheckStatementKeyword(context);
        if (keyword != CLI_KW_NONE) {
            // Recorded before the handler runs, so it is already set while the statement executes
            // and remains set if that fails.
            context->iLastKeyword = keyword;
            return CLI_HandleStatementKeyword(keyword, context, result);
        }
        const char* wordStart = context->pszCursor;
        bool matched = false;
        const int error = RunFunctionKeyword(context, result, &matched);
        // Also called after success, since a prefix keyword can succeed and still leave half a
        // word behind. Without this check the remaining letters would be met by whatever reads
        // next.
        if (matched) return NameTheWholeWord(context, wordStart, error);
        return ReadWord(context, result);
    }
    if (c == '"') {
        if (CLI_AllocString(CLI_STRING_CAPACITY, result) == 0) return CLI_ERR_OUT_OF_MEMORY;
        // The new string is made empty before parsing, so it is a valid text even if the literal
        // fails early.
        result->pszString[0] = '\0';
        const int length = CLI_ParseStringLiteral(context, result->pszString, result->iStrCapacity);
        return length < 0 ? length : 0;
    }
    CLI_ParseNumber(context, result);
    double factor = 1.0;
    // A suffix turns the number into a double even if it was written as an integer: 5 with a
    // factor of 1000 becomes 5000.0. Without a suffix, an int stays an int.
    if (CLI_ParseUnitSuffix(context, &factor, nullptr)) {
        const double x = result->iType == CLI_TYPE_INT ? result->iValue : result->dblValue;
        CLI_SetDouble(result, x * factor);
    }
    return 0;
}

// Takes one or more arguments separated by commas; selector 1 gives the smallest, any other value
// the largest. All are compared as doubles, and the result is a double even for integers.
int CLI_EvalMinMax(T_CLI_Context* context, int selector, T_CLI_Value* result)
{
    if (!CLI_SkipChar(context, '(')) return CLI_ERR_PARENTHESIS;
    double best = 0.0;
    bool first = true;
    do {
        double x = 0.0;
        const int error = CLI_EvalDouble(context, &x);
        if (error != 0) return error;
        // The first argument is taken without comparison, because the starting 0 is no real
        // candidate: min(5, 7) would otherwise give 0, and max(-3, -8) too. For min(3, 1, 2), best
        // goes from 3 to 1 and stays there.
        if (first || (selector == 1 ? x < best : x > best)) best = x;
        first = false;
    } while (CLI_SkipComma(context));
    if (!CLI_SkipChar(context, ')')) return CLI_ERR_PARENTHESIS;
    CLI_SetDouble(result, best);
    return 0;
}
