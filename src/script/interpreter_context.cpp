// Contexts, evaluation entry points, the one-shot helpers, the spectrum references and the
// interpreter's start and end.
#include "script/interpreter_context.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "dsp/spectrum_feed.h"
#include "script/expression_compiler.h"
#include "script/file_functions.h"
#include "script/formatting.h"
#include "script/messages.h"
#include "script/script_hooks.h"
#include "script/statements.h"
#include "script/string_slots.h"
#include "script/timers_events.h"
#include "script/values.h"
#include "script/variables.h"

// Evaluates script text and turns the result into a number, an integer or text for the callers.
// Each caller kind has one reusable context in a static table: a caller obtains it with its cursor
// on the text, then sets inputs such as the x, y and z values, and passes it to an evaluation
// function. These functions go through EXPR_CompileAndEvaluate and differ in how they convert the
// result and report failure; several also share a nesting counter that bounds recursion. The
// spectrum references and the random state live here too, and are reset together with the other
// interpreter modules at start.
int CLI_NestingDepth = 0;
double CLI_DebugValues[10];
int32_t CLI_SoundDurationMs = 0;
int32_t CLI_BeepRequests = 0;

namespace {

T_CLI_Context g_contexts[CLI_NUM_CONTEXTS];
T_SPECTRUM** g_spectrumRefs[2] = {nullptr, nullptr};
uint32_t g_randomState = 1;

// The caller's pointer to the latest spectrum of analyser channel index + 1, or null.
T_SPECTRUM** LatestSpectrum(int index)
{
    // Hands out the address of the slot, not its content, so a later reader sees whichever
    // spectrum the slot holds by then.
    return index >= 0 && index < SPECFEED_SLOTS ? &CurrentSpectra[index] : nullptr;
}

// Holds one level of the nesting counter for the time of an evaluation.
class NestingLevel {
public:
    // The test comes before the increment, so an evaluation that finds the counter equal to the
    // limit still enters and leaves it at limit + 1; the next one is refused.
    explicit NestingLevel(int limit) : entered_(CLI_NestingDepth <= limit)
    {
        if (entered_) ++CLI_NestingDepth;
    }
    ~NestingLevel()
    {
        // A refused level never raised the counter, so it must not lower it either.
        if (entered_) --CLI_NestingDepth;
    }
    // A copy would lower the counter a second time on destruction.
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
    bool Entered() const { return entered_; }

private:
    bool entered_;
};

// The temporary value of an evaluation, freed when it goes out of scope.
class ScratchValue {
public:
    explicit ScratchValue(uint32_t type) { CLI_InitValue(&value_, type); }
    ~ScratchValue() { CLI_FreeValue(&value_); }
    // A copy would free the same value twice.
    ScratchValue(const ScratchValue&) = delete;
    ScratchValue& operator=(const ScratchValue&) = delete;
    T_CLI_Value* operator->() { return &value_; }
    T_CLI_Value* get() { return &value_; }

private:
    T_CLI_Value value_{};
};

void CopyText(char* output, int size, const char* text)
{
    // A negative size would become a huge std::size_t in the cast below, so it has to stop here.
    // Text that is too long is cut and still terminated.
    if (output == nullptr || size <= 0) return;
    std::snprintf(output, static_cast<std::size_t>(size), "%s", text);
}

}  // namespace

T_CLI_Context* CLI_GetContext(int kind, const char* text)
{
    // An out-of-range kind shares context 0, and iCallerKind then reads 0 as well.
    if (kind < 0 || kind >= CLI_NUM_CONTEXTS) kind = 0;
    T_CLI_Context* c = &g_contexts[kind];
    // Only the pointer is stored, so the text must outlive the evaluation. A second call for the
    // same kind redirects the same context, including one still in use.
    c->pszCursor = (text != nullptr) ? text : "";
    c->iCallerKind = kind;
    c->iPreview = 0;
    c->iStringMode = CLI_STRING_QUOTE_ESCAPES;
    c->iLastKeyword = 0;
    c->iNextLine = -1;
    c->iCondActionLine = -1;
    c->iCmdWindowLine = -1;
    c->iResultUnit = -1;
    c->ldblNow = 0.0L;
    c->dblX = c->dblY = c->dblZ = 0.0;
    if (c->pszTokenStart == nullptr) c->pszTokenStart = c->pszCursor;
    return c;
}

