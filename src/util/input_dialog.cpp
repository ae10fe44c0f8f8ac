// The small dialogs' entries: the checks that do not need a window.
#include "util/input_dialog.h"

T_WinDialogHooks WIN_DialogHooks{};

int WIN_RunInputDialog(void* owner, const char* caption, const char* label1, const char* label2,
                       const char* initialText, int flags, char* destination, int size,
                       int helpContext)
{
    // A destination without room for the terminator gets nothing: as a Cancel.
    if (WIN_DialogHooks.RunInputDialog == nullptr || destination == nullptr || size < 1) return 2;
    return WIN_DialogHooks.RunInputDialog(owner, caption, label1, label2, initialText, flags,
                                          destination, size, helpContext);
}

int WIN_ChooseColor(void* owner, const char* caption, uint32_t* colour)
{
    if (WIN_DialogHooks.ChooseColor == nullptr || colour == nullptr) return 0;
    return WIN_DialogHooks.ChooseColor(owner, caption, colour);
}

int WIN_BrowseForFolder(void* owner, const char* title, char* folder, int size)
{
    if (WIN_DialogHooks.BrowseForFolder == nullptr || folder == nullptr || size < 1) return 0;
    return WIN_DialogHooks.BrowseForFolder(owner, title, folder, size);
}
