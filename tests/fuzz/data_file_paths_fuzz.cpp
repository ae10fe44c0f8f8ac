// Fuzz target of the reader of "data_file_paths.txt", the file that names the data-files
// folder: arbitrary bytes as the file, in a folder of its own. A folder is found only as a
// non-empty name without backslashes or line ends, absolute (or with a drive letter, as
// written on Windows) or else below the file's own folder; when none is found the caller's
// text stays as it was. Reading twice gives the same answer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/splash_screen.h"
#include "fuzz_support.h"

namespace {

const std::string& Folder()
{
    static const std::string folder = fuzz_support::ScratchFolder("data_paths_fuzz");
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string file = fuzz_support::ScratchFileIn(Folder(), "data_file_paths.txt");
    fuzz_support::WriteBytes(file, data, size);
    const std::string before = "unchanged";
    std::string directory = before;
    const bool found = SplashScreen_ReadDataFilePathsFile(file.c_str(), &directory);
    if (!found) {
        Check(directory == before);
    } else {
        Check(!directory.empty());
        Check(directory.find('\0') == std::string::npos);
        Check(directory.find_first_of("\\\r\n") == std::string::npos);
        const bool driveLetter = directory.size() >= 2 && directory[1] == ':';
        Check(directory[0] == '/' || driveLetter);
    }
    std::string again = before;
    Check(SplashScreen_ReadDataFilePathsFile(file.c_str(), &again) == found);
    Check(again == directory);
    return 0;
}
