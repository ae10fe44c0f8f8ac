// A small tmpfs mounted on a temporary folder, for tests of a full disk. Mounting needs the
// privilege to mount (root in CI); a test skips itself when mounted() is false, naming why().
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/test_support.h"

namespace test_support {

class SmallTmpfs {
public:
    // size as the mount option takes it ("64k"); the root folder is root's, mode 0755.
    explicit SmallTmpfs(const char* size = "64k")
    {
        const std::string options = std::string("size=") + size + ",mode=0755";
        mounted_ = mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_) why_ = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
    }
    ~SmallTmpfs()
    {
        if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::string& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

    // Fills the file system to the last byte with the file "filler"; false when that failed
    // for another reason than a full disk.
    bool FillUp() const
    {
        const int fd = open(file("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const std::string block(4096, 'f');
        for (size_t size : {block.size(), size_t{1}}) {
            while (write(fd, block.data(), size) > 0) {
            }
        }
        const bool full = errno == ENOSPC;
        close(fd);
        return full;
    }

private:
    TempDir dir_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace test_support
