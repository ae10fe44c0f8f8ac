// The windows behind WIN_DialogHooks: the input box (400 x 200, two labels on a light blue-grey
// background, the edit field, "Ok", "Cancel" and "Help"), the colour chooser and the folder
// browser. The main window installs them at start and removes them when it goes.
#pragma once

#include <cstdint>

// Installs (true) or removes (false) the three dialogs in WIN_DialogHooks.
void WIN_InstallDialogs(bool install);

// The dialogs themselves, as installed.
int WIN_ShowInputDialog(void* owner, const char* caption, const char* label1, const char* label2,
                        const char* initialText, int flags, char* destination, int size,
                        int helpContext);
int WIN_ShowColorDialog(void* owner, const char* caption, uint32_t* colour);
int WIN_ShowFolderBrowser(void* owner, const char* title, char* folder, int size);
