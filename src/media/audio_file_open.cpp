// Opening audio files for reading, regular files only, with the reason of a refusal.
#include "media/audio_file_open.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

// What the name is, for the error text of a refused open. Only stat: nothing is opened.
const char* NonRegularFileText(const char* fileName) {
    struct stat info {};
    if (stat(fileName, &info) != 0) return "is not a regular file";
    if (S_ISDIR(info.st_mode)) return "is a directory";
    if (S_ISFIFO(info.st_mode)) return "is a FIFO (named pipe)";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "is a device";
    if (S_ISSOCK(info.st_mode)) return "is a socket";
    return "is not a regular file";
}

}  // namespace

bool AUDIO_OpenRegularFile(T_QFile* file, const char* fileName, int32_t mode,
                           std::string* errorText) {
    if (fileName != nullptr && QFILE_Open(file, fileName, mode | QFILE_O_REGULAR_ONLY) != 0) {
        return true;
    }
    const bool refused =
        fileName != nullptr && (file->dwLastError == EISDIR || file->dwLastError == ENOTSUP);
    if (refused) {
        *errorText = NonRegularFileText(fileName);
    } else if (fileName != nullptr && file->dwLastError != 0) {
        *errorText = std::string("_open failed: ") + std::strerror(static_cast<int>(file->dwLastError));
    } else {
        *errorText = "_open failed";
    }
    return false;
}
