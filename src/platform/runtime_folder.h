// The per-user folder for the program's run-time files (instance locks, local message
// sockets): $XDG_RUNTIME_DIR when it is a folder of this user, else /tmp/telvoro-<uid>,
// created with mode 0700. Only this user may enter it, which keeps other users away from the
// sockets before any peer check.
#pragma once

#include <string>

// The folder, created when needed; empty when no safe folder can be had (the /tmp folder
// belongs to someone else, is a link, or cannot be made private).
std::string PLAT_GetRuntimeFolder();

// True when the path is a real folder (not a link) owned by this user that no one else may
// enter, write or read.
bool PLAT_IsPrivateFolder(const std::string& path);
