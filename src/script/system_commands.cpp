// The script's system objects. Programs are started from an argument vector by posix_spawn,
// never through a shell, so nothing in a script's text is taken as shell syntax; URLs and
// files go to the desktop's handler as one argument.
#include "script/system_commands.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "config/input_devices.h"
#include "config/user_config.h"
#include "platform/process_spawn.h"
#include "platform/program_folders.h"
#include "script/handler_support.h"
#include "script/interpreter.h"
#include "util/input_dialog.h"

using namespace cli_handler;

int32_t CLI_EditDialogOpen = 0;

namespace {

constexpr int kTextSize = 256;    // 255 characters and the terminator
constexpr int kAnchorSize = 80;   // 79 characters
constexpr int kNameSize = 33;     // a variable name of 32 characters

constexpr const char* kNodeNames[] = {"-",  "L1", "R1", "L5", "R5", "L2", "R2", "L3", "R3",
                                      "L4", "R4", "L0", "R0", "L6", "R6", "FFT-in", "X0",
                                      "Y0", "Z0", "X1", "Y1", "Z1", "X6", "Y6", "Z6"};
constexpr int kNumNodeNames = sizeof kNodeNames / sizeof kNodeNames[0];

bool IsLower(char c)
{
    return c >= 'a' && c <= 'z';
}

// A string expression in the string mode.
int EvalText(T_CLI_Context* context, int mode, char* buffer, int size)
{
    FieldScope scope(&context->iStringMode, mode);
    const int length = CLI_EvalString(context, buffer, size);
    return length < 0 ? length : 0;
}

}  // namespace

const char* CLI_GetNodeShortName(int id)
{
    if (id >= 0 && id < kNumNodeNames) return kNodeNames[id];
    switch (id) {
        case 0x101: return "L1R1";
        case 0x103: return "L5R5";
        case 0x105: return "L2R2";
        case 0x107: return "L3R3";
        case 0x109: return "L4R4";
        case 0x10B: return "L0R0";
        case 0x10D: return "L6R6";
        default: return "??";
    }
}

int CLI_ParseNodeName(const char* text)
{
    if (text == nullptr) return -1;
    for (int id = 0; id < kNumNodeNames; ++id) {
        if (std::strncmp(text, kNodeNames[id], 2) != 0) continue;
        if (text[0] != '\0' && text[1] != '\0' && (text[2] == 'R' || text[2] == 'Y') &&
            text[3] == text[1]) {
            return id + 0x100;
        }
        return id;
    }
    return -1;
}

// --- exec ---

int CLI_HandleExec(T_CLI_Context* context, T_CLI_Value* /*result*/)
{
    if (!CLI_SkipChar(context, '(')) return CLI_ERR_ARGUMENT_MISSING;
    char commandLine[kTextSize];
    const int error = EvalText(context, CLI_STRING_QUOTE_ESCAPES, commandLine, kTextSize);
    if (error != 0) return error;
    if (!CLI_SkipChar(context, ')')) return CLI_ERR_PARENTHESIS;
    if (CLI_CheckSideEffectAllowed(context) != 0) return 0;  // remote callers start nothing
    const int failure = PLAT_StartDetachedProgram(commandLine, nullptr);
    if (failure == 0) return 0;
    char text[kTextSize];
    const char* reason = strerror_r(failure, text, sizeof text);
    std::snprintf(CLI_ErrorText, sizeof CLI_ErrorText, "%.254s", reason);
    return CLI_ERR_EXEC_FAILED;
}

// --- edit ---

