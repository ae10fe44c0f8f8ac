// What the digimode engine and the interpreter ask of a channel's terminal: apply the settings
// anew, rebuild the caption, run an interpreter command taken from the transmit text, and the
// notice that the modulator took a transmit character.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/edge_notice.h"

constexpr int TERM_NUM_CHANNELS = 4;
constexpr int TERM_COMMAND_SIZE = 256;

// Per channel: the settings were changed outside the terminal; the caption must be rebuilt.
// Served and cleared by the terminal's timer.
inline std::atomic<int32_t> TerminalSettingsChanged[TERM_NUM_CHANNELS] = {};
inline std::atomic<int32_t> TerminalRefreshRequest[TERM_NUM_CHANNELS] = {};

// Per channel (main thread only): a command from a "<!...>" tag of the transmit text, run once
// this channel has sent everything before it. Empty = nothing pending. One per channel, so that
// one terminal's command never waits on, or is run by, another channel.
inline std::string TerminalPendingCommand[TERM_NUM_CHANNELS];

// Per channel: raised on the sound thread whenever the modulator took a character from the
// transmit ring; its descriptor wakes the terminal, which clears it and feeds more text.
C_EdgeNotice& TERM_TxCharTakenNotice(int channel);

// Sound thread. Channels outside 0..3 are ignored.
void NotifyTerminalTxCharTaken(int channel);

// Main thread, after a user settings file was loaded: every terminal applies its channel's
// settings anew (the Hell transmit font among them) at its next tick.
void DIGIMODE_SettingsLoaded();
