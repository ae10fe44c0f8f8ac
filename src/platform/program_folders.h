// The folders of the program and of the user's settings and data: where the running program
// file lies, whether a folder may be written, and the XDG configuration and data homes.
#pragma once

#include <string>

// The folder of the running program file (/proc/self/exe), without a trailing '/'.
std::string PLAT_GetProgramDirectory();

// True when the process may create files in the folder.
bool PLAT_IsDirectoryWritable(const std::string& folder);

// $XDG_CONFIG_HOME, else $HOME/.config; $XDG_DATA_HOME, else $HOME/.local/share. Empty when
// neither the variable nor HOME is set.
std::string PLAT_GetConfigHome();
std::string PLAT_GetDataHome();

// Creates the folder and its missing parents (mode 0700 for new ones); true when it exists
// afterwards.
bool PLAT_CreateFolders(const std::string& folder);
