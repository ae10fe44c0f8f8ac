// The main thread's hold on the input file object beside the other threads that open it.
#include "analysis/input/input_file_lock.h"

#include "engine/sound_module.h"

CIdleInputFileLock::CIdleInputFileLock()
{
    m_lock.emplace();
    // What the re-open would open is replaced or closed by the caller: it is withdrawn (it closes
    // what it opened), and no other begins until an open clears the withdrawal. The sound thread
    // signals the re-open's end under the lock, so the wait ends holding it with none pending.
    if (WithdrawSoundThreadReopen()) m_lock->WaitWhileSoundThreadReopens();
}

bool InputFileBeingOpened()
{
    return SOUND_InputFileOpening.load() != 0;
}

bool WithdrawSoundThreadReopen()
{
    if (SOUND_InputFileOpening.load() != SOUND_INPUT_REOPENING) return false;
    SOUND_ReopenAbandoned.store(1);
    return true;
}
