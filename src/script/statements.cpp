// The statement executor and the command dispatch with the built-in commands.
#include "script/statements.h"

#include <cstdio>
#include <cstring>

#include "config/color_df_settings.h"
#include "config/user_config.h"
#include "dsp/sample_ring.h"
#include "dsp/time_base.h"
#include "script/handler_registry.h"
#include "script/interpreter_context.h"
#include "script/messages.h"
#include "script/scanner.h"
#include "script/string_expressions.h"
#include "script/timers_events.h"
#include "script/values.h"
#include "script/variables.h"
#include "util/inter_program_messages.h"

int32_t MainWindowTerminateRequest = 0;

namespace {

using Match = T_CLI_KeywordMatch;

// Built-in commands.
enum BuiltinCommand : int16_t {
    kSetSystemTime = 1,
    kClick,
    kPrint,
    kQueueEvent,
    kRdfAngleOffset,
    kSend,
    kSound,
    kTerminate,
    kFreadAnyMode,  // "fr": fread or freadln by the "ln" tail
};

constexpr int16_t kNoSlot = -1;

// The command keywords, grouped by first character and tried in this order. A keyword that
// is only a prefix takes every longer word that begins with it.
constexpr T_CLI_KeywordRule kCommands[] = {
    {'S', "SetSystemTime", Match::Word, nullptr, false, kNoSlot, kSetSystemTime},
    {'a', "application", Match::Word, nullptr, false, CLI_SLOT_APPLICATION, 0},
    {'b', "blackbox|bb", Match::Word, nullptr, false, CLI_SLOT_BLACKBOX, 0},
    {'b', "button", Match::Word, nullptr, false, CLI_SLOT_BUTTON, 0},
    {'c', "cap", Match::Prefix, "ture", true, CLI_SLOT_CAPTURE, 0},
    {'c', "ca.", Match::Prefix, nullptr, false, CLI_SLOT_CA, 0},
    {'c', "click", Match::Word, nullptr, false, kNoSlot, kClick},
    {'c', "cfg.", Match::Prefix, nullptr, false, CLI_SLOT_CONFIG, 0},  // the settings table
    {'c', "ci", Match::Prefix, "rcuit", true, CLI_SLOT_CIRCUIT, 0},
    {'d', "digimode|di", Match::Prefix, nullptr, true, CLI_SLOT_DIGIMODE, 0},
    {'d', "dgps", Match::Prefix, nullptr, false, CLI_SLOT_DGPS, 0},
    {'e', "exec", Match::Word, nullptr, false, CLI_SLOT_EXEC, 0},
    {'e', "export", Match::Word, nullptr, true, CLI_SLOT_EXPORT, 0},
    {'e', "edit", Match::Word, nullptr, false, CLI_SLOT_EDIT, 0},
    {'f', "filter", Match::Word, nullptr, true, CLI_SLOT_FILTER, 0},
    {'f', "fft", Match::Word, nullptr, true, CLI_SLOT_FFT, 0},
    {'f', "fopen", Match::Prefix, nullptr, false, CLI_SLOT_FOPEN, 0},
    {'f', "fclose", Match::Prefix, nullptr, false, CLI_SLOT_FCLOSE, 0},
    {'f', "fr", Match::Prefix, "ead|ln", false, kNoSlot, kFreadAnyMode},
    {'f', "fw", Match::Prefix, "rite", false, CLI_SLOT_FWRITE, 0},
    {'f', "fp", Match::Prefix, "rint", false, CLI_SLOT_FPRINT, 0},
    {'f', "fmarker", Match::Word, nullptr, false, CLI_SLOT_FMARKER, 0},
    {'g', "generator|gen", Match::Word, nullptr, true, CLI_SLOT_GENERATOR, 0},
    {'p', "print", Match::Word, nullptr, false, kNoSlot, kPrint},
    {'p', "periodic", Match::Word, nullptr, true, CLI_SLOT_PERIODIC, 0},
    {'p', "plot", Match::Word, nullptr, false, CLI_SLOT_PLOT, 0},
    {'p', "ptt_port", Match::Word, nullptr, false, CLI_SLOT_PTT_PORT, 0},
    {'q', "queue_event", Match::Word, nullptr, false, kNoSlot, kQueueEvent},
    {'r', "rct", Match::Word, nullptr, false, CLI_SLOT_RCT, 0},
    {'r', "rec", Match::Word, nullptr, true, CLI_SLOT_REC, 0},
    {'r', "rdf_angle_offset", Match::Word, nullptr, false, kNoSlot, kRdfAngleOffset},
    {'s', "sdr", Match::Word, nullptr, false, CLI_SLOT_SDR, 0},
    {'s', "send", Match::Word, nullptr, false, kNoSlot, kSend},
    {'s', "sound", Match::Prefix, nullptr, false, kNoSlot, kSound},
    {'s', "spa", Match::Word, nullptr, false, CLI_SLOT_SPA, 0},
    {'s', "spectrum|sp", Match::Word, nullptr, false, CLI_SLOT_SPECTRUM, 0},
    {'s', "sref", Match::Word, nullptr, false, CLI_SLOT_SREF, 0},
    {'s', "stream", Match::Word, nullptr, true, CLI_SLOT_STREAM, 0},
    {'s', "svc", Match::Word, nullptr, false, CLI_SLOT_SVC, 0},
    {'s', "system", Match::Word, nullptr, true, CLI_SLOT_SYSTEM, 0},
    {'t', "tds", Match::Word, nullptr, true, CLI_SLOT_TDS, 0},
    {'t', "trigger", Match::Word, nullptr, true, CLI_SLOT_TRIGGER, 0},
    {'t', "terminate", Match::Word, nullptr, false, kNoSlot, kTerminate},
    {'w', "water", Match::Word, nullptr, true, CLI_SLOT_WATER, 0},
    {'w', "wave", Match::Word, nullptr, true, CLI_SLOT_WAVE, 0},
    {'w', "window", Match::Word, nullptr, false, CLI_SLOT_WINDOW, 0},
    {'w', "wv", Match::Prefix, nullptr, false, CLI_SLOT_WV, 0},
};

constexpr int kMaxListText = 255;
constexpr int kReportQuoteLength = 16;
constexpr int kMaxSetTimeReports = 100;

int g_setTimeFailures = 0;

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool ErrorsAreShown()
{
    return (UConfig.Interpreter.MsgDisplay & (CFG_MSG_ERRORS | CFG_MSG_WARNINGS)) != 0;
}

// Commands that change something outside the interpreter, refused to remote callers.
bool HasSideEffect(int builtin)
{
    return builtin == kSetSystemTime || builtin == kClick || builtin == kRdfAngleOffset ||
           builtin == kSound || builtin == kTerminate;
}

// Restores the string mode of the context when it goes out of scope.
class StringModeScope {
public:
    StringModeScope(T_CLI_Context* context, int mode) : context_(context), saved_(context->iStringMode)
    {
        context->iStringMode = mode;
    }
    ~StringModeScope() { context_->iStringMode = saved_; }
    StringModeScope(const StringModeScope&) = delete;
    StringModeScope& operator=(const StringModeScope&) = delete;

private:
    T_CLI_Context* context_;
    int saved_;
};

int RunPrint(T_CLI_Context* context)
{
    char text[kMaxListText + 1];
    int length = 0;
    {
        StringModeScope mode(context, CLI_STRING_C_ESCAPES);  // C escapes in the printed strings
        CLI_SkipChar(context, '(');
        length = CLI_EvalListToText(context, text, kMaxListText);
    }
    if (length < 0) return length;
    CLI_SkipChar(context, ')');
    CLI_PrintMessage(0, 0, "%s", text);
    return 0;
}

int RunSend(T_CLI_Context* context)
{
    if (context->iCallerKind == CLI_KIND_REMOTE) {
        CLI_PrintMessage(0, 0, "Remote call to \"send\" forbidden");
        return CLI_ERR_REMOTE_DENIED;
    }
    char text[kMaxListText + 1];
    T_CLI_Value target{};
    int error = 0;
    {
        StringModeScope mode(context, CLI_STRING_QUOTE_ESCAPES);
        CLI_SkipChar(context, '(');
        error = CLI_EvalValue(context, &target);
        if (error == 0) {
            CLI_SkipComma(context);
            const int length = CLI_EvalListToText(context, text, kMaxListText);
            if (length < 0) error = length;
        }
    }
    if (error == 0) {
        CLI_SkipChar(context, ')');
        if (target.iType == CLI_TYPE_INT) {
            if (IPC_SendCommand(nullptr, target.iValue, "CLEC", text) < 0) {
                CLI_PrintMessage(0, 0, "Failed to send message to window-handle #%ld",
                                 static_cast<long>(target.iValue));
            }
        } else if (target.iType == CLI_TYPE_DOUBLE) {
            const long handle = static_cast<long>(CLI_TruncToInt64(target.dblValue));
            if (IPC_SendCommand(nullptr, handle, "CLEC", text) < 0) {
                CLI_PrintMessage(0, 0, "Failed to send message to (float) window-handle #%ld",
                                 handle);
            }
        } else if (target.iType == CLI_TYPE_STRING) {
            const char* className = target.pszString != nullptr ? target.pszString : "";
            if (IPC_SendCommand(className, -1, "CLEC", text) < 0) {
                CLI_PrintMessage(0, 0, "Failed to send message to window-class \"%s\"", className);
            }
        }
    }
    CLI_FreeValue(&target);
    return error;
}

int RunSound(T_CLI_Context* context)
{
    CLI_SkipChar(context, '(');
    double frequency = 0.0;
    int error = CLI_EvalDouble(context, &frequency);
    if (error != 0) return error;
    if (CLI_SkipComma(context)) {
        double seconds = 0.0;
        if ((error = CLI_EvalDouble(context, &seconds)) != 0) return error;
        CLI_SoundDurationMs = CLI_TruncToInt32(seconds * 1000.0);
    }
    CLI_SkipChar(context, ')');
    // There is no speaker to drive: no tone is produced and no serial line is switched; the
    // frequency is still evaluated so that a faulty expression is reported.
    return 0;
}

int RunSetSystemTime(T_CLI_Context* context)
{
    CLI_SkipChar(context, '(');
    double time = 0.0;
    const int error = CLI_EvalDouble(context, &time);
    if (error != 0) return error;
    CLI_SkipChar(context, ')');
    if (TIM_SetSystemTime(time) == 0 && g_setTimeFailures < kMaxSetTimeReports) {
        ++g_setTimeFailures;
        CLI_PrintTimedMessage(0, 0, "SetSystemTime could not set date and time !");
        CLI_PrintTimedMessage(0, 0, "Running the program 'as admin' may fix this.");
    }
    return 0;
}

int RunRdfAngleOffset(T_CLI_Context* context)
{
    if (!CLI_CheckAssignment(context)) return CLI_ERR_SYNTAX;
    int error = 0;
    const int32_t offset = CLI_EvalInt(context, &error);
    if (error == 0) ColorDFConfig.AngleOffset = offset;
    return error;
}

int RunBuiltinCommand(int builtin, uint32_t tails, T_CLI_Context* context)
{
    if (HasSideEffect(builtin) && CLI_CheckSideEffectAllowed(context) != 0) {
        return CLI_ERR_REMOTE_DENIED;
    }
    switch (builtin) {
        case kSetSystemTime: return RunSetSystemTime(context);
        case kClick: ++CLI_BeepRequests; return 0;
        case kPrint: return RunPrint(context);
        case kQueueEvent: return CLI_HandleQueueEvent(context, nullptr);
        case kRdfAngleOffset: return RunRdfAngleOffset(context);
        case kSend: return RunSend(context);
        case kSound: return RunSound(context);
        case kTerminate: MainWindowTerminateRequest = 1; return 0;
        case kFreadAnyMode:
            return CLI_CallHandler((tails & 2u) != 0 ? CLI_SLOT_FREADLN : CLI_SLOT_FREAD, context,
                                   nullptr, "fread");
        default: return CLI_ERR_COMMAND_UNKNOWN;
    }
}

// Tries the command table; *matched tells whether a keyword was found.
int RunCommandKeyword(T_CLI_Context* context, bool* matched)
{
    const char first = *context->pszCursor;
    *matched = false;
    for (const T_CLI_KeywordRule& rule : kCommands) {
        if (rule.first != first) continue;
        uint32_t tails = 0;
        if (!CLI_MatchKeywordRule(context, rule, &tails)) continue;
        *matched = true;
        if (rule.slot == kNoSlot) return RunBuiltinCommand(rule.builtin, tails, context);
        return CLI_CallHandler(rule.slot, context, nullptr, rule.words);
    }
    return 0;
}

int RunAssignment(T_CLI_Context* context)
{
    char name[CLI_MAX_VARIABLE_NAME + 1];
    CLI_ParseIdentifier(context, name, CLI_MAX_VARIABLE_NAME);
    if (!CLI_CheckAssignment(context)) return CLI_ERR_SYNTAX;
    T_CLI_Variable* v = CLI_FindOrCreateVariable(name, CLI_TYPE_DOUBLE);
    if (v == nullptr) return CLI_ERR_OUT_OF_MEMORY;
    return CLI_EvalValue(context, &v->value);
}

void ComposeReport(const T_CLI_Context* context, int error, const char* statementStart)
{
    if (CLI_ErrorText[0] != '\0') return;  // the handler wrote its own
    std::snprintf(CLI_ErrorText, sizeof CLI_ErrorText, "Error: %s  near \"%.*s\"",
                  CLI_ErrorCodeToString(context, error), kReportQuoteLength, statementStart);
}

void ShowReport(const T_CLI_Context* context)
{
    if (!ErrorsAreShown()) return;
    char place[48];
    if (context->iCondActionLine >= 0) {
        std::snprintf(place, sizeof place, "in cond action line %d", context->iCondActionLine + 1);
    } else if (context->iCmdWindowLine < 0) {
        std::snprintf(place, sizeof place, "in macro line");
    } else {
        std::snprintf(place, sizeof place, "in cmd window line %d", context->iCmdWindowLine + 1);
    }
    CLI_PrintTimedMessage(0, 0, "%s %s", CLI_ErrorText, place);
}

}  // namespace

