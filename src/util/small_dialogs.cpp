// The small questions' entry functions, reaching the dialogs the window layer installed.
#include "util/small_dialogs.h"

// Constant-initialised, so that the installation at start can never run before it.
T_SmallDialogHooks SMALLDLG_Hooks{};

int YESNO_Ask(const char* caption, const char* question, const char* optionCaption, int32_t* optionWord, int32_t mask)
{
    if (SMALLDLG_Hooks.YesNoAsk == nullptr) return YESNO_CANCEL;
    return SMALLDLG_Hooks.YesNoAsk(caption, question, optionCaption, optionWord, mask);
}

int LISTBOX_SelectFromList(const char* caption, const char* label, int helpContext,
                           const std::vector<std::string>& lines, int preselected)
{
    if (SMALLDLG_Hooks.SelectFromList == nullptr) return -1;
    return SMALLDLG_Hooks.SelectFromList(caption, label, helpContext, lines, preselected);
}
