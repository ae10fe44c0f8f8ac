// The instance locks: instance number n of this user is taken while a process holds the
// exclusive lock of "Telvoro<n>.lock" in the runtime folder. The kernel releases the lock when
// the process ends in any way, so a number is never lost to a crashed instance, and a child
// process forked from the holder never holds it.
#pragma once

// Takes the lock of instance number n without waiting. Returns the open descriptor that holds
// it (close-on-exec, so programs started from here do not inherit it), or -1 when a process,
// this one included, holds it or the lock file cannot be opened.
int PLAT_TryLockInstance(int n);

// Releases a lock taken by PLAT_TryLockInstance; -1 is ignored.
void PLAT_UnlockInstance(int lockHandle);

// The lock file's path for instance number n; empty without a runtime folder.
const char* PLAT_InstanceLockName(int n, char* buffer, int size);
