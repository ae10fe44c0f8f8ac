// The small modal dialogs that components below the windows ask with: the one-line input box,
// the colour chooser and the folder browser. The window layer installs them in WIN_DialogHooks;
// without them every question is cancelled.
#pragma once

#include <cstdint>

// Flag of WIN_RunInputDialog: the edit field accepts digits only.
constexpr int WIN_INPUT_DIGITS_ONLY = 0x10;
// The most characters the input box hands back.
constexpr int WIN_INPUT_TEXT_MAX = 80;

struct T_WinDialogHooks {
    int (*RunInputDialog)(void* owner, const char* caption, const char* label1, const char* label2,
                          const char* initialText, int flags, char* destination, int size,
                          int helpContext);
    int (*ChooseColor)(void* owner, const char* caption, uint32_t* colour);
    int (*BrowseForFolder)(void* owner, const char* title, char* folder, int size);
};

extern T_WinDialogHooks WIN_DialogHooks;

// Modal text input with a caption, two labels (null = empty) and the initial text (cut to 80
// characters). 1 on OK: at most 80 characters of the entry in the destination, never more than
// size - 1 and terminated. 2 on Cancel, when an input box is open already, when size is below 1
// (nothing copied) or when no dialog is installed; 0 when it was closed otherwise. A non-zero
// help context adds a Help button.
int WIN_RunInputDialog(void* owner, const char* caption, const char* label1, const char* label2,
                       const char* initialText, int flags, char* destination, int size,
                       int helpContext);

// The colour dialog with a caption, the given colour (0x00BBGGRR) preselected and as the first
// custom colour. 1 and the chosen colour on OK, else 0 and the colour unchanged.
int WIN_ChooseColor(void* owner, const char* caption, uint32_t* colour);

// The folder browser with the given folder preselected. 1 and the chosen folder (at most
// size - 1 characters, terminated) when one was chosen, else 0 and the folder unchanged.
int WIN_BrowseForFolder(void* owner, const char* title, char* folder, int size);
