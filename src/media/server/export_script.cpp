// The "export" object of the interpreter: the columns' expressions, formats, titles and values,
// a line printed to export file #1, and starting and stopping the export files.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/config_store.h"
#include "config/user_config.h"
#include "media/server/export.h"
#include "script/interpreter.h"

namespace {

// Runs the commands of a script object that configures and controls the periodic export.
// EXPORT_Interpret picks a method by keyword: the column methods read or assign one column's
// settings or value, while print, start and stop must first pass the side-effect check. The
// methods consume the script text through the shared context, so the order of their parsing calls
// is the syntax they accept. Settings live in UConfig.Export and column values in ExportState;
// changes to the settings are announced to the window.
constexpr int kListChars = 511;
constexpr int kNameChars = 255;

// The order must match the keyword list in EXPORT_Interpret, because the position found there is
// compared with these values and cast to this type.
enum Method { kExpression, kFormat, kTitle, kValue, kPrint, kStart, kStop };

void UpdateWindowControls()
{
    EXPORT_TellWindow(T_ExportChange::Controls);
}

char* FileNameOf(int f)
{
    return f == 0 ? UConfig.Export.FileName : UConfig.Export.FileName2;
}

// "[n]" with n rounded to 1..40: the column index 0..39.
int ParseColumn(T_CLI_Context* context, int* column)
{
    if (!CLI_SkipChar(context, '[')) return CLI_ERR_BRACKET;
    double x = 0.0;
    const int error = CLI_EvalDouble(context, &x);
    if (error != 0) return error;
    // Rounds to the nearest whole number: 2.5 gives floor(3.0) = 3 and so index 2, while 0.4 gives
    // 0 and is refused. The negated range test below also refuses NaN, which must not reach the
    // cast to int.
    const double n = std::floor(x + 0.5);
    if (!(n >= 1.0 && n <= CFG_MAX_EXPORT_COLUMNS) || !CLI_SkipChar(context, ']')) return CLI_ERR_BAD_INDEX;
    *column = static_cast<int>(n) - 1;
    return 0;
}

// A string expression of the given escapes into the field, cut to maxChars characters.
int AssignText(T_CLI_Context* context, char* field, int maxChars, int32_t stringMode)
{
    char text[CLI_STRING_CAPACITY + 1];
    // The string mode belongs to the context and outlives this call, so it is put back before the
    // error check, also when the evaluation failed.
    const int32_t saved = context->iStringMode;
    context->iStringMode = stringMode;
    const int length = CLI_EvalString(context, text, sizeof text);
    context->iStringMode = saved;
    if (length < 0) return length;
    std::snprintf(field, static_cast<size_t>(maxChars) + 1, "%.*s", maxChars, text);
    return 0;
}

// A non-null result means that the script reads the field; with a null result the same syntax can
// only assign. The index is parsed first in both cases.
int TextMethod(T_CLI_Context* context, T_CLI_Value* result, Method method)
{
    int column = 0;
    const int error = ParseColumn(context, &column);
    if (error != 0) return error;
    T_ExportColumn& c = UConfig.Export.Columns[column];
    char* field = method == kExpression ? c.Exprs : (method == kFormat ? c.Format : c.Title);
    if (result != nullptr) return CLI_SetString(result, field) != 0 ? 0 : CLI_ERR_OUT_OF_MEMORY;
    if (!CLI_CheckAssignment(context)) return 0;
    // The limits count characters without the terminator that AssignText adds, so each field needs
    // room for one byte more, for example 81 for an expression.
    const int maxChars = method == kExpression ? 80 : (method == kFormat ? 32 : 20);
    const int32_t mode = method == kTitle ? CLI_STRING_QUOTE_ESCAPES : CLI_STRING_C_ESCAPES;
    const int assigned = AssignText(context, field, maxChars, mode);
    if (assigned != 0) return assigned;
    UpdateWindowControls();
    return 0;
}

// Reads or assigns like TextMethod, but works on the live value in ExportState, so neither the
// configuration nor the window is told of a change.
int ValueMethod(T_CLI_Context* context, T_CLI_Value* result)
{
    int column = 0;
    const int error = ParseColumn(context, &column);
    if (error != 0) return error;
    if (result != nullptr) {
        CLI_SetDouble(result, ExportState.ColumnValues[column]);
        return 0;
    }
    if (!CLI_CheckAssignment(context)) return 0;
    return CLI_EvalDouble(context, &ExportState.ColumnValues[column]);
}

// Evaluates the whole argument list into a local line first, so nothing is written when an
// expression fails. The line then goes to file index 0.
int PrintMethod(T_CLI_Context* context)
{
    if (context->pszCursor[0] != '(') return CLI_ERR_ARGUMENT_MISSING;
    ++context->pszCursor;
    char line[kListChars + 1];
    const int32_t saved = context->iStringMode;
    context->iStringMode = CLI_STRING_C_ESCAPES;
    const int length = CLI_EvalListToText(context, line, kListChars);
    context->iStringMode = saved;
    if (length < 0) return length;
    CLI_SkipChar(context, ')');
    EXPORT_WriteLine(0, line);
    return 0;
}

// Sets the file's bit and marks the configuration as changed; the file itself is not opened here.
// File #2 has f = 1 and so the bit value 2.
void Activate(int f)
{
    const int32_t bit = 1 << f;
    UConfig.Export.Active |= bit;
    ConfigChangeFlags |= CFG_CHANGE_USER_CONFIG;
    if ((UConfig.Interpreter.MsgDisplay & CFG_MSG_FILE_ACTIONS) != 0) {
        CLI_PrintTimedMessage(CLI_KIND_EXPORT, 0, "Export function activated by command, file #%d = \"%s\"", f + 1,
                              FileNameOf(f));
    }
}

void Deactivate(int f)
{
    const int32_t bit = 1 << f;
    // Taken before the bit is cleared. The file is closed in either case, but the change flag and
    // the message follow only when the export really was active, so stopping an idle file stays
    // silent.
    const bool wasActive = (UConfig.Export.Active & bit) != 0;
    UConfig.Export.Active &= ~bit;
    EXPORT_CloseFile(f);
    if (!wasActive) return;
    ConfigChangeFlags |= CFG_CHANGE_USER_CONFIG;
    if ((UConfig.Interpreter.MsgDisplay & CFG_MSG_FILE_ACTIONS) != 0) {
        CLI_PrintTimedMessage(CLI_KIND_EXPORT, 0, "Export function de-activated by command, file #%d = \"%s\"", f + 1,
                              FileNameOf(f));
    }
}

// "#k" with k 1..2: the file index 0..1.
int ParseFileNumber(T_CLI_Context* context, int* f)
{
    int error = 0;
    const int32_t k = CLI_EvalInt(context, &error);
    if (error != 0) return error;
    // The caller has already consumed the '#'. The range must be checked here because the index
    // later becomes a shift count, and FileNameOf would take every index other than 0 for the
    // second file.
    if (k < 1 || k > EXPORT_NUM_FILES) {
        std::snprintf(CLI_ErrorText, sizeof CLI_ErrorText, "Error: illegal export-file-nr");
        return CLI_ERR_ILLEGAL_VALUE;
    }
    *f = k - 1;
    return 0;
}

// start, start(name), start(#k), start(#k, name).
int StartMethod(T_CLI_Context* context)
{
    int f = 0;
    // Without a parenthesis there is nothing to parse: file #1 starts under the name it already
    // has.
    if (!CLI_SkipChar(context, '(')) {
        Activate(0);
        UpdateWindowControls();
        return 0;
    }
    // A name is expected unless a file number comes without a comma. So start(#2) gives f = 1 and
    // named = false and keeps the stored name, while start(#2, name) replaces it.
    bool named = true;
    if (CLI_SkipChar(context, '#')) {
        const int error = ParseFileNumber(context, &f);
        if (error != 0) return error;
        named = CLI_SkipComma(context) != 0;
    }
    // The name is collected here and copied only after the closing parenthesis was found, so a
    // syntax error leaves the open file and its stored name as they were.
    char name[kNameChars + 1] = "";
    if (named) {
        const int error = AssignText(context, name, kNameChars, CLI_STRING_QUOTE_ESCAPES);
        if (error != 0) return error;
    }
    if (!CLI_SkipChar(context, ')')) return CLI_ERR_SYNTAX;
    if (named) {
        // The file open under the old name is closed before the name changes. A start without a
        // name skips this and leaves an open file alone.
        EXPORT_CloseFile(f);
        std::snprintf(FileNameOf(f), kNameChars + 1, "%s", name);
        ConfigChangeFlags |= CFG_CHANGE_USER_CONFIG;
    }
    Activate(f);
    UpdateWindowControls();
    return 0;
}

// stop, stop(#k).
int StopMethod(T_CLI_Context* context)
{
    // The range covers both files unless a number narrows it: stop(#2) sets first = last = 1,
    // while stop and stop() run from 0 to 1.
    int first = 0;
    int last = EXPORT_NUM_FILES - 1;
    if (CLI_SkipChar(context, '(')) {
        if (CLI_SkipChar(context, '#')) {
            const int error = ParseFileNumber(context, &first);
            if (error != 0) return error;
            last = first;
        }
        if (!CLI_SkipChar(context, ')')) return CLI_ERR_SYNTAX;
    }
    for (int f = first; f <= last; ++f) Deactivate(f);
    UpdateWindowControls();
    return 0;
}

}  // namespace

int EXPORT_Interpret(T_CLI_Context* context, T_CLI_Value* result)
{
    CLI_SkipChar(context, '.');
    const int method = CLI_CheckKeywordList(context, "expression,format,title,value,print,start,stop");
    switch (method) {
    case kExpression:
    case kFormat:
    case kTitle: return TextMethod(context, result, static_cast<Method>(method));
    case kValue: return ValueMethod(context, result);
    default: break;
    }
    if (method < 0) return CLI_ERR_COMMAND_UNKNOWN;
    // Files are written or closed in either use; a remote caller may do neither.
    const int refused = CLI_CheckSideEffectAllowed(context);
    if (refused != 0) return refused;
    if (method == kPrint) return PrintMethod(context);
    return method == kStart ? StartMethod(context) : StopMethod(context);
}

// Registers both script objects and stops at the first error, so "fft" is not registered when
// "export" was refused.
int EXPORT_RegisterScriptHandler()
{
    if (const int e = CLI_RegisterHandler("export", EXPORT_Interpret, CLI_HANDLER_SIDE_EFFECT_COMMAND); e != 0) return e;
    return CLI_RegisterHandler("fft", SPECDISP_HandleFft, CLI_HANDLER_SIDE_EFFECT_COMMAND);
}
