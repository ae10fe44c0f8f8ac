// The one-line text editor's entry point, reaching the dialog the window layer installed.
#include "app/string_edit.h"

namespace {

T_StringEditDialog g_dialog = nullptr;
T_StringEditWithOptionDialog g_optionDialog = nullptr;

}  // namespace

void STREDIT_SetDialog(T_StringEditDialog dialog)
{
    g_dialog = dialog;
}

int STREDIT_EditString(const char* caption, const char* label, char* text, int maxLength, int helpContext)
{
    if (g_dialog == nullptr) return 0;
    return g_dialog(caption, label, text, maxLength, helpContext);
}

void STREDIT_SetOptionDialog(T_StringEditWithOptionDialog dialog)
{
    g_optionDialog = dialog;
}

int APP_EditStringWithOption(const char* caption, const char* label, const char* checkCaption, int* option,
                             char* text, int maxLength, int helpContext)
{
    if (g_optionDialog == nullptr) return 0;
    return g_optionDialog(caption, label, checkCaption, option, text, maxLength, helpContext);
}
