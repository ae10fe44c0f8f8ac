/*
 * Signals the terminals, per channel, that a transmit character was taken or that their settings
 * must be applied again.
 */
#include "digimodes/terminal_requests.h"

namespace {
C_EdgeNotice g_TxCharTaken[TERM_NUM_CHANNELS];
}

C_EdgeNotice& TERM_TxCharTakenNotice(int channel)
{
    return g_TxCharTaken[channel];
}

void NotifyTerminalTxCharTaken(int channel)
{
    if (channel >= 0 && channel < TERM_NUM_CHANNELS) g_TxCharTaken[channel].Raise();
}

void DIGIMODE_SettingsLoaded()
{
    for (auto& changed : TerminalSettingsChanged) changed.store(1);
}
