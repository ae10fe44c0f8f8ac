#include "app/input_file_lock.h"

#include <chrono>
#include <thread>

#include "engine/sound_module.h"

CIdleInputFileLock::CIdleInputFileLock()
{
    for (;;) {
        m_lock.emplace();
        // What the re-open would open is replaced or closed by the caller: it is withdrawn, and
        // no other begins meanwhile.
        if (!WithdrawSoundThreadReopen()) return;
        m_lock.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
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
