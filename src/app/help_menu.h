// The "Help" menu's topic entries and the small functions of the main unit that other parts use:
// the start folder of file dialogs, receiver input kinds and the build date.
#pragma once

#include <string>

// A help topic of the Help menu: item name, caption and help context number.
struct T_HelpTopicItem {
    const char* Name;
    const char* Caption;
    int Context;
};
extern const T_HelpTopicItem kHelpTopicItems[8];

// The address of the online help pages, used when no "html" folder is installed.
extern const char* const kOnlineHelpAddress;

// Sets up the help launcher: the "html" folder of the data-files directory, else the one beside
// the program, else the online pages; the program's context table, page 1.
void APP_InitHelp();

// Opens the help page of a context number; true when the help launcher found it.
bool APP_ShowHelpTopic(int context);

// The directory part of a file name (up to and including its last '\', '/' or ':'); when that is
// empty, the directory part of the data-files directory taken the same way.
std::string GetDirectoryOrDataDir(const std::string& fileName);
// True unless the input kind is the SDR-IQ / SDR-14 (-2) or the Perseus (-3).
bool IsNotSdrInputKind(int kind);
// "Feb 27 2023" into year, month, day; 0 when the month is not one of "Jan" .. "Dec" (any case).
int ParseBuildDate(const char* text, int* year, int* month, int* day);