// Contexts belong to the static table, so there is nothing to free.
void CLI_ReleaseContext(T_CLI_Context* /*context*/) {}

int CLI_RunWithXYZ(T_CLI_Context* context, double x, double y, double z)
{
    context->iStringMode = CLI_STRING_QUOTE_ESCAPES;
    context->dblX = x;
    context->dblY = y;
    context->dblZ = z;
    return CLI_ExecuteLine(context);
}

int CLI_EvalExpression(T_CLI_Context* context, T_CLI_Value* value)
{
    // Takes no nesting level, unlike CLI_EvalValue.
    return EXPR_CompileAndEvaluate(context, value);
}

int CLI_EvalValue(T_CLI_Context* context, T_CLI_Value* value)
{
    NestingLevel level(CLI_MAX_NESTING);
    if (!level.Entered()) return CLI_ERR_STACK_DEPTH;
    return EXPR_CompileAndEvaluate(context, value);
}

// Accepts integer and double results; another type gives CLI_ERR_TYPE_CONFLICT. On any error
// *value is set to 0.0, so the return code alone tells a failure from a true zero.
int CLI_EvalDouble(T_CLI_Context* context, double* value)
{
    double result = 0.0;
    int error = CLI_ERR_STACK_DEPTH;
    NestingLevel level(CLI_MAX_NESTING);
    if (level.Entered()) {
        ScratchValue scratch(CLI_TYPE_DOUBLE);
        error = EXPR_CompileAndEvaluate(context, scratch.get());
        if (error == 0) {
            if (scratch->iType == CLI_TYPE_INT) {
                result = scratch->iValue;
            } else if (scratch->iType == CLI_TYPE_DOUBLE) {
                result = scratch->dblValue;
            } else {
                error = CLI_ERR_TYPE_CONFLICT;
            }
        }
    }
    if (value != nullptr) *value = (error == 0) ? result : 0.0;
    return error;
}

// A double is converted by CLI_TruncToInt32. A result that is not numeric returns CLI_INVALID_INT
// while *error stays 0, so a zero error code does not prove that a number was found.
int32_t CLI_EvalInt(T_CLI_Context* context, int* error)
{
    int code = CLI_ERR_STACK_DEPTH;
    int32_t result = CLI_INVALID_INT;
    NestingLevel level(CLI_MAX_NESTING);
    if (level.Entered()) {
        ScratchValue scratch(CLI_TYPE_VOID);
        code = EXPR_CompileAndEvaluate(context, scratch.get());
        if (code == 0 && scratch->iType == CLI_TYPE_INT) result = scratch->iValue;
        if (code == 0 && scratch->iType == CLI_TYPE_DOUBLE) {
            result = CLI_TruncToInt32(scratch->dblValue);
        }
    }
    if (error != nullptr) *error = code;
    return result;
}

int CLI_EvalToString(T_CLI_Context* context, char* buffer, int size)
{
    ScratchValue scratch(CLI_TYPE_VOID);
    const int error = EXPR_CompileAndEvaluate(context, scratch.get());
    if (buffer == nullptr || size <= 0) return error;
    // Leaves an empty string for the caller when the evaluation fails.
    buffer[0] = '\0';
    if (error == 0) CLI_ValueToText(scratch.get(), buffer, size - 1);
    return error;
}

double CLI_EvalDoubleXYZ(T_CLI_Context* context, double x, double y, double z)
{
    context->dblX = x;
    context->dblY = y;
    context->dblZ = z;
    double value = 0.0;
    // 1e300 stands for failure here, as the error code itself is not passed on.
    return CLI_EvalDouble(context, &value) == 0 ? value : 1e300;
}

double CLI_EvalNumericText(int kind, const char* text, double defaultValue)
{
    T_CLI_Context* context = CLI_GetContext(kind, text);
    // Has to follow CLI_GetContext, which zeroes dblX.
    context->dblX = defaultValue;
    if (context->iCallerKind == CLI_KIND_EDIT_FIELD) {
        context->iSkipIndexAfterNumber = 1;
        context->iUnitSuffixes = 1;
    }
    double value = 0.0;
    const int error = CLI_EvalDouble(context, &value);
    CLI_ReleaseContext(context);
    return error == 0 ? value : defaultValue;
}

