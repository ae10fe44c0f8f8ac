// The macro buttons' captions, colours, clicks and editor fields.
#include "app/macro_buttons.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "app/main_graph.h"
#include "script/interpreter.h"
#include "script/macro_button_command.h"
#include "util/str_lib.h"

int32_t MacroButtonColorShown[CFG_NUM_MACRO_BUTTONS] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                        -1, -1, -1, -1, -1, -1, -1, -1};

namespace {

T_MacroButtonView g_view;

constexpr int kCaptionLength = 80;

std::string EvaluateCaption(int index, const char* expression)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_DISPLAY, expression);
    if (context == nullptr || static_cast<unsigned char>(expression[0]) == 0) {
        if (context != nullptr) CLI_ReleaseContext(context);
        char text[24];
        std::snprintf(text, sizeof text, "<macro%d>", index);
        return text;
    }
    CLI_SetSpectrumRefs(&CurrentSpectra[0], &CurrentSpectra[1]);
    T_CLI_Value value{};
    const int result = EXPR_CompileAndEvaluate(context, &value);
    char text[kCaptionLength + 1] = "";
    if (result >= 0) {
        CLI_ValueToText(&value, text, kCaptionLength);
    } else {
        STR_SafeStrncpy(text, CLI_ErrorCodeToString(context, result), sizeof text);
    }
    CLI_FreeValue(&value);
    CLI_SetSpectrumRefs(nullptr, nullptr);
    CLI_ReleaseContext(context);
    return text;
}

// Commands that begin with the statement REM are a note, not a macro.
bool BeginsWithRem(const char* commands)
{
    T_CLI_Context* context = CLI_GetContext(CLI_KIND_MACRO, commands);
    const bool rem = CLI_CheckStatementKeyword(context) == CLI_KW_REM;
    CLI_ReleaseContext(context);
    return rem;
}

}  // namespace

void APP_SetMacroButtonView(T_MacroButtonView view)
{
    g_view = std::move(view);
}

void UpdateMacroButtons(T_MainWindow& /*form*/)
{
    for (int i = 0; i < CFG_NUM_MACRO_BUTTONS; ++i) {
        T_MacroDef& button = MacroButtonTable[i];
        if ((button.Options & (CFG_MACRO_CAPTION_DUE | CFG_MACRO_UPDATE_PERIODICALLY)) == 0) continue;
        button.Options &= ~CFG_MACRO_CAPTION_DUE;
        const std::string caption = EvaluateCaption(i, button.Caption);
        if (g_view.SetCaption) g_view.SetCaption(i, caption);
    }
    for (int i = 0; i < CFG_NUM_MACRO_BUTTONS; ++i) {
        const int32_t wanted = MacroButtonColorRequest[i];
        if (wanted == MacroButtonColorShown[i]) continue;
        MacroButtonColorShown[i] = wanted;
        // The script names colours 0xRRGGBB; the window takes the system's 0x00BBGGRR.
        const int32_t colour = wanted < 0 ? -1
                                          : ((wanted & 0xFF) << 16) | (wanted & 0xFF00) | ((wanted >> 16) & 0xFF);
        if (g_view.SetColour) g_view.SetColour(i, colour);
    }
}

void RunOrEditMacroButton(T_MainWindow& /*form*/, int mouseButton, int index)
{
    if (index < 0 || index >= CFG_NUM_MACRO_BUTTONS) return;
    T_MacroDef& button = MacroButtonTable[index];
    if (CLI_GetContext(CLI_KIND_MACRO, button.Commands) == nullptr) return;
    CurrentMacroButton = index;
    if (mouseButton != APP_MOUSE_RIGHT && button.Commands[0] != '\0' && !BeginsWithRem(button.Commands)) {
        // Asking for the keyword moved the cursor: the commands run from their start.
        T_CLI_Context* context = CLI_GetContext(CLI_KIND_MACRO, button.Commands);
        CLI_ExecuteLine(context);
        CLI_ReleaseContext(context);
    } else if (g_view.EditMacro) {
        char caption[48];
        std::snprintf(caption, sizeof caption, "Macro Button Editor - button[%d]", index + 1);
        g_view.EditMacro(caption, 0, &button);
    }
    CurrentMacroButton = -1;
}

int MacroButtonIndexFromName(const char* name)
{
    const char* p = name;
    while (*p != '\0' && *p > '9') ++p;  // letters and '_'
    if (!std::isdigit(static_cast<unsigned char>(*p))) return -1;
    return std::atoi(p) - 1;
}

const T_PopupUserItemEditor kPopupUserItemEditors[CFG_NUM_USER_MENU_ITEMS] = {
    {"MI_EditSpectrumPopupMenu1", "Spectrum graph popup, entry #1 ...",
     "User defined entry #1 in the SPECTRUM GRAPH popup menu", 0},
    {"MI_EditSpectrumPopupMenu2", "Spectrum graph popup, entry #2 ...",
     "User defined entry #2 in the SPECTRUM GRAPH popup menu", 1},
    {"MI_EditFScalePopup1", "Frequency scale popup, entry #1 ...",
     "User defined entry #1 in the FREQUENCY SCALE popup menu", 2},
    {"MI_EditFScalePopup2", "Frequency scale popup, entry #2 ...",
     "User defined entry #2 in the FREQUENCY SCALE popup menu", 3},
    {"MI_EditWaterfallPopup1", "Waterfall popup, entry #1 ...", "User defined entry #1 in the WATERFALL popup menu", 4},
    {"MI_EditWaterfallPopup2", "Waterfall popup, entry #2 ...", "User defined entry #2 in the WATERFALL popup menu", 5},
};

void EditPopupUserItem(T_MainWindow& /*form*/, const char* caption, int index)
{
    if (index < 0 || index >= CFG_NUM_USER_MENU_ITEMS || !g_view.EditMacro) return;
    g_view.EditMacro(caption, 1, &UserMenuItemTable[index]);
}

T_MacroEditFields MACRO_EditFields(const T_MacroDef& definition)
{
    T_MacroEditFields f;
    f.Caption = std::string(definition.Caption).substr(0, 255);
    f.Commands = std::string(definition.Commands).substr(0, 255);
    f.Hotkey = definition.Hotkey > 0 ? std::to_string(definition.Hotkey) : "";
    f.UpdatePeriodically = (definition.Options & CFG_MACRO_UPDATE_PERIODICALLY) != 0;
    f.HotkeyAlwaysActive = (definition.Options & CFG_MACRO_HOTKEY_ALWAYS) != 0;
    return f;
}

void MACRO_TakeEditFields(const T_MacroEditFields& fields, T_MacroDef* definition)
{
    STR_SafeStrncpy(definition->Caption, fields.Caption.c_str(), sizeof definition->Caption);
    STR_SafeStrncpy(definition->Commands, fields.Commands.c_str(), sizeof definition->Commands);
    int32_t options = definition->Options & ~(CFG_MACRO_UPDATE_PERIODICALLY | CFG_MACRO_HOTKEY_ALWAYS);
    if (fields.UpdatePeriodically) options |= CFG_MACRO_UPDATE_PERIODICALLY;
    if (fields.HotkeyAlwaysActive) options |= CFG_MACRO_HOTKEY_ALWAYS;
    definition->Options = options | CFG_MACRO_CAPTION_DUE;
    // Text that is not a number is no hot key.
    char* end = nullptr;
    const long code = std::strtol(fields.Hotkey.c_str(), &end, 10);
    definition->Hotkey = end != fields.Hotkey.c_str() && *end == '\0' && code > 0 && code < 0x10000
                             ? static_cast<int32_t>(code)
                             : 0;
}
