// Instance locks as flock()s on files in the runtime folder.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/runtime_folder.h"

const char* PLAT_InstanceLockName(int n, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0) return "";
    buffer[0] = '\0';
    const std::string folder = PLAT_GetRuntimeFolder();
    if (!folder.empty()) std::snprintf(buffer, static_cast<size_t>(size), "%s/Telvoro%d.lock", folder.c_str(), n);
    return buffer;
}

int PLAT_TryLockInstance(int n)
{
    char name[4200];
    if (*PLAT_InstanceLockName(n, name, sizeof name) == '\0') return -1;
    const int fd = open(name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void PLAT_UnlockInstance(int lockHandle)
{
    if (lockHandle < 0) return;
    flock(lockHandle, LOCK_UN);
    close(lockHandle);
}
