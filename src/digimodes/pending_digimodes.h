// Stand-ins for parts of the digital modes that are not built yet: the terminal's request flags
// and its notice that the modulator took a transmit character.
#pragma once

#include <atomic>
#include <cstdint>

// The terminal's per-channel requests: apply the settings anew, rebuild the caption.
inline std::atomic<int32_t> TerminalSettingsChanged[4] = {};
inline std::atomic<int32_t> TerminalRefreshRequest[4] = {};

// The modulator took a transmit character: the sound thread raises the channel's flag, the
// terminal polls and clears it on its timer and refills the ring.
inline std::atomic<int32_t> TerminalTxCharTaken[4] = {};
inline void NotifyTerminalTxCharTaken(int channel)
{
    if (channel >= 0 && channel < 4) TerminalTxCharTaken[channel].store(1);
}
