// The script command "button".
#include "script/macro_button_command.h"

#include <cmath>

#include "script/handler_registry.h"
#include "script/interpreter_context.h"
#include "script/scanner.h"

int32_t MacroButtonColorRequest[CLI_NUM_MACRO_BUTTONS] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                          -1, -1, -1, -1, -1, -1, -1, -1};
int32_t CurrentMacroButton = -1;

int CLI_HandleButton(T_CLI_Context* context, T_CLI_Value* /*result*/)
{
    int button = 0;  // 1-based; 0 = the running one
    if (CLI_SkipChar(context, '[')) {
        double index = 0.0;
        const int error = CLI_EvalDouble(context, &index);
        if (error < 0) return error;
        if (!CLI_SkipChar(context, ']')) return CLI_ERR_BRACKET;
        button = static_cast<int>(std::lround(index));
    }
    int target = -1;
    if (button == 0) {
        target = CurrentMacroButton;
    } else if (button >= 1 && button <= CLI_NUM_MACRO_BUTTONS) {
        target = button - 1;
    }
    if (target < 0 || target >= CLI_NUM_MACRO_BUTTONS) return CLI_ERR_BAD_INDEX;
    if (!CLI_SkipChar(context, '.')) return CLI_ERR_COMPONENT_MISSING;
    if (!CLI_CheckKeyword(context, "color")) return 0;
    if (!CLI_CheckAssignment(context)) return 0;
    int error = 0;
    const int32_t colour = CLI_EvalInt(context, &error);
    if (error < 0) return error;
    if (colour == CLI_INVALID_INT) return CLI_ERR_TYPE_CONFLICT;
    MacroButtonColorRequest[target] = colour;
    return 0;
}

int CLI_RegisterButtonHandler()
{
    for (int32_t& colour : MacroButtonColorRequest) colour = -1;
    CurrentMacroButton = -1;
    return CLI_RegisterHandler("button", CLI_HandleButton, CLI_HANDLER_SIDE_EFFECT_COMMAND);
}