int CLI_CheckStatementKeyword(T_CLI_Context* context)
{
    static constexpr struct {
        const char* word;
        int code;
    } kKeywords[] = {{"enb", CLI_KW_ENB},     {"event", CLI_KW_EVENT},       {"inc", CLI_KW_INC},
                     {"dec", CLI_KW_DEC},     {"REM", CLI_KW_REM},           {"__LINE__", CLI_KW_LINE},
                     {"__MODULE__", CLI_KW_MODULE}};
    const char* start = context->pszCursor;
    const char* p = start;
    while (*p == ' ' || *p == '\t') ++p;
    context->pszCursor = p;
    for (const auto& k : kKeywords) {
        if (CLI_CheckKeyword(context, k.word)) return k.code;
    }
    if (std::strncmp(p, "timer", 5) == 0 && p[5] >= '0' && p[5] <= '9') {
        context->pszCursor = p + 5;
        return CLI_KW_TIMER;
    }
    context->pszCursor = start;
    return CLI_KW_NONE;
}

int CLI_HandleStatementKeyword(int code, T_CLI_Context* context, T_CLI_Value* result)
{
    switch (code) {
        case CLI_KW_ENB: return CLI_CallHandler(CLI_SLOT_ENB, context, result, "enb");
        case CLI_KW_EVENT: return CLI_HandleEvent(context, result);
        case CLI_KW_INC: return CLI_HandleIncDec(context, 1);
        case CLI_KW_DEC: return CLI_HandleIncDec(context, -1);
        case CLI_KW_REM: return 0;
        case CLI_KW_TIMER: return CLI_HandleTimer(context, result);
        case CLI_KW_LINE:
            if (result != nullptr) {
                int32_t line = -1;
                if (context->iCondActionLine >= 0) {
                    line = context->iCondActionLine;
                } else if (context->iCmdWindowLine >= 0) {
                    line = context->iCmdWindowLine + 1;
                }
                CLI_SetInt(result, line);
            }
            return 0;
        case CLI_KW_MODULE:
            if (result != nullptr) {
                const char* module = context->iCondActionLine >= 0   ? "Conditional Actions"
                                     : context->iCmdWindowLine >= 0 ? "Command Window"
                                                                    : "unknown";
                if (CLI_SetString(result, module) == 0) return CLI_ERR_OUT_OF_MEMORY;
            }
            return 0;
        default:
            return CLI_ERR_SYNTAX;
    }
}

