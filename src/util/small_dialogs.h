// The small generic questions that components below the windows ask (a yes/no question, a pick
// from a list): the entry functions here reach the dialogs that the window layer installs at
// start. Until one is installed (no window, tests of the components) a question is cancelled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// YESNO_Ask's results.
constexpr int YESNO_YES = 1;
constexpr int YESNO_NO = 4;
constexpr int YESNO_CANCEL = 2;

struct T_SmallDialogHooks {
    int (*YesNoAsk)(const char* caption, const char* question, const char* optionCaption, int32_t* optionWord,
                    int32_t mask);
    // The index of the chosen line, -1 when none was chosen.
    int (*SelectFromList)(const char* caption, const char* label, int helpContext, const std::vector<std::string>& lines,
                          int preselected);
};

extern T_SmallDialogHooks SMALLDLG_Hooks;

// A yes/no/cancel question with an optional "remember this answer" box bound to the bits of
// `mask` in *optionWord (with mask 0: the word becomes 1 or 0). 1 yes, 4 no, 2 cancel or closed.
int YESNO_Ask(const char* caption, const char* question, const char* optionCaption = nullptr,
              int32_t* optionWord = nullptr, int32_t mask = 0);

// Lets the user pick one of the lines; its index, or -1.
int LISTBOX_SelectFromList(const char* caption, const char* label, int helpContext,
                           const std::vector<std::string>& lines, int preselected);
