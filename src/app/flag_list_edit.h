// A word of bit flags edited in the check list, one line per flag, as commands of the main window
// ask for it. The window layer installs the dialog; without one (no window, tests of the
// commands) every edit is cancelled.
#pragma once

#include <cstdint>

struct T_FlagListEntry {
    int32_t Mask;
    const char* Text;
};

// Shows the list modally; true on OK with the entries' mask bits of *flags set or cleared (other
// bits kept), false when cancelled (the word unchanged).
using T_FlagListDialog = bool (*)(const char* caption, const char* label, int helpContext,
                                  const T_FlagListEntry* entries, int count, int32_t* flags);

// Null removes the dialog.
void FLAGLIST_SetDialog(T_FlagListDialog dialog);

bool FLAGLIST_EditFlags(const char* caption, const char* label, int helpContext, const T_FlagListEntry* entries,
                        int count, int32_t* flags);