int CLI_HandleIncDec(T_CLI_Context* context, int step)
{
    if (!CLI_SkipChar(context, '(')) return CLI_ERR_PARENTHESIS;
    CLI_SkipSpaces(context);
    if (!IsLetter(*context->pszCursor)) return CLI_ERR_SYNTAX;
    T_CLI_Variable* v = CLI_ParseVariable(context);
    if (v == nullptr) return CLI_ERR_OUT_OF_MEMORY;
    if (!CLI_SkipChar(context, ')')) return CLI_ERR_PARENTHESIS;
    if (v->value.iType == CLI_TYPE_INT) {
        CLI_SetInt(&v->value,
                   static_cast<int32_t>(static_cast<uint32_t>(v->value.iValue) + static_cast<uint32_t>(step)));
    } else if (v->value.iType == CLI_TYPE_DOUBLE) {
        v->value.dblValue += step;
    }
    return 0;
}

int CLI_ExecuteCommand(T_CLI_Context* context)
{
    const char c = CLI_SkipSpaces(context);
    context->pszTokenStart = context->pszCursor;
    const int keyword = CLI_CheckStatementKeyword(context);
    if (keyword != CLI_KW_NONE) {
        context->iLastKeyword = keyword;
        return CLI_HandleStatementKeyword(keyword, context, nullptr);
    }
    if (IsLetter(c)) {
        bool matched = false;
        const int result = RunCommandKeyword(context, &matched);
        if (matched) return result;
        return RunAssignment(context);
    }
    return c == '\0' ? 0 : CLI_ERR_SYNTAX;
}

int CLI_ExecuteLine(T_CLI_Context* context)
{
    CLI_ErrorText[0] = '\0';
    context->iLastKeyword = CLI_KW_NONE;  // a REM of an earlier line ends nothing here
    int error = 0;
    for (;;) {
        CLI_SkipSpaces(context);
        if (*context->pszCursor == ':') ++context->pszCursor;
        CLI_SkipSpaces(context);
        const char* p = context->pszCursor;
        if (*p == ';' || (p[0] == '/' && p[1] == '/')) break;  // the rest is a comment
        const char* statementStart = p;
        error = CLI_ExecuteCommand(context);
        if (error != 0) {
            ComposeReport(context, error, statementStart);
            break;
        }
        CLI_SkipSpaces(context);
        if (context->iLastKeyword == CLI_KW_REM || *context->pszCursor != ':' ||
            context->pszCursor == statementStart) {
            break;
        }
    }
    if (error != 0) ShowReport(context);
    return error;
}
