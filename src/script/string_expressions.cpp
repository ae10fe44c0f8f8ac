// String operands and expressions, expression lists and reading variables from data.
#include "script/string_expressions.h"

#include <cstdio>
#include <cstring>

#include "config/color_df_settings.h"
#include "config/user_config.h"
#include "script/formatting.h"
#include "script/functions_builtin.h"
#include "script/interpreter_context.h"
#include "script/messages.h"
#include "script/scanner.h"
#include "script/values.h"
#include "script/variables.h"

namespace {

constexpr int kMaxListLength = 10000;
constexpr int kMaxFormatLength = 80;

// One level of the evaluation nesting counter, with the lower limit of string expressions.
class StringNesting {
public:
    StringNesting() : entered_(CLI_NestingDepth <= CLI_MAX_STRING_NESTING)
    {
        if (entered_) ++CLI_NestingDepth;
    }
    ~StringNesting()
    {
        if (entered_) --CLI_NestingDepth;
    }
    StringNesting(const StringNesting&) = delete;
    StringNesting& operator=(const StringNesting&) = delete;
    bool Entered() const { return entered_; }

private:
    bool entered_;
};

bool ErrorsAreShown()
{
    return (UConfig.Interpreter.MsgDisplay & (CFG_MSG_ERRORS | CFG_MSG_WARNINGS)) != 0;
}

// "str" ( [format ,] number ): the number formatted.
int EvalStrFunction(T_CLI_Context* context, char* buffer, int n)
{
    if (*context->pszCursor != '(') return CLI_ERR_SYNTAX;
    ++context->pszCursor;
    char format[256] = "";
    const char* usedFormat = nullptr;
    if (CLI_SkipSpaces(context) == '"') {
        const int savedMode = context->iStringMode;
        context->iStringMode = CLI_STRING_QUOTE_ESCAPES;
        const int length = CLI_ParseStringLiteral(context, format, 255);
        context->iStringMode = savedMode;
        if (length < 0) return length;
        if (!CLI_SkipChar(context, ',')) return CLI_ERR_ARGUMENT_MISSING;
        usedFormat = format;
    }
    double x = 0.0;
    const int error = CLI_EvalDouble(context, &x);
    if (error != 0) return error;
    const int length = CLI_FormatNumber(usedFormat != nullptr ? usedFormat : "##0.#", x, buffer, n);
    if (!CLI_SkipChar(context, ')')) return CLI_ERR_PARENTHESIS;
    return length;
}

// Any operand; only a string value is taken.
int EvalGeneralOperand(T_CLI_Context* context, char* buffer, int n)
{
    T_CLI_Value value{};
    int result = CLI_EvalFunction(context, &value);
    if (result == 0) {
        if (value.iType == CLI_TYPE_STRING) {
            const char* text = value.pszString != nullptr ? value.pszString : "";
            int length = static_cast<int>(std::strlen(text));
            if (length > n) length = n;
            std::memcpy(buffer, text, static_cast<std::size_t>(length));
            buffer[length] = '\0';
            result = length;
        } else {
            result = CLI_ERR_STRING_EXPECTED;
        }
    }
    CLI_FreeValue(&value);
    return result;
}

// Reports a failed string expression when errors are shown.
void ReportStringError(T_CLI_Context* context, int error)
{
    if (!ErrorsAreShown()) return;
    const char* errorText = CLI_ErrorCodeToString(context, error);
    char note[256];
    const char* source = context->pszTokenStart != nullptr ? context->pszTokenStart : "";
    const int room = 255 - static_cast<int>(std::strlen(" near \"\"")) -
                     static_cast<int>(std::strlen(errorText)) -
                     static_cast<int>(std::strlen(" in string expression"));
    std::snprintf(note, sizeof note, " near \"%.*s\"", room > 0 ? room : 0, source);
    CLI_PrintTimedMessage(0, 0, "%s%s in string expression", errorText, note);
}

// Whether a number could be read at p (after blanks).
bool NumberFollows(const char* p)
{
    while (*p == ' ') ++p;
    if (*p == '-') ++p;
    if (*p == '$' || *p == '#' || *p == '%') ++p;
    return (*p >= '0' && *p <= '9') || (*p == '.' && p[1] >= '0' && p[1] <= '9');
}

// Reads one variable's value from the data; false when nothing could be taken.
int ScanOneVariable(T_CLI_Variable* v, const char** data, const char* format)
{
    if (v->value.iType == CLI_TYPE_INT) {
        if (!NumberFollows(*data)) return 0;
        int32_t n = 0;
        CLI_ParseInt(data, &n);
        CLI_SetInt(&v->value, n);
        return 0;
    }
    if (v->value.iType == CLI_TYPE_STRING) return 0;  // reads nothing
    const int kind = CLI_GetFormatKind(format);
    if (kind != CLI_FORMAT_DATETIME && !NumberFollows(*data)) return 0;
    double x = 0.0;
    const int error = CLI_ParseValueByFormat(data, format, &x);
    if (error != 0) return error;
    CLI_SetDouble(&v->value, x);
    return 0;
}

}  // namespace

