// Opening and writing the export files.
#include "media/server/export_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Opens an export path for appending and writes a caller's buffer through the resulting handle.
// Opening reports a failure inside the returned struct, whereas writing returns false and fills an
// optional string.
std::string ReasonOf(int error)
{
    return std::strerror(error);
}

}  // namespace

T_ExportOpenResult EXPORT_OpenForAppend(const std::string& path)
{
    T_ExportOpenResult r;
    if (path.empty()) {
        r.Reason = ReasonOf(ENOENT);
        return r;
    }
    const int handle = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (handle < 0) {
        r.Reason = ReasonOf(errno);
        return r;
    }
    // The flag only served the open. Left set, a full pipe would make write fail with EAGAIN,
    // which EXPORT_WriteAll treats as an error.
    const int flags = fcntl(handle, F_GETFL);
    if (flags >= 0) fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
    struct stat st {};
    if (fstat(handle, &st) != 0) {
        r.Reason = ReasonOf(errno);
        close(handle);
        return r;
    }
    r.Handle = handle;
    r.DiskFile = S_ISREG(st.st_mode);
    r.Size = r.DiskFile ? static_cast<int64_t>(st.st_size) : 0;
    return r;
}

bool EXPORT_WriteAll(int handle, const char* text, size_t length, std::string* reason)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = write(handle, text + done, length - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 sets no errno, so EIO stands in. Bytes written before the failure
        // stay written.
        if (reason != nullptr) *reason = ReasonOf(n < 0 ? errno : EIO);
        return false;
    }
    return true;
}
