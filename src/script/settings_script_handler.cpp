// The script's settings object "cfg.": lookup in the settings table, reads, assignments and
// the loading of settings files. It uses only the interpreter's public handler interface.
#include "script/settings_script_handler.h"

#include <cstdint>
#include <cstring>

#include "config/config_store.h"
#include "config/settings_table.h"
#include "config/user_config.h"
#include "script/interpreter.h"
#include "script/script_hooks.h"

namespace {

constexpr int kMaxIndex = 100;
constexpr int kMaxFileNameLength = 255;
// The user sections; bit value 4 is passed as by every load of a settings file.
constexpr uint8_t kScriptLoadFlags = CFG_USER_SECTIONS | 4;

// Gives the context another caller kind while it is in scope.
class CallerKindScope {
public:
    CallerKindScope(T_CLI_Context* context, int kind)
        : context_(context), saved_(context->iCallerKind)
    {
        context_->iCallerKind = kind;
    }
    ~CallerKindScope() { context_->iCallerKind = saved_; }
    CallerKindScope(const CallerKindScope&) = delete;
    CallerKindScope& operator=(const CallerKindScope&) = delete;

private:
    T_CLI_Context* context_;
    int32_t saved_;
};

// An optional "[index]" behind the name; *index is 0 without one.
int ParseIndex(T_CLI_Context* context, int* index)
{
    *index = 0;
    if (!CLI_SkipChar(context, '[')) return 0;
    double x = 0.0;
    const int error = CLI_EvalDouble(context, &x);
    if (error != 0) return error;
    if (!(x >= 0.0 && x <= kMaxIndex)) return CLI_ERR_BAD_INDEX;  // a NaN fails here too
    *index = static_cast<int>(x);
    return CLI_SkipChar(context, ']') ? 0 : CLI_ERR_BRACKET;
}

int ReadSetting(T_CLI_Context* context, const T_CFG_SettingsTableRow& row, int index,
                T_CLI_Value* result)
{
    if (result == nullptr || row.Target == nullptr) return CLI_ERR_SYNTAX;
    switch (row.Type) {
        case CFG_SETTING_INT32:
        case CFG_SETTING_DOUBLE:
        case CFG_SETTING_TEXT:
            return CLI_ReadTypedElement(context, row.Target, row.Type, index, result);
        default:
            return CLI_ERR_TYPE_CONFLICT;
    }
}

// The numeric expression behind the assignment operator into the element.
int AssignSetting(T_CLI_Context* context, const T_CFG_SettingsTableRow& row, int index)
{
    double x = 0.0;
    const int error = CLI_EvalDouble(context, &x);
    if (error != 0) return error;
    if ((row.Type != CFG_SETTING_INT32 && row.Type != CFG_SETTING_DOUBLE) ||
        row.Target == nullptr) {
        return CLI_ERR_TYPE_CONFLICT;
    }
    return CLI_WriteTypedElement(context, x, row.Target, row.Type, index);
}

// "(" file name ")" behind "load": loads the user sections of that file.
int LoadSettingsFile(T_CLI_Context* context)
{
    if (!CLI_SkipChar(context, '(')) return CLI_ERR_SYNTAX;
    char fileName[kMaxFileNameLength + 2];  // one more, so that a longer name is an error
    int length = 0;
    {
        CallerKindScope kind(context, CLI_KIND_DISPLAY);
        length = CLI_EvalString(context, fileName, sizeof fileName);
    }
    if (length < 0) return length;
    if (!CLI_SkipChar(context, ')')) return CLI_ERR_PARENTHESIS;
    CFG_LoadConfig(fileName, kScriptLoadFlags);
    // What the main window takes over from the loaded settings (VFO frequency, caption).
    if (CLI_Hooks.SettingsLoaded != nullptr) CLI_Hooks.SettingsLoaded();
    return 0;
}

}  // namespace

int CLI_Config(T_CLI_Context* context, T_CLI_Value* result)
{
    char name[CFG_SETTING_NAME_SIZE];
    if (CLI_ParseIdentifier(context, name, CFG_SETTING_NAME_SIZE - 1) == 0) {
        return CLI_ERR_COMPONENT_MISSING;
    }
    // A longer word is no name of the table; its first 15 characters must not pass for one.
    bool tooLong = false;
    while (!CLI_IsNotIdentChar(*context->pszCursor)) {
        tooLong = true;
        ++context->pszCursor;
    }

    int index = 0;
    const int indexError = ParseIndex(context, &index);
    if (indexError != 0) return indexError;

    const T_CFG_SettingsTableRow* row = tooLong ? nullptr : CFG_FindSetting(CFG_SettingsTable, name);
    if (row == nullptr) {
        if (tooLong || std::strcmp(name, "load") != 0) return CLI_ERR_COMMAND_UNKNOWN;
        if (CLI_CheckSideEffectAllowed(context) != 0) return CLI_ERR_REMOTE_DENIED;
        return LoadSettingsFile(context);
    }

    if (index >= row->Count) {
        if (row->Count > 0) return CLI_ERR_BAD_INDEX;
        index = 0;  // a single value ignores the index
    }
    if (!CLI_CheckAssignment(context)) return ReadSetting(context, *row, index, result);
    if (CLI_CheckSideEffectAllowed(context) != 0) return CLI_ERR_REMOTE_DENIED;
    return AssignSetting(context, *row, index);
}

int CFG_RegisterScriptHandler()
{
    // Reading settings stays open to every caller; CLI_Config refuses assignments and loads
    // in function use itself.
    return CLI_RegisterHandler("cfg.", CLI_Config, CLI_HANDLER_SIDE_EFFECT_COMMAND);
}
