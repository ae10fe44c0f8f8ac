// Where this user's running instances meet: the folder that holds their lock files and their
// message sockets, and the folders of the program and of the user's settings and data.
#pragma once

#include <string>

// $XDG_RUNTIME_DIR when it is set and names a folder; else /tmp/telvoro-<uid>, created with
// mode 0700. A /tmp folder that belongs to another user, or that others may enter, is refused:
// the result is then empty, and nothing can be locked or received there.
std::string PLAT_GetRuntimeFolder();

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