double CLI_EvalEditText(const char* text, double defaultValue)
{
    if (text == nullptr) return defaultValue;
    const auto first = static_cast<unsigned char>(text[0]);
    // Empty text, or text starting with a byte outside ASCII, counts as no input and yields the
    // default without an evaluation.
    if (first == 0 || first >= 128) return defaultValue;
    char copy[81];
    // Keeps at most 80 characters; anything beyond them is not evaluated.
    std::snprintf(copy, sizeof copy, "%s", text);
    return CLI_EvalNumericText(CLI_KIND_EDIT_FIELD, copy, defaultValue);
}

// The output always receives some text, either the result or a message, so callers that need to
// tell them apart must use the returned code.
int CLI_EvaluateToText(const char* expression, char* output, int size)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_INTER_PROGRAM, expression);
    ScratchValue scratch(CLI_TYPE_VOID);
    const int error = CLI_EvalValue(context, scratch.get());
    char text[64];
    if (error != 0) {
        char message[CLI_ERROR_TEXT_SIZE];
        std::snprintf(message, sizeof message, "ERROR: %s", CLI_ErrorCodeToString(context, error));
        CopyText(output, size, message);
    } else if (scratch->iType == CLI_TYPE_VOID) {
        CopyText(output, size, "<VOID result>");
    } else if (scratch->iType == CLI_TYPE_INT || scratch->iType == CLI_TYPE_DOUBLE) {
        const double x = scratch->iType == CLI_TYPE_INT ? scratch->iValue : scratch->dblValue;
        // std::to_chars writes no terminator, hence the byte held back for it. With 12 significant
        // digits 0.1 + 0.2 gives "0.3", and the decimal point does not depend on the locale.
        const auto r = std::to_chars(text, text + sizeof text - 1, x, std::chars_format::general, 12);
        *r.ptr = '\0';
        CopyText(output, size, text);
    } else if (scratch->iType == CLI_TYPE_STRING) {
        CopyText(output, size, scratch->pszString != nullptr ? scratch->pszString : "");
    } else {
        std::snprintf(text, sizeof text, "Error: cannot convert type #%u .", scratch->iType);
        CopyText(output, size, text);
    }
    CLI_ReleaseContext(context);
    return error;
}

// Stores the addresses of the caller's pointers, which must therefore stay valid while set. Null
// selects the latest spectrum of channel 1 or 2. Only the previous first reference is returned.
T_SPECTRUM** CLI_SetSpectrumRefs(T_SPECTRUM** reference1, T_SPECTRUM** reference2)
{
    T_SPECTRUM** previous = g_spectrumRefs[0];
    g_spectrumRefs[0] = (reference1 != nullptr) ? reference1 : LatestSpectrum(0);
    g_spectrumRefs[1] = (reference2 != nullptr) ? reference2 : LatestSpectrum(1);
    return previous;
}

T_SPECTRUM* CLI_GetReferencedSpectrum(int index)
{
    if (index < 1 || index > 2) return nullptr;
    T_SPECTRUM** reference = g_spectrumRefs[index - 1];
    // Covers a reference that is still null, as before CLI_Init has run.
    if (reference == nullptr) reference = LatestSpectrum(index - 1);
    return reference != nullptr ? *reference : nullptr;
}

void CLI_Init()
{
    CLI_NestingDepth = 0;
    CLI_SoundDurationMs = 0;
    CLI_BeepRequests = 0;
    CLI_InitVariables();
    CLI_InitStringSlots();
    CLI_ErrorText[0] = '\0';
    for (double& d : CLI_DebugValues) d = 0.0;
    CLI_InitQueuedEvents();
    CLI_InitTimers();
    CLI_InitEvents();
    CLI_SetSpectrumRefs(nullptr, nullptr);
    // A fixed seed makes the CLI_Random sequence repeat after each start.
    g_randomState = 1;
    CLI_InitFileSlots();
    // The frequency markers' run-time records, the macro buttons'
    // colours and the capture file name are cleared by their own modules when they start.
}

void CLI_Exit()
{
    CLI_CloseFileSlots();
    CLI_ExitTimers();
    CLI_ExitEvents();
    // The long-term averages are read through the interpreter's spectrum selectors; their
    // accumulators go with it.
    if (CLI_Hooks.FreeLongTermAverages != nullptr) CLI_Hooks.FreeLongTermAverages();
}

int CLI_Random()
{
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. From state 1 the next
    // state is 2745024, and its upper bits give 41; results lie in 0 to 32767.
    g_randomState = g_randomState * 214013u + 2531011u;
    return static_cast<int>((g_randomState >> 16) & 0x7FFFu);
}
