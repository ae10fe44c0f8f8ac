// The crash-safe rewrite of a whole file, its in-place fallback for folders that refuse new
// files, and the removal of temporary files that killed processes left behind.
#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace {

constexpr const char* kTemporaryMark = ".tmp";

bool WriteAllAt(int fd, std::string_view bytes, off_t offset)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done,
                                 offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, std::string* bytes)
{
    char block[65536];
    for (off_t offset = 0;;) {
        const ssize_t n = pread(fd, block, sizeof block, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        bytes->append(block, static_cast<size_t>(n));
        offset += n;
    }
}

std::string DirectoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A symbolic link stays a link: the file it points to is the one replaced.
std::string ResolveLink(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    const std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
    return real != nullptr ? std::string(real.get()) : path;
}

// Opens a new, unique temporary file next to target.
int CreateTemporaryFile(const std::string& target, unsigned mode, std::string* name)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = target + kTemporaryMark + std::to_string(getpid()) + "_" + std::to_string(counter++);
        const int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            static_cast<mode_t>(mode));
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The folder would not take a new file, or would not let one replace the old file.
bool RefusedByFolder(int error)
{
    return error == EACCES || error == EPERM;
}

bool SyncFolder(const std::string& directory)
{
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that may be written but not read cannot be opened for the sync; the file is in
    // place all the same.
    if (fd < 0) return true;
    // File systems that cannot sync folders say EINVAL; they lose nothing by it.
    const bool ok = fsync(fd) == 0 || errno == EINVAL;
    const int error = errno;
    close(fd);
    errno = error;
    return ok;
}

// Puts contents over the old contents of the open file, whose size is oldSize, in an order that
// leaves, wherever a kill stops it, a file that reads as the old or the new contents:
// - a longer file first grows by blank bytes (NULs, which readers of text take as blanks);
// - a shorter one is written padded to the old length with line ends, the blank lines every
//   reader of these files skips, and only then cut to its length.
// The contents go in with one write call, so no step boundary lies inside them.
bool WriteInPlace(int fd, std::string_view contents, off_t oldSize)
{
    const auto newSize = static_cast<off_t>(contents.size());
    if (newSize >= oldSize) return WriteAllAt(fd, contents, 0) && fsync(fd) == 0;
    std::string padded;
    padded.reserve(static_cast<size_t>(oldSize));
    padded.append(contents);
    padded.append(static_cast<size_t>(oldSize - newSize), '\n');
    // The padded file reaches the disk before its end is cut, so that a power loss that keeps
    // the shorter length keeps the new contents with it.
    return WriteAllAt(fd, padded, 0) && fsync(fd) == 0 && ftruncate(fd, newSize) == 0 && fsync(fd) == 0;
}

// Rewrites the regular file in place; see PLAT_ReplaceFile.
bool RewriteInPlace(const std::string& target, std::string_view contents, unsigned mode)
{
    bool canRestore = true;
    int fd = open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == EACCES) {
        canRestore = false;  // a file that may be written but not read
        fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) return false;
    struct stat st {};
    const bool statted = fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        // Only a regular file is rewritten in place (the caller checked; this is the same file).
        const int error = statted ? EACCES : errno;
        close(fd);
        errno = error;
        return false;
    }
    std::string old;
    if (canRestore && !ReadAll(fd, &old)) canRestore = false;
    const off_t oldSize = st.st_size;
    const auto newSize = static_cast<off_t>(contents.size());

    // Room first: a full disk fails here, before the old contents are touched. (glibc emulates
    // the reservation where the file system has none, which may grow the file; it is cut back.)
    if (newSize > oldSize) {
        const int reserved = posix_fallocate(fd, 0, newSize);
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
            (void)ftruncate(fd, oldSize);
            close(fd);
            errno = reserved;
            return false;
        }
    }
    // The bits are limited as a renamed file's would be; an owner who chose wider bits for a
    // file in a folder we may not write keeps them when we may not change them.
    const auto bits = static_cast<unsigned>(st.st_mode) & 07777;
    if ((bits & ~mode) != 0) (void)fchmod(fd, static_cast<mode_t>(bits & mode));

    if (WriteInPlace(fd, contents, oldSize)) return close(fd) == 0;
    const int error = errno;
    if (canRestore) {
        (void)WriteAllAt(fd, old, 0);
        (void)ftruncate(fd, oldSize);
        (void)fsync(fd);
    }
    close(fd);
    errno = error;
    return false;
}

// The process id in a name "<file>.tmp<pid>_<n>" of a temporary file of file, or 0 when the
// name is no such name.
pid_t TemporaryFileOwner(const std::string& name, const std::string& file)
{
    const std::string prefix = file + kTemporaryMark;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
    const std::string rest = name.substr(prefix.size());
    const size_t underscore = rest.find('_');
    if (underscore == 0 || underscore == std::string::npos || underscore + 1 == rest.size()) return 0;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (i != underscore && (rest[i] < '0' || rest[i] > '9')) return 0;
    }
    if (underscore > 9) return 0;  // more digits than any process id has
    const long pid = std::strtol(rest.substr(0, underscore).c_str(), nullptr, 10);
    return static_cast<pid_t>(pid);
}

struct FolderCloser {
    void operator()(DIR* folder) const { closedir(folder); }
};

bool ProcessRuns(pid_t pid)
{
    // EPERM: it runs, under another user.
    return kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

bool PLAT_ReplaceFile(const std::string& path, std::string_view contents, unsigned mode)
{
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    const std::string target = ResolveLink(path);
    mode &= 07777;
    struct stat existing {};
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists) {
        // Writing in place would fail on a file the user made read-only; so does this.
        if (access(target.c_str(), W_OK) != 0) return false;
        // The new file never grants more than the old one did.
        mode &= static_cast<unsigned>(existing.st_mode) & 07777;
    }
    const bool mayRewriteInPlace = exists && S_ISREG(existing.st_mode);

    std::string temporary;
    const int fd = CreateTemporaryFile(target, mode, &temporary);
    if (fd < 0) {
        if (mayRewriteInPlace && RefusedByFolder(errno)) return RewriteInPlace(target, contents, mode);
        return false;
    }
    bool ok = (!exists || fchmod(fd, static_cast<mode_t>(mode)) == 0) && WriteAllAt(fd, contents, 0) &&
              fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    bool renameRefused = false;
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
        renameRefused = RefusedByFolder(error);
    }
    if (!ok) {
        unlink(temporary.c_str());
        // A sticky folder lets us create files but not replace one we do not own.
        if (renameRefused && mayRewriteInPlace) return RewriteInPlace(target, contents, mode);
        errno = error;
        return false;
    }
    return SyncFolder(DirectoryOf(target));
}

int PLAT_RemoveStaleTemporaryFiles(const std::string& path)
{
    const std::string target = ResolveLink(path);
    const std::string directory = DirectoryOf(target);
    const std::string file = NameOf(target);
    const std::unique_ptr<DIR, FolderCloser> folder(opendir(directory.c_str()));
    if (folder == nullptr || file.empty()) return 0;
    int removed = 0;
    while (const dirent* entry = readdir(folder.get())) {
        const std::string name = entry->d_name;
        const pid_t owner = TemporaryFileOwner(name, file);
        if (owner <= 0 || owner == getpid() || ProcessRuns(owner)) continue;
        if (unlinkat(dirfd(folder.get()), name.c_str(), 0) == 0) ++removed;
    }
    return removed;
}
