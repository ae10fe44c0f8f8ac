// The one-line text editor that commands ask a text with: caption, label, the text to edit and
// its maximum length, and a help context for the dialog's Help button. The window layer
// installs the dialog; without one (no window, tests of the commands) every edit is cancelled.
#pragma once

// Shows the dialog modally; 1 on OK with the edited text in `text` (at most maxLength - 1
// characters and a terminator), 0 when it was cancelled or closed (the text unchanged). A null
// text starts the edit empty and discards the result.
using T_StringEditDialog = int (*)(const char* caption, const char* label, char* text, int maxLength,
                                   int helpContext);

// Null removes the dialog.
void STREDIT_SetDialog(T_StringEditDialog dialog);

int STREDIT_EditString(const char* caption, const char* label, char* text, int maxLength, int helpContext);

// The same with a check box under the edit (its caption, checked from *option; on OK *option
// becomes 1 or 0). Without a dialog every edit is cancelled.
using T_StringEditWithOptionDialog = int (*)(const char* caption, const char* label, const char* checkCaption,
                                             int* option, char* text, int maxLength, int helpContext);
void STREDIT_SetOptionDialog(T_StringEditWithOptionDialog dialog);
int APP_EditStringWithOption(const char* caption, const char* label, const char* checkCaption, int* option,
                             char* text, int maxLength, int helpContext);
