// Existence tests for files and folders and the removal of the directory part of a name, as the
// dialogs and settings pages of every subsystem use them. Names may hold Windows separators
// ('\'), which read as '/'.
#pragma once

// 0 when nothing of that name exists, 1 for a directory, 2 for a file. A name with wildcard
// characters ('*', '?', '[') counts as existing when anything matches; the first match decides.
int WIN_FileExists(const char* path);

// Like WIN_FileExists; for a missing name, 1 when the directory before its last separator
// (the name taken up to 254 characters) exists, else 0.
int WIN_CheckPathExists(const char* path);

// Removes everything up to and including the last '/' or '\' and returns 1. Returns 0 and
// changes nothing when there is no separator or the part behind it is empty or begins with a
// blank or a control character.
int WIN_StripPath(char* fileName);