int CLI_EvalStringOperand(T_CLI_Context* context, char* buffer, int n)
{
    if (buffer == nullptr || n < 0) return CLI_ERR_STRING_TOO_LONG;
    buffer[0] = '\0';
    StringNesting level;
    if (!level.Entered()) return CLI_ERR_STACK_DEPTH;
    if (*context->pszCursor == '@') ++context->pszCursor;
    const char c = CLI_SkipSpaces(context);
    context->pszTokenStart = context->pszCursor;
    if (c == '"') return CLI_ParseStringLiteral(context, buffer, n);
    if (CLI_CheckKeyword(context, "str")) return EvalStrFunction(context, buffer, n);
    return EvalGeneralOperand(context, buffer, n);
}

int CLI_EvalString(T_CLI_Context* context, char* buffer, int n)
{
    if (buffer == nullptr || n <= 0) return CLI_ERR_STRING_TOO_LONG;
    buffer[0] = '\0';
    StringNesting level;
    if (!level.Entered()) return CLI_ERR_STACK_DEPTH;
    const int room = n - 1;
    int used = 0;
    for (;;) {
        CLI_SkipSpaces(context);
        const char* operandStart = context->pszCursor;
        const int length = CLI_EvalStringOperand(context, buffer + used, room - used);
        if (length < 0) {
            if ((context->iStringMode & CLI_STRING_RAW_ON_ERROR) != 0) {
                context->pszCursor = operandStart;
                const int raw = CLI_ParseStringLiteral(context, buffer + used, room - used);
                return raw < 0 ? raw : used + raw;
            }
            ReportStringError(context, length);
            return length;
        }
        used += length;
        if (CLI_SkipSpaces(context) != '+') break;
        const char* afterPlus = context->pszCursor + 1;
        while (*afterPlus == ' ') ++afterPlus;
        if (*afterPlus == '\0') break;  // a "+" at the end of the text ends it
        context->pszCursor = afterPlus;
    }
    return used >= room ? CLI_ERR_STRING_TOO_LONG : used;
}

int CLI_EvalListToText(T_CLI_Context* context, char* buffer, int n)
{
    if (n > kMaxListLength) return CLI_ERR_SYNTAX;
    if (buffer == nullptr || n < 0) return CLI_ERR_STRING_TOO_LONG;
    buffer[0] = '\0';
    int used = 0;
    for (;;) {
        T_CLI_Value item{};
        const int error = CLI_EvalValue(context, &item);
        if (error == 0) used += CLI_ValueToText(&item, buffer + used, n - used);
        CLI_FreeValue(&item);
        if (error != 0) return error;

        const char c = CLI_SkipSpaces(context);
        const char* p = context->pszCursor;
        if (c == '\0' || c == ')' || c == ':' || (p[0] == '/' && p[1] == '/')) break;
        if (c == ',') {
            ++context->pszCursor;
            if (n - used >= 2) {
                buffer[used++] = ' ';
                buffer[used] = '\0';
            }
        } else if (c == ';') {
            ++context->pszCursor;
        } else {
            return CLI_ERR_SYNTAX;
        }
    }
    return used;
}

int CLI_ScanVariables(T_CLI_Context* context, const char* dataLine)
{
    if (dataLine == nullptr) return 0;
    const char* data = dataLine;
    char format[kMaxFormatLength + 1] = "";
    for (;;) {
        const char c = CLI_SkipSpaces(context);
        if (c == '\0' || c == ')' || c == ':') break;
        const char* before = data;
        if (c == '"') {
            // A format takes no data; the variables after it are read with it.
            const int length = CLI_EvalString(context, format, kMaxFormatLength + 1);
            if (length < 0) return length;
            continue;
        }
        if (c == ';') {
            ++context->pszCursor;  // separates names without touching the data
            continue;
        }
        if (c == ',') {
            ++context->pszCursor;
            while (*data == ' ') ++data;
            if (*data == ';' || *data == ':' || *data == ',' || *data == '\t') ++data;
            while (*data == ' ') ++data;
        } else {
            char name[CLI_MAX_VARIABLE_NAME + 1];
            if (CLI_ParseIdentifier(context, name, CLI_MAX_VARIABLE_NAME) <= 0) return CLI_ERR_SYNTAX;
            T_CLI_Variable* v = CLI_FindOrCreateVariable(name, CLI_TYPE_DOUBLE);
            if (v == nullptr) return CLI_ERR_OUT_OF_MEMORY;
            const int error = ScanOneVariable(v, &data, format);
            if (error != 0) return error;
        }
        if (data == before) break;  // an item that took no data ends the list
    }
    return static_cast<int>(data - dataLine);
}