namespace {

int RunEdit(T_CLI_Context* context)
{
    CLI_SkipChar(context, '(');
    CLI_SkipSpaces(context);
    char name[kNameSize];
    if (CLI_ParseIdentifier(context, name, kNameSize - 1) <= 0) return CLI_ERR_ARGUMENT_MISSING;
    const uint32_t type = CLI_ParseTypeSuffix(context, CLI_TYPE_DOUBLE);
    T_CLI_Variable* variable = CLI_FindOrCreateVariable(name, type);
    if (variable == nullptr) return CLI_ERR_ARGUMENT_MISSING;

    char text[kTextSize] = "";
    const T_CLI_Value& v = variable->value;
    if (v.iType == CLI_TYPE_INT) {
        std::snprintf(text, sizeof text, "%d", v.iValue);
    } else if (v.iType == CLI_TYPE_DOUBLE) {
        CLI_FormatNumber("#0.##", v.dblValue, text, kTextSize - 1);
    } else if (v.iType == CLI_TYPE_STRING && v.pszString != nullptr) {
        std::snprintf(text, sizeof text, "%s", v.pszString);
    }

    char caption[kTextSize];
    std::snprintf(caption, sizeof caption, "Telvoro-script: Edit %s", name);
    char label1[kTextSize] = "";
    char label2[kTextSize] = "";
    {
        FieldScope mode(&context->iStringMode, CLI_STRING_C_ESCAPES);
        if (CLI_SkipComma(context)) {
            int error = EvalText(context, CLI_STRING_C_ESCAPES, caption, kTextSize);
            if (error == 0 && CLI_SkipComma(context)) {
                error = EvalText(context, CLI_STRING_C_ESCAPES, label1, kTextSize);
            }
            if (error == 0 && CLI_SkipComma(context)) {
                error = EvalText(context, CLI_STRING_C_ESCAPES, label2, kTextSize);
            }
            if (error != 0) return error;
        }
    }
    if (CLI_SkipComma(context)) {
        double flags = 0.0;  // read, without effect
        const int error = CLI_EvalDouble(context, &flags);
        if (error != 0) return error;
    }
    CLI_SkipChar(context, ')');

    context->iWaitingInDialog = 1;
    const int answer = WIN_RunInputDialog(nullptr, caption, label1, label2, text, 0, text, kTextSize, 0);
    context->iWaitingInDialog = 0;
    if (answer != 1) return 0;
    if (variable->value.iType == CLI_TYPE_STRING) {
        return CLI_SetString(&variable->value, text) != 0 ? 0 : CLI_ERR_OUT_OF_MEMORY;
    }
    T_CLI_Context reader = *context;  // reads the typed number without moving the script's cursor
    reader.pszCursor = text;
    CLI_SkipSpaces(&reader);
    const double x = CLI_ParseDouble(&reader);
    if (variable->value.iType == CLI_TYPE_INT) {
        CLI_SetInt(&variable->value, CLI_TruncToInt32(x));
    } else {
        CLI_SetDouble(&variable->value, x);
    }
    return 0;
}

}  // namespace

int CLI_HandleEdit(T_CLI_Context* context, T_CLI_Value* result)
{
    if (result != nullptr) CLI_SetDouble(result, 0.0);
    if (CLI_EditDialogOpen != 0) return CLI_ERR_RECURSIVE_CALL;
    CLI_EditDialogOpen = 1;
    const int error = RunEdit(context);
    CLI_EditDialogOpen = 0;
    return error;
}

// --- system ---

namespace {

int Browse(T_CLI_Context* context)
{
    if (!CLI_SkipChar(context, '(')) return 0;
    char target[kTextSize];
    char anchor[kAnchorSize] = "";
    int error = EvalText(context, CLI_STRING_QUOTE_ESCAPES, target, kTextSize);
    if (error == 0 && CLI_SkipComma(context)) {
        error = EvalText(context, CLI_STRING_QUOTE_ESCAPES, anchor, kAnchorSize);
    }
    if (error != 0) return error;
    if (!CLI_SkipChar(context, ')')) return CLI_ERR_SYNTAX;
    if (CLI_CheckSideEffectAllowed(context) != 0) return CLI_ERR_REMOTE_DENIED;
    std::string page = target;
    if (anchor[0] != '\0') page += std::string("#") + anchor;
    if (!page.empty()) PLAT_OpenWithDesktop(page);  // the result is 0 whatever happens
    return 0;
}

}  // namespace

int CLI_HandleSystem(T_CLI_Context* context, T_CLI_Value* result)
{
    CLI_SkipChar(context, '.');
    CLI_SkipSpaces(context);
    const char c = *context->pszCursor;
    if (!IsLower(c)) return CLI_ERR_SYNTAX;
    if (Word(context, "browse")) return result == nullptr ? Browse(context) : 0;
    if (Word(context, "exe_dir")) {
        char text[kTextSize];
        std::snprintf(text, sizeof text, "%s", PLAT_GetProgramDirectory().c_str());
        return SetText(result, text);
    }
    if (Word(context, "info")) {
        char text[80];
        std::snprintf(text, sizeof text, "%d free vars, %d free strings", CLI_CountFreeVariables(),
                      CLI_CountFreeStrings());
        return SetText(result, text);
    }
    if (c == 'b' || c == 'e' || c == 'i') return CLI_ERR_SYNTAX;
    return CLI_ERR_COMMAND_UNKNOWN;
}

void CLI_RegisterSystemHandlers()
{
    CLI_RegisterHandler("exec", CLI_HandleExec, CLI_HANDLER_SIDE_EFFECT);
    CLI_RegisterHandler("edit", CLI_HandleEdit, CLI_HANDLER_SIDE_EFFECT);
    CLI_RegisterHandler("system", CLI_HandleSystem, CLI_HANDLER_SIDE_EFFECT_COMMAND);
}
