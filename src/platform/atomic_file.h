// Replacing the whole contents of a file that the program rewrites (settings, side files) so
// that a crash, a full disk or a refused write never leaves it empty or cut short: the new
// contents go into a temporary file in the same folder, named "<name>.tmp<pid>_<n>", which is
// synced and renamed over the old file; then the folder is synced. Temporary files that a
// killed process left behind are recognised by that name and removed at the next start.
#pragma once

#include <string>
#include <string_view>

// The bits of a new file that holds nothing private: what the umask allows, as for the files
// the user makes.
constexpr unsigned PLAT_USER_FILE_MODE = 0666;

// Stores contents as the file at path. mode: the permission bits of a new file (less the
// umask); an existing file keeps its bits, limited to mode (never widened). A file the caller
// may not write is not replaced; a symbolic link stays and its target is replaced.
// A folder that refuses new files may still hold a regular file the caller may write (a
// read-only folder with a writable settings file): that file is then rewritten in place. Room
// for the new contents is reserved first, so a full disk fails before a byte changes, and a
// write that fails puts the old contents back. A process killed between the steps of such a
// rewrite leaves a file that reads as the old or the new text (blank lines or NULs may follow
// it); only a kill inside the one write call itself, which the kernel may end between pages,
// or a power loss during it can leave a mixed file, which no other way of saving into that
// folder could avoid.
// Returns false and sets errno when the contents could not be stored; the old file is then as
// it was and no temporary file is left. (A folder that cannot be synced after the rename is
// reported the same way; the new file is then in place, but may not survive a power loss.)
bool PLAT_ReplaceFile(const std::string& path, std::string_view contents, unsigned mode = 0644);

// Removes the temporary files that saves of path left behind in processes that no longer run;
// those of a running process (another instance saving the same file) stay. Returns how many
// were removed.
int PLAT_RemoveStaleTemporaryFiles(const std::string& path);
