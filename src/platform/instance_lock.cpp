// Instance locks as POSIX record locks on files in the runtime folder.
//
// A record lock belongs to the process that took it, not to its open file: a copy of the process
// made by fork() never holds it. A helper child that has not yet closed what it inherited, or
// that outlives a killed instance for a moment (a niced child on a busy machine takes seconds to
// die), would otherwise keep the instance's number from the next start, which then got a higher
// number and another instance's settings files.
//
// The kernel drops a record lock when its process closes any descriptor of the file, and it
// never refuses the process's own lock: the file is opened only here, and a number this process
// holds already is refused before its file is opened again.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "platform/runtime_folder.h"

namespace {

std::mutex g_heldLock;
std::map<int, int> g_heldNumbers;  // descriptor -> instance number, for the locks this process holds

bool HeldHere(int n)
{
    for (const auto& [fd, number] : g_heldNumbers) {
        if (number == n) return true;
    }
    return false;
}

bool LockWholeFile(int fd)
{
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;
    return fcntl(fd, F_SETLK, &whole) == 0;
}

}  // namespace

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
    std::lock_guard<std::mutex> guard(g_heldLock);
    if (HeldHere(n)) return -1;
    const int fd = open(name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (!LockWholeFile(fd)) {
        close(fd);
        return -1;
    }
    g_heldNumbers[fd] = n;
    return fd;
}

void PLAT_UnlockInstance(int lockHandle)
{
    if (lockHandle < 0) return;
    std::lock_guard<std::mutex> guard(g_heldLock);
    // Closing the descriptor releases the record lock.
    g_heldNumbers.erase(lockHandle);
    close(lockHandle);
}
