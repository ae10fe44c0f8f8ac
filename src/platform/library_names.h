// The file names to try for a plug-in library named in a settings file written for Windows.
#pragma once

#include <string>
#include <vector>

// As written (backslashes read as slashes, a relative name taken from the folder), then a
// ".dll" name as ".so", then that with a "lib" prefix.
std::vector<std::string> PLAT_LibraryCandidatePaths(const char* configured, const std::string& folder);
