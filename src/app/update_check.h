// The Help menu's update check: the maker's page is opened in the user's browser, with the
// program's build date as a query, only when the user clicks the item. The program itself sends,
// downloads and runs nothing. The page's address is a build setting (https); a build without one
// keeps the item disabled.
#pragma once

#include <string>

#include "app/main_window.h"

// The address this build was given (empty when none).
const char* APP_UpdatePageAddress();
// The build date as the compiler wrote it ("Mmm dd yyyy").
const char* APP_BuildDate();
// The page address with "?CompDate=yyyy-mm-dd" appended when the build date can be read.
std::string UpdateCheckAddress(const std::string& page, const char* buildDate);
// Opens the address through the desktop's handler; 0 or the system's error number (ENOENT
// for an empty page address). ShellExecuteBusy is set while the call runs.
int MI_CheckforUpdateClick(T_MainWindow& form, const std::string& page, const char* buildDate);
