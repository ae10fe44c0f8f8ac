// The flag list's entry point, reaching the dialog the window layer installed.
#include "app/flag_list_edit.h"

namespace {

T_FlagListDialog g_dialog = nullptr;

}  // namespace

void FLAGLIST_SetDialog(T_FlagListDialog dialog)
{
    g_dialog = dialog;
}

bool FLAGLIST_EditFlags(const char* caption, const char* label, int helpContext, const T_FlagListEntry* entries,
                        int count, int32_t* flags)
{
    if (g_dialog == nullptr || flags == nullptr) return false;
    return g_dialog(caption, label, helpContext, entries, count, flags);
}
