// The main thread's hold on the analysis input's file object. Another thread may be opening the
// object without the sound thread's file lock (a worker connecting a stream, or the sound thread
// re-opening one that broke); it alone touches the object until it is done.
#pragma once

#include <optional>

#include "engine/sound_thread.h"

// The file lock, taken once the sound thread does not re-open the object: for the opens and closes
// that need the object at once (a worker of the main thread has been waited for before). A
// re-open still running is withdrawn and waited for until the sound thread signals its end, a
// rare wait (one that began just before); the main timer's own opens and closes go round it
// instead.
class CIdleInputFileLock {
  public:
    CIdleInputFileLock();
    CIdleInputFileLock(const CIdleInputFileLock&) = delete;
    CIdleInputFileLock& operator=(const CIdleInputFileLock&) = delete;

  private:
    std::optional<CSoundFileAccessLock> m_lock;
};

// Under the file lock: whether another thread is opening the object.
bool InputFileBeingOpened();

// Under the file lock: when the sound thread is re-opening the object, withdraws that re-open (it
// closes what it opened once it has the lock again) and returns true.
bool WithdrawSoundThreadReopen();
